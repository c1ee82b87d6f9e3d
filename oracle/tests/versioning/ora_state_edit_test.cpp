// Edits of a multiversioned table in a state through the stream's exports, over the
// scripted client answered by a model of the versioning reference tree's tables: the
// read goes through the state's view (its text and lineage binds checked), and the
// deletes rows, own adds rows removed, in-place updates and copies into the state the
// back-end sends change the model's tables. After each edit every state of the tree must
// read what the reference model says: the edit seen in its state and its descendants
// only. Batches, ordered rows, failures and refusals; the caller's transaction is never
// ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "layers/ora_sdo_layer.h"
#include "layers/ora_stgeom_columns.h"
#include "raster_store/ora_raster_column.h"
#include "stream/ora_cursor_cache.h"
#include "stream/ora_stream.h"
#include "tables/ora_table_support.h"
#include "transactions/ora_trans.h"
#include "versioning/ora_versioned_query.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/raster_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/testing/version_tree_model.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace ora_state_edit_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

// The tables of a versioned table and the lineages of its states, and what each state
// reads of them: base rows no delete of its lineage names, and the lineage's adds rows
// no delete of its lineage names.
struct TableModel {
  std::map<int64_t, std::vector<int64_t>> lineage;  // each state's lineage, itself included
  std::set<int64_t> base;
  std::set<std::pair<int64_t, int64_t>> adds;                    // (row, state)
  std::set<std::tuple<int64_t, int64_t, int64_t>> deletes;       // (row, state, deleted at)
  std::map<std::pair<int64_t, int64_t>, std::string> names;      // values written to adds rows

  bool in_lineage(int64_t state, int64_t s) const {
    const auto& l = lineage.at(state);
    return std::find(l.begin(), l.end(), s) != l.end();
  }
  bool hidden(int64_t state, int64_t row, int64_t version) const {
    for (const auto& [r, s, at] : deletes)
      if (r == row && s == version && in_lineage(state, at)) return true;
    return false;
  }
  std::map<int64_t, int64_t> visible(int64_t state) const {
    std::map<int64_t, int64_t> out;
    for (int64_t r : base)
      if (!hidden(state, r, 0)) out[r] = 0;
    for (const auto& [r, s] : adds)
      if (in_lineage(state, s) && !hidden(state, r, s)) out[r] = s;
    return out;
  }
  std::string view(int64_t state) const {
    std::string out;
    for (const auto& [r, s] : visible(state)) out += (out.empty() ? "" : " ") + std::to_string(r) + ":" + std::to_string(s);
    return out;
  }
};

// The reference tree: base rows 1..5 of PARCELS (registration 7), lineage 1 (0, 1, 2, 3)
// and state 4 on lineage 4 (0, 1, 4).
TableModel reference_tree() {
  TableModel m;
  for (const auto& v : vyr::testing::read_tree_views()) {
    m.lineage[v.state] = v.ancestors;
    m.lineage[v.state].push_back(v.state);
  }
  m.base = {1, 2, 3, 4, 5};
  m.adds = {{10, 1}, {1, 1}, {2, 3}, {1, 3}, {12, 3}, {5, 3}, {3, 4}, {11, 4}, {1, 4}};
  // (row, state, deleted at) of the reference's d7 (state, row, deleted at) rows.
  m.deletes = {{1, 0, 1}, {2, 0, 2}, {10, 1, 2}, {1, 1, 3}, {5, 0, 3}, {3, 0, 4}, {4, 0, 4}, {1, 1, 4}, {5, 0, 4}};
  return m;
}

int64_t lineage_of(int64_t state) { return state == 4 ? 4 : 1; }

const std::string kLineage =
    "SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :source_lineage_name AND "
    "l.lineage_id <= :source_state_id";

// The state's view of PARCELS as the read selects from it.
std::string view_of_parcels() {
  return "(SELECT b.OBJECTID,0 VYR_STATE_ID FROM GIS.PARCELS b WHERE b.OBJECTID NOT IN (SELECT /*+ HASH_AJ */ "
         "VYR_DELETES_ROW_ID FROM GIS.D7 WHERE DELETED_AT IN (" +
         kLineage +
         ") AND VYR_STATE_ID = 0) UNION ALL SELECT a.OBJECTID,a.VYR_STATE_ID FROM GIS.A7 a WHERE (a.OBJECTID, "
         "a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,VYR_STATE_ID  FROM GIS.D7 WHERE DELETED_AT "
         "IN (" +
         kLineage + ") AND VYR_STATE_ID > 0) AND a.VYR_STATE_ID IN (" + kLineage + ") ) V__7";
}

std::string delete_read(const std::string& condition) {
  return "SELECT OBJECTID,VYR_STATE_ID FROM " + view_of_parcels() + (condition.empty() ? "" : " WHERE " + condition);
}
std::string first_rows_read(const std::string& condition, bool ordered = false) {
  return "SELECT  /*+ FIRST_ROWS */ OBJECTID,VYR_STATE_ID FROM " + view_of_parcels() + " WHERE " + condition +
         (ordered ? " ORDER BY OBJECTID" : "");
}
const std::string kNumtab =
    "OBJECTID IN (select /*+ CARDINALITY (t 1) */ t.column_value from table (CAST (:numtab as VYR.vyrnumtab)) t) ";

const char* const kLock = "LOCK TABLE GIS.D7 IN ROW EXCLUSIVE MODE";
const char* const kDeletesInsert =
    "INSERT INTO GIS.D7 (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES "
    "(:VYR_DELETES_ROW_ID,:VYR_STATE_ID,:DELETED_AT)";
const char* const kInPlace = "UPDATE GIS.A7 SET NAME = :a1 WHERE OBJECTID = :row_id AND VYR_STATE_ID = :row_state";
// The marks of kept copies a change in place makes the state's own rows.
const char* const kUnpin = "DELETE FROM GIS.D7 WHERE VYR_STATE_ID = -1 AND (VYR_DELETES_ROW_ID,DELETED_AT) IN (";
const char* const kCopyBase =
    "INSERT INTO GIS.A7 (OBJECTID,NAME,VYR_STATE_ID) SELECT b.OBJECTID,:a1,:edit_state FROM GIS.PARCELS b WHERE "
    "b.OBJECTID = :row_id";
const char* const kCopyAdds =
    "INSERT INTO GIS.A7 (OBJECTID,NAME,VYR_STATE_ID) SELECT b.OBJECTID,:a1,:edit_state FROM GIS.A7 b WHERE b.OBJECTID = "
    ":row_id AND b.VYR_STATE_ID = :row_state";
const char* const kRasterInPlace =
    "UPDATE GIS.A7 SET IMG = :a1 WHERE OBJECTID = :row_id AND VYR_STATE_ID = :row_state";
const char* const kRasterCopyBase =
    "INSERT INTO GIS.A7 (OBJECTID,NAME,IMG,VYR_STATE_ID) SELECT b.OBJECTID,b.NAME,:a1,:edit_state FROM GIS.PARCELS b "
    "WHERE b.OBJECTID = :row_id";
const char* const kAddsDelete = "DELETE FROM GIS.A7 WHERE (OBJECTID,VYR_STATE_ID) IN (";
const char* const kSavepoint = "SAVEPOINT VYR_INSERT_ARRAY";
const char* const kBackToSavepoint = "ROLLBACK TO SAVEPOINT VYR_INSERT_ARRAY";

std::vector<int64_t> numbers_in(const std::string& text) {
  std::vector<int64_t> out;
  const std::regex number("-?[0-9]+");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
    out.push_back(std::stoll(it->str()));
  return out;
}

// The table's columns as the server registered them; as a layer it has its shape too.
bool g_parcels_layer = false;
bool g_parcels_raster = false;  // its third column is the raster column IMG
bool g_parcels_xml = false;     // its third column is the XMLTYPE column BODY
bool g_parcels_memo = false;    // its third column is the BLOB column MEMO
bool g_parcels_layer_memo = false;  // a layer with the BLOB column MEMO after its shape
int32_t parcels_columns(void*, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) {
  const int n = g_parcels_layer_memo ? 4 : g_parcels_layer || g_parcels_raster || g_parcels_xml || g_parcels_memo ? 3 : 2;
  auto* r = static_cast<DB_COLUMN_REGINFO*>(std::calloc(4, sizeof(DB_COLUMN_REGINFO)));
  const char16_t* names[] = {u"OBJECTID", u"NAME",
                             g_parcels_raster ? u"IMG" : g_parcels_xml ? u"BODY" : g_parcels_memo ? u"MEMO" : u"SHAPE",
                             u"MEMO"};
  const int32_t types[] = {DB_CT_INTEGER, DB_CT_STRING,
                           g_parcels_raster ? DB_CT_RASTER
                           : g_parcels_xml  ? DB_CT_XML
                           : g_parcels_memo ? DB_CT_BLOB
                                            : DB_CT_SHAPE,
                           DB_CT_BLOB};
  for (int i = 0; i < n; ++i) {
    vyr::core::wcopy(r[i].table_name, DB_REGINFO_TABLE_LEN, table);
    vyr::core::wcopy(r[i].column_name, DB_COLREG_COLUMN_LEN, names[i]);
    r[i].vyr_type = types[i];
    r[i].column_size = i == 1 ? 40 : 0;
    r[i].object_flags = i == 0 ? DB_COLREG_ROWID | DB_COLREG_ROWID_MANAGED : DB_COLREG_NULLABLE;
  }
  *out = r;
  *count = int16_t(n);
  return 0;
}
void release_columns(int16_t, DB_COLUMN_REGINFO* r) { std::free(r); }

constexpr const char* kGridDelete =
    "DELETE FROM GIS.S3 WHERE sp_fid IN (select /*+ CARDINALITY (t 10) */ t.column_value from table (CAST (:numtab "
    "as VYR.vyrnumtab)) t)";

class OraStateEditTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    unsetenv("VYRPRETTYSQL");
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.versioned_table_sql = &db_query_versioned_table;
    inst.lock_deletes_table = &db_lock_deletes_table;
    inst.common.hooks.column_defs_hook = parcels_columns;
    inst.common.hooks.column_defs_release = release_columns;
    reg.registration_id = 7;
    reg.object_flags = 0x1 | 0x2 | DB_REG_MULTIVERSION;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    DB_STREAM_OPTIONS options{};
    const DB_STREAM_CALLER caller{u"GIS", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
    vyr::core::wcopy(name_def[0].name, DB_COLUMN_NAME_LEN, u"NAME");
    name_def[0].type = DB_CT_STRING;
    name_def[0].size = 40;
    vyr::core::wcopy(name_def[1].name, DB_COLUMN_NAME_LEN, u"OBJECTID");
    name_def[1].type = DB_CT_INTEGER;
    model = reference_tree();
    // The server's edits run in the user's transaction, which no edit ends.
    ASSERT_EQ(DB_trans_user_start(&inst), 0);
    script.reset();
    answer_with_model();
  }
  void TearDown() override {
    g_parcels_layer = g_parcels_raster = g_parcels_xml = g_parcels_memo = g_parcels_layer_memo = false;
    db_rastercolumn_cache_free(&inst);
    DB_stream_free(stream);
    std::free(stream);
    db_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // The connection's caches, which keep the delete of a feature's grid rows for the
  // registration, made without asking the DBMS.
  void grid_caches() {
    script.expect(
        "BEGIN /* Wendal plsql */   :rval:= dbms_utility.get_parameter_value(:nval,:ival,:sval);:sql_code := "
        "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
    script.binds({":rval 3/4=0", ":nval 5/26=open_cursors", ":ival 3/4=0", ":sval 5/4000=", ":sql_code 3/4=0",
                  ":error_string 5/1024="});
    script.output(":ival", "300");
    ASSERT_EQ(SGA_Param(&inst), 0);
    // The reset drops the fixture's model with what it checks: it is set again.
    script.reset();
    answer_with_model();
  }
  DB_STATE_SELECT in_state(int64_t state) const {
    DB_STATE_SELECT s{};
    s.state_id = state;
    s.lineage_name = lineage_of(state);
    return s;
  }
  // The model answers every statement an edit sends; `reads` names the read texts and
  // which rows of the view each selects (all when empty).
  void answer_with_model() {
    script.model(
        [this](const std::string& sql, std::vector<std::string>* columns) {
          if (reads.count(sql)) {
            columns->push_back("OBJECTID");
            columns->push_back("VYR_STATE_ID");
            return true;
          }
          return sql == kLock || sql == kDeletesInsert || sql == kInPlace || sql == kCopyBase || sql == kCopyAdds ||
                 sql == kRasterInPlace || sql == kRasterCopyBase ||
                 sql.rfind(kAddsDelete, 0) == 0 || sql.rfind(kUnpin, 0) == 0 || sql == kSavepoint ||
                 sql == kBackToSavepoint;
        },
        [this](vyr::oci::ScriptedCall& c) { answer(c); });
  }
  void answer(vyr::oci::ScriptedCall& c) {
    if (c.sql == kSavepoint || c.sql == kBackToSavepoint) {
      ++(c.sql == kSavepoint ? savepoints : back_to_savepoint);
      return;
    }
    // The reference tree keeps no copies: an unpin finds no mark.
    if (c.sql.rfind(kUnpin, 0) == 0) {
      unpinned.push_back(c.sql.substr(std::string(kUnpin).size()));
      return;
    }
    if (c.sql != kLock) log.push_back(c.sql);
    if (auto it = reads.find(c.sql); it != reads.end()) {
      const int64_t state = std::stoll(c.value(":source_state_id"));
      EXPECT_EQ(c.value(":source_lineage_name"), std::to_string(lineage_of(state)));
      std::set<int64_t> wanted(it->second.begin(), it->second.end());
      if (!c.value(":numtab").empty())
        for (int64_t id : numbers_in(c.value(":numtab"))) wanted.insert(id);
      if (!c.value(":row_id").empty()) wanted.insert(std::stoll(c.value(":row_id")));
      for (const auto& [row, version] : model.visible(state))
        if (wanted.empty() || wanted.count(row)) c.rows.push_back({std::to_string(row), std::to_string(version)});
      return;
    }
    if (c.sql == kLock) {
      ++locks;
      return;
    }
    if (c.sql == kDeletesInsert) {
      deletes_batches.push_back(c.bound_rows.size());
      for (const auto& row : c.bound_rows)
        model.deletes.insert({std::stoll(row.at(":VYR_DELETES_ROW_ID")), std::stoll(row.at(":VYR_STATE_ID")),
                              std::stoll(row.at(":DELETED_AT"))});
      c.row_count = long(c.bound_rows.size());
      return;
    }
    if (c.sql.rfind(kAddsDelete, 0) == 0) {
      const std::vector<int64_t> n = numbers_in(c.sql.substr(std::string(kAddsDelete).size()));
      adds_batches.push_back(n.size() / 2);
      long gone = 0;
      for (size_t i = 0; i + 1 < n.size(); i += 2) gone += long(model.adds.erase({n[i], n[i + 1]}));
      c.row_count = gone;
      return;
    }
    const int64_t row = std::stoll(c.value(":row_id"));
    if (c.sql == kInPlace || c.sql == kRasterInPlace) {
      const std::pair<int64_t, int64_t> key{row, std::stoll(c.value(":row_state"))};
      c.row_count = long(model.adds.count(key));
      if (c.row_count) model.names[key] = c.value(":a1");
      return;
    }
    const int64_t edit = std::stoll(c.value(":edit_state"));
    const bool found = c.sql == kCopyBase || c.sql == kRasterCopyBase ? model.base.count(row) > 0
                                          : model.adds.count({row, std::stoll(c.value(":row_state"))}) > 0;
    c.row_count = found ? 1 : 0;
    if (found) {
      EXPECT_TRUE(model.adds.insert({row, edit}).second) << "row " << row << " has a version of state " << edit;
      model.names[{row, edit}] = c.value(":a1");
    }
  }
  // Every state's view against the reference's, with the states an edit changed.
  void expect_views(const std::map<int64_t, std::string>& changed) {
    for (const auto& v : vyr::testing::read_tree_views()) {
      const auto it = changed.find(v.state);
      EXPECT_EQ(model.view(v.state), it == changed.end() ? v.rows : it->second) << "state " << v.state;
    }
  }
  void next() {
    EXPECT_EQ(script.faults(), "");
    EXPECT_EQ(script.counts().commits, 0);
    EXPECT_EQ(script.counts().rollbacks, 0);
    inst.locked_deletes.clear();
    model = reference_tree();
    log.clear();
    deletes_batches.clear();
    adds_batches.clear();
    locks = savepoints = back_to_savepoint = 0;
    unpinned.clear();
    DB_stream_close(stream, 0, 0);
  }
  // The name and the layer's shape as updated columns.
  DB_COLUMN_DEF* name_def_with_shape() {
    shape_defs[0] = name_def[0];
    shape_defs[1] = DB_COLUMN_DEF{};
    vyr::core::wcopy(shape_defs[1].name, DB_COLUMN_NAME_LEN, u"SHAPE");
    shape_defs[1].type = DB_CT_SHAPE;
    return shape_defs;
  }
  // One updated column's value for a call: the name, then in row modes the row id.
  int update(int64_t state, const char* name, const int32_t* row_id = nullptr) {
    value = vyr::core::widen(name);
    int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
    int32_t id = row_id ? *row_id : 0;
    void* values[2] = {value.data(), &id};
    const DB_STATE_SELECT s = in_state(state);
    return DB_stream_execute_update_state(stream, &reg, &s, ind, values, 0);
  }
  DB_STREAM* stream = nullptr;
  DB_REGINFO reg{};
  DB_COLUMN_DEF name_def[2] = {};
  DB_COLUMN_DEF shape_defs[2] = {};
  TableModel model;
  std::map<std::string, std::vector<int64_t>> reads;
  std::vector<std::string> log;
  std::vector<size_t> deletes_batches, adds_batches;
  int locks = 0, savepoints = 0, back_to_savepoint = 0;
  std::vector<std::string> unpinned;  // the (row, state) lists of the unpins sent
  std::u16string value;
};

// The model is the shared reference: every state reads the reference's rows.
TEST_F(OraStateEditTest, TheModelReadsTheReferenceTree) {
  for (const auto& v : vyr::testing::read_tree_views()) EXPECT_EQ(model.view(v.state), v.rows) << v.state;
}

// Deletes by condition, by ids and through the prepared table delete: a state's own row
// loses its adds row, a base row or an ancestor's row gets a deletes row; only the
// edit's state and its descendants see the difference.
TEST_F(OraStateEditTest, DeletesInAStateLeaveWhatTheModelSays) {
  enum Kind { kWhere, kIds, kPrepared };
  struct Case {
    const char* what;
    Kind kind;
    int64_t state;
    const char16_t* where;         // the condition, or the prepared delete's
    std::vector<int64_t> ids;      // the ids given (kIds) or the rows the condition selects
    std::string read;              // the read's condition
    int expected;
    std::map<int64_t, std::string> views;  // the states whose rows change
    std::vector<size_t> deletes_rows, adds_pairs;
  } cases[] = {
      {"own rows and a base row by condition", kWhere, 3, u"PARCELS.OBJECTID IN (1, 4, 12)", {1, 4, 12},
       "(V__7.OBJECTID IN (1, 4, 12))", 0, {{3, "2:3 3:0 5:3"}}, {1}, {2}},
      {"an ancestor's row and a base row by ids, one id not in the state", kIds, 4, nullptr, {10, 2, 99}, kNumtab, 0,
       {{4, "1:4 3:4 11:4"}}, {2}, {}},
      {"a row the state's lineage deleted already", kIds, 2, nullptr, {2}, kNumtab, QO_NO_ROWS_DELETED, {}, {}, {}},
      {"a condition that matches nothing", kWhere, 0, u"GIS.PARCELS.OBJECTID > 100", {100}, "(V__7.OBJECTID > 100)",
       QO_NO_ROWS_DELETED, {}, {}, {}},
      {"the prepared delete of the table's rows", kPrepared, 3, u"OBJECTID = 12", {12}, "(OBJECTID = 12)", 0,
       {{3, "1:3 2:3 3:0 4:0 5:3"}}, {}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string read = c.kind == kIds ? first_rows_read(c.read) : delete_read(c.read);
    reads = {{read, c.kind == kIds ? std::vector<int64_t>{} : c.ids}};
    const DB_STATE_SELECT s = in_state(c.state);
    int rc = 0;
    if (c.kind == kWhere) {
      rc = DB_stream_delete_state_where(stream, &reg, c.where, &s);
    } else if (c.kind == kIds) {
      rc = DB_stream_delete_state_by_ids(stream, &reg, c.ids.data(), int32_t(c.ids.size()), &s);
    } else {
      ASSERT_EQ(DB_stream_init_delete_table(stream, u"PARCELS", c.where), 0);
      rc = DB_stream_execute_delete_state(stream, &reg, &s);
    }
    EXPECT_EQ(rc, c.expected);
    expect_views(c.views);
    EXPECT_EQ(deletes_batches, c.deletes_rows);
    EXPECT_EQ(adds_batches, c.adds_pairs);
    EXPECT_EQ(locks, 1);
    // A savepoint for a call that found rows, never gone back to.
    EXPECT_EQ(savepoints, c.expected == 0 ? 1 : 0);
    EXPECT_EQ(back_to_savepoint, 0);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], read);
    next();
  }
}

// Updates in a state: a base row and an ancestor's row get a version of the edit state
// (the new value in it) and a deletes row for the version they had; the state's own row
// changes in place. The set-up's forms: a condition, one row given, a row per call.
TEST_F(OraStateEditTest, UpdatesInAStateLeaveWhatTheModelSays) {
  enum Kind { kWhere, kSetRow, kRow };
  struct Case {
    const char* what;
    Kind kind;
    int64_t state;
    const char16_t* where;
    std::vector<int64_t> rows;  // the rows the condition selects, or the row given
    std::string read;
    int expected;
    std::map<int64_t, std::string> views;
    std::vector<std::string> statements;  // after the lock, in order
  } cases[] = {
      {"a base row and the state's own row by condition", kWhere, 3, u"GIS.PARCELS.OBJECTID IN (3,12)", {3, 12},
       first_rows_read("(V__7.OBJECTID IN (3,12))"), 0, {{3, "1:3 2:3 3:3 4:0 5:3 12:3"}},
       {kCopyBase, kInPlace, kDeletesInsert}},
      {"an ancestor's row given at the set-up", kSetRow, 4, nullptr, {10}, first_rows_read("OBJECTID = 10"), 0,
       {{4, "1:4 2:0 3:4 10:4 11:4"}}, {kCopyAdds, kDeletesInsert}},
      {"a row per call, the state's own", kRow, 4, nullptr, {11}, first_rows_read("OBJECTID = :row_id"), 0, {},
       {kInPlace}},
      {"a row per call that the state does not see", kRow, 2, nullptr, {2}, first_rows_read("OBJECTID = :row_id"),
       QO_NO_ROWS_UPDATED, {}, {}},
      {"a condition that matches nothing", kWhere, 1, u"NAME = 'none'", {100},
       first_rows_read("(NAME = 'none')"), QO_NO_ROWS_UPDATED, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reads = {{c.read, c.kind == kRow ? std::vector<int64_t>{} : c.rows}};
    int rc = 0;
    if (c.kind == kWhere) rc = DB_stream_update_state_init(stream, &reg, 1, name_def, c.where);
    if (c.kind == kSetRow) rc = DB_stream_set_row_state_init(stream, &reg, 1, name_def, c.rows[0]);
    if (c.kind == kRow) rc = DB_stream_update_row_state_init(stream, &reg, 2, name_def);
    ASSERT_EQ(rc, 0);
    const int32_t row = int32_t(c.rows[0]);
    EXPECT_EQ(update(c.state, "new", c.kind == kRow ? &row : nullptr), c.expected);
    expect_views(c.views);
    // Every version the edit wrote holds the new value.
    for (const auto& [key, name] : model.names) EXPECT_EQ(name, "new") << key.first << ":" << key.second;
    const std::vector<std::string> sent(log.begin() + (log.empty() ? 0 : 1), log.end());
    EXPECT_EQ(sent, c.statements);
    EXPECT_EQ(log.empty() ? "" : log[0], c.read);
    next();
  }
}

// A base row updated in a child state, then again in the same state: the first time one
// adds row of the state and one deletes row (the row, state 0, deleted at the state), the
// second time the adds row in place, nothing more written; the statements stay prepared.
TEST_F(OraStateEditTest, ARowUpdatedTwiceInItsStateIsCopiedOnceThenChangedInPlace) {
  reads = {{first_rows_read("OBJECTID = :row_id"), {}}};
  ASSERT_EQ(DB_stream_update_row_state_init(stream, &reg, 2, name_def), 0);
  const int32_t row = 4;
  EXPECT_EQ(update(3, "first", &row), 0);
  EXPECT_EQ(model.view(3), "1:3 2:3 3:0 4:3 5:3 12:3");
  EXPECT_EQ(model.deletes.count({4, 0, 3}), 1u);
  EXPECT_EQ(update(3, "second", &row), 0);
  EXPECT_EQ(model.view(3), "1:3 2:3 3:0 4:3 5:3 12:3");
  EXPECT_EQ((model.names[{4, 3}]), "second");
  EXPECT_EQ(unpinned, std::vector<std::string>{"(4,3))"}) << "only the change in place unpins its row";
  EXPECT_EQ(model.adds.size(), reference_tree().adds.size() + 1);
  EXPECT_EQ(model.deletes.size(), reference_tree().deletes.size() + 1);
  for (const auto& v : vyr::testing::read_tree_views()) {
    if (v.state == 3) continue;
    EXPECT_EQ(model.view(v.state), v.rows) << v.state;
  }
  // One lock a transaction; each statement prepared once.
  EXPECT_EQ(locks, 1);
  std::stringstream prepared(script.statements());
  std::map<std::string, int> times;
  for (std::string line; std::getline(prepared, line);) ++times[line];
  // The savepoint is one a call.
  for (const auto& [sql, n] : times) EXPECT_EQ(n, sql == kSavepoint ? 2 : 1) << sql;
  next();
}

// An ordered update reads its rows once, in row-id order, and takes one a call: the ids
// in the read's text up to 150, else as one collection; a call whose id is not the next
// row's is refused (-301), a call after the last row finds none (-22).
TEST_F(OraStateEditTest, OrderedUpdatesTakeTheirRowsInOrder) {
  const std::vector<int64_t> ids = {1, 3, 11};
  reads = {{first_rows_read("OBJECTID IN (1,3,11)", true), ids}};
  const DB_STATE_SELECT s = in_state(4);
  ASSERT_EQ(DB_stream_update_ordered_state_init(stream, &reg, ids.data(), 3, 2, name_def, &s), 0);
  for (int32_t id : {1, 3, 11}) EXPECT_EQ(update(4, "in order", &id), 0) << id;
  int32_t after = 12;
  EXPECT_EQ(update(4, "after", &after), QO_ROW_NOEXIST);
  EXPECT_EQ(model.view(4), "1:4 2:0 3:4 10:1 11:4");
  for (int64_t id : ids) EXPECT_EQ((model.names[{id, 4}]), "in order");
  EXPECT_EQ(std::count(log.begin(), log.end(), first_rows_read("OBJECTID IN (1,3,11)", true)), 1);
  next();

  reads = {{first_rows_read("OBJECTID IN (1,3,11)", true), ids}};
  ASSERT_EQ(DB_stream_update_ordered_state_init(stream, &reg, ids.data(), 3, 2, name_def, &s), 0);
  const int32_t first = 1, skipped = 11;
  EXPECT_EQ(update(4, "x", &first), 0);
  EXPECT_EQ(update(4, "x", &skipped), QO_ROW_OUT_OF_SEQUENCE);
  EXPECT_EQ(model.names.count({3, 4}), 0u);
  next();

  // 150 ids in the text, 151 in the collection (each given once, ascending).
  std::vector<int64_t> many;
  for (int64_t i = 1; i <= 151; ++i) many.push_back(i);
  std::string list;
  for (int64_t i = 1; i <= 150; ++i) list += (i > 1 ? "," : "") + std::to_string(i);
  for (size_t count : {size_t(150), size_t(151)}) {
    SCOPED_TRACE(count);
    const std::string read = first_rows_read(count == 150 ? "OBJECTID IN (" + list + ")" : kNumtab, true);
    reads = {{read, count == 150 ? many : std::vector<int64_t>{}}};
    ASSERT_EQ(DB_stream_update_ordered_state_init(stream, &reg, many.data(), int32_t(count), 2, name_def, &s), 0);
    const int32_t one = 1;
    EXPECT_EQ(update(4, "x", &one), 0);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], read);
    next();
  }
  // Ids out of order are refused at the set-up.
  const int executes = script.counts().executes;
  const std::vector<int64_t> unordered = {3, 1};
  EXPECT_EQ(DB_stream_update_ordered_state_init(stream, &reg, unordered.data(), 2, 2, name_def, &s),
            QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.counts().executes, executes);
}

// 251 base rows and 151 own rows deleted in one call: deletes rows in arrays of 250 and
// 1, own rows in deletes of 150 pairs and 1.
TEST_F(OraStateEditTest, DeletesGoInBatches) {
  model.base.clear();
  model.adds.clear();
  model.deletes.clear();
  for (int64_t r = 1; r <= 251; ++r) model.base.insert(r);
  for (int64_t r = 1001; r <= 1151; ++r) model.adds.insert({r, 3});
  reads = {{delete_read(""), {}}};
  const DB_STATE_SELECT s = in_state(3);
  EXPECT_EQ(DB_stream_delete_state_where(stream, &reg, nullptr, &s), 0);
  EXPECT_EQ(deletes_batches, (std::vector<size_t>{250, 1}));
  EXPECT_EQ(adds_batches, (std::vector<size_t>{150, 1}));
  EXPECT_EQ(model.view(3), "");
  EXPECT_EQ(model.view(1), model.view(0));
  EXPECT_EQ(model.visible(0).size(), 251u);
  EXPECT_EQ(script.faults(), "");
}

// A table with XML columns: the documents of each batch of own adds rows are handed to
// the XML code before the batch's rows go, so that the rows still tell who holds them;
// its failure takes the call's work back.
std::vector<std::vector<std::pair<int64_t, int64_t>>> g_doc_batches;
std::vector<size_t>* g_adds_batches_then = nullptr;
size_t g_adds_batches_at_call = 0;
int32_t g_doc_answer = 0;
int32_t record_state_docs(DB_STREAM*, const DB_REGINFO& r, const std::u16string& base, const std::u16string& adds,
                          const std::u16string& rowid, const std::vector<std::pair<int64_t, int64_t>>& rows) {
  EXPECT_TRUE(r.object_flags & DB_REG_XML);
  EXPECT_EQ(base + u"|" + adds + u"|" + rowid, u"GIS.PARCELS|GIS.A7|OBJECTID");
  EXPECT_EQ(g_adds_batches_then->size(), g_adds_batches_at_call++) << "the rows went before their documents";
  g_doc_batches.push_back(rows);
  return g_doc_answer;
}

TEST_F(OraStateEditTest, AnOwnRowsDocumentsGoBeforeItsRow) {
  model.base.clear();
  model.adds.clear();
  model.deletes.clear();
  for (int64_t r = 1; r <= 2; ++r) model.base.insert(r);
  for (int64_t r = 1001; r <= 1151; ++r) model.adds.insert({r, 3});
  reg.object_flags |= DB_REG_XML;
  inst.xml_state_delete_docs = &record_state_docs;
  g_doc_batches.clear();
  g_adds_batches_then = &adds_batches;
  g_adds_batches_at_call = 0;
  g_doc_answer = 0;
  reads = {{delete_read(""), {}}};
  const DB_STATE_SELECT s = in_state(3);
  EXPECT_EQ(DB_stream_delete_state_where(stream, &reg, nullptr, &s), 0);
  EXPECT_EQ(adds_batches, (std::vector<size_t>{150, 1}));
  ASSERT_EQ(g_doc_batches.size(), 2u);
  EXPECT_EQ(g_doc_batches[0].size(), 150u);
  EXPECT_EQ(g_doc_batches[0].front(), (std::pair<int64_t, int64_t>{1001, 3}));
  EXPECT_EQ(g_doc_batches[1], (std::vector<std::pair<int64_t, int64_t>>{{1151, 3}}));
  EXPECT_EQ(model.view(3), "");
  next();

  // The XML code fails: the own rows stay, and the call goes back to its savepoint.
  for (int64_t r = 1001; r <= 1002; ++r) model.adds.insert({r, 3});
  g_doc_batches.clear();
  g_adds_batches_at_call = adds_batches.size();
  g_doc_answer = QO_DB_IO_ERROR;
  reads = {{delete_read(""), {}}};
  EXPECT_EQ(DB_stream_delete_state_where(stream, &reg, nullptr, &s), QO_DB_IO_ERROR);
  EXPECT_EQ(g_doc_batches.size(), 1u);
  EXPECT_EQ(back_to_savepoint, 1);
  EXPECT_TRUE(model.adds.count({1001, 3}) && model.adds.count({1002, 3}));
  inst.xml_state_delete_docs = nullptr;
  next();
}

// An XMLTYPE column of a table registered with native XML columns, updated in the state
// that wrote the row: the document bound as an XMLTYPE object in the adds row's UPDATE;
// a document that is no XML fails the row before anything of it is written; a base
// row's copy into the state binds it the same way.
TEST_F(OraStateEditTest, ANativeDocumentInAStateIsBoundAsXmltype) {
  reg.object_flags |= DB_REG_NATIVE_XML;
  g_parcels_xml = true;
  const char* in_place = "UPDATE GIS.A7 SET BODY = :a1 WHERE OBJECTID = :row_id AND VYR_STATE_ID = :row_state";
  const char* copy_base =
      "INSERT INTO GIS.A7 (OBJECTID,NAME,BODY,VYR_STATE_ID) SELECT b.OBJECTID,b.NAME,:a1,:edit_state FROM "
      "GIS.PARCELS b WHERE b.OBJECTID = :row_id";
  static std::vector<std::string> g_bound;
  g_bound.clear();
  script.model(
      [in_place, copy_base](const std::string& sql, std::vector<std::string>*) {
        return sql == in_place || sql == copy_base;
      },
      [](vyr::oci::ScriptedCall& c) {
        g_bound.push_back(c.value(":a1") + " row " + c.value(":row_id"));
        c.row_count = 1;
      });
  reads = {{first_rows_read("OBJECTID = :row_id"), {}}};
  DB_COLUMN_DEF defs[2] = {};
  vyr::core::wcopy(defs[0].name, DB_COLUMN_NAME_LEN, u"BODY");
  defs[0].type = DB_CT_XML;
  defs[1] = name_def[1];
  ASSERT_EQ(DB_stream_update_row_state_init(stream, &reg, 2, defs), 0);
  auto put = [&](const std::string& doc, int32_t id = 11, int64_t state = 4) {
    DB_BLOB_VALUE b{};
    b.data = reinterpret_cast<uint8_t*>(const_cast<char*>(doc.data()));
    b.length = int32_t(doc.size());
    int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
    void* values[2] = {&b, &id};
    const DB_STATE_SELECT st = in_state(state);
    return DB_stream_execute_update_state(stream, &reg, &st, ind, values, 0);
  };
  EXPECT_EQ(put("<memo>new</memo>"), 0);
  ASSERT_EQ(g_bound.size(), 1u);
  EXPECT_EQ(g_bound[0], "SYS.XMLTYPE(<memo>new</memo>) row 11");
  EXPECT_EQ(put("<a><b></a>"), QO_DB_IO_ERROR);
  EXPECT_EQ(g_bound.size(), 1u);
  // Row 4 is the base row's in state 3: copied into the state with the new document.
  EXPECT_EQ(put("<memo>copy</memo>", 4, 3), 0);
  ASSERT_EQ(g_bound.size(), 2u);
  EXPECT_EQ(g_bound[1], "SYS.XMLTYPE(<memo>copy</memo>) row 4");
  EXPECT_EQ(model.deletes.count({4, 0, 3}), 1u);
  next();
}

// A large object in a state: the state's own version takes it in place; a row whose
// version is another state's is copied with the source's value and its new version
// then takes the new one by its row id and the edit state, the old version hidden.
// A failing second UPDATE is the call's failure.
TEST_F(OraStateEditTest, ALargeObjectInAStateGoesWithItsVersion) {
  g_parcels_memo = true;
  const char* in_place = "UPDATE GIS.A7 SET MEMO = :a1 WHERE OBJECTID = :row_id AND VYR_STATE_ID = :row_state";
  const char* copy_base =
      "INSERT INTO GIS.A7 (OBJECTID,NAME,MEMO,VYR_STATE_ID) SELECT b.OBJECTID,b.NAME,b.MEMO,:edit_state FROM "
      "GIS.PARCELS b WHERE b.OBJECTID = :row_id";
  const char* lobs = "UPDATE GIS.A7 SET MEMO = :a1 WHERE OBJECTID = :row_id AND VYR_STATE_ID = :edit_state";
  static std::vector<std::string> g_sent;
  static bool g_fail_lobs;
  g_sent.clear();
  g_fail_lobs = false;
  script.model(
      [in_place, copy_base, lobs](const std::string& sql, std::vector<std::string>*) {
        return sql == in_place || sql == copy_base || sql == lobs;
      },
      [in_place, copy_base](vyr::oci::ScriptedCall& c) {
        const std::string kind = c.sql == in_place ? "in place" : c.sql == copy_base ? "copy" : "new version";
        g_sent.push_back(kind + " row " + c.value(":row_id") +
                         (c.sql == copy_base ? "" : " " + c.value(":a1")) +
                         (c.sql == in_place ? " state " + c.value(":row_state") : "") +
                         (c.sql == copy_base ? "" : c.sql == in_place ? "" : " state " + c.value(":edit_state")));
        if (g_fail_lobs && kind == "new version") {
          c.error = 1691;
          c.error_message = "ORA-01691: unable to extend lob segment";
          return;
        }
        c.row_count = 1;
      });
  script.expect("SELECT MEMO FROM  GIS.PARCELS ");
  script.column("MEMO", SQLT_BLOB, 4000);
  reads = {{first_rows_read("OBJECTID = :row_id"), {}}};
  DB_COLUMN_DEF defs[2] = {};
  vyr::core::wcopy(defs[0].name, DB_COLUMN_NAME_LEN, u"MEMO");
  defs[0].type = DB_CT_BLOB;
  defs[1] = name_def[1];
  ASSERT_EQ(DB_stream_update_row_state_init(stream, &reg, 2, defs), 0) << script.faults();
  auto put = [&](const std::string& bytes, int32_t id, int64_t state) {
    DB_BLOB_VALUE b{};
    b.data = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
    b.length = int32_t(bytes.size());
    int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
    void* values[2] = {&b, &id};
    const DB_STATE_SELECT st = in_state(state);
    return DB_stream_execute_update_state(stream, &reg, &st, ind, values, 0);
  };
  EXPECT_EQ(put("ab", 11, 4), 0);
  EXPECT_EQ(put("cd", 4, 3), 0);
  EXPECT_EQ(g_sent, (std::vector<std::string>{"in place row 11 x'6162' state 4", "copy row 4",
                                               "new version row 4 x'6364' state 3"}));
  EXPECT_EQ(model.deletes.count({4, 0, 3}), 1u);
  g_fail_lobs = true;
  EXPECT_EQ(put("ef", 3, 3), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1691);
  next();
}

// The prepared delete run again reads through the same prepared statement.
TEST_F(OraStateEditTest, APreparedDeleteRunsAgainOnItsRead) {
  const std::string read = delete_read("(OBJECTID < 3)");
  reads = {{read, {1, 2}}};
  ASSERT_EQ(DB_stream_init_delete_table(stream, u"PARCELS", u"OBJECTID < 3"), 0);
  const DB_STATE_SELECT s = in_state(3);
  EXPECT_EQ(DB_stream_execute_delete_state(stream, &reg, &s), 0);
  EXPECT_EQ(model.view(3), "3:0 4:0 5:3 12:3");
  EXPECT_EQ(DB_stream_execute_delete_state(stream, &reg, &s), QO_NO_ROWS_DELETED);
  std::stringstream prepared(script.statements());
  int reads_prepared = 0;
  for (std::string line; std::getline(prepared, line);) reads_prepared += line == read;
  EXPECT_EQ(reads_prepared, 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), read), 2);
  // Set up again with another condition: another read.
  const std::string other = delete_read("(OBJECTID = 12)");
  reads[other] = {12};
  ASSERT_EQ(DB_stream_init_delete_table(stream, u"PARCELS", u"OBJECTID = 12"), 0);
  EXPECT_EQ(DB_stream_execute_delete_state(stream, &reg, &s), 0);
  EXPECT_EQ(model.view(3), "3:0 4:0 5:3");
  EXPECT_EQ(log.back().rfind(kAddsDelete, 0), 0u);
  EXPECT_EQ(std::count(log.begin(), log.end(), other), 1);
  next();
}

// Failures: the read's (its code mapped, nothing written), the deletes rows' and the
// copy's (-51 with the DBMS error in the stream), the lock's; none ends the caller's
// transaction. Refusals before anything is sent: tables with XML or raster columns,
// shapes, large objects and the row id as updated columns, a condition that is not one
// piece, an execute without its set-up.
TEST_F(OraStateEditTest, FailuresAndRefusals) {
  const DB_STATE_SELECT s3 = in_state(3);
  const std::string read = delete_read("(V__7.OBJECTID = 4)");
  reads = {{read, {4}}};
  script.expect(read.c_str());
  script.binds({":source_lineage_name 6/22=1; :source_state_id 6/22=3"});
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(DB_stream_delete_state_where(stream, &reg, u"PARCELS.OBJECTID = 4", &s3), QO_TABLE_NOEXIST);
  EXPECT_EQ(stream->common.xerr.dbms_code, 942);
  expect_views({});
  next();

  reads = {{read, {4}}};
  script.expect(kDeletesInsert);
  script.binds({":VYR_DELETES_ROW_ID 3/8=4; :VYR_STATE_ID 6/22=0; :DELETED_AT 6/22=3"});
  script.fail(1653, "ORA-01653: unable to extend table GIS.D7");
  EXPECT_EQ(DB_stream_delete_state_where(stream, &reg, u"PARCELS.OBJECTID = 4", &s3), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1653);
  EXPECT_EQ(savepoints, 1);
  EXPECT_EQ(back_to_savepoint, 1);
  next();

  reads = {{first_rows_read("OBJECTID = 4"), {4}}};
  ASSERT_EQ(DB_stream_set_row_state_init(stream, &reg, 1, name_def, 4), 0);
  script.expect(kCopyBase);
  script.binds({":a1 1/82=new; :row_id 3/8=4; :edit_state 6/22=3"});
  script.fail(1, "ORA-00001: unique constraint (GIS.A7_PK) violated");
  EXPECT_EQ(update(3, "new"), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1);
  expect_views({});
  EXPECT_EQ(back_to_savepoint, 1);
  next();

  // The deletes rows of a call fail after its copies: the copies go back with them, so
  // no new version stays without the deletes row that hides the old one.
  reads = {{first_rows_read("(V__7.OBJECTID IN (3,4))"), {3, 4}}};
  ASSERT_EQ(DB_stream_update_state_init(stream, &reg, 1, name_def, u"PARCELS.OBJECTID IN (3,4)"), 0);
  script.expect(kDeletesInsert);
  script.binds({":VYR_DELETES_ROW_ID 3/8=3; :VYR_STATE_ID 6/22=0; :DELETED_AT 6/22=3"});
  script.binds({":VYR_DELETES_ROW_ID 3/8=4; :VYR_STATE_ID 6/22=0; :DELETED_AT 6/22=3"});
  script.fail(1653, "ORA-01653: unable to extend table GIS.D7");
  EXPECT_EQ(update(3, "new"), QO_DB_IO_ERROR);
  EXPECT_EQ(log, (std::vector<std::string>{first_rows_read("(V__7.OBJECTID IN (3,4))"), kCopyBase, kCopyBase}));
  EXPECT_EQ(savepoints, 1);
  EXPECT_EQ(back_to_savepoint, 1);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1653);
  next();

  script.expect(kLock);
  script.fail(54, "ORA-00054: resource busy and acquire with NOWAIT specified");
  reads = {{read, {4}}};
  EXPECT_NE(DB_stream_delete_state_where(stream, &reg, u"PARCELS.OBJECTID = 4", &s3), 0);
  EXPECT_TRUE(model.deletes == reference_tree().deletes);
  next();

  // A raster column of block tables: its rasters have no cleaner here.
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  {
    QO_RASTERCOLUMN blocks{};
    blocks.rastercolumn_id = 9;
    vyr::core::wcopy(blocks.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
    vyr::core::wcopy(blocks.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(blocks.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
    blocks.rastercolumn_mask = 0x10000;
    ASSERT_EQ(db_rastercolumn_cache_add(&inst, &blocks, 1), 0);
  }
  const int executes = script.counts().executes;
  for (int32_t flag : {DB_REG_XML, DB_REG_RASTER}) {
    DB_REGINFO other = reg;
    other.object_flags |= flag;
    EXPECT_EQ(DB_stream_delete_state_where(stream, &other, nullptr, &s3), QO_OPERATION_NOT_AVAILABLE);
    // A table with XML or raster columns updates its other columns as any table.
    EXPECT_EQ(DB_stream_update_state_init(stream, &other, 1, name_def, nullptr), 0);
  }
  // A shape of a table that is no layer, a document column of a table without XML
  // columns, a raster column of one without rasters: a type the version's row does not
  // take (-114, logged; large objects have their writer,
  // ALargeObjectInAStateGoesWithItsVersion).
  for (int32_t type : {DB_CT_SHAPE, DB_CT_XML, DB_CT_RASTER}) {
    DB_COLUMN_DEF d = name_def[0];
    d.type = type;
    EXPECT_EQ(DB_stream_update_state_init(stream, &reg, 1, &d, nullptr), QO_INVALID_COLUMN_KIND) << type;
    EXPECT_NE(log_text().find("DB_init_update_buffer::Invalid column data type (" + std::to_string(type) + ")"),
              std::string::npos);
  }
  EXPECT_EQ(DB_stream_update_state_init(stream, &reg, 1, &name_def[1], nullptr), QO_INVALID_PARAM_VALUE);
  // A refused set-up leaves nothing to execute.
  EXPECT_EQ(update(3, "x"), QO_NOT_SET_UP);
  for (const char16_t* bad : {u"1 = 1; DROP TABLE GIS.PARCELS", u"A = 1) OR (1 = 1"}) {
    EXPECT_EQ(DB_stream_update_state_init(stream, &reg, 1, name_def, bad), QO_SQL_SYNTAX_ERROR);
    EXPECT_EQ(DB_stream_delete_state_where(stream, &reg, bad, &s3), QO_SQL_SYNTAX_ERROR);
  }
  EXPECT_EQ(DB_stream_delete_state_by_ids(stream, &reg, nullptr, 0, &s3), 0);
  // A log file the connection does not hold: its code before anything is read.
  ASSERT_EQ(DB_stream_set_row_state_init(stream, &reg, 1, name_def, 4), 0);
  {
    value = u"x";
    int16_t ind[1] = {DB_IND_VALUE};
    void* values[1] = {value.data()};
    EXPECT_NE(DB_stream_execute_update_state(stream, &reg, &s3, ind, values, 3), 0);
  }
  DB_stream_close(stream, 0, 0);
  EXPECT_EQ(update(3, "x"), QO_NOT_SET_UP);
  EXPECT_EQ(DB_stream_execute_delete_state(stream, &reg, &s3), QO_NOT_SET_UP);
  EXPECT_EQ(script.counts().executes, executes);
  next();
}

// A raster column updated in a state: its value goes as the plain update's (the raster's
// id for block tables, the stream's GeoRaster or ST_Raster object otherwise), and an
// ST_Raster value copied into the state as the row's new version is marked so (0), a
// change of the state's own version in place not (-1).
DB_REGINFO g_raster_parcels{};
int32_t raster_parcels_registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  const std::u16string t(table);
  if (t != u"PARCELS" && t != u"GIS.PARCELS") return QO_TABLE_NOREGISTERED;
  *out = g_raster_parcels;
  return 0;
}

TEST_F(OraStateEditTest, ARastersValueInAStateIsMarkedAsTheRowsNewVersion) {
  g_parcels_raster = true;
  reg.object_flags |= DB_REG_RASTER;
  g_raster_parcels = reg;
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  inst.common.hooks.registration_by_name_hook = raster_parcels_registration;
  QO_RASTERBAND band{};
  band.rasterband_id = 31;
  band.raster_id = 3;
  band.rastercolumn_id = 9;
  band.sequence_nbr = 1;
  band.band_types = 64 << 16;
  band.band_width = 300;
  band.band_height = 200;
  band.block_width = band.block_height = 256;
  band.eminx = band.eminy = 1;
  auto st_value = [](int mark) {
    return "VYR.ST_RASTER(3, " + std::to_string(mark) +
           ", NULL, VYR.QO_RASTERPROPERTY_LIST(VYR.QO_RASTERPROPERTY('rastercolumnID', 9, NULL)), "
           "VYR.ST_RASTERBAND_LIST(VYR.ST_RASTERBAND(31, 1, 4194304, 300, 200, 1, 1, 0, 0, 0, 0, 256, 256, 0)), NULL, "
           "NULL)";
  };
  std::string doc;
  ASSERT_EQ(db_geor_metadata_text(&band, 1, 0, &doc), 0);
  const std::string geor_value =
      "MDSYS.SDO_GEORASTER(20001, MDSYS.SDO_GEOMETRY(2003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), "
      "MDSYS.SDO_ORDINATE_ARRAY(0, 0, 300, 200)), 'VYR_RDT_9', 3, SYS.XMLTYPE(" + doc + "))";
  struct Case {
    const char* what;
    int32_t mask;
    std::string copied, in_place;  // the values the two writes bind
  } cases[] = {
      {"block tables: the raster's id", 0x10000, "3", "3"},
      {"GeoRaster: the value, as the plain update fills it", 0x20000, geor_value, geor_value},
      {"ST_Raster: the value, marked as a new version when copied", 0x30000, st_value(0), st_value(-1)},
  };
  DB_COLUMN_DEF defs[2] = {};
  vyr::core::wcopy(defs[0].name, DB_COLUMN_NAME_LEN, u"IMG");
  defs[0].type = DB_CT_RASTER;
  defs[1] = name_def[1];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QO_RASTERCOLUMN column{};
    column.rastercolumn_id = 9;
    vyr::core::wcopy(column.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
    vyr::core::wcopy(column.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(column.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
    column.rastercolumn_mask = c.mask;
    column.permissions = QO_PRIV_SELECT | QO_PRIV_UPDATE;
    ASSERT_EQ(db_rastercolumn_cache_add(&inst, &column, 1), 0);
    reads = {{first_rows_read("OBJECTID = :row_id"), {}}};
    ASSERT_EQ(DB_stream_update_row_state_init(stream, &reg, 2, defs), 0);
    EXPECT_EQ(stream->raster.position, 0);
    QO_RASTERATTR value{};
    value.raster_id = 3;
    value.band_count = 1;
    value.bands = &band;
    int32_t row = 4;
    int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
    void* values[2] = {&value, &row};
    const DB_STATE_SELECT s3 = in_state(3);
    EXPECT_EQ(DB_stream_execute_update_state(stream, &reg, &s3, ind, values, 0), 0)
        << vyr::core::narrow(stream->common.xerr.message);
    EXPECT_EQ((model.names[{4, 3}]), c.copied);
    EXPECT_EQ(DB_stream_execute_update_state(stream, &reg, &s3, ind, values, 0), 0)
        << vyr::core::narrow(stream->common.xerr.message);
    EXPECT_EQ((model.names[{4, 3}]), c.in_place);
    EXPECT_EQ(log, (std::vector<std::string>{first_rows_read("OBJECTID = :row_id"), kRasterCopyBase, kDeletesInsert,
                                             first_rows_read("OBJECTID = :row_id"), kRasterInPlace}));
    EXPECT_EQ(stream->raster.version_write, 0) << "the mark is the write's alone";
    db_rastercolumn_cache_free(&inst);
    next();
  }
}

// The raster of the row an update in a state selects, read through the state's view: the
// single-row form binds the row id given, a condition that selects two rows names no one
// raster (-83), none gives -235; without an update in a state the table is read as it is.
// A GeoRaster column's versioned read defines the column as an integer, as a block
// table's does.
TEST_F(OraStateEditTest, TheRasterIdOfAnUpdatedRowIsReadInItsState) {
  g_parcels_raster = true;
  reg.object_flags |= DB_REG_RASTER;
  g_raster_parcels = reg;
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  inst.common.hooks.registration_by_name_hook = raster_parcels_registration;
  std::string view = view_of_parcels();
  for (const char* from : {"b.OBJECTID,0", "a.OBJECTID,a.VYR_STATE_ID"}) {
    const size_t at = view.find(from);
    ASSERT_NE(at, std::string::npos);
    view.insert(at + std::string(from).find(',') + 1, from[0] == 'b' ? "b.IMG," : "a.IMG,");
  }
  DB_COLUMN_DEF defs[2] = {};
  vyr::core::wcopy(defs[0].name, DB_COLUMN_NAME_LEN, u"IMG");
  defs[0].type = DB_CT_RASTER;
  defs[1] = name_def[1];
  const DB_STATE_SELECT s3 = in_state(3);
  const std::string lineage = ":source_lineage_name 6/22=1; :source_state_id 6/22=3";
  struct Case {
    const char* what;
    bool single;
    std::vector<const char*> rows;
    int rc;
    int32_t raster;
  } cases[] = {
      {"the row given", true, {"3"}, 0, 3},
      {"a row without a raster", true, {nullptr}, 0, 0},
      {"no row in the state", true, {}, QO_RASTER_NOEXIST, 0},
      {"the update's one row", false, {"3"}, 0, 3},
      {"two rows", false, {"3", "5"}, QO_FUNCTION_NOT_SUPPORTED, 0},
  };
  for (int32_t mask : {0x10000, 0x20000}) {
    SCOPED_TRACE(mask);
    QO_RASTERCOLUMN column{};
    column.rastercolumn_id = 9;
    vyr::core::wcopy(column.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
    vyr::core::wcopy(column.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(column.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
    column.rastercolumn_mask = mask;
    column.permissions = QO_PRIV_SELECT | QO_PRIV_UPDATE;
    ASSERT_EQ(db_rastercolumn_cache_add(&inst, &column, 1), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      if (c.single) {
        ASSERT_EQ(DB_stream_update_row_state_init(stream, &reg, 2, defs), 0);
        script.expect(("SELECT IMG FROM " + view + " WHERE OBJECTID = :row_id").c_str());
        script.binds({lineage + "; :row_id 3/8=4"});
      } else {
        ASSERT_EQ(DB_stream_set_row_state_init(stream, &reg, 1, defs, 4), 0);
        script.expect(("SELECT IMG FROM " + view + " WHERE OBJECTID = 4").c_str());
        script.binds({lineage});
      }
      script.column("IMG", SQLT_NUM, 22, 38, 0);
      for (const char* r : c.rows) script.row({r});
      const int64_t row = 4;
      int32_t raster = -1, count = -1;
      QO_RASTERBAND* bands = nullptr;
      EXPECT_EQ(DB_stream_query_raster_id(stream, &reg, &s3, nullptr, &row, c.single ? 1 : 0, &raster, &count, &bands),
                c.rc);
      EXPECT_EQ(raster, c.raster);
      EXPECT_EQ(count, 0);
      EXPECT_EQ(bands, nullptr);
      next();
    }
    db_rastercolumn_cache_free(&inst);
  }
}

// An ST_Raster column's rows are deleted in a state as any table's: the values' own
// triggers keep their raster data.
TEST_F(OraStateEditTest, AnStRasterTablesRowsAreDeletedInAState) {
  reg.object_flags |= DB_REG_RASTER;
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  QO_RASTERCOLUMN column{};
  column.rastercolumn_id = 9;
  vyr::core::wcopy(column.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
  vyr::core::wcopy(column.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(column.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
  column.rastercolumn_mask = 0x30000;
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &column, 1), 0);
  reads = {{delete_read("(V__7.OBJECTID IN (1, 4, 12))"), {1, 4, 12}}};
  const DB_STATE_SELECT s3 = in_state(3);
  EXPECT_EQ(DB_stream_delete_state_where(stream, &reg, u"PARCELS.OBJECTID IN (1, 4, 12)", &s3), 0);
  expect_views({{3, "2:3 3:0 5:3"}});
  next();
}

// A block-table raster column's own rows deleted in a state: their rasters are logged
// (the raster code's log of the rows about to go) before the adds rows go, and those no
// row names any more removed after, in the caller's transaction; rows only hidden log
// nothing. A failing log stops the delete before its rows go.
TEST_F(OraStateEditTest, ABlockTableRastersOwnRowsTakeTheirRastersAlong) {
  reg.object_flags |= DB_REG_RASTER;
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  QO_RASTERCOLUMN column{};
  column.rastercolumn_id = 9;
  vyr::core::wcopy(column.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
  vyr::core::wcopy(column.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(column.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
  column.rastercolumn_mask = 0x10000;
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &column, 1), 0);
  static std::vector<std::string> g_events;
  static const TableModel* g_model;
  static int g_fail_log;
  g_events.clear();
  g_model = &model;
  g_fail_log = 0;
  inst.raster_log_where = [](DB_INSTANCE*, const DB_REGINFO* r, const VYRWCHAR* adds, const VYRWCHAR* condition,
                             DB_LOGFILE_INFO*) -> int32_t {
    // Logged while the rows are there.
    g_events.push_back("log " + vyr::core::narrow(adds) + " " + vyr::core::narrow(condition) +
                       (g_model->adds.count({1, 3}) ? " (rows there)" : " (rows gone)") + " reg " +
                       std::to_string(r->registration_id));
    return g_fail_log;
  };
  inst.raster_delete_logged = [](DB_INSTANCE*, const DB_REGINFO*, const DB_LOGFILE_INFO*, int32_t commit) -> int32_t {
    g_events.push_back(std::string("clean ") + (g_model->adds.count({1, 3}) ? "(rows there)" : "(rows gone)") +
                       " commit " + std::to_string(commit));
    return 0;
  };
  reads = {{delete_read("(V__7.OBJECTID IN (1, 4, 12))"), {1, 4, 12}}};
  const DB_STATE_SELECT s3 = in_state(3);
  EXPECT_EQ(DB_stream_delete_state_where(stream, &reg, u"PARCELS.OBJECTID IN (1, 4, 12)", &s3), 0);
  expect_views({{3, "2:3 3:0 5:3"}});
  EXPECT_EQ(g_events, (std::vector<std::string>{
                          "log GIS.A7 (OBJECTID,VYR_STATE_ID) IN ((1,3),(12,3)) (rows there) reg 7",
                          "clean (rows gone) commit 0"}));
  next();
  // Only hidden rows: no log.
  g_events.clear();
  reads = {{delete_read("(V__7.OBJECTID IN (3))"), {3}}};
  EXPECT_EQ(DB_stream_delete_state_where(stream, &reg, u"PARCELS.OBJECTID IN (3)", &s3), 0);
  EXPECT_TRUE(g_events.empty());
  next();
  g_events.clear();
  g_fail_log = QO_DB_IO_ERROR;
  reads = {{delete_read("(V__7.OBJECTID IN (1, 4, 12))"), {1, 4, 12}}};
  EXPECT_EQ(DB_stream_delete_state_where(stream, &reg, u"PARCELS.OBJECTID IN (1, 4, 12)", &s3), QO_DB_IO_ERROR);
  EXPECT_EQ(g_events.size(), 1u);
  EXPECT_EQ(model.adds.count({1, 3}), 1u);
  EXPECT_TRUE(adds_batches.empty());
  next();
  inst.raster_log_where = nullptr;
  inst.raster_delete_logged = nullptr;
}

// A binary layer's own rows deleted in a state: a feature no other row version holds
// goes with its grid rows, one that the base row or another version still holds stays.
TEST_F(OraStateEditTest, AnOwnRowsFeatureGoesWhenNoOtherVersionHoldsIt) {
  inst.common.backend = services();
  ASSERT_NO_FATAL_FAILURE(grid_caches());
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  struct CacheGuard {
    DB_INSTANCE* inst;
    DB_STREAM* stream;
    ~CacheGuard() {
      stream->common.layer = nullptr;
      db_layer_cache_free(inst);
    }
  } guard{&inst, stream};
  QO_LAYER l{};
  l.layer_id = 3;
  l.eflags = 0x1000000;
  l.privileges = QO_PRIV_SELECT | QO_PRIV_UPDATE | QO_PRIV_INSERT | QO_PRIV_DELETE;
  vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  ASSERT_EQ(db_coordref_create_with_text(&l.coordref, 1024), 0);
  QO_LAYER* cached = nullptr;
  ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
  db_coordref_free_with_text(l.coordref);
  reg.object_flags |= DB_REG_LAYER;
  // Each version's feature: the base row's 10 times its id; row 5's version of state 3
  // changed only attributes and holds the base row's feature.
  std::map<std::pair<int64_t, int64_t>, int64_t> feature;
  for (int64_t r : model.base) feature[{r, 0}] = r * 10;
  for (const auto& [r, st] : model.adds) feature[{r, st}] = r * 10 + st;
  feature[{5, 3}] = 50;
  const std::string view =
      "(SELECT b.OBJECTID,b.SHAPE,0 VYR_STATE_ID FROM GIS.PARCELS b WHERE b.OBJECTID NOT IN (SELECT /*+ HASH_AJ */ "
      "VYR_DELETES_ROW_ID FROM GIS.D7 WHERE DELETED_AT IN (" +
      kLineage +
      ") AND VYR_STATE_ID = 0) UNION ALL SELECT a.OBJECTID,a.SHAPE,a.VYR_STATE_ID FROM GIS.A7 a WHERE (a.OBJECTID, "
      "a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,VYR_STATE_ID  FROM GIS.D7 WHERE DELETED_AT "
      "IN (" +
      kLineage + ") AND VYR_STATE_ID > 0) AND a.VYR_STATE_ID IN (" + kLineage + ") ) V__7";
  const std::string read = "SELECT OBJECTID,SHAPE,VYR_STATE_ID FROM " + view + " WHERE (V__7.OBJECTID IN (5,12))";
  const std::string count =
      "SELECT COUNT(*) FROM (SELECT OBJECTID,0 FROM GIS.PARCELS WHERE SHAPE = :feature_id UNION ALL SELECT "
      "OBJECTID,VYR_STATE_ID FROM GIS.A7 WHERE SHAPE = :feature_id2)";
  std::vector<std::string> features_deleted;
  script.model(
      [&](const std::string& sql, std::vector<std::string>* columns) {
        if (sql == read) {
          *columns = {"OBJECTID", "SHAPE", "VYR_STATE_ID"};
          return true;
        }
        if (sql == count) {
          columns->push_back("COUNT");
          return true;
        }
        return sql == "DELETE FROM GIS.F3 WHERE fid = :fid" || sql == kGridDelete;
      },
      [&](vyr::oci::ScriptedCall& c) {
        if (c.sql == read) {
          for (const auto& [row, version] : model.visible(std::stoll(c.value(":source_state_id"))))
            if (row == 5 || row == 12)
              c.rows.push_back({std::to_string(row), std::to_string(feature[{row, version}]), std::to_string(version)});
          return;
        }
        if (c.sql == kGridDelete) {
          features_deleted.push_back("GIS.S3 " + c.value(":numtab"));
          c.row_count = 1;
          return;
        }
        const int64_t fid = std::stoll(c.value(c.sql == count ? ":feature_id" : ":fid"));
        if (c.sql == count) {
          EXPECT_EQ(c.value(":feature_id2"), std::to_string(fid));
          int64_t holders = 0;
          for (int64_t r : model.base) holders += feature[{r, 0}] == fid;
          for (const auto& key : model.adds) holders += feature[key] == fid;
          c.rows.push_back({std::to_string(holders)});
          return;
        }
        features_deleted.push_back(c.sql.substr(12, 7) + "=" + std::to_string(fid));
        c.row_count = 1;
      });
  const DB_STATE_SELECT s = in_state(3);
  EXPECT_EQ(DB_stream_delete_state_where(stream, &reg, u"PARCELS.OBJECTID IN (5,12)", &s), 0);
  EXPECT_EQ(features_deleted, (std::vector<std::string>{"GIS.F3 =123", "GIS.S3 VYR.VYRNUMTAB(123)"}));
  EXPECT_EQ(adds_batches, (std::vector<size_t>{2}));
  expect_views({{3, "1:3 2:3 3:0 4:0"}});
  next();
}

int64_t g_next_fid = 1000;
int64_t next_fid(void*, int32_t layer_id, int32_t count, DB_INSTANCE*) {
  if (layer_id != 3) return -1;
  g_next_fid += count;
  return g_next_fid;
}

// A binary layer's rows updated in a state with a new shape: a base row's new version
// in the state gets a new feature (the base row keeps its own); the state's own row
// rewrites its feature under its id when no other version holds it, and gets a new one
// when another does (the base row's, which stays). The versions written hold the ids.
TEST_F(OraStateEditTest, NewShapesInAStateGetFeaturesOfTheirVersions) {
  inst.common.backend = services();
  ASSERT_NO_FATAL_FAILURE(grid_caches());
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  inst.common.hooks.layer_id_range_get = next_fid;
  inst.release.release = 103006;
  inst.release.major = 10, inst.release.minor = 1;
  g_next_fid = 1000;
  g_parcels_layer = true;
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, 0, 0, 1, 0, 1, 0, 1), 0);
  COMPRESSED_FEATURE square{};
  struct Guard {
    DB_INSTANCE* inst;
    DB_STREAM* stream;
    KxCoordRef* ref;
    COMPRESSED_FEATURE* square;
    ~Guard() {
      DB_stream_close(stream, 0, 0);
      stream->common.layer = nullptr;
      db_layer_cache_free(inst);
      MUB_comp_feature_free(square);
      KxCoordRefFree(ref);
    }
  } guard{&inst, stream, ref, &square};
  QO_LAYER l{};
  l.layer_id = 3;
  l.eflags = 0x1000000;
  l.gsize1 = 100;
  l.privileges = QO_PRIV_SELECT | QO_PRIV_UPDATE | QO_PRIV_INSERT | QO_PRIV_DELETE;
  vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  ASSERT_EQ(db_coordref_create_with_text(&l.coordref, 1024), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(l.coordref, 0, 0, 1, 0, 1, 0, 1), 0);
  QO_LAYER* cached = nullptr;
  ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
  db_coordref_free_with_text(l.coordref);
  cached->privileges = l.privileges;
  reg.object_flags |= DB_REG_LAYER;
  KxShape shape = nullptr;
  ASSERT_EQ(KxShapeCreate(ref, &shape), 0);
  int32_t kind = 0;
  ASSERT_EQ(KxShapeFromText(0, "POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))", &kind, shape), 0);
  square.coordref = ref;
  ASSERT_EQ(MUB_comp_feature_alloc2(&square, shape), 0);
  ASSERT_EQ(KxsShapeMemcpy(&square, shape), 0);
  ASSERT_EQ(MUB_feature_compress(&square, 0), 0);
  ASSERT_EQ(MUB_calc_notransmit_fields(&square), 0);
  KxShapeFree(shape);

  // Each version's feature: the base row's 10 times its id; row 5's version of state 3
  // changed only attributes and holds the base row's feature.
  std::map<std::pair<int64_t, int64_t>, int64_t> feature;
  for (int64_t r : model.base) feature[{r, 0}] = r * 10;
  for (const auto& [r, st] : model.adds) feature[{r, st}] = r * 10 + st;
  feature[{5, 3}] = 50;
  std::set<int64_t> features_kept;
  for (const auto& [key, fid] : feature) features_kept.insert(fid);
  const std::string view =
      "(SELECT b.OBJECTID,b.SHAPE,0 VYR_STATE_ID FROM GIS.PARCELS b WHERE b.OBJECTID NOT IN (SELECT /*+ HASH_AJ */ "
      "VYR_DELETES_ROW_ID FROM GIS.D7 WHERE DELETED_AT IN (" +
      kLineage +
      ") AND VYR_STATE_ID = 0) UNION ALL SELECT a.OBJECTID,a.SHAPE,a.VYR_STATE_ID FROM GIS.A7 a WHERE (a.OBJECTID, "
      "a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,VYR_STATE_ID  FROM GIS.D7 WHERE DELETED_AT "
      "IN (" +
      kLineage + ") AND VYR_STATE_ID > 0) AND a.VYR_STATE_ID IN (" + kLineage + ") ) V__7";
  const std::string read =
      "SELECT  /*+ FIRST_ROWS */ OBJECTID,SHAPE,VYR_STATE_ID FROM " + view + " WHERE (V__7.OBJECTID IN (3,5,12))";
  const std::string count =
      "SELECT COUNT(*) FROM (SELECT OBJECTID,0 FROM GIS.PARCELS WHERE SHAPE = :feature_id UNION ALL SELECT "
      "OBJECTID,VYR_STATE_ID FROM GIS.A7 WHERE SHAPE = :feature_id2)";
  const std::string in_place =
      "UPDATE GIS.A7 SET NAME = :a1,SHAPE = :a2 WHERE OBJECTID = :row_id AND VYR_STATE_ID = :row_state";
  const std::string copy =
      "INSERT INTO GIS.A7 (OBJECTID,NAME,SHAPE,VYR_STATE_ID) SELECT b.OBJECTID,:a1,:a2,:edit_state FROM GIS.PARCELS b "
      "WHERE b.OBJECTID = :row_id";
  const std::string feature_insert =
      "INSERT INTO GIS.F3 (fid,numofpts,entity,eminx,eminy,emaxx,emaxy,eminz,emaxz,min_measure,max_measure,area,len,"
      "points) VALUES (:fid,:numofpts,:entity,:eminx,:eminy,:emaxx,:emaxy,:eminz,:emaxz,:min_measure,:max_measure,"
      ":area,:len,:points)";
  const std::string grid_insert =
      "INSERT INTO GIS.S3 (sp_fid, gx, gy, eminx, eminy, emaxx, emaxy) VALUES ( :fid, :gx, :gy, :eminx, :eminy, "
      ":emaxx, :emaxy )";
  const std::string feature_update =
      "UPDATE GIS.F3 SET numofpts = :numofpts, entity = :entity, eminx = :eminx, eminy = :eminy, emaxx = :emaxx, "
      "emaxy = :emaxy, eminz = :eminz, emaxz = :emaxz, min_measure = :min_measure, max_measure = :max_measure, area = "
      ":area, len = :len,points = :points WHERE fid = :fid";
  const std::string grid_delete = kGridDelete;
  std::vector<std::string> features_written;
  script.model(
      [&](const std::string& sql, std::vector<std::string>* columns) {
        if (sql == read) {
          *columns = {"OBJECTID", "SHAPE", "VYR_STATE_ID"};
          return true;
        }
        if (sql == count) {
          columns->push_back("COUNT");
          return true;
        }
        return sql == in_place || sql == copy || sql == feature_insert || sql == grid_insert ||
               sql == feature_update || sql == grid_delete || sql == kLock || sql == kDeletesInsert;
      },
      [&](vyr::oci::ScriptedCall& c) {
        if (c.sql == read) {
          for (const auto& [row, version] : model.visible(std::stoll(c.value(":source_state_id"))))
            if (row == 3 || row == 5 || row == 12)
              c.rows.push_back({std::to_string(row), std::to_string(feature[{row, version}]), std::to_string(version)});
          return;
        }
        if (c.sql == count) {
          const int64_t fid = std::stoll(c.value(":feature_id"));
          int64_t holders = 0;
          for (int64_t r : model.base) holders += feature[{r, 0}] == fid;
          for (const auto& key : model.adds) holders += feature[key] == fid;
          c.rows.push_back({std::to_string(holders)});
          return;
        }
        if (c.sql == kLock || c.sql == grid_insert) return;
        if (c.sql == grid_delete) {
          features_written.push_back("grid rows of " + c.value(":numtab"));
          return;
        }
        if (c.sql == kDeletesInsert) return answer(c);
        if (c.sql == in_place || c.sql == copy) {
          const int64_t row = std::stoll(c.value(":row_id"));
          const bool found = c.sql == copy ? model.base.count(row) > 0
                                           : model.adds.count({row, std::stoll(c.value(":row_state"))}) > 0;
          c.row_count = found ? 1 : 0;
          if (!found) return;
          if (c.sql == copy) model.adds.insert({row, std::stoll(c.value(":edit_state"))});
          model.names[{row, 3}] = c.value(":a1");
          feature[{row, 3}] = std::stoll(c.value(":a2"));
          return;
        }
        const int64_t fid = std::stoll(c.value(":fid"));
        features_written.push_back((c.sql == feature_insert ? "insert " : "update ") + std::to_string(fid));
        if (c.sql == feature_insert) EXPECT_TRUE(features_kept.insert(fid).second) << "feature " << fid << " is there";
        else EXPECT_TRUE(features_kept.count(fid)) << "feature " << fid << " is not there";
        c.row_count = 1;
      });
  ASSERT_EQ(DB_stream_update_state_init(stream, &reg, 2, name_def_with_shape(), u"PARCELS.OBJECTID IN (3,5,12)"), 0);
  std::u16string name = u"moved";
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[2] = {name.data(), &square};
  const DB_STATE_SELECT s3 = in_state(3);
  EXPECT_EQ(DB_stream_execute_update_state(stream, &reg, &s3, ind, values, 0), 0);
  // Row 3 (a base row): a new feature for its new version. Row 5 (the state's own, its
  // feature shared with the base row): a new one. Row 12 (the state's own, its feature
  // its alone): updated in place under 123, its old grid rows deleted.
  EXPECT_EQ(features_written, (std::vector<std::string>{"insert 1001", "insert 1002", "update 123",
                                                        "grid rows of VYR.VYRNUMTAB(123)"}));
  EXPECT_EQ((feature[{3, 3}]), 1001);
  EXPECT_EQ((feature[{5, 3}]), 1002);
  EXPECT_EQ((feature[{12, 3}]), 123);
  EXPECT_EQ((feature[{3, 0}]), 30);
  EXPECT_EQ((feature[{5, 0}]), 50);
  EXPECT_TRUE(features_kept.count(30) && features_kept.count(50));
  expect_views({{3, "1:3 2:3 3:3 4:0 5:3 12:3"}});
  for (const auto& [key, value] : model.names) EXPECT_EQ(value, "moved") << key.first;
  EXPECT_EQ(script.faults(), "");

  // The area lock of the update reads the new shape where the versioned update has it:
  // alone for rows without a stored envelope, else widening theirs.
  const double none[4] = {DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MAX, DB_ENVELOPE_EMPTY_MAX};
  const double stored[4] = {0, 0, 5, 5};
  int64_t envelope[4] = {-1, -1, -1, -1};
  ASSERT_EQ(DB_envelope_readjust(stream, ind, values, none, envelope), 0);
  EXPECT_EQ(std::vector<int64_t>(envelope, envelope + 4), (std::vector<int64_t>{10, 10, 20, 20}));
  ASSERT_EQ(DB_envelope_readjust(stream, ind, values, stored, envelope), 0);
  EXPECT_EQ(std::vector<int64_t>(envelope, envelope + 4), (std::vector<int64_t>{0, 0, 20, 20}));
}

// New versions count against the automatic commit interval, two operations each (the
// version and its deletes row), once the call wrote both: an interval of 4 commits after
// two copies, never between a version and its deletes row; in-place changes do not count.
TEST_F(OraStateEditTest, NewVersionsCountAgainstTheCommitInterval) {
  ASSERT_EQ(DB_trans_set_autocommit(&inst, 4), 0);
  reads = {{first_rows_read("(V__7.OBJECTID IN (3,4,12))"), {3, 4, 12}}};
  ASSERT_EQ(DB_stream_update_state_init(stream, &reg, 1, name_def, u"PARCELS.OBJECTID IN (3,4,12)"), 0);
  EXPECT_EQ(update(3, "x"), 0);
  EXPECT_EQ(script.counts().commits, 1);
  EXPECT_EQ(model.view(3), "1:3 2:3 3:3 4:3 5:3 12:3");
  // The commit came after the deletes rows.
  EXPECT_EQ(script.transactions().find("commit"), script.transactions().rfind("commit"));
  EXPECT_EQ(log.back(), kDeletesInsert);
  EXPECT_EQ(script.faults(), "");
  // Outside a user transaction the edit commits once, at its end, whatever it copied;
  // an in-place change alone commits nothing here.
  EXPECT_EQ(update(3, "y"), 0);  // 3, 4 and 12 are the state's own now
  EXPECT_EQ(script.counts().commits, 1);
  ASSERT_EQ(DB_trans_user_commit(&inst), 0);
  const int commits = script.counts().commits;
  reads[first_rows_read("(V__7.OBJECTID IN (2,10))")] = {2, 10};
  ASSERT_EQ(DB_stream_update_state_init(stream, &reg, 1, name_def, u"PARCELS.OBJECTID IN (2,10)"), 0);
  EXPECT_EQ(update(4, "z"), 0);
  EXPECT_EQ(model.view(4), "1:4 2:4 3:4 10:4 11:4");
  EXPECT_EQ(script.counts().commits, commits + 1);
  EXPECT_EQ(script.faults(), "");
  script.discard();
}

// An SDO_GEOMETRY layer's rows updated in a state: the new shape is the row object
// (:sdo1) of the version's row, in a base row's new version and in the state's own row
// alike, a NULL object when the shape is taken away; no feature is read or written. A
// failed write takes the call's earlier rows back with it. The spatial column given as
// another type is refused before anything is sent.
TEST_F(OraStateEditTest, SdoShapesInAStateGoInTheVersionsRows) {
  inst.common.backend = services();
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  inst.dbms_release = 17;
  inst.sdo_column_facts = &db_sdo_column_facts;
  g_parcels_layer = true;
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, 0, 0, 1, 0, 1, 0, 1), 0);
  COMPRESSED_FEATURE square{};
  struct Guard {
    DB_INSTANCE* inst;
    DB_STREAM* stream;
    KxCoordRef* ref;
    COMPRESSED_FEATURE* square;
    ~Guard() {
      DB_stream_close(stream, 0, 0);
      stream->common.layer = nullptr;
      db_layer_cache_free(inst);
      MUB_comp_feature_free(square);
      KxCoordRefFree(ref);
    }
  } guard{&inst, stream, ref, &square};
  QO_LAYER l{};
  l.layer_id = 3;
  l.eflags = 0x8000000 | 0x10;
  l.privileges = QO_PRIV_SELECT | QO_PRIV_UPDATE | QO_PRIV_INSERT | QO_PRIV_DELETE;
  vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  ASSERT_EQ(db_coordref_create_with_text(&l.coordref, 1024), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(l.coordref, 0, 0, 1, 0, 1, 0, 1), 0);
  QO_LAYER* cached = nullptr;
  ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
  db_coordref_free_with_text(l.coordref);
  cached->privileges = l.privileges;
  reg.object_flags |= DB_REG_LAYER;
  KxShape shape = nullptr;
  ASSERT_EQ(KxShapeCreate(ref, &shape), 0);
  int32_t kind = 0;
  ASSERT_EQ(KxShapeFromText(0, "POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))", &kind, shape), 0);
  square.coordref = ref;
  ASSERT_EQ(MUB_comp_feature_alloc2(&square, shape), 0);
  ASSERT_EQ(KxsShapeMemcpy(&square, shape), 0);
  ASSERT_EQ(MUB_feature_compress(&square, 0), 0);
  ASSERT_EQ(MUB_calc_notransmit_fields(&square), 0);
  KxShapeFree(shape);

  const char* const metadata =
      "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA             WHERE TABLE_NAME = "
      "UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)";
  const std::string square_object =
      "MDSYS.SDO_GEOMETRY(2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
      "MDSYS.SDO_ORDINATE_ARRAY(10, 10, 20, 10, 20, 20, 10, 20, 10, 10))";
  const std::string read = first_rows_read("(V__7.OBJECTID IN (3,5,12))");
  const std::string in_place =
      "UPDATE GIS.A7 SET NAME = :a1,SHAPE = :sdo1 WHERE OBJECTID = :row_id AND VYR_STATE_ID = :row_state";
  const std::string copy =
      "INSERT INTO GIS.A7 (OBJECTID,NAME,SHAPE,VYR_STATE_ID) SELECT b.OBJECTID,:a1,:sdo1,:edit_state FROM "
      "GIS.PARCELS b WHERE b.OBJECTID = :row_id";
  std::map<std::pair<int64_t, int64_t>, std::string> shapes;  // the object each version's row got
  script.model(
      [&](const std::string& sql, std::vector<std::string>* columns) {
        if (sql == read) {
          *columns = {"OBJECTID", "VYR_STATE_ID"};
          return true;
        }
        return sql == in_place || sql == copy || sql == kLock || sql == kDeletesInsert || sql == kSavepoint ||
               sql == kBackToSavepoint;
      },
      [&](vyr::oci::ScriptedCall& c) {
        if (c.sql == read) {
          for (const auto& [row, version] : model.visible(std::stoll(c.value(":source_state_id"))))
            if (row == 3 || row == 5 || row == 12) c.rows.push_back({std::to_string(row), std::to_string(version)});
          return;
        }
        if (c.sql != in_place && c.sql != copy) return answer(c);
        log.push_back(c.sql);
        const int64_t row = std::stoll(c.value(":row_id"));
        const bool found = c.sql == copy ? model.base.count(row) > 0
                                         : model.adds.count({row, std::stoll(c.value(":row_state"))}) > 0;
        c.row_count = found ? 1 : 0;
        if (!found) return;
        if (c.sql == copy) model.adds.insert({row, std::stoll(c.value(":edit_state"))});
        model.names[{row, 3}] = c.value(":a1");
        shapes[{row, 3}] = c.value(":sdo1");
      });
  // The column's metadata is read once, at the set-up.
  script.expect(metadata);
  script.binds({":table_name 5/16=PARCELS; :column_name 5/12=SHAPE"});
  script.row({"PARCELS", "SHAPE",
              "MDSYS.SDO_DIM_ELEMENT('X', -1000, 1e6, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', -1000, 1e6, 0.5)", "8307"});
  ASSERT_EQ(DB_stream_update_state_init(stream, &reg, 2, name_def_with_shape(), u"PARCELS.OBJECTID IN (3,5,12)"), 0)
      << script.faults();
  std::u16string name = u"moved";
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[2] = {name.data(), &square};
  const DB_STATE_SELECT s3 = in_state(3);
  EXPECT_EQ(DB_stream_execute_update_state(stream, &reg, &s3, ind, values, 0), 0) << script.faults();
  // Row 3 (a base row) gets a new version holding the shape; rows 5 and 12 (the state's
  // own) change in place.
  EXPECT_EQ(log, (std::vector<std::string>{copy, in_place, in_place, kDeletesInsert}));
  EXPECT_EQ(shapes, (std::map<std::pair<int64_t, int64_t>, std::string>{
                        {{3, 3}, square_object}, {{5, 3}, square_object}, {{12, 3}, square_object}}));
  expect_views({{3, "1:3 2:3 3:3 4:0 5:3 12:3"}});
  for (const auto& [key, value] : model.names) EXPECT_EQ(value, "moved") << key.first;
  // The written shape's envelope, which the edit's area lock reads.
  EXPECT_EQ(stream->edit.min_x, 10);
  EXPECT_EQ(stream->edit.max_y, 20);
  EXPECT_EQ(script.faults(), "");

  // The shape taken away: a NULL object, on the same statements.
  log.clear();
  ind[1] = DB_IND_NULL;
  values[1] = nullptr;
  name = u"bare";
  values[0] = name.data();
  EXPECT_EQ(DB_stream_execute_update_state(stream, &reg, &s3, ind, values, 0), 0) << script.faults();
  EXPECT_EQ(log, (std::vector<std::string>{in_place, in_place, in_place}));
  for (int64_t row : {3, 5, 12}) EXPECT_EQ((shapes[{row, 3}]), "<null>") << row;
  EXPECT_EQ(script.faults(), "");
  next();

  // The state's own row fails after a base row's copy: the copy and its deletes row go
  // back to the call's savepoint with it.
  ind[1] = DB_IND_VALUE;
  values[1] = &square;
  name = u"moved";
  values[0] = name.data();
  script.expect(metadata);
  script.binds({":table_name 5/16=PARCELS; :column_name 5/12=SHAPE"});
  script.row({"PARCELS", "SHAPE",
              "MDSYS.SDO_DIM_ELEMENT('X', -1000, 1e6, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', -1000, 1e6, 0.5)", "8307"});
  ASSERT_EQ(DB_stream_update_state_init(stream, &reg, 2, name_def_with_shape(), u"PARCELS.OBJECTID IN (3,5,12)"), 0);
  script.expect(in_place.c_str());
  script.binds({":a1 1/82=moved; :sdo1 108/0=" + square_object + "; :row_id 3/8=5; :row_state 6/22=3"});
  script.fail(1653, "ORA-01653: unable to extend table GIS.A7");
  EXPECT_EQ(DB_stream_execute_update_state(stream, &reg, &s3, ind, values, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1653);
  EXPECT_EQ(savepoints, 1);
  EXPECT_EQ(back_to_savepoint, 1);
  EXPECT_EQ(log, (std::vector<std::string>{copy}));
  next();

  // Refusals before anything is sent.
  const int executes = script.counts().executes;
  DB_COLUMN_DEF* defs = name_def_with_shape();
  defs[1].type = DB_CT_STRING;
  EXPECT_EQ(DB_stream_update_state_init(stream, &reg, 2, defs, nullptr), QO_INVALID_COLUMN_KIND);
  // The layer's shape column given twice.
  defs[1].type = DB_CT_SHAPE;
  DB_COLUMN_DEF twice[3] = {defs[0], defs[1], defs[1]};
  EXPECT_EQ(DB_stream_update_state_init(stream, &reg, 3, twice, nullptr), QO_INVALID_COLUMN_KIND);
  EXPECT_EQ(script.counts().executes, executes);
  EXPECT_EQ(script.faults(), "");
}

// An ST_Geometry layer's rows updated in a state: the new shape is the type's
// constructor over the writer's values (:st1 to :st14, the points inline) in the
// version's row, in a base row's new version and in the state's own row alike; a shape
// taken away is written empty and set NULL in the version's row by its row id and
// state, never in another state's row. No feature is read or written.
TEST_F(OraStateEditTest, StGeometryShapesInAStateGoInTheVersionsRows) {
  inst.common.backend = services();
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  inst.st_owner = u"VYR";
  inst.st_release = 1007;
  inst.st_release_read = 1;
  inst.stgeom_layer_srid = &db_stgeom_get_layer_srid;
  g_parcels_layer = true;
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, 0, 0, 1, 0, 1, 0, 1), 0);
  COMPRESSED_FEATURE square{};
  struct Guard {
    DB_INSTANCE* inst;
    DB_STREAM* stream;
    KxCoordRef* ref;
    COMPRESSED_FEATURE* square;
    ~Guard() {
      DB_stream_close(stream, 0, 0);
      stream->common.layer = nullptr;
      db_layer_cache_free(inst);
      MUB_comp_feature_free(square);
      KxCoordRefFree(ref);
    }
  } guard{&inst, stream, ref, &square};
  QO_LAYER l{};
  l.layer_id = 3;
  l.eflags = 0x4000000 | 0x10;
  l.privileges = QO_PRIV_SELECT | QO_PRIV_UPDATE | QO_PRIV_INSERT | QO_PRIV_DELETE;
  vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  ASSERT_EQ(db_coordref_create_with_text(&l.coordref, 1024), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(l.coordref, 0, 0, 1, 0, 1, 0, 1), 0);
  l.coordref->srid = 5;
  QO_LAYER* cached = nullptr;
  ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
  db_coordref_free_with_text(l.coordref);
  cached->privileges = l.privileges;
  reg.object_flags |= DB_REG_LAYER;
  KxShape shape = nullptr;
  ASSERT_EQ(KxShapeCreate(ref, &shape), 0);
  int32_t kind = 0;
  ASSERT_EQ(KxShapeFromText(0, "POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))", &kind, shape), 0);
  square.coordref = ref;
  ASSERT_EQ(MUB_comp_feature_alloc2(&square, shape), 0);
  ASSERT_EQ(KxsShapeMemcpy(&square, shape), 0);
  ASSERT_EQ(MUB_feature_compress(&square, 0), 0);
  ASSERT_EQ(MUB_calc_notransmit_fields(&square), 0);
  KxShapeFree(shape);

  const std::string value = "VYR.st_geometry(:st1,:st2,:st3,:st4,:st5,:st6,:st7,:st8,:st9,:st10,:st11,:st12,:st13,:st14)";
  const std::string read = first_rows_read("(V__7.OBJECTID IN (3,5,12))");
  const std::string in_place =
      "UPDATE GIS.A7 SET NAME = :a1,SHAPE = " + value + " WHERE OBJECTID = :row_id AND VYR_STATE_ID = :row_state";
  const std::string copy = "INSERT INTO GIS.A7 (OBJECTID,NAME,SHAPE,VYR_STATE_ID) SELECT b.OBJECTID,:a1," + value +
                           ",:edit_state FROM GIS.PARCELS b WHERE b.OBJECTID = :row_id";
  const std::string null_update = "UPDATE GIS.A7 SET SHAPE = NULL WHERE OBJECTID = :objid AND VYR_STATE_ID = :state_id";
  const std::string srid = "SELECT auth_srid FROM VYR.spatial_references WHERE srid = :srid_in";
  // What each version's row got: "<entity> <points> <envelope>", or "<null>".
  std::map<std::pair<int64_t, int64_t>, std::string> shapes;
  script.model(
      [&](const std::string& sql, std::vector<std::string>* columns) {
        if (sql == read) {
          *columns = {"OBJECTID", "VYR_STATE_ID"};
          return true;
        }
        return sql == in_place || sql == copy || sql == null_update || sql == kLock || sql == kDeletesInsert ||
               sql == kSavepoint || sql == kBackToSavepoint;
      },
      [&](vyr::oci::ScriptedCall& c) {
        if (c.sql == read) {
          for (const auto& [row, version] : model.visible(std::stoll(c.value(":source_state_id"))))
            if (row == 3 || row == 5 || row == 12) c.rows.push_back({std::to_string(row), std::to_string(version)});
          return;
        }
        if (c.sql == null_update) {
          log.push_back(c.sql);
          long n = 0;
          for (const auto& bound : c.bound_rows) {
            const std::pair<int64_t, int64_t> key{std::stoll(bound.at(":OBJID")), std::stoll(bound.at(":STATE_ID"))};
            if (!model.adds.count(key)) continue;
            shapes[key] = "<null>";
            ++n;
          }
          c.row_count = n;
          return;
        }
        if (c.sql != in_place && c.sql != copy) return answer(c);
        log.push_back(c.sql);
        const int64_t row = std::stoll(c.value(":row_id"));
        const bool found = c.sql == copy ? model.base.count(row) > 0
                                         : model.adds.count({row, std::stoll(c.value(":row_state"))}) > 0;
        c.row_count = found ? 1 : 0;
        if (!found) return;
        if (c.sql == copy) model.adds.insert({row, std::stoll(c.value(":edit_state"))});
        model.names[{row, 3}] = c.value(":a1");
        shapes[{row, 3}] = c.value(":st1") + " " + c.value(":st2") + " " + c.value(":st3") + "," + c.value(":st4") +
                           "," + c.value(":st5") + "," + c.value(":st6") + " srid " + c.value(":st13");
      });
  // The layer's srid is read once, at the set-up.
  script.expect(srid.c_str());
  script.binds({":srid_in 3/4=5"});
  script.row({"300001"});
  ASSERT_EQ(DB_stream_update_state_init(stream, &reg, 2, name_def_with_shape(), u"PARCELS.OBJECTID IN (3,5,12)"), 0)
      << script.faults();
  std::u16string name = u"moved";
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[2] = {name.data(), &square};
  const DB_STATE_SELECT s3 = in_state(3);
  EXPECT_EQ(DB_stream_execute_update_state(stream, &reg, &s3, ind, values, 0), 0) << script.faults();
  // Row 3 (a base row) gets a new version holding the shape; rows 5 and 12 (the state's
  // own) change in place: an area of five points over (10 10, 20 20) in srid 300001.
  EXPECT_EQ(log, (std::vector<std::string>{copy, in_place, in_place, kDeletesInsert}));
  const std::string written = "8 5 10,10,20,20 srid 300001";
  EXPECT_EQ(shapes, (std::map<std::pair<int64_t, int64_t>, std::string>{
                        {{3, 3}, written}, {{5, 3}, written}, {{12, 3}, written}}));
  expect_views({{3, "1:3 2:3 3:3 4:0 5:3 12:3"}});
  for (const auto& [key, v] : model.names) EXPECT_EQ(v, "moved") << key.first;
  EXPECT_EQ(script.faults(), "");

  // The shape taken away: an empty value, then NULL in each version's row of state 3.
  log.clear();
  ind[1] = DB_IND_NULL;
  values[1] = nullptr;
  name = u"bare";
  values[0] = name.data();
  EXPECT_EQ(DB_stream_execute_update_state(stream, &reg, &s3, ind, values, 0), 0) << script.faults();
  EXPECT_EQ(log, (std::vector<std::string>{in_place, null_update, in_place, null_update, in_place, null_update}));
  for (int64_t row : {3, 5, 12}) EXPECT_EQ((shapes[{row, 3}]), "<null>") << row;
  EXPECT_EQ(script.faults(), "");
  script.discard();

  // A large object beside the shape: the copied row takes the source's value with the
  // shape's constructor, then the new value by an UPDATE that names the large object
  // only (the shape is not written twice); the state's own row takes both in place.
  DB_stream_close(stream, 0, 0);
  g_parcels_layer_memo = true;
  model = reference_tree();
  log.clear();
  const std::string memo_read = first_rows_read("(V__7.OBJECTID IN (3,5))");
  const std::string memo_in_place = "UPDATE GIS.A7 SET MEMO = :a1,SHAPE = " + value +
                                    " WHERE OBJECTID = :row_id AND VYR_STATE_ID = :row_state";
  const std::string memo_copy = "INSERT INTO GIS.A7 (OBJECTID,NAME,SHAPE,MEMO,VYR_STATE_ID) SELECT b.OBJECTID,b.NAME," +
                                value + ",b.MEMO,:edit_state FROM GIS.PARCELS b WHERE b.OBJECTID = :row_id";
  const std::string memo_lobs = "UPDATE GIS.A7 SET MEMO = :a1 WHERE OBJECTID = :row_id AND VYR_STATE_ID = :edit_state";
  // "<statement> row <id> [memo <value>] [shape <entity>]" of each statement sent.
  std::vector<std::string> sent;
  script.model(
      [&](const std::string& sql, std::vector<std::string>* columns) {
        if (sql == memo_read) {
          *columns = {"OBJECTID", "VYR_STATE_ID"};
          return true;
        }
        return sql == memo_in_place || sql == memo_copy || sql == memo_lobs || sql == kLock || sql == kDeletesInsert ||
               sql.rfind(kUnpin, 0) == 0 || sql == kSavepoint || sql == kBackToSavepoint;
      },
      [&](vyr::oci::ScriptedCall& c) {
        if (c.sql == memo_read) {
          for (const auto& [row, version] : model.visible(std::stoll(c.value(":source_state_id"))))
            if (row == 3 || row == 5) c.rows.push_back({std::to_string(row), std::to_string(version)});
          return;
        }
        if (c.sql != memo_in_place && c.sql != memo_copy && c.sql != memo_lobs) return answer(c);
        const std::string kind = c.sql == memo_in_place ? "in place" : c.sql == memo_copy ? "copy" : "new version";
        sent.push_back(kind + " row " + c.value(":row_id") + (c.sql == memo_copy ? "" : " memo " + c.value(":a1")) +
                       (c.sql == memo_lobs ? "" : " shape " + c.value(":st1")));
        const int64_t row = std::stoll(c.value(":row_id"));
        if (c.sql == memo_copy) {
          c.row_count = model.base.count(row) ? 1 : 0;
          if (c.row_count) model.adds.insert({row, std::stoll(c.value(":edit_state"))});
          return;
        }
        const int64_t version = std::stoll(c.value(c.sql == memo_lobs ? ":edit_state" : ":row_state"));
        c.row_count = long(model.adds.count({row, version}));
      });
  script.expect("SELECT MEMO,SHAPE FROM  GIS.PARCELS ");
  script.column("MEMO", SQLT_BLOB, 4000);
  script.column("SHAPE", SQLT_NTY, 0);
  script.expect(srid.c_str());
  script.binds({":srid_in 3/4=5"});
  script.row({"300001"});
  DB_COLUMN_DEF memo_defs[2] = {};
  vyr::core::wcopy(memo_defs[0].name, DB_COLUMN_NAME_LEN, u"MEMO");
  memo_defs[0].type = DB_CT_BLOB;
  memo_defs[1] = name_def_with_shape()[1];
  ASSERT_EQ(DB_stream_update_state_init(stream, &reg, 2, memo_defs, u"PARCELS.OBJECTID IN (3,5)"), 0)
      << script.faults();
  const std::string bytes = "cd";
  DB_BLOB_VALUE memo{};
  memo.data = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
  memo.length = int32_t(bytes.size());
  int16_t memo_ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  void* memo_values[2] = {&memo, &square};
  EXPECT_EQ(DB_stream_execute_update_state(stream, &reg, &s3, memo_ind, memo_values, 0), 0) << script.faults();
  EXPECT_EQ(sent, (std::vector<std::string>{"copy row 3 shape 8", "new version row 3 memo x'6364'",
                                            "in place row 5 memo x'6364' shape 8"}));
  EXPECT_EQ(model.deletes.count({3, 0, 3}), 1u);
  expect_views({{3, "1:3 2:3 3:3 4:0 5:3 12:3"}});
  EXPECT_EQ(script.faults(), "");
  script.discard();
}

}  // namespace ora_state_edit_test
