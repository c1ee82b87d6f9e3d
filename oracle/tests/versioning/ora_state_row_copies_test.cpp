// Chosen rows moved between states or taken back, over the scripted client: a state's
// edits of the rows undone, each row's newest edit in a lineage undone through the
// connection's temporary table, and a source state's rows copied into a target state.
// The temporary log files are answered by a small model of the owner's log-file
// catalogue and data table, which also shows that none is left behind, after a failure
// too; every other statement is asserted with its values.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "ora_log_model.h"
#include "raster_store/ora_raster_column.h"
#include "vyr/common/raster_cache.h"
#include "logfile/ora_log.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/state_rows.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
namespace ora_state_row_copies_test {

using testing::OraInstanceTest;

class OraStateRowCopiesTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.common.backend = services();
    inst.current_user = u"GIS";
    inst.admin_schema = u"VYR";
    inst.own_vyr_id = inst.vyr_id_in_effect = 1234;
    config = DB_SERVER_CONFIG{};
    inst.config = &config;
    ASSERT_EQ(DB_log_init(&inst), 0);
    reg.registration_id = 7;
    reg.object_flags = 0x1 | 0x2 | 0x8;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    model_logs();
  }
  void TearDown() override {
    db_log_state_free(&inst);
    vyr::common::db_dbtune_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  void model_logs() { logs.install(script); }
  void next() {
    EXPECT_EQ(script.faults(), "");
    script.reset();
    vyr_xerr_clear(&inst.common.xerr);
    model_logs();  // a reset drops the model with the rest
  }
  // The temporary table's drop: its object, the DROP, the metadata row and no sequence.
  void temporary_table_dropped() {
    script.expect("truncate table GIS.VYRTEMP7_1234 drop storage");
    script.describe_object("GIS.VYRTEMP7_1234", OCI_PTYPE_TABLE, 6001);
    script.expect("drop table GIS.VYRTEMP7_1234");
    script.expect("DELETE FROM USER_SDO_GEOM_METADATA WHERE table_name = :table_name");
    script.binds({":table_name 1/26=VYRTEMP7_1234"});
    script.expect("SELECT COUNT(*) FROM ALL_SEQUENCES WHERE sequence_owner = :owner AND sequence_name = :sequence_name");
    script.binds({":owner 1/6=GIS; :sequence_name 1/16=SEQ_6001"});
    script.row({"0"});
  }
  DB_SERVER_CONFIG config;
  DB_REGINFO reg{};
  testing::LogModel logs;
};

const char kAddsRemoval[] =
    "DELETE FROM GIS.A7 WHERE  VYR_STATE_ID = 9 AND OBJECTID IN (SELECT vyr_row_id FROM   GIS.vyr_logfile_data  WHERE "
    "logfile_data_id = 41) ";
const char kDeletesRemoval[] =
    "DELETE FROM GIS.D7 WHERE  DELETED_AT = 9 AND VYR_DELETES_ROW_ID IN (SELECT vyr_row_id FROM   "
    "GIS.vyr_logfile_data WHERE logfile_data_id = 41)";

// The state's adds rows of the ids and the deletes it made of them go, through the log
// of the ids; the log is gone after.
TEST_F(OraStateRowCopiesTest, RestoringRowsUndoesTheStatesEdits) {
  script.expect(kAddsRemoval);
  script.expect(kDeletesRemoval);
  const int64_t ids[] = {5, 6};
  EXPECT_EQ(DB_registered_table_restore_rows(&inst, &reg, 9, ids, 2), 0);
  EXPECT_EQ(logs.ids["41"], std::vector<std::string>{"[5,6]"});
  EXPECT_TRUE(logs.catalogue.empty());
  next();
  // A failed removal of deletes rows: the adds removal is rolled back with it, the code
  // mapped, the log deleted.
  for (const auto& c : {std::pair{942, QO_TABLE_NOEXIST}, std::pair{60, QO_DB_IO_ERROR}}) {
    logs.next_id = 41;
    script.expect(kAddsRemoval);
    script.expect(kDeletesRemoval);
    script.fail(c.first, "ORA-0: failure");
    EXPECT_EQ(DB_registered_table_restore_rows(&inst, &reg, 9, ids, 2), c.second);
    EXPECT_NE(script.transactions().find("rollback"), std::string::npos);
    EXPECT_TRUE(logs.catalogue.empty());
    next();
  }
}

// Each row's newest adds row and newest delete entry in the lineage, gathered in the
// connection's temporary table by ROWID, are removed; the table is dropped after, and
// after a failure as well.
TEST_F(OraStateRowCopiesTest, RestoringFromTheLineageUndoesEachRowsNewestEdit) {
  const std::string lineage =
      "SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :source_lineage_name AND l.lineage_id <= "
      ":source_state_id";
  const std::string M = "SELECT vyr_row_id FROM GIS.vyr_logfile_data  WHERE logfile_data_id = :logfile_data_id";
  const std::string fill =
      "INSERT INTO GIS.vyrtemp7_1234 (SELECT a.OBJECTID, a.VYR_STATE_ID, a.ROWID  FROM GIS.A7 a,  (SELECT OBJECTID, "
      "MAX(VYR_STATE_ID) AV_ST   FROM GIS.A7   WHERE OBJECTID IN ( " + M + " ) AND   VYR_STATE_ID IN ( " + lineage +
      " )   GROUP BY OBJECTID) AV_   WHERE a.OBJECTID = AV_.OBJECTID AND a.VYR_STATE_ID = AV_.AV_ST  UNION ALL  SELECT "
      "d.VYR_DELETES_ROW_ID, d.DELETED_AT, d.ROWID  FROM GIS.D7 d,  (SELECT VYR_DELETES_ROW_ID, MAX(DELETED_AT) DV_ST   "
      "FROM GIS.D7   WHERE VYR_DELETES_ROW_ID IN ( " + M + " ) AND   DELETED_AT IN ( " + lineage +
      " )   GROUP BY VYR_DELETES_ROW_ID) DV_  WHERE d.VYR_DELETES_ROW_ID = DV_.VYR_DELETES_ROW_ID and d.DELETED_AT = "
      "DV_.DV_ST)";
  const std::string newest =
      "SELECT TT.ORA_ROWID FROM GIS.vyrtemp7_1234 TT, (SELECT OBJECTID, MAX(VYR_STATE_ID) T_ST  FROM GIS.vyrtemp7_1234 "
      "GROUP BY OBJECTID) T_ WHERE TT.OBJECTID = T_.OBJECTID AND TT.VYR_STATE_ID = T_.T_ST";
  const int64_t ids[] = {5};
  // A raster column's ids are restored with their rows: the same statements.
  DB_REGINFO plain = reg, rasters = reg;
  rasters.object_flags |= 0x40;
  for (const auto& [fails, table] : {std::pair{false, &plain}, std::pair{true, &plain}, std::pair{false, &rasters}}) {
    SCOPED_TRACE(fails ? "the fill fails" : table == &rasters ? "a raster table" : "whole");
    logs.next_id = 41;
    script.expect(
        "CREATE GLOBAL TEMPORARY TABLE GIS.vyrtemp7_1234  ON COMMIT PRESERVE ROWS AS SELECT OBJECTID, VYR_STATE_ID, "
        "ROWID ORA_ROWID FROM GIS.A7 WHERE 1 = 2");
    script.expect(fill.c_str());
    script.binds({":source_state_id 6/22=9; :source_lineage_name 6/22=3; :logfile_data_id 3/4=41"});
    if (fails) {
      script.fail(1652, "ORA-01652: unable to extend temp segment");
    } else {
      script.expect(("DELETE FROM GIS.A7 WHERE ROWID IN ( " + newest + " )").c_str());
      script.expect(("DELETE FROM GIS.D7 WHERE ROWID IN ( " + newest + " )").c_str());
    }
    temporary_table_dropped();
    EXPECT_EQ(DB_registered_table_restore_rows_from_lineage_by_rowid(&inst, table, 9, 3, ids, 1),
              fails ? QO_DB_IO_ERROR : 0);
    EXPECT_EQ(inst.common.xerr.dbms_code, fails ? 1652 : 0);
    EXPECT_TRUE(logs.catalogue.empty());
    next();
  }
  // A table an earlier call left behind (ORA-955): dropped, made again, and the restore
  // goes on.
  logs.next_id = 41;
  const char* create =
      "CREATE GLOBAL TEMPORARY TABLE GIS.vyrtemp7_1234  ON COMMIT PRESERVE ROWS AS SELECT OBJECTID, VYR_STATE_ID, "
      "ROWID ORA_ROWID FROM GIS.A7 WHERE 1 = 2";
  script.expect(create);
  script.fail(955, "ORA-00955: name is already used by an existing object");
  temporary_table_dropped();
  script.expect(create);
  script.expect(fill.c_str());
  script.binds({":source_state_id 6/22=9; :source_lineage_name 6/22=3; :logfile_data_id 3/4=41"});
  script.expect(("DELETE FROM GIS.A7 WHERE ROWID IN ( " + newest + " )").c_str());
  script.expect(("DELETE FROM GIS.D7 WHERE ROWID IN ( " + newest + " )").c_str());
  temporary_table_dropped();
  EXPECT_EQ(DB_registered_table_restore_rows_from_lineage_by_rowid(&inst, &reg, 9, 3, ids, 1), 0);
  EXPECT_TRUE(logs.catalogue.empty());
  next();
}

// The ids the source state has go to a working log; the target's own versions of them
// go, the versions it still sees are hidden, and the source's versions come in under
// the target state, each selection limited to the working log's ids.
TEST_F(OraStateRowCopiesTest, CopiedRowsLookInTheTargetAsInTheSource) {
  const std::u16string source = u"SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 3 AND l.lineage_id <= 9";
  const std::u16string target = u"SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 4 AND l.lineage_id <= 12";
  std::vector<std::string> copies;
  std::vector<std::map<std::string, std::string>> copy_binds;
  script.model([](const std::string& sql, std::vector<std::string>*) {
                 return sql.rfind("INSERT INTO GIS.A7", 0) == 0 || sql.rfind("INSERT INTO GIS.D7", 0) == 0;
               },
               [&](vyr::oci::ScriptedCall& c) {
                 copies.push_back(c.sql);
                 copy_binds.push_back(c.bound);
               });
  script.expect("SELECT * FROM \"GIS\".\"A7\"");
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  script.column("NAME", SQLT_CHR, 40);
  script.column("VYR_STATE_ID", SQLT_NUM, 22, 38, 0, false);
  script.expect(
      "DELETE FROM GIS.A7 WHERE  VYR_STATE_ID = 12 AND OBJECTID IN (SELECT l.vyr_row_id FROM   GIS.vyr_logfile_data l  "
      "WHERE  l.logfile_data_id = 42) ");
  const int64_t ids[] = {5, 6};
  EXPECT_EQ(DB_registered_table_copy_state_rows(&inst, &reg, 9, source.c_str(), 3, 12, target.c_str(), 4, ids, 2), 0);
  // The working log: the source's rows among the given ids (log 41).
  ASSERT_EQ(logs.selects.size(), 1u);
  EXPECT_EQ(logs.selects[0].rfind("INSERT INTO GIS.vyr_logfile_data (logfile_data_id,vyr_row_id) SELECT DISTINCT /*+ "
                                  "USE_CONCAT */ :logfile_data_id,  OBJECTID FROM (SELECT /*+  */ 0 VYR_STATE_ID,"
                                  "b.OBJECTID /* Wendal NORMAL_FILTER_INSERT_SL_JOIN */",
                                  0),
            0u)
      << logs.selects[0];
  EXPECT_NE(logs.selects[0].find("SL.lineage_name = 3 AND SL.lineage_id <= 9"), std::string::npos);
  EXPECT_EQ(logs.select_binds[0][":LF_DATA_ID"], "41");
  EXPECT_EQ(logs.select_binds[0][":LOGFILE_DATA_ID"], "42");
  // Hidden in the target, then copied from the source, both through the working log.
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].rfind("INSERT INTO GIS.D7 (DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) SELECT /*+  */  "
                            "12,PARCELS.OBJECTID,PARCELS.VYR_STATE_ID FROM (SELECT /*+  */ 0 VYR_STATE_ID,b.OBJECTID",
                            0),
            0u)
      << copies[0];
  EXPECT_NE(copies[0].find("SL.lineage_name = 4 AND SL.lineage_id <= 12"), std::string::npos);
  EXPECT_EQ(copies[1].rfind("INSERT INTO GIS.A7 SELECT /*+  */ PARCELS.* FROM   (SELECT /*+  */ b.OBJECTID,b.NAME,12 ",
                            0),
            0u)
      << copies[1];
  EXPECT_NE(copies[1].find("SELECT a.OBJECTID,a.NAME,12 FROM"), std::string::npos) << copies[1];
  EXPECT_NE(copies[1].find("SL.lineage_name = 3 AND SL.lineage_id <= 9"), std::string::npos);
  for (const auto& b : copy_binds) EXPECT_EQ(b.at(":LF_DATA_ID"), "42");
  EXPECT_TRUE(logs.catalogue.empty());
  next();
}

// A LONG RAW column: the copies take a placeholder (HEXTORAW('00'), the column being NOT
// NULL), then the source's value of each row, read through the working log, is written
// into the target's copy.
TEST_F(OraStateRowCopiesTest, CopiedRowsTakeTheirLongRawValues) {
  const std::u16string source = u"SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 3 AND l.lineage_id <= 9";
  const std::u16string target = u"SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 4 AND l.lineage_id <= 12";
  std::vector<std::string> copies;
  script.model([](const std::string& sql, std::vector<std::string>*) {
                 return sql.rfind("INSERT INTO GIS.A7", 0) == 0 || sql.rfind("INSERT INTO GIS.D7", 0) == 0;
               },
               [&](vyr::oci::ScriptedCall& c) { copies.push_back(c.sql); });
  std::string values_read;
  script.model(
      [](const std::string& sql, std::vector<std::string>* columns) {
        if (sql.rfind("SELECT PARCELS.PHOTO,PARCELS.OBJECTID FROM  (SELECT /*+  */ b.PHOTO,b.OBJECTID", 0) != 0)
          return false;
        *columns = {"PHOTO", "OBJECTID"};
        return true;
      },
      [&](vyr::oci::ScriptedCall& c) {
        values_read = c.value(":lf_data_id");
        c.rows.push_back({"pic", "5"});
      });
  script.expect("SELECT * FROM \"GIS\".\"A7\"");
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  script.column("PHOTO", SQLT_LBI, 0, 0, 0, false);
  script.column("VYR_STATE_ID", SQLT_NUM, 22, 38, 0, false);
  script.expect("SELECT PHOTO FROM GIS.A7");
  script.column("PHOTO", SQLT_LBI, 0);
  script.expect(
      "DELETE FROM GIS.A7 WHERE  VYR_STATE_ID = 12 AND OBJECTID IN (SELECT l.vyr_row_id FROM   GIS.vyr_logfile_data l  "
      "WHERE  l.logfile_data_id = 42) ");
  script.expect("UPDATE GIS.A7 SET PHOTO = :1 WHERE OBJECTID = :vyr_rowid AND VYR_STATE_ID = :state_id");
  script.binds({"#1 24/3=x'706963'; #2 3/8=5; #3 6/22=12"});
  const int64_t ids[] = {5};
  EXPECT_EQ(DB_registered_table_copy_state_rows(&inst, &reg, 9, source.c_str(), 3, 12, target.c_str(), 4, ids, 1), 0);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_NE(copies[1].find("SELECT /*+  */ b.OBJECTID,HEXTORAW('00'),12 "), std::string::npos) << copies[1];
  EXPECT_EQ(values_read, "42");
  EXPECT_TRUE(logs.catalogue.empty());
  // The modelled read's pieces are the model's (no script names them): the value they
  // gave is the UPDATE's bind above.
  EXPECT_EQ(script.faults(), "");
  script.discard();
  vyr_xerr_clear(&inst.common.xerr);
  model_logs();
}

// A binary layer's table: the shapes of the state's removed adds rows are logged before
// the rows go, and afterwards the feature and grid rows only they referenced are
// deleted, limited to the log's ids and kept while the base table or another adds row
// holds them; then the shape log goes too.
TEST_F(OraStateRowCopiesTest, RestoredRowsTakeTheShapesOnlyTheyHeld) {
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  QO_LAYER l{};
  l.layer_id = 3;
  l.eflags = 0x1000000;  // binary storage
  vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  ASSERT_EQ(db_coordref_create_with_text(&l.coordref, 1024), 0);
  QO_LAYER* cached = nullptr;
  ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
  db_coordref_free_with_text(l.coordref);
  reg.object_flags |= 0x4;
  script.expect(kAddsRemoval);
  script.expect(kDeletesRemoval);
  for (const char* t : {"DELETE FROM F3 WHERE fid", "DELETE FROM S3 WHERE sp_fid"}) {
    script.expect((std::string(t) + " IN (SELECT vyr_row_id FROM GIS.vyr_logfile_data WHERE logfile_data_id = "
                   ":logfile_data_id) AND NOT EXISTS (SELECT SHAPE FROM GIS.PARCELS WHERE GIS.PARCELS.SHAPE = " +
                   (t[12] == 'F' ? "F3.fid" : "S3.sp_fid") + ") AND  NOT EXISTS (SELECT SHAPE FROM GIS.A7 WHERE "
                   "GIS.A7.SHAPE = " + (t[12] == 'F' ? "F3.fid" : "S3.sp_fid") + ")").c_str());
    script.binds({":logfile_data_id 3/4=42"});
  }
  const int64_t ids[] = {5, 6};
  EXPECT_EQ(DB_registered_table_restore_rows(&inst, &reg, 9, ids, 2), 0);
  // The shapes of the state's rows of those ids, logged before the rows went.
  ASSERT_EQ(logs.selects.size(), 1u);
  EXPECT_EQ(logs.selects[0],
            "INSERT INTO GIS.vyr_logfile_data (logfile_data_id,vyr_row_id) SELECT DISTINCT /*+ USE_CONCAT */ "
            ":logfile_data_id,  SHAPE FROM GIS.A7 t WHERE VYR_STATE_ID = 9 AND SHAPE IS NOT NULL AND OBJECTID IN "
            "(SELECT vyr_row_id FROM   GIS.vyr_logfile_data  WHERE  logfile_data_id = :lf_data_id) ");
  EXPECT_EQ(logs.select_binds[0][":LF_DATA_ID"], "41");
  EXPECT_EQ(logs.select_binds[0][":LOGFILE_DATA_ID"], "42");
  EXPECT_TRUE(logs.catalogue.empty());
  next();
  db_layer_cache_free(&inst);
}

// An XML table's restored rows: after the rows, the documents no base or adds row holds
// any more go; a failing clean-up takes the rows back.
TEST_F(OraStateRowCopiesTest, RestoredRowsTakeTheDocumentsNoRowHolds) {
  reg.object_flags |= 0x2000;
  const char* kColumns = "SELECT column_id, column_name FROM VYR.vyr_xml_columns WHERE registration_id = :registration_id";
  const char* kOrphans =
      "DELETE FROM GIS.vyr_xml_doc3 WHERE NOT EXISTS (SELECT BODY FROM GIS.PARCELS WHERE GIS.PARCELS.BODY = "
      "GIS.vyr_xml_doc3.VYR_XML_ID) AND  NOT EXISTS (SELECT BODY FROM GIS.A7 WHERE GIS.A7.BODY = "
      "GIS.vyr_xml_doc3.VYR_XML_ID)";
  const int64_t ids[] = {5, 6};
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failing" : "");
    logs.next_id = 41;
    script.expect(kAddsRemoval);
    script.expect(kDeletesRemoval);
    script.expect(kColumns);
    script.binds({":registration_id 3/4=7"});
    script.column("COLUMN_ID", SQLT_NUM, 22);
    script.column("COLUMN_NAME", SQLT_CHR, 64);
    script.row({"3", "BODY"});
    script.expect(kOrphans);
    if (fails) script.fail(60, "ORA-00060: deadlock detected");
    EXPECT_EQ(DB_registered_table_restore_rows(&inst, &reg, 9, ids, 2), fails ? QO_DB_IO_ERROR : 0);
    EXPECT_EQ(script.transactions().find("rollback") != std::string::npos, fails) << script.transactions();
    EXPECT_TRUE(logs.catalogue.empty());
    next();
  }
}

// A raster column kept in block tables: the rasters of the state's adds rows of the ids
// are logged before the rows go, and afterwards a logged raster no row names any more
// goes while one still held stays, in the caller's transaction (nothing commits); a
// failure rolls back and leaves no log.
TEST_F(OraStateRowCopiesTest, RestoredRowsTakeTheRastersNoRowHolds) {
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  QO_RASTERCOLUMN col{};
  col.rastercolumn_id = 5;
  vyr::core::wcopy(col.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
  vyr::core::wcopy(col.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(col.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
  col.rastercolumn_mask = 0x10000;
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &col, 1), 0);
  reg.object_flags |= 0x40;
  const int64_t ids[] = {5, 6};
  // Without the raster code's logs nothing is sent.
  EXPECT_EQ(DB_registered_table_restore_rows(&inst, &reg, 9, ids, 2), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(script.counts().executes, 0);
  next();
  inst.raster_log_state_rows = &db_rastercolumn_log_raster_ids_of_state;
  inst.raster_delete_logged = &db_rastercolumn_delete_logged_orphans;
  // Inside the server's write transaction, as the server calls it.
  inst.own_trans.user_transaction = 1;
  const struct {
    const char* what;
    bool held;
    bool fails;  // the deletes rows' removal fails
  } cases[] = {{"a raster no row holds", false, false}, {"a raster still held", true, false}, {"a failed step", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    logs.next_id = 41;
    logs.selects.clear();
    script.expect(kAddsRemoval);
    script.expect(kDeletesRemoval);
    if (c.fails) {
      script.fail(60, "ORA-00060: deadlock detected");
    } else {
      script.expect(
          "SELECT raster_id FROM GIS.VYR_RAS_5 WHERE raster_id IN (SELECT vyr_row_id FROM GIS.vyr_logfile_data WHERE "
          "logfile_data_id = :logfile_data_id) AND NOT EXISTS (SELECT IMG FROM GIS.PARCELS WHERE GIS.PARCELS.IMG = "
          "GIS.VYR_RAS_5.raster_id) AND NOT EXISTS (SELECT IMG FROM GIS.A7 WHERE GIS.A7.IMG = "
          "GIS.VYR_RAS_5.raster_id)");
      script.binds({":logfile_data_id 3/4=42"});
      script.column("RASTER_ID", SQLT_CHR, 40);
      if (!c.held) {
        script.row({"12"});
        script.expect(
            "SELECT rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, "
            "band_width, band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name FROM "
            "GIS.VYR_BND_5 WHERE raster_id = :raster_id ORDER BY rasterband_id");
        script.binds({":raster_id 3/4=12"});
        for (int i = 1; i <= 18; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 40);
        script.expect("DELETE FROM GIS.VYR_RAS_5 WHERE raster_id = :raster_id");
        script.binds({":raster_id 3/4=12"});
      }
    }
    EXPECT_EQ(DB_registered_table_restore_rows(&inst, &reg, 9, ids, 2), c.fails ? QO_DB_IO_ERROR : 0) << log_text();
    ASSERT_EQ(logs.selects.size(), 1u);
    EXPECT_EQ(logs.selects[0],
              "INSERT INTO GIS.vyr_logfile_data (logfile_data_id, vyr_row_id) SELECT /*+ USE_CONCAT */ "
              ":logfile_data_id, IMG FROM GIS.A7 t  WHERE VYR_STATE_ID = 9 AND IMG IS NOT NULL AND OBJECTID IN (SELECT "
              "vyr_row_id FROM GIS.vyr_logfile_data WHERE logfile_data_id = 41)");
    const std::string ends = script.transactions();
    EXPECT_EQ(ends.find("commit"), std::string::npos) << ends;
    EXPECT_EQ(ends.find("rollback") != std::string::npos, c.fails) << ends;
    EXPECT_TRUE(logs.catalogue.empty());
    next();
  }
  inst.own_trans.user_transaction = 0;
  db_rastercolumn_cache_free(&inst);
}

// An XML table's copied rows: the documents no row holds go only after the copies (a
// copy may hold a document the target's removed version held), in the copy's
// transaction; a failing clean-up takes the copy back.
TEST_F(OraStateRowCopiesTest, ACopysDocumentCleanUpComesAfterTheCopies) {
  reg.object_flags |= 0x2000;
  const std::u16string source = u"SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 3 AND l.lineage_id <= 9";
  const std::u16string target = u"SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 4 AND l.lineage_id <= 12";
  const int64_t ids[] = {5, 6};
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failing" : "");
    logs.next_id = 41;
    std::vector<std::string> order;
    script.model([](const std::string& sql, std::vector<std::string>*) {
                   return sql.rfind("INSERT INTO GIS.A7", 0) == 0 || sql.rfind("INSERT INTO GIS.D7", 0) == 0;
                 },
                 [&](vyr::oci::ScriptedCall&) { order.push_back("copy"); });
    script.expect("SELECT * FROM \"GIS\".\"A7\"");
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    script.column("BODY", SQLT_NUM, 22);
    script.column("VYR_STATE_ID", SQLT_NUM, 22, 38, 0, false);
    script.expect(
        "DELETE FROM GIS.A7 WHERE  VYR_STATE_ID = 12 AND OBJECTID IN (SELECT l.vyr_row_id FROM   GIS.vyr_logfile_data l  "
        "WHERE  l.logfile_data_id = 42) ");
    script.expect("SELECT column_id, column_name FROM VYR.vyr_xml_columns WHERE registration_id = :registration_id");
    script.binds({":registration_id 3/4=7"});
    script.column("COLUMN_ID", SQLT_NUM, 22);
    script.column("COLUMN_NAME", SQLT_CHR, 64);
    script.row({"3", "BODY"});
    const std::string orphans =
        "DELETE FROM GIS.vyr_xml_doc3 WHERE NOT EXISTS (SELECT BODY FROM GIS.PARCELS WHERE GIS.PARCELS.BODY = "
        "GIS.vyr_xml_doc3.VYR_XML_ID) AND  NOT EXISTS (SELECT BODY FROM GIS.A7 WHERE GIS.A7.BODY = "
        "GIS.vyr_xml_doc3.VYR_XML_ID)";
    script.model([&](const std::string& sql, std::vector<std::string>*) { return sql == orphans; },
                 [&](vyr::oci::ScriptedCall& c) {
                   order.push_back("orphans");
                   if (!fails) return;
                   c.error = 60;
                   c.error_message = "ORA-00060: deadlock detected";
                 });
    EXPECT_EQ(DB_registered_table_copy_state_rows(&inst, &reg, 9, source.c_str(), 3, 12, target.c_str(), 4, ids, 2),
              fails ? QO_DB_IO_ERROR : 0);
    EXPECT_EQ(order, (std::vector<std::string>{"copy", "copy", "orphans"}));
    const std::string ends = script.transactions();
    EXPECT_EQ(ends.find("rollback") != std::string::npos, fails) << ends;
    EXPECT_TRUE(logs.catalogue.empty());
    next();
  }
}

// A raster table's copied rows: the rasters of the target's versions about to go are
// logged first, and the logged rasters no row names are looked for only after the
// copies (a copy may name a raster the target's removed version named); the log goes.
TEST_F(OraStateRowCopiesTest, ACopysRasterCleanUpComesAfterTheCopies) {
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  QO_RASTERCOLUMN col{};
  col.rastercolumn_id = 5;
  vyr::core::wcopy(col.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
  vyr::core::wcopy(col.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(col.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
  col.rastercolumn_mask = 0x10000;
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &col, 1), 0);
  inst.raster_log_state_rows = &db_rastercolumn_log_raster_ids_of_state;
  inst.raster_delete_logged = &db_rastercolumn_delete_logged_orphans;
  reg.object_flags |= 0x40;
  const std::u16string source = u"SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 3 AND l.lineage_id <= 9";
  const std::u16string target = u"SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 4 AND l.lineage_id <= 12";
  const int64_t ids[] = {5, 6};
  logs.next_id = 41;
  std::vector<std::string> order;
  script.model([](const std::string& sql, std::vector<std::string>*) {
                 return sql.rfind("INSERT INTO GIS.A7", 0) == 0 || sql.rfind("INSERT INTO GIS.D7", 0) == 0;
               },
               [&](vyr::oci::ScriptedCall&) { order.push_back("copy"); });
  script.expect("SELECT * FROM \"GIS\".\"A7\"");
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  script.column("IMG", SQLT_NUM, 22);
  script.column("VYR_STATE_ID", SQLT_NUM, 22, 38, 0, false);
  script.expect(
      "DELETE FROM GIS.A7 WHERE  VYR_STATE_ID = 12 AND OBJECTID IN (SELECT l.vyr_row_id FROM   GIS.vyr_logfile_data l  "
      "WHERE  l.logfile_data_id = 42) ");
  const std::string orphans =
      "SELECT raster_id FROM GIS.VYR_RAS_5 WHERE raster_id IN (SELECT vyr_row_id FROM GIS.vyr_logfile_data WHERE "
      "logfile_data_id = :logfile_data_id) AND NOT EXISTS (SELECT IMG FROM GIS.PARCELS WHERE GIS.PARCELS.IMG = "
      "GIS.VYR_RAS_5.raster_id) AND NOT EXISTS (SELECT IMG FROM GIS.A7 WHERE GIS.A7.IMG = GIS.VYR_RAS_5.raster_id)";
  std::string orphans_log;
  script.model(
      [&](const std::string& sql, std::vector<std::string>* columns) {
        if (sql != orphans) return false;
        columns->push_back("RASTER_ID");
        return true;
      },
      [&](vyr::oci::ScriptedCall& c) {
        order.push_back("orphans");
        orphans_log = c.value(":logfile_data_id");
      });
  EXPECT_EQ(DB_registered_table_copy_state_rows(&inst, &reg, 9, source.c_str(), 3, 12, target.c_str(), 4, ids, 2), 0)
      << log_text();
  EXPECT_EQ(order, (std::vector<std::string>{"copy", "copy", "orphans"}));
  EXPECT_EQ(orphans_log, "43");
  bool logged = false;
  for (const std::string& sel : logs.selects)
    logged = logged || sel == "INSERT INTO GIS.vyr_logfile_data (logfile_data_id, vyr_row_id) SELECT /*+ USE_CONCAT */ "
                               ":logfile_data_id, IMG FROM GIS.A7 t  WHERE VYR_STATE_ID = 12 AND IMG IS NOT NULL AND "
                               "OBJECTID IN (SELECT vyr_row_id FROM GIS.vyr_logfile_data WHERE logfile_data_id = 42)";
  EXPECT_TRUE(logged) << "the target's rasters of the copied ids";
  EXPECT_TRUE(logs.catalogue.empty());
  next();
  db_rastercolumn_cache_free(&inst);
}

}  // namespace ora_state_row_copies_test
}  // namespace vyr::ora
