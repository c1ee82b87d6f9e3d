// The state-tree repair's shared routines and the clean-up of one table's delta rows,
// over the scripted client: id queries fetched 100 rows at a time (and the repair's
// statement prepared once for a loop over states), the lineage queries of duplicated
// rows, of the visible copies of listed rows and of redundant delete entries, one
// statement's failures reported, and the delete entries recreated for a row a state
// sees three times. Log files are answered by the small log-file model.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "logfile/ora_log.h"
#include "ora_log_model.h"
#include "raster_store/ora_raster_column.h"
#include "vyr/common/raster_cache.h"
#include "versioning/ora_mvdata_repair.h"
#include "versioning/ora_states.h"
#include "vyr/backend/logfile.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
namespace ora_mvdata_repair_test {

using testing::OraInstanceTest;

const char kL[] = "SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :bind_value2 AND "
                  "l.lineage_id <= :bind_value1";
const char kStateBinds[] = ":bind_value1 6/22=9; :bind_value2 6/22=3";

class OraMvdataRepairTest : public OraInstanceTest {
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
    logs.install(script);
  }
  void TearDown() override {
    db_versioning_free(&inst);
    db_log_state_free(&inst);
    vyr::common::db_dbtune_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  void next() {
    EXPECT_EQ(script.faults(), "");
    script.reset();
    vyr_xerr_clear(&inst.common.xerr);
    logs.install(script);
  }
  std::string query(int32_t kind, const DB_LOGFILE_INFO* log = nullptr) {
    VYRWCHAR* t = nullptr;
    EXPECT_EQ(S_build_lineage_query(&inst, &reg, u"GIS.PARCELS", u"GIS.A7", u"GIS.D7", kind, log, &t), 0);
    std::string out = t ? vyr::core::narrow(t) : "<null>";
    std::free(t);
    return out;
  }
  DB_SERVER_CONFIG config;
  DB_REGINFO reg{};
  testing::LogModel logs;
};

const std::string kDuplicates =
    std::string("SELECT V__7.OBJECTID,COUNT(V__7.OBJECTID) FROM (SELECT b.OBJECTID FROM GIS.PARCELS b WHERE NOT EXISTS "
                "(SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID FROM GIS.D7 WHERE DELETED_AT IN (") +
    kL +
    ") AND b.OBJECTID = VYR_DELETES_ROW_ID AND VYR_STATE_ID = 0) UNION ALL SELECT a.OBJECTID FROM GIS.A7 "
    "a,VYR.state_lineages sl WHERE NOT EXISTS (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,VYR_STATE_ID FROM GIS.D7 WHERE "
    "DELETED_AT IN (" + kL +
    ") AND a.OBJECTID = VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = VYR_STATE_ID) AND a.VYR_STATE_ID = sl.lineage_id AND "
    "sl.lineage_name = :bind_value2 AND sl.lineage_id <= :bind_value1) V__7 GROUP BY V__7.OBJECTID HAVING "
    "COUNT(V__7.OBJECTID) > 1";

std::string copies_of(const std::string& data_condition) {
  const std::string lf = "(SELECT /*+ USE_HASH (vyr_logfile_data) */ DISTINCT vyr_row_id FROM GIS.vyr_logfile_data" +
                         data_condition + ") LF_";
  return "SELECT V__7.OBJECTID,V__7.VYR_STATE_ID FROM (SELECT b.OBJECTID,0 VYR_STATE_ID FROM GIS.PARCELS b, " + lf +
         " WHERE b.OBJECTID NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID FROM GIS.D7 WHERE DELETED_AT IN (" + kL +
         ") AND VYR_STATE_ID = 0) AND LF_.vyr_row_id = b.OBJECTID UNION ALL SELECT a.OBJECTID,a.VYR_STATE_ID FROM GIS.A7 "
         "a,VYR.state_lineages sl, " + lf +
         " WHERE (a.OBJECTID,a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,VYR_STATE_ID FROM GIS.D7 "
         "WHERE DELETED_AT IN (" + kL +
         ")) AND a.VYR_STATE_ID = sl.lineage_id AND sl.lineage_name = :bind_value2 AND sl.lineage_id <= :bind_value1 AND "
         "LF_.vyr_row_id = a.OBJECTID) V__7 ORDER BY V__7.OBJECTID ASC,V__7.VYR_STATE_ID DESC";
}

TEST_F(OraMvdataRepairTest, LineageQueriesByKind) {
  EXPECT_EQ(query(1), kDuplicates);
  // The NOT IN form reads the same rows.
  const std::string not_in = query(3);
  EXPECT_NE(not_in.find("b WHERE b.OBJECTID NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID FROM GIS.D7 WHERE "
                        "DELETED_AT IN (" + std::string(kL) + ") AND VYR_STATE_ID = 0)"),
            std::string::npos)
      << not_in;
  EXPECT_NE(not_in.find("WHERE (a.OBJECTID,a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,VYR_STATE_ID "
                        "FROM GIS.D7 WHERE DELETED_AT IN (" + std::string(kL) + ")) AND a.VYR_STATE_ID = sl.lineage_id"),
            std::string::npos)
      << not_in;
  // The copies of a log's ids: its data id, unless its ids have a table of their own.
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"GIS.XX00001234_0");
  vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"GIS.PARCELS");
  log.flags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID;
  log.data_id = 41;
  EXPECT_EQ(query(2, &log), copies_of(" WHERE GIS.vyr_logfile_data.logfile_data_id = 41"));
  EXPECT_EQ(query(4),
            std::string("SELECT d.DELETED_AT, d.VYR_DELETES_ROW_ID, d.VYR_STATE_ID FROM (SELECT DELETED_AT,"
                        "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM GIS.D7 WHERE DELETED_AT IN (") +
                kL +
                ")) d,(SELECT dsec.DELETED_AT, dsec.VYR_DELETES_ROW_ID, dsec.VYR_STATE_ID FROM (SELECT DELETED_AT,"
                "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM GIS.D7 WHERE DELETED_AT IN (" + kL +
                ")) dsec, (SELECT OBJECTID,VYR_STATE_ID FROM GIS.A7 WHERE VYR_STATE_ID IN (" + kL +
                ")) asec WHERE dsec.VYR_DELETES_ROW_ID = asec.OBJECTID AND dsec.DELETED_AT = asec.VYR_STATE_ID UNION "
                "ALL SELECT dsec2.DELETED_AT, dsec2.VYR_DELETES_ROW_ID, dsec2.VYR_STATE_ID FROM (SELECT DELETED_AT,"
                "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM GIS.D7 WHERE DELETED_AT IN (" + kL +
                ")) dsec2, GIS.PARCELS b WHERE dsec2.VYR_DELETES_ROW_ID = b.OBJECTID AND dsec2.DELETED_AT = 0) dels "
                "WHERE d.VYR_DELETES_ROW_ID = dels.VYR_DELETES_ROW_ID AND d.VYR_STATE_ID = dels.VYR_STATE_ID AND "
                "d.DELETED_AT > dels.DELETED_AT");
  // Another kind builds nothing, successfully.
  EXPECT_EQ(query(5), "");
}

// Blocks of 100: none, exactly 100 (the next fetch ends them), 150 over two blocks; a
// NUMBER beyond 64 bits reads as 0.
TEST_F(OraMvdataRepairTest, IdColumnsComeAHundredAtATime) {
  const char* sql = "SELECT OBJECTID, VYR_STATE_ID FROM GIS.A7";
  for (const int rows : {0, 100, 150}) {
    SCOPED_TRACE(rows);
    script.expect(sql);
    script.fetch_rows(100);
    for (int i = 0; i < rows; ++i) script.row({std::to_string(i + 1).c_str(), i == 7 ? "100000000000000000000000" : "4"});
    int64_t *ids = nullptr, *states = nullptr, n = -1;
    ASSERT_EQ(S_fetch_id_columns(&inst, vyr::core::widen(sql).c_str(), 2, 0, 0, 0, 0, &ids, &states, nullptr, &n), 0);
    EXPECT_EQ(n, rows);
    if (rows == 0) {
      EXPECT_EQ(ids, nullptr);
      EXPECT_EQ(states, nullptr);
    } else {
      EXPECT_EQ(ids[rows - 1], rows);
      EXPECT_EQ(states[7], 0);
      EXPECT_EQ(states[8], 4);
    }
    std::free(ids);
    std::free(states);
    next();
  }
  // The repair's statement: prepared once, run again with new values whatever text
  // the next call passes, until the loop releases it.
  script.expect("SELECT OBJECTID FROM GIS.A7 WHERE VYR_STATE_ID = :bind_value1 AND 3 = :bind_value2");
  script.binds({kStateBinds});
  script.binds({":bind_value1 6/22=12; :bind_value2 6/22=3"});
  script.row({"5"});
  int64_t* ids = nullptr;
  int64_t n = 0;
  ASSERT_EQ(S_fetch_id_columns(&inst, u"SELECT OBJECTID FROM GIS.A7 WHERE VYR_STATE_ID = :bind_value1 AND 3 = :bind_value2",
                               1, 2, 9, 3, kRepairReuseDuplicates, &ids, nullptr, nullptr, &n),
            0);
  std::free(ids);
  ASSERT_EQ(S_fetch_id_columns(&inst, u"SELECT 1 FROM DUAL", 1, 2, 12, 3, kRepairReuseDuplicates, &ids, nullptr,
                               nullptr, &n),
            0);
  std::free(ids);
  S_release_repair_statement(&inst);
  next();
}

// A missing table or privilege is answered without a log line; another failure is
// logged, written to the report with the extended error, and -51 (a code of the
// statement layer's own stays). Only 0 is success: no failure counts its rows.
TEST_F(OraMvdataRepairTest, OneStatementsFailureIsReported) {
  const struct {
    int ora;
    int rc;
    bool reported;
  } cases[] = {{0, 0, false},
               {942, QO_TABLE_NOEXIST, false},
               {1031, QO_NO_PERMISSIONS, false},
               {60, QO_DB_IO_ERROR, true},
               {QO_TABLE_NOEXIST, QO_TABLE_NOEXIST, false},
               {QO_NO_PERMISSIONS, QO_NO_PERMISSIONS, false},
               {QO_OBJECT_EXISTS, QO_OBJECT_EXISTS, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ora);
    std::FILE* report = std::tmpfile();
    const std::string before = log_text();
    script.expect("DELETE FROM GIS.D7 WHERE DELETED_AT = 4");
    if (c.ora) script.fail(c.ora, "ORA-00060: deadlock detected");
    else script.row_count(3);
    int64_t rows = -1;
    EXPECT_EQ(S_execute_sql(&inst, u"DELETE FROM GIS.D7 WHERE DELETED_AT = 4", 2, "Unable to remove dead deletes rows",
                            report, &rows),
              c.rc);
    EXPECT_EQ(rows, c.ora ? 0 : 3);
    std::rewind(report);
    char buffer[2048] = {};
    const size_t got = std::fread(buffer, 1, sizeof buffer - 1, report);
    std::fclose(report);
    const std::string written(buffer, got), logged = log_text().substr(before.size());
    const std::string error = "Execute Immediate error (" + std::to_string(c.ora) + ").";
    EXPECT_EQ(written.find(error + "\nUnable to remove dead deletes rows") != std::string::npos, c.reported) << written;
    EXPECT_EQ(written.find("EXTENDED ERROR:\n  ") != std::string::npos, c.reported) << written;
    EXPECT_EQ(logged.find("S_execute_sql (\"DELETE FROM GIS.D7 WHERE DELETED_AT = 4\") " + error) != std::string::npos,
              c.reported);
    next();
  }
}

// A row the state sees three times (copies at 7, 3 and the base) gets two delete
// entries, the copy of 3 deleted at 7 and the base copy deleted at 3; seen again from a
// second state of the lineage, it is not recreated twice.
TEST_F(OraMvdataRepairTest, ARowSeenThreeTimesGetsTwoDeleteEntries) {
  const int64_t states[] = {9, 11}, names[] = {3, 3};
  script.expect(kDuplicates.c_str());
  script.binds({kStateBinds});
  script.binds({":bind_value1 6/22=11; :bind_value2 6/22=3"});
  script.row({"5", "3"});
  const std::string copies = copies_of(" WHERE GIS.vyr_logfile_data.logfile_data_id = 41");
  script.expect(copies.c_str());
  script.binds({kStateBinds});
  for (const char* s : {"7", "3", "0"}) script.row({"5", s});
  const std::string copies2 = copies_of(" WHERE GIS.vyr_logfile_data.logfile_data_id = 42");
  script.expect(copies2.c_str());
  script.binds({":bind_value1 6/22=11; :bind_value2 6/22=3"});
  for (const char* s : {"7", "3", "0"}) script.row({"5", s});
  script.expect("INSERT INTO GIS.D7 (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) VALUES (:d1,:d2,:d3)");
  script.binds({":d1 6/22=3; :d2 3/8=5; :d3 6/22=7"});
  script.binds({":d1 6/22=0; :d2 3/8=5; :d3 6/22=3"});
  int64_t recreated = -1;
  EXPECT_EQ(S_repair_duplicate_rows(&inst, &reg, u"GIS.PARCELS", u"GIS.A7", u"GIS.D7", states, names, 2, &recreated), 0);
  EXPECT_EQ(recreated, 2);
  EXPECT_NE(script.transactions().find("commit"), std::string::npos);
  EXPECT_TRUE(logs.catalogue.empty());  // each state's log of duplicated ids is gone
  next();
}

// A table without adds rows of vanished states makes no log file: the dead deletes
// rows go (committed), then the duplicates and redundant deletes of each examined state.
TEST_F(OraMvdataRepairTest, ACleanUpWithoutOrphansGoesStraightToTheDeletes) {
  script.expect("SELECT COUNT(*) FROM GIS.A7 WHERE VYR_STATE_ID NOT IN (SELECT state_id FROM VYR.states)");
  script.row({"0"});
  // The marks of a save's kept copies (state -1) are no orphans.
  script.expect("DELETE FROM GIS.D7 WHERE DELETED_AT NOT IN (SELECT state_id FROM VYR.states) OR (VYR_STATE_ID NOT IN "
                "(SELECT state_id FROM VYR.states) AND VYR_STATE_ID <> -1)");
  script.row_count(2);
  script.expect(kDuplicates.c_str());
  script.binds({kStateBinds});
  const std::string redundant =
      "DELETE FROM GIS.D7 WHERE (DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) IN (" + query(4) + ")";
  script.expect(redundant.c_str());
  script.binds({kStateBinds});
  script.row_count(1);
  const int64_t states[] = {9}, names[] = {3};
  int32_t stop = -1;
  int64_t adds = -1, dels = -1, recreated = -1, redundant_rows = -1;
  EXPECT_EQ(S_registered_table_clean_mvdata(&inst, &reg, states, names, 1, nullptr, &stop, &adds, &dels, &recreated,
                                            &redundant_rows),
            0);
  EXPECT_EQ(stop, 0);
  EXPECT_EQ(adds, 0);
  EXPECT_EQ(dels, 2);
  EXPECT_EQ(recreated, 0);
  EXPECT_EQ(redundant_rows, 1);
  EXPECT_EQ(logs.next_id, 41);  // no log file made
  EXPECT_NE(log_text().find("Repair Tables: 2 delete rows removed, 0 delete rows recreated."), std::string::npos);
  next();
}

// An XML table's adds rows of vanished states go, then the documents no base or adds
// row holds any more (in the repair's transaction), then the dead deletes rows.
TEST_F(OraMvdataRepairTest, DeadAddsRowsTakeTheDocumentsNoRowHolds) {
  reg.object_flags |= 0x2000;
  script.expect("SELECT COUNT(*) FROM GIS.A7 WHERE VYR_STATE_ID NOT IN (SELECT state_id FROM VYR.states)");
  script.row({"2"});
  script.expect("DELETE FROM GIS.A7 WHERE VYR_STATE_ID NOT IN (SELECT state_id FROM VYR.states)");
  script.row_count(2);
  script.expect("SELECT column_id, column_name FROM VYR.vyr_xml_columns WHERE registration_id = :registration_id");
  script.binds({":registration_id 3/4=7"});
  script.column("COLUMN_ID", SQLT_NUM, 22);
  script.column("COLUMN_NAME", SQLT_CHR, 64);
  script.row({"3", "BODY"});
  script.expect(
      "DELETE FROM GIS.vyr_xml_doc3 WHERE NOT EXISTS (SELECT BODY FROM GIS.PARCELS WHERE GIS.PARCELS.BODY = "
      "GIS.vyr_xml_doc3.VYR_XML_ID) AND  NOT EXISTS (SELECT BODY FROM GIS.A7 WHERE GIS.A7.BODY = "
      "GIS.vyr_xml_doc3.VYR_XML_ID)");
  script.expect("DELETE FROM GIS.D7 WHERE DELETED_AT NOT IN (SELECT state_id FROM VYR.states) OR (VYR_STATE_ID NOT IN "
                "(SELECT state_id FROM VYR.states) AND VYR_STATE_ID <> -1)");
  script.row_count(0);
  int32_t stop = -1;
  int64_t adds = -1, dels = -1, recreated = -1, redundant_rows = -1;
  EXPECT_EQ(S_registered_table_clean_mvdata(&inst, &reg, nullptr, nullptr, 0, nullptr, &stop, &adds, &dels, &recreated,
                                            &redundant_rows),
            0)
      << log_text();
  EXPECT_EQ(stop, 0);
  EXPECT_EQ(adds, 2);
  EXPECT_EQ(logs.next_id, 41);  // no log file made
  next();
}

// A raster table's adds rows of vanished states: the rasters they name are logged
// before they go, and afterwards a logged raster no base or adds row names any more goes
// while one still held stays, before the dead deletes rows' removal commits the repair;
// a failed raster removal stops the clean-up with its error and leaves no log.
TEST_F(OraMvdataRepairTest, DeadAddsRowsTakeTheRastersNoRowHolds) {
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  QO_RASTERCOLUMN col{};
  col.rastercolumn_id = 5;
  vyr::core::wcopy(col.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
  vyr::core::wcopy(col.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(col.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
  col.rastercolumn_mask = 0x10000;
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &col, 1), 0);
  reg.object_flags |= 0x40;
  int32_t stop = -1;
  int64_t adds = -1, dels = -1, recreated = -1, redundant_rows = -1;
  // Without the raster code's logs nothing is sent.
  EXPECT_EQ(S_registered_table_clean_mvdata(&inst, &reg, nullptr, nullptr, 0, nullptr, &stop, &adds, &dels, &recreated,
                                            &redundant_rows),
            QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(script.counts().executes, 0);
  next();
  inst.raster_log_where = &db_rastercolumn_log_raster_ids_where;
  inst.raster_delete_logged = &db_rastercolumn_delete_logged_orphans;
  const struct {
    const char* what;
    bool held;
    bool fails;  // the raster's removal fails
  } cases[] = {{"a raster no row holds", false, false}, {"a raster still held", true, false}, {"a failed removal", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    logs.next_id = 41;
    logs.selects.clear();
    std::string at_deletes = "unset";
    script.expect("SELECT COUNT(*) FROM GIS.A7 WHERE VYR_STATE_ID NOT IN (SELECT state_id FROM VYR.states)");
    script.row({"2"});
    script.expect("SELECT count(DISTINCT vyr_row_id) FROM  GIS.vyr_logfile_data WHERE logfile_data_id = :id");
    script.binds({":id 3/4=41"});
    script.row({"1"});
    script.expect("DELETE FROM GIS.A7 WHERE VYR_STATE_ID NOT IN (SELECT state_id FROM VYR.states)");
    script.row_count(2);
    script.expect(
        "SELECT raster_id FROM GIS.VYR_RAS_5 WHERE raster_id IN (SELECT vyr_row_id FROM GIS.vyr_logfile_data WHERE "
        "logfile_data_id = :logfile_data_id) AND NOT EXISTS (SELECT IMG FROM GIS.PARCELS WHERE GIS.PARCELS.IMG = "
        "GIS.VYR_RAS_5.raster_id) AND NOT EXISTS (SELECT IMG FROM GIS.A7 WHERE GIS.A7.IMG = GIS.VYR_RAS_5.raster_id)");
    script.binds({":logfile_data_id 3/4=41"});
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
      if (c.fails) script.fail(60, "ORA-00060: deadlock detected");
    }
    if (!c.fails) {
      script.expect("DELETE FROM GIS.D7 WHERE DELETED_AT NOT IN (SELECT state_id FROM VYR.states) OR (VYR_STATE_ID NOT "
                    "IN (SELECT state_id FROM VYR.states) AND VYR_STATE_ID <> -1)");
      script.row_count(0);
      script.answer([&](vyr::oci::ScriptedCall&) { at_deletes = script.transactions(); });
    }
    EXPECT_EQ(S_registered_table_clean_mvdata(&inst, &reg, nullptr, nullptr, 0, nullptr, &stop, &adds, &dels, &recreated,
                                              &redundant_rows),
              c.fails ? QO_DB_IO_ERROR : 0)
        << log_text();
    EXPECT_EQ(stop, c.fails ? 1 : 0);
    ASSERT_EQ(logs.selects.size(), 1u);
    EXPECT_EQ(logs.selects[0],
              "INSERT INTO GIS.vyr_logfile_data (logfile_data_id, vyr_row_id) SELECT /*+ USE_CONCAT */ "
              ":logfile_data_id, IMG FROM GIS.A7 t  WHERE VYR_STATE_ID NOT IN (SELECT state_id FROM VYR.STATES) AND IMG "
              "IS NOT NULL");
    if (!c.fails) EXPECT_EQ(at_deletes.find("commit"), std::string::npos) << at_deletes;
    EXPECT_TRUE(logs.catalogue.empty());
    next();
  }
  db_rastercolumn_cache_free(&inst);
}

}  // namespace ora_mvdata_repair_test
}  // namespace vyr::ora
