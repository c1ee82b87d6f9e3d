// The rows a change of the state tree rewrites in one multiversioned table, over the
// scripted client: a removed state list bound as the admin schema's number collection
// (the two removals kept prepared per registration), a trim of a chain into its high
// state with the lineage records' values bound by their markers, a compress into the
// base table, and the changes of a merged branch copied onto a new state. Every text
// and value is asserted; a failure midway rolls the trim and the compress back, and a
// failed copy of adds rows never writes deletes rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../statement/ora_test_instance.h"
#include "logfile/ora_log.h"
#include "ora_log_model.h"
#include "raster_store/ora_raster_column.h"
#include "vyr/common/raster_cache.h"
#include "vyr/backend/logfile.h"
#include "vyr/common/dbtune_keyword.h"
#include "stream/ora_cursor_cache.h"
#include "versioning/ora_states.h"
#include "vyr/backend/save_trim.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/tables.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
vyr::common::BackendServices* services();

namespace ora_state_tree_rows_test {

using testing::OraInstanceTest;

// PARCELS: OBJECTID, NAME, and PHOTO (a BLOB column) for the LONG RAW case.
bool with_photo = false;
int parcel_columns(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  const int16_t n = with_photo ? 3 : 2;
  auto* r = static_cast<DB_COLUMN_REGINFO*>(std::calloc(n, sizeof(DB_COLUMN_REGINFO)));
  const char16_t* names[] = {u"OBJECTID", u"NAME", u"PHOTO"};
  const int32_t types[] = {DB_CT_INT64, DB_CT_STRING, DB_CT_BLOB};
  for (int i = 0; i < n; ++i) {
    vyr::core::wcopy(r[i].table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(r[i].column_name, DB_COLREG_COLUMN_LEN, names[i]);
    r[i].vyr_type = types[i];
    r[i].column_size = i == 1 ? 40 : 0;
    r[i].object_flags = i == 0 ? DB_COLREG_ROWID : i == 1 ? DB_COLREG_NULLABLE : 0;
  }
  *out = r;
  *count = n;
  return 0;
}
void release_columns(int16_t, DB_COLUMN_REGINFO* r) { std::free(r); }

const char kSeg[] = "SELECT /*+  */ l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :lineage_name";

std::string seg(char k, bool range) {
  return std::string(kSeg) + k + " AND l.lineage_id <= :" + (range ? "high_id" : "state_id") + k +
         " AND l.lineage_id >= :" + (range ? "low_id" : "start_id") + k;
}

class OraStateTreeRowsTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = services();
    inst.common.hooks.column_defs_hook = parcel_columns;
    inst.common.hooks.column_defs_release = release_columns;
    with_photo = false;
    reg.registration_id = 7;
    reg.object_flags = 0x1 | 0x2 | 0x8;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    script.expect(
        "BEGIN /* Wendal plsql */   :rval:= dbms_utility.get_parameter_value(:nval,:ival,:sval);:sql_code := "
        "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
    script.binds({":rval 3/4=0", ":nval 5/26=open_cursors", ":ival 3/4=0", ":sval 5/4000=", ":sql_code 3/4=0",
                 ":error_string 5/1024="});
    script.output(":ival", "300");
    ASSERT_EQ(SGA_Param(&inst), 0);
    script.discard();
  }
  void TearDown() override {
    db_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // A segment record of H's lineage: from start (start_id) to state (state_id), or the
  // trimmed states' range (low_id, high_id).
  DB_LINEAGE_SUBQUERY segment(char k, int64_t low, int64_t high, bool range) {
    DB_LINEAGE_SUBQUERY q{};
    q.identifier = k;
    q.bind = 1;
    q.low_id = low;
    q.high_id = high;
    q.lineage_name = 3;
    texts.push_back(vyr::core::widen(std::string(kSeg) + k + " AND l.lineage_id <= :" + (range ? "high_id" : "state_id") +
                                     k + " AND l.lineage_id >= :" + (range ? "low_id" : "start_id") + k));
    q.text = texts.back().data();
    return q;
  }
  void next() {
    EXPECT_EQ(script.faults(), "");
    script.reset();
    vyr_xerr_clear(&inst.common.xerr);
  }
  // PARCELS as a binary layer (its shapes' ids in SHAPE), the connection's log files
  // answered by `logs`.
  void binary_layer(testing::LogModel* logs) {
    inst.own_vyr_id = inst.vyr_id_in_effect = 1234;
    ASSERT_EQ(DB_log_init(&inst), 0);
    logs->install(script);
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
  }
  // PARCELS with IMG, a raster column kept in block tables (column 5), its logs and
  // orphan removal the raster code's, the connection's log files answered by `logs`.
  void raster_table(testing::LogModel* logs) {
    inst.own_vyr_id = inst.vyr_id_in_effect = 1234;
    ASSERT_EQ(DB_log_init(&inst), 0);
    logs->install(script);
    inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
    QO_RASTERCOLUMN col{};
    col.rastercolumn_id = 5;
    vyr::core::wcopy(col.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
    vyr::core::wcopy(col.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(col.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
    col.rastercolumn_mask = 0x10000;
    ASSERT_EQ(db_rastercolumn_cache_add(&inst, &col, 1), 0);
    inst.raster_log_states = &db_rastercolumn_log_raster_ids;
    inst.raster_log_lineage = &db_rastercolumn_log_raster_ids_of_lineage;
    inst.raster_delete_logged = &db_rastercolumn_delete_logged_orphans;
    reg.object_flags |= 0x40;
  }
  void raster_table_free() {
    db_log_state_free(&inst);
    db_rastercolumn_cache_free(&inst);
  }
  // The logged rasters that no base or adds row names: `orphans` answered, each deleted
  // with its bands (none) and its row.
  void logged_orphans(std::initializer_list<const char*> orphans) {
    script.expect(
        "SELECT raster_id FROM GIS.VYR_RAS_5 WHERE raster_id IN (SELECT vyr_row_id FROM GIS.vyr_logfile_data WHERE "
        "logfile_data_id = :logfile_data_id) AND NOT EXISTS (SELECT IMG FROM GIS.PARCELS WHERE GIS.PARCELS.IMG = "
        "GIS.VYR_RAS_5.raster_id) AND NOT EXISTS (SELECT IMG FROM GIS.A7 WHERE GIS.A7.IMG = GIS.VYR_RAS_5.raster_id)");
    script.binds({":logfile_data_id 3/4=41"});
    script.column("RASTER_ID", SQLT_CHR, 40);
    for (const char* id : orphans) script.row({id});
    for (const char* id : orphans) {
      script.expect(
          "SELECT rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, "
          "band_width, band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name FROM "
          "GIS.VYR_BND_5 WHERE raster_id = :raster_id ORDER BY rasterband_id");
      script.binds({std::string(":raster_id 3/4=") + id});
      for (int i = 1; i <= 18; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 40);
      script.expect("DELETE FROM GIS.VYR_RAS_5 WHERE raster_id = :raster_id");
      script.binds({std::string(":raster_id 3/4=") + id});
    }
  }
  void log_counted(const char* count) {
    script.expect("SELECT count(DISTINCT vyr_row_id) FROM  GIS.vyr_logfile_data WHERE logfile_data_id = :id");
    script.binds({":id 3/4=41"});
    script.row({count});
  }
  void binary_layer_free() {
    db_log_state_free(&inst);
    vyr::common::db_dbtune_cache_free(&inst);
    db_layer_cache_free(&inst);
  }
  DB_REGINFO reg{};
  std::vector<std::u16string> texts = std::vector<std::u16string>();
};

const char kAddsRemoval[] =
    "DELETE FROM GIS.A7 WHERE VYR_STATE_ID IN (select /*+ CARDINALITY (t 1) */  t.column_value from table (CAST "
    "(:numtab as VYR.vyrnumtab)) t)";
const char kDeletesRemoval[] =
    "DELETE FROM GIS.D7 WHERE DELETED_AT IN (select /*+ CARDINALITY (t 1) */ t.column_value from table (CAST "
    "(:numtab as VYR.vyrnumtab)) t) ";

// The states' adds rows and the deletes they made go; the list is bound, never pasted,
// and both removals stay prepared for the next call of the registration.
TEST_F(OraStateTreeRowsTest, RemovedStatesAreBoundAsACollection) {
  script.expect(kAddsRemoval);
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(12, 14)"});
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(9)"});
  script.expect(kDeletesRemoval);
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(12, 14)"});
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(9)"});
  EXPECT_EQ(DB_registered_table_remove_state_list(&inst, &reg, u"12,14"), 0);
  EXPECT_EQ(DB_registered_table_remove_state(&inst, &reg, 9), 0);
  EXPECT_EQ(script.transactions().find("commit"), std::string::npos) << script.transactions();
  next();
  // Anything but a list of ids: nothing sent.
  for (const VYRWCHAR* bad : {u"", u"12,", u"12) OR (1=1", u"x"})
    EXPECT_EQ(DB_registered_table_remove_state_list(&inst, &reg, bad), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.counts().executes, 0);
  next();
  // A failed adds removal is -51 with Oracle's error, and the deletes are left alone.
  DB_REGINFO other = reg;
  other.registration_id = 8;
  script.expect(
      "DELETE FROM GIS.A8 WHERE VYR_STATE_ID IN (select /*+ CARDINALITY (t 1) */  t.column_value from table (CAST "
      "(:numtab as VYR.vyrnumtab)) t)");
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(5)"});
  script.fail(60, "ORA-00060: deadlock detected");
  EXPECT_EQ(DB_registered_table_remove_state(&inst, &other, 5), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 60);
  EXPECT_NE(log_text().find("S_reg_table_remove_state_list (GIS.A8),query type = 1) Execute error (60)."),
            std::string::npos);
  next();
  // A raster table without the raster code's logs: refused before any statement.
  other.object_flags |= 0x40;
  EXPECT_EQ(DB_registered_table_remove_state(&inst, &other, 5), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(script.counts().executes, 0);
  next();
  // An XML table's rows go, then the documents no base or adds row holds any more, in the
  // caller's transaction as the rows.
  DB_REGINFO docs = reg;
  docs.registration_id = 9;
  docs.object_flags |= 0x2000;
  script.expect(
      "DELETE FROM GIS.A9 WHERE VYR_STATE_ID IN (select /*+ CARDINALITY (t 1) */  t.column_value from table (CAST "
      "(:numtab as VYR.vyrnumtab)) t)");
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(5)"});
  script.expect(
      "DELETE FROM GIS.D9 WHERE DELETED_AT IN (select /*+ CARDINALITY (t 1) */ t.column_value from table (CAST "
      "(:numtab as VYR.vyrnumtab)) t) ");
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(5)"});
  script.expect("SELECT column_id, column_name FROM VYR.vyr_xml_columns WHERE registration_id = :registration_id");
  script.binds({":registration_id 3/4=9"});
  script.column("COLUMN_ID", SQLT_NUM, 22);
  script.column("COLUMN_NAME", SQLT_CHR, 64);
  script.row({"3", "BODY"});
  script.expect(
      "DELETE FROM GIS.vyr_xml_doc3 WHERE NOT EXISTS (SELECT BODY FROM GIS.PARCELS WHERE GIS.PARCELS.BODY = "
      "GIS.vyr_xml_doc3.VYR_XML_ID) AND  NOT EXISTS (SELECT BODY FROM GIS.A9 WHERE GIS.A9.BODY = "
      "GIS.vyr_xml_doc3.VYR_XML_ID)");
  const int commits = script.counts().commits;
  EXPECT_EQ(DB_registered_table_remove_state(&inst, &docs, 5), 0) << log_text();
  EXPECT_EQ(script.counts().commits, commits);
  next();
}

// The statements of a trim of L=4..H=9 over the removed states 4,6 (records '3' and '4'
// their range), with H's children and without.
struct TrimTexts {
  std::string move_adds, drop_adds, drop_marks, move_deletes, repoint, drop_deletes;
};
// The marks of copies kept in the chain that the chain replaced go before the deletes
// move: bound as the two segment records.
const char kDropMarksBinds[] =
    ":lineage_name1 6/22=3; :state_id1 6/22=9; :start_id1 6/22=4; :lineage_name2 6/22=3; :state_id2 6/22=9; "
    ":start_id2 6/22=4";
TrimTexts trim_texts() {
  const std::string k1 = seg('1', false), k2 = seg('2', false),
                    k3 = seg('3', true), k4 = seg('4', true);
  return {"UPDATE GIS.A7 SET vyr_state_id = :high_id WHERE ROWID IN (SELECT a.ROWID FROM GIS.A7 a, (SELECT "
          "VYR_DELETES_ROW_ID,vyr_state_id FROM   GIS.D7 WHERE  deleted_at IN (" + k1 +
              ")) d WHERE a.vyr_state_id IN (" + k2 +
              ") AND a.OBJECTID = d.VYR_DELETES_ROW_ID(+) AND a.vyr_state_id = d.vyr_state_id(+) AND d.vyr_state_id "
              "IS NULL)",
          "DELETE FROM GIS.A7 WHERE vyr_state_id IN (" + k3 + ")",
          "DELETE FROM GIS.D7 m WHERE m.VYR_STATE_ID = -1 AND m.DELETED_AT IN (" + k1 +
              ") AND EXISTS (SELECT * FROM GIS.D7 d WHERE d.VYR_STATE_ID = m.DELETED_AT AND d.VYR_DELETES_ROW_ID = "
              "m.VYR_DELETES_ROW_ID AND d.DELETED_AT IN (" + k2 + "))",
          "UPDATE GIS.D7 SET deleted_at = :high_id WHERE deleted_at IN (" + k1 + ") AND vyr_state_id < :low_id2",
          "UPDATE GIS.D7 SET vyr_state_id = :high_id WHERE deleted_at > :high_id1 AND vyr_state_id IN (" + k2 + ")",
          "DELETE FROM GIS.D7 WHERE deleted_at IN (" + k3 + ") OR vyr_state_id IN (" + k4 + ")"};
}

TEST_F(OraStateTreeRowsTest, TrimMovesTheChainOntoItsHighState) {
  DB_LINEAGE_SUBQUERY k1 = segment('1', 4, 9, false), k2 = segment('2', 4, 9, false), k3 = segment('3', 4, 6, true),
                      k4 = segment('4', 4, 6, true);
  const TrimTexts t = trim_texts();
  for (const bool leaf : {false, true}) {
    SCOPED_TRACE(leaf ? "H has no children" : "H has children");
    script.expect(t.move_adds.c_str());
    script.binds({":high_id 6/22=9; :lineage_name1 6/22=3; :state_id1 6/22=9; :start_id1 6/22=4; :lineage_name2 "
                  "6/22=3; :state_id2 6/22=9; :start_id2 6/22=4"});
    script.expect(t.drop_adds.c_str());
    script.binds({":lineage_name3 6/22=3; :low_id3 6/22=4; :high_id3 6/22=6"});
    script.expect(t.drop_marks.c_str());
    script.binds({kDropMarksBinds});
    script.expect(t.move_deletes.c_str());
    script.binds({":high_id 6/22=9; :lineage_name1 6/22=3; :state_id1 6/22=9; :start_id1 6/22=4; :low_id2 6/22=4"});
    if (!leaf) {
      // H itself is left out of the versions whose children's deletes are re-pointed.
      script.expect(t.repoint.c_str());
      script.binds({":high_id 6/22=9; :lineage_name2 6/22=3; :state_id2 6/22=8; :start_id2 6/22=4; :high_id1 6/22=9"});
    }
    script.expect(t.drop_deletes.c_str());
    script.binds({":lineage_name3 6/22=3; :low_id3 6/22=4; :high_id3 6/22=6; :lineage_name4 6/22=3; :low_id4 6/22=4; "
                  ":high_id4 6/22=6"});
    EXPECT_EQ(DB_registered_table_trim_states(&inst, &reg, 9, 4, 0, u"4,6", &k1, &k2, &k3, &k4, leaf ? 1 : 0), 0);
    // One commit, after the last statement.
    const std::string ends = script.transactions();
    EXPECT_NE(ends.find("commit"), std::string::npos) << ends;
    EXPECT_EQ(ends.find("rollback"), std::string::npos) << ends;
    next();
    // Kept per registration: the second round prepares nothing again.
    if (!leaf) {
      db_cache_free(&inst);
      script.expect(
          "BEGIN /* Wendal plsql */   :rval:= dbms_utility.get_parameter_value(:nval,:ival,:sval);:sql_code := "
          "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
      script.binds({":rval 3/4=0", ":nval 5/26=open_cursors", ":ival 3/4=0", ":sval 5/4000=", ":sql_code 3/4=0",
                   ":error_string 5/1024="});
      script.output(":ival", "300");
      ASSERT_EQ(SGA_Param(&inst), 0);
      script.discard();
    }
  }
}

// Without bound records for the removed states their list goes into the texts as it
// stands, and the last statement commits.
TEST_F(OraStateTreeRowsTest, TrimWithTheRemovedStatesAsAList) {
  DB_LINEAGE_SUBQUERY k1 = segment('1', 4, 9, false), k2 = segment('2', 4, 9, false);
  DB_LINEAGE_SUBQUERY k3{}, k4{};
  std::u16string list = u"4,6";
  k3.text = k4.text = list.data();
  const TrimTexts t = trim_texts();
  script.expect(t.move_adds.c_str());
  script.binds({":high_id 6/22=9; :lineage_name1 6/22=3; :state_id1 6/22=9; :start_id1 6/22=4; :lineage_name2 "
                "6/22=3; :state_id2 6/22=9; :start_id2 6/22=4"});
  script.expect("DELETE FROM GIS.A7 WHERE vyr_state_id IN (4,6)");
  script.expect(t.drop_marks.c_str());
  script.binds({kDropMarksBinds});
  script.expect(t.move_deletes.c_str());
  script.binds({":high_id 6/22=9; :lineage_name1 6/22=3; :state_id1 6/22=9; :start_id1 6/22=4; :low_id2 6/22=4"});
  script.expect("DELETE FROM GIS.D7 WHERE deleted_at IN (4,6) OR vyr_state_id IN (4,6)");
  EXPECT_EQ(DB_registered_table_trim_states(&inst, &reg, 9, 4, 0, u"4,6", &k1, &k2, &k3, &k4, 1), 0);
  EXPECT_NE(script.transactions().find("commit"), std::string::npos);
  next();
}

// A failure at any step rolls every earlier step back and commits nothing; the first
// failure's code is the answer (942 -37, 1031 -25, others -51).
TEST_F(OraStateTreeRowsTest, AFailedTrimStepUndoesTheTrim) {
  DB_LINEAGE_SUBQUERY k1 = segment('1', 4, 9, false), k2 = segment('2', 4, 9, false), k3 = segment('3', 4, 6, true),
                      k4 = segment('4', 4, 6, true);
  const TrimTexts t = trim_texts();
  const struct {
    int step;
    int ora;
    int rc;
  } cases[] = {{1, 1031, QO_NO_PERMISSIONS}, {2, 60, QO_DB_IO_ERROR}, {3, 60, QO_DB_IO_ERROR},
               {4, 942, QO_TABLE_NOEXIST},   {5, 60, QO_DB_IO_ERROR}, {6, 60, QO_DB_IO_ERROR}};
  const std::string* texts[] = {&t.move_adds, &t.drop_adds, &t.drop_marks, &t.move_deletes, &t.repoint,
                                &t.drop_deletes};
  const char* binds[] = {
      ":high_id 6/22=9; :lineage_name1 6/22=3; :state_id1 6/22=9; :start_id1 6/22=4; :lineage_name2 6/22=3; "
      ":state_id2 6/22=9; :start_id2 6/22=4",
      ":lineage_name3 6/22=3; :low_id3 6/22=4; :high_id3 6/22=6",
      kDropMarksBinds,
      ":high_id 6/22=9; :lineage_name1 6/22=3; :state_id1 6/22=9; :start_id1 6/22=4; :low_id2 6/22=4",
      ":high_id 6/22=9; :lineage_name2 6/22=3; :state_id2 6/22=8; :start_id2 6/22=4; :high_id1 6/22=9",
      ":lineage_name3 6/22=3; :low_id3 6/22=4; :high_id3 6/22=6; :lineage_name4 6/22=3; :low_id4 6/22=4; "
      ":high_id4 6/22=6"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    // A new registration each time: every statement is prepared in this round.
    reg.registration_id = 7;
    db_cache_free(&inst);
    script.expect(
        "BEGIN /* Wendal plsql */   :rval:= dbms_utility.get_parameter_value(:nval,:ival,:sval);:sql_code := "
        "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
    script.binds({":rval 3/4=0", ":nval 5/26=open_cursors", ":ival 3/4=0", ":sval 5/4000=", ":sql_code 3/4=0",
                 ":error_string 5/1024="});
    script.output(":ival", "300");
    ASSERT_EQ(SGA_Param(&inst), 0);
    script.discard();
    for (int s = 1; s <= c.step; ++s) {
      script.expect(texts[s - 1]->c_str());
      script.binds({binds[s - 1]});
      if (s == c.step) script.fail(c.ora, "ORA-0: failure");
    }
    EXPECT_EQ(DB_registered_table_trim_states(&inst, &reg, 9, 4, 0, u"4,6", &k1, &k2, &k3, &k4, 0), c.rc);
    const std::string ends = script.transactions();
    EXPECT_NE(ends.find("rollback"), std::string::npos) << ends;
    EXPECT_EQ(ends.find("commit"), std::string::npos) << ends;
    next();
  }
}

const char kM[] = "SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 3 AND l.lineage_id <= 9";

TEST_F(OraStateTreeRowsTest, CompressWritesTheStatesViewIntoTheBase) {
  const std::string M = kM;
  const char* steps[] = {
      "DELETE FROM GIS.PARCELS WHERE OBJECTID IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM GIS.D7 WHERE DELETED_AT IN (",
      "INSERT INTO GIS.PARCELS SELECT a.OBJECTID,a.NAME FROM   GIS.A7 a WHERE  a.VYR_STATE_ID IN (",
      "DELETE FROM GIS.A7 WHERE vyr_state_id IN (0,4,6) OR vyr_state_id = 9",
      "DELETE FROM GIS.D7 WHERE  deleted_at IN (0,4,6) OR deleted_at = 9",
      "UPDATE GIS.D7 SET    VYR_STATE_ID = 0 WHERE  VYR_STATE_ID IN ("};
  const std::string full[] = {
      steps[0] + M + "))",
      steps[1] + M + ") AND (a.OBJECTID,a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,VYR_STATE_ID "
                     "FROM   GIS.D7 WHERE  DELETED_AT IN (" + M + "))",
      steps[2], steps[3], steps[4] + M + ")"};
  for (const std::string& s : full) script.expect(s.c_str());
  EXPECT_EQ(DB_registered_table_make_state_base(&inst, &reg, 9, 0, vyr::core::widen(M).c_str(), u"0,4,6"), 0);
  std::string ends = script.transactions();
  EXPECT_NE(ends.find("commit"), std::string::npos) << ends;
  next();
  // A failure at any statement: everything before it rolled back, nothing committed.
  const int oras[] = {1031, 60, 942, 60, 60};
  const int rcs[] = {QO_NO_PERMISSIONS, QO_DB_IO_ERROR, QO_TABLE_NOEXIST, QO_DB_IO_ERROR, QO_DB_IO_ERROR};
  for (int fail = 0; fail < 5; ++fail) {
    SCOPED_TRACE(fail);
    for (int s = 0; s <= fail; ++s) {
      script.expect(full[s].c_str());
      if (s == fail) script.fail(oras[fail], "ORA-0: failure");
    }
    EXPECT_EQ(DB_registered_table_make_state_base(&inst, &reg, 9, 0, vyr::core::widen(M).c_str(), u"0,4,6"), rcs[fail]);
    ends = script.transactions();
    EXPECT_NE(ends.find("rollback"), std::string::npos) << ends;
    EXPECT_EQ(ends.find("commit"), std::string::npos) << ends;
    next();
  }
  // A NOT NULL LONG RAW column: HEXTORAW('00') goes in with the row, then each value,
  // read in pieces of 1,048,576 bytes, is written whole into its base row; a NULL value
  // keeps the placeholder.
  with_photo = true;
  script.expect("SELECT PHOTO FROM GIS.PARCELS");
  script.column("PHOTO", 24, 0);
  script.expect(full[0].c_str());
  const std::string kept = " a WHERE  a.VYR_STATE_ID IN (" + M +
                           ") AND (a.OBJECTID,a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,"
                           "VYR_STATE_ID FROM   GIS.D7 WHERE  DELETED_AT IN (" + M + "))";
  script.expect(("INSERT INTO GIS.PARCELS SELECT a.OBJECTID,a.NAME,HEXTORAW('00') FROM   GIS.A7" + kept).c_str());
  script.expect(("SELECT PHOTO,OBJECTID FROM   GIS.A7" + kept).c_str());
  const std::string big(1048586, 'A');
  script.row({"", "5"});
  script.row_bytes(0, big);
  script.row({nullptr, "6"});
  script.row({"", "7"});
  script.row_bytes(0, "xyz");
  script.pieces({"@1 first 1048576", "@1 next 10", "@1 first 3"});
  script.expect("UPDATE GIS.PARCELS SET PHOTO = :1 WHERE OBJECTID = 5");
  std::string hex;
  for (size_t i = 0; i < big.size(); ++i) hex += "41";
  script.binds({"#1 24/1048586=x'" + hex + "'"});
  script.expect("UPDATE GIS.PARCELS SET PHOTO = :1 WHERE OBJECTID = 7");
  script.binds({"#1 24/3=x'78797a'"});
  for (int s = 2; s < 5; ++s) script.expect(full[s].c_str());
  EXPECT_EQ(DB_registered_table_make_state_base(&inst, &reg, 9, 0, vyr::core::widen(M).c_str(), u"0,4,6"), 0);
  next();
}

TEST_F(OraStateTreeRowsTest, MergedChangesAreCopiedOntoTheNewState) {
  const std::string adds =
      "INSERT INTO GIS.A7 (OBJECTID,NAME,VYR_STATE_ID) SELECT OBJECTID,NAME,21 FROM GIS.A7 a, (SELECT "
      "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM GIS.D7 WHERE DELETED_AT IN (15,17)) d WHERE a.VYR_STATE_ID IN (15,17) AND "
      "a.VYR_STATE_ID = d.VYR_STATE_ID(+) AND a.OBJECTID = d.VYR_DELETES_ROW_ID(+) AND d.VYR_STATE_ID IS NULL AND NOT "
      "EXISTS (SELECT * FROM GIS.D7 p WHERE p.VYR_STATE_ID = -1 AND p.VYR_DELETES_ROW_ID = a.OBJECTID AND p.DELETED_AT = "
      "a.VYR_STATE_ID)";
  const std::string deletes =
      "INSERT INTO GIS.D7 (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) SELECT a.VYR_STATE_ID, d.VYR_DELETES_ROW_ID,21 "
      "FROM (SELECT a2.OBJECTID,a2.VYR_STATE_ID FROM GIS.A7 a2, (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM GIS.D7 "
      "WHERE DELETED_AT IN (0,3,21)) d2 WHERE a2.VYR_STATE_ID IN (0,3,12) AND a2.VYR_STATE_ID = d2.VYR_STATE_ID(+) AND "
      "a2.OBJECTID = d2.VYR_DELETES_ROW_ID(+) AND d2.VYR_STATE_ID IS NULL UNION ALL SELECT b.OBJECTID,0 FROM "
      "GIS.PARCELS b, (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM GIS.D7 WHERE DELETED_AT IN (0,3,21)) d3 WHERE "
      "b.OBJECTID = d3.VYR_DELETES_ROW_ID(+) AND d3.VYR_STATE_ID IS NULL) a, (SELECT DISTINCT e.VYR_DELETES_ROW_ID FROM "
      "GIS.D7 e WHERE e.DELETED_AT IN (15,17) AND e.VYR_STATE_ID <> -1 AND NOT EXISTS (SELECT * FROM GIS.D7 p WHERE "
      "p.VYR_STATE_ID = -1 AND p.VYR_DELETES_ROW_ID = e.VYR_DELETES_ROW_ID AND p.DELETED_AT = e.DELETED_AT)) d WHERE "
      "a.OBJECTID = d.VYR_DELETES_ROW_ID";
  script.expect(adds.c_str());
  script.expect(deletes.c_str());
  EXPECT_EQ(DB_registered_table_copy_changes(&inst, &reg, 21, 0, u"0,3,21", u"15,17", u"0,3,12"), 0);
  EXPECT_NE(script.transactions().find("commit"), std::string::npos);
  next();
  // A raster column's values are copied with their rows (the versions share the raster):
  // the same two statements.
  DB_REGINFO rasters = reg;
  rasters.object_flags |= 0x40;
  script.expect(adds.c_str());
  script.expect(deletes.c_str());
  EXPECT_EQ(DB_registered_table_copy_changes(&inst, &rasters, 21, 0, u"0,3,21", u"15,17", u"0,3,12"), 0);
  next();
  // A failed adds copy: its code mapped, the deletes statement never runs.
  for (const auto& c : {std::pair{942, QO_TABLE_NOEXIST}, std::pair{1031, QO_NO_PERMISSIONS}, std::pair{60, QO_DB_IO_ERROR}}) {
    script.expect(adds.c_str());
    script.fail(c.first, "ORA-0: failure");
    EXPECT_EQ(DB_registered_table_copy_changes(&inst, &reg, 21, 0, u"0,3,21", u"15,17", u"0,3,12"), c.second);
    EXPECT_EQ(script.counts().executes, 1);
    next();
  }
  EXPECT_NE(log_text().find("DB_registered_table_copy_changes (GIS.A7,21) Execute Immediate error (60)."),
            std::string::npos);
  // A list that is not ids only (text that would run as SQL inside IN (...)): refused
  // before any statement.
  const struct {
    const char16_t *seen, *merged, *target;
  } lists[] = {{u"0,3) OR (1=1", u"15,17", u"0,3,12"},
               {u"0,3,21", u"SELECT state_id FROM VYR.states", u"0,3,12"},
               {u"0,3,21", u"15,17", u""}};
  for (const auto& l : lists) {
    EXPECT_EQ(DB_registered_table_copy_changes(&inst, &reg, 21, 0, l.seen, l.merged, l.target), QO_INVALID_PARAM_VALUE);
    EXPECT_EQ(script.counts().executes, 0);
    next();
  }
}

// A binary layer's compress keeps its lock on the deletes table to its end: the shape
// log is made and filled with nothing committed (a commit would end the lock and commit
// the caller's pending work), the one commit is the compress's last statement's, and
// the log goes after it.
TEST_F(OraStateTreeRowsTest, ABinaryLayersCompressCommitsOnceAtItsEnd) {
  testing::LogModel logs;
  ASSERT_NO_FATAL_FAILURE(binary_layer(&logs));
  const std::string M = kM;
  std::string at_last;  // the transaction ends before the last statement
  const std::string last = "UPDATE GIS.D7 SET    VYR_STATE_ID = 0 WHERE  VYR_STATE_ID IN (" + M + ")";
  // No shape was logged: none to remove after.
  script.expect("SELECT count(DISTINCT vyr_row_id) FROM  GIS.vyr_logfile_data WHERE logfile_data_id = :id");
  script.binds({":id 3/4=41"});
  script.row({"0"});
  for (const std::string& s :
       {"DELETE FROM GIS.PARCELS WHERE OBJECTID IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM GIS.D7 WHERE DELETED_AT IN (" +
            M + "))",
        "INSERT INTO GIS.PARCELS SELECT a.OBJECTID,a.NAME FROM   GIS.A7 a WHERE  a.VYR_STATE_ID IN (" + M +
            ") AND (a.OBJECTID,a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,VYR_STATE_ID FROM   "
            "GIS.D7 WHERE  DELETED_AT IN (" + M + "))",
        std::string("DELETE FROM GIS.A7 WHERE vyr_state_id IN (0,4,6) OR vyr_state_id = 9"),
        std::string("DELETE FROM GIS.D7 WHERE  deleted_at IN (0,4,6) OR deleted_at = 9")})
    script.expect(s.c_str());
  script.expect(last.c_str());
  script.answer([&](vyr::oci::ScriptedCall&) { at_last = script.transactions(); });
  EXPECT_EQ(DB_registered_table_make_state_base(&inst, &reg, 9, 0, vyr::core::widen(M).c_str(), u"0,4,6"), 0);
  EXPECT_EQ(at_last, "");
  EXPECT_NE(script.transactions().find("commit"), std::string::npos);
  EXPECT_EQ(script.transactions().find("rollback"), std::string::npos);
  ASSERT_EQ(logs.selects.size(), 2u) << "the removed adds rows' shapes, then the lineage's deleted base rows'";
  EXPECT_TRUE(logs.catalogue.empty());
  next();
  binary_layer_free();
}

// A binary layer's removed states: their shapes are logged first; a failure after the
// log was made (counting its ids, removing the deletes rows) leaves no log behind and
// keeps its own failure.
TEST_F(OraStateTreeRowsTest, AFailedRemovalOfALayersStatesLeavesNoLog) {
  testing::LogModel logs;
  ASSERT_NO_FATAL_FAILURE(binary_layer(&logs));
  for (const bool counted : {false, true}) {
    SCOPED_TRACE(counted ? "the deletes rows' removal fails" : "the count fails");
    std::string ends_at_removal;
    logs.next_id = 41;
    script.expect("SELECT count(DISTINCT vyr_row_id) FROM  GIS.vyr_logfile_data WHERE logfile_data_id = :id");
    if (!counted) {
      script.fail(60, "ORA-00060: deadlock detected");
    } else {
      script.binds({":id 3/4=41"});
      script.row({"0"});
      script.expect(kAddsRemoval);
      script.binds({":numtab 108/0=VYR.VYRNUMTAB(12, 14)"});
      script.answer([&](vyr::oci::ScriptedCall&) { ends_at_removal = script.transactions(); });
      script.expect(kDeletesRemoval);
      script.binds({":numtab 108/0=VYR.VYRNUMTAB(12, 14)"});
      script.fail(1031, "ORA-01031: insufficient privileges");
    }
    EXPECT_EQ(DB_registered_table_remove_state_list(&inst, &reg, u"12,14"), QO_DB_IO_ERROR);
    // The log's deletion does not commit the half-done removal.
    if (counted) EXPECT_EQ(script.transactions(), ends_at_removal);
    EXPECT_EQ(inst.common.xerr.dbms_code, counted ? 1031 : 60);
    EXPECT_TRUE(logs.catalogue.empty());
    EXPECT_EQ(logs.selects.size(), 1u) << "the removed states' shapes were logged";
    logs.selects.clear();
    next();
    logs.install(script);
  }
  binary_layer_free();
}

// A layer's table with an XML column: after the removal, the documents no row holds go
// before the shapes, so that the shapes' clean-up (which commits, the log's deletion
// with it) ends the call and leaves no clean-up uncommitted behind it.
TEST_F(OraStateTreeRowsTest, AfterARemovalTheDocumentsGoBeforeTheCommittingShapes) {
  testing::LogModel logs;
  ASSERT_NO_FATAL_FAILURE(binary_layer(&logs));
  reg.object_flags |= 0x2000;
  script.expect("SELECT count(DISTINCT vyr_row_id) FROM  GIS.vyr_logfile_data WHERE logfile_data_id = :id");
  script.binds({":id 3/4=41"});
  script.row({"0"});
  script.expect(kAddsRemoval);
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(12, 14)"});
  script.expect(kDeletesRemoval);
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(12, 14)"});
  script.expect("SELECT column_id, column_name FROM VYR.vyr_xml_columns WHERE registration_id = :registration_id");
  script.binds({":registration_id 3/4=7"});
  script.column("COLUMN_ID", SQLT_NUM, 22);
  script.column("COLUMN_NAME", SQLT_CHR, 64);
  script.row({"3", "BODY"});
  const std::string orphans =
      "DELETE FROM GIS.vyr_xml_doc3 WHERE NOT EXISTS (SELECT BODY FROM GIS.PARCELS WHERE GIS.PARCELS.BODY = "
      "GIS.vyr_xml_doc3.VYR_XML_ID) AND  NOT EXISTS (SELECT BODY FROM GIS.A7 WHERE GIS.A7.BODY = "
      "GIS.vyr_xml_doc3.VYR_XML_ID)";
  // The shape log still there when the documents go: the shapes' clean-up, and its
  // commit, come after.
  size_t logs_then = 99;
  std::string ends_then;
  script.model([&](const std::string& sql, std::vector<std::string>*) { return sql == orphans; },
               [&](vyr::oci::ScriptedCall&) {
                 logs_then = logs.catalogue.size();
                 ends_then = script.transactions();
               });
  EXPECT_EQ(DB_registered_table_remove_state_list(&inst, &reg, u"12,14"), 0);
  EXPECT_EQ(logs_then, 1u);
  EXPECT_NE(script.transactions(), ends_then) << "the log's deletion commits last";
  EXPECT_TRUE(logs.catalogue.empty());
  next();
  binary_layer_free();
}

// A binary layer's table on a connection without log files: the shapes cannot be
// logged, so nothing is removed (-44): the removal sends no statement, the trim and the
// compress roll back.
TEST_F(OraStateTreeRowsTest, WithoutLogFilesALayersRowsStay) {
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
  EXPECT_EQ(DB_registered_table_remove_state_list(&inst, &reg, u"12,14"), QO_LOGS_NOT_ENABLED);
  EXPECT_EQ(script.counts().executes, 0);
  next();
  DB_LINEAGE_SUBQUERY k1 = segment('1', 4, 9, false), k2 = segment('2', 4, 9, false), k3 = segment('3', 4, 6, true),
                      k4 = segment('4', 4, 6, true);
  EXPECT_EQ(DB_registered_table_trim_states(&inst, &reg, 9, 4, 0, u"4,6", &k1, &k2, &k3, &k4, 1), QO_LOGS_NOT_ENABLED);
  EXPECT_EQ(script.counts().executes, 0);
  EXPECT_NE(script.transactions().find("rollback"), std::string::npos);
  next();
  EXPECT_EQ(DB_registered_table_make_state_base(&inst, &reg, 9, 0, vyr::core::widen(kM).c_str(), u"0,4,6"),
            QO_LOGS_NOT_ENABLED);
  EXPECT_EQ(script.counts().executes, 0);
  EXPECT_NE(script.transactions().find("rollback"), std::string::npos);
  next();
  db_layer_cache_free(&inst);
}

// A trim and a compress of a table with a raster column kept in block tables: the
// rasters of the rows about to go are logged first (the removed states' adds rows; for
// the compress also the base rows the lineage deleted), nothing commits before the
// operation's last statement, and after it a logged raster no version holds any more
// goes while one still held stays; the log goes last.
TEST_F(OraStateTreeRowsTest, TrimAndCompressOfARasterTableRemoveTheRastersNoVersionHolds) {
  testing::LogModel logs;
  ASSERT_NO_FATAL_FAILURE(raster_table(&logs));
  DB_LINEAGE_SUBQUERY k1 = segment('1', 4, 9, false), k2 = segment('2', 4, 9, false);
  DB_LINEAGE_SUBQUERY k3{}, k4{};
  std::u16string list = u"4,6";
  k3.text = k4.text = list.data();
  const TrimTexts t = trim_texts();
  const std::string M = kM;
  const std::string kept = " a WHERE  a.VYR_STATE_ID IN (" + M +
                           ") AND (a.OBJECTID,a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,"
                           "VYR_STATE_ID FROM   GIS.D7 WHERE  DELETED_AT IN (" + M + "))";
  struct Case {
    const char* what;
    bool compress;
    bool held;  // a version still holds the logged raster
    std::string logged;  // the log's fill, when pinned
  } cases[] = {
      {"trim, raster no longer held", false, false,
       "INSERT INTO GIS.vyr_logfile_data (logfile_data_id, vyr_row_id) SELECT /*+ USE_CONCAT */ :logfile_data_id, "
       "IMG FROM GIS.A7 t  WHERE VYR_STATE_ID IN (4,6) AND IMG IS NOT NULL"},
      {"trim, raster still held", false, true, ""},
      {"compress, raster no longer held", true, false,
       "INSERT INTO GIS.vyr_logfile_data (logfile_data_id,vyr_row_id) SELECT 41, b.IMG FROM GIS.PARCELS b WHERE "
       "b.OBJECTID IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM GIS.D7 WHERE DELETED_AT IN (" + std::string(kM) +
           ")) AND b.IMG IS NOT NULL UNION SELECT 41, a.IMG FROM GIS.A7 a WHERE VYR_STATE_ID IN (0,4,6) AND a.IMG "
           "IS NOT NULL"},
      {"compress, raster still held", true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every statement prepared in this round, the log files answered again.
    db_cache_free(&inst);
    script.expect(
        "BEGIN /* Wendal plsql */   :rval:= dbms_utility.get_parameter_value(:nval,:ival,:sval);:sql_code := "
        "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
    script.binds({":rval 3/4=0", ":nval 5/26=open_cursors", ":ival 3/4=0", ":sval 5/4000=", ":sql_code 3/4=0",
                 ":error_string 5/1024="});
    script.output(":ival", "300");
    ASSERT_EQ(SGA_Param(&inst), 0);
    script.discard();
    logs.install(script);
    logs.next_id = 41;
    logs.selects.clear();
    std::string before_last = "unset";
    std::vector<std::string> steps;
    if (!c.compress) {
      steps = {t.move_adds, "DELETE FROM GIS.A7 WHERE vyr_state_id IN (4,6)", t.drop_marks, t.move_deletes,
               "DELETE FROM GIS.D7 WHERE deleted_at IN (4,6) OR vyr_state_id IN (4,6)"};
      const char* binds[] = {":high_id 6/22=9; :lineage_name1 6/22=3; :state_id1 6/22=9; :start_id1 6/22=4; "
                             ":lineage_name2 6/22=3; :state_id2 6/22=9; :start_id2 6/22=4",
                             nullptr, kDropMarksBinds,
                             ":high_id 6/22=9; :lineage_name1 6/22=3; :state_id1 6/22=9; :start_id1 6/22=4; "
                             ":low_id2 6/22=4",
                             nullptr};
      for (size_t i = 0; i < steps.size(); ++i) {
        script.expect(steps[i].c_str());
        if (binds[i]) script.binds({binds[i]});
        // The removed states' rasters, logged once the chain's kept rows are H's.
        if (i == 0) log_counted("1");
      }
    } else {
      steps = {"DELETE FROM GIS.PARCELS WHERE OBJECTID IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM GIS.D7 WHERE "
               "DELETED_AT IN (" + M + "))",
               "INSERT INTO GIS.PARCELS SELECT a.OBJECTID,a.NAME FROM   GIS.A7" + kept,
               "DELETE FROM GIS.A7 WHERE vyr_state_id IN (0,4,6) OR vyr_state_id = 9",
               "DELETE FROM GIS.D7 WHERE  deleted_at IN (0,4,6) OR deleted_at = 9",
               "UPDATE GIS.D7 SET    VYR_STATE_ID = 0 WHERE  VYR_STATE_ID IN (" + M + ")"};
      log_counted("1");
      for (const std::string& st : steps) script.expect(st.c_str());
    }
    script.answer([&](vyr::oci::ScriptedCall&) { before_last = script.transactions(); });
    if (c.held)
      logged_orphans({});
    else
      logged_orphans({"12"});
    const int rc = c.compress
                       ? DB_registered_table_make_state_base(&inst, &reg, 9, 0, vyr::core::widen(M).c_str(), u"0,4,6")
                       : DB_registered_table_trim_states(&inst, &reg, 9, 4, 0, u"4,6", &k1, &k2, &k3, &k4, 1);
    EXPECT_EQ(rc, 0) << log_text();
    EXPECT_EQ(before_last, "") << "nothing committed before the last statement";
    EXPECT_NE(script.transactions().find("commit"), std::string::npos);
    EXPECT_EQ(script.transactions().find("rollback"), std::string::npos);
    ASSERT_EQ(logs.selects.size(), 1u);
    if (!c.logged.empty()) EXPECT_EQ(logs.selects[0], c.logged);
    EXPECT_TRUE(logs.catalogue.empty()) << "the raster log is gone";
    next();
  }
  // A failure once the rasters were logged: rolled back, nothing committed, no raster
  // removed and the log gone, the failure's own code returned.
  logs.install(script);
  logs.next_id = 41;
  log_counted("1");
  script.expect(("DELETE FROM GIS.PARCELS WHERE OBJECTID IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM GIS.D7 WHERE "
                 "DELETED_AT IN (" + M + "))").c_str());
  script.fail(1031, "ORA-01031: insufficient privileges");
  EXPECT_EQ(DB_registered_table_make_state_base(&inst, &reg, 9, 0, vyr::core::widen(M).c_str(), u"0,4,6"),
            QO_NO_PERMISSIONS);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1031);
  // The rollback comes first: only the log's deletion commits after it.
  EXPECT_EQ(script.transactions().rfind("rollback", 0), 0u) << script.transactions();
  EXPECT_TRUE(logs.catalogue.empty());
  next();
  // Without the raster code's logs such a table is refused before any statement.
  inst.raster_log_lineage = nullptr;
  EXPECT_EQ(DB_registered_table_trim_states(&inst, &reg, 9, 4, 0, u"4,6", &k1, &k2, &k3, &k4, 1),
            QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(DB_registered_table_make_state_base(&inst, &reg, 9, 0, vyr::core::widen(M).c_str(), u"0,4,6"),
            QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(script.counts().executes, 0);
  next();
  raster_table_free();
}

// The removal of a raster table's states: the rasters of their adds rows are logged
// before the rows go, and afterwards those no row names any more go, all in the
// caller's transaction as the rows (nothing commits); a failure leaves no log.
TEST_F(OraStateTreeRowsTest, ARemovalOfARasterTablesStatesStaysInTheCallersTransaction) {
  testing::LogModel logs;
  ASSERT_NO_FATAL_FAILURE(raster_table(&logs));
  const std::string logged =
      "INSERT INTO GIS.vyr_logfile_data (logfile_data_id, vyr_row_id) SELECT /*+ USE_CONCAT */ :logfile_data_id, IMG "
      "FROM GIS.A7 t  WHERE VYR_STATE_ID IN (12,14) AND IMG IS NOT NULL";
  struct Case {
    const char* what;
    const char* count;  // the log's ids
    bool orphan;        // no row names the logged raster any more
    int fail_at;        // 0 none, 1 the adds removal, 2 the deletes removal
  } cases[] = {{"a raster no version holds", "1", true, 0},
               {"a raster still held", "1", false, 0},
               {"no raster logged", "0", false, 0},
               {"the adds removal fails", "1", false, 1},
               {"the deletes removal fails", "1", false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    logs.install(script);
    logs.next_id = 41;
    logs.selects.clear();
    log_counted(c.count);
    script.expect(kAddsRemoval);
    script.binds({":numtab 108/0=VYR.VYRNUMTAB(12, 14)"});
    if (c.fail_at == 1) script.fail(60, "ORA-00060: deadlock detected");
    if (c.fail_at != 1) {
      script.expect(kDeletesRemoval);
      script.binds({":numtab 108/0=VYR.VYRNUMTAB(12, 14)"});
      if (c.fail_at == 2) script.fail(60, "ORA-00060: deadlock detected");
    }
    if (!c.fail_at && c.count[0] != '0') logged_orphans(c.orphan ? std::initializer_list<const char*>{"12"}
                                                                  : std::initializer_list<const char*>{});
    EXPECT_EQ(DB_registered_table_remove_state_list(&inst, &reg, u"12,14"), c.fail_at ? QO_DB_IO_ERROR : 0)
        << log_text();
    EXPECT_EQ(script.counts().commits, 0) << script.transactions();
    ASSERT_EQ(logs.selects.size(), 1u);
    EXPECT_EQ(logs.selects[0], logged);
    EXPECT_TRUE(logs.catalogue.empty());
    if (c.fail_at) EXPECT_EQ(inst.common.xerr.dbms_code, 60);
    db_cache_free(&inst);
    next();
    script.expect(
        "BEGIN /* Wendal plsql */   :rval:= dbms_utility.get_parameter_value(:nval,:ival,:sval);:sql_code := "
        "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
    script.binds({":rval 3/4=0", ":nval 5/26=open_cursors", ":ival 3/4=0", ":sval 5/4000=", ":sql_code 3/4=0",
                 ":error_string 5/1024="});
    script.output(":ival", "300");
    ASSERT_EQ(SGA_Param(&inst), 0);
    script.discard();
  }
  raster_table_free();
}

}  // namespace ora_state_tree_rows_test
}  // namespace vyr::ora
