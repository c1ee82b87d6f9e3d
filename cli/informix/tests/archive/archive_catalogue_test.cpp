// The archives catalogue on Informix: its rows written and removed through the engine's
// procedures on the secondary connection, which commits at once or rolls back with the
// routine's code as the product's; a row read back with both tables named, its archive
// date in UTC for a table archived in place and in local time for a history table; the
// DBMS's moments in both bases.
#include <sql.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "archive/ifx_archive_catalogue.h"
#include "vyr/archive_record.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

// lots (12) archives into lots_h (13); parcels (7) is archived in place.
int32_t registration_by_id(void*, int64_t id, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  const char16_t* table = id == 12 ? u"lots" : id == 13 ? u"lots_h" : id == 7 ? u"parcels" : nullptr;
  if (!table) return QO_TABLE_NOREGISTERED;
  out->registration_id = int32_t(id);
  vyr::core::wcopy(out->database_name, DB_REGINFO_NAME_LEN, u"gis");
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, table);
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, id == 13 ? u"h_objectid" : u"objectid");
  return 0;
}

class InformixArchiveCatalogue : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    saved_ = tz ? tz : "";
    had_ = tz != nullptr;
    setenv("TZ", "America/New_York", 1);
    tzset();
    Scripted::SetUp();
    open_ready();
    inst_->common.hooks.registration_by_id_hook = registration_by_id;
    odbc_.reset();
  }
  void TearDown() override {
    Scripted::TearDown();
    if (had_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  void secondary(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_ + 1);
  }
  void answer(const char* code) {
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
    odbc_.row({code});
  }
  std::string commit2() const { return "commit " + std::to_string(first_ + 1) + ";"; }
  // Rolled back before the statement lets the connection go (which commits what is left:
  // nothing).
  std::string rollback2() const { return "rollback " + std::to_string(first_ + 1) + ";" + commit2(); }
  void expect_read(const char* where, const char* bound, const char* archiving, const char* history,
                   const char* date) {
    odbc_.expect((std::string("SELECT archiving_regid, history_regid, from_date, to_date,     archive_date,archive_flags "
                              "FROM VYRSCRIPT:vyr.vyr_archives WHERE ") +
                  where)
                     .c_str());
    odbc_.binds({bound});
    odbc_.column("archiving_regid", SQL_INTEGER, 10, 0, false);
    odbc_.column("history_regid", SQL_INTEGER, 10, 0, false);
    odbc_.column("from_date", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("to_date", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("archive_date", SQL_TYPE_TIMESTAMP, 19, 0, false);
    odbc_.column("archive_flags", SQL_BIGINT, 19, 0, false);
    if (archiving) odbc_.row({archiving, history, "KWX_FROM_DATE", "KWX_TO_DATE", date, "0"});
  }
  std::string saved_;
  bool had_ = false;
};

TEST_F(InformixArchiveCatalogue, ARowIsRemovedOnTheSecondaryConnectionAndCommittedThere) {
  secondary("{call VYRSCRIPT:vyr.vyr_archives_def_delete (?)}");
  odbc_.binds({"12"});
  answer("0");
  EXPECT_EQ(DB_archive_delete_metadata(inst_, 12), 0) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions(), commit2());
}

// A routine's engine code becomes the product's with DBMS code 0; any other answer is
// -51 with the answer as the DBMS code; either way nothing is committed.
TEST_F(InformixArchiveCatalogue, ARefusingProcedureRollsBackWithItsCode) {
  struct Case {
    const char* answer;
    int rc, dbms;
  } cases[] = {{"-20414", QO_NOT_ARCHIVED, 0}, {"-1", QO_DB_IO_ERROR, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    odbc_.reset();
    secondary("{call VYRSCRIPT:vyr.vyr_archives_def_delete (?)}");
    odbc_.binds({"12"});
    answer(c.answer);
    EXPECT_EQ(DB_archive_delete_metadata(inst_, 12), c.rc);
    EXPECT_EQ(inst_->common.xerr.dbms_code, c.dbms);
    EXPECT_EQ(vyr::core::narrow(inst_->common.xerr.message),
              "Error executing stored procedure vyr_archives_def_delete");
    EXPECT_EQ(odbc_.transactions(), rollback2());
  }
  // A call the DBMS refuses is -51 with its diagnostics, rolled back.
  odbc_.reset();
  secondary("{call VYRSCRIPT:vyr.vyr_archives_def_delete (?)}");
  odbc_.binds({"12"});
  odbc_.fail("42000", -674, "Routine (vyr_archives_def_delete) can not be resolved.");
  EXPECT_EQ(DB_archive_delete_metadata(inst_, 12), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -674);
  EXPECT_EQ(odbc_.transactions(), rollback2());
}

TEST_F(InformixArchiveCatalogue, ARowIsWrittenWithItsColumnsAndTheLocalArchiveDate) {
  DB_ARCHIVE_INFO columns{};
  vyr::core::wcopy(columns.from_date, DB_ARCHIVE_COLUMN_LEN, u"KWX_FROM_DATE");
  vyr::core::wcopy(columns.to_date, DB_ARCHIVE_COLUMN_LEN, u"KWX_TO_DATE");
  std::tm date{};
  date.tm_year = 2040 - 1900, date.tm_mon = 10, date.tm_mday = 4, date.tm_hour = 1, date.tm_min = 30;
  secondary("{call VYRSCRIPT:vyr.vyr_archives_def_insert (?,?,?,?,?,?)}");
  odbc_.binds({"12", "13", "KWX_FROM_DATE", "KWX_TO_DATE", "2040-11-04 01:30:00.0", "0"});
  answer("0");
  EXPECT_EQ(vyr::informix::S_sp_archive_def_insert(inst_, 12, 13, date, columns), 0) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions(), commit2());
}

// Every archive date is kept in UTC, a history table's as a table archived in place's:
// read in a zone with daylight saving, a text in the hour its clocks repeat is one moment.
TEST_F(InformixArchiveCatalogue, ARowReadBackNamesBothTablesAndKeepsItsTimeBase) {
  expect_read("archiving_regid = ?", "12", "12", "13", "2026-11-01 01:30:00");
  DB_ARCHIVE_INFO info{};
  ASSERT_EQ(DB_archive_get_info(inst_, 12, -1, &info), 0) << odbc_.faults();
  EXPECT_EQ(vyr::core::narrow(info.table_name), "gis:editor1.lots");
  EXPECT_EQ(vyr::core::narrow(info.history_table_name), "gis:editor1.lots_h");
  EXPECT_EQ(vyr::core::narrow(info.history_rowid_column), "h_objectid");
  EXPECT_EQ(vyr::core::narrow(info.from_date), "KWX_FROM_DATE");
  EXPECT_EQ(info.archive_date, 1793496600) << "01:30 UTC, not either 01:30 of New York's fall-back night";

  expect_read("history_regid = ?", "7", "7", "7", "2026-07-01 12:00:00");
  ASSERT_EQ(DB_archive_get_info(inst_, 0, 7, &info), 0) << odbc_.faults();
  EXPECT_EQ(vyr::core::narrow(info.history_table_name), "gis:editor1.parcels");
  EXPECT_EQ(info.archive_date, 1782907200) << "in place: the text is UTC";

  expect_read("archiving_regid = ?", "8", nullptr, nullptr, nullptr);
  EXPECT_EQ(DB_archive_get_info(inst_, 8, -1, &info), QO_NOT_ARCHIVED);
}

TEST_F(InformixArchiveCatalogue, TheMomentsAreReadInUtcAndLocalTime) {
  odbc_.expect("SELECT   vyr.current_UTC_time(),   CURRENT FROM sysmaster:informix.sysdual");
  odbc_.on_connection(first_);
  odbc_.column("(expression)", SQL_TYPE_TIMESTAMP, 19, 0, false);
  odbc_.column("(current)", SQL_TYPE_TIMESTAMP, 19, 0, false);
  odbc_.row({"2040-11-04 06:30:00", "2040-11-04 01:30:00"});
  vyr::common::CursorTime utc, local;
  ASSERT_EQ(vyr::informix::S_get_archive_moments(inst_, &utc, &local), 0) << odbc_.faults();
  EXPECT_EQ(utc.tm_hour, 6);
  EXPECT_EQ(local.tm_hour, 1);
  EXPECT_EQ(local.tm_mday, 4);
  odbc_.expect("SELECT   vyr.current_UTC_time(),   CURRENT FROM sysmaster:informix.sysdual");
  odbc_.fail("HY000", -243, "Could not position within a table.");
  EXPECT_EQ(vyr::informix::S_get_archive_moments(inst_, &utc, &local), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -243);
}

}  // namespace
