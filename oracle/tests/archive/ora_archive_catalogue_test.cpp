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
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
namespace {

using testing::OraInstanceTest;

std::string archive_text(const VYRWCHAR* s) { return vyr::core::narrow(s); }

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
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.common.backend = services();
    inst.current_user = u"MAP";
    inst.admin_schema = u"VYR";
    inst.common.hooks.registration_by_id_hook = registration_of;
  }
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
  script.output(":sql_code", "-20414");
  EXPECT_EQ(DB_archive_delete_metadata(&inst, 4), QO_NOT_ARCHIVED);
  EXPECT_EQ(archive_text(inst.common.xerr.message), "Error executing stored procedure vyr.archvie_util.delete_archive");
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraArchiveTest, TheStreamsArchiveTimeAndTheLockedMoment) {
  DB_STREAM* stream = nullptr;
  const DB_STREAM_CALLER caller{u"MAP", "1_1"};
  ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, nullptr), 0);
  // 2024-03-05 12:34:56.789 UTC as a Julian day.
  ASSERT_EQ(DB_stream_set_archive_time(stream, 2460374.5 + (12 * 3600 + 34 * 60 + 56.789) / 86400.0), 0);
  EXPECT_NEAR(double(stream->archive.archive_time), 1709642096789.0, 1.0);

  script.expect("LOCK TABLE MAP.ROADS_H IN ROW SHARE MODE");
  script.expect("SELECT TO_CHAR(SYS_EXTRACT_UTC(SYSTIMESTAMP), 'YYYY-MM-DD HH24:MI:SS.FF3'), SYSDATE FROM dual");
  script.column("UTC", SQLT_CHR, 80);
  script.column("SYSDATE", SQLT_DAT, 7);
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

TEST(OraArchiveDatesTest, TheOpenEndIsTheLastSecondOf9999) {
  uint8_t d[7] = {};
  db_archive_max_date_init(d);
  int64_t moment = 0;
  ASSERT_EQ(db_moment_from_ora_date(d, OraTimeBase::kUtc, &moment), 0);
  EXPECT_EQ(moment, 253402300799000LL);
}

}  // namespace
}  // namespace vyr::ora
