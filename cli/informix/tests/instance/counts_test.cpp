// The compress log on Informix (made on first use, interim statuses keep the run open)
// and the layer count with the unregistered spatial tables, adds tables left out.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

SM_PINFO g_pinfo;

int32_t own_pinfo(void*, SM_PINFO** out) {
  g_pinfo.connection_id = 17;
  g_pinfo.pid = 4242;
  *out = &g_pinfo;
  return 0;
}

class InformixCounts : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    odbc_.reset();
    inst_->common.hooks.own_pinfo_hook = own_pinfo;
  }
};

constexpr const char* kCompressInsert =
    "INSERT INTO VYRSCRIPT:vyr.compress_log (compress_id,vyr_id,server_id,direct_connect,compress_start,    "
    "start_state_count,compress_status)    VALUES (0,?, ?,?, CURRENT, ?,'IN PROGRESS')";

TEST_F(InformixCounts, TheFirstCompressionMakesItsLogAndStillWritesItsRow) {
  odbc_.expect("SELECT count(*) FROM  VYRSCRIPT:vyr.states");
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  odbc_.row({"12"});
  odbc_.expect(kCompressInsert);
  odbc_.fail_prepare("42S02", -206, "The specified table (compress_log) is not in the database.");
  odbc_.expect(
      "CREATE TABLE VYRSCRIPT:vyr.compress_log (compress_id SERIAL NOT NULL, vyr_id INTEGER NOT NULL, server_id "
      "INTEGER NOT NULL, direct_connect VARCHAR(1) NOT NULL, compress_start DATETIME YEAR TO SECOND NOT NULL, "
      "start_state_count INTEGER NOT NULL, compress_end DATETIME YEAR TO SECOND, end_state_count INTEGER, "
      "compress_status VARCHAR(20), PRIMARY KEY (compress_id) CONSTRAINT compress_log_pk)");
  odbc_.expect(kCompressInsert);
  odbc_.binds({"17", "4242", "N", "12"});
  // The serial is read back on the connection that wrote the row, once it is committed.
  odbc_.expect("SELECT MAX (compress_id) FROM VYRSCRIPT:vyr.compress_log WHERE vyr_id = ?");
  odbc_.on_connection(first_);
  odbc_.binds({"17"});
  odbc_.column("id", SQL_INTEGER, 10, 0, true);
  odbc_.row({"5"});
  const std::string before = odbc_.transactions();
  ASSERT_EQ(DB_instance_compress_log_start(inst_, 0), 0);
  EXPECT_EQ(inst_->compress_id, 5);
  EXPECT_EQ(inst_->compress_in_progress, 1);
  // The table's creation and the row each commit.
  const std::string ends = odbc_.transactions().substr(before.size());
  const std::string commit = "commit " + std::to_string(first_) + ";";
  size_t commits = 0;
  for (size_t at = ends.find(commit); at != std::string::npos; at = ends.find(commit, at + 1)) ++commits;
  EXPECT_EQ(commits, 2u) << ends;

  // An interim status keeps the run open, sets no end time and is written with its mark.
  odbc_.expect(
      "UPDATE VYRSCRIPT:vyr.compress_log SET end_state_count = (SELECT count(*) FROM VYRSCRIPT:vyr.states),"
      "compress_status = ? WHERE compress_id = ?");
  odbc_.binds({"*TRIMMING", "5"});
  ASSERT_EQ(DB_instance_compress_log_finish(inst_, "*TRIMMING"), 0);
  EXPECT_EQ(inst_->compress_in_progress, 1);
  odbc_.expect(
      "UPDATE VYRSCRIPT:vyr.compress_log SET compress_end = CURRENT,end_state_count = (SELECT count(*) FROM "
      "VYRSCRIPT:vyr.states),compress_status = ? WHERE compress_id = ?");
  odbc_.binds({"SUCCESS'; --", "5"});
  ASSERT_EQ(DB_instance_compress_log_finish(inst_, "SUCCESS'; --"), 0);
  EXPECT_EQ(inst_->compress_in_progress, 0);
  EXPECT_EQ(DB_instance_compress_log_finish(inst_, "SUCCESS"), QO_SCAN_NOT_OPEN);
}

TEST_F(InformixCounts, UnregisteredSpatialTablesCountExceptAddsTables) {
  inst_->system_tables = 1;
  odbc_.expect("SELECT COUNT(*) FROM VYRSCRIPT:vyr.layers");
  odbc_.on_connection(first_);
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  odbc_.row({"3"});
  odbc_.expect(ifxtest::unregistered_spatial_tables().c_str());
  odbc_.on_connection(first_);
  odbc_.column("owner", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("tabname", SQL_WVARCHAR, 128, 0, false);
  for (const char* name : {"a12", "a12x", "a0", "roads", "A7", "a99999999999"}) odbc_.row({"ann", name});
  int64_t count = 0;
  ASSERT_EQ(DB_instance_get_layer_count(inst_, &count), 0) << vyr::core::narrow(inst_->common.xerr.message);
  // 3 layers; a12 and A7 are adds tables; a12x, a0, roads and a number out of range count.
  EXPECT_EQ(count, 7);
  odbc_.reset();

  inst_->registered_layers_only = 1;
  odbc_.expect("SELECT COUNT(*) FROM VYRSCRIPT:vyr.layers");
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  odbc_.row({"3"});
  ASSERT_EQ(DB_instance_get_layer_count(inst_, &count), 0);
  EXPECT_EQ(count, 3);
  odbc_.expect("SELECT COUNT(*) FROM VYRSCRIPT:vyr.layers");
  odbc_.fail("HY000", -211, "Cannot read system catalog.");
  EXPECT_EQ(DB_instance_get_layer_count(inst_, &count), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -211);
}

}  // namespace
