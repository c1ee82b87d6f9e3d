// The archive catalogue and the stream's archive moments over the scripted client.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "../statement/ora_test_instance.h"
#include "archive/ora_archive.h"
#include "shared_state/ora_moments.h"
#include "stream/ora_stream.h"
#include "vyr/archive_record.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/backend/stream_query.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
// Drives the archive calls against a scripted Oracle client: a test queues the statement it
// expects with its columns, binds, rows or outputs, makes the call, and then finds in
// script.faults() whether the two disagreed. The catalogue tests read, delete and insert archive
// records. The stream tests hang parameters on a DB_STREAM, have a setter turn them into Oracle
// binds between prepare and execute, and compare the bound text. Registrations come from a hook
// instead of a query, so a test scripts just the statements of the call itself. The last test
// needs no client and checks the bytes of the open end date.
vyr::common::BackendServices* services();
namespace {

using testing::OraInstanceTest;

std::string archive_text(const VYRWCHAR* s) { return vyr::core::narrow(s); }

// Answers for every id and never fails: 4 is ROADS with OBJECTID, any other id is ROADS_H with
// HID. A "not archived" result for an unknown id such as 77 can therefore not come from the
// registration lookup. The record is cleared first, so fields not named here are zero.
int32_t registration_of(void*, int64_t id, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  out->registration_id = int32_t(id);
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"MAP");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, id == 4 ? u"ROADS" : u"ROADS_H");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, id == 4 ? u"OBJECTID" : u"HID");
  return 0;
}

class OraArchiveTest : public OraInstanceTest {
 protected:
  // The base runs first, so that its own set-up cannot overwrite the fields set here. The admin
  // schema VYR is the prefix the expected catalogue and package statements carry, and the user MAP
  // is the owner given to an unqualified table name.
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.common.backend = services();
    inst.current_user = u"MAP";
    inst.admin_schema = u"VYR";
    inst.common.hooks.registration_by_id_hook = registration_of;
  }
  // Describes the six result columns, the numeric ones as text too. Call it after script.expect,
  // since the columns belong to the statement queued last.
  void columns() {
    for (const char* c : {"ARCHIVING_REGID", "HISTORY_REGID", "FROM_DATE", "TO_DATE", "ARCHIVE_DATE", "ARCHIVE_FLAGS"})
      script.column(c, SQLT_CHR, 64);
  }
};

TEST_F(OraArchiveTest, TheCatalogueRowByArchivingOrHistoryId) {
  const char* by_archiving =
      "SELECT archiving_regid, history_regid, from_date, to_date,     archive_date,archive_flags FROM VYR.VYR_archives "
      "WHERE archiving_regid = :search_id";
  script.expect(by_archiving);
  columns();
  script.binds({":search_id 3/4=4"});
  script.row({"4", "5", "KWX_FROM_DATE", "KWX_TO_DATE", "4102444800", "0"});
  DB_ARCHIVE_INFO a;
  // A zero id means "not given": 4 with 0 searches by archiving_regid, while 0 with 77 below
  // searches by history_regid. The row brings back just the ids 4 and 5; the table names and the
  // row id column checked next come from registration_of.
  ASSERT_EQ(DB_archive_get_info(&inst, 4, 0, &a), 0);
  EXPECT_EQ(archive_text(a.table_name), "MAP.ROADS");
  EXPECT_EQ(archive_text(a.history_table_name), "MAP.ROADS_H");
  EXPECT_EQ(archive_text(a.history_rowid_column), "HID");
  EXPECT_EQ(archive_text(a.to_date), "KWX_TO_DATE");
  EXPECT_EQ(a.archive_date, 4102444800LL) << "after 2106 in 64 bits";

  // An unknown id: -414 and a record cleared of what it held.
  script.expect("SELECT archiving_regid, history_regid, from_date, to_date,     archive_date,archive_flags FROM "
                "VYR.VYR_archives WHERE history_regid = :search_id");
  columns();
  script.binds({":search_id 3/4=77"});
  EXPECT_EQ(DB_archive_get_info(&inst, 0, 77, &a), QO_NOT_ARCHIVED);
  EXPECT_EQ(a.table_name[0], 0);
  EXPECT_EQ(a.archive_date, 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraArchiveTest, TheDeleteGoesThroughTheArchivePackage) {
  script.expect("BEGIN /* Wendal plsql */ VYR.archive_util.delete_archive (:archiving_regid); :sql_code := "
                "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; "
                "END;");
  script.binds({":archiving_regid 3/4=4; :sql_code 3/4=0; :error_string 5/1024="});
  // The package's user error carries the library's code below -20000: -20414 comes back as -414,
  // the value of QO_NOT_ARCHIVED.
  script.output(":sql_code", "-20414");
  EXPECT_EQ(DB_archive_delete_metadata(&inst, 4), QO_NOT_ARCHIVED);
  EXPECT_EQ(archive_text(inst.common.xerr.message), "Error executing stored procedure vyr.archvie_util.delete_archive");
  EXPECT_EQ(script.faults(), "");
}

// The record's column names bound; the date whole, so one after 2106 is kept.
TEST_F(OraArchiveTest, TheInsertGoesThroughTheArchivePackage) {
  DB_ARCHIVE_INFO info{};
  vyr::core::wcopy(info.from_date, DB_ARCHIVE_COLUMN_LEN, u"KWX_FROM_DATE");
  vyr::core::wcopy(info.to_date, DB_ARCHIVE_COLUMN_LEN, u"KWX_TO_DATE");
  const char* block =
      "DECLARE archive  VYR.archive_util.archive_record_t; BEGIN /* Wendal plsql */ archive.archiving_regid := "
      ":archiving_regid; archive.history_regid := :history_regid; archive.from_date := :from_date; archive.to_date := "
      ":to_date; archive.archive_date := :archive_date; archive.archive_flags := :archive_flags; "
      "VYR.archive_util.insert_archive (archive); :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN "
      ":sql_code := SQLCODE; :error_string := SQLERRM; END;";
  // The three outcomes of :sql_code: 0 is success; -20001 lies in the user error range and becomes
  // -1 with no DBMS code; -1 is an Oracle error of its own, so the caller gets QO_DB_IO_ERROR and
  // the -1 is kept in dbms_code.
  struct Case {
    const char* sql_code;
    int32_t rc, dbms;
  } cases[] = {{"0", 0, 0}, {"-20001", -1, 0}, {"-1", QO_DB_IO_ERROR, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql_code);
    script.expect(block);
    // Text binds are UTF-16 with their terminator, counted in bytes: KWX_FROM_DATE has 13
    // characters, so (13 + 1) * 2 = 28, and KWX_TO_DATE has 11, so 24. The date takes 8 bytes
    // because 4354819200 is above 4294967295; cut to 32 bits it would arrive as 59851904.
    script.binds({":archiving_regid 3/4=4; :history_regid 3/4=5; :from_date 5/28=KWX_FROM_DATE; :to_date 5/24=KWX_TO_DATE; "
                  ":archive_date 3/8=4354819200; :archive_flags 3/4=0; :sql_code 3/4=0; :error_string 5/1024="});
    script.output(":sql_code", c.sql_code);
    // The instance is shared by the three cases, so an error left by one would otherwise be read
    // as the next one's.
    vyr_xerr_clear(&inst.common.xerr);
    EXPECT_EQ(S_sp_archive_def_insert(&inst, 4, 5, 4354819200LL, &info), c.rc);  // 2108-01-01
    EXPECT_EQ(inst.common.xerr.dbms_code, c.dbms);
    if (c.rc) {
      EXPECT_EQ(archive_text(inst.common.xerr.message), "Error executing stored procedure vyr.archive_util.insert_archive");
    }
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// The open end, the historical moments as UTC TIMESTAMPs, the in-place table's dates:
// each bound by name with its type; more moments than slots, or a parameter that is
// no moment, bind nothing.
TEST_F(OraArchiveTest, MomentsAreBoundIntoTheStreamsStatement) {
  DB_STREAM* stream = nullptr;
  const DB_STREAM_CALLER caller{u"MAP", "1_1"};
  ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, nullptr), 0);
  const char* sql = "SELECT objectid FROM MAP.ROADS WHERE kwx_from_date <= :i1 AND kwx_to_date > :i2";
  // Prepares, binds, executes, and returns the first code that is not 0. The binder has to run
  // between the other two, as it needs a prepared statement and the execute reads what it bound.
  // The handle is freed on every path.
  auto run = [&](int (*bind)(DB_STREAM*, DB_VYA*)) {
    DB_VYA vya;
    db_vya_init(&inst, &vya);
    vya.bind_count = 2;
    vya.define_count = 1;
    int rc = db_vya_prepare_stmt(&vya, vyr::core::widen(sql).c_str());
    if (rc == 0) rc = bind(stream, &vya);
    if (rc == 0) rc = db_vya_execute_stmt(&vya, 1, kExecPlain);
    db_vya_free(&vya);
    return rc;
  };
  // 2024-03-05 12:34:56.789 and 2040-01-02 03:04:05 as OLE dates.
  double moments[2] = {45356.0 + (12 * 3600 + 34 * 60 + 56.789) / 86400.0, 51137.0 + (3 * 3600 + 4 * 60 + 5) / 86400.0};
  DB_INPUT_DESC doubles[2] = {{DB_CT_DOUBLE, 8}, {DB_CT_DOUBLE, 8}};
  DB_PARAM_VALUE values[2] = {{&moments[0], 0}, {&moments[1], 0}};
  stream->sql_text.param_count = 2;
  stream->sql_text.param_defs = doubles;
  stream->sql_text.param_values = values;
  script.expect(sql);
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0);
  // Type 180 is SQLT_TIMESTAMP in its 11-byte form, with nine digits of fraction; the dates
  // further down are type 12, SQLT_DAT, in 7 bytes and whole seconds.
  script.binds({":i1 180/11=2024-03-05 12:34:56.789000000", ":i2 180/11=2040-01-02 03:04:05.000000000"});
  // 1403 is Oracle's "no data found": no row is scripted, so this code shows that the binds were
  // accepted and the statement ran.
  EXPECT_EQ(run(db_archive_set_historical_utc_binds), 1403) << "no row";
  // Century and year are stored plus 100, and hour, minute and second plus 1: 2024 is 120, 124 and
  // 12:34:56 is 13, 35, 57. The last four bytes are the nanoseconds, high byte first: 0x2F072F40
  // is 789000000.
  const uint8_t first[11] = {120, 124, 3, 5, 13, 35, 57, 0x2F, 0x07, 0x2F, 0x40};  // 789,000,000
  // A bound buffer is read at execute, after the setter has returned, so the converted moment has
  // to live in the stream and not in the setter's frame.
  EXPECT_EQ(std::memcmp(stream->archive.moments[0], first, 11), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  DB_DATE_VALUE dates[2] = {};
  // Fields count as in struct tm: years from 1900 and months from 0, so 124 and 2 are March 2024.
  // The seconds stay 0.
  dates[0].tm_year = 124, dates[0].tm_mon = 2, dates[0].tm_mday = 5, dates[0].tm_hour = 12, dates[0].tm_min = 34;
  dates[1].tm_year = 8099, dates[1].tm_mon = 11, dates[1].tm_mday = 31, dates[1].tm_hour = 23, dates[1].tm_min = 59,
  dates[1].tm_sec = 59;
  DB_INPUT_DESC date_defs[2] = {{DB_CT_DATE, 7}, {DB_CT_DATE, 7}};
  DB_PARAM_VALUE date_values[2] = {{&dates[0], 0}, {&dates[1], 0}};
  stream->sql_text.param_defs = date_defs;
  stream->sql_text.param_values = date_values;
  script.expect(sql);
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0);
  script.binds({":i1 12/7=2024-03-05 12:34:00", ":i2 12/7=9999-12-31 23:59:59"});
  EXPECT_EQ(run(db_archive_set_parameter_dates), 1403);
  EXPECT_EQ(dates[0].tm_year, 124) << "the caller's value stays as given";
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // With no parameters left on the stream, the value of :max_date can come from nowhere but the
  // setter.
  stream->sql_text.param_count = 0;
  const char* open_end = "SELECT objectid FROM MAP.ROADS WHERE kwx_to_date = :max_date";
  script.expect(open_end);
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0);
  script.binds({":max_date 12/7=9999-12-31 23:59:59"});
  {
    DB_VYA vya;
    db_vya_init(&inst, &vya);
    vya.bind_count = 1;
    vya.define_count = 1;
    ASSERT_EQ(db_vya_prepare_stmt(&vya, vyr::core::widen(open_end).c_str()), 0);
    EXPECT_EQ(db_archive_set_max_date(stream, &vya), 0);
    EXPECT_EQ(db_vya_execute_stmt(&vya, 1, kExecPlain), 1403);
    db_vya_free(&vya);
  }
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Nine moments are more than the slots; a date where a moment belongs is refused.
  double nine[9] = {};
  DB_INPUT_DESC nine_defs[9];
  DB_PARAM_VALUE nine_values[9];
  for (int i = 0; i < 9; ++i) nine_defs[i] = {DB_CT_DOUBLE, 8}, nine_values[i] = {&nine[i], 0};
  stream->sql_text.param_count = 9;
  stream->sql_text.param_defs = nine_defs;
  stream->sql_text.param_values = nine_values;
  // This handle is never prepared: both calls below must be refused on the parameters alone,
  // before a statement is needed.
  DB_VYA vya;
  db_vya_init(&inst, &vya);
  EXPECT_EQ(db_archive_set_historical_utc_binds(stream, &vya), QO_INVALID_PARAM_VALUE);
  // Two parameters fit the slots, so this refusal is due to their type, DB_CT_DATE in place of
  // DB_CT_DOUBLE.
  stream->sql_text.param_count = 2;
  stream->sql_text.param_defs = date_defs;
  stream->sql_text.param_values = date_values;
  EXPECT_EQ(db_archive_set_historical_utc_binds(stream, &vya), QO_INVALID_PARAM_VALUE);
  db_vya_free(&vya);
  // The definitions and values are arrays on this function's stack, so the stream drops its
  // pointers to them before it is freed.
  stream->sql_text.param_count = 0;
  stream->sql_text.param_defs = nullptr;
  stream->sql_text.param_values = nullptr;
  EXPECT_EQ(script.statements(), "");
  DB_stream_free(stream);
  // DB_stream_free releases what the stream holds, and the block itself is freed separately, after
  // it.
  std::free(stream);
}

TEST_F(OraArchiveTest, TheStreamsArchiveTimeAndTheLockedMoment) {
  DB_STREAM* stream = nullptr;
  const DB_STREAM_CALLER caller{u"MAP", "1_1"};
  ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, nullptr), 0);
  // 2024-03-05 12:34:56.789 UTC as a Julian day.
  ASSERT_EQ(DB_stream_set_archive_time(stream, 2460374.5 + (12 * 3600 + 34 * 60 + 56.789) / 86400.0), 0);
  // Milliseconds since 1970. A double holding a Julian day of this size has steps of about 0.04
  // ms, hence a tolerance and no exact comparison.
  EXPECT_NEAR(double(stream->archive.archive_time), 1709642096789.0, 1.0);

  // The lock comes before the clock is read. The caller passes "roads_h", which is put in upper
  // case and qualified with the current user MAP.
  script.expect("LOCK TABLE MAP.ROADS_H IN ROW SHARE MODE");
  script.expect("SELECT TO_CHAR(SYS_EXTRACT_UTC(SYSTIMESTAMP), 'YYYY-MM-DD HH24:MI:SS.FF3'), SYSDATE FROM dual");
  script.column("UTC", SQLT_CHR, 80);
  script.column("SYSDATE", SQLT_DAT, 7);
  // The two clocks are scripted an hour apart, so that a mix-up of the UTC text and the local
  // SYSDATE would show.
  script.row({"2024-03-05 12:34:56.789", "2024-03-05 13:34:56"});
  double moment = 0;
  struct tm date {};
  ASSERT_EQ(DB_stream_get_archive_time(stream, u"roads_h", &moment, &date), 0);
  EXPECT_NEAR(moment, 2460374.5 + (12 * 3600 + 34 * 60 + 56.789) / 86400.0, 1e-8) << "the numeric moment is UTC";
  EXPECT_EQ(date.tm_hour, 13) << "the date is the server's local SYSDATE";
  // A table name that is not a name locks nothing.
  EXPECT_EQ(DB_stream_get_archive_time(stream, u"x IN EXCLUSIVE MODE --", &moment, &date), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.faults(), "");
  DB_stream_free(stream);
  std::free(stream);
}

}  // namespace
}  // namespace vyr::ora

namespace vyr::ora {
namespace {

// 253402300800 seconds after 1970 is the start of the year 10000, so the expected moment is one
// second less, in milliseconds. Reading the date with a UTC base keeps the zone of the machine out
// of the result.
TEST(OraArchiveDatesTest, TheOpenEndIsTheLastSecondOf9999) {
  uint8_t d[7] = {};
  db_archive_max_date_init(d);
  int64_t moment = 0;
  ASSERT_EQ(db_moment_from_ora_date(d, OraTimeBase::kUtc, &moment), 0);
  EXPECT_EQ(moment, 253402300799000LL);
}

}  // namespace
}  // namespace vyr::ora
