// Archive differences over the scripted client: the moment that waits for the writers,
// the classification of changed rows between two moments, the query of their versions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "vyr/testing/time_zone.h"
#include "../statement/ora_test_instance.h"
#include "archive/ora_archive_differences.h"
#include "shared_state/ora_moments.h"
#include "stream/ora_cursor_cache.h"
#include "stream/ora_stream.h"
#include "vyr/archive_record.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/backend/stream_query.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
namespace {

using testing::OraInstanceTest;
using U = std::u16string;

int64_t utc_ms(int y, int mo, int d, int h, int mi, int s) {
  struct tm t {};
  t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
  return int64_t(timegm(&t)) * 1000;
}

double ole(int64_t ms) {
  double out = 0;
  EXPECT_EQ(db_moment_to_ole_date(ms, &out), 0);
  return out;
}

int32_t business_by_name(void*, const VYRWCHAR* name, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  if (std::u16string(name) != u"GIS.ROADS") return QO_TABLE_NOREGISTERED;
  out->registration_id = 12;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}

// In a zone with summer time, so that a moment read in the wrong base shows.
class OraArchiveDifferencesTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    zone_.set("CET-1CEST,M3.5.0,M10.5.0/3");
    OraInstanceTest::SetUp();
    inst.common.backend = services();
    inst.current_user = u"GIS";
    inst.admin_schema = u"VYR";
    inst.common.hooks.registration_by_name_hook = business_by_name;
    const DB_STREAM_CALLER caller{u"GIS", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, nullptr), 0);
    table = DB_REGINFO{};
    table.registration_id = 12;
    vyr::core::wcopy(table.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(table.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(table.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    table.object_flags = DB_REG_ARCHIVING;
  }
  void TearDown() override {
    if (stream) DB_stream_free(stream), std::free(stream);
    OraInstanceTest::TearDown();
    zone_.restore();
  }
  void free_lists() {
    for (auto*& p : ids) std::free(p), p = nullptr;
  }
  std::vector<int64_t> list(int k) const { return ids[k] ? std::vector<int64_t>(ids[k], ids[k] + counts[k]) : std::vector<int64_t>(); }

  DB_STREAM* stream = nullptr;
  DB_REGINFO table{};
  DB_ARCHIVE_INFO archive{};
  int64_t counts[3] = {};
  int64_t* ids[3] = {};
  vyr::testing::ZoneOfTheCase zone_;
  // 2024-03-01 00:00 and, after 2038 and in summer time, 2040-06-30 12:00 (UTC).
  const int64_t m1 = utc_ms(2024, 3, 1, 0, 0, 0), m2 = utc_ms(2040, 6, 30, 12, 0, 0);
};

// Each row's earliest from-date and latest to-date against the window: closed at or
// before its end is deleted (even when made inside it), else begun after its start is
// inserted, else updated. The moments are UTC for a table archived in place.
TEST_F(OraArchiveDifferencesTest, RowsAreClassifiedByTheirVersionsInTheWindow) {
  script.expect(
      "SELECT OBJECTID, MIN(KWX_FROM_DATE), MAX(KWX_TO_DATE) FROM GIS.ROADS WHERE (KWX_FROM_DATE > :i1 AND "
      "KWX_FROM_DATE <= :i2) OR (KWX_TO_DATE > :i3 AND KWX_TO_DATE <= :i4) GROUP BY OBJECTID");
  script.binds({":i1 180/11=2024-03-01 00:00:00.000000000", ":i2 180/11=2040-06-30 12:00:00.000000000",
                ":i3 180/11=2024-03-01 00:00:00.000000000", ":i4 180/11=2040-06-30 12:00:00.000000000"});
  script.defines({"1 3/8", "2 180/11", "3 180/11"});
  script.row({"1", "2024-02-01 00:00:00", "9999-12-31 23:59:59"});      // current before and after
  script.row({"2", "2024-03-10 08:00:00.5", "9999-12-31 23:59:59"});    // made inside
  script.row({"3", "2024-03-05 00:00:00", "2030-01-01 00:00:00"});      // made and gone inside
  script.row({"4", "2024-01-01 00:00:00", "2040-06-30 12:00:00"});      // gone at the end
  script.row({"5", "2024-03-01 00:00:00", "9999-12-31 23:59:59"});      // made at the start
  ASSERT_EQ(DB_stream_query_archive_differences(stream, &table, &archive, ole(m1), ole(m2), counts, ids), 0);
  EXPECT_EQ(list(0), (std::vector<int64_t>{2}));
  EXPECT_EQ(list(1), (std::vector<int64_t>{1, 5}));
  EXPECT_EQ(list(2), (std::vector<int64_t>{3, 4}));
  EXPECT_EQ(inst.archive_differences.ids[1], (std::vector<int64_t>{1, 5})) << "kept for the difference query";
  free_lists();
  EXPECT_EQ(script.faults(), "");
}

// The classification fetches into arrays the connection makes once, for 1,000 rows: a
// second classification reads its own rows into the same arrays and classifies only
// them; the archive caches' release lets the arrays go, and the next makes them again.
TEST_F(OraArchiveDifferencesTest, ClassificationsFetchIntoTheConnectionsArrays) {
  const char* sql =
      "SELECT OBJECTID, MIN(KWX_FROM_DATE), MAX(KWX_TO_DATE) FROM GIS.ROADS WHERE (KWX_FROM_DATE > :i1 AND "
      "KWX_FROM_DATE <= :i2) OR (KWX_TO_DATE > :i3 AND KWX_TO_DATE <= :i4) GROUP BY OBJECTID";
  const char* window = ":i1 180/11=2024-03-01 00:00:00.000000000; :i2 180/11=2040-06-30 12:00:00.000000000; "
                       ":i3 180/11=2024-03-01 00:00:00.000000000; :i4 180/11=2040-06-30 12:00:00.000000000";
  const OraArchiveDifferences& d = inst.archive_differences;
  EXPECT_FALSE(d.arrays_made);
  script.expect(sql);
  script.binds({window});
  script.row({"1", "2024-03-10 08:00:00", "9999-12-31 23:59:59"});
  script.row({"2", "2024-01-01 00:00:00", "2030-01-01 00:00:00"});
  script.row({"3", "2024-01-01 00:00:00", "9999-12-31 23:59:59"});
  ASSERT_EQ(DB_stream_query_archive_differences(stream, &table, &archive, ole(m1), ole(m2), counts, ids), 0);
  free_lists();
  ASSERT_TRUE(d.arrays_made);
  EXPECT_EQ(d.fetched_ids.size(), size_t(kArchiveDiffFetchRows));
  EXPECT_EQ(d.least.size(), size_t(kArchiveDiffFetchRows) * 11);
  EXPECT_EQ(d.indicators.size(), size_t(kArchiveDiffFetchRows) * 3);
  const int64_t* made = d.fetched_ids.data();

  script.expect(sql);
  script.binds({window});
  script.row({"9", "2024-01-01 00:00:00", "2030-01-01 00:00:00"});
  ASSERT_EQ(DB_stream_query_archive_differences(stream, &table, &archive, ole(m1), ole(m2), counts, ids), 0);
  EXPECT_EQ(d.fetched_ids.data(), made) << "the same arrays";
  EXPECT_EQ(list(0), (std::vector<int64_t>{}));
  EXPECT_EQ(list(1), (std::vector<int64_t>{}));
  EXPECT_EQ(list(2), (std::vector<int64_t>{9}));
  free_lists();

  db_cache_archive_cursors_free(&inst);
  EXPECT_FALSE(d.arrays_made);
  EXPECT_TRUE(d.fetched_ids.empty());
  ASSERT_EQ(db_cache_archive_diff_arrays_init(&inst), 0);
  EXPECT_TRUE(d.arrays_made);
  EXPECT_EQ(d.greatest.size(), size_t(kArchiveDiffFetchRows) * 11);
  EXPECT_EQ(script.faults(), "");
}

// A history table: its versions grouped by the business table's row id under the
// archive record's date columns, which hold the server's local time (here CET/CEST):
// the window is bound, and the dates read, in that base.
TEST_F(OraArchiveDifferencesTest, AHistoryTableIsReadInLocalTime) {
  DB_REGINFO history = table;
  history.registration_id = 13;
  vyr::core::wcopy(history.table_name, DB_REGINFO_TABLE_LEN, u"ROADS_H");
  vyr::core::wcopy(history.rowid_column, DB_REGINFO_NAME_LEN, u"HID");
  history.object_flags = DB_REG_HISTORY;
  vyr::core::wcopy(archive.table_name, DB_ARCHIVE_TABLE_LEN, u"GIS.ROADS");
  vyr::core::wcopy(archive.from_date, DB_ARCHIVE_COLUMN_LEN, u"VALID_FROM");
  vyr::core::wcopy(archive.to_date, DB_ARCHIVE_COLUMN_LEN, u"VALID_TO");
  script.expect(
      "SELECT OBJECTID, MIN(VALID_FROM), MAX(VALID_TO) FROM GIS.ROADS_H WHERE (VALID_FROM > :i1 AND VALID_FROM <= :i2) OR "
      "(VALID_TO > :i3 AND VALID_TO <= :i4) GROUP BY OBJECTID");
  script.binds({":i1 180/11=2024-03-01 01:00:00.000000000", ":i2 180/11=2040-06-30 14:00:00.000000000",
                ":i3 180/11=2024-03-01 01:00:00.000000000", ":i4 180/11=2040-06-30 14:00:00.000000000"});
  // Local 13:30 is 11:30 UTC, before the end: deleted. Read as UTC it would be after it.
  script.row({"7", "2024-02-01 00:00:00", "2040-06-30 13:30:00"});
  // Local 01:30 on the start day is 00:30 UTC, after the start: inserted.
  script.row({"8", "2024-03-01 01:30:00", "9999-12-31 23:59:59"});
  ASSERT_EQ(DB_stream_query_archive_differences(stream, &history, &archive, ole(m1), ole(m2), counts, ids), 0);
  EXPECT_EQ(list(0), (std::vector<int64_t>{8}));
  EXPECT_EQ(list(1), (std::vector<int64_t>{}));
  EXPECT_EQ(counts[1], 0);
  EXPECT_EQ(ids[1], nullptr) << "an empty list is no allocation";
  EXPECT_EQ(list(2), (std::vector<int64_t>{7}));
  free_lists();
  EXPECT_EQ(script.faults(), "");
}

// A failed fetch leaves no list, in the caller's hands or the instance's (a later
// difference query must not read a half classification); an unknown business table
// ends the call before any statement.
TEST_F(OraArchiveDifferencesTest, AFailureLeavesNoLists) {
  inst.archive_differences.ids[0] = {99};
  script.expect(
      "SELECT OBJECTID, MIN(KWX_FROM_DATE), MAX(KWX_TO_DATE) FROM GIS.ROADS WHERE (KWX_FROM_DATE > :i1 AND "
      "KWX_FROM_DATE <= :i2) OR (KWX_TO_DATE > :i3 AND KWX_TO_DATE <= :i4) GROUP BY OBJECTID");
  script.binds({":i1 180/11=2024-03-01 00:00:00.000000000", ":i2 180/11=2040-06-30 12:00:00.000000000",
                ":i3 180/11=2024-03-01 00:00:00.000000000", ":i4 180/11=2040-06-30 12:00:00.000000000"});
  script.fail(1013, "ORA-01013: user requested cancel of current operation");
  EXPECT_EQ(DB_stream_query_archive_differences(stream, &table, &archive, ole(m1), ole(m2), counts, ids),
            QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1013);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(counts[k], 0);
    EXPECT_EQ(ids[k], nullptr);
    EXPECT_TRUE(inst.archive_differences.ids[k].empty());
  }
  EXPECT_EQ(script.faults(), "");
  script.reset();

  DB_REGINFO history = table;
  history.object_flags = DB_REG_HISTORY;
  vyr::core::wcopy(archive.table_name, DB_ARCHIVE_TABLE_LEN, u"GIS.OTHER");
  EXPECT_EQ(DB_stream_query_archive_differences(stream, &history, &archive, ole(m1), ole(m2), counts, ids),
            QO_TABLE_NOREGISTERED);
  EXPECT_EQ(script.statements(), "");
}

// The moment: each table locked in exclusive mode (so every writer before it has
// committed), the DBMS clock read, the locks let go by a rollback once that clock has
// passed the moment's millisecond. A failed lock returns its code and still rolls back;
// a name that is no identifier locks nothing; inside a user transaction the rollback
// would take the caller's work: -68.
TEST_F(OraArchiveDifferencesTest, TheMomentWaitsForTheWritersOfEveryTable) {
  const VYRWCHAR* tables[2] = {u"ROADS", u"gis.parcels"};
  script.expect("LOCK TABLE GIS.ROADS IN EXCLUSIVE MODE");
  script.expect("LOCK TABLE GIS.PARCELS IN EXCLUSIVE MODE");
  script.expect("SELECT TO_CHAR(SYS_EXTRACT_UTC(SYSTIMESTAMP), 'YYYY-MM-DD HH24:MI:SS.FF3'), SYSDATE FROM dual");
  script.column("UTC", SQLT_CHR, 80);
  script.column("SYSDATE", SQLT_DAT, 7);
  script.row({"2040-06-30 12:00:00.250", "2040-06-30 14:00:00"});
  double moment = -1;
  ASSERT_EQ(DB_archive_differences_init(&inst, 2, tables, &moment), 0);
  // The millisecond read ends the moment: a change committed within it (rows keep
  // microseconds) lies before it.
  EXPECT_DOUBLE_EQ(moment, ole(m2 + 251)) << "the UTC moment";
  EXPECT_NE(script.transactions().find("rollback"), std::string::npos) << script.transactions();
  EXPECT_EQ(script.faults(), "");
  script.reset();

  script.expect("LOCK TABLE GIS.ROADS IN EXCLUSIVE MODE");
  script.fail(54, "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired");
  moment = -1;
  EXPECT_EQ(DB_archive_differences_init(&inst, 2, tables, &moment), 54);
  EXPECT_EQ(moment, 0);
  EXPECT_NE(script.transactions().find("rollback"), std::string::npos) << "the locks taken go";
  EXPECT_EQ(script.faults(), "");
  script.reset();

  const VYRWCHAR* bad[1] = {u"GIS.ROADS IN SHARE MODE; DROP TABLE X"};
  EXPECT_NE(DB_archive_differences_init(&inst, 1, bad, &moment), 0);
  EXPECT_EQ(script.statements(), "");
}

// The CARDINALITY hint follows each list's size; an empty list matches nothing and
// binds no collection; the moments are bound, UTC, :i5 to :i7 at the start of the window.
TEST_F(OraArchiveDifferencesTest, TheDifferenceQueryBindsItsListsAndMoments) {
  struct Bucket {
    size_t n;
    const char* hint;
  } buckets[] = {{0, "10"},      {10, "10"},      {11, "100"},       {100, "100"},     {101, "500"},
                 {1000, "1000"}, {1001, "5000"},  {10000, "10000"},  {10001, "50000"}, {50001, "100000"},
                 {2000000, "100000"}};
  for (const Bucket& b : buckets) EXPECT_EQ(vyr::core::narrow(db_archive_difference_bucket(b.n)), b.hint) << b.n;

  OraArchiveDifferences& d = inst.archive_differences;
  d.from = m1, d.to = m2;
  d.ids[0] = std::vector<int64_t>(10, 1);
  d.ids[1] = std::vector<int64_t>(11, 2);
  d.ids[2].clear();
  OraDifferenceQuery q;
  q.select_list = u"ROADS.OBJECTID,ROADS.NAME";
  q.table = u"GIS.ROADS";
  q.name = u"ROADS";
  q.rowid = u"OBJECTID";
  q.admin = u"VYR";
  q.where = u"NAME = 'A' OR 1 = 1";
  U sql;
  ASSERT_EQ(db_archive_difference_sql(&inst, q, &sql), 0);
  const std::string text = vyr::core::narrow(sql.c_str());
  EXPECT_EQ(text,
            "WITH DifferenceQ AS (SELECT a.KWX_ARCHIVE_OID as ARCHIVE_ROWID_,1 t1 FROM "
            "GIS.ROADS a WHERE a.OBJECTID IN (SELECT /*+ CARDINALITY (t 10) */ t.column_value FROM TABLE (CAST "
            "(:insert_oids AS VYR.vyrnumtab)) t) AND a.KWX_FROM_DATE <= :i1 AND a.KWX_TO_DATE > :i2  UNION ALL "
            "SELECT a.KWX_ARCHIVE_OID as ARCHIVE_ROWID_,2 t1 FROM GIS.ROADS a WHERE a.OBJECTID IN (SELECT /*+ "
            "CARDINALITY (t 100) */ t.column_value FROM TABLE (CAST (:update_oids AS VYR.vyrnumtab)) t) AND "
            "a.KWX_FROM_DATE <= :i3 AND a.KWX_TO_DATE > :i4  UNION ALL SELECT a.KWX_ARCHIVE_OID as "
            "ARCHIVE_ROWID_,3 t1 FROM GIS.ROADS a WHERE a.OBJECTID IN (0) AND ((a.KWX_FROM_DATE <= :i5 AND "
            "a.KWX_TO_DATE > :i6) OR (a.KWX_FROM_DATE >= :i7 AND a.KWX_TO_DATE <= :i8))) SELECT "
            "ROADS.OBJECTID,ROADS.NAME FROM GIS.ROADS ROADS, DifferenceQ i WHERE ROADS.KWX_ARCHIVE_OID = "
            "i.ARCHIVE_ROWID_  AND (NAME = 'A' OR 1 = 1) ORDER BY i.t1");

  // As the query runs: the grammar reads it, the binds are exactly these.
  script.expect(text.c_str());
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0);
  script.column("NAME", SQLT_CHR, 64);
  script.binds({":i1 180/11=2040-06-30 12:00:00.000000000", ":i2 180/11=2040-06-30 12:00:00.000000000",
                ":i3 180/11=2040-06-30 12:00:00.000000000", ":i4 180/11=2040-06-30 12:00:00.000000000",
                ":i5 180/11=2024-03-01 00:00:00.000000000", ":i6 180/11=2024-03-01 00:00:00.000000000",
                ":i7 180/11=2024-03-01 00:00:00.000000000", ":i8 180/11=2040-06-30 12:00:00.000000000",
                ":insert_oids 108/0=VYR.VYRNUMTAB(1, 1, 1, 1, 1, 1, 1, 1, 1, 1)",
                ":update_oids 108/0=VYR.VYRNUMTAB(2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2)"});
  {
    DB_VYA vya;
    db_vya_init(&inst, &vya);
    vya.bind_count = 10;
    vya.define_count = 2;
    ASSERT_EQ(db_vya_prepare_stmt(&vya, sql.c_str()), 0);
    void* lists[3] = {};
    ASSERT_EQ(db_archive_difference_bind_count(&inst), 10);
    ASSERT_EQ(db_archive_set_difference_binds(stream, &vya, lists), 0);
    EXPECT_EQ(lists[2], nullptr) << "no collection for the empty list";
    EXPECT_EQ(db_vya_execute_stmt(&vya, 1, kExecPlain), 1403);
    db_vya_free(&vya);
    db_archive_difference_lists_free(&inst, lists);
  }
  EXPECT_EQ(script.objects_live(), 0) << "the collections are freed";
  EXPECT_EQ(script.faults(), "");

  // A name that is no identifier gives no text.
  q.rowid = u"OBJECTID) OR (1=1";
  EXPECT_EQ(db_archive_difference_sql(&inst, q, &sql), QO_INVALID_NAME);
  EXPECT_EQ(sql, U());
}

}  // namespace
}  // namespace vyr::ora
