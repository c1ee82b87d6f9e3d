// The rows of an archived table that changed between two moments: the session table of
// the connection declared again, the history rows of the window grouped by the object's
// row id and classified by DB2 under the archive record's date columns (a history table
// by the business table's row id, its window in the local time its dates are written
// in), read back into the inserted, updated and deleted lists; a failure is the stream's
// error and leaves no list.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db2_open_fixture.h"
#include "vyr/archive_record.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/testing/time_zone.h"

namespace {

using db2test::scripted_db2;

DB_REGINFO reg(int32_t id, const char16_t* table, const char16_t* rowid, int32_t flags) {
  DB_REGINFO r{};
  r.registration_id = id;
  r.object_flags = flags;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"OWNER");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, table);
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, rowid);
  return r;
}

int32_t business(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (std::u16string(table) != u"GISDB.OWNER.PARCELS") return QO_TABLE_NOREGISTERED;
  *out = reg(12, u"PARCELS", u"OBJECTID", DB_REG_MULTIVERSION | DB_REG_ARCHIVING);
  return 0;
}

std::string insert_text(const std::string& changes, const std::string& rowid, const std::string& table,
                        const std::string& f, const std::string& t) {
  const std::string lo = " ? /* low moment */ ", hi = " ? /* high moment */ ";
  return " INSERT INTO " + changes + "  SELECT " + rowid + " ,  CASE    WHEN ( MIN ( " + f + " ) >" + lo +
         "     AND MAX ( " + t + " ) >" + hi + ")   THEN 1 /* INSERT */    WHEN ( MIN ( " + f + " ) <=" + lo +
         "     AND MAX ( " + t + " ) >" + hi + ")   THEN 2 /* UPDATE */    WHEN ( MIN ( " + f + " ) <=" + lo +
         "     AND MAX ( " + t + " ) <=" + hi + ")   THEN 3 /* DELETE */    ELSE 4 /* INSERT followed by DELETE */  END "
         " FROM " + table + "  WHERE ( ( " + f + " >" + lo + "     AND " + f + " <=" + hi + ")    OR ( " + t + " >" +
         lo + "     AND " + t + " <=" + hi + ") )    GROUP BY " + rowid + " ";
}

class Db2ArchiveDifferences : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("VYR", u"vyr");
    inst_->common.hooks.registration_by_name_hook = business;
    const DB_STREAM_CALLER caller{u"VYR", "1_1"};
    DB_STREAM_OPTIONS options{};
    ASSERT_EQ(DB_stream_init(&s_, inst_, &caller, &options), 0);
  }
  void TearDown() override {
    if (s_) {
      DB_stream_free(s_);
      std::free(s_);
    }
    Db2OpenTest::TearDown();
  }
  void expect_declare(const std::string& changes) {
    scripted_db2().expect(("DECLARE GLOBAL TEMPORARY TABLE " + changes +
                           "  (    VYR_ROW_ID BIGINT NOT NULL,    DML_TYPE INTEGER NOT NULL  )  NOT LOGGED ON COMMIT "
                           "PRESERVE ROWS WITH REPLACE")
                              .c_str());
    scripted_db2().on_connection(primary_);
  }
  void expect_insert(const std::string& text, const char* low = kLow, const char* high = kHigh) {
    scripted_db2().expect(text.c_str());
    scripted_db2().on_connection(primary_);
    std::vector<std::string> binds;
    for (int i = 0; i < 5; ++i) binds.insert(binds.end(), {low, high});
    scripted_db2().binds(binds);
  }
  static constexpr const char* kLow = "2040-07-01 10:00:00.250000000";
  static constexpr const char* kHigh = "2040-07-02 00:00:00.0";
  const double low_ = 51318.416669560, high_ = 51319.0;
  DB_STREAM* s_ = nullptr;
};

TEST_F(Db2ArchiveDifferences, EachKindGoesToItsListUnderTheRecordsDateColumns) {
  // New York keeps daylight saving in July 2040: local time is UTC less four hours.
  struct Zone : vyr::testing::ZoneOfTheCase {
    ~Zone() { restore(); }
  } zone;
  zone.set("America/New_York");
  struct Case {
    DB_REGINFO registration;
    const char* from;
    const char* to;
    std::string changes;
    std::string insert;
    const char* low;
    const char* high;
  } cases[] = {
      // A history table with date columns of its own, told apart by the business row id;
      // its dates are local times.
      {reg(13, u"PARCELS_H", u"HIST_OID", DB_REG_HISTORY), "VALID_FROM", "VALID_TO",
       "SESSION.VYR_ARCHIVING_CHANGES_13",
       insert_text("SESSION.VYR_ARCHIVING_CHANGES_13", "OBJECTID", "OWNER.PARCELS_H", "VALID_FROM", "VALID_TO"),
       "2040-07-01 06:00:00.250000000", "2040-07-01 20:00:00.0"},
      // A table archived in place by its own row id, its dates in UTC.
      {reg(14, u"ROADS", u"ROAD_ID", DB_REG_ARCHIVING), "", "", "SESSION.VYR_ARCHIVING_CHANGES_14",
       insert_text("SESSION.VYR_ARCHIVING_CHANGES_14", "ROAD_ID", "OWNER.ROADS", "KWX_FROM_DATE", "KWX_TO_DATE"),
       kLow, kHigh},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changes);
    DB_ARCHIVE_INFO a{};
    vyr::core::wcopy(a.table_name, DB_ARCHIVE_TABLE_LEN, u"GISDB.OWNER.PARCELS");
    vyr::core::wcopy(a.from_date, DB_ARCHIVE_COLUMN_LEN, vyr::core::widen(c.from).c_str());
    vyr::core::wcopy(a.to_date, DB_ARCHIVE_COLUMN_LEN, vyr::core::widen(c.to).c_str());
    const size_t mark = scripted_db2().transactions().size();
    expect_declare(c.changes);
    expect_insert(c.insert, c.low, c.high);
    scripted_db2().expect((" SELECT VYR_ROW_ID, DML_TYPE  FROM " + c.changes + "  WHERE DML_TYPE IN ( 1, 2, 3, 4 ) ").c_str());
    scripted_db2().column("VYR_ROW_ID", SQL_BIGINT, 19, 0, false);
    scripted_db2().column("DML_TYPE", SQL_INTEGER, 10, 0, false);
    for (const char* row : {"1", "2", "3", "4"}) scripted_db2().row({row, row});
    scripted_db2().row({"5000000000", "1"});
    int64_t counts[3] = {9, 9, 9};
    int64_t* ids[3] = {};
    ASSERT_EQ(DB_stream_query_archive_differences(s_, &c.registration, &a, low_, high_, counts, ids), 0);
    ASSERT_EQ(counts[0], 2);
    EXPECT_EQ(ids[0][0], 1);
    EXPECT_EQ(ids[0][1], 5000000000LL);
    ASSERT_EQ(counts[1], 1);
    EXPECT_EQ(ids[1][0], 2);
    ASSERT_EQ(counts[2], 2) << "inserted and deleted in the window is deleted";
    EXPECT_EQ(ids[2][0], 3);
    EXPECT_EQ(ids[2][1], 4);
    for (int64_t* l : ids) std::free(l);
    EXPECT_EQ(scripted_db2().transactions().substr(mark), "") << "the caller's unit of work stays open";
    // The connection keeps the read for an archive-moment layer query.
    EXPECT_EQ(vyr::core::narrow(inst_->archive_changes_table), c.changes);
  }
}

TEST_F(Db2ArchiveDifferences, AFailureIsTheStreamsErrorAndNoList) {
  const DB_REGINFO history = reg(13, u"PARCELS_H", u"HIST_OID", DB_REG_HISTORY);
  DB_ARCHIVE_INFO a{};
  vyr::core::wcopy(a.table_name, DB_ARCHIVE_TABLE_LEN, u"GISDB.OWNER.PARCELS");
  expect_declare("SESSION.VYR_ARCHIVING_CHANGES_13");
  expect_insert(insert_text("SESSION.VYR_ARCHIVING_CHANGES_13", "OBJECTID", "OWNER.PARCELS_H", "KWX_FROM_DATE",
                            "KWX_TO_DATE"));
  scripted_db2().fail("42703", -206, "VALID_FROM is not a column");
  int64_t counts[3] = {};
  int64_t* ids[3] = {};
  EXPECT_NE(DB_stream_query_archive_differences(s_, &history, &a, low_, high_, counts, ids), 0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(counts[k], 0);
    EXPECT_EQ(ids[k], nullptr);
  }
  EXPECT_EQ(s_->common.xerr.dbms_code, -206);

  // A business table the server does not know sends nothing.
  vyr::core::wcopy(a.table_name, DB_ARCHIVE_TABLE_LEN, u"GISDB.OWNER.LOTS");
  EXPECT_EQ(DB_stream_query_archive_differences(s_, &history, &a, low_, high_, counts, ids), QO_TABLE_NOREGISTERED);
}

}  // namespace
