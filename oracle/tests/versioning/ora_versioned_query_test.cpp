// Layer queries read in a state over the scripted Oracle client, through the exports: a
// versioned table of the query is read as the derived table of the state's rows under
// its alias, the query's own texts name it by the alias, the state's lineage is bound at
// each execution, and the fetched rows are the ones the shared model gives the state.
// A table that is not versioned, and a read without a state, stay as they were.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "catalog/ora_column_sync.h"
#include "statement/ora_trace_record.h"
#include "stream/ora_cursor_cache.h"
#include "stream/ora_query_cursors.h"
#include "stream/ora_row_locks.h"
#include "stream/ora_stream.h"
#include "versioning/ora_versioned_query.h"
#include "vyr/backend_api.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/lineage_list.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/reginfo.h"
#include "vyr/server_config.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"
#include "vyr/testing/version_tree_model.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace ora_versioned_query_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

class OraVersionedQueryTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    unsetenv("VYRPRETTYSQL");
    inst.current_user = u"SCOTT";
    inst.admin_schema = u"VYR";
    inst.versioned_table_sql = &db_query_versioned_table;
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 10;
    const DB_STREAM_CALLER caller{u"SCOTT", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
    layer.layer_id = 3;
    layer.privileges = QO_PRIV_SELECT;
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"SCOTT");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    query.table_count = 1;
    query.tables = tables;
    query.column_count = 2;
    query.columns = columns;
    query.where = u"SCOTT.PARCELS.PID < 100 ORDER BY PARCELS.PID";
    entry.registration_id = 7;
    vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, u"V__7");
    vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"PID");
    entry.column_count = 2;
    entry.columns = entry_columns;
    select.filter_type = 2;
    select.table_count = 1;
    select.tables = &entry;
    select.layer_table_index = 0;
  }
  void TearDown() override {
    stream->common.layer = nullptr;  // the test's record
    DB_stream_free(stream);
    std::free(stream);
    OraInstanceTest::TearDown();
  }
  void at(const vyr::testing::ReadTreeView& v) {
    select.state_id = v.state;
    select.lineage_name = v.lineage_name;
  }
  // The rows fetched, as the model writes them ("pid:state", in fetch order).
  std::string fetch_all() {
    std::string got;
    for (;;) {
      int32_t pid = 0;
      VYRWCHAR name[41] = {};
      void* values[2] = {&pid, name};
      int16_t indicators[2] = {};
      const int rc = DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr);
      if (rc == QO_NO_MORE_ROWS) break;
      EXPECT_EQ(rc, 0);
      if (rc != 0) break;
      const std::string n = vyr::core::utf16_to_utf8(vyr::core::wstr(name));
      got += (got.empty() ? "" : " ") + std::to_string(pid) + ":" + n;
    }
    return got;
  }
  DB_STREAM* stream = nullptr;
  QO_LAYER layer{};
  const VYRWCHAR* tables[1] = {u"SCOTT.PARCELS"};
  const VYRWCHAR* columns[2] = {u"PARCELS.PID", u"PARCELS.NAME"};
  const VYRWCHAR* entry_columns[2] = {u"PID", u"NAME"};
  DB_QUERYINFO query{};
  DB_STATE_SELECT_TABLE entry{};
  DB_STATE_SELECT select{};
};

// The derived table of PARCELS at the state select: base rows no state of the lineage
// deleted, and the lineage's adds rows, the lineage a bound subquery.
std::string derived(const char* columns_b, const char* columns_a) {
  const std::string lineage =
      "SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :source_lineage_name AND "
      "l.lineage_id <= :source_state_id";
  return std::string("(SELECT ") + columns_b + " FROM SCOTT.PARCELS b WHERE b.PID NOT IN (SELECT /*+ HASH_AJ */ " +
         "VYR_DELETES_ROW_ID FROM SCOTT.D7 WHERE DELETED_AT IN (" + lineage + ") AND VYR_STATE_ID = 0) UNION ALL " +
         "SELECT " + columns_a + " FROM SCOTT.A7 a WHERE (a.PID, a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ " +
         "VYR_DELETES_ROW_ID,VYR_STATE_ID  FROM SCOTT.D7 WHERE DELETED_AT IN (" + lineage +
         ") AND VYR_STATE_ID > 0) AND a.VYR_STATE_ID IN (" + lineage + ") ) V__7";
}

std::string lineage_binds(const vyr::testing::ReadTreeView& v) {
  return ":source_lineage_name 6/22=" + std::to_string(v.lineage_name) +
         "; :source_state_id 6/22=" + std::to_string(v.state);
}

// The model's rows of a state as the scripted client answers them: the row id, and the
// state whose version of the row the state sees.
void answer_rows(vyr::oci::ScriptedOci& script, const char* rows) {
  std::stringstream in(rows);
  static std::vector<std::string> held;
  held.clear();
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  held.reserve(words.size() * 2);
  for (const std::string& w : words) {
    held.push_back(w.substr(0, w.find(':')));
    held.push_back(w.substr(w.find(':') + 1));
    script.row({held[held.size() - 2].c_str(), held.back().c_str()});
  }
}

// Each state of the model's tree (the base state, a child on one lineage, a state on
// the other): one statement text whatever the state, the state's lineage bound, the
// client's qualifiers of the table turned into the alias, and the state's rows fetched.
// The stream then follows the server to another state: the same statement runs again
// with that state's lineage.
TEST_F(OraVersionedQueryTest, StatesReadThroughTheDerivedTableWithTheirLineageBound) {
  const std::string sql = "SELECT V__7.PID, V__7.NAME FROM " + derived("b.PID,b.NAME", "a.PID,a.NAME") +
                          " WHERE (V__7.PID < 100) ORDER BY V__7.PID";
  const auto& views = vyr::testing::read_tree_views();
  for (size_t k : {size_t(0), size_t(3), size_t(4)}) {
    const vyr::testing::ReadTreeView& v = views[k];
    SCOPED_TRACE(v.state);
    at(v);
    script.expect(sql.c_str());
    script.column("PID", SQLT_NUM, 22, 9, 0);
    script.column("NAME", SQLT_CHR, 40);
    script.binds({lineage_binds(v)});
    answer_rows(script, v.rows);
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    EXPECT_EQ(count, 2);
    std::free(defs);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
    EXPECT_EQ(fetch_all(), v.rows);
    EXPECT_EQ(script.faults(), "");
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }

  // Set up in state 3, moved to state 4 before the second execution.
  const int executes = script.counts().executes;
  const vyr::testing::ReadTreeView &child = views[3], &other = views[4];
  at(child);
  script.expect(sql.c_str());
  script.column("PID", SQLT_NUM, 22, 9, 0);
  script.column("NAME", SQLT_CHR, 40);
  script.binds({lineage_binds(child)});
  script.binds({lineage_binds(other)});
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  std::free(defs);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
  EXPECT_EQ(fetch_all(), "");
  at(other);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
  EXPECT_EQ(fetch_all(), "");
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(script.counts().executes - executes, 2) << "one a state";
}

// Only the tables the state select names by a registration are read in the state; the
// rest of the query, and a query without a state, read the tables themselves and bind
// no lineage.
TEST_F(OraVersionedQueryTest, TablesNotVersionedAndReadsWithoutStateStayAsTheyWere) {
  const VYRWCHAR* two_tables[2] = {u"SCOTT.PARCELS", u"SCOTT.OWNERS"};
  const VYRWCHAR* two_columns[2] = {u"PARCELS.PID", u"OWNERS.NAME"};
  DB_STATE_SELECT_TABLE entries[2] = {entry, {}};
  const VYRWCHAR* parcel_columns[2] = {u"PID", u"OID"};
  entries[0].columns = parcel_columns;
  query.table_count = 2;
  query.tables = two_tables;
  query.columns = two_columns;
  query.where = u"PARCELS.OID = OWNERS.OID AND SCOTT.OWNERS.NAME LIKE 'PARCELS.%'";
  select.table_count = 2;
  select.tables = entries;
  const auto& views = vyr::testing::read_tree_views();
  at(views[3]);
  struct Case {
    const char* what;
    const DB_STATE_SELECT* select;
    bool parcels_versioned;
    std::string sql;
  } cases[] = {
      {"PARCELS in state 3", &select, true,
       "SELECT V__7.PID, OWNERS.NAME FROM " + derived("b.PID,b.OID", "a.PID,a.OID") +
           ", SCOTT.OWNERS WHERE (V__7.OID = OWNERS.OID AND SCOTT.OWNERS.NAME LIKE 'PARCELS.%')"},
      {"no state", nullptr, false,
       "SELECT PARCELS.PID, OWNERS.NAME FROM SCOTT.PARCELS, SCOTT.OWNERS WHERE (PARCELS.OID = OWNERS.OID AND "
       "SCOTT.OWNERS.NAME LIKE 'PARCELS.%')"},
  };
  DB_STATE_SELECT none_versioned = select;
  DB_STATE_SELECT_TABLE plain[2] = {{}, {}};
  none_versioned.tables = plain;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect(c.sql.c_str());
    script.column("PID", SQLT_NUM, 22, 9, 0);
    script.column("NAME", SQLT_CHR, 40);
    if (c.parcels_versioned) script.binds({lineage_binds(views[3])});
    script.row({"4", "owner 4"});
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, c.select, nullptr, &layer), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    std::free(defs);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, c.select, nullptr), 0);
    EXPECT_EQ(fetch_all(), "4:owner 4");
    EXPECT_EQ(script.faults(), "");
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }
  // A state select whose entries name no registration reads the tables as they are.
  script.expect(cases[1].sql.c_str());
  script.column("PID", SQLT_NUM, 22, 9, 0);
  script.column("NAME", SQLT_CHR, 40);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &none_versioned, nullptr, &layer), 0);
  EXPECT_EQ(script.faults(), "");
}

// A join definition naming the versioned table on either side (the query's tables are
// the definitions' table items, in order, as the server hands them on) reads it through
// its derived table, and its ON text names it by the alias.
TEST_F(OraVersionedQueryTest, AJoinDefinitionReadsItsVersionedTableInTheState) {
  const VYRWCHAR* two_columns[2] = {u"PARCELS.PID", u"OWNERS.NAME"};
  const VYRWCHAR* parcel_columns[2] = {u"PID", u"OID"};
  const auto& views = vyr::testing::read_tree_views();
  at(views[3]);
  for (const bool left : {true, false}) {
    SCOPED_TRACE(left ? "on the left" : "on the right");
    const VYRWCHAR* items[2] = {left ? u"SCOTT.PARCELS" : u"SCOTT.OWNERS", left ? u"SCOTT.OWNERS" : u"SCOTT.PARCELS"};
    DB_STATE_SELECT_TABLE entries[2] = {{}, {}};
    entries[left ? 0 : 1] = entry;
    entries[left ? 0 : 1].columns = parcel_columns;
    DB_QUERY_JOIN join{};
    join.left_kind = join.right_kind = DB_JOIN_ITEM_TABLE;
    join.left = items[0];
    join.right = items[1];
    join.join_kind = DB_JOIN_INNER;
    join.condition = u"ON PARCELS.OID = OWNERS.OID";
    DB_QUERYINFO joined = query;
    joined.table_count = 2;
    joined.tables = items;
    joined.columns = two_columns;
    joined.where = nullptr;
    joined.joins = &join;
    joined.join_count = 1;
    DB_STATE_SELECT in_state = select;
    in_state.table_count = 2;
    in_state.tables = entries;
    in_state.layer_table_index = left ? 0 : 1;
    const std::string parcels = derived("b.PID,b.OID", "a.PID,a.OID");
    const std::string sql = "SELECT V__7.PID, OWNERS.NAME FROM " +
                            (left ? parcels + " INNER JOIN SCOTT.OWNERS " : "SCOTT.OWNERS INNER JOIN " + parcels + " ") +
                            "ON V__7.OID = OWNERS.OID";
    script.expect(sql.c_str());
    script.column("PID", SQLT_NUM, 22, 9, 0);
    script.column("NAME", SQLT_CHR, 40);
    script.binds({lineage_binds(views[3])});
    script.row({"4", "owner 4"});
    ASSERT_EQ(DB_stream_init_query_layer(stream, &joined, &in_state, nullptr, &layer), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    std::free(defs);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &in_state, nullptr), 0);
    EXPECT_EQ(fetch_all(), "4:owner 4");
    EXPECT_EQ(script.faults(), "");
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }
}

// Failures of a read in a state: the statement failing where it reads the lineage
// table gives its code with Oracle's kept, a kind the generator does not write is
// refused before anything is sent, a LONG RAW column the registration does not mark is
// not read in the state; after each the stream closes and serves a plain read.
TEST_F(OraVersionedQueryTest, FailuresGiveTheirCodeAndLeaveTheStreamClosable) {
  const std::string sql = "SELECT V__7.PID, V__7.NAME FROM " + derived("b.PID,b.NAME", "a.PID,a.NAME") +
                          " WHERE (V__7.PID < 100) ORDER BY V__7.PID";
  const vyr::testing::ReadTreeView& child = vyr::testing::read_tree_views()[3];
  at(child);
  script.expect(sql.c_str());
  script.column("PID", SQLT_NUM, 22, 9, 0);
  script.column("NAME", SQLT_CHR, 40);
  script.binds({lineage_binds(child)});
  // The describe runs the statement without fetching; the query's own run fails.
  script.fail_execution(1, 942, "ORA-00942: table or view does not exist");
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  std::free(defs);
  // The statement runs at the first fetch.
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
  int32_t pid = 0;
  VYRWCHAR name[41] = {};
  void* values[2] = {&pid, name};
  int16_t indicators[2] = {};
  EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_TABLE_NOEXIST);
  EXPECT_EQ(stream->common.xerr.dbms_code, 942);
  EXPECT_EQ(DB_stream_close(stream, 0, 0), 0);
  stream->common.layer = nullptr;
  EXPECT_EQ(script.faults(), "");

  DB_STATE_SELECT unknown = select;
  unknown.filter_type = 16;
  struct Refusal {
    const char* what;
    const DB_QUERYINFO* query;
    const DB_STATE_SELECT* select;
    int rc;
  } refusals[] = {{"kind 16", &query, &unknown, QO_INVALID_PARAM_VALUE}};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    const std::string before = script.statements();
    EXPECT_EQ(DB_stream_init_query_layer(stream, r.query, r.select, nullptr, &layer), r.rc);
    EXPECT_EQ(script.statements(), before) << "nothing sent";
    EXPECT_EQ(DB_stream_close(stream, 0, 0), 0);
    stream->common.layer = nullptr;
  }
  script.expect("SELECT PARCELS.PID, PARCELS.NAME FROM SCOTT.PARCELS WHERE (SCOTT.PARCELS.PID < 100) ORDER BY PARCELS.PID");
  script.column("PID", SQLT_NUM, 22, 9, 0);
  script.column("NAME", SQLT_CHR, 40);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0);
  EXPECT_EQ(script.faults(), "");
}

// The server leaves an entry's column list empty when it could not describe the table:
// the derived table then passes every column the DBMS describes; a table the DBMS does
// not know gives its code before the query is sent.
TEST_F(OraVersionedQueryTest, AnEntryWithoutColumnsPassesEveryColumnOfTheTable) {
  entry.column_count = 0;
  entry.columns = nullptr;
  const vyr::testing::ReadTreeView& child = vyr::testing::read_tree_views()[3];
  at(child);
  script.expect("SELECT * FROM \"SCOTT\".\"PARCELS\"");
  script.column("PID", SQLT_NUM, 22, 9, 0, false);
  script.column("NAME", SQLT_CHR, 40);
  const std::string sql = "SELECT V__7.PID, V__7.NAME FROM " + derived("b.PID,b.NAME", "a.PID,a.NAME") +
                          " WHERE (V__7.PID < 100) ORDER BY V__7.PID";
  script.expect(sql.c_str());
  script.column("PID", SQLT_NUM, 22, 9, 0);
  script.column("NAME", SQLT_CHR, 40);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0);
  EXPECT_EQ(script.faults(), "");
  DB_stream_close(stream, 0, 0);
  stream->common.layer = nullptr;

  script.expect("SELECT * FROM \"SCOTT\".\"PARCELS\"");
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), QO_TABLE_NOEXIST);
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(DB_stream_close(stream, 0, 0), 0);
}

// A query of a versioned table that is no layer: the stream finds no layer among the
// tables and reads the table in the state all the same.
TEST_F(OraVersionedQueryTest, AQueryOfATableWithoutLayerReadsTheState) {
  inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO* out) -> int32_t {
    out->registration_id = 7;
    out->object_flags = DB_REG_MULTIVERSION;
    return 0;
  };
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  const vyr::testing::ReadTreeView& child = vyr::testing::read_tree_views()[3];
  at(child);
  const std::string sql = "SELECT V__7.PID, V__7.NAME FROM " + derived("b.PID,b.NAME", "a.PID,a.NAME") +
                          " WHERE (V__7.PID < 100) ORDER BY V__7.PID";
  script.expect(sql.c_str());
  script.column("PID", SQLT_NUM, 22, 9, 0);
  script.column("NAME", SQLT_CHR, 40);
  script.binds({lineage_binds(child)});
  answer_rows(script, child.rows);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, nullptr), 0);
  EXPECT_EQ(stream->common.layer, nullptr);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  std::free(defs);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
  EXPECT_EQ(fetch_all(), child.rows);
  EXPECT_EQ(script.faults(), "");
  DB_stream_close(stream, 0, 0);
  db_layer_cache_free(&inst);
}

// The registration's columns of PARCELS: DOC is LONG RAW.
int32_t parcel_defs(void*, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) {
  *out = nullptr;
  *count = 0;
  if (!vyr::core::wequal_nocase(table, u"SCOTT.PARCELS")) return 0;
  auto* r = new DB_COLUMN_REGINFO[2]();
  vyr::core::wcopy(r[0].column_name, DB_COLREG_COLUMN_LEN, u"PID");
  vyr::core::wcopy(r[1].column_name, DB_COLREG_COLUMN_LEN, u"DOC");
  r[1].object_flags = kColLongRaw | kColNullable;
  *out = r;
  *count = 2;
  return 0;
}
void parcel_defs_release(int16_t, DB_COLUMN_REGINFO* r) { delete[] r; }

// A LONG RAW column of a versioned table takes no part in the state's UNION ALL: the
// derived table leaves it out and carries each row's own ROWID, the query holds a null in
// its place, and each row's value is read by that ROWID, from the base table, else from
// the adds table when the row is a state's version. A base row, a row updated in the
// state (whose value is not the base row's) and a null value each read their own.
TEST_F(OraVersionedQueryTest, LongRawValuesOfAStateAreReadByEachRowsOwnRowid) {
  inst.common.hooks.column_defs_hook = parcel_defs;
  inst.common.hooks.column_defs_release = parcel_defs_release;
  const VYRWCHAR* long_columns[2] = {u"PARCELS.PID", u"PARCELS.DOC"};
  const VYRWCHAR* doc_entry[2] = {u"PID", u"DOC"};
  query.columns = long_columns;
  entry.columns = doc_entry;
  const vyr::testing::ReadTreeView& child = vyr::testing::read_tree_views()[3];
  at(child);
  const std::string sql = "SELECT V__7.PID, NULL DOC, V__7.union_rowid FROM " +
                          derived("b.PID,b.rowid union_rowid,0 VYR_STATE_ID ", "a.PID,a.rowid union_rowid,a.VYR_STATE_ID ") +
                          " WHERE (V__7.PID < 100) ORDER BY V__7.PID";
  script.expect(sql.c_str());
  script.column("PID", SQLT_NUM, 22, 9, 0);
  script.column("DOC", SQLT_CHR, 0);
  script.column("UNION_ROWID", SQLT_RDD, 18);
  script.binds({lineage_binds(child)});
  script.defines({"1 3/4", "2 24/60000", "3 5/40"});
  script.row({"1", nullptr, "AAAB1"});
  script.row({"2", nullptr, "AAAA2"});
  script.row({"3", nullptr, "AAAB3"});
  const std::string base = "SELECT DOC FROM SCOTT.PARCELS WHERE rowid = :rowid0";
  const std::string adds = "SELECT DOC FROM SCOTT.A7 WHERE rowid = :rowid0";
  script.expect(base.c_str());
  script.binds({":rowid0 5/12=AAAB1"});
  script.column("DOC", SQLT_LBI, 0);
  script.row({"base one"});
  script.pieces({"@1 first 8"});
  const std::string updated = std::string(60000, 'S') + std::string(10000, 'T');
  script.expect(base.c_str());
  script.binds({":rowid0 5/12=AAAA2"});
  script.column("DOC", SQLT_LBI, 0);
  script.expect(adds.c_str());
  script.binds({":rowid0 5/12=AAAA2"});
  script.column("DOC", SQLT_LBI, 0);
  script.row({updated.c_str()});
  script.pieces({"@1 first 60000", "@1 next 10000"});
  script.expect(base.c_str());
  script.binds({":rowid0 5/12=AAAB3"});
  script.column("DOC", SQLT_LBI, 0);
  script.row({nullptr});
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(vyr::core::wstr(defs[1].name), u"DOC");
  EXPECT_EQ(defs[1].type, DB_CT_BLOB);
  EXPECT_EQ(defs[1].nullable, 1);
  std::free(defs);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
  std::vector<uint8_t> data(100000);
  auto next = [&](int32_t* pid, std::string* doc, int16_t* doc_indicator) {
    DB_BLOB_VALUE blob{};
    blob.data = data.data();
    blob.capacity = int32_t(data.size());
    void* values[2] = {pid, &blob};
    int16_t indicators[2] = {};
    const int rc = DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr);
    *doc_indicator = indicators[1];
    doc->assign(data.begin(), data.begin() + std::max(0, blob.length));
    // The rest of the value by segments.
    std::vector<char> buffer(25000);
    for (int32_t n = 1; rc == 0 && indicators[1] != DB_IND_NULL && n > 0;) {
      EXPECT_EQ(DB_stream_get_blob_segment(stream, 1, int32_t(buffer.size()), &n, buffer.data()), 0);
      doc->append(buffer.data(), size_t(std::max(0, n)));
    }
    return rc;
  };
  int32_t pid = 0;
  std::string doc;
  int16_t indicator = 0;
  ASSERT_EQ(next(&pid, &doc, &indicator), 0);
  EXPECT_EQ(pid, 1);
  EXPECT_EQ(indicator, DB_IND_VALUE);
  EXPECT_EQ(doc, "base one");
  ASSERT_EQ(next(&pid, &doc, &indicator), 0);
  EXPECT_EQ(pid, 2);
  EXPECT_EQ(doc.size(), updated.size());
  EXPECT_TRUE(doc == updated) << "the state's version, not the base row's";
  ASSERT_EQ(next(&pid, &doc, &indicator), 0);
  EXPECT_EQ(pid, 3);
  EXPECT_EQ(indicator, DB_IND_NULL);
  EXPECT_EQ(next(&pid, &doc, &indicator), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
  DB_stream_close(stream, 0, 0);
  stream->common.layer = nullptr;

  // A table the hook has no records of (the server's answer then) marks no column: the
  // state's read is the one it was.
  inst.common.hooks.column_defs_hook = [](void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
    *out = nullptr;
    *count = 0;
    return int32_t(QO_TABLE_NOREGISTERED);
  };
  query.columns = columns;
  entry.columns = entry_columns;
  script.expect(("SELECT V__7.PID, V__7.NAME FROM " + derived("b.PID,b.NAME", "a.PID,a.NAME") +
                 " WHERE (V__7.PID < 100) ORDER BY V__7.PID")
                    .c_str());
  script.column("PID", SQLT_NUM, 22, 9, 0);
  script.column("NAME", SQLT_CHR, 40);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0);
  EXPECT_EQ(stream->sql_text.long_columns, nullptr);
  EXPECT_EQ(script.faults(), "");
  DB_stream_close(stream, 0, 0);
}

// A LONG RAW column no registration record marks, found by the describe of a read in a
// state (or named by the catalogue when the DBMS refuses the LONG column in the UNION
// ALL): the connection keeps it, and the read is built again, the derived table leaving
// it out and carrying each row's own ROWID, by which the value is read; a later read of
// the table leaves it out from the start.
TEST_F(OraVersionedQueryTest, AnUnmarkedLongRawColumnIsKeptAndTheStatesReadBuiltAgain) {
  const VYRWCHAR* with_long[2] = {u"PARCELS.PID", u"PARCELS.DOC"};
  const VYRWCHAR* entry_with_long[2] = {u"PID", u"DOC"};
  query.columns = with_long;
  entry.columns = entry_with_long;
  const vyr::testing::ReadTreeView& child = vyr::testing::read_tree_views()[3];
  at(child);
  const std::string first = "SELECT V__7.PID, V__7.DOC FROM " + derived("b.PID,b.DOC", "a.PID,a.DOC") +
                            " WHERE (V__7.PID < 100) ORDER BY V__7.PID";
  const std::string again = "SELECT V__7.PID, NULL DOC, V__7.union_rowid FROM " +
                            derived("b.PID,b.rowid union_rowid,0 VYR_STATE_ID ",
                                    "a.PID,a.rowid union_rowid,a.VYR_STATE_ID ") +
                            " WHERE (V__7.PID < 100) ORDER BY V__7.PID";
  auto keyed = [&](bool executed) {
    script.expect(again.c_str());
    script.column("PID", SQLT_NUM, 22, 9, 0);
    script.column("DOC", SQLT_CHR, 0);
    script.column("UNION_ROWID", SQLT_RDD, 18);
    if (executed) script.binds({lineage_binds(child)});
  };
  script.expect(first.c_str());
  script.column("PID", SQLT_NUM, 22, 9, 0);
  script.column("DOC", SQLT_LBI, 0);
  keyed(true);
  script.defines({"1 3/4", "2 24/60000", "3 5/40"});
  script.row({"2", nullptr, "AAAA2"});
  const std::string base = "SELECT DOC FROM SCOTT.PARCELS WHERE rowid = :rowid0";
  const std::string adds = "SELECT DOC FROM SCOTT.A7 WHERE rowid = :rowid0";
  script.expect(base.c_str());
  script.binds({":rowid0 5/12=AAAA2"});
  script.column("DOC", SQLT_LBI, 0);
  script.expect(adds.c_str());
  script.binds({":rowid0 5/12=AAAA2"});
  script.column("DOC", SQLT_LBI, 0);
  script.row({"the state's"});
  script.pieces({"@1 first 11"});
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0);
  // The client is told the column as the table has it.
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(vyr::core::wstr(defs[1].name), u"DOC");
  EXPECT_EQ(defs[1].type, DB_CT_BLOB);
  std::free(defs);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
  std::vector<uint8_t> data(100);
  DB_BLOB_VALUE blob{};
  blob.data = data.data();
  blob.capacity = int32_t(data.size());
  int32_t pid = 0;
  void* values[2] = {&pid, &blob};
  int16_t indicators[2] = {};
  ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
  EXPECT_EQ(pid, 2);
  EXPECT_EQ(std::string(data.begin(), data.begin() + std::max(0, blob.length)), "the state's");
  EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
  DB_stream_close(stream, 0, 0);
  stream->common.layer = nullptr;
  script.reset();
  // The connection knows the column now: built once.
  keyed(false);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0);
  EXPECT_EQ(script.faults(), "");
  DB_stream_close(stream, 0, 0);
  stream->common.layer = nullptr;
  script.reset();

  // The DBMS refusing the LONG column in the UNION ALL (ORA-00997): the catalogue names
  // the table's LONG RAW columns, and the read is built again; a catalogue that names
  // none leaves the refusal as it was.
  const char* catalogue =
      "SELECT column_name, nullable FROM all_tab_columns WHERE owner = :owner AND table_name = :table_name AND "
      "data_type = 'LONG RAW'";
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named ? "the catalogue names it" : "the catalogue names none");
    inst.described_long_raw.clear();
    script.expect(first.c_str());
    script.fail(997, "ORA-00997: illegal use of LONG datatype");
    script.expect(catalogue);
    script.binds({":owner 1/10=SCOTT; :table_name 1/14=PARCELS"});
    script.column("COLUMN_NAME", SQLT_CHR, 128);
    script.column("NULLABLE", SQLT_CHR, 1);
    if (named) {
      script.row({"DOC", "Y"});
      keyed(false);
    }
    EXPECT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), named ? 0 : QO_DB_IO_ERROR);
    if (!named) EXPECT_EQ(stream->common.xerr.dbms_code, 997);
    EXPECT_EQ(script.faults(), "");
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
    script.reset();
  }
}

// A "*" over a versioned table with a LONG RAW column: the derived table has no such
// column for the "*" to find, so the "*" is written as the entry's columns (the table's
// when the entry lists none) before the first build, and the value comes by the row's
// own ROWID as for a named column.
TEST_F(OraVersionedQueryTest, AStarOverALongRawTableIsWrittenAsItsColumns) {
  inst.common.hooks.column_defs_hook = parcel_defs;
  inst.common.hooks.column_defs_release = parcel_defs_release;
  const VYRWCHAR* doc_entry[2] = {u"PID", u"DOC"};
  const VYRWCHAR* bare[1] = {u"*"};
  const VYRWCHAR* qualified[1] = {u"PARCELS.*"};
  const std::string from = derived("b.PID,b.rowid union_rowid,0 VYR_STATE_ID ", "a.PID,a.rowid union_rowid,a.VYR_STATE_ID ") +
                           " WHERE (V__7.PID < 100) ORDER BY V__7.PID";
  struct Case {
    const char* name;
    const VYRWCHAR* const* columns;
    bool entry_lists;
    std::string sql;
  } cases[] = {
      {"bare", bare, true, "SELECT PID, NULL DOC, V__7.union_rowid FROM " + from},
      {"on the table", qualified, true, "SELECT V__7.PID, NULL DOC, V__7.union_rowid FROM " + from},
      {"an entry without columns", bare, false, "SELECT PID, NULL DOC, V__7.union_rowid FROM " + from},
  };
  const vyr::testing::ReadTreeView& child = vyr::testing::read_tree_views()[3];
  at(child);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    query.columns = c.columns;
    query.column_count = 1;
    entry.columns = c.entry_lists ? doc_entry : nullptr;
    entry.column_count = c.entry_lists ? 2 : 0;
    // The derived table's generator and the "*" each describe a table the entry lists
    // nothing of.
    for (int n = 0; !c.entry_lists && n < 2; ++n) {
      script.expect("SELECT * FROM \"SCOTT\".\"PARCELS\"");
      script.column("PID", SQLT_NUM, 22, 9, 0, false);
      script.column("DOC", SQLT_LBI, 0);
    }
    script.expect(c.sql.c_str());
    script.column("PID", SQLT_NUM, 22, 9, 0);
    script.column("DOC", SQLT_CHR, 0);
    script.column("UNION_ROWID", SQLT_RDD, 18);
    script.binds({lineage_binds(child)});
    script.defines({"1 3/4", "2 24/60000", "3 5/40"});
    script.row({"1", nullptr, "AAAB1"});
    script.expect("SELECT DOC FROM SCOTT.PARCELS WHERE rowid = :rowid0");
    script.binds({":rowid0 5/12=AAAB1"});
    script.column("DOC", SQLT_LBI, 0);
    script.row({"base one"});
    script.pieces({"@1 first 8"});
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(vyr::core::wstr(defs[1].name), u"DOC");
    EXPECT_EQ(defs[1].type, DB_CT_BLOB);
    std::free(defs);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
    int32_t pid = 0;
    std::vector<uint8_t> data(100);
    DB_BLOB_VALUE blob{};
    blob.data = data.data();
    blob.capacity = int32_t(data.size());
    void* values[2] = {&pid, &blob};
    int16_t indicators[2] = {};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
    EXPECT_EQ(pid, 1);
    EXPECT_EQ(std::string(data.begin(), data.begin() + std::max(0, blob.length)), "base one");
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
    EXPECT_EQ(script.faults(), "");
    script.reset();
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }

  // A table the registration marks no LONG RAW column of is not described for the "*":
  // only the derived table's generator asks.
  inst.common.hooks.column_defs_hook = [](void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
    *out = nullptr;
    *count = 0;
    return int32_t(QO_TABLE_NOREGISTERED);
  };
  query.columns = bare;
  entry.columns = nullptr;
  entry.column_count = 0;
  script.expect("SELECT * FROM \"SCOTT\".\"PARCELS\"");
  script.column("PID", SQLT_NUM, 22, 9, 0, false);
  script.column("NAME", SQLT_CHR, 40);
  script.expect(("SELECT V__7.* FROM " + derived("b.PID,b.NAME", "a.PID,a.NAME") +
                 " WHERE (V__7.PID < 100) ORDER BY V__7.PID")
                    .c_str());
  script.column("PID", SQLT_NUM, 22, 9, 0);
  script.column("NAME", SQLT_CHR, 40);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0);
  EXPECT_EQ(stream->sql_text.long_columns, nullptr);
  EXPECT_EQ(script.faults(), "");
  DB_stream_close(stream, 0, 0);
}

// Rows the user locked, read in a state: the lock filter names the versioned table by its
// alias like the client's texts, and the lock user is bound beside the lineage.
TEST_F(OraVersionedQueryTest, TheRowLockFilterNamesTheDerivedTable) {
  DB_REGINFO reg{};
  reg.registration_id = 7;
  reg.object_flags = DB_REG_ROW_LOCKING | DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_MULTIVERSION;
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"SCOTT");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"PID");
  ASSERT_EQ(DB_row_lock_set_reginfo(stream, &reg), 0);
  db_row_locks(stream)->flags = kFilterOwn;
  const vyr::testing::ReadTreeView& child = vyr::testing::read_tree_views()[3];
  at(child);
  const std::string sql = "SELECT V__7.PID, V__7.NAME FROM " + derived("b.PID,b.NAME", "a.PID,a.NAME") +
                          " WHERE (V__7.PID < 100) AND (EXISTS (SELECT row_id FROM SCOTT.L7 WHERE row_id = V__7.PID "
                          "AND user_name = :lock_user)) ORDER BY V__7.PID";
  script.expect(sql.c_str());
  script.column("PID", SQLT_NUM, 22, 9, 0);
  script.column("NAME", SQLT_CHR, 40);
  script.binds({":lock_user 5/12=SCOTT; " + lineage_binds(child)});
  script.row({"12", "3"});
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  std::free(defs);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
  EXPECT_EQ(fetch_all(), "12:3");
  EXPECT_EQ(script.faults(), "");
  DB_stream_close(stream, 0, 0);
}

// Difference and change reads through the exports, on the model's difference tree
// (source state 3 of lineage 1, difference state 5 of lineage 4, common ancestor 1): the
// state select as the server's state selection fills it, the statement's text as the
// generator writes it with every lineage part bound, and the binds each kind asks for.
// The server's registration lookup: PARCELS is registered, no layer.
int32_t parcels_registration(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  out->registration_id = 7;
  return 0;
}

class OraDifferenceReadTest : public OraVersionedQueryTest {
 protected:
  void SetUp() override {
    OraVersionedQueryTest::SetUp();
    inst.common.hooks.registration_by_name_hook = parcels_registration;
    const int64_t three[] = {0, 1, 2}, five[] = {0, 1, 4}, two[] = {0, 1};
    source = info(3, 1, three, 3);
    other_source = info(2, 1, two, 2);
    difference = info(5, 4, five, 3);
  }
  void TearDown() override {
    for (DB_STATE_INFO* s : {&source, &other_source, &difference}) std::free(s->lineage_list);
    OraVersionedQueryTest::TearDown();
  }
  static DB_STATE_INFO info(int64_t id, int64_t lineage, const int64_t* ancestors, int32_t n) {
    DB_STATE_INFO s{};
    s.state_id = id;
    s.lineage_name = lineage;
    s.lineage_count = n;
    vyr::common::db_lineage_encode(ancestors, n, &s.lineage_list);
    return s;
  }
  static std::u16string take(VYRWCHAR* t) {
    std::u16string out = t ? std::u16string(t) : std::u16string();
    std::free(t);
    return out;
  }
  // The server's texts for a against b (its bound forms), and the kind it reads: 17 when
  // a part the kind needs is missing.
  void pair(int32_t kind, const DB_STATE_INFO& a, const DB_STATE_INFO& b) {
    VYRWCHAR* t = nullptr;
    ASSERT_EQ(DB_state_lineage_string(&inst, &a, nullptr, 0, &t, 0, 0, 4), 0);
    texts[0] = take(t);
    ASSERT_EQ(DB_state_lineage_string(&inst, &b, nullptr, 0, &t, 0, 1, 5), 0);
    texts[1] = take(t);
    ASSERT_EQ(DB_state_sublineage_string(&inst, &a, &b, nullptr, 0, nullptr, &t, 0, 0), 0);
    texts[2] = take(t);
    ASSERT_EQ(DB_state_sublineage_string(&inst, &b, &a, nullptr, 0, nullptr, &t, 0, 2), 0);
    texts[3] = take(t);
    ASSERT_EQ(DB_state_past_sublineage_string(&inst, &a, &b, nullptr, 0, nullptr, &t), 0);
    texts[4] = take(t);
    auto text = [](const std::u16string& u) { return u.empty() ? nullptr : u.c_str(); };
    select.filter_type = kind;
    select.state_id = a.state_id;
    select.lineage_name = a.lineage_name;
    select.lineage_text = text(texts[0]);
    select.difference_state_id = b.state_id;
    select.difference_lineage_name = b.lineage_name;
    select.difference_lineage_text = text(texts[1]);
    select.source_only_text = text(texts[2]);
    select.difference_only_text = text(texts[3]);
    select.past_text = text(texts[4]);
    if ((!select.source_only_text && kind >= 8) || (!select.difference_only_text && (kind == 6 || kind == 7 ||
                                                                                      kind == 9 || kind == 10)))
      select.filter_type = 17;
  }
  std::string statement() {
    std::u16string made;
    int32_t binds = 0;
    EXPECT_EQ(db_query_versioned_table(&inst, &select, &layer, u"SCOTT.PARCELS", 0, nullptr, &made, &binds), 0);
    return "SELECT V__7.PID, V__7.NAME FROM " + vyr::core::narrow(made.c_str()) +
           " WHERE (V__7.PID < 100) ORDER BY V__7.PID";
  }
  void open_and_run(const std::string& sql, const std::string& binds, const char* rows) {
    script.expect(sql.c_str());
    script.column("PID", SQLT_NUM, 22, 9, 0);
    script.column("NAME", SQLT_CHR, 40);
    if (!binds.empty()) script.binds({binds});
    answer_rows(script, rows);
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    std::free(defs);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
    EXPECT_EQ(fetch_all(), rows);
  }
  DB_STATE_INFO source{}, other_source{}, difference{};
  std::u16string texts[5];
};

TEST_F(OraDifferenceReadTest, EachKindBindsTheLineagePartsItReads) {
  const std::string src = ":source_lineage_name 6/22=1; :source_state_id 6/22=3";
  const std::string diff = "; :diff_lineage_name 6/22=4; :diff_state_id 6/22=5";
  const struct {
    int32_t kind;
    bool against_base;
    std::string binds;
    std::vector<std::string> parts;  // bound texts the statement holds
  } cases[] = {
      {12, false, src + "; :source_common_ancestor 6/22=1",
       {"l.lineage_id <= :source_state_id AND l.lineage_id > :source_common_ancestor", "Wendal DIFF_UPDATE"}},
      {6, false, src + diff + "; :source_common_ancestor 6/22=1; :diff_common_ancestor 6/22=1",
       {"l.lineage_name = :diff_lineage_name AND l.lineage_id <= :diff_state_id)",
        "asec.VYR_STATE_ID IN (SELECT  /*+  */ l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = "
        ":diff_lineage_name AND l.lineage_id <= :diff_state_id AND l.lineage_id > :diff_common_ancestor)"}},
      {14, false, src + "; :source_common_ancestor 6/22=1",
       {"SL.lineage_name = :source_lineage_name AND SL.lineage_id <= :source_common_ancestor) asec"}},
      // Against the base state: no difference lineage, everything since the base is the
      // source state's own part.
      {8, true, src + "; :source_common_ancestor 6/22=0", {"(SELECT DISTINCT a.PID,a.NAME"}},
      {17, false, "", {"1 = 2"}},
  };
  DB_STATE_INFO base{};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    pair(c.kind, source, c.against_base ? base : difference);
    const std::string sql = statement();
    for (const std::string& p : c.parts) EXPECT_NE(sql.find(p), std::string::npos) << p << "\n" << sql;
    EXPECT_EQ(sql.find("lineage_name = 1 "), std::string::npos) << "no lineage inline: " << sql;
    open_and_run(sql, c.binds, "3:3 4:2");
    EXPECT_EQ(script.faults(), "");
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }
}

// A difference read moved to another pair of the same shape runs the same statement
// with the new pair's values; one moved to a pair of another shape (here the source
// state on the difference state's lineage, which has no part of its own, read as kind
// 17) has its statement written again with that pair's derived table, prepared anew and
// run; so does a standard read moved to a difference kind, which would otherwise read
// the state's whole view with the difference's values.
TEST_F(OraDifferenceReadTest, AFollowedPairRebindsOrIsWrittenAgain) {
  pair(12, source, difference);
  const std::string sql = statement();
  script.expect(sql.c_str());
  script.column("PID", SQLT_NUM, 22, 9, 0);
  script.column("NAME", SQLT_CHR, 40);
  script.binds({":source_lineage_name 6/22=1; :source_state_id 6/22=3; :source_common_ancestor 6/22=1"});
  script.binds({":source_lineage_name 6/22=1; :source_state_id 6/22=2; :source_common_ancestor 6/22=1"});
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  std::free(defs);
  const int executes = script.counts().executes;
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
  EXPECT_EQ(fetch_all(), "");
  pair(12, other_source, difference);
  EXPECT_EQ(statement(), sql);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
  EXPECT_EQ(fetch_all(), "");
  EXPECT_EQ(script.counts().executes - executes, 2);
  const int64_t one[] = {0};
  DB_STATE_INFO ancestor = info(1, 4, one, 1);
  pair(12, ancestor, difference);
  EXPECT_EQ(select.filter_type, 17);
  const std::string none = statement();
  ASSERT_NE(none, sql);
  script.expect(none.c_str());
  script.column("PID", SQLT_NUM, 22, 9, 0);
  script.column("NAME", SQLT_CHR, 40);
  answer_rows(script, "");
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
  EXPECT_EQ(fetch_all(), "");
  EXPECT_EQ(script.counts().executes - executes, 3) << "the written text runs";
  std::free(ancestor.lineage_list);
  EXPECT_EQ(script.faults(), "");
  DB_stream_close(stream, 0, 0);
  stream->common.layer = nullptr;

  // A standard read set up in the source state, then moved to kind 6 against the
  // difference state: the next execution runs kind 6's text with its binds.
  pair(6, source, difference);
  const std::string inserts = statement();
  DB_STATE_SELECT standard = select;
  standard.filter_type = 2;
  select = standard;
  const std::string whole = statement();
  ASSERT_NE(whole, inserts);
  script.expect(whole.c_str());
  script.column("PID", SQLT_NUM, 22, 9, 0);
  script.column("NAME", SQLT_CHR, 40);
  script.binds({":source_lineage_name 6/22=1; :source_state_id 6/22=3"});
  answer_rows(script, "1:1 2:2");
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0);
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  std::free(defs);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
  EXPECT_EQ(fetch_all(), "1:1 2:2");
  pair(6, source, difference);
  script.expect(inserts.c_str());
  script.column("PID", SQLT_NUM, 22, 9, 0);
  script.column("NAME", SQLT_CHR, 40);
  script.binds({":source_lineage_name 6/22=1; :source_state_id 6/22=3; :diff_lineage_name 6/22=4; "
                ":diff_state_id 6/22=5; :source_common_ancestor 6/22=1; :diff_common_ancestor 6/22=1"});
  answer_rows(script, "10:1");
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
  EXPECT_EQ(fetch_all(), "10:1");
  EXPECT_EQ(script.faults(), "");
}

// A difference read of an ST_Geometry layer whose WHERE text names the shape column,
// the shape not selected: its derived table keeps the values whole, and so does the
// text written again for a pair of another shape, whose condition names that column.
TEST_F(OraDifferenceReadTest, AFollowedPairKeepsTheValuesTheWhereTextNamesWhole) {
  layer.eflags = 0x4000000;
  const VYRWCHAR* listed[3] = {u"PID", u"NAME", u"SHAPE"};
  entry.column_count = 3;
  entry.columns = listed;
  query.where = u"PARCELS.SHAPE IS NOT NULL";
  auto whole_statement = [&] {
    std::u16string made;
    int32_t binds = 0;
    EXPECT_EQ(db_query_versioned_table(&inst, &select, &layer, u"SCOTT.PARCELS", 0, nullptr, &made, &binds, true), 0);
    return "SELECT V__7.PID, V__7.NAME FROM " + vyr::core::narrow(made.c_str()) + " WHERE (V__7.SHAPE IS NOT NULL)";
  };
  pair(12, source, difference);
  const std::string sql = whole_statement();
  ASSERT_NE(sql.find("a.SHAPE /*"), std::string::npos) << sql;
  ASSERT_EQ(sql.find("st_points"), std::string::npos) << sql;
  script.expect(sql.c_str());
  script.column("PID", SQLT_NUM, 22, 9, 0);
  script.column("NAME", SQLT_CHR, 40);
  script.binds({":source_lineage_name 6/22=1; :source_state_id 6/22=3; :source_common_ancestor 6/22=1"});
  answer_rows(script, "3:3");
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0) << script.faults();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  std::free(defs);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0) << script.faults();
  EXPECT_EQ(fetch_all(), "3:3");
  const int64_t one[] = {0};
  DB_STATE_INFO ancestor = info(1, 4, one, 1);
  pair(12, ancestor, difference);
  ASSERT_EQ(select.filter_type, 17);
  const std::string none = whole_statement();
  ASSERT_NE(none, sql);
  script.expect(none.c_str());
  script.column("PID", SQLT_NUM, 22, 9, 0);
  script.column("NAME", SQLT_CHR, 40);
  answer_rows(script, "");
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0) << script.faults();
  EXPECT_EQ(fetch_all(), "");
  std::free(ancestor.lineage_list);
  EXPECT_EQ(script.faults(), "");
  DB_stream_close(stream, 0, 0);
  stream->common.layer = nullptr;
}

// A difference read over the describe cache runs in the statement the connection keeps
// for its table's registration and text: the same query again is parsed no more, one of
// another condition gets a statement of its own (never the first text's), and a kept
// statement another stream's query runs in is not lent.
TEST_F(OraDifferenceReadTest, AKeptDifferenceReadStatementServesOnlyItsOwnText) {
  inst.common.backend = services();
  inst.common.desc_cache.instance = &inst;
  ASSERT_EQ(db_desc_cache_init(&inst.common.desc_cache), 0);
  DB_SERVER_CONFIG config{};
  inst.config = &config;
  OraSessionTrace trace;
  trace.state = 1;
  inst.session_trace = &trace;
  script.expect(
      "BEGIN /* Wendal plsql */   :rval:= dbms_utility.get_parameter_value(:nval,:ival,:sval);:sql_code := "
      "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
  script.binds({":rval 3/4=0", ":nval 5/26=open_cursors", ":ival 3/4=0", ":sval 5/4000=", ":sql_code 3/4=0",
                ":error_string 5/1024="});
  script.output(":ival", "1000");
  script.output(":sql_code", "0");
  ASSERT_EQ(SGA_Param(&inst), 0);
  DB_STREAM* other = nullptr;
  DB_STREAM_OPTIONS options{};
  options.maxarraysize = 10;
  const DB_STREAM_CALLER caller{u"SCOTT", "1_1"};
  ASSERT_EQ(DB_stream_init(&other, &inst, &caller, &options), 0);

  pair(12, source, difference);
  const std::string binds = ":source_lineage_name 6/22=1; :source_state_id 6/22=3; :source_common_ancestor 6/22=1";
  const std::string first = statement();
  std::string narrower = first;
  narrower.replace(narrower.find("V__7.PID < 100"), 14, "V__7.PID < 50");
  auto expect = [&](const std::string& sql, int executions, const char* rows) {
    script.expect(sql.c_str());
    script.column("PID", SQLT_NUM, 22, 9, 0);
    script.column("NAME", SQLT_CHR, 40);
    for (int k = 0; k < executions; ++k) script.binds({binds});
    answer_rows(script, rows);
  };
  script.expect("SELECT SCOTT.PARCELS.PID,SCOTT.PARCELS.NAME FROM SCOTT.PARCELS");
  script.column("PID", SQLT_NUM, 22, 9, 0);
  script.column("NAME", SQLT_CHR, 40);
  expect(first, 3, "1:1 2:2");
  expect(narrower, 1, "1:1");
  // The same text for the second stream while the first holds the kept one.
  expect(first, 1, "1:1 2:2");
  const VYRWCHAR* wide = u"SCOTT.PARCELS.PID < 100 ORDER BY PARCELS.PID";
  const VYRWCHAR* narrow = u"SCOTT.PARCELS.PID < 50 ORDER BY PARCELS.PID";
  auto run = [&](DB_STREAM* s, const VYRWCHAR* where, const char* rows, bool close) {
    query.where = where;
    ASSERT_EQ(DB_stream_init_query_layer(s, &query, &select, nullptr, &layer), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &count, &defs, nullptr, nullptr), 0);
    std::free(defs);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(DB_stream_execute_query(s, 0, 0, &select, nullptr), 0);
    DB_STREAM* kept = stream;
    stream = s;
    EXPECT_EQ(fetch_all(), rows);
    stream = kept;
    if (close) {
      DB_stream_close(s, 0, 0);
      s->common.layer = nullptr;
    }
  };
  const struct {
    const char* what;
    DB_STREAM* s;
    const VYRWCHAR* where;
    const char* rows;
    bool close;
    int parses;  // statements parsed by the round
    int hits;    // kept statements served so far
  } rounds[] = {
      {"the first set-up keeps its statement, after the cache's describe", stream, wide, "1:1 2:2", true, 2, 0},
      {"the same text runs in it again", stream, wide, "1:1 2:2", true, 0, 1},
      {"another condition is not served by it", stream, narrow, "1:1", true, 1, 1},
      {"the first text still finds its own", stream, wide, "1:1 2:2", false, 0, 2},
      {"held by the open query: another stream parses its own", other, wide, "1:1 2:2", true, 1, 2},
  };
  OraCursorCaches* c = inst.caches;
  for (const auto& r : rounds) {
    SCOPED_TRACE(r.what);
    const int32_t parsed = trace.interval.parse;
    run(r.s, r.where, r.rows, r.close);
    EXPECT_EQ(trace.interval.parse - parsed, r.parses);
    EXPECT_EQ(c->state.hits, r.hits);
  }
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(c->state.nodes, 3);
  DB_stream_close(stream, 0, 0);
  stream->common.layer = nullptr;
  DB_stream_free(other);
  std::free(other);
  db_cache_free(&inst);
  inst.session_trace = nullptr;
  inst.config = nullptr;
  db_desc_cache_free(&inst.common.desc_cache, inst.common.log);
}

// A read in a state over the describe cache: the first set-up fills the entry with the
// cache's own describe, the next sends none; each round's statement, defines, lineage
// binds, client columns and rows are those of the set-up the DBMS describes.
TEST_F(OraVersionedQueryTest, ASecondSetUpInAStateTakesTheCachedDescription) {
  inst.common.backend = services();
  inst.common.desc_cache.instance = &inst;
  ASSERT_EQ(db_desc_cache_init(&inst.common.desc_cache), 0);
  inst.common.hooks.registration_by_name_hook = parcels_registration;
  DB_SERVER_CONFIG config{};
  inst.config = &config;
  OraSessionTrace trace;
  trace.state = 1;
  inst.session_trace = &trace;
  const std::string sql = "SELECT V__7.PID, V__7.NAME FROM " + derived("b.PID,b.NAME", "a.PID,a.NAME") +
                          " WHERE (V__7.PID < 100) ORDER BY V__7.PID";
  struct Round {
    const char* what;
    int32_t disabledc;
    const char* cache_describe;  // the cache's own describe, when it fills the entry
    int describes;               // DBMS describes of the set-up with its describe
  } rounds[] = {
      {"DISABLEDC: described by the DBMS", 1, nullptr, 2},
      {"the cache fills its entry", 0, "SELECT SCOTT.PARCELS.PID,SCOTT.PARCELS.NAME FROM SCOTT.PARCELS", 1},
      {"the entry serves", 0, nullptr, 0},
  };
  const vyr::testing::ReadTreeView& child = vyr::testing::read_tree_views()[3];
  at(child);
  std::vector<DB_COLUMN_DEF> described;
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.what);
    config.disabledc = r.disabledc;
    if (r.cache_describe) {
      script.expect(r.cache_describe);
      script.column("PID", SQLT_NUM, 22, 9, 0);
      script.column("NAME", SQLT_CHR, 40);
    }
    script.expect(sql.c_str());
    script.column("PID", SQLT_NUM, 22, 9, 0);
    script.column("NAME", SQLT_CHR, 40);
    script.defines({"1 3/4", "2 5/82"});
    script.binds({lineage_binds(child)});
    answer_rows(script, child.rows);
    const int32_t before = trace.interval.describes;
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* list = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &list, nullptr, nullptr), 0);
    std::vector<DB_COLUMN_DEF> defs(list, list + count);
    std::free(list);
    EXPECT_EQ(trace.interval.describes - before, r.describes);
    ASSERT_EQ(count, 2);
    if (described.empty()) described = defs;
    for (size_t k = 0; k < defs.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(vyr::core::wstr(defs[k].name), vyr::core::wstr(described[k].name));
      EXPECT_EQ(defs[k].type, described[k].type);
      EXPECT_EQ(defs[k].size, described[k].size);
      EXPECT_EQ(defs[k].decimal_digits, described[k].decimal_digits);
    }
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
    EXPECT_EQ(fetch_all(), child.rows);
    EXPECT_EQ(script.faults(), "");
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }
  inst.session_trace = nullptr;
  inst.config = nullptr;
  db_desc_cache_free(&inst.common.desc_cache, inst.common.log);
}

}  // namespace ora_versioned_query_test

namespace ora_versioned_query_test {

// An ST_Geometry layer read in a state: the derived table holds the shape taken apart
// under st_ names, and has no object column. The reader's items, the row's ROWID and
// branch, and an order by the shape's AREA or LEN name those columns on the alias (any
// other order stays the client's, on the alias), and a fetched row's shape is made from
// them: points inline, those cut to the row's share read again by the ROWID in the
// table the branch names (base or adds), never through the derived table.
TEST_F(OraVersionedQueryTest, AnStGeometryShapeInAStateIsReadFromTheDerivedTablesColumns) {
  layer.eflags = 0x4000000;
  const VYRWCHAR* shaped[3] = {u"PARCELS.PID", u"PARCELS.NAME", u"SHAPE"};
  const VYRWCHAR* listed[3] = {u"PID", u"NAME", u"SHAPE"};
  entry.column_count = 3;
  entry.columns = listed;
  query.column_count = 3;
  query.columns = shaped;
  query.where = u"PARCELS.PID < 100";
  at(vyr::testing::read_tree_views()[3]);
  const char* kExploded =
      "1 st_SHAPE$,b.SHAPE.points as st_points,b.SHAPE.numpts as st_numpts,b.SHAPE.entity as st_entity,"
      "b.SHAPE.minx as st_minx,b.SHAPE.miny as st_miny,b.SHAPE.maxx as st_maxx,b.SHAPE.maxy as st_maxy,"
      "b.SHAPE.minz as st_minz,b.SHAPE.maxz as st_maxz,b.SHAPE.minm as st_minm,b.SHAPE.maxm as st_maxm,"
      "b.SHAPE.area as st_area$,b.SHAPE.len as st_len$,b.rowid as st_rowid";
  std::string base = std::string("b.PID,b.NAME,") + kExploded, adds = base;
  for (size_t at = 0; (at = adds.find("b.", at)) != std::string::npos; ++at) adds[at] = 'a';
  adds.replace(adds.find("1 st_"), 1, "2");
  const std::string head =
      "SELECT V__7.PID, V__7.NAME, 0, V__7.st_points, V__7.st_numpts, V__7.st_entity, V__7.st_minx, V__7.st_miny, "
      "V__7.st_maxx, V__7.st_maxy, V__7.st_rowid, V__7.st_SHAPE$ FROM " +
      derived(base.c_str(), adds.c_str()) + " WHERE (V__7.PID < 100) ";
  struct Case {
    const char16_t* by;
    std::string sent;
  } cases[] = {
      {u"ORDER BY SHAPE.AREA DESC", "ORDER BY V__7.ST_AREA$ DESC"},
      {u"order by shape.len", "ORDER BY V__7.ST_LEN$ "},
      {u"ORDER BY SHAPE.LEN, PARCELS.NAME", "ORDER BY V__7.ST_LEN$ , V__7.NAME"},
      {u"ORDER BY PARCELS.NAME", "ORDER BY V__7.NAME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::utf16_to_utf8(c.by));
    query.postfix = c.by;
    script.expect((head + c.sent).c_str());
    script.column("PID", SQLT_NUM, 22, 9, 0);
    script.column("NAME", SQLT_CHR, 40);
    script.column("0", SQLT_NUM, 22);
    for (const char* item : {"ST_POINTS", "ST_NUMPTS", "ST_ENTITY", "ST_MINX", "ST_MINY", "ST_MAXX", "ST_MAXY"})
      script.column(item, SQLT_NUM, 22);
    script.column("ST_ROWID", SQLT_CHR, 18);
    script.column("ST_SHAPE$", SQLT_NUM, 22);
    EXPECT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0);
    EXPECT_EQ(script.faults(), "");
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }

  // A row of the state hands out its shape from those columns.
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, 100, 100, 10, 0, 1, 0, 1), 0);
  layer.coordref = ref;
  KxShape square = nullptr;
  ASSERT_EQ(KxShapeCreate(ref, &square), 0);
  int32_t kind = -1;
  ASSERT_EQ(KxShapeFromText(0, "POLYGON ((110 110, 120 110, 120 120, 110 120, 110 110))", &kind, square), 0);
  ASSERT_EQ(KxsNvelop(square), 0);
  ASSERT_EQ(MUB_feature_compress(square, layer.eflags), 0);
  const std::string points(reinterpret_cast<const char*>(square->data), size_t(square->data_size));
  double env[4];
  const int64_t sys[4] = {square->minx, square->miny, square->maxx, square->maxy};
  ASSERT_EQ(KxsEnvelopeToPlane(ref, sys, env), 0);
  std::string e[4];
  for (int k = 0; k < 4; ++k) e[k] = std::to_string(env[k]);
  const std::string entity = std::to_string(square->entity);
  query.postfix = nullptr;
  script.expect((head.substr(0, head.size() - 1)).c_str());
  script.column("PID", SQLT_NUM, 22, 9, 0);
  script.column("NAME", SQLT_CHR, 40);
  script.column("0", SQLT_NUM, 22, 38, 0);
  script.column("ST_POINTS", SQLT_BLOB, 4000);
  script.column("ST_NUMPTS", SQLT_NUM, 22, 38, 0);
  script.column("ST_ENTITY", SQLT_NUM, 22, 38, 0);
  for (const char* c : {"ST_MINX", "ST_MINY", "ST_MAXX", "ST_MAXY"}) script.column(c, SQLT_NUM, 22);
  script.column("ST_ROWID", SQLT_CHR, 18);
  script.column("ST_SHAPE$", SQLT_NUM, 22, 38, 0);
  // The points inline, a tenth of the 4,000-byte points buffer a row; the ROWID as text.
  script.defines({"1 3/4", "2 5/82", "3 3/4", "4 24/400", "5 3/4", "6 3/2", "7 4/8", "8 4/8", "9 4/8", "10 4/8",
                  "11 1/36", "12 3/4"});
  script.binds({lineage_binds(vyr::testing::read_tree_views()[3])});
  // A line too long for a row's share of the points buffer.
  KxShape zigzag = nullptr;
  ASSERT_EQ(KxShapeCreate(ref, &zigzag), 0);
  std::string wkt = "LINESTRING (100 100";
  for (int k = 1; k <= 400; ++k) wkt += ", " + std::to_string(100 + k) + " " + std::to_string(k % 2 ? 1100 : 100);
  ASSERT_EQ(KxShapeFromText(0, (wkt + ")").c_str(), &kind, zigzag), 0);
  ASSERT_EQ(KxsNvelop(zigzag), 0);
  ASSERT_EQ(MUB_feature_compress(zigzag, layer.eflags), 0);
  const std::string long_points(reinterpret_cast<const char*>(zigzag->data), size_t(zigzag->data_size));
  ASSERT_GT(long_points.size(), 400u);
  const std::string long_entity = std::to_string(zigzag->entity);
  const std::string l[4] = {"100", "100", "500", "1100"};
  script.row({"4", "Square", "0", "", "5", entity.c_str(), e[0].c_str(), e[1].c_str(), e[2].c_str(), e[3].c_str(),
              "AAAR3sAAEAAAACXAAA", "1"});
  script.row_bytes(3, points);
  // The long line in the base table, and again as a state's edit in the adds table.
  for (const char* branch : {"1", "2"}) {
    script.row({branch[0] == '1' ? "5" : "6", "Line", "0", "", "401", long_entity.c_str(), l[0].c_str(),
                l[1].c_str(), l[2].c_str(), l[3].c_str(), branch[0] == '1' ? "AAAR3sAAEAAAACXAAB" : "AAAR4tAAEAAAADXAAC",
                branch});
    script.row_bytes(3, long_points);
  }
  const char* const kRereads[][2] = {{"SCOTT.PARCELS", "AAAR3sAAEAAAACXAAB"}, {"SCOTT.A7", "AAAR4tAAEAAAADXAAC"}};
  for (const auto& r : kRereads) {
    script.expect((std::string("SELECT a.SHAPE.points FROM ") + r[0] + " a WHERE rowid = :row_id").c_str());
    script.column("SHAPE.POINTS", SQLT_BLOB, 4000);
    script.binds({std::string(":row_id 1/36=") + r[1]});
    script.row({""});
    script.row_bytes(0, long_points);
  }
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0) << script.faults();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(defs[2].type, DB_CT_SHAPE);
  std::free(defs);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0) << script.faults();
  int32_t pid = 0;
  VYRWCHAR name[41] = {};
  COMPRESSED_FEATURE shape{};
  shape.coordref = ref;
  void* values[3] = {&pid, name, &shape};
  int16_t indicators[3] = {};
  ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0) << script.faults();
  EXPECT_EQ(pid, 4);
  EXPECT_EQ(indicators[2], DB_IND_VALUE);
  EXPECT_EQ(shape.numofpts, 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(shape.data), size_t(shape.data_size)), points);
  for (int32_t id : {5, 6}) {
    SCOPED_TRACE(id);
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0) << script.faults();
    EXPECT_EQ(pid, id);
    EXPECT_EQ(indicators[2], DB_IND_VALUE);
    EXPECT_EQ(shape.numofpts, 401);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shape.data), size_t(shape.data_size)), long_points);
  }
  EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
  DB_stream_close(stream, 1, 1);
  stream->common.layer = nullptr;
  MUB_comp_feature_free(&shape);
  KxShapeFree(square);
  KxShapeFree(zigzag);
  KxCoordRefFree(ref);
}

// A state's read whose WHERE text names the ST_Geometry column fetches the values whole:
// the derived table keeps the column as an object in both branches, so the text's
// V__7.SHAPE and the points item V__7.SHAPE.points name a column it has.
TEST_F(OraVersionedQueryTest, AWhereNamingTheStShapeInAStateKeepsTheObjectInTheDerivedTable) {
  layer.eflags = 0x4000000;
  const VYRWCHAR* shaped[3] = {u"PARCELS.PID", u"PARCELS.NAME", u"SHAPE"};
  const VYRWCHAR* listed[3] = {u"PID", u"NAME", u"SHAPE"};
  entry.column_count = 3;
  entry.columns = listed;
  query.column_count = 3;
  query.columns = shaped;
  query.where = u"PARCELS.SHAPE IS NOT NULL";
  at(vyr::testing::read_tree_views()[3]);
  std::string base = "b.PID,b.NAME,b.SHAPE", adds = "a.PID,a.NAME,a.SHAPE";
  script.expect(("SELECT V__7.PID, V__7.NAME, V__7.SHAPE, V__7.SHAPE.points FROM " +
                 derived(base.c_str(), adds.c_str()) + " WHERE (V__7.SHAPE IS NOT NULL)")
                    .c_str());
  script.column("PID", SQLT_NUM, 22, 9, 0);
  script.column("NAME", SQLT_CHR, 40);
  script.column("SHAPE", SQLT_NTY, 8);
  script.column("SHAPE.POINTS", SQLT_BLOB, 4000);
  EXPECT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0) << script.faults();
  EXPECT_EQ(script.faults(), "");
  DB_stream_close(stream, 0, 0);
  stream->common.layer = nullptr;
}

}  // namespace ora_versioned_query_test

namespace ora_versioned_query_test {

// A read in a state over the describe cache, whose entry holds the table's own columns:
// the set-up takes the entry only where the state's derived table carries those columns.
// A "*" over an ST_Geometry layer's table taken apart in its derived table, or over a
// state select listing other columns than the table's, is described by the DBMS every
// time; a "*" over the table's columns or over ST_Geometry values the WHERE text keeps
// whole, and a named shape column so kept, are served from the entry with the columns,
// defines and rows of the described set-up.
TEST_F(OraVersionedQueryTest, AReadInAStateTakesTheCachedDescriptionWhereTheDerivedTableHoldsTheEntrysColumns) {
  inst.common.backend = services();
  inst.common.desc_cache.instance = &inst;
  ASSERT_EQ(db_desc_cache_init(&inst.common.desc_cache), 0);
  inst.common.hooks.registration_by_name_hook = parcels_registration;
  inst.st_owner = u"VYR";
  inst.st_release_read = 1;
  DB_SERVER_CONFIG config{};
  inst.config = &config;
  OraSessionTrace trace;
  trace.state = 1;
  inst.session_trace = &trace;
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, 100, 100, 10, 0, 1, 0, 1), 0);
  layer.coordref = ref;
  KxShape line = nullptr;
  ASSERT_EQ(KxShapeCreate(ref, &line), 0);
  int32_t kind = -1;
  ASSERT_EQ(KxShapeFromText(0, "LINESTRING (101 102, 150 160, 190 101)", &kind, line), 0);
  ASSERT_EQ(KxsNvelop(line), 0);
  ASSERT_EQ(MUB_feature_compress(line, 0x4000000 | 0x4), 0);
  const std::string points(reinterpret_cast<const char*>(line->data), size_t(line->data_size));
  double env[4];
  const int64_t sys[4] = {line->minx, line->miny, line->maxx, line->maxy};
  ASSERT_EQ(KxsEnvelopeToPlane(ref, sys, env), 0);
  std::string value = "VYR.ST_GEOMETRY(4, 3";
  for (double v : env) {
    char b[64];
    std::snprintf(b, sizeof b, ", %.17g", v);
    value += b;
  }
  value += ", NULL, NULL, -1, -1, 0, 0, 300001, '";
  for (unsigned char c : points) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", c);
    value += b;
  }
  value += "')";
  const char* kExploded =
      "1 st_SHAPE$,b.SHAPE.points as st_points,b.SHAPE.numpts as st_numpts,b.SHAPE.entity as st_entity,"
      "b.SHAPE.minx as st_minx,b.SHAPE.miny as st_miny,b.SHAPE.maxx as st_maxx,b.SHAPE.maxy as st_maxy,"
      "b.SHAPE.minz as st_minz,b.SHAPE.maxz as st_maxz,b.SHAPE.minm as st_minm,b.SHAPE.maxm as st_maxm,"
      "b.SHAPE.area as st_area$,b.SHAPE.len as st_len$,b.rowid as st_rowid";
  const std::string exploded_b = std::string("b.PID,b.NAME,") + kExploded;
  std::string exploded_a = exploded_b;
  for (size_t at = 0; (at = exploded_a.find("b.", at)) != std::string::npos; ++at) exploded_a[at] = 'a';
  exploded_a.replace(exploded_a.find("1 st_"), 1, "2");
  const std::vector<const char*> st_items = {"ST_SHAPE$", "ST_POINTS", "ST_NUMPTS", "ST_ENTITY", "ST_MINX",
                                             "ST_MINY",   "ST_MAXX",   "ST_MAXY",   "ST_MINZ",   "ST_MAXZ",
                                             "ST_MINM",   "ST_MAXM",   "ST_AREA$",  "ST_LEN$",   "ST_ROWID"};
  const VYRWCHAR* all[3] = {u"PID", u"NAME", u"SHAPE"};
  const VYRWCHAR* pid_only[1] = {u"PID"};
  const VYRWCHAR* star[1] = {u"*"};
  const VYRWCHAR* shaped[3] = {u"PARCELS.PID", u"PARCELS.NAME", u"SHAPE"};
  struct Case {
    const char* what;
    const VYRWCHAR* const* columns;  // the query's
    int32_t column_count;
    int32_t storage;
    const char16_t* where;
    int16_t listed;  // the state select's list: the first columns of PID, NAME, SHAPE
    const VYRWCHAR* const* names;
    bool shape;       // the table has the ST_Geometry column SHAPE
    std::string sql;  // the statement
    std::vector<const char*> derived_items;  // the derived table's columns behind PID and NAME, as described
    bool served;
    std::vector<std::string> rows;
  } cases[] = {
      {"an ST_Geometry value taken apart", star, 1, 0x4000000, nullptr, 3, all, true,
       "SELECT V__7.* FROM " + derived(exploded_b.c_str(), exploded_a.c_str()), st_items, false, {}},
      {"an ST_Geometry value kept whole", star, 1, 0x4000000, u"PARCELS.SHAPE IS NOT NULL", 3, all, true,
       "SELECT V__7.* FROM " + derived("b.PID,b.NAME,b.SHAPE", "a.PID,a.NAME,a.SHAPE") +
           " WHERE (V__7.SHAPE IS NOT NULL)",
       {}, true, {"4:Line:3", "5:Null:null"}},
      {"a list of fewer columns", star, 1, 0, nullptr, 1, pid_only, false,
       "SELECT V__7.* FROM " + derived("b.PID", "a.PID"), {}, false, {"4", "5"}},
      {"the table's columns", star, 1, 0, nullptr, 2, all, false,
       "SELECT V__7.* FROM " + derived("b.PID,b.NAME", "a.PID,a.NAME"), {}, true, {"4:Line", "5:Null"}},
      {"the shape column named, its value kept whole", shaped, 3, 0x4000000, u"PARCELS.SHAPE IS NOT NULL", 3, all,
       true,
       "SELECT V__7.PID, V__7.NAME, V__7.SHAPE, V__7.SHAPE.points FROM " +
           derived("b.PID,b.NAME,b.SHAPE", "a.PID,a.NAME,a.SHAPE") + " WHERE (V__7.SHAPE IS NOT NULL)",
       {}, true, {"4:Line:3", "5:Null:null"}},
  };
  const vyr::testing::ReadTreeView& child = vyr::testing::read_tree_views()[3];
  at(child);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layer.eflags = c.storage;
    query.columns = c.columns;
    query.column_count = c.column_count;
    query.where = c.where;
    entry.column_count = c.listed;
    entry.columns = c.names;
    auto table_columns = [&](int16_t n, bool shape) {
      script.column("PID", SQLT_NUM, 22, 9, 0);
      if (n > 1) script.column("NAME", SQLT_CHR, 40);
      if (n > 2 && shape) {
        script.column("SHAPE", SQLT_NTY, 0);
        script.column_object("ST_GEOMETRY", "VYR");
      }
    };
    struct Round {
      const char* what;
      bool fresh_cache;
      int cache_describe;  // 0 none, 1 described, -1 refused by the DBMS
      int describes;       // the cache's own that the DBMS answers
    } rounds[] = {{"the DBMS describes the statement", true, -1, 0},
                  {"the cache describes the table", true, 1, 1},
                  {"the entry is there", false, 0, 0}};
    std::vector<DB_COLUMN_DEF> described;
    std::vector<int32_t> described_types, described_sizes;
    for (const Round& r : rounds) {
      SCOPED_TRACE(r.what);
      if (r.fresh_cache) {
        db_desc_cache_free(&inst.common.desc_cache, inst.common.log);
        inst.common.desc_cache.instance = &inst;
        ASSERT_EQ(db_desc_cache_init(&inst.common.desc_cache), 0);
      }
      const bool served = c.served && r.cache_describe >= 0;
      const bool points_item = c.column_count > 1;  // the named shape's points, behind the client's columns
      if (r.cache_describe != 0)
        script.expect(points_item ? "SELECT SCOTT.PARCELS.PID,SCOTT.PARCELS.NAME,SHAPE FROM SCOTT.PARCELS"
                                  : "SELECT * FROM SCOTT.PARCELS");
      if (r.cache_describe < 0) script.fail(904, "ORA-00904: \"SHAPE\": invalid identifier");
      if (r.cache_describe > 0) table_columns(c.shape ? 3 : 2, c.shape);
      script.expect(c.sql.c_str());
      table_columns(c.listed, c.shape);
      for (const char* item : c.derived_items) script.column(item, SQLT_NUM, 22);
      if (points_item) script.column("SHAPE.POINTS", SQLT_BLOB, 4000);
      if (!c.rows.empty()) {
        script.binds({lineage_binds(child)});
        if (points_item) {
          script.row({"4", "Line", value.c_str(), ""});
          script.row_bytes(3, points);
          script.row({"5", "Null", nullptr, nullptr});
        } else {
          script.row({"4", "Line", value.c_str()});
          script.row({"5", "Null", nullptr});
        }
      }
      const int32_t before = trace.interval.describes;
      ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0) << script.faults();
      int16_t count = 0;
      DB_COLUMN_DEF* list = nullptr;
      ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &list, nullptr, nullptr), 0);
      std::vector<DB_COLUMN_DEF> defs(list, list + count);
      std::free(list);
      // A statement the DBMS describes is described at the set-up and at the describe.
      EXPECT_EQ(trace.interval.describes - before, r.describes + (served ? 0 : 2));
      EXPECT_EQ(stream->sql_text.entry_described != nullptr, served);
      // The client has the columns of the derived table, as the DBMS describes them.
      ASSERT_EQ(count, int16_t(c.listed + c.derived_items.size()));
      const int16_t defined = int16_t(count + (points_item ? 1 : 0));
      const std::vector<int32_t> types(stream->sql_text.define_types, stream->sql_text.define_types + defined);
      const std::vector<int32_t> sizes(stream->sql_text.define_sizes, stream->sql_text.define_sizes + defined);
      if (described.empty()) {
        described = defs;
        described_types = types;
        described_sizes = sizes;
      }
      EXPECT_EQ(types, described_types);
      EXPECT_EQ(sizes, described_sizes);
      for (size_t k = 0; k < defs.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(vyr::core::wstr(defs[k].name), vyr::core::wstr(described[k].name));
        EXPECT_EQ(defs[k].type, described[k].type);
        EXPECT_EQ(defs[k].size, described[k].size);
      }
      if (!c.rows.empty()) {
        ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0) << script.faults();
        std::vector<std::string> got;
        for (int guard = 0; guard < 3; ++guard) {
          int32_t pid = 0;
          VYRWCHAR name[41] = {};
          COMPRESSED_FEATURE shape{};
          shape.coordref = ref;
          void* values[3] = {&pid, name, &shape};
          int16_t indicators[3] = {};
          const int rc = DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr);
          if (rc == QO_NO_MORE_ROWS) break;
          ASSERT_EQ(rc, 0) << script.faults();
          std::string row = std::to_string(pid);
          if (count > 1) row += ":" + vyr::core::utf16_to_utf8(vyr::core::wstr(name));
          if (count > 2) {
            row += indicators[2] == DB_IND_NULL ? ":null" : ":" + std::to_string(shape.numofpts);
            if (indicators[2] != DB_IND_NULL)
              EXPECT_EQ(std::string(reinterpret_cast<const char*>(shape.data), size_t(shape.data_size)), points);
          }
          MUB_comp_feature_free(&shape);
          got.push_back(row);
        }
        EXPECT_EQ(got, c.rows);
      }
      EXPECT_EQ(script.faults(), "");
      DB_stream_close(stream, 0, 0);
      stream->common.layer = nullptr;
    }
  }
  layer.coordref = nullptr;
  KxShapeFree(line);
  KxCoordRefFree(ref);
  inst.session_trace = nullptr;
  inst.config = nullptr;
  db_desc_cache_free(&inst.common.desc_cache, inst.common.log);
}

}  // namespace ora_versioned_query_test
