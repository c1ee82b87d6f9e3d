// Process rows and connection ids through pinfo_util, over the scripted client.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "shared_state/ora_package_call.h"
#include "shared_state/ora_sm_store.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

// Begins with a space, since the bodies given to expect_block end at their semicolon.
constexpr const char* kPinfoEnd =
    " :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
    "SQLERRM; END;";
// The trailing space lets a WHERE clause be appended directly; the scan sends the text as it
// stands. The column order here, in pinfo_columns and in the scripted rows must stay the same,
// because the row values are given by position.
constexpr const char* kSelect =
    "SELECT vyr_id,server_id,start_time,rcount,wcount,opcount,numlocks,fb_partial,fb_count,fb_fcount,fb_kbytes,"
    "owner,direct_connect,sysname,nodename,xdr_needed FROM   VYR.process_information ";

class OraPinfoTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    // Set after the base set-up, and needed by each text in this file that names the VYR schema.
    inst.admin_schema = u"VYR";
  }
  // Scripts a block without a record and adds the two common outputs. The binds come by value, so
  // the caller's list is not changed. An :error_string output is not set here; a test that needs
  // one adds it afterwards.
  void expect_block(const std::string& body, std::vector<std::string> binds, const char* sql_code = "0") {
    script.expect(("BEGIN /* Wendal plsql */ " + body + kPinfoEnd).c_str());
    binds.push_back(":sql_code 3/4=0");
    binds.push_back(":error_string 5/1024=");
    script.binds(binds);
    script.output(":sql_code", sql_code);
  }
  // The columns of a process row as Oracle describes them.
  void pinfo_columns() {
    // The NUMBER columns are described with Oracle's 22-byte internal size and precision 38.
    // START_TIME stands between the two ids and the counters, which is why the numbers are added
    // in two loops.
    const char* numbers[] = {"VYR_ID", "SERVER_ID"};
    for (const char* n : numbers) script.column(n, SQLT_NUM, 22, 38, 0);
    script.column("START_TIME", SQLT_DAT, 7);
    const char* counters[] = {"RCOUNT", "WCOUNT", "OPCOUNT", "NUMLOCKS", "FB_PARTIAL", "FB_COUNT", "FB_FCOUNT", "FB_KBYTES"};
    for (const char* n : counters) script.column(n, SQLT_NUM, 22, 38, 0);
    script.column("OWNER", SQLT_CHR, 60);
    script.column("DIRECT_CONNECT", SQLT_CHR, 2);
    script.column("SYSNAME", SQLT_CHR, 64);
    script.column("NODENAME", SQLT_CHR, 512);
    script.column("XDR_NEEDED", SQLT_CHR, 2);
  }
  OraSharedStateStore store;
};

// The id comes from get_vyr_id; without the engine's tables or on a read-only database
// no package numbers the connection and the caller makes its own.
TEST_F(OraPinfoTest, TheConnectionIdIsThePackagesWhereItKeepsTheRows) {
  expect_block(":vyr_id := VYR.pinfo_util.get_vyr_id;", {":vyr_id 3/4=0"});
  // Added after expect_block, this output belongs to the block just scripted.
  script.output(":vyr_id", "31");
  // The return value carries the id itself, so ids and the negative error codes share one number.
  EXPECT_EQ(store.vyr_id_get(&inst), 31);

  expect_block(":vyr_id := VYR.pinfo_util.get_vyr_id;", {":vyr_id 3/4=0"}, "-1");
  script.output(":error_string", "ORA-00001: unique constraint violated");
  EXPECT_EQ(store.vyr_id_get(&inst), QO_DB_IO_ERROR);
  EXPECT_EQ(std::u16string(inst.common.xerr.message), u"Error executing stored procedure vyr.pinfo_util.get_vyr_id");
  // -1 lies outside the package's own range, so Oracle's code is kept next to the general database
  // error.
  EXPECT_EQ(inst.common.xerr.dbms_code, -1);
  // Drops the two blocks sent so far; otherwise the check for no statements at the end would see
  // them.
  script.reset();

  // The first case has no system tables. The second has them but is read-only, which shows that
  // either condition is enough to keep the package from being called.
  struct Case {
    int32_t system_tables, read_only;
  } cases[] = {{0, 0}, {1, 1}};
  for (const Case& c : cases) {
    inst.system_tables = inst.admin_tables = c.system_tables;
    inst.read_only = c.read_only;
    EXPECT_EQ(store.vyr_id_get(&inst), QO_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(store.has_system_tables(&inst), c.system_tables);
    EXPECT_EQ(store.is_read_only(&inst), c.read_only);
    // Nor is a row written or removed.
    EXPECT_EQ(store.pinfo_insert(&inst, 31, 4, 0, "Linux", "node1", 0), 0);
    // Asking for an id is refused, but the insert, the delete and the purge answer 0 without doing
    // anything, so a caller need not treat such a database as a failure there.
    EXPECT_EQ(store.pinfo_delete(&inst, 31), 0);
    EXPECT_EQ(store.lock_and_process_tables_purge(&inst), 0);
  }
  EXPECT_EQ(script.statements(), "");
}

TEST_F(OraPinfoTest, RowsAreWrittenThroughTheirBlocks) {
  // The flags travel as letters: 0 for direct_connect is N and 1 for xdr_needed is Y. The string
  // sizes fit two bytes a character with the terminator counted: "Linux" is (5 + 1) * 2 = 12, and
  // a single letter is (1 + 1) * 2 = 4.
  expect_block("VYR.pinfo_util.insert_pinfo (:vyr_id,:server_id,:direct_connect,:SysName,:NodeName,:xdr_needed);",
               {":vyr_id 3/4=31", ":server_id 3/4=4242", ":direct_connect 5/4=N", ":SysName 5/12=Linux",
                ":NodeName 5/12=node1", ":xdr_needed 5/4=Y"});
  EXPECT_EQ(store.pinfo_insert(&inst, 31, 4242, 0, "Linux", "node1", 1), 0);

  // The proxy form has the same six arguments and then the proxy flag and the parent's connection
  // id, here 31, the row inserted just before.
  expect_block("VYR.pinfo_util.insert_pinfo_for_proxy (:vyr_id,:server_id,:direct_connect,:SysName,:NodeName,"
               ":xdr_needed,:proxy_yn,:parent_vyr_id);",
               {":vyr_id 3/4=32", ":server_id 3/4=4242", ":direct_connect 5/4=Y", ":SysName 5/12=Linux",
                ":NodeName 5/12=node1", ":xdr_needed 5/4=N", ":proxy_yn 5/4=Y", ":parent_vyr_id 3/4=31"});
  EXPECT_EQ(store.pinfo_insert_for_proxy(&inst, 32, 4242, 1, "Linux", "node1", 0, 1, 31), 0);

  SM_PINFO p{};
  p.connection_id = 31;
  // 5000000000 is above 4294967295, so a counter cut to 32 bits would show up in the bind.
  p.rcount = 5000000000;  // past 32 bits
  p.wcount = 2;
  p.opcount = 3;
  // The lock count is bound with 4 bytes, unlike the other counters, which take 8.
  p.numlocks = 4;
  p.fb_partial = 5;
  p.fb_count = 6;
  p.fb_fcount = 7;
  p.fb_kbytes = 8;
  // Scripted by hand because expect_block puts BEGIN first, while a record block opens with
  // DECLARE. For the same reason the two common outputs are listed below in full.
  script.expect(
      (std::string("DECLARE pinfo  VYR.pinfo_util.pinfo_record_t; BEGIN /* Wendal plsql */ pinfo.vyr_id := :vyr_id; "
                   "pinfo.rcount := :rcount; pinfo.wcount := :wcount; pinfo.opcount := :opcount; pinfo.numlocks := "
                   ":numlocks; pinfo.fb_partial := :fb_partial; pinfo.fb_count := :fb_count; pinfo.fb_fcount := "
                   ":fb_fcount; pinfo.fb_kbytes := :fb_kbytes; VYR.pinfo_util.update_pinfo (pinfo);") +
       kPinfoEnd)
          .c_str());
  script.binds({":vyr_id 3/4=31", ":rcount 3/8=5000000000", ":wcount 3/8=2", ":opcount 3/8=3", ":numlocks 3/4=4",
                ":fb_partial 3/8=5", ":fb_count 3/8=6", ":fb_fcount 3/8=7", ":fb_kbytes 3/8=8", ":sql_code 3/4=0",
                ":error_string 5/1024="});
  script.output(":sql_code", "0");
  EXPECT_EQ(store.pinfo_update(&inst, &p), 0);

  // -20097 is a refusal by the package, so it turns into a product code and the DBMS code stays 0.
  expect_block("VYR.pinfo_util.delete_pinfo (:vyr_id);", {":vyr_id 3/4=31"}, "-20097");
  EXPECT_EQ(store.pinfo_delete(&inst, 31), QO_PROCESS_NOT_FOUND);
  EXPECT_EQ(inst.common.xerr.dbms_code, 0);
  expect_block("VYR.pinfo_util.delete_pinfo_by_pid (:pid);", {":pid 3/4=4242"});
  EXPECT_EQ(store.pinfo_delete_by_pid(&inst, 4242), 0);
}

TEST_F(OraPinfoTest, ARowIsReadWhole) {
  script.expect((std::string(kSelect) + "WHERE  vyr_id = :id").c_str());
  pinfo_columns();
  script.binds({":id 3/4=31"});
  // The values follow the order of the select list. The lower-case y tests that the flag is read
  // without regard to case, and 5000000000 that a counter is read in 64 bits.
  script.row({"31", "4242", "2024-03-05 12:34:56", "5000000000", "2", "3", "4", "5", "6", "7", "8", "EDITOR1", "y",
              "Linux", "node1", "N"});
  SM_PINFO p{};
  ASSERT_EQ(store.pinfo_get_by_id(&inst, 31, &p), 0);
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so 124 and 2 stand for March 2024.
  tm.tm_year = 124;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 12;
  tm.tm_min = 34;
  tm.tm_sec = 56;
  // With -1, mktime works out itself whether daylight saving applies, so the test does not depend
  // on the zone of the machine. The result is in whole seconds.
  tm.tm_isdst = -1;
  EXPECT_EQ(p.start_time, int64_t(std::mktime(&tm)));  // a local time
  EXPECT_EQ(p.connection_id, 31);
  EXPECT_EQ(p.pid, 4242);
  EXPECT_EQ(p.rcount, 5000000000);
  EXPECT_EQ(p.numlocks, 4);
  EXPECT_EQ(p.fb_kbytes, 8);
  EXPECT_EQ(std::u16string(p.owner), u"EDITOR1");
  EXPECT_EQ(p.direct_connect, 1);  // "Y" in any case
  EXPECT_EQ(p.xdr, 0);
  EXPECT_STREQ(p.sysname, "Linux");
  EXPECT_STREQ(p.nodename, "node1");
}

TEST_F(OraPinfoTest, AMissingRowOrTableIsNamed) {
  // The two lookups differ only in the column of their WHERE clause. An empty result is a missing
  // process, error 942 is a missing table, and another error such as 1031 stays the general one.
  struct Case {
    bool by_server;
    int ora;  // 0: no row
    int32_t rc;
  } cases[] = {{false, 0, QO_PROCESS_NOT_FOUND}, {true, 0, QO_PROCESS_NOT_FOUND}, {false, 942, QO_TABLE_NOEXIST},
               {true, 1031, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ora);
    script.expect((std::string(kSelect) + (c.by_server ? "WHERE  server_id = :id" : "WHERE  vyr_id = :id")).c_str());
    if (c.ora) {
      // The text is the same for 942 and 1031, so it is the number that decides the answer.
      script.fail_prepare(c.ora, "table or view does not exist");
    } else {
      // The columns are described but no row is added, so the select succeeds and its first fetch
      // finds nothing.
      pinfo_columns();
      script.binds({":id 3/4=9"});
    }
    SM_PINFO p{};
    EXPECT_EQ(c.by_server ? store.pinfo_get_by_server(&inst, 9, &p) : store.pinfo_get_by_id(&inst, 9, &p), c.rc);
    script.reset();
  }
}

// Operation 1 opens the scan and already returns the first row, 2 reads the next row, and 3
// closes. The state lives behind the caller's pointer, and it is null whenever no scan is open.
TEST_F(OraPinfoTest, TheScanEndsWithMinus4AndIsThenGone) {
  SmScanState* scan = nullptr;
  SM_PINFO p{};
  // Reading on without an open scan is refused and sends no select.
  EXPECT_EQ(store.pinfo_scan(&inst, 2, &p, &scan), QO_SCAN_NOT_OPEN);
  script.expect(kSelect);
  pinfo_columns();
  // START_TIME is null in these rows, and the scan still has to deliver them.
  script.row({"31", "1", nullptr, "0", "0", "0", "0", "0", "0", "0", "0", "VYR", "N", "Linux", "n", "N"});
  script.row({"32", "2", nullptr, "0", "0", "0", "0", "0", "0", "0", "0", "ED", "N", "Linux", "n", "N"});
  ASSERT_EQ(store.pinfo_scan(&inst, 1, &p, &scan), 0);
  EXPECT_EQ(p.connection_id, 31);
  ASSERT_EQ(store.pinfo_scan(&inst, 2, &p, &scan), 0);
  EXPECT_EQ(p.connection_id, 32);
  EXPECT_EQ(store.pinfo_scan(&inst, 2, &p, &scan), QO_NO_MORE_ROWS);
  // Reaching the end releases the scan and clears the pointer, so no separate close is needed, and
  // a further read is answered as not open.
  EXPECT_EQ(scan, nullptr);
  EXPECT_EQ(store.pinfo_scan(&inst, 2, &p, &scan), QO_SCAN_NOT_OPEN);
  // Closing an open scan early.
  script.expect(kSelect);
  pinfo_columns();
  script.row({"31", "1", nullptr, "0", "0", "0", "0", "0", "0", "0", "0", "VYR", "N", "Linux", "n", "N"});
  ASSERT_EQ(store.pinfo_scan(&inst, 1, &p, &scan), 0);
  // Closing after one row must clear the pointer just as the end of the rows does.
  EXPECT_EQ(store.pinfo_scan(&inst, 3, &p, &scan), 0);
  EXPECT_EQ(scan, nullptr);
}

// The start-up pipe: a token another process left names the connection to clean up;
// one token a call, and an empty pipe is success.
TEST_F(OraPinfoTest, TheStartUpPipeGivesOneTokenACall) {
  // Empties the scripted pipes first, so that the count at the end covers only the two messages
  // sent here.
  script.pipes_clear();
  script.pipe_send("Wendal_StartUpPipe", {"4242:1700000000"});
  script.pipe_send("Wendal_StartUpPipe", {"4243:1700000001"});
  // This block has its own spacing and its own handler, which also resets the pipe buffer, so
  // neither expect_block nor the common tail fits. The timeout of 0 makes RECEIVE_MESSAGE return
  // at once, and a result other than 0 skips the cleanup.
  const std::string block =
      "DECLARE    pipe_result  INTEGER;    start_token  VARCHAR2(64); BEGIN /* Wendal plsql */    pipe_result := "
      "DBMS_PIPE.RECEIVE_MESSAGE ('Wendal_StartUpPipe',0);    IF pipe_result = 0 THEN       DBMS_PIPE.UNPACK_MESSAGE "
      "(start_token);       VYR.pinfo_util.cleanup (start_token);    END IF;    :sql_code := VYR.vyr_util.QO_SUCCESS; "
      "EXCEPTION     WHEN OTHERS THEN        DBMS_PIPE.RESET_BUFFER;        :sql_code := SQLCODE;        "
      ":error_string := SQLERRM;  END; ";
  std::vector<std::string> cleaned;
  // Three calls for two tokens: the third finds the pipe empty and must still answer 0.
  for (int i = 0; i < 3; ++i) {
    script.expect(block.c_str());
    script.binds({":sql_code 3/4=0", ":error_string 5/1024="});
    // Plays the server's part, since the scripted client does not run PL/SQL: it takes one message
    // from the pipe, as the block would, and notes its token. On an empty pipe nothing is noted,
    // but :sql_code is still 0.
    script.answer([&](vyr::oci::ScriptedCall& c) {
      std::vector<std::string> m;
      if (script.pipe_receive("Wendal_StartUpPipe", &m)) cleaned.push_back(m[0]);
      c.output(":sql_code", "0");
    });
    EXPECT_EQ(store.lock_and_process_tables_purge(&inst), 0);
  }
  // The tokens are used up in the order in which they were sent, one for each of the first two
  // calls.
  EXPECT_EQ(cleaned, (std::vector<std::string>{"4242:1700000000", "4243:1700000001"}));
  EXPECT_EQ(script.pipe_messages("Wendal_StartUpPipe"), 0u);
}

}  // namespace
}  // namespace vyr::ora
