// A lineage segment merged into the base table on Informix, over the scripted driver:
// the tables locked in a compress that asks for it, five statements in one unit of work
// committed by the last, a failure at any of them rolled back with its code kept (-37 and
// -25) or reported as a DBMS error, and segments that are not this back-end's texts
// refused before any statement.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "side_objects_script.h"
#include "vyr/backend/save_trim.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend_api.h"
#include "vyr/common/lineage_list.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

DB_REGINFO parcels(int32_t flags = DB_REG_MULTIVERSION) {
  DB_REGINFO r{};
  r.registration_id = 12;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  r.object_flags = flags;
  return r;
}

class InformixStateBase : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    // State 12 of lineage 7 (0 - 4 - 9 - 12), the segment from the base on.
    DB_STATE_INFO s{};
    s.state_id = 12;
    s.lineage_name = 7;
    const int64_t ancestors[] = {0, 4, 9};
    ASSERT_EQ(vyr::common::db_lineage_encode(ancestors, 3, &s.lineage_list), 0);
    s.lineage_count = 3;
    VYRWCHAR* t = nullptr;
    ASSERT_EQ(DB_state_partial_lineage_string(inst_, &s, 0, nullptr, &t), 0);
    segment_ = vyr::core::narrow(t);
    std::free(t);
    std::free(s.lineage_list);
  }
  // The five statements (and the describe) in order; the one at `failing` (0: none)
  // fails with the state and native code given.
  std::vector<std::string> steps() const {
    const std::string d = "VYRSCRIPT:'editor1'.d12", a = "VYRSCRIPT:'editor1'.a12", b = "VYRSCRIPT:editor1.parcels";
    return {
        "DELETE FROM " + b + " WHERE objectid IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM " + d +
            " WHERE DELETED_AT IN (" + segment_ + "))",
        "SELECT * FROM " + b,
        "INSERT INTO " + b + " SELECT a.objectid,a.name FROM " + a + " a WHERE a.VYR_STATE_ID IN (" + segment_ +
            ") AND NOT EXISTS (SELECT * FROM " + d +
            " d WHERE a.objectid = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID AND EXISTS(" + segment_ +
            " AND d.DELETED_AT=l.lineage_id))",
        "DELETE FROM " + a + " WHERE vyr_state_id IN (" + segment_ + ") OR vyr_state_id = 12",
        "DELETE FROM " + d + " WHERE  deleted_at IN (" + segment_ + ") OR deleted_at = 12",
        "UPDATE " + d + " SET    VYR_STATE_ID = 0 WHERE  VYR_STATE_ID IN (" + segment_ + ")",
    };
  }
  void expect_steps(size_t failing, const char* state, int native) {
    const std::vector<std::string> all = steps();
    for (size_t i = 0; i < all.size(); ++i) {
      expect(all[i].c_str());
      if (i == 1) {
        odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
        odbc_.column("name", SQL_WVARCHAR, 40, 0, true);
        if (marks_) marks_();
      } else if (i == 3) {
        odbc_.no_data();
      }
      if (i + 1 == failing) {
        if (i == 1)
          odbc_.fail_prepare(state, native, "failed");
        else
          odbc_.fail(state, native, "failed");
        return;
      }
    }
  }
  int merge(const DB_REGINFO& r) {
    const std::u16string segment = vyr::core::widen(segment_);
    return DB_registered_table_make_state_base(inst_, &r, 12, 0, segment.c_str(), u"4,9");
  }
  std::string segment_;
  // What a describe of the base table reads beyond its columns.
  std::function<void()> marks_;
};

// Locked only in a compress that asks for it; committed once, by the last statement.
TEST_F(InformixStateBase, FiveStatementsInOneUnitWithOrWithoutLocks) {
  for (int32_t locking : {1, 0}) {
    inst_->exclusive_locking = locking;
    if (locking)
      for (const char* t : {"VYRSCRIPT:editor1.parcels", "VYRSCRIPT:'editor1'.a12", "VYRSCRIPT:'editor1'.d12"})
        expect(("LOCK TABLE " + std::string(t) + " IN EXCLUSIVE MODE").c_str());
    expect_steps(0, nullptr, 0);
    ASSERT_EQ(merge(parcels()), 0) << locking << odbc_.faults();
    EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(first_) + ";") << locking;
    odbc_.reset();
  }
}

// A failure at each step: rolled back, nothing committed, -37 and -25 as they are and
// any other DBMS failure -51 with its code kept.
TEST_F(InformixStateBase, AFailureAtAnyStepRollsTheMergeBack) {
  struct Case {
    size_t step;
    const char* state;
    int native;
    int code;
  } cases[] = {
      {1, "42S02", -206, QO_TABLE_NOEXIST}, {3, "42000", -273, QO_NO_PERMISSIONS}, {3, "IX000", -239, QO_DB_IO_ERROR},
      {4, "IX000", -243, QO_DB_IO_ERROR},   {5, "IX000", -244, QO_DB_IO_ERROR},    {6, "IX000", -245, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    expect_steps(c.step, c.state, c.native);
    EXPECT_EQ(merge(parcels()), c.code) << c.step << odbc_.faults();
    EXPECT_EQ(odbc_.transactions(), "rollback " + std::to_string(first_) + ";") << c.step;
    if (c.code == QO_DB_IO_ERROR) EXPECT_EQ(inst_->common.xerr.dbms_code, c.native) << c.step;
    odbc_.reset();
  }
}

// Only this back-end's lineage texts and id lists reach a statement.
TEST_F(InformixStateBase, OtherTextsAreRefusedBeforeAnyStatement) {
  const DB_REGINFO r = parcels();
  for (const char16_t* bad : {u"1); DROP TABLE parcels; --", u"SELECT l.lineage_id FROM x l WHERE 1 = 1", u""})
    EXPECT_EQ(DB_registered_table_make_state_base(inst_, &r, 12, 0, bad, u""), QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(odbc_.statements(), "");
}

// A table with a raster column and an XML column: the raster ids and the document ids of
// the rows the merge lets go are collected into temporary log files before any row
// goes; once the merge stands, the collected rasters and documents no row refers to
// any more are deleted and that is committed; the log files go. A failure at the
// collection rolls back and deletes the log files made.
class InformixStateBaseSideObjects : public InformixStateBase {
 protected:
  void SetUp() override {
    InformixStateBase::SetUp();
    inst_->vyr_id = 41;
    ASSERT_EQ(DB_log_init(inst_), 0);
    marks_ = [this] { ifxtest::expect_parcels_marks(odbc_, first_); };
  }
  void TearDown() override {
    // The end finds no list table: nothing of the connection's left to purge.
    expect(
        "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name, "
        "logfile_data_db, logfile_data_owner, logfile_data_table FROM VYRSCRIPT:editor1_vyr_logfiles WHERE  "
        "session_tag = 41 AND  MOD(flags,2) = 0 ");
    odbc_.fail("42S02", -206, "The specified table (editor1_vyr_logfiles) is not in the database.");
    expect(
        "SELECT COUNT(*) FROM VYRSCRIPT:editor1_vyr_logfile_data  WHERE logfile_data_id NOT IN  (SELECT "
        "logfile_data_id from VYRSCRIPT:editor1_vyr_logfiles)");
    odbc_.fail("42S02", -206, "The specified table (editor1_vyr_logfile_data) is not in the database.");
    EXPECT_EQ(DB_log_end(inst_), 0);
    InformixStateBase::TearDown();
  }
  void secondary(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_ + 1);
  }
  // The log file `name` made as data id `id` with its flags and column, and the ids
  // written to it when it closes.
  void expect_log_made(const char* name, const char* id, const char* flags, const char* column,
                       const std::vector<const char*>& ids) {
    expect(kByName);
    odbc_.binds({name});
    odbc_.column("logfile_name", SQL_WVARCHAR, 64, 0, false);
    if (std::string(column) != "<null>") {
      ifxtest::expect_parcels_adds_described(odbc_, first_);
    }
    if (!probed_)
      for (const char* probe : {"SELECT logfile_data_id FROM VYRSCRIPT:editor1_vyr_logfiles ",
                                "SELECT logfile_data_id FROM VYRSCRIPT:editor1_vyr_logfile_data ",
                                "SELECT editor1_vyr_logfile_lid_gen.CURRVAL FROM sysmaster:informix.sysdual"})
        secondary(probe);
    probed_ = true;
    secondary("SELECT editor1_vyr_logfile_lid_gen.NEXTVAL FROM sysmaster:informix.sysdual");
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.row({id});
    secondary(
        "INSERT INTO VYRSCRIPT:editor1_vyr_logfiles (  logfile_name,  logfile_id,  logfile_data_id,  "
        "registration_id,  flags,  session_tag,  column_name,  logfile_data_db,  logfile_data_owner,  "
        "logfile_data_table) VALUES (?,?,?,?,?,?,?,?,?,?)");
    odbc_.binds({name, id, id, "12", flags, "41", column, "vyrscript", "editor1", "vyr_logfile_data"});
    ids_ = ids;
    log_id_ = id;
  }
  // The query whose ids go into the open log file.
  void expect_ids(const std::string& sql, const std::vector<const char*>& rows) {
    expect(sql.c_str());
    odbc_.column("id", SQL_INTEGER, 10, 0, true);
    for (const char* r : rows) odbc_.row({r});
  }
  void expect_ids_written() {
    if (ids_.empty()) return;
    secondary("INSERT INTO VYRSCRIPT:editor1_vyr_logfile_data (logfile_data_id,vyr_row_id) VALUES (?, ?)");
    for (const char* row : ids_) odbc_.binds({log_id_, row});
  }
  void expect_log_row(const char* name, const char* id, const char* flags, const char* column) {
    expect(kByName);
    odbc_.binds({name});
    odbc_.column("logfile_name", SQL_WVARCHAR, 64, 0, false);
    for (const char* c : {"logfile_id", "logfile_data_id", "registration_id", "flags", "session_tag"})
      odbc_.column(c, SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, true);
    odbc_.row({name, id, id, "12", flags, "41", column});
  }
  void expect_log_deleted(const char* name, const char* id, const char* flags, const char* column) {
    expect_log_row(name, id, flags, column);
    secondary((std::string("DELETE FROM VYRSCRIPT:editor1_vyr_logfiles WHERE logfile_id = ") + id).c_str());
    secondary((std::string("DELETE FROM VYRSCRIPT:editor1_vyr_logfile_data WHERE logfile_data_id = ") + id).c_str());
  }
  // The raster ids and then the document ids logged; the adds rows' documents fail
  // when `failing`.
  void expect_collection(bool failing) {
    const std::string d = "VYRSCRIPT:'editor1'.d12", a = "VYRSCRIPT:'editor1'.a12", b = "VYRSCRIPT:editor1.parcels";
    const std::string replaced = "(SELECT DISTINCT VYR_DELETES_ROW_ID       FROM " + d + "       WHERE DELETED_AT IN (" + segment_ + "))";
    expect_raster_column();
    expect_log_made("XX00000041_0", "8", "10", "<null>", {"31", "32"});
    expect_ids("SELECT DISTINCT r.raster_id FROM (SELECT b.raster AS raster_id FROM " + b + " b WHERE b.objectid  IN " +
                   replaced + " AND   b.raster IS NOT NULL UNION SELECT a.raster FROM " + a + " a WHERE VYR_STATE_ID IN (" +
                   segment_ + ") AND   a.raster IS NOT NULL) r",
               {"31", "32"});
    expect_ids_written();
    ifxtest::expect_parcels_xml_columns(odbc_, first_);
    expect_log_made("XX00000041_1", "9", "136", "plan", {"51", "52"});
    expect_ids("SELECT DISTINCT b.plan FROM " + b + " b WHERE b.objectid IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM " + d +
                   " WHERE DELETED_AT IN (" + segment_ + ")) AND b.plan IS NOT NULL",
               {"51"});
    expect_ids("SELECT DISTINCT plan FROM " + a + " WHERE VYR_STATE_ID IN (" + segment_ + ") AND plan IS NOT NULL", {"52"});
    if (failing) {
      odbc_.fail("IX000", -244, "Could not do a physical-order read to fetch next row.");
      ids_ = {"51"};
    }
    expect_ids_written();
  }
  // The primary connection's commits and roll-backs.
  std::string primary_transactions() const {
    const std::string all = odbc_.transactions(), mine = " " + std::to_string(first_) + ";";
    std::string out;
    for (size_t at = 0, end; (end = all.find(';', at)) != std::string::npos; at = end + 1) {
      const std::string one = all.substr(at, end + 1 - at);
      if (one.size() >= mine.size() && one.compare(one.size() - mine.size(), mine.size(), mine) == 0) out += one;
    }
    return out;
  }
  static constexpr const char* kByName =
      "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name FROM "
      "VYRSCRIPT:editor1_vyr_logfiles WHERE logfile_name = ?";
  bool probed_ = false;
  std::vector<const char*> ids_;
  const char* log_id_ = "";
  void expect_raster_column() { ifxtest::expect_parcels_raster_column(odbc_, first_); }
};

TEST_F(InformixStateBaseSideObjects, IdsAreLoggedBeforeTheMergeAndOrphansDeletedAfterIt) {
  const DB_REGINFO r = parcels(DB_REG_MULTIVERSION | DB_REG_RASTER | DB_REG_XML);
  const std::string a = "VYRSCRIPT:'editor1'.a12", b = "VYRSCRIPT:editor1.parcels";
  expect_collection(false);
  expect_steps(0, nullptr, 0);
  // After the merge's commit: the logged rasters no row holds (31), then the documents.
  expect_raster_column();
  expect(("SELECT r.raster_id FROM VYRSCRIPT:editor1.vyr_ras_7 r WHERE r.raster_id IN (SELECT vyr_row_id FROM "
          "VYRSCRIPT:editor1_vyr_logfile_data WHERE logfile_data_id = ?) AND NOT EXISTS (SELECT b.raster FROM " +
          b + " b WHERE b.raster = r.raster_id) AND NOT EXISTS (SELECT a.raster FROM " + a +
          " a WHERE a.raster = r.raster_id)")
             .c_str());
  odbc_.binds({"8"});
  odbc_.column("raster_id", SQL_INTEGER, 10, 0, false);
  expect_log_deleted("XX00000041_0", "8", "10", nullptr);
  const std::string doc = "VYRSCRIPT:editor1.vyr_xml_doc3";
  expect(("DELETE FROM " + doc +
          " WHERE vyr_xml_id IN (SELECT vyr_row_id FROM VYRSCRIPT:editor1_vyr_logfile_data WHERE logfile_data_id = 9) "
          "AND NOT EXISTS (SELECT plan FROM " + b + " WHERE " + b + ".plan = " + doc +
          ".vyr_xml_id) AND  NOT EXISTS (SELECT plan FROM " + a + " WHERE " + a + ".plan = " + doc + ".vyr_xml_id)")
             .c_str());
  expect_log_deleted("XX00000041_1", "9", "136", "plan");
  ASSERT_EQ(merge(r), 0) << odbc_.faults();
  // The merge's own commit, then the orphans' deletes.
  EXPECT_EQ(primary_transactions(), "commit " + std::to_string(first_) + ";commit " + std::to_string(first_) + ";");
}

TEST_F(InformixStateBaseSideObjects, AFailedCollectionRollsBackAndDeletesTheLogFilesMade) {
  const DB_REGINFO r = parcels(DB_REG_MULTIVERSION | DB_REG_RASTER | DB_REG_XML);
  expect_collection(true);
  expect_log_deleted("XX00000041_1", "9", "136", "plan");
  expect_log_deleted("XX00000041_0", "8", "10", nullptr);
  EXPECT_EQ(merge(r), QO_DB_IO_ERROR) << odbc_.faults();
  EXPECT_EQ(primary_transactions(), "rollback " + std::to_string(first_) + ";");
  EXPECT_EQ(inst_->common.xerr.dbms_code, -244);
  EXPECT_NE(log_text().find("Error adding base table rows to xml logfiles."), std::string::npos);
}

// Saving state 3 of lineage 1 to base: a failing first step (the other versions' current
// states, on the primary connection) rolls the unit of work back with the failure's
// error kept, nothing committed. Refused before any statement: a lineage record of
// another state, a table with rasters or documents, a row-id column that is no name.
TEST_F(InformixStateBase, SaveToBaseRollsBackAFailingStepAndRefusesBadInput) {
  DB_LINEAGE_SUBQUERY lineage{};
  lineage.high_id = 3;
  lineage.lineage_name = 1;
  expect("SELECT * FROM VYRSCRIPT:editor1.parcels");
  odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
  odbc_.column("name", SQL_WVARCHAR, 40, 0, true);
  expect("SELECT DISTINCT s.state_id,s.lineage_name FROM VYRSCRIPT:vyr.states s, VYRSCRIPT:vyr.versions v WHERE "
         "s.state_id = v.state_id AND s.state_id NOT IN (SELECT l.lineage_id FROM VYRSCRIPT:vyr.state_lineages l "
         "WHERE l.lineage_name = 1 AND l.lineage_id <= 3) ORDER BY 1");
  odbc_.fail("IX000", -243, "Could not position within a table (vyr.states).");
  const DB_REGINFO r = parcels();
  EXPECT_EQ(DB_registered_table_save_to_base(inst_, &r, 3, 0, &lineage, nullptr, 0), QO_DB_IO_ERROR) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions(), "rollback " + std::to_string(first_) + ";");
  EXPECT_EQ(inst_->common.xerr.dbms_code, -243);
  EXPECT_EQ(odbc_.faults(), "");
  odbc_.reset();
  EXPECT_EQ(DB_registered_table_save_to_base(inst_, &r, 4, 0, &lineage, nullptr, 0), QO_INVALID_PARAM_VALUE);
  for (int32_t side : {DB_REG_RASTER, DB_REG_XML}) {
    const DB_REGINFO with = parcels(DB_REG_MULTIVERSION | side);
    EXPECT_EQ(DB_registered_table_save_to_base(inst_, &with, 3, 0, &lineage, nullptr, 0), QO_OPERATION_NOT_AVAILABLE);
  }
  DB_REGINFO odd = parcels();
  vyr::core::wcopy(odd.rowid_column, DB_REGINFO_NAME_LEN, u"id); DROP TABLE x; --");
  EXPECT_EQ(DB_registered_table_save_to_base(inst_, &odd, 3, 0, &lineage, nullptr, 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace
