// The version tree's tables: each made with its keys, storage, first row and SELECT
// grant, nothing committed; the lineages computed from the state tree (an orphan state
// leaves no table), checked and completed; a failed step drops the new lineage table.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_catalog_ddl.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

using db2test::kBaseLineageCount;
using db2test::kBaseLineageInsert;
using db2test::kIndexCount;
using db2test::kLineageIndex;
using db2test::kLineagesCreate;
using db2test::kTriggerCount;
// One row for each state on a lineage: lineage_name is the state the lineage ends at, lineage_id a
// state on the path from the base to it. State 2 under 1 under 0 gives (2, 0), (2, 1) and (2, 2).
constexpr const char* kLineagesInsert =
    "INSERT INTO GISDB.VYR.STATE_LINEAGES (lineage_name, lineage_id) VALUES (?, ?)";

// The helpers queue statements and their results in the order a test calls them, so the order of
// the calls in a test is the order of SQL it describes. They must all run before the DB_ call they
// prepare.
class Db2VersionTables : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
  // Scripts a count query that answers with one BIGINT row. With no binds given, no expectation
  // about parameters is set.
  void expect_count(const char* sql, const char* count, std::vector<std::string> binds = {}) {
    scripted_db2().expect(sql);
    if (!binds.empty()) scripted_db2().binds(binds);
    scripted_db2().column("1", SQL_BIGINT, 19, 0, false);
    scripted_db2().row({count});
  }
  // The names are bound in upper case because Db2 folds unquoted identifiers: an index created as
  // ver_state_ix is found in the catalogue as VER_STATE_IX.
  void expect_index_count(const char* table, const char* index, const char* count) {
    expect_count(kIndexCount, count, {"VYR", table, index});
  }
  // The state count and the scan of (state, parent) pairs.
  // The lineages' statistics, the command bound.
  void expect_lineage_runstats() {
    scripted_db2().expect("CALL SYSPROC.ADMIN_CMD(?)");
    // The new table is not yet committed at this point, and another connection could not work with
    // it, so the statistics are tied to the primary one.
    scripted_db2().on_connection(primary_);
    scripted_db2().binds({"RUNSTATS ON TABLE \"VYR\".\"STATE_LINEAGES\" WITH DISTRIBUTION AND DETAILED INDEXES ALL"});
  }
  void expect_tree(const std::vector<std::pair<const char*, const char*>>& states) {
    expect_count("SELECT count(*) FROM GISDB.VYR.STATES", std::to_string(states.size()).c_str());
    // With a count of zero the pairs are not scanned, so no second statement is scripted.
    if (states.empty()) return;
    scripted_db2().expect("SELECT state_id, parent_state_id FROM GISDB.VYR.STATES ORDER BY state_id");
    scripted_db2().column("STATE_ID", SQL_BIGINT, 19, 0, false);
    scripted_db2().column("PARENT_STATE_ID", SQL_BIGINT, 19, 0, false);
    for (const auto& [id, parent] : states) scripted_db2().row({id, parent});
  }
};

TEST_F(Db2VersionTables, EachTableIsMadeWithItsFirstRowIndexAndReadGrantInTheUnitOfWork) {
  DB_SYSTAB_STORAGE_CONFIG st{};
  st.state = DB_SYSTAB_STORAGE_FILLED;
  vyr::core::wcopy(st.text[DB_SYSTAB_VERSIONS_TABLE], DB_SYSTAB_STORAGE_TEXT_LEN, u"IN VERSPACE");
  vyr::core::wcopy(st.text[DB_SYSTAB_STATES_TABLE], DB_SYSTAB_STORAGE_TEXT_LEN, u"IN STATESPACE");
  vyr::core::wcopy(st.text[DB_SYSTAB_MVTABLES_MODIFIED_TABLE], DB_SYSTAB_STORAGE_TEXT_LEN, u"IN MODSPACE");
  // Tables and indexes have separate storage slots. Only this index slot is filled, so
  // mvtables_mod_ix ends in PCTFREE 10 while ver_state_ix, created below, carries no clause.
  vyr::core::wcopy(st.text[DB_SYSTAB_MVTABLES_MODIFIED_INDEX], DB_SYSTAB_STORAGE_TEXT_LEN, u"PCTFREE 10");
  auto& odbc = scripted_db2();
  // Opening the instance may already have left entries in the transaction log. Remembering its
  // length lets the later substr(mark) show only what the creations add.
  const size_t mark = odbc.transactions().size();

  odbc.expect((std::string(db2test::kVersionsCreate) + " IN VERSPACE").c_str());
  odbc.expect(db2test::kDefaultVersionInsert);
  odbc.binds({"DEFAULT", "VYR", "Instance default version.", "1", "1", "0"});
  odbc.expect("CREATE INDEX VYR.ver_state_ix ON GISDB.VYR.VERSIONS (state_id)");
  odbc.expect("GRANT SELECT ON GISDB.VYR.VERSIONS TO PUBLIC");
  ASSERT_EQ(DB_instance_versions_table_create(inst_, &st), 0);

  odbc.expect(
      (std::string(db2test::kStatesCreate) + " IN STATESPACE").c_str());
  odbc.expect(db2test::kBaseStateInsert);
  odbc.binds({"VYR", "0", "0", "0"});
  odbc.expect("GRANT SELECT ON GISDB.VYR.STATES TO PUBLIC");
  ASSERT_EQ(DB_instance_states_table_create(inst_, &st), 0);

  odbc.expect(
      "CREATE TABLE GISDB.VYR.MVTABLES_MODIFIED (state_id BIGINT NOT NULL, registration_id INTEGER NOT NULL) IN "
      "MODSPACE");
  odbc.expect("CREATE INDEX VYR.mvtables_mod_ix ON GISDB.VYR.MVTABLES_MODIFIED (state_id, registration_id) PCTFREE 10");
  odbc.expect("GRANT SELECT ON GISDB.VYR.MVTABLES_MODIFIED TO PUBLIC");
  ASSERT_EQ(DB_instance_modified_table_create(inst_, &st), 0);
  // No write privilege goes to PUBLIC: the grant step sends nothing.
  EXPECT_EQ(DB_instance_modified_table_grant(inst_), 0);
  // An empty remainder means the three creations neither committed nor rolled back. The unit of
  // work stays with the caller, who can still undo all of the tables together.
  EXPECT_EQ(odbc.transactions().substr(mark), "");

  // A failed first row ends the creation before its index and grant.
  odbc.expect(db2test::kStatesCreate);
  odbc.expect(db2test::kBaseStateInsert);
  odbc.binds({"VYR", "0", "0", "0"});
  odbc.fail("57011", -964, "log full");
  // Without a storage configuration the CREATE carries no clause. No DROP is scripted either:
  // unlike the lineage table's creation, this one leaves the cleanup to the caller's unit of work.
  EXPECT_EQ(DB_instance_states_table_create(inst_, nullptr), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -964);

  // A storage clause that would end the DDL is refused before anything is sent.
  vyr::core::wcopy(st.text[DB_SYSTAB_VERSIONS_TABLE], DB_SYSTAB_STORAGE_TEXT_LEN, u"IN X; DROP TABLE Y");
  EXPECT_EQ(DB_instance_versions_table_create(inst_, &st), QO_INVALID_PARAM_VALUE);
}

// A probe learns its answer from preparing a SELECT: SQLSTATE 42S22 becomes QO_COLUMN_NOEXIST and
// 42S02 becomes QO_TABLE_NOEXIST. The states probe names lineage_name, so a table lacking that
// column is told apart from a missing table.
TEST_F(Db2VersionTables, ProbesAskForTheirColumnAndTheVersionsIndexIsMadeWhenMissing) {
  auto& odbc = scripted_db2();
  odbc.expect("SELECT lineage_name FROM GISDB.VYR.STATES");
  odbc.fail_prepare("42S22", -206, "LINEAGE_NAME is not valid");
  EXPECT_EQ(DB_instance_states_table_exists(inst_), QO_COLUMN_NOEXIST);
  odbc.expect("SELECT * FROM GISDB.VYR.MVTABLES_MODIFIED");
  odbc.fail_prepare("42S02", -204, "MVTABLES_MODIFIED is an undefined name");
  EXPECT_EQ(DB_instance_modified_table_exists(inst_), QO_TABLE_NOEXIST);

  odbc.expect("SELECT * FROM GISDB.VYR.VERSIONS");
  // The versions probe also repairs: an index count of 0 leads to the CREATE INDEX and still
  // answers 0, while a count of 1 sends nothing more.
  expect_index_count("VERSIONS", "VER_STATE_IX", "0");
  odbc.expect("CREATE INDEX VYR.ver_state_ix ON GISDB.VYR.VERSIONS (state_id)");
  EXPECT_EQ(DB_instance_versions_table_exists(inst_), 0);
  odbc.expect("SELECT * FROM GISDB.VYR.VERSIONS");
  expect_index_count("VERSIONS", "VER_STATE_IX", "1");
  EXPECT_EQ(DB_instance_versions_table_exists(inst_), 0);
  EXPECT_EQ(DB_instance_modified_table_upgrade(inst_), 0);
}

TEST_F(Db2VersionTables, LineagesCheckAddsTheBaseLineageTheIndexAndDropsTheOldTrigger) {
  auto& odbc = scripted_db2();
  // This count doubles as the probe for the table, so it comes first. The three checks then differ
  // in sense: a base lineage or index counted 0 is added, whereas a trigger counted 1 is dropped.
  expect_count(kBaseLineageCount, "0");
  odbc.expect(kBaseLineageInsert);
  expect_index_count("STATE_LINEAGES", "LINEAGE_ID_IDX", "0");
  odbc.expect(kLineageIndex);
  expect_count(kTriggerCount, "1",
               {"VYR", "VYR_LINEAGE_DELETE"});
  odbc.expect("DROP TRIGGER VYR.VYR_LINEAGE_DELETE");
  const size_t mark = odbc.transactions().size();
  EXPECT_EQ(DB_instance_lineages_table_exists(inst_), 0);
  EXPECT_EQ(odbc.transactions().substr(mark), "");

  // A complete table: nothing changes.
  expect_count(kBaseLineageCount, "1");
  expect_index_count("STATE_LINEAGES", "LINEAGE_ID_IDX", "1");
  expect_count(kTriggerCount, "0",
               {"VYR", "VYR_LINEAGE_DELETE"});
  EXPECT_EQ(DB_instance_lineages_table_exists(inst_), 0);

  // A missing table or an older layout is the probe's answer.
  for (const auto& [state, answer] : {std::pair{"42S02", QO_TABLE_NOEXIST}, std::pair{"42S22", QO_COLUMN_NOEXIST}}) {
    odbc.expect(kBaseLineageCount);
    // Both rounds give the same native code, -204, so the two different answers can only come from
    // the SQLSTATE.
    odbc.fail_prepare(state, -204, "refused");
    EXPECT_EQ(DB_instance_lineages_table_exists(inst_), answer);
  }
  // A failed index is returned.
  expect_count(kBaseLineageCount, "1");
  expect_index_count("STATE_LINEAGES", "LINEAGE_ID_IDX", "0");
  odbc.expect(kLineageIndex);
  // The trigger count is not scripted after this, so the check must end at the failed index.
  odbc.fail("57011", -289, "no pages");
  EXPECT_EQ(DB_instance_lineages_table_exists(inst_), QO_DB_IO_ERROR);
}

TEST_F(Db2VersionTables, LineagesAreComputedFromTheStateTreeAndInsertedFromTheBaseUp) {
  struct TreeCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> states;
    std::vector<std::vector<std::string>> rows;
  };
  // In the second tree state 1 has a child, 2, and gets no lineage of its own; it appears only
  // inside lineage 2. The leaves 2 and 3 each get a lineage, and the base keeps its single row (0,
  // 0) although it has children. Within a lineage the ids run from the base up.
  const TreeCase cases[] = {
      {"only the base state", {{"0", "0"}}, {{"0", "0"}}},
      {"two branches",
       {{"0", "0"}, {"1", "0"}, {"2", "1"}, {"3", "0"}},
       {{"0", "0"}, {"2", "0"}, {"2", "1"}, {"2", "2"}, {"3", "0"}, {"3", "3"}}},
  };
  auto& odbc = scripted_db2();
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_tree(c.states);
    odbc.expect(kLineagesCreate);
    odbc.expect("GRANT SELECT ON GISDB.VYR.STATE_LINEAGES TO PUBLIC");
    odbc.expect(kLineagesInsert);
    for (const auto& r : c.rows) odbc.binds(r);
    odbc.expect(kLineageIndex);
    expect_lineage_runstats();
    const size_t mark = odbc.transactions().size();
    EXPECT_EQ(DB_instance_lineages_table_create(inst_, nullptr, 0, 0), 0);
    EXPECT_EQ(odbc.transactions().substr(mark), "") << "the statistics stay in the installation's unit too";
    EXPECT_EQ(odbc.faults(), "");
  }
  // Refused statistics leave the table as it is.
  expect_tree({{"0", "0"}});
  odbc.expect(kLineagesCreate);
  odbc.expect("GRANT SELECT ON GISDB.VYR.STATE_LINEAGES TO PUBLIC");
  odbc.expect(kLineagesInsert);
  odbc.binds({"0", "0"});
  odbc.expect(kLineageIndex);
  expect_lineage_runstats();
  odbc.fail("57011", -289, "no pages");
  // Statistics only help the optimizer, so their failure is swallowed and the result is 0. A
  // failed index, by contrast, fails the creation and drops the table.
  EXPECT_EQ(DB_instance_lineages_table_create(inst_, nullptr, 0, 0), 0);
  EXPECT_EQ(odbc.faults(), "");

  // A wide tree: its 601 rows go in arrays of 250 rows, in three executions.
  std::vector<std::string> ids;
  for (int i = 0; i <= 300; ++i) ids.push_back(std::to_string(i));
  std::vector<std::pair<const char*, const char*>> wide;
  // The pairs hold pointers into the strings of ids, so ids must be complete before this loop and
  // stay unchanged until the tree has been scripted.
  for (const std::string& id : ids) wide.push_back({id.c_str(), "0"});
  expect_tree(wide);
  odbc.expect(kLineagesCreate);
  odbc.expect("GRANT SELECT ON GISDB.VYR.STATE_LINEAGES TO PUBLIC");
  odbc.expect(kLineagesInsert);
  odbc.binds({"0", "0"});
  // States 1 to 300 are all leaves directly under the base, two rows each, which with the base's
  // own row makes 1 + 2 * 300 = 601. The arrays therefore carry 250, 250 and 101 rows.
  for (int i = 1; i <= 300; ++i) {
    odbc.binds({ids[size_t(i)], "0"});
    odbc.binds({ids[size_t(i)], ids[size_t(i)]});
  }
  odbc.expect(kLineageIndex);
  expect_lineage_runstats();
  // The counter runs on from the earlier cases, so only its growth across this call is compared.
  const int executes = odbc.counts().executes;
  EXPECT_EQ(DB_instance_lineages_table_create(inst_, nullptr, 0, 0), 0);
  // The state count, the scan, the CREATE, the GRANT, three array executions, the index,
  // the statistics.
  EXPECT_EQ(odbc.counts().executes - executes, 9);

  // No states: the table alone, without statistics.
  expect_tree({});
  odbc.expect(kLineagesCreate);
  odbc.expect("GRANT SELECT ON GISDB.VYR.STATE_LINEAGES TO PUBLIC");
  EXPECT_EQ(DB_instance_lineages_table_create(inst_, nullptr, 0, 0), 0);
}

TEST_F(Db2VersionTables, AnOrphanStateLeavesNoTableAndAFailedStepDropsTheNewOne) {
  auto& odbc = scripted_db2();
  // State 5 names parent 4, which is not among the scanned states. The paths are worked out before
  // the CREATE, so the error arises with nothing to drop.
  expect_tree({{"0", "0"}, {"1", "0"}, {"5", "4"}});
  EXPECT_EQ(DB_instance_lineages_table_create(inst_, nullptr, 0, 0), QO_STATE_NOEXIST);

  expect_tree({{"0", "0"}, {"1", "0"}});
  odbc.expect(kLineagesCreate);
  odbc.expect("GRANT SELECT ON GISDB.VYR.STATE_LINEAGES TO PUBLIC");
  odbc.expect(kLineagesInsert);
  odbc.binds({"0", "0"});
  odbc.binds({"1", "0"});
  odbc.binds({"1", "1"});
  odbc.expect(kLineageIndex);
  odbc.fail("57011", -289, "no pages");
  odbc.expect("DROP TABLE GISDB.VYR.STATE_LINEAGES");
  EXPECT_EQ(DB_instance_lineages_table_create(inst_, nullptr, 0, 0), QO_DB_IO_ERROR);
  // The DROP runs after the failure, yet the error left for the caller must still be the index's
  // -289.
  EXPECT_EQ(inst_->common.xerr.dbms_code, -289);

  // Made empty (a states table new in this run): the check adds the base lineage.
  expect_count("SELECT count(*) FROM GISDB.VYR.STATES", "1");
  odbc.expect(kLineagesCreate);
  odbc.expect("GRANT SELECT ON GISDB.VYR.STATE_LINEAGES TO PUBLIC");
  expect_count(kBaseLineageCount, "0");
  odbc.expect(kBaseLineageInsert);
  expect_index_count("STATE_LINEAGES", "LINEAGE_ID_IDX", "0");
  odbc.expect(kLineageIndex);
  expect_count(kTriggerCount, "0",
               {"VYR", "VYR_LINEAGE_DELETE"});
  expect_lineage_runstats();
  EXPECT_EQ(DB_instance_lineages_table_create(inst_, nullptr, 0, 1), 0);
}

}  // namespace
