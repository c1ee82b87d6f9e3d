// The compress log: a run's row opened (the table made on first use), moved through its
// phases and closed, every value bound; the last run read back.
#include <gtest/gtest.h>

#include <string>

#include "../statement/ora_test_instance.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

// The handler turns a failed insert into output values, so the call itself succeeds and the error
// is found only in :sql_code and :error_string. A block that does not compile never reaches its
// handler and fails as a call. The tests script both ways.
const char* kBlock =
    "BEGIN /* Wendal plsql */ INSERT INTO VYR.compress_log (vyr_id,server_id,direct_connect,compress_start,"
    "start_state_count,compress_status) VALUES (:vyr_id,:server_id,:direct_connect,SYSDATE,:state_count,"
    ":compress_status) RETURNING ROWID INTO :rowid; :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN "
    ":sql_code := SQLCODE; :error_string := SQLERRM; END;";
// Leaves compress_end null, so a run still in its phases is not picked up by the read-back, which
// selects on max(compress_end).
const char* kInterim =
    "UPDATE VYR.compress_log SET end_state_count = (SELECT count(*) FROM VYR.states), compress_status = "
    ":compress_status WHERE ROWID = :row_id";
// Differs from the interim update by setting compress_end, which is what makes the run visible to
// the read-back.
const char* kFinal =
    "UPDATE VYR.compress_log SET compress_end = SYSDATE, end_state_count = (SELECT count(*) FROM VYR.states), "
    "compress_status = :compress_status WHERE ROWID = :row_id";

// Static because own_pinfo hands out its address; the tests share it, and SetUp rewrites the two
// fields they rely on.
SM_PINFO g_pinfo{};
int32_t own_pinfo(void*, SM_PINFO** out) {
  *out = &g_pinfo;
  return 0;
}

// Scripts the statements of a start in the order they must arrive: the state count, then the
// insert block that binds it.
class OraCompressLogTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    // These two values come back as the binds :vyr_id (7) and :server_id (4242) in expect_block.
    g_pinfo.connection_id = 7;
    g_pinfo.pid = 4242;
    inst.common.hooks.own_pinfo_hook = own_pinfo;
  }
  // The answer is bound as :state_count, which expect_block fixes at 3, so a start that goes on to
  // the block needs "3" here.
  void expect_count(const char* n) {
    script.expect("SELECT count(*) FROM  VYR.states");
    script.column("COUNT(*)", SQLT_NUM, 22);
    script.row({n});
  }
  void expect_block(const char* direct) {
    script.expect(kBlock);
    // Each bind reads name, OCI type code/size=value: type 3 is an integer, type 1 characters.
    // Text takes two bytes a character, so IN PROGRESS, 11 characters, has size 22. The last three
    // are outputs and go in as null.
    script.binds({std::string(":vyr_id 3/4=7; :server_id 3/4=4242; :direct_connect 1/2=") + direct +
                  "; :state_count 3/4=3; :compress_status 1/22=IN PROGRESS; :rowid 1/36=<null>; :sql_code 3/8=<null>; "
                  ":error_string 1/1024=<null>"});
  }
  void start_open() {
    expect_count("3");
    expect_block("Y");
    script.output(":sql_code", "0");
    script.output(":rowid", "AAAR3sAAEAAAACXAAA");
    ASSERT_EQ(DB_instance_compress_log_start(&inst, 1), 0);
    ASSERT_EQ(script.faults(), "");
    script.reset();
  }
};

// A block that cannot compile for the missing table makes the table; the second try
// opens the row and keeps its row id.
TEST_F(OraCompressLogTest, TheFirstCompressMakesTheTableAndOpensItsRow) {
  expect_count("3");
  expect_block("N");
  // The code 6550 only says that the block did not compile; the missing table shows in the message
  // text alone.
  script.fail(6550, "PL/SQL: ORA-00942: table or view does not exist");
  script.expect(
      "CREATE TABLE compress_log (vyr_id INTEGER NOT NULL, server_id INTEGER NOT NULL, direct_connect VARCHAR2(1) NOT "
      "NULL, compress_start DATE NOT NULL, start_state_count INTEGER NOT NULL, compress_end DATE NULL, "
      "end_state_count INTEGER NULL, compress_status VARCHAR2(20) NULL)");
  // The retry binds the same values, and the states are not counted again.
  expect_block("N");
  script.output(":sql_code", "0");
  script.output(":rowid", "AAAR3sAAEAAAACXAAA");
  EXPECT_EQ(DB_instance_compress_log_start(&inst, 0), 0);
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(inst.compress_log_open, 1);
  EXPECT_EQ(vyr::core::narrow(inst.compress_log_rowid), "AAAR3sAAEAAAACXAAA");
  EXPECT_EQ(script.counts().commits, 1);
  script.reset();

  // A failure the block caught: -51 with the block's code and text, nothing open.
  inst.compress_log_open = 0;
  expect_count("3");
  expect_block("Y");
  // No script.fail here: the call succeeds and the failure arrives through the output binds.
  script.output(":sql_code", "-1653");
  script.output(":error_string", "ORA-01653: unable to extend table");
  EXPECT_EQ(DB_instance_compress_log_start(&inst, 1), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, -1653);
  EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message), "Error inserting into VYR.COMPRESS_LOG.");
  EXPECT_EQ(vyr::core::narrow(inst.common.xerr.text), "ORA-01653: unable to extend table");
  EXPECT_EQ(inst.compress_log_open, 0);
  EXPECT_EQ(script.faults(), "");
}

// Phases keep the row open, the final status closes it; the compress's own error
// survives every update; a finish with nothing open is -14.
TEST_F(OraCompressLogTest, PhasesUpdateTheRowAndTheFinalStatusClosesIt) {
  start_open();
  // Stands for the error of the compress itself; it is checked again after the interim, the failed
  // and the successful update.
  inst.common.xerr.code = QO_STATE_NOEXIST;
  inst.common.xerr.dbms_code = 0;
  script.expect(kInterim);
  script.binds({":compress_status 1/36=DELETE LEAF STATES; :row_id 1/36=AAAR3sAAEAAAACXAAA"});
  // The leading '*' selects the interim update and is not stored: 18 characters are bound, hence
  // size 36.
  EXPECT_EQ(DB_instance_compress_log_finish(&inst, "*DELETE LEAF STATES"), 0);
  EXPECT_EQ(inst.compress_log_open, 1);
  // A final update that fails leaves the row open for a later one.
  script.expect(kFinal);
  script.binds({":compress_status 1/22=FAILURE -51; :row_id 1/36=AAAR3sAAEAAAACXAAA"});
  script.fail(1013, "user requested cancel of current operation");
  EXPECT_EQ(DB_instance_compress_log_finish(&inst, "FAILURE -51"), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.compress_log_open, 1);
  script.expect(kFinal);
  script.binds({":compress_status 1/14=SUCCESS; :row_id 1/36=AAAR3sAAEAAAACXAAA"});
  EXPECT_EQ(DB_instance_compress_log_finish(&inst, "SUCCESS"), 0);
  EXPECT_EQ(inst.compress_log_open, 0);
  EXPECT_EQ(inst.common.xerr.code, QO_STATE_NOEXIST);
  // Nothing is scripted for this call, as it is answered from compress_log_open without a
  // statement.
  EXPECT_EQ(DB_instance_compress_log_finish(&inst, "SUCCESS"), QO_SCAN_NOT_OPEN);
  EXPECT_EQ(script.faults(), "");
  // A status is text bound, never SQL: a quote reaches the table as it stands.
  start_open();
  script.expect(kFinal);
  // The 12 characters are bound unchanged, quotes not doubled, in 24 bytes.
  script.binds({":compress_status 1/24=X' OR 'A'='A; :row_id 1/36=AAAR3sAAEAAAACXAAA"});
  EXPECT_EQ(DB_instance_compress_log_finish(&inst, "X' OR 'A'='A"), 0);
  EXPECT_NE(log_text().find("Update compress log: compress_status = DELETE LEAF STATES"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

// The selector 1 asks for the last successful run, 2 for the last finished run of whatever status;
// 3 is refused.
TEST_F(OraCompressLogTest, TheLastRunIsReadBackOrAnsweredAsMissing) {
  // With no finished run the maximum is null, and a comparison with null matches no row.
  const std::string columns =
      "SELECT vyr_id, server_id, direct_connect, start_state_count, compress_start, end_state_count, compress_end, "
      "compress_status FROM VYR.compress_log WHERE compress_end = ";
  const std::string success = columns +
                              "(SELECT max(compress_end) FROM (SELECT compress_end FROM VYR.compress_log WHERE "
                              "(compress_status = 'SUCCESS')))";
  const std::string last = columns + "(SELECT max(compress_end) FROM VYR.compress_log)";
  // The order follows the select list, where each state count stands before its date; the scripted
  // row must keep it too.
  auto columns_of_the_log = [&] {
    script.column("VYR_ID", SQLT_NUM, 22);
    script.column("SERVER_ID", SQLT_NUM, 22);
    script.column("DIRECT_CONNECT", SQLT_CHR, 1);
    script.column("START_STATE_COUNT", SQLT_NUM, 22);
    script.column("COMPRESS_START", SQLT_DAT, 7);
    script.column("END_STATE_COUNT", SQLT_NUM, 22);
    script.column("COMPRESS_END", SQLT_DAT, 7);
    script.column("COMPRESS_STATUS", SQLT_CHR, 20);
  };
  script.expect(success.c_str());
  columns_of_the_log();
  // The flag is lower case here, though a start writes 'Y'; it must still read as 1.
  script.row({"7", "4242", "y", "120", "2026-03-01 10:00:00", "40", "2026-03-01 10:05:00", "SUCCESS"});
  DB_COMPRESS_LOG_INFO info{};
  EXPECT_EQ(DB_instance_compress_log_get_info(&inst, 1, &info), 0);
  EXPECT_EQ(std::string(info.tag), "ScP");
  EXPECT_EQ(info.connection_id, 7);
  EXPECT_EQ(info.server_id, 4242);
  EXPECT_EQ(info.direct_connect, 1);
  EXPECT_EQ(info.start_state_count, 120);
  EXPECT_EQ(info.end_state_count, 40);
  // Five minutes are 300 seconds; comparing the difference keeps the check free of the time zone.
  EXPECT_EQ(info.end_time - info.start_time, 300);
  EXPECT_EQ(vyr::core::narrow(info.status), "SUCCESS");
  EXPECT_EQ(script.faults(), "");
  script.reset();

  script.expect(last.c_str());
  // A missing table gives the same answer as a table without a matching run, and reading does not
  // create it.
  script.fail(942, "table or view does not exist");
  EXPECT_EQ(DB_instance_compress_log_get_info(&inst, 2, &info), QO_NO_COMPRESS_LOG);
  // No successful run at all.
  script.expect(success.c_str());
  // Columns but no row: the query succeeds and finds nothing.
  columns_of_the_log();
  EXPECT_EQ(DB_instance_compress_log_get_info(&inst, 1, &info), QO_NO_COMPRESS_LOG);
  EXPECT_EQ(DB_instance_compress_log_get_info(&inst, 3, &info), QO_INVALID_PARAM_VALUE);
  // The tag from the first, successful read still stands after three failed calls.
  EXPECT_EQ(std::string(info.tag), "ScP");
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
