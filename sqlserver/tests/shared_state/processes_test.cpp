// Connections as the DBMS shows them: the registered sessions or the server processes
// keeping liveness tables counted, and a server process found by its own liveness tables
// only (the underscores of the pattern literal, so process 12 is not process 123).
#include <string>

#include "../mss_scripted.h"
#include "store_calls.h"

namespace {

using msstest::Scripted;
using msstest::store;

using MssProcesses = Scripted;

// Mode 0 counts distinct spid values in the process table, while mode 1 derives the figure from
// the names of the liveness tables in tempdb. There the SQL drops the six characters of ##VYR_ and
// keeps what runs up to the next underscore, so ##VYR_777_41_gisdb gives 777_. Two tables of
// process 777 therefore count once: mode 1 gives server processes, not connections.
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
    // The version level picks the catalog for mode 1: level 6 reads tempdb.sys.objects and level 2
    // reads tempdb.dbo.sysobjects. The name arithmetic is the same for both.
    inst_->server_version_level = c.level;
    odbc_.expect(c.sql);
    odbc_.row({"3"});
    int32_t n = -1;
    ASSERT_EQ(DB_instance_get_process_count(inst_, c.mode, &n), 0) << c.sql;
    EXPECT_EQ(n, 3);
  }
  odbc_.expect(cases[0].sql);
  // Server error 229 comes back as QO_NO_PERMISSIONS, and the output is set to 0, so the 3 of an
  // earlier count can't be mistaken for a result.
  odbc_.fail("42000", 229, "The SELECT permission was denied.");
  int32_t n = -1;
  EXPECT_EQ(DB_instance_get_process_count(inst_, 0, &n), QO_NO_PERMISSIONS);
  EXPECT_EQ(n, 0) << "no connections with the failure";
  // With these two switches on, the call succeeds with no statement scripted for it.
  inst_->isolation_model = 1;
  inst_->schema_lock_disabled = 1;
  EXPECT_EQ(DB_instance_get_process_count(inst_, 0, &n), 0);
}

TEST_F(MssProcesses, AServerProcessByItsLivenessTables) {
  open_ready();
  inst_->server_version_level = 6;
  // In LIKE a bare underscore matches any one character, so the brackets are needed on both sides
  // of the number. Without the second pair, 12_% would also match 123_41_gisdb, with the 3 taken
  // by the wildcard.
  const char* sql = "select    COUNT(*)        FROM tempdb.sys.objects WHERE name LIKE '##VYR[_]12[_]%'";
  struct Case {
    const char* count;
    bool fails;
    int want;
  };
  // The return value is a status, not a count: 0 means the process is there and -1 means it is
  // not. A query that fails also gives -1, so a caller can't tell a refused query from an absent
  // process.
  for (const Case& c : {Case{"1", false, 0}, Case{"0", false, -1}, Case{nullptr, true, -1}}) {
    odbc_.expect(sql);
    if (c.fails)
      odbc_.fail("42000", 229, "The SELECT permission was denied.");
    else
      odbc_.row({c.count});
    EXPECT_EQ(DB_instance_connection_exists(inst_, 12), c.want);
  }
  // On Azure the process is looked up among the sessions by its host process id instead of by
  // table names. Two sessions of one process still give 0, the same answer as one liveness table.
  inst_->azure = 1;
  odbc_.expect("select COUNT(*) FROM sys.dm_exec_sessions WHERE host_process_id = 12");
  odbc_.row({"2"});
  EXPECT_EQ(DB_instance_connection_exists(inst_, 12), 0);
  inst_->schema_lock_disabled = 1;
  EXPECT_EQ(DB_instance_connection_exists(inst_, 12), 0) << "counted present without a query";
}

}  // namespace

namespace {

using MssProcessRows = msstest::Scripted;

// The column order here must stay in step with describe_row and with the scripted rows, which are
// matched by position.
constexpr const char* kById =
    "SELECT vyr_id, server_id, start_time, rcount, wcount, opcount, numlocks, fb_partial, fb_count, fb_fcount, "
    "fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed FROM gisdb.vyr.VYR_process_information WHERE "
    "vyr_id = ?";

// Describes the sixteen result columns in select order. It is called after the expect and before a
// row is added; with no row following, the script stands for an empty result that still has its
// columns.
void describe_row(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.column("vyr_id", SQL_INTEGER, 10, 0, false);
  odbc.column("server_id", SQL_INTEGER, 10, 0, false);
  odbc.column("start_time", SQL_TYPE_TIMESTAMP, 23, 3, false);
  for (const char* c : {"rcount", "wcount", "opcount", "numlocks", "fb_partial", "fb_count", "fb_fcount", "fb_kbytes"})
    odbc.column(c, SQL_INTEGER, 10, 0, false);
  odbc.column("owner", SQL_WVARCHAR, 30, 0, false);
  odbc.column("direct_connect", SQL_VARCHAR, 1, 0, false);
  odbc.column("sysname", SQL_WVARCHAR, 32, 0, false);
  odbc.column("nodename", SQL_WVARCHAR, 256, 0, false);
  odbc.column("xdr_needed", SQL_VARCHAR, 1, 0, false);
}

// Every counter from its own column; a row that is not there is -97.
TEST_F(MssProcessRows, ReadUpdatedAndRemoved) {
  open_ready();
  odbc_.expect(kById);
  odbc_.binds({"41"});
  describe_row(odbc_);
  // The counters hold 1 to 8 in column order, so two swapped columns would show up in the loop
  // below. The lower-case y must read as a direct connection just as Y does.
  odbc_.row({"41", "777", "2041-02-03 04:05:06", "1", "2", "3", "4", "5", "6", "7", "8", "editor1", "y", "Linux",
             "host1", "N"});
  SM_PINFO p{};
  ASSERT_EQ(store().pinfo_get_by_id(inst_, 41, &p), 0);
  EXPECT_EQ(p.connection_id, 41);
  EXPECT_EQ(p.pid, 777);
  const int64_t counters[] = {p.rcount, p.wcount, p.opcount, p.numlocks, p.fb_partial, p.fb_count, p.fb_fcount,
                              p.fb_kbytes};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(counters[i], i + 1) << i;
  EXPECT_EQ(msstest::N(p.owner), "editor1");
  EXPECT_EQ(p.direct_connect, 1);
  EXPECT_EQ(p.xdr, 0);
  EXPECT_STREQ(p.nodename, "host1");
  // A date in 2041 is about 2.24 billion seconds after 1970, past the signed 32-bit limit of
  // 2147483647. A start time wrapped to 32 bits would be negative and fail here.
  EXPECT_GT(p.start_time, 2000000000);
  odbc_.expect(kById);
  odbc_.binds({"42"});
  describe_row(odbc_);
  EXPECT_EQ(store().pinfo_get_by_id(inst_, 42, &p), QO_PROCESS_NOT_FOUND);

  // p still carries row 41 although the read of 42 came in between: the update below binds id 41
  // and the counters 2 to 8 from the first read. The update sends the id and all eight counters,
  // not just the changed one.
  p.rcount = 10;
  odbc_.expect("{ call gisdb.vyr.VYR_pinfo_def_update (?,?,?,?,?,?,?,?,?) }");
  odbc_.binds({"41", "10", "2", "3", "4", "5", "6", "7", "8"});
  ASSERT_EQ(store().pinfo_update(inst_, &p), 0);
  EXPECT_NE(odbc_.params_log().find("1=41;2=10;3=2;4=3;5=4;6=5;7=6;8=7;9=8;"), std::string::npos) << odbc_.params_log();
  // 3000000000 does not fit a signed 32-bit integer, whose largest value is 2147483647. The call
  // is refused with no statement scripted for it.
  p.fb_kbytes = 3000000000LL;
  EXPECT_EQ(store().pinfo_update(inst_, &p), QO_INVALID_PARAM_VALUE) << "refused, not cut";

  odbc_.expect("{ call gisdb.vyr.VYR_pinfo_def_delete (?) }");
  odbc_.binds({"41"});
  EXPECT_EQ(store().pinfo_delete(inst_, 41), 0);
  // The delete on a read-only connection still returns 0, so the unchanged statement count is what
  // shows that nothing was sent.
  const size_t sent = odbc_.statements().size();
  inst_->read_only = 1;
  EXPECT_EQ(store().pinfo_delete(inst_, 41), 0);
  EXPECT_EQ(odbc_.statements().size(), sent) << "a read-only connection removes nothing";
}

}  // namespace

namespace {

using MssRegistration = msstest::Scripted;

// The parameters are the connection id, process id, proxy flag, system name, node name, xdr flag
// and the liveness table's full name. The two flags arrive as 0 or 1 and are bound as N or Y.
constexpr const char* kInsert = "{ call gisdb.vyr.VYR_pinfo_def_insert (?, ?, ?, ?, ?, ?, ?) }";

TEST_F(MssRegistration, ConnectionIdAndRegistration) {
  open_ready();
  odbc_.expect("{call gisdb.vyr.VYR_get_primary_oid (?,?,?) }");
  odbc_.binds({"12", "1", "<out>"});
  odbc_.output(3, "41");
  EXPECT_EQ(store().vyr_id_get(inst_), 41);
  EXPECT_NE(odbc_.params_log().find("1=12;2=1;"), std::string::npos) << "one id of the connection type";
  // This is the connection's own id, which goes into the liveness table's name. The proxy insert
  // for 57 further down still names the table with 41.
  inst_->vyr_id = 41;

  // the own connection: its liveness table first (one already there is fine), the row
  // naming it with tempdb and the login
  for (bool exists : {false, true}) {
    // The name joins process id, connection id and database, here 777, 41 and gisdb. A global
    // temporary table goes away when the session that created it ends, which is what lets its
    // presence stand for a live connection.
    odbc_.expect("CREATE TABLE ##VYR_777_41_gisdb (keycol INTEGER)");
    if (exists) odbc_.fail("42S01", 2714, "There is already an object named '##VYR_777_41_gisdb' in the database.");
    odbc_.expect(kInsert);
    odbc_.binds({"41", "777", "N", "Linux", "host1", "Y", "tempdb.editor1.##VYR_777_41_gisdb"});
    if (exists) {
      // registered already: the row read back is the login's own
      odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint 'process_pk'.");
      odbc_.expect(kById);
      odbc_.binds({"41"});
      describe_row(odbc_);
      // The owner is stored as EDITOR1 while the login is editor1. The insert still returns 0, so
      // the comparison must ignore case.
      odbc_.row({"41", "777", "2041-02-03 04:05:06", "0", "0", "0", "0", "0", "0", "0", "0", "EDITOR1", "N",
                 "Linux", "host1", "Y"});
    }
    EXPECT_EQ(store().pinfo_insert(inst_, 41, 777, 0, "Linux", "host1", 1), 0) << exists;
  }
  // The id's row is another user's: the id is that connection's, refused as -25 (the
  // server draws another), and the row stays as it is.
  odbc_.expect("CREATE TABLE ##VYR_777_41_gisdb (keycol INTEGER)");
  odbc_.fail("42S01", 2714, "There is already an object named '##VYR_777_41_gisdb' in the database.");
  odbc_.expect(kInsert);
  odbc_.binds({"41", "777", "N", "Linux", "host1", "Y", "tempdb.editor1.##VYR_777_41_gisdb"});
  odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint 'process_pk'.");
  odbc_.expect(kById);
  odbc_.binds({"41"});
  describe_row(odbc_);
  odbc_.row({"41", "912", "2041-02-03 04:05:06", "0", "0", "0", "0", "0", "0", "0", "0", "editor2", "N", "Linux",
             "host2", "Y"});
  EXPECT_EQ(store().pinfo_insert(inst_, 41, 777, 0, "Linux", "host1", 1), QO_NO_PERMISSIONS);
  EXPECT_NE(odbc_.params_log().find("1=41;2=777;3=N;4=Linux;5=host1;6=Y;7=tempdb.editor1.##VYR_777_41_gisdb;"),
            std::string::npos)
      << odbc_.params_log();
  // a proxy session's row names the own connection's table and makes none
  odbc_.expect(kInsert);
  odbc_.binds({"57", "777", "Y", "Linux", "host1", "N", "tempdb.editor1.##VYR_777_41_gisdb"});
  EXPECT_EQ(store().pinfo_insert(inst_, 57, 777, 1, "Linux", "host1", 0), 0);
  EXPECT_NE(odbc_.params_log().find("1=57;2=777;3=Y;4=Linux;5=host1;6=N;7=tempdb.editor1.##VYR_777_41_gisdb;"),
            std::string::npos);
  // with the schema-lock switch on, the insert without clean-up where it is installed
  inst_->schema_lock_disabled = 1;
  // The catalog is asked for the procedure before it is called. A row selects the _ex call, which
  // takes the same seven parameters.
  odbc_.expect("select 1 from sys.sysobjects where name = 'VYR_pinfo_def_insert_ex'");
  odbc_.row({"1"});
  odbc_.expect("{ call gisdb.vyr.VYR_pinfo_def_insert_ex (?, ?, ?, ?, ?, ?, ?) }");
  odbc_.binds({"57", "777", "Y", "Linux", "host1", "N", "tempdb.editor1.##VYR_777_41_gisdb"});
  EXPECT_EQ(store().pinfo_insert(inst_, 57, 777, 1, "Linux", "host1", 0), 0);
  // The lookup runs again on the next insert, so its earlier answer is not remembered. No row this
  // time means the procedure is absent, and the plain insert is used.
  odbc_.expect("select 1 from sys.sysobjects where name = 'VYR_pinfo_def_insert_ex'");
  odbc_.expect(kInsert);
  odbc_.binds({"57", "777", "Y", "Linux", "host1", "N", "tempdb.editor1.##VYR_777_41_gisdb"});
  EXPECT_EQ(store().pinfo_insert(inst_, 57, 777, 1, "Linux", "host1", 0), 0) << "an older installation";
}

}  // namespace

namespace {

using MssProcessScan = msstest::Scripted;

// The scan purges first, then hands out the rows one by one; its state goes at the end,
// on a failure and when ended early.
TEST_F(MssProcessScan, RowsOneByOne) {
  open_ready();
  // The same columns as kById without the WHERE clause, so describe_row fits here too.
  const char* all =
      "SELECT vyr_id, server_id, start_time, rcount, wcount, opcount, numlocks, fb_partial, fb_count, fb_fcount, "
      "fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed FROM gisdb.vyr.VYR_process_information";
  SmScanState* scan = nullptr;
  SM_PINFO p{};
  // Mode 1 opens the scan and returns the first row, mode 2 returns the next. With no state yet,
  // mode 2 is refused before anything is scripted.
  EXPECT_EQ(store().pinfo_scan(inst_, 2, &p, &scan), QO_SCAN_NOT_OPEN);
  odbc_.expect("{call gisdb.vyr.VYR_purge_processes}");
  odbc_.expect(all);
  describe_row(odbc_);
  odbc_.row({"41", "777", "2041-02-03 04:05:06", "1", "2", "3", "4", "5", "6", "7", "8", "editor1", "N", "Linux",
             "host1", "N"});
  odbc_.row({"42", "778", "2041-02-03 04:05:06", "0", "0", "0", "0", "0", "0", "0", "0", "editor2", "Y", "Linux",
             "host2", "Y"});
  ASSERT_EQ(store().pinfo_scan(inst_, 1, &p, &scan), 0);
  EXPECT_EQ(p.connection_id, 41);
  ASSERT_EQ(store().pinfo_scan(inst_, 2, &p, &scan), 0);
  EXPECT_EQ(p.connection_id, 42);
  EXPECT_EQ(p.direct_connect, 1);
  // Reaching the end clears the caller's pointer as well, so no mode 3 call is needed afterwards
  // and the same variable can start a new scan.
  EXPECT_EQ(store().pinfo_scan(inst_, 2, &p, &scan), QO_NO_MORE_ROWS);
  EXPECT_EQ(scan, nullptr);
  // ended early: mode 3 frees the state (the leak checker fails the test otherwise)
  odbc_.expect("{call gisdb.vyr.VYR_purge_processes}");
  odbc_.expect(all);
  describe_row(odbc_);
  odbc_.row({"41", "777", "2041-02-03 04:05:06", "1", "2", "3", "4", "5", "6", "7", "8", "editor1", "N", "Linux",
             "host1", "N"});
  // One row has been handed out and the end not yet reached, so the state is still held when mode
  // 3 is called.
  ASSERT_EQ(store().pinfo_scan(inst_, 1, &p, &scan), 0);
  EXPECT_EQ(store().pinfo_scan(inst_, 3, &p, &scan), 0);
  EXPECT_EQ(scan, nullptr);
}

}  // namespace
