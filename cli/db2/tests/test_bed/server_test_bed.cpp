// The server suite's test bed on DB2, over the scripted ODBC driver: a case the bed
// scripts runs every statement of its server's start-up, requests and end through the
// driver, each text read by the DB2 grammar; a case it does not script is a gap.
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db2_grammar_check.h"
#include "db2_scripted.h"

#include "vyr/testing/scripted_server_test_bed.h"
#include "vyr/types.h"
#include "vyr_test_paths.h"

namespace vyr::db2::server_bed {

using Script = std::function<void(vyr::odbc::ScriptedOdbc&)>;

// A procedure of the shared state on the autonomous connection: its inputs, its code
// and message, code 0.
void call(vyr::odbc::ScriptedOdbc& odbc, const char* sql, std::vector<std::string> inputs) {
  odbc.expect(sql);
  inputs.push_back("<out>");
  inputs.push_back("<out>");
  odbc.binds(inputs);
  const int n = int(inputs.size());
  odbc.output(n - 1, "0");
  odbc.output(n, "");
}

// The owner's catalogue rows of log files the condition selects: none.
void catalogue_rows(vyr::odbc::ScriptedOdbc& odbc, const std::string& owner, const std::string& condition) {
  odbc.expect(("SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name, "
               "logfile_data_db, logfile_data_owner, logfile_data_table FROM GISDB." + owner +
               ".VYR_LOGFILES WHERE " + condition)
                  .c_str());
  for (const char* c : {"LOGFILE_NAME", "LOGFILE_ID", "LOGFILE_DATA_ID", "REGISTRATION_ID", "FLAGS", "SESSION_TAG",
                        "COLUMN_NAME", "LOGFILE_DATA_DB", "LOGFILE_DATA_OWNER", "LOGFILE_DATA_TABLE"}) {
    const std::string name = c;
    const bool number = name.find("_ID") != std::string::npos || name == "FLAGS" || name == "SESSION_TAG";
    odbc.column(c, number ? SQL_INTEGER : SQL_VARCHAR, 64, 0, true);
  }
}

// What every server's statements find, however often asked: the instance open (1), the
// settings the engine's tables hold, no layers.
void script_standing(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.standing("SELECT num_prop_value FROM  GISDB.VYR.SERVER_CONFIG WHERE prop_name = 'STATUS'");
  odbc.column("NUM_PROP_VALUE", SQL_INTEGER, 10, 0, true);
  odbc.row({"1"});
  db2test::script_server_config(odbc);
}

// A direct-connect server's start-up as `user` (as DB2 names it), connection `id`: the
// open, the installed release, its connection id from the sequence and its process row,
// and the log files' start, which finds no temporary log file of a connection gone.
void script_start_up(vyr::odbc::ScriptedOdbc& odbc, const char* user = "VYR", int id = 7) {
  db2test::script_open(odbc, user);
  db2test::expect_release_row(odbc, "103006");
  const std::string vyr_id = std::to_string(id);
  odbc.expect("SELECT NEXTVAL FOR VYR.CONNECTION_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
  odbc.column("1", SQL_BIGINT, 19, 0, false);
  odbc.row({vyr_id.c_str()});
  const std::string pid = std::to_string(::getpid());
  call(odbc, " call VYR.vyr_insert_pinfo (?,?,?,?,?,?,?,?)", {vyr_id, pid, "Y", "Linux", "localhost", "Y"});
  odbc.expect(
      "SELECT vyr_id, server_id, start_time, rcount, wcount, opcount, numlocks, fb_partial, fb_count, fb_fcount, "
      "fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed FROM GISDB.VYR.PROCESS_INFORMATION WHERE "
      "vyr_id = ?");
  odbc.binds({vyr_id});
  const char* names[] = {"VYR_ID",   "SERVER_ID",  "START_TIME", "RCOUNT",    "WCOUNT",    "OPCOUNT",
                         "NUMLOCKS", "FB_PARTIAL", "FB_COUNT",   "FB_FCOUNT", "FB_KBYTES", "OWNER",
                         "DIRECT_CONNECT", "SYSNAME", "NODENAME", "XDR_NEEDED"};
  for (int i = 0; i < 16; ++i)
    odbc.column(names[i], i == 2 ? SQL_TYPE_TIMESTAMP : i >= 11 ? SQL_VARCHAR : SQL_INTEGER, i >= 11 ? 256 : 10, 0,
                false);
  odbc.row({vyr_id.c_str(), pid.c_str(), "2027-01-02 05:00:00.000000", "0", "0", "0", "0", "0", "0", "0", "0", user,
            "Y", "Linux", "localhost", "N"});
  catalogue_rows(odbc, user, " SYSFUN.MOD(flags,2) = 0");
}

// The server's end: its temporary log files (none), its locks and its process row.
void script_end(vyr::odbc::ScriptedOdbc& odbc, const char* user = "VYR", int id = 7) {
  const std::string vyr_id = std::to_string(id);
  catalogue_rows(odbc, user, " session_tag = " + vyr_id + " AND SYSFUN.MOD(flags,2) = 0");
  for (const char* sql : {" call VYR.vyr_del_lyrLkbyId (?,?,?) ", "call VYR.vyr_del_stLk_byId (?,?,?)",
                          "call VYR.vyr_del_tabLkbyId (?,?,?)", "call VYR.vyr_del_objLkbyId (?,?,?)",
                          "call VYR.vyr_delete_pinfo (?,?,?) "})
    call(odbc, sql, {vyr_id});
}

const std::map<std::string, Script>& scripts() {
  static const std::map<std::string, Script> table = {
      // The road's connect: the sequence of a client's first requests, then its end.
      {"ServerOnDb2.ThreadServesTheSequenceAndEndsItsSession", [](vyr::odbc::ScriptedOdbc& odbc) {
         script_standing(odbc);
         script_start_up(odbc);
         db2test::expect_release_row(odbc, "103006");  // the installed release the client asks for
         script_end(odbc);
       }},
      // A thread whose client is lost in a user transaction ends as one whose client left.
      {"ServerOnDb2.LostClientLeavesNoProcessRowNorTransaction", [](vyr::odbc::ScriptedOdbc& odbc) {
         script_standing(odbc);
         script_start_up(odbc);
         script_end(odbc);
       }},
  };
  return table;
}

class Db2ServerBed final : public vyr::testing::ScriptedServerTestBed {
 public:
  using ScriptedServerTestBed::ScriptedServerTestBed;

  bool InstallEngine(std::string* why) override { return manifest_read(why); }
  CaseStart StartCase(const std::string& suite_case, std::string* why) override {
    auto script = scripts().find(suite_case);
    if (script == scripts().end()) {
      *why = "the DB2 bed holds no statements for " + suite_case;
      return CaseStart::kNotScripted;
    }
    vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
    if (!odbc.ok()) {
      *why = odbc.why();
      return CaseStart::kFailed;
    }
    odbc.discard();
    script->second(odbc);
    return CaseStart::kReady;
  }
  bool EndCase(std::string* why) override {
    vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
    *why = odbc.faults();
    if (!why->empty()) *why += "the statements sent:\n" + odbc.statements() + "the values bound:\n" + odbc.params_log();
    std::string grammar;
    if (!vyr::cli::testing::db2_grammar_accepts(odbc.statements(), &grammar)) *why += grammar;
    odbc.discard();
    return why->empty();
  }

  std::string nls() const override { return ""; }
  std::string server_part() const override { return ""; }
  // The admin database the build opens by default.
  std::string database() const override { return "DB2"; }

  RefusedRowRules refused_row_rules() const override {
    return {.error = "ERROR: the DB2 bed tells no rules of refused rows"};
  }
  std::vector<std::string> check_refusal_marks(const std::string&, const std::string&, const std::string&, int64_t,
                                               const std::string&) const override {
    return {};
  }
  BatchRefusals batch_refusals() const override {
    return {.error = "ERROR: the DB2 bed tells no refusals of the strict table"};
  }
  std::string narrow_text_sql(int32_t) const override { return ""; }
  std::string batch_refusal_mark(BatchFault, int64_t) const override { return ""; }
  int64_t server_sessions_after_wait(pid_t) override { return 0; }
  int32_t dbms_id() const override { return VYR_DBMS_DB2; }
  // The script lives in this program: a forked server process would play a copy of it
  // that nobody checks, so the bed serves direct-connect sessions only.
  bool serves_server_processes() const override { return false; }
};

}  // namespace vyr::db2::server_bed

std::unique_ptr<vyr::testing::ServerTestBed> vyr::testing::make_server_test_bed() {
  return std::make_unique<vyr::db2::server_bed::Db2ServerBed>(vyr_test_path(VYR_BACKEND_MANIFEST));
}
