// Making a state the base, saving a lineage to base and keeping one state's rows, over
// the scripted driver: the statements in order on the primary connection, their bound
// values, and where the unit of work ends (one commit, or none, or a rollback).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../mss_scripted.h"
#include "../raster/raster_script.h"
#include "base_saves/mss_base_saves.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_instance.h"
#include "stream/mss_version_sql.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/backend/save_trim.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/lineage_list.h"
#include "vyr/common/log_files.h"
#include "vyr/backend/logfile.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "vyr/server_config.h"
#include "vyr/shape/coordref.h"

namespace {

using U = std::u16string;
using msstest::N;
using msstest::W;

int32_t parcel_columns(void*, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) {
  static DB_COLUMN_REGINFO cols[3] = {};
  const bool adds = std::u16string(table).find(u".a12") != std::u16string::npos;
  const char16_t* names[] = {u"OBJECTID", u"NAME", adds ? u"VYR_STATE_ID" : u"AREA"};
  for (int i = 0; i < 3; ++i) {
    std::memset(cols[i].column_name, 0, sizeof cols[i].column_name);
    std::copy_n(names[i], std::char_traits<char16_t>::length(names[i]), cols[i].column_name);
    cols[i].vyr_type = i == 1 ? DB_CT_NSTRING : DB_CT_INTEGER;
    cols[i].column_size = i == 1 ? 20 : 4;
  }
  *out = cols;
  *count = 3;
  return 0;
}

DB_REGINFO parcels() {
  DB_REGINFO r{};
  r.registration_id = 12;
  std::copy_n(u"gisdb", 5, r.database_name);
  std::copy_n(u"EDITOR1", 7, r.owner);
  std::copy_n(u"PARCELS", 7, r.table_name);
  std::copy_n(u"OBJECTID", 8, r.rowid_column);
  r.object_flags = DB_REG_MULTIVERSION;
  return r;
}

class MssBaseSaves : public msstest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    unsetenv("VYRPRETTYSQL");
    open_ready();
    inst_->common.hooks.column_defs_hook = &parcel_columns;
    inst_->common.hooks.column_defs_release = nullptr;
    reg_ = parcels();
    extra().clear();
    odbc_.reset();
  }
  // Each statement expected; the one at `fail` (-1 none) fails as a deadlock victim.
  void expect_all(const std::vector<std::string>& statements, int fail = -1) {
    for (size_t i = 0; i < statements.size() && int(i) <= (fail < 0 ? int(statements.size()) : fail); ++i) {
      odbc_.expect(statements[i].c_str());
      if (int(i) == fail) odbc_.fail("42000", 8152, "String or binary data would be truncated.");
    }
  }
  void TearDown() override {
    if (inst_) inst_->server_config = nullptr;
    Scripted::TearDown();
  }
  // Log files enabled: a new log takes pool table 4, the first its ids under data id
  // 2147483646, each later one the data id below the last one's.
  void logs_on() {
    config_.maxstandalonelogs = 3;
    config_.layer_cache_size = 10;
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
    inst_->vyr_id = 42;
    ASSERT_EQ(DB_log_init(inst_), 0);
    inst_->log_state->catalogue_checked = 1;
    inst_->role_cache.push_back({u"gisdb", {}, 0});
  }
  // The registration a layer (5, on PARCELS, shape column SHAPE) in the connection's
  // layer cache, log files enabled.
  void layer_with_logs(int32_t eflags, int32_t mask) {
    logs_on();
    QO_LAYER l{};
    ASSERT_EQ(db_coordref_create_with_text(&l.coordref, 1024), 0);
    l.layer_id = 5;
    std::u16string(u"gisdb").copy(l.database_name, 5);
    std::u16string(u"EDITOR1").copy(l.owner, 7);
    std::u16string(u"PARCELS").copy(l.table_name, 7);
    std::u16string(u"SHAPE").copy(l.spatial_column, 5);
    l.eflags = eflags;
    l.layer_mask = mask;
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(l.coordref);
    reg_.object_flags |= DB_REG_LAYER;
  }
  // A new temporary log file: no catalogue row of its name, pool table 4.
  void expect_log_made() { msstest::expect_new_pool_log(odbc_, false, logs_made_++); }
  int logs_made_ = 0;  // the temporary log files' names made so far
  // The parcels' columns and the raster and XML columns of the run, in both tables.
  static std::vector<std::string>& extra() {
    static std::vector<std::string> names;
    return names;
  }
  static int32_t side_columns(void*, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) {
    static DB_COLUMN_REGINFO cols[8] = {};
    const bool adds = std::u16string(table).find(u".a12") != std::u16string::npos;
    std::vector<std::u16string> names = {u"OBJECTID", u"NAME", adds ? u"VYR_STATE_ID" : u"AREA"};
    for (const std::string& e : extra()) names.push_back(W(e.c_str()));
    for (size_t i = 0; i < names.size(); ++i) {
      std::memset(cols[i].column_name, 0, sizeof cols[i].column_name);
      std::copy(names[i].begin(), names[i].end(), cols[i].column_name);
      cols[i].vyr_type = i == 1 ? DB_CT_NSTRING : DB_CT_INTEGER;
      cols[i].column_size = i == 1 ? 20 : 4;
    }
    *out = cols;
    *count = int16_t(names.size());
    return 0;
  }
  // The log's pool table emptied and given back.
  void expect_log_deleted() {
    odbc_.expect("DELETE FROM gisdb.vyr.VYR_logpool_4");
    odbc_.expect("{call gisdb.vyr.VYR_logfile_pool_release_id (?)}");
    odbc_.binds({"4"});
  }
  // Returns whether the script went on past that statement.
  bool step(const std::string& name, const std::string& sql, const std::string& fail_at) {
    odbc_.expect(sql.c_str());
    if (name != fail_at) return true;
    odbc_.fail("42000", 8152, "String or binary data would be truncated.");
    return false;
  }
  static std::string log_fill(const std::string& data_id, const std::string& select) {
    return "INSERT INTO gisdb.vyr.VYR_logpool_4 (logfile_data_id, vyr_row_id) SELECT " + data_id + ", v.id FROM (" +
           select + ") v WHERE v.id > 0 AND NOT EXISTS (SELECT 1 FROM gisdb.vyr.VYR_logpool_4 WHERE logfile_data_id = " +
           data_id + " AND vyr_row_id = v.id)";
  }
  // The raster column of PARCELS read by the table's name.
  void expect_raster_column() {
    std::vector<const char*> row = rastertest::rastercolumn_row();
    row[4] = "PARCELS";
    rastertest::expect_rastercolumn_rows(
        odbc_, rastertest::select_from() + " WHERE database_name = ? AND owner = ? AND table_name = ?", {row});
    odbc_.binds({"GISDB", "EDITOR1", "PARCELS"});
  }
  // The rasters of the raster log (data id given) that no row holds: raster 11 deleted.
  // Returns whether the script went on past the orphans' select.
  bool expect_orphan_rasters(const std::string& data_id, const std::string& fail_at) {
    expect_raster_column();
    if (!step("orphan rasters",
              rastertest::orphan_rasters_select("4", data_id),
              fail_at))
      return false;
    odbc_.column("raster_id", SQL_INTEGER, 10, 0, false);
    odbc_.row({"11"});
    rastertest::expect_raster_without_bands(odbc_);
    odbc_.binds({"11"});
    odbc_.expect(rastertest::raster_delete());
    odbc_.binds({"11"});
    return true;
  }
  // The XML columns of registration 12 from their catalogue (ids 3, 4, ...).
  void expect_xml_columns(const std::vector<std::string>& xml) {
    odbc_.expect("SELECT column_id, column_name FROM gisdb.vyr.VYR_xml_columns WHERE registration_id = 12 ORDER BY "
                 "column_id");
    odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
    for (size_t i = 0; i < xml.size(); ++i) {
      const std::string id = std::to_string(3 + i);
      odbc_.row({id.c_str(), xml[i].c_str()});
    }
  }
  // The delete of XML column `column`'s documents (table vyr_xml_doc<id>) that the log
  // names and no row refers to.
  static std::string orphan_documents(const std::string& column, int id, const std::string& data_id) {
    const std::string doc = "[gisdb].[EDITOR1].[vyr_xml_doc" + std::to_string(id) + "]";
    const std::string col = "[" + column + "]";
    return "DELETE FROM " + doc + "  WHERE vyr_xml_id IN (SELECT vyr_row_id FROM gisdb.vyr.VYR_logpool_4  WHERE "
           "logfile_data_id = " + data_id + ") AND NOT EXISTS (SELECT " + col +
           "  FROM [gisdb].[EDITOR1].[PARCELS] WHERE [gisdb].[EDITOR1].[PARCELS]." + col + " = " + doc +
           ".vyr_xml_id) AND NOT EXISTS (SELECT " + col + "  FROM [gisdb].[EDITOR1].[a12] WHERE "
           "[gisdb].[EDITOR1].[a12]." + col + " = " + doc + ".vyr_xml_id)";
  }
  // The one statement that fills the feature log, `id` the column logged; each new log
  // of the connection takes the data id below the last one's.
  static std::string feature_fill(const std::string& id, const std::string& data_id = "2147483646") {
    return "INSERT INTO gisdb.vyr.VYR_logpool_4 (logfile_data_id,vyr_row_id) SELECT " + data_id + ",b." + id +
           "  FROM   [gisdb].[EDITOR1].[PARCELS] b WHERE  b.[OBJECTID] IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM   "
           "[gisdb].[EDITOR1].[d12]   WHERE  DELETED_AT IN (0,3,7)) AND b.[SHAPE] IS NOT NULL UNION  SELECT " + data_id +
           ",a." + id + "  FROM [gisdb].[EDITOR1].[a12] a WHERE  VYR_STATE_ID IN (0,3) AND [SHAPE] IS NOT NULL";
  }
  DB_REGINFO reg_{};
  DB_SERVER_CONFIG config_{};  // the instance keeps a pointer to it
};

// ---- making a state the base ----------------------------------------------------------

// `extra`: the business table's columns after OBJECTID, NAME and AREA; the segment's and
// the removed states' lists as the statements hold them.
std::vector<std::string> state_base_statements(const std::vector<std::string>& extra = {},
                                               const std::string& segment = "0,3,7",
                                               const std::string& removed = "0,3") {
  std::string columns, a_columns;
  for (const std::string& c : extra) columns += ", [" + c + "]", a_columns += ", a.[" + c + "]";
  return {
      "DELETE FROM [gisdb].[EDITOR1].[PARCELS]    WHERE [OBJECTID] IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM "
      "[gisdb].[EDITOR1].[d12] WHERE DELETED_AT IN (" + segment + "))",
      "INSERT INTO [gisdb].[EDITOR1].[PARCELS] ([OBJECTID], [NAME], [AREA]" + columns +
          ")  SELECT a.[OBJECTID], a.[NAME], a.[AREA]" + a_columns +
          " FROM [gisdb].[EDITOR1].[a12] a WHERE a.VYR_STATE_ID IN (" + segment + ") AND NOT EXISTS (SELECT * FROM "
      "[gisdb].[EDITOR1].[d12] d   WHERE a.[OBJECTID] = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID AND "
      "d.DELETED_AT IN (" + segment + "))",
      "DELETE FROM [gisdb].[EDITOR1].[a12] WHERE VYR_STATE_ID IN (" + removed + ") OR VYR_STATE_ID = 7",
      "DELETE FROM [gisdb].[EDITOR1].[d12] WHERE DELETED_AT IN (" + removed + ") OR DELETED_AT = 7",
      "UPDATE [gisdb].[EDITOR1].[d12] SET    VYR_STATE_ID = 0 WHERE  VYR_STATE_ID IN (" + segment + ")",
  };
}

TEST_F(MssBaseSaves, MakingAStateTheBaseCommitsOnceAfterItsLastStep) {
  expect_all(state_base_statements());
  const auto before = odbc_.counts();
  ASSERT_EQ(DB_registered_table_make_state_base(inst_, &reg_, 7, 0, u"0, 3,7", u"0,3"), 0);
  const auto after = odbc_.counts();
  EXPECT_EQ(after.commits, before.commits + 1);
  EXPECT_EQ(after.rollbacks, before.rollbacks);
  EXPECT_EQ(after.connects + after.driver_connects, before.connects + before.driver_connects);
}

// Whichever step fails, the steps before it are rolled back with it (the delete entries
// of the removed states included) and nothing is committed; the failure's code and text
// are what the caller sees.
TEST_F(MssBaseSaves, MakingAStateTheBaseRollsBackWholeOnAnyFailure) {
  const char* texts[] = {"Error when deleting replaced rows from base table.", "Error when inserting new rows",
                         "Error when deleting unneeded rows from adds table.",
                         "Error when deleting unneeded rows from deletes table.",
                         "Error when updating rows in deletes table."};
  for (int fail = 0; fail < 5; ++fail) {
    SCOPED_TRACE("step " + std::to_string(fail));
    odbc_.reset();
    expect_all(state_base_statements(), fail);
    const auto before = odbc_.counts();
    EXPECT_EQ(DB_registered_table_make_state_base(inst_, &reg_, 7, 0, u"0,3,7", u"0,3"), QO_DB_IO_ERROR);
    const auto after = odbc_.counts();
    EXPECT_EQ(after.commits, before.commits);
    EXPECT_EQ(after.rollbacks, before.rollbacks + 1);
    EXPECT_EQ(inst_->common.xerr.dbms_code, 8152);
    EXPECT_NE(log_text().find(texts[fail]), std::string::npos);
    EXPECT_NE(log_text().find("DB_registered_table_make_state_base ([gisdb].[EDITOR1].[PARCELS],7) Execute  error (-51)"),
              std::string::npos);
  }
}

// The segment as the server sends it, this back-end's partial lineage text, is written
// again from its numbers; an empty list of removed states (a chain with nothing between
// state 0 and the high state) removes nothing. Both reach the statements.
TEST_F(MssBaseSaves, MakingAStateTheBaseTakesTheLineageTextAndAnEmptyRemovedList) {
  const std::string lineage =
      "SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = 3 AND l.lineage_id <= 7 AND "
      "l.lineage_id >= 0";
  struct Case {
    const char* what;
    std::u16string segment, removed;
    std::string segment_sql, removed_sql;
  } cases[] = {
      {"the server's lineage text", W(lineage), u"0,3", lineage, "0,3"},
      {"nothing between state 0 and the high state", u"0,7", u"", "0,7", "-1"},
      {"both", W(lineage), u"", lineage, "-1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    odbc_.reset();
    expect_all(state_base_statements({}, k.segment_sql, k.removed_sql));
    EXPECT_EQ(DB_registered_table_make_state_base(inst_, &reg_, 7, 0, k.segment.c_str(), k.removed.c_str()), 0);
    EXPECT_EQ(odbc_.faults(), "");
  }
}

// The lists come from the server as text: only ids (and for the segment the back-end's
// lineage text) pass, nothing else reaches a statement.
TEST_F(MssBaseSaves, StateListsThatAreNotIdsAreRefusedBeforeAnyStatement) {
  for (const char16_t* list : {u"0,3) OR (1=1", u"0,,3", u"-1", u"3;DROP TABLE x", u"99999999999999999999"}) {
    SCOPED_TRACE(N(list));
    EXPECT_EQ(DB_registered_table_make_state_base(inst_, &reg_, 7, 0, list, u"0"), QO_SQL_SYNTAX_ERROR);
    EXPECT_EQ(DB_registered_table_make_state_base(inst_, &reg_, 7, 0, u"0,7", list), QO_SQL_SYNTAX_ERROR);
  }
  // A segment is never empty; a lineage text of another form or with more in it is not
  // the back-end's.
  const std::u16string head = u"SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ";
  for (const std::u16string& segment :
       {std::u16string(), head + u"3 AND l.lineage_id <= 7 AND l.lineage_id >= 0 OR 1=1",
        head + u"3 AND l.lineage_id <= 7", head + u"3 AND l.lineage_id <= 7 AND l.lineage_id >= ",
        head + u"(3) AND l.lineage_id <= 7 AND l.lineage_id >= 0",
        std::u16string(u"SELECT l.lineage_id FROM editor1.lineages l WHERE l.lineage_name = 3 AND l.lineage_id <= 7 "
                       u"AND l.lineage_id >= 0")}) {
    SCOPED_TRACE(N(segment.c_str()));
    EXPECT_EQ(DB_registered_table_make_state_base(inst_, &reg_, 7, 0, segment.c_str(), u"0"), QO_SQL_SYNTAX_ERROR);
  }
  EXPECT_EQ(odbc_.counts().executes, 0);
  EXPECT_EQ(odbc_.counts().rollbacks, 0);
  std::vector<int64_t> ids;
  EXPECT_EQ(vyr::common::db_state_ids_parse(u" 0 ,\t12,9223372036854775807", &ids), 0);
  EXPECT_EQ(ids, (std::vector<int64_t>{0, 12, INT64_MAX}));
}

// A layer with its CAD side table in use: the CAD rows of the kept versions become
// state 0 between the insert and the delta deletes; the texts are T-SQL the grammar reads.
TEST_F(MssBaseSaves, MakingALayerTheBaseMovesItsCadRowsToo) {
  vyr::sqlserver::MssDeltaTables t{u"[gisdb].[EDITOR1].[PARCELS]", u"[gisdb].[EDITOR1].[a12]",
                                   u"[gisdb].[EDITOR1].[d12]", u"[OBJECTID]", u"gisdb.vyr.VYR_state_lineages",
                                   u"[gisdb].[EDITOR1].[VYR_GEOMETRY5]"};
  const auto steps = vyr::sqlserver::db_state_base_steps(t, u"[OBJECTID]", u"a.[OBJECTID]", u"0,3,7", u"0,3", 7);
  ASSERT_EQ(steps.size(), 8u);
  std::string all;
  for (const auto& s : steps) all += N(s.sql.c_str()) + "\n";
  EXPECT_EQ(N(steps[4].sql.c_str()),
            "UPDATE [gisdb].[EDITOR1].[VYR_GEOMETRY5] SET VYR_STATE_ID = 0 FROM [gisdb].[EDITOR1].[VYR_GEOMETRY5] G "
            "INNER JOIN       (SELECT [OBJECTID],VYR_STATE_ID FROM [gisdb].[EDITOR1].[a12] a WHERE a.VYR_STATE_ID IN "
            "(0,3,7) AND NOT EXISTS (SELECT * FROM [gisdb].[EDITOR1].[d12] d     WHERE a.[OBJECTID] = "
            "d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID AND d.DELETED_AT IN (0,3,7))) a       ON "
            "G.GEOMETRY_ID = a.[OBJECTID] AND G.VYR_STATE_ID = a.VYR_STATE_ID");
  // Other versions' CAD rows of such a row stay.
  EXPECT_NE(N(steps[2].sql.c_str()).find(" AND (g.VYR_STATE_ID = 0 OR g.VYR_STATE_ID IN (0,3,7)) AND g.GEOMETRY_ID NOT IN"),
            std::string::npos);
  std::string why;
  EXPECT_TRUE(msstest::tsql_grammar_accepts(all, dir_, &why)) << why;
  const auto single = vyr::sqlserver::db_single_version_steps(t, u"a.[OBJECTID]", 7, 3);
  ASSERT_EQ(single.size(), 4u);
  all.clear();
  for (const auto& s : single) all += N(s.sql.c_str()) + "\n";
  EXPECT_TRUE(msstest::tsql_grammar_accepts(all, dir_, &why)) << why;
}

// A registered layer stored in geometry, its CAD side table in use: the layer is read
// by the table's name, and the CAD rows of the kept versions become state 0's between
// the insert and the delta deletes. The row ids of the rows that go are logged first;
// CAD rows no row uses any more go before the commit, the log after it.
TEST_F(MssBaseSaves, MakingALayerTheBaseFindsItsCadTable) {
  layer_with_logs(QO_STORAGE_GEOMETRY_TYPE, vyr::sqlserver::kLayerMaskCadData);
  auto sql = state_base_statements();
  const std::string kept =
      "(SELECT [OBJECTID],VYR_STATE_ID FROM [gisdb].[EDITOR1].[a12] a WHERE a.VYR_STATE_ID IN (0,3,7) AND NOT EXISTS "
      "(SELECT * FROM [gisdb].[EDITOR1].[d12] d     WHERE a.[OBJECTID] = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = "
      "d.VYR_STATE_ID AND d.DELETED_AT IN (0,3,7)))";
  const std::string G = "[gisdb].[EDITOR1].[VYR_GEOMETRY5]";
  sql.insert(sql.begin() + 2,
             {"WITH geom_temp (objectid, vyr_state_id) as     " + kept + "     DELETE FROM " + G + " FROM " + G +
                  " g INNER JOIN geom_temp on g.GEOMETRY_ID = objectid     AND (g.VYR_STATE_ID = 0 OR g.VYR_STATE_ID IN "
                  "(0,3,7)) AND g.GEOMETRY_ID NOT IN (SELECT g1.GEOMETRY_ID FROM " + G +
                  " g1 INNER JOIN geom_temp     ON g1.GEOMETRY_ID = objectid AND g1.VYR_STATE_ID = geom_temp.vyr_state_id)",
              "DELETE FROM " + G + " WHERE VYR_STATE_ID = 0 AND GEOMETRY_ID IN       (SELECT G.GEOMETRY_ID FROM " + G +
                  " G INNER JOIN        " + kept + " a        ON G.GEOMETRY_ID = a.[OBJECTID] AND G.VYR_STATE_ID = "
                  "a.VYR_STATE_ID)",
              "UPDATE " + G + " SET VYR_STATE_ID = 0 FROM " + G + " G INNER JOIN       " + kept +
                  " a       ON G.GEOMETRY_ID = a.[OBJECTID] AND G.VYR_STATE_ID = a.VYR_STATE_ID"});
  expect_log_made();
  odbc_.expect(feature_fill("[OBJECTID]").c_str());
  expect_all(sql);
  odbc_.expect(
      "DELETE FROM gisdb.EDITOR1.VYR_GEOMETRY5 FROM gisdb.EDITOR1.VYR_GEOMETRY5 INNER JOIN gisdb.vyr.VYR_logpool_4   ON "
      "gisdb.EDITOR1.VYR_GEOMETRY5.GEOMETRY_ID = vyr_row_id WHERE logfile_data_id = ? AND  NOT EXISTS (SELECT "
      "OBJECTID,0 FROM gisdb.EDITOR1.PARCELS WHERE   gisdb.EDITOR1.PARCELS.OBJECTID = "
      "gisdb.EDITOR1.VYR_GEOMETRY5.GEOMETRY_ID AND gisdb.EDITOR1.VYR_GEOMETRY5.VYR_STATE_ID = 0) AND NOT EXISTS (SELECT "
      "OBJECTID,VYR_STATE_ID FROM gisdb.EDITOR1.a12 WHERE   gisdb.EDITOR1.a12.OBJECTID = "
      "gisdb.EDITOR1.VYR_GEOMETRY5.GEOMETRY_ID AND gisdb.EDITOR1.a12.VYR_STATE_ID = "
      "gisdb.EDITOR1.VYR_GEOMETRY5.VYR_STATE_ID) ");
  odbc_.binds({"2147483646"});
  expect_log_deleted();
  ASSERT_EQ(DB_registered_table_make_state_base(inst_, &reg_, 7, 0, u"0,3,7", u"0,3"), 0);
  EXPECT_NE(odbc_.params_log().find("1=2147483646;"), std::string::npos) << "the log's ids only";
}

// A binary layer: the feature ids of the business rows the lineage replaced or deleted
// and of the removed states' adds rows are logged by one statement before any row
// changes; after the last step the features and grid rows no row uses go, before the
// one commit, and the log goes after it.
const char* kOrphanFeatures =
    "DELETE FROM gisdb.EDITOR1.f5 FROM gisdb.EDITOR1.f5 WITH (index (f5_pk)) INNER JOIN gisdb.vyr.VYR_logpool_4   ON "
    "gisdb.EDITOR1.f5.fid = vyr_row_id WHERE logfile_data_id = ? AND  NOT EXISTS (SELECT SHAPE FROM "
    "gisdb.EDITOR1.PARCELS WHERE   gisdb.EDITOR1.PARCELS.SHAPE = gisdb.EDITOR1.f5.fid) AND NOT EXISTS (SELECT SHAPE "
    "FROM gisdb.EDITOR1.a12 WHERE gisdb.EDITOR1.a12.SHAPE = gisdb.EDITOR1.f5.fid) ";
// How many ids the log holds is not known: the grid rows are joined by a loop.
const char* kOrphanGridRows =
    "DELETE gisdb.EDITOR1.s5 FROM gisdb.vyr.VYR_logpool_4 INNER LOOP JOIN gisdb.EDITOR1.s5 ON sp_fid = vyr_row_id   "
    "WHERE  logfile_data_id = ? AND NOT EXISTS (SELECT fid FROM gisdb.EDITOR1.f5 WHERE gisdb.EDITOR1.f5.fid = "
    "gisdb.EDITOR1.s5.sp_fid) ";

TEST_F(MssBaseSaves, ABinaryLayersUnusedFeaturesGoBeforeTheCommit) {
  layer_with_logs(0x1000000, 0);
  expect_log_made();
  odbc_.expect(feature_fill("[SHAPE]").c_str());
  expect_all(state_base_statements());
  odbc_.expect(kOrphanFeatures);
  odbc_.binds({"2147483646"});
  odbc_.expect(kOrphanGridRows);
  odbc_.binds({"2147483646"});
  expect_log_deleted();
  const auto before = odbc_.counts();
  ASSERT_EQ(DB_registered_table_make_state_base(inst_, &reg_, 7, 0, u"0,3,7", u"0,3"), 0);
  EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks);
  EXPECT_NE(odbc_.params_log().find("1=2147483646;\n1=2147483646;\n"), std::string::npos) << odbc_.params_log();
}

// A failure at the fill of the log, at a step or at the features' clean-up: the primary
// connection rolled back (the unit's commit never comes), the log deleted, the first
// failure's code, error and text reported.
TEST_F(MssBaseSaves, MakingALayerTheBaseUndoesItAllWhenItsFeaturesFail) {
  layer_with_logs(0x1000000, 0);
  // The commits of a run that succeeds: the log's connection's and the unit's own.
  expect_log_made();
  odbc_.expect(feature_fill("[SHAPE]").c_str());
  expect_all(state_base_statements());
  odbc_.expect(kOrphanFeatures);
  odbc_.binds({"2147483646"});
  odbc_.expect(kOrphanGridRows);
  odbc_.binds({"2147483646"});
  expect_log_deleted();
  auto before = odbc_.counts();
  ASSERT_EQ(DB_registered_table_make_state_base(inst_, &reg_, 7, 0, u"0,3,7", u"0,3"), 0);
  const int commits = odbc_.counts().commits - before.commits;
  const struct {
    const char* what;
    int steps;  // state-base statements that run, -1 none and the fill fails
    bool orphans_fail;
    const char* text;
  } cases[] = {
      {"the log's fill", -1, false,
       "DB_registered_table_make_state_base: Error while adding base table rows to deleted feature logfile."},
      {"the first step", 0, false, "Error when deleting replaced rows from base table."},
      {"the features' clean-up", 5, true, "Error when deleting orphan shapes from the feature table."},
  };
  int64_t data_id = 2147483645;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_log_made();
    odbc_.expect(feature_fill("[SHAPE]", std::to_string(data_id--)).c_str());
    if (c.steps < 0) odbc_.fail("42000", 8152, "String or binary data would be truncated.");
    if (c.steps >= 0) expect_all(state_base_statements(), c.orphans_fail ? -1 : c.steps);
    if (c.orphans_fail) {
      odbc_.expect(kOrphanFeatures);
      odbc_.binds({std::to_string(data_id + 1)});  // the log filled above
      odbc_.fail("42000", 8152, "String or binary data would be truncated.");
    }
    expect_log_deleted();
    before = odbc_.counts();
    EXPECT_EQ(DB_registered_table_make_state_base(inst_, &reg_, 7, 0, u"0,3,7", u"0,3"), QO_DB_IO_ERROR);
    const auto after = odbc_.counts();
    EXPECT_EQ(after.rollbacks, before.rollbacks + 1);
    EXPECT_EQ(after.commits - before.commits, commits - 1);
    EXPECT_EQ(inst_->common.xerr.dbms_code, 8152) << "the first failure, after the log's deletion";
    EXPECT_NE(log_text().find(c.text), std::string::npos) << log_text();
    EXPECT_EQ(odbc_.faults(), "");
  }
}

// ---- the rasters and XML documents of the rows that go ------------------------------

// What a fold of a table with a raster column (image, column 7, binary storage) and XML
// columns (DOC 3, NOTES 4) sends, in order; `fail_at` names the statement that fails
// (empty: none), after which only the rollback and the logs' deletion follow.
class MssStateBaseSideValues : public MssBaseSaves {
 protected:
  void SetUp() override {
    MssBaseSaves::SetUp();
    logs_on();
    inst_->common.hooks.column_defs_hook = &side_columns;
    extra().clear();
  }
  // The raster log (made first) and the XML logs, each closed; then the fold.
  // Returns the number of logs made.
  int expect_logs(bool raster, const std::vector<std::string>& xml, const std::string& fail_at) {
    int made = 0;
    ids_.clear();
    if (raster) {
      expect_raster_column();
      expect_log_made();
      ++made;
      ids_.push_back(std::to_string(data_id_--));
      if (!step("raster log",
                log_fill(ids_.back(),
                         "SELECT DISTINCT r.raster_id AS id FROM (SELECT b.[image] AS raster_id FROM "
                         "[gisdb].[EDITOR1].[PARCELS] b WHERE b.[OBJECTID]  IN (SELECT DISTINCT VYR_DELETES_ROW_ID       "
                         "FROM [gisdb].[EDITOR1].[d12]       WHERE DELETED_AT IN (0,3,7)) AND   b.[image] IS NOT NULL "
                         "UNION SELECT a.[image] FROM [gisdb].[EDITOR1].[a12] a WHERE VYR_STATE_ID IN (0,3) AND   "
                         "a.[image] IS NOT NULL) r"),
                fail_at))
        return made;
    }
    if (xml.empty()) return made;
    expect_xml_columns(xml);
    const size_t first = ids_.size();
    for (size_t i = 0; i < xml.size(); ++i) {
      expect_log_made();
      ++made;
      ids_.push_back(std::to_string(data_id_--));
    }
    for (size_t i = 0; i < xml.size(); ++i)
      if (!step("xml log of base rows",
                log_fill(ids_[first + i], "SELECT DISTINCT b.[" + xml[i] + "] AS id FROM [gisdb].[EDITOR1].[PARCELS] b WHERE "
                                 "(b.[OBJECTID] IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM [gisdb].[EDITOR1].[d12] "
                                 "WHERE DELETED_AT IN (0,3,7)) AND b.[" + xml[i] + "] IS NOT NULL)"),
                fail_at))
        return made;
    for (size_t i = 0; i < xml.size(); ++i)
      if (!step("xml log of adds rows",
                log_fill(ids_[first + i], "SELECT DISTINCT [" + xml[i] + "] AS id FROM [gisdb].[EDITOR1].[a12] WHERE "
                                 "(VYR_STATE_ID IN (0,3) AND [" + xml[i] + "] IS NOT NULL)"),
                fail_at))
        return made;
    return made;
  }
  // After the fold's statements: the rasters (11 unused) and documents no row refers to.
  void expect_orphans(bool raster, const std::vector<std::string>& xml, const std::string& fail_at) {
    size_t log = 0;
    if (raster && !expect_orphan_rasters(ids_[log++], fail_at)) return;
    for (size_t i = 0; i < xml.size(); ++i)
      if (!step("orphan documents", orphan_documents(xml[i], int(3 + i), ids_[log++]), fail_at)) return;
  }
  // The whole run; returns the number of logs made (each deleted at the end).
  int expect_run(bool raster, const std::vector<std::string>& xml, const std::string& fail_at = "") {
    reg_.object_flags |= (raster ? DB_REG_RASTER : 0) | (xml.empty() ? 0 : DB_REG_XML);
    extra().clear();
    if (raster) extra().push_back("image");
    extra().insert(extra().end(), xml.begin(), xml.end());
    const int made = expect_logs(raster, xml, fail_at);
    if (fail_at.find("log") == std::string::npos) {
      expect_all(state_base_statements(extra()));
      expect_orphans(raster, xml, fail_at);
    }
    for (int i = 0; i < made; ++i) expect_log_deleted();
    return made;
  }
  // Each new log of the connection takes the data id below the last one's.
  int64_t data_id_ = 2147483646;
  std::vector<std::string> ids_;
};

// The raster ids of the business rows the lineage replaced or deleted and of the
// removed states' adds rows are logged before any row changes; after the fold the
// rasters no row holds go, within the unit, and the log after its commit.
TEST_F(MssStateBaseSideValues, UnusedRastersGoWithTheFold) {
  expect_run(true, {});
  const auto before = odbc_.counts();
  ASSERT_EQ(DB_registered_table_make_state_base(inst_, &reg_, 7, 0, u"0,3,7", u"0,3"), 0)
      << vyr::core::narrow(inst_->common.xerr.message);
  EXPECT_EQ(odbc_.faults(), "");
  EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks);
  EXPECT_NE(odbc_.params_log().find("1=11;"), std::string::npos) << "the unused raster deleted";
}

// One log per XML column, each with the documents of the same rows; after the fold the
// documents no row refers to go, column by column, and every log after the commit.
TEST_F(MssStateBaseSideValues, UnusedDocumentsGoWithTheFoldColumnByColumn) {
  EXPECT_EQ(expect_run(false, {"DOC", "NOTES"}), 2);
  const auto before = odbc_.counts();
  ASSERT_EQ(DB_registered_table_make_state_base(inst_, &reg_, 7, 0, u"0,3,7", u"0,3"), 0)
      << vyr::core::narrow(inst_->common.xerr.message);
  EXPECT_EQ(odbc_.faults(), "");
  EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks);
}

// A failure while a log is filled or while the unused values go: the primary connection
// rolled back, nothing committed but the logs' own fills, every log made so far deleted
// and the first failure's code, error and text reported.
TEST_F(MssStateBaseSideValues, AFailureRollsBackAndDeletesTheLogsMadeSoFar) {
  const struct {
    const char* fail_at;
    int logs;  // made before the failure
    const char* text;
  } cases[] = {
      {"raster log", 1, "Error adding base table rows to raster logfile."},
      {"xml log of base rows", 2,
       "DB_registered_table_make_state_base: Error while adding base table rows to deleted xml logfiles."},
      {"xml log of adds rows", 2,
       "DB_registered_table_make_state_base: Error while adding base table rows to deleted xml logfiles."},
      {"orphan rasters", 2, "DB_rastercolumn_delete_orphan_rasters_by_log error -51"},
      {"orphan documents", 2, "Error when deleting orphan xml docs from the [gisdb].[EDITOR1].[vyr_xml_doc3] table."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fail_at);
    odbc_.reset();
    reg_ = parcels();
    EXPECT_EQ(expect_run(true, {"DOC"}, c.fail_at), c.logs);
    const auto before = odbc_.counts();
    EXPECT_EQ(DB_registered_table_make_state_base(inst_, &reg_, 7, 0, u"0,3,7", u"0,3"), QO_DB_IO_ERROR);
    const auto after = odbc_.counts();
    EXPECT_EQ(after.rollbacks, before.rollbacks + 1);
    EXPECT_EQ(inst_->common.xerr.dbms_code, 8152) << "the first failure, after the logs' deletion";
    EXPECT_NE(log_text().find(c.text), std::string::npos) << log_text();
    EXPECT_EQ(odbc_.faults(), "");
  }
}

// ---- keeping one state's rows --------------------------------------------------------

std::vector<std::string> single_version_statements(DB_INSTANCE* inst) {
  const std::string lineage = "(SELECT lineage_id FROM " + N(vyr::sqlserver::db_make_state_lineages_table_name(inst).c_str()) +
                              " WHERE lineage_name = 3 AND lineage_id <= 7 )";
  return {
      "DELETE FROM [gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID]  IN (SELECT VYR_DELETES_ROW_ID FROM "
      "[gisdb].[EDITOR1].[d12] WHERE DELETED_AT IN  " + lineage + ") ",
      "INSERT INTO [gisdb].[EDITOR1].[PARCELS] SELECT a.[OBJECTID], a.[NAME] FROM [gisdb].[EDITOR1].[a12] a  LEFT "
      "JOIN (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM  [gisdb].[EDITOR1].[d12] WHERE  DELETED_AT IN " + lineage +
          " ) d  ON (a.[OBJECTID] = d.VYR_DELETES_ROW_ID) AND (a.VYR_STATE_ID = d.VYR_STATE_ID)  WHERE a.VYR_STATE_ID IN " +
          lineage + " AND d.VYR_STATE_ID IS NULL ",
  };
}

TEST_F(MssBaseSaves, KeepingOneStateRunsAsOneUnitOnThePrimaryConnection) {
  expect_all(single_version_statements(inst_));
  const auto before = odbc_.counts();
  ASSERT_EQ(DB_registered_table_make_single_version(inst_, &reg_, 7, 3), 0);
  const auto after = odbc_.counts();
  EXPECT_EQ(after.rollbacks, before.rollbacks);
  EXPECT_EQ(after.commits, before.commits + 1);
  // No connection of its own: the statements share the primary's transaction.
  EXPECT_EQ(after.connects + after.driver_connects, before.connects + before.driver_connects);
}

// A failing insert after the delete of the replaced rows takes that delete back: the
// business rows are not lost.
TEST_F(MssBaseSaves, KeepingOneStateRollsBackTheDeleteWhenTheInsertFails) {
  expect_all(single_version_statements(inst_), 1);
  const auto before = odbc_.counts();
  EXPECT_EQ(DB_registered_table_make_single_version(inst_, &reg_, 7, 3), QO_DB_IO_ERROR);
  const auto after = odbc_.counts();
  EXPECT_EQ(after.rollbacks, before.rollbacks + 1);
  EXPECT_EQ(after.commits, before.commits);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 8152);
}

// ---- saving a lineage to base -----------------------------------------------------------

class MssSaveToBase : public MssBaseSaves {
 protected:
  void SetUp() override {
    MssBaseSaves::SetUp();
    DB_STATE_INFO s{};
    s.state_id = 7;
    s.lineage_name = 3;
    ASSERT_EQ(DB_state_lineage_subquery(inst_, &s, &lq_), 0);
    lineage_ = lq_.text;
    states_ = vyr::sqlserver::db_make_states_table_name(inst_);
    versions_ = vyr::sqlserver::db_make_versions_table_name(inst_);
    modified_ = vyr::sqlserver::db_make_mvtables_modified_table_name(inst_);
  }
  void TearDown() override {
    std::free(lq_.text);
    MssBaseSaves::TearDown();
  }
  // The derived table of a kind as the versioned read writes it for the save.
  std::string derived(int32_t kind, std::vector<U> columns, const char16_t* alias, int64_t state = 7,
                      int64_t lineage_name = 3, const U& lineage = U()) {
    std::vector<const VYRWCHAR*> ptrs;
    for (const U& c : columns) ptrs.push_back(c.c_str());
    DB_STATE_SELECT_TABLE entry{};
    entry.registration_id = 12;
    std::copy_n(alias, std::char_traits<char16_t>::length(alias), entry.alias);
    std::copy_n(u"OBJECTID", 8, entry.rowid_column);
    entry.column_count = int16_t(ptrs.size());
    entry.columns = ptrs.data();
    DB_STATE_SELECT ss{};
    ss.filter_type = kind;
    ss.state_id = state;
    ss.lineage_name = lineage_name;
    const U own = lineage_ + u" AND l.lineage_id > 0";
    ss.lineage_text = lineage.empty() ? lineage_.c_str() : lineage.c_str();
    ss.source_only_text = lineage.empty() ? own.c_str() : lineage.c_str();
    ss.table_count = 1;
    ss.tables = &entry;
    U out;
    EXPECT_EQ(vyr::sqlserver::db_versioned_table_sql(inst_, nullptr, &ss, u"gisdb.EDITOR1.PARCELS", 0, &out), 0);
    return N(out.c_str());
  }
  // With the columns of extra() after the parcels' own.
  std::vector<std::string> statements() {
    const std::string B = "[gisdb].[EDITOR1].[PARCELS]";
    std::vector<U> all = {u"OBJECTID", u"NAME", u"AREA"};
    std::string set = "[NAME] = V__12.[NAME],[AREA] = V__12.[AREA]";
    for (const std::string& e : extra()) {
      all.push_back(W(e.c_str()));
      set += ",[" + e + "] = V__12.[" + e + "]";
    }
    // Each version the business table takes is read with its state, and none that a mark
    // names as a copy an earlier save kept there.
    auto values = [&](const std::string& a) {
      std::string list;
      for (const U& c : all) list += (list.empty() ? "" : ",") + a + ".[" + N(c.c_str()) + "]";
      return list;
    };
    std::vector<U> stated = all;
    stated.push_back(u"VYR_STATE_ID");
    const std::string L = N(lineage_.c_str());
    return {
        "SELECT DISTINCT s.state_id,s.lineage_name FROM " + N(states_.c_str()) + " s, " + N(versions_.c_str()) +
            " v WHERE s.state_id = v.state_id AND s.state_id NOT IN (" + N(lineage_.c_str()) + ") ORDER BY 1",
        "DELETE FROM " + B + " WHERE [OBJECTID] IN " + derived(13, {u"OBJECTID"}, u"") +
            " AND [OBJECTID] IN (SELECT d0.VYR_DELETES_ROW_ID FROM [gisdb].[EDITOR1].[d12] d0 WHERE d0.VYR_STATE_ID "
            "= 0 AND d0.DELETED_AT IN (" + L + ") AND NOT EXISTS (SELECT * FROM [gisdb].[EDITOR1].[d12] p WHERE "
            "p.VYR_STATE_ID = -1 AND p.VYR_DELETES_ROW_ID = d0.VYR_DELETES_ROW_ID AND p.DELETED_AT = d0.DELETED_AT "
            "AND NOT EXISTS (SELECT * FROM [gisdb].[EDITOR1].[a12] a WHERE a.[OBJECTID] = p.VYR_DELETES_ROW_ID AND "
            "a.VYR_STATE_ID = p.DELETED_AT)))",
        "INSERT INTO " + B + "  SELECT " + values("i") + " FROM " + derived(11, stated, u"i") + " WHERE " +
            own_edit("i"),
        "UPDATE B SET " + set + " FROM " + B + " B INNER JOIN " + derived(12, stated, u"V__12") +
            " ON V__12.[OBJECTID] = B.[OBJECTID] AND " + own_edit("V__12"),
        "INSERT INTO " + B + "  SELECT " + values("u") + " FROM " + derived(12, stated, u"u") + " WHERE " +
            own_edit("u") + " AND u.[OBJECTID] NOT IN (SELECT [OBJECTID] FROM " + B + ")",
        "SELECT s.state_id,s.lineage_name FROM " + N(states_.c_str()) + " s, " + N(versions_.c_str()) + " v, " +
            N(modified_.c_str()) + " m WHERE s.state_id = v.state_id AND s.state_id = m.state_id AND "
            "m.registration_id = ? AND s.state_id NOT IN (" + N(lineage_.c_str()) + ")",
        "DELETE FROM [gisdb].[EDITOR1].[a12] WHERE VYR_STATE_ID IN (" + N(lineage_.c_str()) + ")",
        "DELETE FROM [gisdb].[EDITOR1].[d12] WHERE DELETED_AT IN (" + N(lineage_.c_str()) + ")",
    };
  }
  // No copy kept by another lineage's save: no mark names the version under the alias.
  static std::string own_edit(const std::string& a) {
    return "NOT EXISTS (SELECT * FROM [gisdb].[EDITOR1].[d12] p WHERE p.VYR_STATE_ID = -1 AND p.VYR_DELETES_ROW_ID = " +
           a + ".[OBJECTID] AND p.DELETED_AT = " + a + ".VYR_STATE_ID)";
  }
  // Each line of the parameters log: the pairs of the lineage, after `lead`.
  static std::string pairs(const std::string& sql, const std::string& lineage, const std::string& lead = "",
                           int64_t name = 3, int64_t state = 7) {
    std::string line = lead;
    int n = lead.empty() ? 0 : 1;
    for (size_t at = sql.find(lineage); at != std::string::npos; at = sql.find(lineage, at + 1)) {
      line += std::to_string(++n) + "=" + std::to_string(name) + ";";
      line += std::to_string(++n) + "=" + std::to_string(state) + ";";
    }
    return line;
  }
  // What statement i binds: the registration id first in the modified states' query, then
  // the lineage's name and state for every place the lineage stands in it.
  std::vector<std::string> lineage_binds(const std::string& sql, size_t i) const {
    std::vector<std::string> out;
    if (i == 5) out.push_back("12");
    const std::string lineage = N(lineage_.c_str());
    for (size_t at = sql.find(lineage); at != std::string::npos; at = sql.find(lineage, at + 1)) {
      out.push_back("3");
      out.push_back("7");
    }
    return out;
  }
  // The statements up to `last` expected, the two state queries answering BIGINT
  // columns; the one at `fail` fails.
  void expect_upto(size_t last, int fail = -1) {
    const auto sql = statements();
    for (size_t i = 0; i <= last; ++i) {
      odbc_.expect(sql[i].c_str());
      odbc_.binds(lineage_binds(sql[i], i));
      if ((i == 0 || i == 5) && int(i) != fail) {
        odbc_.column("state_id", SQL_BIGINT, 19, 0, false);
        odbc_.column("lineage_name", SQL_BIGINT, 19, 0, false);
      }
      if (int(i) == fail) odbc_.fail("42000", 8152, "String or binary data would be truncated.");
    }
  }
  DB_LINEAGE_SUBQUERY lq_{};
  U lineage_, states_, versions_, modified_;
};

// Every step on the primary connection inside one transaction that the save leaves open
// for its caller: no commit, no rollback, no connection of its own; each statement binds
// the lineage's values once for every place the lineage stands in it.
TEST_F(MssSaveToBase, EveryStepRunsInTheCallersTransactionAndNothingCommits) {
  const auto sql = statements();
  expect_upto(sql.size() - 1);
  const auto before = odbc_.counts();
  ASSERT_EQ(DB_registered_table_save_to_base(inst_, &reg_, 7, 0, &lq_, u"ignored", 0), 0);
  const auto after = odbc_.counts();
  EXPECT_EQ(after.commits, before.commits);
  EXPECT_EQ(after.rollbacks, before.rollbacks);
  EXPECT_EQ(after.connects + after.driver_connects, before.connects + before.driver_connects);
  EXPECT_TRUE(inst_->trans_active);
  const std::string L = N(lineage_.c_str());
  std::string expected;
  for (size_t i = 0; i < sql.size(); ++i) expected += pairs(sql[i], L, i == 5 ? "1=12;" : "") + "\n";
  EXPECT_EQ(odbc_.params_log(), expected);
}

// On a connection in autocommit every statement would commit by itself: the save turns
// autocommit off first and leaves the transaction open for the caller.
TEST_F(MssSaveToBase, AConnectionInAutocommitGetsATransactionForTheSave) {
  inst_->trans_active = 0;
  inst_->current_level = 1;
  const auto sql = statements();
  expect_upto(sql.size() - 1);
  const auto before = odbc_.counts();
  ASSERT_EQ(DB_registered_table_save_to_base(inst_, &reg_, 7, 0, &lq_, nullptr, 0), 0);
  const auto after = odbc_.counts();
  EXPECT_EQ(after.autocommit_off, before.autocommit_off + 1);
  EXPECT_EQ(after.autocommit_on, before.autocommit_on);
  EXPECT_TRUE(inst_->trans_active);
}

// A state outside the lineage that sees a row twice after the save gets a delete entry
// for each older version, made at the newest one's state; the entries are the save's
// own work and are not committed either.
TEST_F(MssSaveToBase, OtherVersionsSeeingARowTwiceGetDeleteEntriesWithoutACommit) {
  const auto sql = statements();
  expect_upto(5);
  odbc_.row({"9", "4"});
  DB_STATE_INFO other{};
  other.state_id = 9;
  other.lineage_name = 4;
  // Its lineage is written out: the numbers come from the states table.
  VYRWCHAR* text = nullptr;
  ASSERT_EQ(DB_state_lineage_string(inst_, &other, nullptr, 0, &text, 0, 0, 0), 0);
  const U ol = text;
  std::free(text);
  const std::string dup = "SELECT v.[OBJECTID], v.VYR_STATE_ID FROM " +
                          derived(2, {u"OBJECTID", u"VYR_STATE_ID"}, u"v", 9, 4, ol) + " WHERE v.[OBJECTID] IN " +
                          "(SELECT x.[OBJECTID] FROM " + derived(2, {u"OBJECTID"}, u"x", 9, 4, ol) +
                          " GROUP BY x.[OBJECTID] HAVING COUNT(*) > 1) ORDER BY 1, 2 DESC";
  odbc_.expect(dup.c_str());
  odbc_.column("OBJECTID", SQL_BIGINT, 19, 0, false);
  odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  odbc_.row({"5", "9"});
  odbc_.row({"5", "0"});
  odbc_.row({"6", "8"});
  odbc_.row({"6", "3"});
  odbc_.row({"6", "0"});
  // the older versions' delete entries: state, row, deleting state
  for (const std::vector<std::string>& entry :
       std::vector<std::vector<std::string>>{{"0", "5", "9"}, {"3", "6", "8"}, {"0", "6", "3"}}) {
    odbc_.expect("INSERT INTO [gisdb].[EDITOR1].[d12] (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) VALUES (?,?,?)");
    odbc_.binds(entry);
  }
  odbc_.expect(sql[6].c_str());
  odbc_.binds({"3", "7"});
  odbc_.expect(sql[7].c_str());
  odbc_.binds({"3", "7"});
  const auto before = odbc_.counts();
  ASSERT_EQ(DB_registered_table_save_to_base(inst_, &reg_, 7, 0, &lq_, u"ignored", 0), 0);
  const auto after = odbc_.counts();
  EXPECT_EQ(after.rollbacks, before.rollbacks);
  EXPECT_EQ(after.commits, before.commits);
  const std::string log = odbc_.params_log();
  EXPECT_NE(log.find("1=0;2=5;3=9;\n1=3;2=6;3=8;\n1=0;2=6;3=3;\n"), std::string::npos) << log;
  EXPECT_NE(log_text().find("Repair Tables: 2 duplicates found in [gisdb].[EDITOR1].[PARCELS] at state 9, lineage name 4."),
            std::string::npos);
}

// Another version's current state keeps its view of the rows the lineage changed: the
// versions it sees from the base table or the lineage become its adds rows, each marked
// as a copy, before the business table changes; the rows it never saw are hidden from
// it and marked too, the ones it saw hidden unmarked. The rows changed are the lineage's
// own: copies and marks an earlier save left in it are not among them.
TEST_F(MssSaveToBase, OtherVersionsKeepTheirViewInMarkedCopies) {
  const auto sql = statements();
  const std::string L = N(lineage_.c_str());
  odbc_.expect(sql[0].c_str());
  odbc_.binds({"3", "7"});
  odbc_.column("state_id", SQL_BIGINT, 19, 0, false);
  odbc_.column("lineage_name", SQL_BIGINT, 19, 0, false);
  odbc_.row({"9", "4"});
  DB_STATE_INFO other{};
  other.state_id = 9;
  other.lineage_name = 4;
  VYRWCHAR* text = nullptr;
  ASSERT_EQ(DB_state_lineage_string(inst_, &other, nullptr, 0, &text, 0, 0, 0), 0);
  const std::string ol = N(text);
  std::free(text);
  const std::string A = "[gisdb].[EDITOR1].[a12]", D = "[gisdb].[EDITOR1].[d12]";
  const std::string touched =
      "SELECT a.[OBJECTID] FROM " + A + " a WHERE a.VYR_STATE_ID IN (" + L + ") AND NOT EXISTS (SELECT * FROM " + D +
      " p WHERE p.VYR_STATE_ID = -1 AND p.VYR_DELETES_ROW_ID = a.[OBJECTID] AND p.DELETED_AT = a.VYR_STATE_ID) UNION "
      "SELECT d.VYR_DELETES_ROW_ID FROM " + D + " d WHERE d.DELETED_AT IN (" + L + ") AND d.VYR_STATE_ID <> -1 AND NOT "
      "EXISTS (SELECT * FROM " + D + " p WHERE p.VYR_STATE_ID = -1 AND p.VYR_DELETES_ROW_ID = d.VYR_DELETES_ROW_ID AND "
      "p.DELETED_AT = d.DELETED_AT)";
  const std::string view = derived(2, {u"OBJECTID", u"NAME", u"AREA", u"VYR_STATE_ID"}, u"v", 9, 4, W(ol.c_str()));
  const std::string kept = " WHERE v.[OBJECTID] IN (" + touched + ") AND (v.VYR_STATE_ID = 0 OR v.VYR_STATE_ID IN (" +
                           L + "))";
  const std::string into = "INSERT INTO " + D + " (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) SELECT DISTINCT ";
  const std::vector<std::string> keep = {
      into + "9, d.VYR_DELETES_ROW_ID, d.DELETED_AT FROM " + D + " d INNER JOIN " + view +
          " ON d.VYR_DELETES_ROW_ID = v.[OBJECTID] AND d.VYR_STATE_ID = v.VYR_STATE_ID" + kept +
          " AND d.DELETED_AT IN (SELECT s.state_id FROM " + N(states_.c_str()) + " s, " +
          N(vyr::sqlserver::db_make_state_lineages_table_name(inst_).c_str()) +
          " l WHERE l.lineage_name = s.lineage_name AND l.lineage_id = 9 AND s.state_id > 9)",
      into + "-1, v.[OBJECTID],9 FROM " + view + kept,
      "INSERT INTO " + A + " ([OBJECTID],[NAME],[AREA],VYR_STATE_ID) SELECT v.[OBJECTID],v.[NAME],v.[AREA],9 FROM " +
          view + kept,
      into + "-1,t.[OBJECTID],9 FROM (" + touched + ") t WHERE NOT EXISTS (SELECT * FROM " + A +
          " a WHERE a.[OBJECTID] = t.[OBJECTID] AND a.VYR_STATE_ID = 9) AND NOT EXISTS (SELECT * FROM " + D +
          " e WHERE e.VYR_DELETES_ROW_ID = t.[OBJECTID] AND e.DELETED_AT IN (" + ol + "))",
      into + "0,t.[OBJECTID],9 FROM (" + touched + ") t WHERE NOT EXISTS (SELECT * FROM " + D +
          " e WHERE e.VYR_STATE_ID = 0 AND e.VYR_DELETES_ROW_ID = t.[OBJECTID] AND e.DELETED_AT = 9)",
  };
  std::string expected = pairs(sql[0], L) + "\n";
  for (const std::string& k : keep) {
    odbc_.expect(k.c_str());
    odbc_.binds(lineage_binds(k, 0));
    expected += pairs(k, L) + "\n";
  }
  for (size_t i = 1; i < sql.size(); ++i) {
    odbc_.expect(sql[i].c_str());
    odbc_.binds(lineage_binds(sql[i], i));
    if (i == 5) {
      odbc_.column("state_id", SQL_BIGINT, 19, 0, false);
      odbc_.column("lineage_name", SQL_BIGINT, 19, 0, false);
    }
    expected += pairs(sql[i], L, i == 5 ? "1=12;" : "") + "\n";
  }
  ASSERT_EQ(DB_registered_table_save_to_base(inst_, &reg_, 7, 0, &lq_, u"ignored", 0), 0);
  EXPECT_EQ(odbc_.params_log(), expected);
}

// A failure at any step rolls the whole save back: the business-table changes made
// before it do not stay half saved.
TEST_F(MssSaveToBase, AFailingStepRollsTheWholeSaveBack) {
  const char* texts[] = {"Error keeping other versions' rows, rc = -51", "Error writing deletes to base table",
                         "Error writing inserts to base table", "Error writing updates to base table",
                         "Error writing missing update rows", "Error creating missing deletes entries",
                         "Error deleting from adds table", "Error deleting from deletes table"};
  for (int fail = 0; fail < 8; ++fail) {
    SCOPED_TRACE("step " + std::to_string(fail));
    odbc_.reset();
    expect_upto(size_t(fail), fail);
    const auto before = odbc_.counts();
    EXPECT_EQ(DB_registered_table_save_to_base(inst_, &reg_, 7, 0, &lq_, u"ignored", 0), QO_DB_IO_ERROR);
    const auto after = odbc_.counts();
    EXPECT_EQ(after.rollbacks, before.rollbacks + 1);
    EXPECT_EQ(inst_->common.xerr.dbms_code, 8152);
    EXPECT_NE(log_text().find(texts[fail]), std::string::npos);
  }
}

// A layer with its CAD side table in use: the CAD rows travel with their versions, the
// pinned copies of another version included, and only state 0's CAD rows of updated
// rows are replaced. Through a recording runner: the order of the statements, and
// T-SQL the grammar reads.
TEST_F(MssSaveToBase, ALayerWithCadRowsMovesThemWithTheirVersions) {
  struct Recorder : vyr::sqlserver::MssSaveRunner {
    std::vector<std::string> sql;
    int run(const U& text, int, const std::vector<int64_t>&, std::vector<std::pair<int64_t, int64_t>>* rows) override {
      sql.push_back(N(text.c_str()));
      if (rows && sql.back().rfind("SELECT DISTINCT s.state_id", 0) == 0) rows->push_back({9, 4});
      return 0;
    }
  } recorder;
  vyr::sqlserver::MssSaveTarget x;
  x.t = {u"[gisdb].[EDITOR1].[PARCELS]", u"[gisdb].[EDITOR1].[a12]", u"[gisdb].[EDITOR1].[d12]", u"[OBJECTID]",
         vyr::sqlserver::db_make_state_lineages_table_name(inst_), u"[gisdb].[EDITOR1].[VYR_GEOMETRY5]"};
  x.orphan_cad_rows = [&] {
    recorder.sql.push_back("orphan CAD rows");
    return 0;
  };
  x.table = u"gisdb.EDITOR1.PARCELS";
  x.rowid_column = u"OBJECTID";
  x.states = states_;
  x.versions = versions_;
  x.modified = modified_;
  x.lineage = lineage_;
  x.columns = {u"OBJECTID", u"NAME"};
  x.registration_id = 12;
  x.state = 7;
  x.lineage_name = 3;
  ASSERT_EQ(vyr::sqlserver::db_save_to_base_steps(inst_, x, recorder), 0);
  const std::vector<std::string> heads = {
      "SELECT DISTINCT s.state_id",
      "INSERT INTO [gisdb].[EDITOR1].[d12] (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) SELECT DISTINCT 9,",
      "INSERT INTO [gisdb].[EDITOR1].[d12] (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) SELECT DISTINCT -1, v.",
      "INSERT INTO [gisdb].[EDITOR1].[a12] ([OBJECTID],[NAME],VYR_STATE_ID) SELECT v.[OBJECTID],v.[NAME],9 FROM",
      "INSERT INTO [gisdb].[EDITOR1].[VYR_GEOMETRY5] (GEOMETRY_ID,VYR_STATE_ID,CAD) SELECT g.GEOMETRY_ID,9,g.CAD",
      "INSERT INTO [gisdb].[EDITOR1].[d12] (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) SELECT DISTINCT -1,t.",
      "INSERT INTO [gisdb].[EDITOR1].[d12] (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) SELECT DISTINCT 0,",
      "DELETE FROM [gisdb].[EDITOR1].[PARCELS] WHERE",
      "orphan CAD rows",
      "INSERT INTO [gisdb].[EDITOR1].[PARCELS]  SELECT i.[OBJECTID],i.[NAME] FROM (SELECT /* Wendal VERSION INSERT",
      "INSERT INTO [gisdb].[EDITOR1].[VYR_GEOMETRY5](GEOMETRY_ID,VYR_STATE_ID,CAD) SELECT g.GEOMETRY_ID,0,g.CAD FROM "
      "[gisdb].[EDITOR1].[VYR_GEOMETRY5] g INNER JOIN (SELECT /* Wendal VERSION INSERT",
      "UPDATE B SET [NAME] = V__12.[NAME] FROM",
      "UPDATE geometry SET geometry.CAD=g.CAD FROM",
      "WITH geom_temp (objectid, vyr_state_id) AS (SELECT /* Wendal DIFF_UPDATE",
      "INSERT INTO [gisdb].[EDITOR1].[PARCELS]  SELECT u.[OBJECTID],u.[NAME] FROM (SELECT /* Wendal DIFF_UPDATE",
      "INSERT INTO [gisdb].[EDITOR1].[VYR_GEOMETRY5](GEOMETRY_ID,VYR_STATE_ID,CAD) SELECT g.GEOMETRY_ID,0,g.CAD FROM "
      "[gisdb].[EDITOR1].[VYR_GEOMETRY5] g INNER JOIN (SELECT /* Wendal DIFF_UPDATE",
      "SELECT s.state_id,s.lineage_name FROM",
      "DELETE FROM [gisdb].[EDITOR1].[a12] WHERE VYR_STATE_ID IN",
      "DELETE FROM [gisdb].[EDITOR1].[d12] WHERE DELETED_AT IN",
  };
  ASSERT_EQ(recorder.sql.size(), heads.size());
  std::string all;
  for (size_t i = 0; i < heads.size(); ++i) {
    EXPECT_EQ(recorder.sql[i].substr(0, heads[i].size()), heads[i]) << "statement " << i;
    if (i != 8) all += recorder.sql[i] + "\n";
  }
  // The rows and CAD rows of copies kept by an earlier save stay where they are.
  for (size_t i : {9, 10, 11, 12, 14, 15})
    EXPECT_NE(recorder.sql[i].find(" NOT EXISTS (SELECT * FROM [gisdb].[EDITOR1].[d12] p WHERE p.VYR_STATE_ID = -1 "
                                   "AND p.VYR_DELETES_ROW_ID = "),
              std::string::npos)
        << "statement " << i;
  EXPECT_NE(recorder.sql[13].find(" g INNER JOIN geom_temp ON g.geometry_id = objectid AND  g.VYR_STATE_ID = 0 AND "),
            std::string::npos);
  std::string why;
  EXPECT_TRUE(msstest::tsql_grammar_accepts(all, dir_, &why)) << why;
}

// A binary layer: the shapes of the business rows the lineage deleted or updated and of
// its adds rows are logged before the save; after its last step the features and grid
// rows that no row uses any more go, in the same unit of work, and the log after them.
TEST_F(MssSaveToBase, ABinaryLayersUnusedFeaturesGoAfterTheSave) {
  DB_SERVER_CONFIG config{};
  config.maxstandalonelogs = 3;
  inst_->server_config = &config;
  inst_->vyr_id = 42;
  ASSERT_EQ(DB_log_init(inst_), 0);
  inst_->log_state->catalogue_checked = 1;
  inst_->role_cache.push_back({u"gisdb", {}, 0});
  ASSERT_EQ(db_layer_cache_init(inst_, 8), 0);
  QO_LAYER layer{};
  layer.layer_id = 5;
  layer.eflags = 0x1000000;  // the engine's binary feature tables
  std::copy_n(u"gisdb", 5, layer.database_name);
  std::copy_n(u"EDITOR1", 7, layer.owner);
  std::copy_n(u"PARCELS", 7, layer.table_name);
  std::copy_n(u"SHAPE", 5, layer.spatial_column);
  QO_LAYER* cached = nullptr;
  ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &layer, &cached, LAYER_STORE_ADD), 0);
  reg_.object_flags |= DB_REG_LAYER;
  const std::string lineage =
      "SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = 3 AND l.lineage_id <= 7";
  odbc_.expect(
      "SELECT logfile_name, logfile_id, logfile_data_id,             registration_id, flags, session_tag, column_name "
      "FROM gisdb.EDITOR1.VYR_logfiles WHERE logfile_name = ?");
  odbc_.binds({"XX00000042_0"});
  for (const char* c : {"logfile_name", "logfile_id", "logfile_data_id", "registration_id", "flags", "session_tag",
                        "column_name"})
    odbc_.column(c, SQL_WVARCHAR, 255, 0, true);
  odbc_.expect("{? = call gisdb.vyr.VYR_logfile_pool_get_id (?, ?, ?)}");
  odbc_.binds({"<out>", "42", "1", "0"});
  odbc_.output(1, "4");
  const std::string put = "INSERT INTO gisdb.vyr.VYR_logpool_4 (logfile_data_id, vyr_row_id) SELECT 2147483646, v.id FROM ";
  const std::string unseen =
      " v WHERE v.id > 0 AND NOT EXISTS (SELECT 1 FROM gisdb.vyr.VYR_logpool_4 WHERE logfile_data_id = 2147483646 AND "
      "vyr_row_id = v.id)";
  odbc_.expect((put + "(SELECT DISTINCT b.[SHAPE] AS id FROM [gisdb].[EDITOR1].[PARCELS] b WHERE b.[OBJECTID] IN "
                "(SELECT DISTINCT VYR_DELETES_ROW_ID FROM [gisdb].[EDITOR1].[d12] WHERE  DELETED_AT IN (" + lineage +
                ")) AND b.[SHAPE] IS NOT NULL)" + unseen)
                   .c_str());
  odbc_.row_count(2);
  odbc_.expect((put + "(SELECT DISTINCT SHAPE AS id FROM [gisdb].[EDITOR1].[a12] WHERE (VYR_STATE_ID IN (" + lineage +
                ") AND [SHAPE] IS NOT NULL))" + unseen)
                   .c_str());
  odbc_.row_count(1);
  const auto sql = statements();
  expect_upto(sql.size() - 1);
  odbc_.expect(
      "DELETE FROM gisdb.EDITOR1.f5 FROM gisdb.EDITOR1.f5 WITH (index (f5_pk)) INNER JOIN gisdb.vyr.VYR_logpool_4   ON "
      "gisdb.EDITOR1.f5.fid = vyr_row_id WHERE logfile_data_id = ? AND  NOT EXISTS (SELECT SHAPE FROM "
      "gisdb.EDITOR1.PARCELS WHERE   gisdb.EDITOR1.PARCELS.SHAPE = gisdb.EDITOR1.f5.fid) AND NOT EXISTS (SELECT SHAPE "
      "FROM gisdb.EDITOR1.a12 WHERE gisdb.EDITOR1.a12.SHAPE = gisdb.EDITOR1.f5.fid) ");
  odbc_.binds({"2147483646"});
  odbc_.row_count(2);
  odbc_.expect(
      "DELETE gisdb.EDITOR1.s5 FROM gisdb.vyr.VYR_logpool_4 INNER LOOP JOIN gisdb.EDITOR1.s5 ON sp_fid = vyr_row_id   "
      "WHERE  logfile_data_id = ? AND NOT EXISTS (SELECT fid FROM gisdb.EDITOR1.f5 WHERE gisdb.EDITOR1.f5.fid = "
      "gisdb.EDITOR1.s5.sp_fid) ");
  odbc_.binds({"2147483646"});
  odbc_.expect("DELETE FROM gisdb.vyr.VYR_logpool_4");
  odbc_.expect("{call gisdb.vyr.VYR_logfile_pool_release_id (?)}");
  odbc_.binds({"4"});
  const auto before = odbc_.counts();
  ASSERT_EQ(DB_registered_table_save_to_base(inst_, &reg_, 7, 0, &lq_, u"ignored", 0), 0);
  // The log's ids go through a connection of their own; the save's work stays open.
  EXPECT_TRUE(inst_->trans_active);
  EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks);
  inst_->server_config = nullptr;
}

// The lineage's text is written here again from its values; a record for another state
// than the one saved is refused before anything runs.
TEST_F(MssSaveToBase, ARecordOfAnotherStateIsRefused) {
  DB_LINEAGE_SUBQUERY other = lq_;
  other.high_id = 8;
  EXPECT_EQ(DB_registered_table_save_to_base(inst_, &reg_, 7, 0, &other, nullptr, 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(odbc_.counts().executes, 0);
}

// A table with a raster column and an XML column: before the save the raster ids and
// the documents of the business rows the lineage deleted or replaced and of its adds
// rows are logged; after its last step the rasters and documents no row holds go, in the
// caller's unit of work, each log after its clean-up. A failure of any of these rolls
// the save back, deletes every log made so far and keeps the first failure's error.
TEST_F(MssSaveToBase, UnusedRastersAndDocumentsGoAfterTheSave) {
  logs_on();
  inst_->common.hooks.column_defs_hook = &side_columns;
  extra() = {"image", "DOC"};
  reg_.object_flags |= DB_REG_RASTER | DB_REG_XML;
  const std::string L =
      "SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = 3 AND l.lineage_id <= 7";
  const struct {
    const char* fail_at;
    const char* text;
  } cases[] = {
      {"", nullptr},
      {"raster log", "Error adding base table rows to raster logfile."},
      {"xml log of base rows", "Error adding base table rows to xml logfiles."},
      {"xml log of adds rows", "Error adding base table rows to xml logfiles."},
      {"orphan rasters", "DB_rastercolumn_delete_orphan_rasters_by_log error -51"},
      {"orphan documents", "Error when deleting orphan xml docs from the [gisdb].[EDITOR1].[vyr_xml_doc3] table."},
  };
  int64_t data_id = 2147483646;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fail_at);
    const std::string fail_at = c.fail_at;
    const std::string raster_data = std::to_string(data_id--);
    std::string doc_data;
    // Which logs exist when the run ends.
    bool raster_log = true, doc_log = false, went_on = false;
    expect_raster_column();
    expect_log_made();
    if (step("raster log",
             log_fill(raster_data,
                      "SELECT DISTINCT r.raster_id AS id FROM (SELECT b.[image] AS raster_id FROM "
                      "[gisdb].[EDITOR1].[PARCELS] b WHERE b.[OBJECTID]  IN (SELECT DISTINCT VYR_DELETES_ROW_ID       "
                      "FROM [gisdb].[EDITOR1].[d12]       WHERE DELETED_AT IN (" + L + ")) AND   b.[image] IS NOT NULL "
                      "UNION SELECT a.[image] FROM [gisdb].[EDITOR1].[a12] a WHERE VYR_STATE_ID IN (" + L + ") AND   "
                      "a.[image] IS NOT NULL) r"),
             fail_at)) {
      expect_xml_columns({"DOC"});
      expect_log_made();
      doc_log = true;
      doc_data = std::to_string(data_id--);
      went_on = step("xml log of base rows",
                     log_fill(doc_data, "SELECT DISTINCT b.[DOC] AS id FROM [gisdb].[EDITOR1].[PARCELS] b WHERE "
                                        "(b.[OBJECTID] IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM "
                                        "[gisdb].[EDITOR1].[d12] WHERE DELETED_AT IN (" + L + ")) AND b.[DOC] IS NOT NULL)"),
                     fail_at) &&
                step("xml log of adds rows",
                     log_fill(doc_data, "SELECT DISTINCT [DOC] AS id FROM [gisdb].[EDITOR1].[a12] WHERE (VYR_STATE_ID "
                                        "IN (" + L + ") AND [DOC] IS NOT NULL)"),
                     fail_at);
    }
    if (went_on) {
      expect_upto(statements().size() - 1);
      const bool rasters_done = expect_orphan_rasters(raster_data, fail_at);
      expect_log_deleted();
      raster_log = false;
      if (rasters_done && step("orphan documents", orphan_documents("DOC", 3, doc_data), fail_at)) {
        expect_log_deleted();
        doc_log = false;
      }
    }
    // After a failure the logs left go as they leave scope: the XML log first.
    if (doc_log) expect_log_deleted();
    if (raster_log) expect_log_deleted();
    const auto before = odbc_.counts();
    const int rc = DB_registered_table_save_to_base(inst_, &reg_, 7, 0, &lq_, u"ignored", 0);
    const auto after = odbc_.counts();
    if (!c.text) {
      ASSERT_EQ(rc, 0) << vyr::core::narrow(inst_->common.xerr.message);
      EXPECT_EQ(after.rollbacks, before.rollbacks);
      EXPECT_TRUE(inst_->trans_active) << "the save's work stays the caller's";
      EXPECT_NE(odbc_.params_log().find("1=11;"), std::string::npos) << "the unused raster deleted";
      continue;
    }
    EXPECT_EQ(rc, QO_DB_IO_ERROR);
    EXPECT_EQ(after.rollbacks, before.rollbacks + 1);
    EXPECT_EQ(inst_->common.xerr.dbms_code, 8152) << "the first failure, after the logs' deletion";
    EXPECT_NE(log_text().find(c.text), std::string::npos) << log_text();
  }
}

}  // namespace
