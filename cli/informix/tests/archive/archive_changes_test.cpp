// Archive changes on Informix over the scripted driver: the temporary table made once and
// emptied each time, the ten moment markers bound low and high in turn, the filter
// envelope's shape and srid bound behind them, the ids read back by kind; a history
// table's window compared in local time under its business table's row id; the
// difference moment read under exclusive locks that a rollback releases.
#include <sql.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "archive/ifx_archive_changes.h"
#include "stream/ifx_shape_transfer.h"
#include "vyr/archive_record.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/core/vtime.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "vyr/testing/time_zone.h"

namespace archive_changes_cases {
namespace {

constexpr int32_t kArchiving = 0x40000;
constexpr int32_t kHistory = 0x100000;

DB_REGINFO reg(int32_t id, const char16_t* table, const char16_t* rowid, int32_t flags) {
  DB_REGINFO r{};
  r.registration_id = id;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, table);
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, rowid);
  r.object_flags = flags;
  return r;
}

// parcels (12) is archived in place; lots (13, archiving, versioned) keeps its history in
// lots_h (14).
int32_t by_name(void*, const VYRWCHAR* name, DB_REGINFO* out) {
  const std::u16string n = vyr::core::wstr(name);
  if (n == u"editor1.parcels") *out = reg(12, u"parcels", u"objectid", 1 | kArchiving);
  else if (n == u"editor1.lots") *out = reg(13, u"lots", u"lot_id", 1 | 8 | kArchiving);
  else if (n == u"editor1.lots_h") *out = reg(14, u"lots_h", u"h_id", 1 | kHistory);
  else return QO_TABLE_NOREGISTERED;
  return 0;
}

std::string insert_text(const std::string& changes, const std::string& rowid, const std::string& table,
                        const std::string& f, const std::string& t, const std::string& filter) {
  const std::string lo = " ? /* low moment */ ", hi = " ? /* high moment */ ";
  return " INSERT INTO " + changes + "  SELECT " + rowid + " ,  CASE    WHEN ( MIN ( " + f + " ) >" + lo +
         "     AND MAX ( " + t + " ) >" + hi + ")   THEN 1 /* INSERT */    WHEN ( MIN ( " + f + " ) <=" + lo +
         "     AND MAX ( " + t + " ) >" + hi + ")   THEN 2 /* UPDATE */    WHEN ( MIN ( " + f + " ) <=" + lo +
         "     AND MAX ( " + t + " ) <=" + hi +
         ")   THEN 3 /* DELETE */    ELSE 4 /* INSERT followed by DELETE */  END  FROM " + table + "  WHERE ( ( " +
         f + " >" + lo + "     AND " + f + " <=" + hi + ")    OR ( " + t + " >" + lo + "     AND " + t + " <=" + hi +
         ") )  " + filter + "  GROUP BY " + rowid + " ";
}

std::vector<std::string> window(const std::string& low, const std::string& high) {
  std::vector<std::string> v;
  for (int i = 0; i < 10; ++i) v.push_back(i % 2 ? high : low);
  return v;
}

// A moment as the server passes it: days since 1899-12-30, UTC.
double ole(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day, t.tm_hour = hour, t.tm_min = minute;
  double out = 0;
  EXPECT_EQ(MUB_OleDateFromTm(&t, 0, &out), 0);
  return out;
}

class InformixArchiveChanges : public ifxtest::ScriptedStream {
 protected:
  void SetUp() override {
    // Local time is New York's: the window below crosses its spring change.
    zone_.set("America/New_York");
    ScriptedStream::SetUp();
    inst_->common.hooks.registration_by_name_hook = by_name;
    odbc_.reset();
  }
  void TearDown() override {
    ScriptedStream::TearDown();
    zone_.restore();
  }
  void expect(const std::string& sql) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(first_);
  }
  void expect_table(const std::string& changes) {
    expect(" CREATE TEMP TABLE IF NOT EXISTS " + changes +
           "  (    VYR_ROW_ID BIGINT NOT NULL,   DML_TYPE INTEGER NOT NULL )  WITH NO LOG ");
    expect(" DELETE FROM " + changes + " ");
    odbc_.no_data();
  }
  void expect_read(const std::string& changes, const std::vector<std::vector<const char*>>& rows) {
    expect(" SELECT VYR_ROW_ID, DML_TYPE  FROM " + changes + "  WHERE DML_TYPE IN ( 1, 2, 3, 4 ) ");
    odbc_.column("VYR_ROW_ID", SQL_BIGINT, 19, 0, false);
    odbc_.column("DML_TYPE", SQL_INTEGER, 10, 0, false);
    for (const auto& r : rows) odbc_.row(r);
  }
  void set_moments() {
    SQL_TIMESTAMP_STRUCT low{}, high{};
    low.year = 2026, low.month = 3, low.day = 8, low.hour = 6;
    high.year = 2026, high.month = 3, high.day = 8, high.hour = 8, high.minute = 30;
    inst_->archive_low_moment = low, inst_->archive_high_moment = high;
  }
  vyr::testing::ZoneOfTheCase zone_;
};

// The window as the server hands it; a table archived in place compares it in UTC, a
// history table in local time (New York went from EST to EDT at 07:00 UTC that day), each
// under the row id that tells its rows apart; the ids come back sorted by kind, a row
// inserted and deleted again in the window counted deleted.
TEST_F(InformixArchiveChanges, ChangesBetweenTwoMomentsAreReadByKind) {
  struct Case {
    const char* what;
    DB_REGINFO table;
    DB_ARCHIVE_INFO archive;
    std::string changes, text, low, high;
  };
  DB_ARCHIVE_INFO in_place{}, history{};
  vyr::core::wcopy(history.table_name, DB_ARCHIVE_TABLE_LEN, u"editor1.lots");
  vyr::core::wcopy(history.from_date, DB_ARCHIVE_COLUMN_LEN, u"valid_from");
  vyr::core::wcopy(history.to_date, DB_ARCHIVE_COLUMN_LEN, u"valid_to");
  const Case cases[] = {
      {"in place, UTC", reg(12, u"parcels", u"objectid", 1 | kArchiving), in_place, "VYR_ARCHIVING_CHANGES_12",
       insert_text("VYR_ARCHIVING_CHANGES_12", "objectid", "editor1.parcels", "KWX_FROM_DATE", "KWX_TO_DATE", ""),
       "2026-03-08 06:00:00.0", "2026-03-08 08:30:00.0"},
      {"history table, local", reg(14, u"lots_h", u"h_id", 1 | kHistory), history, "VYR_ARCHIVING_CHANGES_14",
       insert_text("VYR_ARCHIVING_CHANGES_14", "lot_id", "editor1.lots_h", "valid_from", "valid_to", ""),
       "2026-03-08 01:00:00.0", "2026-03-08 04:30:00.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    odbc_.reset();
    expect_table(c.changes);
    expect(c.text);
    odbc_.binds(window(c.low, c.high));
    expect_read(c.changes, {{"5", "1"}, {"6", "2"}, {"7", "3"}, {"8", "4"}, {"9", "1"}});
    int64_t counts[3] = {-1, -1, -1};
    int64_t* ids[3] = {};
    ASSERT_EQ(DB_stream_query_archive_differences(stream_, &c.table, &c.archive, ole(2026, 3, 8, 6, 0),
                                                  ole(2026, 3, 8, 8, 30), counts, ids),
              0)
        << odbc_.faults();
    ASSERT_EQ(counts[0], 2);
    ASSERT_EQ(counts[1], 1);
    ASSERT_EQ(counts[2], 2);
    EXPECT_EQ(ids[0][0], 5);
    EXPECT_EQ(ids[0][1], 9);
    EXPECT_EQ(ids[1][0], 6);
    EXPECT_EQ(ids[2][0], 7);
    EXPECT_EQ(ids[2][1], 8);
    EXPECT_EQ(inst_->archive_changes_table, vyr::core::widen(c.changes));
    for (int64_t* p : ids) std::free(p);
    EXPECT_EQ(odbc_.faults(), "");
  }
}

// A second collection reuses the table and empties it first; a failing insert leaves its
// diagnostics on the stream and no ids; a name that is not a plain name is refused before
// any statement.
TEST_F(InformixArchiveChanges, TheTableIsReusedAndFailuresReachTheStream) {
  const DB_REGINFO parcels = reg(12, u"parcels", u"objectid", 1 | kArchiving);
  const std::string changes = "VYR_ARCHIVING_CHANGES_12";
  const std::string text =
      insert_text(changes, "objectid", "editor1.parcels", "KWX_FROM_DATE", "KWX_TO_DATE", "");
  set_moments();
  vyr::core::wcopy(stream_->table_owner, vyr::cli::kStreamNameChars, u"editor1");
  vyr::core::wcopy(stream_->table_name, vyr::cli::kStreamTableChars, u"parcels");
  for (int round = 0; round < 2; ++round) {
    expect_table(changes);
    expect(text);
    odbc_.binds(window("2026-03-08 06:00:00.0", "2026-03-08 08:30:00.0"));
    odbc_.no_data();  // nothing changed in the window
    EXPECT_EQ(vyr::informix::S_collect_archive_changes(stream_, parcels, nullptr), 0) << round;
  }
  EXPECT_EQ(odbc_.faults(), "");

  odbc_.reset();
  expect_table(changes);
  expect(text);
  odbc_.binds(window("2026-03-08 06:00:00.0", "2026-03-08 08:30:00.0"));
  odbc_.fail("HY000", -217, "Column (kwx_from_date) not found in any table in the query.");
  EXPECT_EQ(vyr::informix::S_collect_archive_changes(stream_, parcels, nullptr), QO_DB_IO_ERROR);
  EXPECT_EQ(stream_->common.xerr.dbms_code, -217);

  odbc_.reset();
  DB_REGINFO bad = parcels;
  vyr::core::wcopy(bad.rowid_column, DB_REGINFO_NAME_LEN, u"objectid; DROP TABLE x");
  EXPECT_EQ(vyr::informix::S_collect_archive_changes(stream_, bad, nullptr), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(odbc_.statements(), "");
}

// A layer's stream with a filter envelope: the envelope test over its spatial column,
// the envelope's shape (a point without extent, a line without height, else the
// rectangle) and the srid of the layer's reference bound behind the moments; no stored
// reference equal to it is -255.
TEST_F(InformixArchiveChanges, AFilterEnvelopeBindsItsShapeAndTheLayersSrid) {
  auto* layer = static_cast<QO_LAYER*>(std::calloc(1, sizeof(QO_LAYER)));
  layer->layer_id = -1;
  ASSERT_EQ(KxCoordRefCreate(&layer->coordref), 0);
  layer->coordref->description = static_cast<char*>(std::calloc(1, 1024));
  ASSERT_EQ(KxCoordRefSetOriginsUnits(layer->coordref, -1000, -1000, 1000, -1000, 1000, -1000, 1000), 0);
  stream_->common.layer = layer;  // the stream's close frees it
  vyr::core::wcopy(stream_->table_owner, vyr::cli::kStreamNameChars, u"editor1");
  vyr::core::wcopy(stream_->table_name, vyr::cli::kStreamTableChars, u"parcels");
  vyr::core::wcopy(stream_->spatial_column, vyr::cli::kStreamNameChars, u"shape");
  stream_->filter_count = 1;
  set_moments();
  const DB_REGINFO parcels = reg(12, u"parcels", u"objectid", 1 | 4 | kArchiving);
  const std::string changes = "VYR_ARCHIVING_CHANGES_12";
  const std::string text = insert_text(changes, "objectid", "editor1.parcels", "KWX_FROM_DATE", "KWX_TO_DATE",
                                       "AND QO_EnvelopesIntersect(editor1.parcels.shape, QO_GeomFromVyr(?, NULL, ?))");
  const std::vector<std::string> srid_binds = {"-1000", "-1000", "1000", "-1000", "1000", "-1000", "1000",
                                               "UNKNOWN", "2",   "0",    "0",     "0"};
  // A point, a zero-height envelope (a two-point line) and a rectangle.
  const double boxes[][4] = {{5, 5, 5, 5}, {1, 5, 9, 5}, {1, 2, 9, 8}};
  for (const auto& box : boxes) {
    odbc_.reset();
    ASSERT_EQ(KxsEnvelopeToSystem(layer->coordref, box, stream_->filter_envelope), 0);
    std::vector<unsigned char> shape;
    ASSERT_EQ(vyr::informix::db_envelope_shape_parameter(layer->coordref, stream_->filter_envelope, &shape), 0);
    expect_table(changes);
    expect(ifxtest::kSridFind);
    odbc_.binds(srid_binds);
    odbc_.column("srid", SQL_INTEGER, 10, 0, false);
    odbc_.row({"300"});
    expect(text);
    std::vector<std::string> binds = window("2026-03-08 06:00:00.0", "2026-03-08 08:30:00.0");
    binds.push_back(std::string(shape.begin(), shape.end()));
    binds.push_back("300");
    odbc_.binds(binds);
    EXPECT_EQ(vyr::informix::S_collect_archive_changes(stream_, parcels, nullptr), 0) << odbc_.faults();
    EXPECT_EQ(stream_->srid_filter, 300);
    EXPECT_EQ(odbc_.faults(), "");
  }

  odbc_.reset();
  expect_table(changes);
  expect(ifxtest::kSridFind);
  odbc_.binds(srid_binds);
  odbc_.column("srid", SQL_INTEGER, 10, 0, false);
  EXPECT_EQ(vyr::informix::S_collect_archive_changes(stream_, parcels, nullptr), QO_SRID_UNKNOWN);
}

// The difference moment: each table's archive lock table (a history table has none: the
// table itself) and the table locked exclusively, the DBMS's UTC moment read, the locks
// released by a rollback whatever came out; a failing lock keeps its code and error.
TEST_F(InformixArchiveChanges, TheDifferenceMomentIsReadUnderLocksARollbackReleases) {
  const VYRWCHAR* tables[] = {u"editor1.parcels", u"editor1.lots_h"};
  expect("LOCK TABLE editor1.l12 IN EXCLUSIVE MODE");
  expect("LOCK TABLE editor1.parcels IN EXCLUSIVE MODE");
  expect("LOCK TABLE editor1.lots_h IN EXCLUSIVE MODE");
  expect("SELECT   vyr.current_UTC_time(),   CURRENT FROM sysmaster:informix.sysdual");
  odbc_.column("(expression)", SQL_TYPE_TIMESTAMP, 25, 5, false);
  odbc_.column("(expression)", SQL_TYPE_TIMESTAMP, 25, 5, false);
  odbc_.row({"2026-03-08 07:30:00.000", "2026-03-08 03:30:00.000"});
  double moment = 0;
  ASSERT_EQ(DB_archive_differences_init(inst_, 2, tables, &moment), 0) << odbc_.faults();
  EXPECT_DOUBLE_EQ(moment, ole(2026, 3, 8, 7, 30));
  EXPECT_EQ(odbc_.transactions(), "rollback " + std::to_string(first_) + ";");
  EXPECT_EQ(odbc_.faults(), "");

  odbc_.reset();
  expect("LOCK TABLE editor1.l12 IN EXCLUSIVE MODE");
  odbc_.fail("HY000", -289, "Cannot lock table (l12).");
  EXPECT_EQ(DB_archive_differences_init(inst_, 2, tables, &moment), QO_LOCK_CONFLICT);
  EXPECT_EQ(moment, 0);
  EXPECT_EQ(odbc_.transactions(), "rollback " + std::to_string(first_) + ";");

  odbc_.reset();
  const VYRWCHAR* unknown[] = {u"editor1.roads"};
  EXPECT_EQ(DB_archive_differences_init(inst_, 1, unknown, &moment), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(odbc_.statements(), "");
}

// A stream's archive time: the table's archive lock table (a history table's own table)
// locked in share mode until the caller's transaction ends, then the DBMS's moment, the
// UTC one as a day number and the local one broken down; nothing committed.
TEST_F(InformixArchiveChanges, TheArchiveTimeIsReadUnderAShareLock) {
  struct Case {
    const VYRWCHAR* table;
    const char* lock;
  } cases[] = {{u"editor1.parcels", "LOCK TABLE editor1.l12 IN SHARE MODE"},
               {u"editor1.lots_h", "LOCK TABLE editor1.lots_h IN SHARE MODE"},
               {nullptr, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lock ? c.lock : "no table");
    odbc_.reset();
    if (c.lock) expect(c.lock);
    expect("SELECT   vyr.current_UTC_time(),   CURRENT FROM sysmaster:informix.sysdual");
    odbc_.column("(expression)", SQL_TYPE_TIMESTAMP, 25, 5, false);
    odbc_.column("(expression)", SQL_TYPE_TIMESTAMP, 25, 5, false);
    odbc_.row({"2026-03-08 07:30:00.000", "2026-03-08 03:30:00.000"});
    double moment = 0;
    struct tm date {};
    ASSERT_EQ(DB_stream_get_archive_time(stream_, c.table, &moment, &date), 0) << odbc_.faults();
    std::tm day{};
    day.tm_year = 2026, day.tm_mon = 2, day.tm_mday = 8, day.tm_hour = 7, day.tm_min = 30;
    double want = 0;
    ASSERT_EQ(MUB_vyr_date_to_julian_day(&day, 0, &want), 0);
    EXPECT_DOUBLE_EQ(moment, want);
    EXPECT_EQ(date.tm_hour, 3);
    EXPECT_EQ(date.tm_mday, 8);
    EXPECT_EQ(odbc_.transactions(), "");
    EXPECT_EQ(odbc_.faults(), "");
  }
  odbc_.reset();
  double moment = 1;
  struct tm date {};
  EXPECT_EQ(DB_stream_get_archive_time(stream_, u"editor1.roads", &moment, &date), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(moment, 0);
  EXPECT_EQ(odbc_.statements(), "");
}

}  // namespace
}  // namespace archive_changes_cases
