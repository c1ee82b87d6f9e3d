// The compress log: a run opened (the table made on first use), interim statuses kept
// open, the final one closing it, the compress's own error kept through the update,
// and the last run read back.
#include <cstring>
#include <string>

#include "../mss_scripted.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend_api.h"

namespace {

using msstest::Scripted;

// Static because own_pinfo hands out its address; the object has to outlive the call that asks for
// it.
SM_PINFO g_pinfo;

// Fixed ids make the binds predictable: 17 ends up as vyr_id and 4242 as server_id in the run's
// row.
int32_t own_pinfo(void*, SM_PINFO** out) {
  g_pinfo.connection_id = 17;
  g_pinfo.pid = 4242;
  *out = &g_pinfo;
  return 0;
}

class MssCompressLog : public Scripted {
 protected:
  void open_with_hook() {
    open_ready();
    inst_->common.hooks.own_pinfo_hook = own_pinfo;
  }
};

// Only four values are bound; the start time and the first status are part of the SQL text.
constexpr const char* kInsert =
    "INSERT INTO gisdb.vyr.VYR_compress_log (vyr_id,server_id,direct_connect,compress_start, "
    "start_state_count,compress_status) VALUES (?,?,?,getdate(),?,'IN PROGRESS')";

// The first start makes the table; interim statuses keep the run open, the final one
// closes it and a further finish is -14.
TEST_F(MssCompressLog, ARunFromStartToSuccess) {
  open_with_hook();
  // The count is taken before the insert, and its 12 comes back as the fourth bind,
  // start_state_count.
  odbc_.expect("SELECT count(*) FROM  gisdb.vyr.VYR_states");
  odbc_.row({"12"});
  odbc_.expect(kInsert);
  // Error 208 on the prepare is what leads to the CREATE TABLE, after which the same insert is
  // sent again.
  odbc_.fail_prepare("42S02", 208, "Invalid object name 'gisdb.vyr.VYR_compress_log'.");
  odbc_.expect(
      "CREATE TABLE gisdb.vyr.VYR_compress_log (compress_id INTEGER IDENTITY (1,1) NOT NULL, vyr_id INTEGER NOT NULL, "
      "server_id INTEGER NOT NULL, direct_connect VARCHAR(1) NOT NULL, compress_start DATETIME NOT NULL, "
      "start_state_count INTEGER NOT NULL, compress_end DATETIME NULL, end_state_count INTEGER NULL, compress_status "
      "VARCHAR(20) NULL, CONSTRAINT compress_log_pk PRIMARY KEY (compress_id))");
  odbc_.expect(kInsert);
  odbc_.binds({"17", "4242", "Y", "12"});
  // The run's row is read back on the connection that wrote it (the first pooled one),
  // which commits it first.
  const int pooled = odbc_.last_connection() + 1;
  odbc_.expect("SELECT MAX (compress_id) FROM gisdb.vyr.VYR_compress_log WHERE vyr_id = ?");
  odbc_.on_connection(pooled);
  odbc_.binds({"17"});
  odbc_.column("id", SQL_INTEGER, 10, 0, true);
  odbc_.row({"1"});
  ASSERT_EQ(DB_instance_compress_log_start(inst_, 1), 0);
  EXPECT_EQ(inst_->compress_id, 1);
  // Unlike the final update, this one leaves compress_end alone, so the row stays unfinished.
  const char* kInterim =
      "UPDATE gisdb.vyr.VYR_compress_log SET end_state_count = (SELECT count(*) FROM gisdb.vyr.VYR_states),"
      "compress_status = ? WHERE compress_id = ?";
  odbc_.expect(kInterim);
  odbc_.binds({"TRIMMING", "1"});
  // The leading asterisk marks an interim status and is stripped before binding: "*TRIMMING" is
  // stored as TRIMMING.
  ASSERT_EQ(DB_instance_compress_log_finish(inst_, "*TRIMMING"), 0);
  EXPECT_EQ(inst_->compress_log_open, 1);
  odbc_.expect(
      "UPDATE gisdb.vyr.VYR_compress_log SET compress_end = GETDATE(),end_state_count = (SELECT count(*) FROM "
      "gisdb.vyr.VYR_states),compress_status = ? WHERE compress_id = ?");
  odbc_.binds({"SUCCESS", "1"});
  ASSERT_EQ(DB_instance_compress_log_finish(inst_, "SUCCESS"), 0);
  // Nothing is scripted for this call: with the run closed it is refused before any statement is
  // sent.
  EXPECT_EQ(DB_instance_compress_log_finish(inst_, "SUCCESS"), QO_SCAN_NOT_OPEN);
  // Four statements carried values: the insert, the MAX read, the interim and the final update.
  // The insert that failed to prepare adds no line.
  const std::vector<std::string> lines = msstest::bound_values(odbc_);
  ASSERT_EQ(lines.size(), 4u) << odbc_.params_log();
  EXPECT_EQ(lines[0], "1=17;2=4242;3=Y;4=12;");
  EXPECT_EQ(lines[1], "1=17;");
  EXPECT_EQ(lines[2], "1=TRIMMING;2=1;");
  EXPECT_EQ(lines[3], "1=SUCCESS;2=1;");
  EXPECT_NE(log_text().find("Update compress log: compress_status = TRIMMING"), std::string::npos);
}

// A failed update is returned, the run stays open and the compress's error survives.
TEST_F(MssCompressLog, AFailedUpdateKeepsTheCompressError) {
  open_with_hook();
  // The open run is set up by hand, so no insert or id lookup has to be scripted.
  inst_->compress_log_open = 1;
  inst_->compress_id = 3;
  // With dbms_code at 0, the update's own 1205 would show up if it overwrote the compress's error.
  inst_->common.xerr.code = -175;
  inst_->common.xerr.dbms_code = 0;
  odbc_.expect(
      "UPDATE gisdb.vyr.VYR_compress_log SET compress_end = GETDATE(),end_state_count = (SELECT count(*) FROM "
      "gisdb.vyr.VYR_states),compress_status = ? WHERE compress_id = ?");
  odbc_.binds({"FAILURE -175", "3"});
  odbc_.fail("40001", 1205, "Transaction was deadlocked on lock resources.");
  EXPECT_NE(DB_instance_compress_log_finish(inst_, "FAILURE -175"), 0);
  EXPECT_EQ(inst_->compress_log_open, 1);
  EXPECT_EQ(inst_->common.xerr.code, -175);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 0);
}

// The last successful run, the last finished one; -1018 without a log or a match.
TEST_F(MssCompressLog, LastRunReadBack) {
  open_with_hook();
  const std::string columns =
      "SELECT vyr_id, server_id, direct_connect, start_state_count, compress_start, end_state_count, compress_end, "
      "compress_status FROM gisdb.vyr.VYR_compress_log WHERE compress_end = ";
  // The status is tested twice: inside to find the latest successful end, outside to drop a run of
  // another status that ended at the same moment.
  odbc_.expect((columns + "(SELECT MAX (compress_end) FROM gisdb.vyr.VYR_compress_log WHERE compress_status = "
                          "'SUCCESS') AND compress_status = 'SUCCESS'")
                   .c_str());
  // Described in select order; the last three are nullable, as in the table the first start
  // creates.
  odbc_.column("vyr_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("server_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("direct_connect", SQL_VARCHAR, 1, 0, false);
  odbc_.column("start_state_count", SQL_INTEGER, 10, 0, false);
  odbc_.column("compress_start", SQL_TYPE_TIMESTAMP, 23, 3, false);
  odbc_.column("end_state_count", SQL_INTEGER, 10, 0, true);
  odbc_.column("compress_end", SQL_TYPE_TIMESTAMP, 23, 3, true);
  odbc_.column("compress_status", SQL_VARCHAR, 20, 0, true);
  // The lower-case y must still read as a direct connection, although the insert writes Y.
  odbc_.row({"17", "4242", "y", "12", "2026-05-04 10:00:00", "4", "2026-05-04 10:05:00", "SUCCESS"});
  DB_COMPRESS_LOG_INFO info;
  ASSERT_EQ(DB_instance_compress_log_get_info(inst_, 1, &info), 0);
  EXPECT_EQ(std::string(info.tag), "ScP");
  EXPECT_EQ(info.connection_id, 17);
  EXPECT_EQ(info.direct_connect, 1);
  EXPECT_EQ(info.end_state_count, 4);
  // 10:00 to 10:05 is 300 seconds; comparing the difference keeps the check independent of the
  // time zone.
  EXPECT_EQ(info.end_time - info.start_time, 300);
  EXPECT_EQ(msstest::N(info.status), "SUCCESS");
  // Form 2 takes a run of any status; MAX skips the null compress_end of runs still open.
  odbc_.expect((columns + "(SELECT MAX (compress_end) FROM gisdb.vyr.VYR_compress_log)").c_str());
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.vyr.VYR_compress_log'.");
  // Here a missing table gets its own code and, unlike in the start, isn't created.
  EXPECT_EQ(DB_instance_compress_log_get_info(inst_, 2, &info), QO_NO_COMPRESS_LOG);
  EXPECT_EQ(DB_instance_compress_log_get_info(inst_, 3, &info), QO_INVALID_PARAM_VALUE);
}

}  // namespace
