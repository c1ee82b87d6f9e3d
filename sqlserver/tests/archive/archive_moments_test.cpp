// Moments of archives: a stream's archive time from a Julian day, the DBMS clock after a
// shared lock on an archiving table, the consistent moment of a difference query taken
// on a connection of its own, the classification of the rows changed in a window, and
// the SQL that reads their versions (IN lists, or the connection's difference table).
#include <sql.h>
#include <sqlext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../stream/stream_fixture.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_stream.h"
#include "stream/mss_archive_diff.h"
#include "stream/mss_layer_sql.h"
#include "vyr/archive_record.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/common/layer_cache.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/core/vtime.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using msstest::Scripted;
using namespace vyr::sqlserver;
using U = std::u16string;

// gis.parcels_nv archives in place (id 12), gis.parcels_h is a history table (id 8),
// gis.roads is registered without archiving, anything else is not registered.
int32_t archive_regs_by_name(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  std::memset(out, 0, sizeof *out);
  const std::string name = vyr::core::narrow(table);
  vyr::core::wcopy(out->database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"gis");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  if (name == "gis.parcels_nv" || name == "PARCELS_NV") {
    vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"parcels_nv");
    out->registration_id = 12, out->object_flags = DB_REG_ARCHIVING;
  } else if (name == "gis.parcels_h") {
    vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"parcels_h");
    vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"HISTID");
    out->registration_id = 8, out->object_flags = DB_REG_HISTORY;
  } else if (name == "gis.parcels") {
    vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"parcels");
    out->registration_id = 7, out->object_flags = DB_REG_MULTIVERSION | DB_REG_ARCHIVING;
  } else if (name == "gis.roads") {
    vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"roads");
    out->registration_id = 3, out->object_flags = DB_REG_MULTIVERSION;
  } else {
    return QO_TABLE_NOREGISTERED;
  }
  return 0;
}

class MssArchiveMoments : public Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    // Local time and UTC differ, with daylight saving: the moments must stay UTC.
    setenv("TZ", "America/New_York", 1);
    tzset();
    unsetenv("VYRARCHIVEDIFFWITHTEMP");
  }
  void TearDown() override {
    if (stream_) msstest::free_stream(stream_);
    stream_ = nullptr;
    unsetenv("VYRARCHIVEDIFFWITHTEMP");
    unsetenv("TZ");
    tzset();
    Scripted::TearDown();
  }
  void start() {
    open_ready();
    inst_->common.hooks.registration_by_name_hook = &archive_regs_by_name;
    stream_ = msstest::make_stream(inst_, 10);
  }
  void expect_clock(const char* utc, const char* local) {
    odbc_.expect("select CONVERT(DATETIME2,GETUTCDATE()), GETDATE()");
    odbc_.column("utc", SQL_TYPE_TIMESTAMP, 27, 7, false);
    odbc_.column("local", SQL_TYPE_TIMESTAMP, 23, 3, false);
    odbc_.row({utc, local});
  }
  SQL_TIMESTAMP_STRUCT archive_time() const {
    SQL_TIMESTAMP_STRUCT t{};
    std::memcpy(&t, stream_->archive_time, sizeof t);
    return t;
  }
  DB_STREAM* stream_ = nullptr;
};

// Runs of blanks count as one.
std::string squeeze(const U& text) {
  std::string out;
  for (char16_t c : text) {
    if (c == u' ' && (out.empty() || out.back() == ' ')) continue;
    out += static_cast<char>(c);
  }
  return out;
}
std::string squeeze(const std::string& text) { return squeeze(msstest::W(text)); }

double julian(int year, int month, int day, int h, int m, int s, int ms) {
  struct tm t {};
  t.tm_year = year, t.tm_mon = month - 1, t.tm_mday = day, t.tm_hour = h, t.tm_min = m, t.tm_sec = s;
  double j = 0;
  EXPECT_EQ(MUB_vyr_date_to_julian_day(&t, ms, &j), 0);
  return j;
}

double ole(int year, int month, int day, int h, int m, int s, int ms = 0) {
  struct tm t {};
  t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day, t.tm_hour = h, t.tm_min = m, t.tm_sec = s;
  double o = 0;
  EXPECT_EQ(MUB_OleDateFromTm(&t, ms, &o), 0);
  return o;
}

// The calendar fields of the Julian day as they stand, milliseconds as the fraction in
// nanoseconds: a date on a daylight-saving change and one after 2038 alike.
TEST_F(MssArchiveMoments, ArchiveTimeKeepsTheJulianDaysFields) {
  start();
  struct Case {
    int y, mo, d, h, mi, s, ms;
  } cases[] = {{2024, 3, 10, 2, 30, 0, 0}, {2041, 11, 3, 1, 59, 59, 999}, {2000, 1, 1, 0, 0, 0, 250}};
  for (const Case& c : cases) {
    ASSERT_EQ(DB_stream_set_archive_time(stream_, julian(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms)), 0);
    const SQL_TIMESTAMP_STRUCT t = archive_time();
    EXPECT_EQ(t.year, c.y);
    EXPECT_EQ(t.month, c.mo);
    EXPECT_EQ(t.day, c.d);
    EXPECT_EQ(t.hour, c.h);
    EXPECT_EQ(t.minute, c.mi);
    EXPECT_EQ(t.second, c.s);
    EXPECT_EQ(t.fraction, SQLUINTEGER(c.ms) * 1000000u) << c.y;
  }
}

// A day that is no date answers 0, as every archive-time set does here, and keeps the
// time set before: an edit never stamps a half-written moment.
TEST_F(MssArchiveMoments, ArchiveTimeOfNoDateKeepsTheEarlierTime) {
  start();
  ASSERT_EQ(DB_stream_set_archive_time(stream_, julian(2024, 3, 5, 12, 34, 56, 789)), 0);
  for (double no_date : {std::nan(""), 1e300, -1e300}) {
    EXPECT_EQ(DB_stream_set_archive_time(stream_, no_date), 0);
    const SQL_TIMESTAMP_STRUCT t = archive_time();
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 5);
    EXPECT_EQ(t.hour, 12);
    EXPECT_EQ(t.second, 56);
    EXPECT_EQ(t.fraction, 789000000u) << no_date;
  }
}

// The named table is locked by the registry's own quoted name, only when it archives
// (in place or as a history table); the caller gets the Julian day of the DBMS's UTC
// clock and its local time.
TEST_F(MssArchiveMoments, ArchiveTimeLocksOnlyArchivingTables) {
  start();
  odbc_.expect("SELECT 1 FROM [gisdb].[gis].[parcels_nv] WITH (HOLDLOCK) WHERE 1 = 0");
  odbc_.column("one", SQL_INTEGER, 10, 0, false);
  expect_clock("2041-07-04 03:06:07.0000000", "2041-07-03 23:06:07.000");
  double moment = 0;
  struct tm date {};
  ASSERT_EQ(DB_stream_get_archive_time(stream_, u"gis.parcels_nv", &moment, &date), 0);
  EXPECT_DOUBLE_EQ(moment, julian(2041, 7, 4, 3, 6, 7, 0));
  EXPECT_EQ(date.tm_year, 141);
  EXPECT_EQ(date.tm_mon, 6);
  EXPECT_EQ(date.tm_mday, 3);
  EXPECT_EQ(date.tm_hour, 23);

  odbc_.expect("SELECT 1 FROM [gisdb].[gis].[parcels_h] WITH (HOLDLOCK) WHERE 1 = 0");
  odbc_.column("one", SQL_INTEGER, 10, 0, false);
  expect_clock("2041-07-04 03:06:08.0000000", "2041-07-03 23:06:08.000");
  EXPECT_EQ(DB_stream_get_archive_time(stream_, u"gis.parcels_h", &moment, &date), 0);

  // No table: the clock alone.
  expect_clock("2041-07-04 03:06:09.0000000", "2041-07-03 23:06:09.000");
  EXPECT_EQ(DB_stream_get_archive_time(stream_, u"", &moment, &date), 0);

  // Not archiving, not registered, or a name that is no table: refused before any SQL.
  const struct {
    const char16_t* table;
    int rc;
  } refused[] = {{u"gis.roads", QO_NOT_ARCHIVED},
                 {u"gis.other", QO_TABLE_NOREGISTERED},
                 {u"gis.parcels_nv WITH (TABLOCKX); DROP TABLE x", QO_TABLE_NOREGISTERED}};
  for (const auto& r : refused) {
    moment = 7;
    EXPECT_EQ(DB_stream_get_archive_time(stream_, r.table, &moment, &date), r.rc) << vyr::core::narrow(r.table);
    EXPECT_EQ(moment, 0);
  }
}

// The exclusive locks go on a connection of their own, which is rolled back after the
// clock was read: the primary's work is neither committed nor rolled back, and inside a
// user transaction the probe is refused instead of waiting for the caller's own writes.
TEST_F(MssArchiveMoments, DifferenceMomentProbesOnItsOwnConnection) {
  start();
  const VYRWCHAR* tables[] = {u"gis.parcels_nv", u"gis.parcels_h"};
  odbc_.expect("SELECT 1 FROM [gisdb].[gis].[parcels_nv] WITH (TABLOCKX, HOLDLOCK)");
  odbc_.column("one", SQL_INTEGER, 10, 0, false);
  odbc_.expect("SELECT 1 FROM [gisdb].[gis].[parcels_h] WITH (TABLOCKX, HOLDLOCK)");
  odbc_.column("one", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  expect_clock("2024-03-10 07:30:01.0000000", "2024-03-10 03:30:01.000");
  const vyr::odbc::ScriptedCounts before = odbc_.counts();
  const int32_t trans_before = inst_->trans_rollbacks;
  double moment = 0;
  ASSERT_EQ(DB_archive_differences_init(inst_, 2, tables, &moment), 0);
  EXPECT_DOUBLE_EQ(moment, ole(2024, 3, 10, 7, 30, 1)) << "UTC, not the local clock";
  const vyr::odbc::ScriptedCounts after = odbc_.counts();
  EXPECT_EQ(after.rollbacks, before.rollbacks + 1) << "the probe's connection";
  EXPECT_EQ(inst_->trans_rollbacks, trans_before) << "the primary's transaction stays";

  // A lock that fails is returned with its error, the moment 0.
  odbc_.expect("SELECT 1 FROM [gisdb].[gis].[parcels_nv] WITH (TABLOCKX, HOLDLOCK)");
  odbc_.fail("HYT00", 1222, "Lock request time out period exceeded.");
  EXPECT_EQ(DB_archive_differences_init(inst_, 1, tables, &moment), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 1222);
  EXPECT_EQ(moment, 0);

  // Refused before any SQL: a table that does not archive, and any table inside a user
  // transaction.
  const VYRWCHAR* plain[] = {u"gis.parcels_nv", u"gis.roads"};
  EXPECT_EQ(DB_archive_differences_init(inst_, 2, plain, &moment), QO_NOT_ARCHIVED);
  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  EXPECT_EQ(DB_archive_differences_init(inst_, 1, tables, &moment), QO_TRANS_IN_PROGRESS);
}

constexpr const char* kClassify =
    "SELECT [OBJECTID] VYR_ROW_ID, MIN ([KWX_FROM_DATE]) MIN_FROM_DATE,MAX ([KWX_TO_DATE]) MAX_TO_DATE FROM "
    "[gisdb].[gis].[parcels_nv] WHERE ([KWX_FROM_DATE] > ? AND [KWX_FROM_DATE] <= ? OR [KWX_TO_DATE] > ? AND "
    "[KWX_TO_DATE] <= ? ) GROUP BY [OBJECTID] ORDER BY [OBJECTID] ";

DB_REGINFO nv_registration() {
  DB_REGINFO r{};
  archive_regs_by_name(nullptr, u"gis.parcels_nv", &r);
  return r;
}

// The window 2024-03-10 06:00 .. 08:00 (UTC) as the classification binds it: from, to for
// the from-dates, then for the to-dates.
const std::vector<std::string> kWindow = {"2024-03-10 06:00:00.0", "2024-03-10 08:00:00.0", "2024-03-10 06:00:00.0",
                                          "2024-03-10 08:00:00.0"};

// A point search shape's bytes, little-endian: SQL Server's form (SRID, version 1, a valid
// single point, then its two coordinates: x, y in geometry, latitude first in
// geography), or WKB (its SRID bound apart).
std::string archive_point_bytes(const std::string& head, double first, double second) {
  std::string out = head;
  for (double d : {first, second}) out.append(reinterpret_cast<const char*>(&d), sizeof d);
  return out;
}
std::string archive_point_sqlserver(double first, double second) {
  return archive_point_bytes(std::string("\xE6\x10\x00\x00\x01\x0C", 6), first, second);  // SRID 4326
}
std::string archive_point_wkb(double x, double y) {
  return archive_point_bytes(std::string("\x01\x01\x00\x00\x00", 5), x, y);
}

void expect_classify(vyr::odbc::ScriptedOdbc& odbc, const std::vector<std::vector<const char*>>& rows) {
  odbc.expect(kClassify);
  odbc.binds(kWindow);
  odbc.column("VYR_ROW_ID", SQL_BIGINT, 19, 0, false);
  odbc.column("MIN_FROM_DATE", SQL_TYPE_TIMESTAMP, 27, 7, false);
  odbc.column("MAX_TO_DATE", SQL_TYPE_TIMESTAMP, 27, 7, false);
  for (const auto& r : rows) odbc.row(r);
}

// Window 2024-03-10 06:00 .. 2024-03-10 08:00 (UTC). Each row's first from-date and last
// to-date decide its list; the bounds themselves count as inside.
TEST_F(MssArchiveMoments, ChangedRowsAreClassifiedByTheirFirstAndLastMoments) {
  start();
  const char* open = "9999-12-31 23:59:59.0000000";
  expect_classify(odbc_, {
                             {"1", "2024-03-10 06:30:00.0000000", open},                         // inserted
                             {"2", "2024-03-01 00:00:00.0000000", open},                         // updated
                             {"3", "2024-03-01 00:00:00.0000000", "2024-03-10 07:00:00.0000000"},  // deleted
                             {"4", "2024-03-10 06:10:00.0000000", "2024-03-10 07:50:00.0000000"},  // in and out: deleted
                             {"5", "2024-03-10 06:00:00.0000000", open},  // from at the start: updated
                             {"6", "2024-03-01 00:00:00.0000000", "2024-03-10 08:00:00.0000000"},  // to at the end: deleted
                             {"7", "2024-03-10 06:00:01.0000000", "2024-03-10 08:00:01.0000000"},  // a second past both
                         });
  const DB_REGINFO reg = nv_registration();
  DB_ARCHIVE_INFO archive{};
  int64_t counts[3] = {9, 9, 9};
  int64_t* ids[3] = {};
  ASSERT_EQ(DB_stream_query_archive_differences(stream_, &reg, &archive, ole(2024, 3, 10, 6, 0, 0),
                                                ole(2024, 3, 10, 8, 0, 0), counts, ids),
            0);
  EXPECT_EQ(msstest::bound_values(odbc_).back(),
            "1=2024-03-10 06:00:00.0;2=2024-03-10 08:00:00.0;3=2024-03-10 06:00:00.0;4=2024-03-10 08:00:00.0;");
  const std::vector<std::vector<int64_t>> want = {{1, 7}, {2, 5}, {3, 4, 6}};
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(counts[k], int64_t(want[k].size())) << k;
    EXPECT_EQ(std::vector<int64_t>(ids[k], ids[k] + counts[k]), want[k]) << k;
    std::free(ids[k]);
  }
  EXPECT_EQ(msstest::N(stream_->table_name), "parcels_nv");

  // Nothing changed: every count 0 and no list.
  expect_classify(odbc_, {});
  ASSERT_EQ(DB_stream_query_archive_differences(stream_, &reg, &archive, ole(2024, 3, 10, 6, 0, 0),
                                                ole(2024, 3, 10, 8, 0, 0), counts, ids),
            0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(counts[k], 0);
    EXPECT_EQ(ids[k], nullptr);
  }
}

// A layer in geometry or geography storage whose stream has a filter envelope: only rows
// whose shape passes the DBMS's primary filter are classified. Geometry (and geography
// above server level 5) binds the search shape in SQL Server's own form; older servers'
// geography binds WKB and the SRID. Without an envelope there is no filter.
TEST_F(MssArchiveMoments, ALayersSpatialFilterLimitsTheClassifiedRows) {
  struct Case {
    const char* what;
    int32_t storage;
    int32_t level;
    bool envelope;
    const char* clause;  // between the window and GROUP BY
    const char* srid;    // bound after the shape, or null
    std::string shape;   // the search shape bound after the window
  } cases[] = {
      // The envelope's point is (100, 200) in the layer's units.
      {"geometry", QO_STORAGE_GEOMETRY_TYPE, 7, true, "AND parcels_nv.SHAPE.Filter (?) = 1 ", nullptr,
       archive_point_sqlserver(100, 200)},
      {"geography, level 6", QO_STORAGE_GEOGRAPHY_TYPE, 6, true, "AND parcels_nv.SHAPE.Filter (?) = 1 ", nullptr,
       archive_point_sqlserver(200, 100)},
      {"geography, level 5", QO_STORAGE_GEOGRAPHY_TYPE, 5, true,
       "AND parcels_nv.SHAPE.Filter (geography::STGeomFromWKB(?,?)) = 1 ", "6=4326;", archive_point_wkb(100, 200)},
      {"no envelope", QO_STORAGE_GEOMETRY_TYPE, 7, false, "", nullptr, ""},
  };
  start();
  ASSERT_EQ(db_layer_cache_init(inst_, 8), 0);
  QO_LAYER l{};
  ASSERT_EQ(db_coordref_create_with_text(&l.coordref, 1024), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(l.coordref, -400, -400, 1000, 0, 1, 0, 1), 0);
  l.coordref->srid = 4326;
  l.layer_id = 5;
  vyr::core::wcopy(l.database_name, QO_LAYER_NAME_LEN, u"gisdb");
  // The connected user's own layer: the cache takes it without a privilege check.
  vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"parcels_nv");
  vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  QO_LAYER* cached = nullptr;
  ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
  db_coordref_free_with_text(l.coordref);
  DB_REGINFO reg = nv_registration();
  reg.object_flags |= DB_REG_LAYER;
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cached->eflags = c.storage;
    inst_->server_version_level = c.level;
    // A point envelope (system units): the search shape is a point in either storage.
    const int64_t point[4] = {500000, 600000, 500000, 600000};
    const int64_t none[4] = {1, 1, 0, 0};
    std::memcpy(stream_->filter_envelope, c.envelope ? point : none, sizeof point);
    std::string sql = kClassify;
    sql.replace(sql.find("[gis]"), 5, "[EDITOR1]");
    sql.insert(sql.find("GROUP BY"), c.clause);
    // The layer's SRID in SQL Server, asked once for the first filter and kept: the search
    // shape is written under it, as the layer's shapes are.
    if (c.envelope && &c == cases) {
      odbc_.expect(
          "select auth_srid from gisdb.vyr.VYR_spatial_references S INNER JOIN gisdb.vyr.VYR_layers L on S.srid = "
          "L.srid where     L.layer_id = ?");
      odbc_.binds({"5"});
      odbc_.column("auth_srid", SQL_INTEGER, 10, 0, true);
      odbc_.row({"4326"});
    }
    odbc_.expect(sql.c_str());
    std::vector<std::string> values = kWindow;
    if (c.envelope) values.push_back(c.shape);
    if (c.srid) values.push_back("4326");
    odbc_.binds(values);
    odbc_.column("VYR_ROW_ID", SQL_BIGINT, 19, 0, false);
    odbc_.column("MIN_FROM_DATE", SQL_TYPE_TIMESTAMP, 27, 7, false);
    odbc_.column("MAX_TO_DATE", SQL_TYPE_TIMESTAMP, 27, 7, false);
    odbc_.row({"1", "2024-03-10 06:30:00.0000000", "9999-12-31 23:59:59.0000000"});
    DB_ARCHIVE_INFO archive{};
    int64_t counts[3] = {};
    int64_t* ids[3] = {};
    ASSERT_EQ(DB_stream_query_archive_differences(stream_, &reg, &archive, ole(2024, 3, 10, 6, 0, 0),
                                                  ole(2024, 3, 10, 8, 0, 0), counts, ids),
              0);
    EXPECT_EQ(counts[0], 1);
    for (int64_t* p : ids) std::free(p);
    const std::string bound = msstest::bound_values(odbc_).back();
    EXPECT_EQ(bound.find("5=") != std::string::npos, c.envelope) << bound;
    if (c.srid) EXPECT_NE(bound.find(c.srid), std::string::npos) << bound;
    EXPECT_EQ(stream_->common.layer, cached);
    EXPECT_EQ(msstest::N(stream_->spatial_column), "SHAPE");
  }
}

// The fetch query's WITH text: ids in IN lists ("0" for an empty one), the moments
// bound to, to, to, to, from, from, from, to.
TEST_F(MssArchiveMoments, FetchReadsTheVersionsThroughInLists) {
  start();
  expect_classify(odbc_, {{"1", "2024-03-10 06:30:00.0000000", "9999-12-31 23:59:59.0000000"},
                          {"2", "2024-03-01 00:00:00.0000000", "9999-12-31 23:59:59.0000000"},
                          {"9", "2024-03-01 00:00:00.0000000", "9999-12-31 23:59:59.0000000"}});
  const DB_REGINFO reg = nv_registration();
  DB_ARCHIVE_INFO archive{};
  int64_t counts[3];
  int64_t* ids[3];
  ASSERT_EQ(DB_stream_query_archive_differences(stream_, &reg, &archive, ole(2024, 3, 10, 6, 0, 0),
                                                ole(2024, 3, 10, 8, 0, 0), counts, ids),
            0);
  for (int64_t* p : ids) std::free(p);

  MssLayerSql q;
  q.inst = inst_;
  q.user = u"EDITOR1";
  q.tables = {u"gis.parcels_nv"};
  q.columns = {u"OBJECTID", u"name"};
  q.where = u"name = ?";
  q.caller_params = 1;
  q.query_method = DB_QUERY_KIND_ARCHIVE_DIFFERENCES;
  ASSERT_EQ(db_stream_build_layer_sql(q, kLayerSqlJoinNeeded, false), 0);
  EXPECT_EQ(squeeze(q.statement),
            squeeze("WITH DifferenceQ AS (SELECT a.KWX_ARCHIVE_OID as ARCHIVE_ROWID_,1 t1 FROM [gisdb].[gis].[parcels_nv] a "
            "WHERE a.[OBJECTID] IN (1) AND a.KWX_FROM_DATE <= ? AND  a.KWX_TO_DATE > ? UNION ALL SELECT "
            "a.KWX_ARCHIVE_OID as ARCHIVE_ROWID_,2 t1 FROM [gisdb].[gis].[parcels_nv] a WHERE a.[OBJECTID] IN (2,9) AND "
            "a.KWX_FROM_DATE <= ? AND  a.KWX_TO_DATE > ? UNION ALL SELECT a.KWX_ARCHIVE_OID as ARCHIVE_ROWID_,3 t1 FROM "
            "[gisdb].[gis].[parcels_nv] a WHERE a.[OBJECTID] IN (0) AND ((a.KWX_FROM_DATE <= ? AND  a.KWX_TO_DATE > ?) "
            "OR (a.KWX_FROM_DATE >= ? AND a.KWX_TO_DATE <= ?)))  select OBJECTID, name from gis.parcels_nv , "
            "DifferenceQ i  where (name = ?) AND gis.parcels_nv.KWX_ARCHIVE_OID = i.ARCHIVE_ROWID_ ORDER BY i.t1"));
  ASSERT_EQ(q.params.size(), 9u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(q.params[i].kind, kQpDiffMoment) << i;
  EXPECT_EQ(q.params[8].kind, kQpCaller) << "the client's marker follows the moments";

  // The table written with an alias: the FROM list drops it, so the join to the
  // versions names the table as the where text does.
  MssLayerSql aliased;
  aliased.inst = inst_;
  aliased.user = u"EDITOR1";
  aliased.tables = {u"gis.parcels_nv p"};
  aliased.columns = {u"OBJECTID", u"name"};
  aliased.where = u"p.name = ?";
  aliased.caller_params = 1;
  aliased.query_method = DB_QUERY_KIND_ARCHIVE_DIFFERENCES;
  ASSERT_EQ(db_stream_build_layer_sql(aliased, kLayerSqlJoinNeeded, false), 0);
  const std::string tail = squeeze(aliased.statement).substr(squeeze(aliased.statement).find(" select "));
  EXPECT_EQ(tail, " select OBJECTID, name from gis.parcels_nv , DifferenceQ i where (gis.parcels_nv.name = ?) AND "
                  "gis.parcels_nv.KWX_ARCHIVE_OID = i.ARCHIVE_ROWID_ ORDER BY i.t1");

  // The whole text is one statement of the grammar.
  {
    vyr::odbc::CliCursor whole;
    odbc_.expect(vyr::core::narrow(q.statement).c_str());
    ASSERT_EQ(whole.prepare(inst_, nullptr, q.statement, kCursorPrimary), 0);
    whole.close();
  }

  // The binding of the eight moments.
  odbc_.expect("SELECT 1 WHERE ? < ? AND ? < ? AND ? < ? AND ? < ?");
  {
    const std::string from = "2024-03-10 06:00:00.0", to = "2024-03-10 08:00:00.0";
    odbc_.binds({to, to, to, to, from, from, from, to});
  }
  vyr::odbc::CliCursor c;
  int32_t pairs[16];
  for (int i = 0; i < 8; ++i) pairs[2 * i] = DB_CT_DATE, pairs[2 * i + 1] = 16;
  ASSERT_EQ(c.prepareParamsKind(inst_, nullptr, u"SELECT 1 WHERE ? < ? AND ? < ? AND ? < ? AND ? < ?", 8, pairs, false,
                                kCursorPrimary),
            0);
  int16_t next = 1;
  ASSERT_EQ(db_archive_differences_bind_moments(inst_, &c, &next), 0);
  EXPECT_EQ(next, 9);
  ASSERT_EQ(c.execute(), 0);
  c.close();
  const std::string t1 = "2024-03-10 06:00:00.0", t2 = "2024-03-10 08:00:00.0";
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=" + t2 + ";2=" + t2 + ";3=" + t2 + ";4=" + t2 + ";5=" + t1 +
                                                     ";6=" + t1 + ";7=" + t1 + ";8=" + t2 + ";");
}

// A history table: its versions are told apart by the business table's row id (each
// version has a history row id of its own), and read by the history's own row id and
// date columns, never by the in-place archive's.
// The history keeps the server's local time: the UTC window around the spring change
// (06:00 to 08:00 UTC) is 01:00 EST to 04:00 EDT there, and the fetch binds the same.
TEST_F(MssArchiveMoments, AHistoryTableIsClassifiedByTheBusinessRowId) {
  start();
  odbc_.expect(
      "SELECT [OBJECTID] VYR_ROW_ID, MIN ([VALID_FROM]) MIN_FROM_DATE,MAX ([VALID_TO]) MAX_TO_DATE FROM "
      "[gisdb].[gis].[parcels_h] WHERE ([VALID_FROM] > ? AND [VALID_FROM] <= ? OR [VALID_TO] > ? AND [VALID_TO] <= ? ) "
      "GROUP BY [OBJECTID] ORDER BY [OBJECTID] ");
  odbc_.binds({"2024-03-10 01:00:00.0", "2024-03-10 04:00:00.0", "2024-03-10 01:00:00.0", "2024-03-10 04:00:00.0"});
  odbc_.column("VYR_ROW_ID", SQL_BIGINT, 19, 0, false);
  odbc_.column("MIN_FROM_DATE", SQL_TYPE_TIMESTAMP, 27, 7, false);
  odbc_.column("MAX_TO_DATE", SQL_TYPE_TIMESTAMP, 27, 7, false);
  odbc_.row({"4", "2024-03-01 00:00:00.0000000", "9999-12-31 00:00:00.0000000"});
  DB_REGINFO reg{};
  archive_regs_by_name(nullptr, u"gis.parcels_h", &reg);
  DB_ARCHIVE_INFO archive{};
  vyr::core::wcopy(archive.table_name, DB_ARCHIVE_TABLE_LEN, u"gis.parcels");
  vyr::core::wcopy(archive.from_date, DB_ARCHIVE_COLUMN_LEN, u"VALID_FROM");
  vyr::core::wcopy(archive.to_date, DB_ARCHIVE_COLUMN_LEN, u"VALID_TO");
  int64_t counts[3];
  int64_t* ids[3];
  ASSERT_EQ(DB_stream_query_archive_differences(stream_, &reg, &archive, ole(2024, 3, 10, 6, 0, 0),
                                                ole(2024, 3, 10, 8, 0, 0), counts, ids),
            0);
  EXPECT_EQ(counts[1], 1);
  for (int64_t* p : ids) std::free(p);
  EXPECT_EQ(inst_->archive_differences->from, ole(2024, 3, 10, 1, 0, 0));
  EXPECT_EQ(inst_->archive_differences->to, ole(2024, 3, 10, 4, 0, 0));
  EXPECT_EQ(squeeze(db_archive_differences_with_text(*inst_->archive_differences, false)),
            squeeze("WITH DifferenceQ AS (SELECT a.[HISTID] as ARCHIVE_ROWID_,1 t1 FROM [gisdb].[gis].[parcels_h] a WHERE "
                    "a.[OBJECTID] IN (0) AND a.[VALID_FROM] <= ? AND a.[VALID_TO] > ? UNION ALL SELECT a.[HISTID] as "
                    "ARCHIVE_ROWID_,2 t1 FROM [gisdb].[gis].[parcels_h] a WHERE a.[OBJECTID] IN (4) AND a.[VALID_FROM] "
                    "<= ? AND a.[VALID_TO] > ? UNION ALL SELECT a.[HISTID] as ARCHIVE_ROWID_,3 t1 FROM "
                    "[gisdb].[gis].[parcels_h] a WHERE a.[OBJECTID] IN (0) AND ((a.[VALID_FROM] <= ? AND a.[VALID_TO] > "
                    "?) OR (a.[VALID_FROM] >= ? AND a.[VALID_TO] <= ?))) "));
}

// More than 1,000 ids of one kind, or VYRARCHIVEDIFFWITHTEMP, classify in the DBMS: the
// connection's difference table is emptied (made on first use), filled with twelve
// moments alternating from and to, and joined by the fetch.
TEST_F(MssArchiveMoments, ManyIdsClassifyIntoTheDifferenceTable) {
  start();
  const std::string table = vyr::core::narrow(db_make_diff_table_name(inst_));
  ASSERT_EQ(table.rfind("##DIFF_", 0), 0u);
  const std::string fill =
      "INSERT INTO " + table +
      " SELECT [OBJECTID], CASE  WHEN (MIN(KWX_FROM_DATE) > ?  AND MAX(KWX_TO_DATE) > ?) THEN 1  WHEN "
      "(MIN(KWX_FROM_DATE) <= ?  AND MAX(KWX_TO_DATE) > ?) THEN 2  WHEN (MIN(KWX_FROM_DATE) <= ?  AND "
      "MAX(KWX_TO_DATE) <= ?)   OR (MIN(KWX_FROM_DATE) > ?  AND MAX(KWX_TO_DATE) <= ?) THEN 3  ELSE 4 END AS "
      "DML_TYPE FROM [gisdb].[gis].[parcels_nv] WHERE KWX_FROM_DATE > ? AND KWX_FROM_DATE <= ? OR KWX_TO_DATE > ? "
      "AND KWX_TO_DATE <= ? GROUP BY [OBJECTID] ORDER BY [OBJECTID] ";
  const DB_REGINFO reg = nv_registration();
  DB_ARCHIVE_INFO archive{};
  int64_t counts[3];
  int64_t* ids[3];

  // The fill's twelve moments, from and to alternating.
  std::vector<std::string> alternating;
  for (int i = 1; i <= 12; ++i) alternating.push_back(i % 2 ? "2024-03-10 06:00:00.0" : "2024-03-10 08:00:00.0");

  // 1,001 inserted rows.
  std::vector<std::string> texts;
  for (int i = 1; i <= 1001; ++i) texts.push_back(std::to_string(i));
  odbc_.expect(kClassify);
  odbc_.binds(kWindow);
  odbc_.column("VYR_ROW_ID", SQL_BIGINT, 19, 0, false);
  odbc_.column("MIN_FROM_DATE", SQL_TYPE_TIMESTAMP, 27, 7, false);
  odbc_.column("MAX_TO_DATE", SQL_TYPE_TIMESTAMP, 27, 7, false);
  for (const std::string& t : texts) odbc_.row({t.c_str(), "2024-03-10 07:00:00.0000000", "9999-12-31 23:59:59.0000000"});
  odbc_.expect(("TRUNCATE TABLE " + table).c_str());
  odbc_.fail("42S02", 4701, "Cannot find the object because it does not exist or you do not have permissions.");
  odbc_.expect(("CREATE TABLE " + table +
                " (OBJECTID BIGINT NOT NULL,DML_TYPE INT NOT NULL,   PRIMARY KEY CLUSTERED (OBJECTID, DML_TYPE))")
                   .c_str());
  odbc_.expect(fill.c_str());
  odbc_.binds(alternating);
  ASSERT_EQ(DB_stream_query_archive_differences(stream_, &reg, &archive, ole(2024, 3, 10, 6, 0, 0),
                                                ole(2024, 3, 10, 8, 0, 0), counts, ids),
            0);
  EXPECT_EQ(counts[0], 1001);
  for (int64_t* p : ids) std::free(p);
  std::string alternating_line;
  for (int i = 1; i <= 12; ++i)
    alternating_line += std::to_string(i) + "=" + (i % 2 ? "2024-03-10 06:00:00.0;" : "2024-03-10 08:00:00.0;");
  EXPECT_EQ(msstest::bound_values(odbc_).back(), alternating_line);
  ASSERT_NE(inst_->archive_differences, nullptr);
  EXPECT_TRUE(inst_->archive_differences->table_form);
  const std::string with = vyr::core::narrow(db_archive_differences_with_text(*inst_->archive_differences, true));
  EXPECT_EQ(with, "WITH DifferenceQ AS (SELECT a.KWX_ARCHIVE_OID as ARCHIVE_ROWID_,1 t1 FROM [gisdb].[gis].[parcels_nv] "
                  "a INNER JOIN " + table +
                      " t ON a.[OBJECTID] = t.OBJECTID AND t.DML_TYPE = 1 WHERE a.KWX_FROM_DATE<= ?  AND "
                      "a.KWX_TO_DATE > ? UNION ALL SELECT a.KWX_ARCHIVE_OID as ARCHIVE_ROWID_,2 t1 FROM "
                      "[gisdb].[gis].[parcels_nv] a INNER JOIN " +
                      table +
                      " t ON a.[OBJECTID] = t.OBJECTID AND t.DML_TYPE = 2 WHERE a.KWX_FROM_DATE<= ?  AND "
                      "a.KWX_TO_DATE > ? UNION ALL SELECT a.KWX_ARCHIVE_OID as ARCHIVE_ROWID_,3 t1 FROM "
                      "[gisdb].[gis].[parcels_nv] a INNER JOIN " +
                      table +
                      " t ON a.[OBJECTID] = t.OBJECTID AND t.DML_TYPE = 3 WHERE ((a.KWX_FROM_DATE<= ?  AND "
                      "a.KWX_TO_DATE > ? ) OR (a.KWX_FROM_DATE >= ? AND a.KWX_TO_DATE<= ?))) ");

  // A few ids with the environment's switch: the table exists now and is only emptied.
  setenv("VYRARCHIVEDIFFWITHTEMP", "1", 1);
  expect_classify(odbc_, {{"5", "2024-03-01 00:00:00.0000000", "9999-12-31 23:59:59.0000000"}});
  odbc_.expect(("TRUNCATE TABLE " + table).c_str());
  odbc_.expect(fill.c_str());
  odbc_.binds(alternating);
  ASSERT_EQ(DB_stream_query_archive_differences(stream_, &reg, &archive, ole(2024, 3, 10, 6, 0, 0),
                                                ole(2024, 3, 10, 8, 0, 0), counts, ids),
            0);
  for (int64_t* p : ids) std::free(p);
  // The table the connection made goes with it.
  odbc_.expect(("DROP TABLE " + table).c_str());
  msstest::free_stream(stream_);
  stream_ = nullptr;
  close();
}

}  // namespace
