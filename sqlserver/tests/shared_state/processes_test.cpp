// Connections as the DBMS shows them: the registered sessions or the server processes
// keeping liveness tables counted, and a server process found by its own liveness tables
// only (the underscores of the pattern literal, so process 12 is not process 123).
#include <string>

#include "../mss_scripted.h"

namespace {

using msstest::Scripted;

using MssProcesses = Scripted;

TEST_F(MssProcesses, CountsOfConnections) {
  open_ready();
  struct Case {
    int32_t mode, level;
    const char* sql;
  };
  const Case cases[] = {
      {0, 6, "select count(distinct spid) from gisdb.vyr.VYR_process_information"},
      {1, 6,
       "select       COUNT(DISTINCT(LEFT (RIGHT (name, len(name) - 6),CHARINDEX('_', RIGHT (name, len(name) - 6)))))  "
       "     FROM tempdb.sys.objects WHERE name LIKE '##VYR[_]%'"},
      {1, 2,
       "select       COUNT(DISTINCT(LEFT (RIGHT (name, len(name) - 6),CHARINDEX('_', RIGHT (name, len(name) - 6)))))  "
       "     FROM tempdb.dbo.sysobjects WHERE name LIKE '##VYR[_]%'"},
  };
  for (const Case& c : cases) {
    inst_->server_version_level = c.level;
    odbc_.expect(c.sql);
    odbc_.row({"3"});
    int32_t n = -1;
    ASSERT_EQ(DB_instance_get_process_count(inst_, c.mode, &n), 0) << c.sql;
    EXPECT_EQ(n, 3);
  }
  odbc_.expect(cases[0].sql);
  odbc_.fail("42000", 229, "The SELECT permission was denied.");
  int32_t n = -1;
  EXPECT_EQ(DB_instance_get_process_count(inst_, 0, &n), QO_NO_PERMISSIONS);
  EXPECT_EQ(n, 0) << "no connections with the failure";
  inst_->isolation_model = 1;
  inst_->schema_lock_disabled = 1;
  EXPECT_EQ(DB_instance_get_process_count(inst_, 0, &n), 0);
}

TEST_F(MssProcesses, AServerProcessByItsLivenessTables) {
  open_ready();
  inst_->server_version_level = 6;
  const char* sql = "select    COUNT(*)        FROM tempdb.sys.objects WHERE name LIKE '##VYR[_]12[_]%'";
  struct Case {
    const char* count;
    bool fails;
    int want;
  };
  for (const Case& c : {Case{"1", false, 0}, Case{"0", false, -1}, Case{nullptr, true, -1}}) {
    odbc_.expect(sql);
    if (c.fails)
      odbc_.fail("42000", 229, "The SELECT permission was denied.");
    else
      odbc_.row({c.count});
    EXPECT_EQ(DB_instance_connection_exists(inst_, 12), c.want);
  }
  inst_->azure = 1;
  odbc_.expect("select COUNT(*) FROM sys.dm_exec_sessions WHERE host_process_id = 12");
  odbc_.row({"2"});
  EXPECT_EQ(DB_instance_connection_exists(inst_, 12), 0);
  inst_->schema_lock_disabled = 1;
  EXPECT_EQ(DB_instance_connection_exists(inst_, 12), 0) << "counted present without a query";
}

}  // namespace
