// Test helpers of the SQL Server back-end: a private directory with the scripted ODBC
// driver registered under SQL Server driver names (the first of the order left out, so
// every open also walks past a driver that is not installed), an error log to read
// back, and instances opened through the real driver manager with their session set-up
// scripted.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/mss_instance.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/scripted.h"
#include "vyr/testing/early_second.h"
#include "mss_session_script.h"

namespace msstest {

inline std::string N(const VYRWCHAR* s) {
  std::string out;
  for (; s && *s; ++s) out += static_cast<char>(*s);
  return out;
}

inline std::u16string W(const std::string& s) {
  std::u16string out;
  for (unsigned char c : s) out += static_cast<char16_t>(c);
  return out;
}

// The server version's question, asked once per instance when a statement needs its level.
inline void expect_version(vyr::odbc::ScriptedOdbc& odbc, DB_INSTANCE* inst) {
  if (inst->server_version_level) return;
  odbc.expect(kVersionSql);
  odbc.row({"11.0.2100.60"});
}

// A registration's new generator granted as its table is: the version level (once), the
// table's grants (grantee, privilege, grantable 0/1), then EXECUTE on both procedures,
// <owner>.i<n>_get_ids and _return_ids, for each grantee listed in `granted`. The grants
// are read by the owner and the `table` name (null: the values left unnamed, for programs
// not yet checked).
inline void expect_generator_grants(vyr::odbc::ScriptedOdbc& odbc, DB_INSTANCE* inst, const std::string& owner,
                                    int registration_id, const std::vector<std::vector<const char*>>& rows = {},
                                    const std::vector<std::string>& granted = {}, const char* table = nullptr) {
  expect_version(odbc, inst);
  odbc.expect(
      "SELECT GRANTEE, PRIVILEGE_TYPE,  case when IS_GRANTABLE = 'NO' then 0 else 1 end FROM  "
      "INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE TABLE_SCHEMA = ? AND  TABLE_NAME = ? ORDER BY GRANTEE");
  if (table) odbc.binds({owner, table});
  odbc.column("GRANTEE", SQL_WVARCHAR, 128, 0, true);
  odbc.column("PRIVILEGE_TYPE", SQL_WVARCHAR, 10, 0, true);
  odbc.column("grantable", SQL_INTEGER, 10, 0, true);
  for (const auto& r : rows) odbc.row({r[0], r[1], r[2]});
  const std::string stem = "[" + owner + "].[i" + std::to_string(registration_id);
  for (const std::string& grantee : granted)
    for (const char* suffix : {"_get_ids]", "_return_ids]"})
      odbc.expect(("GRANT EXECUTE ON " + stem + suffix + " TO [" + grantee + "]").c_str());
}

// The layer's SRID in SQL Server, asked by the layer's id: `auth_srid` its reference's
// authority SRID, none where the reference names none (its own id then serves).
inline void expect_layer_srid(vyr::odbc::ScriptedOdbc& odbc, const char* layer_id, const char* auth_srid) {
  odbc.expect(
      "select auth_srid from gisdb.vyr.VYR_spatial_references S INNER JOIN gisdb.vyr.VYR_layers L on S.srid = L.srid "
      "where     L.layer_id = ?");
  odbc.binds({layer_id});
  odbc.column("auth_srid", SQL_INTEGER, 10, 0, true);
  odbc.row({auth_srid});
}

// Log files on an open instance (vyr id 42, at most three stand-alone log files).
inline void start_log_files(DB_INSTANCE* inst, DB_SERVER_CONFIG* config) {
  inst->vyr_id = 42;
  config->maxstandalonelogs = 3;
  inst->server_config = config;
  ASSERT_EQ(DB_log_init(inst), 0);
}

// A new temporary log file of EDITOR1, the instance's `made`-th name (from 0) of vyr id
// 42: no catalogue row of its name, pool table 4 for it (the roles are asked the first
// time only). A negative `made` leaves the values unnamed, for programs not yet checked.
inline void expect_new_pool_log(vyr::odbc::ScriptedOdbc& odbc, bool roles_asked, int made = -1) {
  odbc.expect(
      "SELECT logfile_name, logfile_id, logfile_data_id,             registration_id, flags, session_tag, column_name "
      "FROM gisdb.EDITOR1.VYR_logfiles WHERE logfile_name = ?");
  if (made >= 0) odbc.binds({"XX00000042_" + std::to_string(made)});
  odbc.column("logfile_name", SQL_WVARCHAR, 255, 0, false);
  for (const char* c : {"logfile_id", "logfile_data_id", "registration_id", "flags", "session_tag"})
    odbc.column(c, SQL_INTEGER, 10, 0, false);
  odbc.column("column_name", SQL_WVARCHAR, 32, 0, true);
  if (roles_asked) {
    odbc.expect(
        "select distinct user_name(role_principal_id) from sys.database_role_members       where "
        "is_member(user_name(role_principal_id)) = 1");
    odbc.column("role", SQL_WVARCHAR, 128, 0, true);
  }
  odbc.expect("{? = call gisdb.vyr.VYR_logfile_pool_get_id (?, ?, ?)}");
  // the return value, vyr id 42, dead sessions' tables reclaimed, no truncation
  if (made >= 0) odbc.binds({"<out>", "42", "1", "0"});
  odbc.output(1, "4");
}

// The machine's clock early in a second (Unix time): a call the test makes at once reads
// the same second.
inline int32_t now_early_in_a_second() { return static_cast<int32_t>(vyr::testing::start_early_in_a_second()); }

// The DBMS clock of the instance at `seconds` (Unix time): its first read asks the DBMS
// (a standing answer, whenever it comes), and that read's answer is the DBMS's time
// itself, whatever the machine's clock does meanwhile. The instance measures the DBMS
// clock against the machine's at that read and adds the machine's seconds since: the
// test starts early in a second, so that its reads stay in the second measured.
inline void pin_dbms_clock(DB_INSTANCE* inst, vyr::odbc::ScriptedOdbc& odbc, int64_t seconds) {
  now_early_in_a_second();
  inst->dbms_clock_measured = 0;
  const std::time_t at = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&at, &local);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  odbc.standing("SELECT GETDATE() ");
  odbc.column("now", SQL_TYPE_TIMESTAMP, 23, 3, false);
  odbc.row({text});
}

// The values of a parameters-log line ("1=..;2=..;"), in marker order.
inline std::vector<std::string> log_line_values(const std::string& line) {
  std::vector<std::string> out;
  for (size_t at = 0, n = 1; at < line.size(); ++n) {
    const size_t start = at + std::to_string(n).size() + 1;
    const size_t next = line.find(";" + std::to_string(n + 1) + "=", start);
    const size_t end = next == std::string::npos ? line.size() - 1 : next;
    out.push_back(line.substr(start, end - start));
    at = end + 1;
  }
  return out;
}

// Names the values of every line of a parameters log, in order: one execution or array
// row each.
inline void binds_log(vyr::odbc::ScriptedOdbc& odbc, const std::string& log) {
  size_t at = 0;
  for (size_t end = log.find('\n'); end != std::string::npos; at = end + 1, end = log.find('\n', at))
    odbc.binds(log_line_values(log.substr(at, end - at)));
}

// Records the waits of an instance instead of sleeping.
struct Waits {
  static std::vector<int32_t>& list() {
    static std::vector<int32_t> waits;
    return waits;
  }
  static void record(DB_INSTANCE*, int32_t ms) { list().push_back(ms); }
};

class Scripted : public ::testing::Test {
 protected:
  // The first and the last name of the driver order are not registered, a configured
  // name is. (The driver manager reads its driver list once per process: every test of
  // a program registers the same names.)
  Scripted() : dir_(make_temp_dir()), odbc_(odbc_dir(), registered_drivers()) {}
  ~Scripted() override {
    if (inst_) DB_instance_close(inst_);
    if (log_) MUB_errlog_close(log_);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  void SetUp() override {
    ASSERT_TRUE(odbc_.ok()) << odbc_.why();
    for (const char* v : {"VYRPACKETSIZE", "VYRSQLSERVERDRIVER", "VYRSQLAZUREDRIVER", "VYRSQLSERVERODBCDRIVER"})
      unsetenv(v);
    // The installation's configuration: none unless a test writes one.
    setenv("DIZUVEV", dir_.c_str(), 1);
    log_path_ = dir_ + "/vyr_mss.log";
    ASSERT_EQ(MUB_errlog_open_path(log_path_.c_str(), "a+", &log_), 0);
    Waits::list().clear();
  }
  void TearDown() override {
    EXPECT_EQ(odbc_.faults(), "") << "the scripted driver saw faults";
    std::string why;
    EXPECT_TRUE(tsql_grammar_accepts(odbc_.seen_statements(), dir_, &why)) << why;
  }

  // The statements of the session set-up that follow the connect.
  void expect_session(const Session& s = Session()) { script_session(odbc_, s); }
  void expect_read_only_check(const std::string& database = "gisdb", const char* answer = "READ_WRITE") {
    script_read_only_check(odbc_, database, answer);
  }
  // The registry's stamp moved after a registered table's columns changed: the DBMS's
  // clock (an instance reads it once, then follows its own) and the stamp's procedure.
  void expect_registry_stamp() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char now[32];
    std::strftime(now, sizeof now, "%Y-%m-%d %H:%M:%S", &local);
    odbc_.standing("SELECT GETDATE() ");
    odbc_.column("now", SQL_TYPE_TIMESTAMP, 23, 3, false);
    odbc_.row({now});
    odbc_.expect("{call gisdb.vyr.VYR_last_modified_def_update (?, ?)}");
    odbc_.binds({"VYR_table_registry", "<now>"});
    odbc_.output(2, now);
  }

  // kwx_config.properties of the installation with the given lines.
  void write_config(const std::string& lines) {
    std::system(("mkdir -p '" + dir_ + "/etc'").c_str());
    std::ofstream(dir_ + "/etc/kwx_config.properties") << lines;
  }

  int open(const char16_t* server = u"host1", const char16_t* password = u"secret",
           const char16_t* database = u"gisdb", const char16_t* user = u"editor1") {
    DB_INSTANCE_HOOKS hooks;
    std::memset(&hooks, 0, sizeof hooks);
    std::u16string s = server;
    std::memcpy(hooks.server_part, s.c_str(), (s.size() + 1) * sizeof(char16_t));
    return DB_instance_open(nullptr, nullptr, database, user, password, &hooks, 0, &inst_, log_);
  }

  // An instance open on the scripted session, its waits recorded.
  void open_ready(const Session& s = Session()) {
    expect_session(s);
    expect_read_only_check(s.database);
    ASSERT_EQ(open(), 0);
    inst_->sleep_ms = &Waits::record;
    // One change stamp for every layer, as a server gives between edits: without it the
    // layer cache takes the clock, and a second passing mid-test reads a layer again.
    if (!inst_->common.hooks.layer_stamp_hook)
      inst_->common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  }

  void close() {
    if (inst_) DB_instance_close(inst_);
    inst_ = nullptr;
  }

  std::string log_text() {
    std::ifstream in(log_path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string dir_;
  vyr::odbc::ScriptedOdbc odbc_;
  std::string log_path_;
  VYR_ERRLOG* log_ = nullptr;
  DB_INSTANCE* inst_ = nullptr;
};

}  // namespace msstest
