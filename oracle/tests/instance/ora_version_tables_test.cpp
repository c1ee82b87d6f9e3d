// The state tree's tables: the lineage table built from the states (kept aside and put
// back around a failure), its base row and index, the state-id sequence, and the DDL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "versioning/ora_states.h"
#include "vyr/backend_api.h"
#include "vyr/common/lineage_list.h"
#include "vyr/core/varint.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/testing/early_second.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

// This is the text expected when no storage config is passed (nullptr); a config's own text
// replaces everything after the closing parenthesis. The primary key spans both columns, so a name
// may repeat with different ids, but the same pair twice fails the insert.
const std::string kLineagesDdl =
    "CREATE TABLE state_lineages (lineage_name INTEGER NOT NULL, lineage_id INTEGER NOT NULL, CONSTRAINT lineages_pk "
    "PRIMARY KEY (lineage_name,lineage_id)) PCTFREE 5 INITRANS 4 STORAGE (FREELISTS 4 INITIAL 7M NEXT 1M MINEXTENTS "
    "1 MAXEXTENTS 200)";
// This is the index as the table build writes it. DB_instance_lineages_table_exists uses other
// storage values when it restores the same index, so this constant does not fit there.
const std::string kLineageIndex =
    "CREATE INDEX lineage_id_idx2 ON state_lineages(lineage_id) PCTFREE 10 INITRANS 4 STORAGE (FREELISTS 4 INITIAL "
    "5M NEXT 1M MINEXTENTS 1 MAXEXTENTS 200)";
const std::string kInsert =
    "INSERT INTO VYR.state_lineages (lineage_name, lineage_id) VALUES (:lineage_name, :lineage_id)";

// Each test scripts the statements it expects, with their results or errors, then makes the call
// and requires script.faults() to be empty. The statements are listed in the order the call has to
// send them.
class OraVersionTablesTest : public OraInstanceTest {
 protected:
  // The base SetUp runs first and the names are set after it. Schema and user are equal here, so
  // the tests take the owner's path; the sequence test switches to another user to leave it.
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
  }
  // The parentage scan's cursor lives in the instance's versioning state.
  void TearDown() override {
    // The versioning state is freed while the instance is still up, before the base TearDown runs.
    db_versioning_free(&inst);
    OraInstanceTest::TearDown();
  }
  // The states are counted first, and an empty tree ends there: no second SELECT is scripted.
  // Callers list the states in ascending id, because the real query orders by state_id.
  void expect_states(std::vector<std::pair<const char*, const char*>> states) {
    script.expect("SELECT count(*) FROM  VYR.states");
    script.column("COUNT(*)", SQLT_NUM, 22);
    script.row({std::to_string(states.size()).c_str()});
    if (states.empty()) return;
    script.expect("SELECT state_id,parent_state_id FROM VYR.states ORDER BY state_id");
    for (auto& [id, parent] : states) script.row({id, parent});
  }
  // The statement is expected once, however many rows it carries, and each pair becomes one set of
  // binds. The order of the pairs matters: the base row first, then each leaf's path by ascending
  // id.
  void expect_rows(const std::vector<std::pair<int, int>>& rows) {
    script.expect(kInsert.c_str());
    for (auto& [name, id] : rows)
      script.binds({":lineage_name 3/8=" + std::to_string(name) + "; :lineage_id 3/8=" + std::to_string(id)});
  }
  // Statistics are gathered only after the index is made, so a build that fails at the index never
  // reaches them. This tail fits only builds that use the default storage.
  void expect_built_tail() {
    script.expect(kLineageIndex.c_str());
    script.expect("BEGIN DBMS_STATS.gather_table_stats ('VYR','state_lineages'); END;");
  }
};

// 0-1-2 and 0-3: the two leaves' paths and the base row, in one array, committed; the
// old table set aside first and dropped last.
TEST_F(OraVersionTablesTest, TheLineageTableIsBuiltFromTheStateTree) {
  // A lineage is named after its leaf and lists every state from 0 down to it. Leaf 2 goes 2, 1, 0
  // and gives (2,0), (2,1), (2,2); leaf 3 gives (3,0), (3,3). State 1 has a child, so no lineage
  // carries its name.
  expect_states({{"0", "0"}, {"1", "0"}, {"2", "1"}, {"3", "0"}});
  script.expect("RENAME state_lineages TO state_lineages_old");
  script.expect(kLineagesDdl.c_str());
  script.expect("GRANT SELECT ON state_lineages TO PUBLIC");
  expect_rows({{0, 0}, {2, 0}, {2, 1}, {2, 2}, {3, 0}, {3, 3}});
  expect_built_tail();
  script.expect("DROP TABLE state_lineages_old");
  // The third argument, 1 here, goes with the rename at the start and the drop at the end; the
  // tests that pass 0 expect neither. The fourth is the base-only switch.
  EXPECT_EQ(DB_instance_lineages_table_create(&inst, nullptr, 1, 0), 0);
  EXPECT_EQ(script.faults(), "");
  EXPECT_NE(script.transactions().find("commit"), std::string::npos);
}

// No states, or only the base ones asked for: the table still gets (0, 0) and its index.
TEST_F(OraVersionTablesTest, WithoutStatesTheTableStillHoldsTheBaseRowAndItsIndex) {
  for (int base_only : {0, 1}) {
    SCOPED_TRACE(base_only);
    // With base_only set, the states are not even counted; otherwise the count comes back as 0.
    // Both ways lead to the same four steps: create, grant, insert, and index with statistics.
    if (!base_only) expect_states({});
    script.expect(kLineagesDdl.c_str());
    script.expect("GRANT SELECT ON state_lineages TO PUBLIC");
    expect_rows({{0, 0}});
    expect_built_tail();
    EXPECT_EQ(DB_instance_lineages_table_create(&inst, nullptr, 0, base_only), 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// 1,001 rows: four arrays of 250 and one of 1; a storage text of DBTUNE's for both.
TEST_F(OraVersionTablesTest, ManyRowsGoInArraysOf250) {
  DB_SYSTAB_STORAGE_CONFIG st{};
  st.state = 100;
  // The two texts differ, so a mix-up between the table's slot and the index's would show in the
  // DDL expected below.
  vyr::core::wcopy(st.text[DB_SYSTAB_STATE_LINEAGES_TABLE], DB_SYSTAB_STORAGE_TEXT_LEN, std::u16string_view(u"TABLESPACE t"));
  vyr::core::wcopy(st.text[DB_SYSTAB_STATE_LINEAGES_INDEX], DB_SYSTAB_STORAGE_TEXT_LEN, std::u16string_view(u"TABLESPACE i"));
  // 0 with 500 children, each a leaf: 1 + 500 * 2 rows.
  std::vector<std::string> ids;
  std::vector<std::pair<const char*, const char*>> states = {{"0", "0"}};
  for (int i = 1; i <= 500; ++i) ids.push_back(std::to_string(i));
  // The ids are all in place before any c_str() is taken. Filling both vectors in one loop would
  // let ids reallocate and move its short strings, leaving the earlier pointers in states
  // dangling.
  for (const std::string& id : ids) states.push_back({id.c_str(), "0"});
  expect_states(states);
  script.expect(
      "CREATE TABLE state_lineages (lineage_name INTEGER NOT NULL, lineage_id INTEGER NOT NULL, CONSTRAINT "
      "lineages_pk PRIMARY KEY (lineage_name,lineage_id)) TABLESPACE t");
  script.expect("GRANT SELECT ON state_lineages TO PUBLIC");
  // Child i contributes (i,0) and (i,i), so 500 children give 1,000 rows and the base row makes
  // 1,001. That is one more than four full arrays, so the last array holds a single row.
  std::vector<std::pair<int, int>> rows = {{0, 0}};
  for (int i = 1; i <= 500; ++i) {
    rows.push_back({i, 0});
    rows.push_back({i, i});
  }
  expect_rows(rows);
  // The index and statistics statements are written out because expect_built_tail expects the
  // default storage clause.
  script.expect("CREATE INDEX lineage_id_idx2 ON state_lineages(lineage_id) TABLESPACE i");
  script.expect("BEGIN DBMS_STATS.gather_table_stats ('VYR','state_lineages'); END;");
  EXPECT_EQ(DB_instance_lineages_table_create(&inst, &st, 0, 0), 0);
  EXPECT_EQ(script.faults(), "");
}

// A failure after the old table was set aside drops the new one and puts the old back;
// nothing is left under the old name.
TEST_F(OraVersionTablesTest, AFailedBuildPutsTheOldTableBack) {
  struct Case {
    const char* step;
    // The value is the step that fails. The comparisons with >= below script the steps before it
    // as successes, so a new step has to keep the numbers in execution order.
    int fail_at;  // 0 create, 1 grant, 2 insert, 3 index
  } cases[] = {{"create", 0}, {"grant", 1}, {"insert", 2}, {"index", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    // Two states give three rows, (0,0), (1,0) and (1,1), which is what the insert and index cases
    // count on.
    expect_states({{"0", "0"}, {"1", "0"}});
    script.expect("RENAME state_lineages TO state_lineages_old");
    script.expect(kLineagesDdl.c_str());
    if (c.fail_at == 0) script.fail(1536, "space quota exceeded");
    if (c.fail_at >= 1) {
      script.expect("GRANT SELECT ON state_lineages TO PUBLIC");
      if (c.fail_at == 1) script.fail(1031, "insufficient privileges");
    }
    if (c.fail_at == 2) {
      // The third row of the array fails.
      expect_rows({{0, 0}, {1, 0}});
      // Index 2 is the third row, (1,1). Only the two rows ahead of it are listed as bound, so the
      // failing row is left out of expect_rows.
      script.fail_execution(2, 1, "unique constraint (VYR.LINEAGES_PK) violated");
    } else if (c.fail_at == 3) {
      expect_rows({{0, 0}, {1, 0}, {1, 1}});
    }
    if (c.fail_at >= 3) {
      script.expect(kLineageIndex.c_str());
      script.fail(1536, "space quota exceeded");
    }
    // If CREATE itself failed there is no new table to drop. In the other cases the drop has to
    // come before the rename, since the old table can't take its name back while the new one holds
    // it.
    if (c.fail_at >= 1) script.expect("DROP TABLE state_lineages");
    script.expect("RENAME state_lineages_old TO state_lineages");
    // Only a negative result is required, because the four cases fail with different database
    // errors.
    EXPECT_LT(DB_instance_lineages_table_create(&inst, nullptr, 1, 0), 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  // The first rename failing leaves everything as it was.
  expect_states({{"0", "0"}});
  script.expect("RENAME state_lineages TO state_lineages_old");
  script.fail(54, "resource busy");
  EXPECT_EQ(DB_instance_lineages_table_create(&inst, nullptr, 1, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(script.faults(), "");
}

// The lineage block of an older STATES row, as the lineage lists are written.
std::string stored_lineage(const std::vector<int64_t>& ids) {
  uint8_t* b = nullptr;
  EXPECT_EQ(vyr::common::db_lineage_encode(ids.data(), int32_t(ids.size()), &b), 0);
  int32_t n = 0;
  // The block starts with its own length as a varint. Decoding it gives n, the bytes that follow,
  // and after marks where they begin, so the whole block is the prefix (after - b) plus n. A
  // 1-byte prefix with n = 3 makes 4 bytes.
  const uint8_t* after = MUB_decode_varLONG(b, b + MUB_VARLONG_SIZE, &n);
  // The size is passed explicitly because the encoded bytes may include zeros, which would cut a C
  // string short.
  const std::string out(reinterpret_cast<const char*>(b), size_t(after - b) + size_t(n));
  // The encoder allocates the buffer and the caller frees it; out already holds its own copy.
  std::free(b);
  return out;
}

// A parent that is no earlier state: reported, and the tree taken from the lineages an
// older layout's STATES rows carry (a state's parent the last earlier state its lineage
// lists). A stored lineage that names no earlier state either: -172, nothing changed.
TEST_F(OraVersionTablesTest, AMissingParentFallsBackOnTheStoredLineages) {
  const char* old_states =
      "SELECT state_id,owner,creation_time,closing_time,       lineage_length,lineage,ROWID FROM VYR.states ORDER BY "
      "state_id";
  const std::string base = stored_lineage({0}), one = stored_lineage({0}), four = stored_lineage({0, 1, 3});
  // Neither 2 nor 3 is among the states 0, 1 and 4, so this lineage offers no parent for state 4.
  const std::string lost = stored_lineage({2, 3});
  for (const bool found : {true, false}) {
    SCOPED_TRACE(found ? "the stored lineages name the parents" : "a lineage names no earlier state");
    // State 4 names 3 as its parent, but the table has no state 3. This is what sends the build to
    // the second, wider SELECT.
    expect_states({{"0", "0"}, {"1", "0"}, {"4", "3"}});
    script.expect(old_states);
    auto row = [&](const char* id, const char* count, const std::string& block, const char* rowid) {
      script.row({id, "VYR", "2024-03-05 12:34:56", nullptr, count, "", rowid});
      // Column 5, counted from 0, is lineage. The row is first added with an empty text there, and
      // the binary block is then put in its place.
      script.row_bytes(5, block);
    };
    row("0", "1", base, "AAAR3sAAEAAAACXAAA");
    row("1", "1", one, "AAAR3sAAEAAAACXAAB");
    // State 4's parent 3 is gone: its lineage's last earlier state is 1.
    row("4", found ? "3" : "2", found ? four : lost, "AAAR3sAAEAAAACXAAC");
    // With 1 as its parent, state 4's path is 4, 1, 0, and state 1 is no longer a leaf, so only
    // lineage 4 joins the base row. In the other pass nothing is scripted after the read: the
    // parents are settled before any table is renamed.
    if (found) {
      script.expect("RENAME state_lineages TO state_lineages_old");
      script.expect(kLineagesDdl.c_str());
      script.expect("GRANT SELECT ON state_lineages TO PUBLIC");
      expect_rows({{0, 0}, {4, 0}, {4, 1}, {4, 4}});
      expect_built_tail();
      script.expect("DROP TABLE state_lineages_old");
    }
    EXPECT_EQ(DB_instance_lineages_table_create(&inst, nullptr, 1, 0), found ? 0 : QO_STATE_NOEXIST);
    EXPECT_EQ(script.faults(), "");
    // This message is expected in both passes, since the fallback is tried before it is known
    // whether the stored lineage helps.
    EXPECT_NE(log_text().find("State Id 4's parent state ID 3 not found, fallingback"), std::string::npos);
    if (!found)
      EXPECT_NE(log_text().find("State Id 4's stored lineage names no earlier state"), std::string::npos) << log_text();
    script.reset();
  }
}

// The check also repairs. It counts the base row and inserts it if absent, then looks up the index
// and creates it if absent. Each repair depends only on its own count, and a table that can't be
// read ends the check at the first statement.
TEST_F(OraVersionTablesTest, TheLineageTableGetsItsBaseRowAndIndexBack) {
  const char* count = "SELECT count(*) FROM VYR.state_lineages WHERE lineage_name = 0 AND lineage_id = 0";
  const char* lookup =
      "SELECT COUNT(*) FROM user_ind_columns WHERE table_name = :table_name AND column_name = :column_name AND "
      "index_name = :index_name";
  // The names are bound in upper case because Oracle's dictionary views hold unquoted identifiers
  // that way; the lower-case names from the DDL would match nothing.
  const std::vector<std::string> lookup_binds = {":table_name 1/28=STATE_LINEAGES; :column_name 1/20=LINEAGE_ID; "
                                                 ":index_name 1/30=LINEAGE_ID_IDX2"};
  script.expect(count);
  script.column("COUNT(*)", SQLT_NUM, 22);
  script.row({"0"});
  // The row is copied from states rather than written as constants, so it is added only if state 0
  // exists there.
  script.expect("INSERT INTO VYR.state_lineages SELECT state_id,state_id FROM VYR.states WHERE state_id = 0");
  script.expect(lookup);
  script.binds(lookup_binds);
  script.column("COUNT(*)", SQLT_NUM, 22);
  script.row({"0"});
  script.expect(
      "CREATE INDEX lineage_id_idx2 ON state_lineages(lineage_id) PCTFREE 5 INITRANS 4 STORAGE (FREELISTS 4 INITIAL "
      "10M NEXT 4M MINEXTENTS 1 MAXEXTENTS 200)");
  // Oracle raises this error when another index already covers the same columns. The lookup by
  // name misses such an index, but lineage_id is indexed all the same, so the call still returns
  // 0.
  script.fail(1408, "such column list already indexed");
  EXPECT_EQ(DB_instance_lineages_table_exists(&inst), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // Both there: nothing written; the table missing is -37.
  script.expect(count);
  script.column("COUNT(*)", SQLT_NUM, 22);
  script.row({"1"});
  script.expect(lookup);
  script.binds(lookup_binds);
  script.column("COUNT(*)", SQLT_NUM, 22);
  script.row({"1"});
  EXPECT_EQ(DB_instance_lineages_table_exists(&inst), 0);
  script.expect(count);
  script.fail(942, "table or view does not exist");
  EXPECT_EQ(DB_instance_lineages_table_exists(&inst), QO_TABLE_NOEXIST);
  EXPECT_EQ(script.faults(), "");
}

// The id sequence starts past the highest state; only its owner makes it.
TEST_F(OraVersionTablesTest, TheStateIdSequenceStartsAfterTheHighestState) {
  // This SELECT probes for the older column. Error 904 means that the column does not exist, so
  // there is nothing to alter.
  script.expect("SELECT lineage_length FROM VYR.states");
  script.fail(904, "invalid identifier");
  script.expect("SELECT VYR.state_id_generator_nc.currval FROM dual");
  script.fail(2289, "sequence does not exist");
  // The highest state is 41, so the new sequence starts at 41 + 1 = 42. The older sequence is
  // asked next and, being absent, does not change that.
  script.expect("SELECT MAX(state_id) FROM  VYR.states");
  script.column("MAX(STATE_ID)", SQLT_NUM, 22);
  script.row({"41"});
  script.expect("SELECT VYR.state_id_generator.NEXTVAL FROM dual");
  script.fail(2289, "sequence does not exist");
  script.expect("CREATE SEQUENCE state_id_generator_nc MAXVALUE 9223372036854775807 START WITH 42 NOCACHE ORDER");
  EXPECT_EQ(DB_instance_states_table_exists(&inst), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // An older layout's NOT NULL lineage_length is made nullable; an older sequence further
  // on gives the start.
  script.expect("SELECT lineage_length FROM VYR.states");
  script.column("LINEAGE_LENGTH", SQLT_NUM, 22, 38, 0, false);
  script.expect("ALTER TABLE states MODIFY (lineage_length NULL)");
  script.expect("SELECT VYR.state_id_generator_nc.currval FROM dual");
  script.fail(2289, "sequence does not exist");
  script.expect("SELECT MAX(state_id) FROM  VYR.states");
  script.column("MAX(STATE_ID)", SQLT_NUM, 22);
  script.row({"41"});
  script.expect("SELECT VYR.state_id_generator.NEXTVAL FROM dual");
  script.column("NEXTVAL", SQLT_NUM, 22);
  // The older sequence gives 77, which is beyond 42, so the new one starts at 77. Starting at 42
  // could hand out ids that the older sequence had already given.
  script.row({"77"});
  script.expect("CREATE SEQUENCE state_id_generator_nc MAXVALUE 9223372036854775807 START WITH 77 NOCACHE ORDER");
  EXPECT_EQ(DB_instance_states_table_exists(&inst), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // There already (not yet used in this session): nothing more.
  script.expect("SELECT lineage_length FROM VYR.states");
  script.column("LINEAGE_LENGTH", SQLT_NUM, 22);
  script.expect("SELECT VYR.state_id_generator_nc.currval FROM dual");
  // Oracle raises 8002 for CURRVAL when the sequence exists but this session has not yet called
  // NEXTVAL. It therefore proves the sequence is there, unlike 2289, and neither the highest id
  // nor a CREATE is needed.
  script.fail(8002, "sequence STATE_ID_GENERATOR_NC.CURRVAL is not yet defined in this session");
  EXPECT_EQ(DB_instance_states_table_exists(&inst), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Another user than the schema's owner makes no sequence.
  inst.current_user = u"SCOTT";
  script.expect("SELECT lineage_length FROM VYR.states");
  script.fail(904, "invalid identifier");
  script.expect("SELECT VYR.state_id_generator_nc.currval FROM dual");
  script.fail(2289, "sequence does not exist");
  script.expect("SELECT MAX(state_id) FROM  VYR.states");
  script.column("MAX(STATE_ID)", SQLT_NUM, 22);
  script.row({"41"});
  EXPECT_EQ(DB_instance_states_table_exists(&inst), QO_TABLE_NOEXIST);
  EXPECT_EQ(script.faults(), "");
}

// Creation runs in a fixed order: the table, its base state, the grant, then the id sequence. A
// table that already exists stops it at the first statement.
TEST_F(OraVersionTablesTest, TheStatesTableIsMadeWithItsClosedBaseState) {
  // With no offset the instance's clock agrees with the local one, which the expected bind times
  // are computed from.
  inst.clock_offset = 0;
  const char* ddl =
      "CREATE TABLE states (state_id INTEGER NOT NULL, owner NVARCHAR2(32) NOT NULL, creation_time DATE NOT NULL, "
      "closing_time DATE, parent_state_id INTEGER NOT NULL, lineage_name INTEGER NOT NULL, CONSTRAINT states_cuk "
      "UNIQUE (parent_state_id, lineage_name) USING INDEX INITRANS 5 STORAGE (FREELISTS 4 INITIAL 128K NEXT 128K "
      "MINEXTENTS 1 MAXEXTENTS 200), CONSTRAINT states_pk PRIMARY KEY (state_id) USING INDEX INITRANS 5 STORAGE "
      "(FREELISTS 4 INITIAL 128K NEXT 128K MINEXTENTS 1 MAXEXTENTS 200)) INITRANS 4 STORAGE (FREELISTS 4 INITIAL 1M "
      "NEXT 128K MINEXTENTS 1 MAXEXTENTS 200)";
  script.expect(ddl);
  script.expect(
      "INSERT INTO VYR.states (state_id,owner,creation_time,closing_time,parent_state_id,lineage_name) VALUES "
      "(:state_id,:owner,:creation_time,:closing_time,:parent_state_id,:lineage_name)");
  // The base state's times are the clock's at the insert: read early in a second, so the
  // insert's read falls within the same one.
  const std::time_t now = vyr::testing::start_early_in_a_second();
  char when[32];
  std::tm t{};
  // The expected times are in UTC; localtime_r would make the test fail on a host in another time
  // zone.
  gmtime_r(&now, &t);
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &t);
  // Creation and closing time are the same, so state 0 is closed from the start. It is its own
  // parent and names its own lineage, which is why the tree's walk ends at 0.
  script.binds({":state_id 3/8=0; :owner 5/8=VYR; :creation_time 12/7=" + std::string(when) +
                "; :closing_time 12/7=" + when + "; :parent_state_id 3/8=0; :lineage_name 3/8=0"});
  script.expect("GRANT SELECT ON states TO PUBLIC");
  // MAX(state_id) is not asked for here, unlike in the exists check: a new table holds only state
  // 0, so the sequence starts at 1.
  script.expect("SELECT VYR.state_id_generator_nc.currval FROM dual");
  script.fail(2289, "sequence does not exist");
  script.expect("SELECT VYR.state_id_generator.NEXTVAL FROM dual");
  script.fail(2289, "sequence does not exist");
  script.expect("CREATE SEQUENCE state_id_generator_nc MAXVALUE 9223372036854775807 START WITH 1 NOCACHE ORDER");
  EXPECT_EQ(DB_instance_states_table_create(&inst, nullptr), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  script.expect(ddl);
  script.fail(955, "name is already used by an existing object");
  EXPECT_EQ(DB_instance_states_table_create(&inst, nullptr), QO_OBJECT_EXISTS);
  EXPECT_EQ(script.faults(), "");
}

// The default version goes in with the table; its state index may fail.
TEST_F(OraVersionTablesTest, TheVersionsTableIsMadeWithTheDefaultVersion) {
  // The index text appears twice, once for each unique constraint's index, and the table text
  // closes the statement.
  const char* ddl =
      "CREATE TABLE versions (name NVARCHAR2(64) NOT NULL, owner NVARCHAR2(32) NOT NULL, version_id INTEGER NOT NULL, "
      "status INTEGER NOT NULL, state_id INTEGER NOT NULL, description NVARCHAR2(65), parent_name NVARCHAR2(64), "
      "parent_owner NVARCHAR2(32), parent_version_id INTEGER, creation_time DATE NOT NULL, CONSTRAINT versions_uk "
      "UNIQUE (name, owner) USING INDEX TABLESPACE vi, CONSTRAINT versions_uk2 UNIQUE (version_id) USING INDEX "
      "TABLESPACE vi) TABLESPACE vt";
  DB_SYSTAB_STORAGE_CONFIG st{};
  st.state = 100;
  vyr::core::wcopy(st.text[DB_SYSTAB_VERSIONS_TABLE], DB_SYSTAB_STORAGE_TEXT_LEN, std::u16string_view(u"TABLESPACE vt"));
  vyr::core::wcopy(st.text[DB_SYSTAB_VERSIONS_INDEX], DB_SYSTAB_STORAGE_TEXT_LEN, std::u16string_view(u"TABLESPACE vi"));
  script.expect(ddl);
  script.expect(
      "INSERT INTO VYR.versions (name,owner,version_id,status,state_id,description,parent_name,parent_owner,"
      "parent_version_id,creation_time) VALUES (:name,:owner,:version_id,:status,:state_id,:description,:parent_name,"
      ":parent_owner,:parent_version_id,SYSDATE)");
  // The default version points at base state 0 and has no parent, so the three parent columns are
  // null. The creation time is SYSDATE in the statement itself, so it has no bind and this test
  // need not watch the clock.
  script.binds({":name 5/16=DEFAULT; :owner 5/8=VYR; :version_id 3/4=1; :status 68/4=1; :state_id 3/8=0; "
                ":description 5/52=Instance default version.; :parent_name 5/2=<null>; :parent_owner 5/2=<null>; "
                ":parent_version_id 3/4=<null>"});
  script.expect("CREATE INDEX VER_STATE_IX ON VERSIONS (STATE_ID)");
  // The error on this index is passed over: the grant still follows and the call returns 0.
  script.fail(1408, "such column list already indexed");
  script.expect("GRANT SELECT ON versions TO PUBLIC");
  EXPECT_EQ(DB_instance_versions_table_create(&inst, &st), 0);
  EXPECT_EQ(script.faults(), "");
  // The count is exact, so a commit added to or dropped from the creation fails here.
  EXPECT_EQ(script.counts().commits, 2);
  script.reset();
  script.expect(ddl);
  script.fail(955, "name is already used by an existing object");
  EXPECT_EQ(DB_instance_versions_table_create(&inst, &st), QO_OBJECT_EXISTS);
  EXPECT_EQ(script.faults(), "");
}

// Without a storage config, the table and its index share one storage clause. The index is unique
// over both columns, so a table is registered at most once for each state.
TEST_F(OraVersionTablesTest, TheModifiedTablesTableAndItsIndex) {
  const char* fixed = "INITRANS 4 STORAGE (FREELISTS 4 INITIAL 2M NEXT 1M MINEXTENTS 1 MAXEXTENTS 200)";
  script.expect((std::string("CREATE TABLE mvtables_modified (state_id INTEGER NOT NULL, registration_id INTEGER NOT "
                             "NULL) ") + fixed).c_str());
  script.expect((std::string("CREATE UNIQUE INDEX mvtables_modified_ix ON mvtables_modified "
                             "(state_id,registration_id) ") + fixed).c_str());
  script.expect("GRANT SELECT ON mvtables_modified TO PUBLIC");
  EXPECT_EQ(DB_instance_modified_table_create(&inst, nullptr), 0);
  script.expect("SELECT * FROM VYR.mvtables_modified");
  // Existence is tested by a plain SELECT, and error 942 becomes QO_TABLE_NOEXIST.
  script.fail(942, "table or view does not exist");
  EXPECT_EQ(DB_instance_modified_table_exists(&inst), QO_TABLE_NOEXIST);
  // No rows are scripted: the statement succeeding is enough, so an empty table counts as
  // existing.
  script.expect("SELECT * FROM VYR.versions");
  EXPECT_EQ(DB_instance_versions_table_exists(&inst), 0);
  // Nothing is scripted for this call or the upgrade after it. Both are expected to return 0
  // without sending a statement, and the faults check below covers them.
  EXPECT_EQ(DB_instance_modified_table_grant(&inst), 0);
  EXPECT_EQ(DB_instance_states_table_upgrade(&inst), 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
