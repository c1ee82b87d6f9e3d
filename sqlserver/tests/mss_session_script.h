// The scripted SQL Server session that every test program of the back-end shares (its
// own tests and the server suite's bed): the driver names it registers, the statements
// of an open's session set-up with their answers, the T-SQL grammar check of every text
// the driver saw, and the values each execution bound.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "vyr/types.h"
#include "vyr/odbc/scripted.h"
#include "vyr_test_paths.h"

namespace msstest {

constexpr const char* kUserSql = "SELECT USER_NAME()";
constexpr const char* kVersionSql = "SELECT CONVERT(VARCHAR(128),SERVERPROPERTY('ProductVersion'))";
constexpr const char* kNocountSql = "SET NOCOUNT OFF";

// How the scripted session answers an open.
struct Session {
  std::string database = "gisdb";
  std::string user = "editor1";
  std::string version = "11.0.2100.60";
  const char* expiry_days = nullptr;  // NULL: no expiry
  bool admin_schema_found = true;
  bool expiry_asked = true;  // not after a password change
  // The DEFAULTS rows of DBTUNE the open reads (name, value); none: the built-in limits.
  std::vector<std::pair<const char*, const char*>> defaults;
  bool defaults_asked = true;  // not when the open is refused before
};

// The open's read of the DBTUNE limits of a database with the engine's tables.
inline std::string open_defaults_sql(const std::string& database = "gisdb") {
  return "SELECT keyword, parameter_name, config_string FROM " + database +
         ".vyr.VYR_dbtune where keyword = 'DEFAULTS' ORDER BY parameter_name";
}

// Texts the grammar accepted, kept for every program of the build folder: a text
// checked once goes to node no more (a run asks about a thousand times, each start of
// node a fifth of a second). The file's name carries a hash of the check, its gaps and
// the grammar's package, so a change to any of them starts it afresh.
inline uint64_t tsql_hash(const std::string& text, uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}
inline std::string tsql_file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
inline std::string tsql_accepted_file(const std::string& node_path) {
  uint64_t h = tsql_hash(tsql_file_text(vyr_test_path(VYR_TSQL_CHECK)));
  h = tsql_hash(tsql_file_text(vyr_test_path(VYR_TSQL_GAPS)), h);
  h = tsql_hash(tsql_file_text(node_path + "/node-sql-parser/package.json"), h);
  char name[64];
  std::snprintf(name, sizeof name, "tsql-accepted-%016llx", static_cast<unsigned long long>(h));
  return vyr_test_path(name);
}

// Every statement text is parsed with the independent T-SQL grammar (tsql_check.js); a
// text it rejects that the list of its gaps does not excuse is a fault. Without node or
// the grammar's package the check fails: scripts/deps installs both.
inline bool tsql_grammar_accepts(const std::string& statements, const std::string& dir, std::string* why) {
  if (std::system("command -v node >/dev/null 2>&1") != 0) {
    *why = "the T-SQL grammar check cannot run: node is not installed (scripts/deps installs it)";
    return false;
  }
  const char* modules = std::getenv("VYR_TSQL_GRAMMAR_DIR");
  std::string node_path = std::string(modules ? modules : std::string(std::getenv("HOME") ? std::getenv("HOME") : "") +
                                                             "/.cache/vyr/tsql-grammar") +
                          "/node_modules";
  // Only the texts not accepted before go to the grammar (a text a line, as it reads them).
  const std::string accepted = tsql_accepted_file(node_path);
  std::set<uint64_t> known;
  {
    std::ifstream in(accepted);
    for (std::string line; std::getline(in, line);) known.insert(std::strtoull(line.c_str(), nullptr, 16));
  }
  std::string unknown, fresh;
  for (size_t at = 0; at <= statements.size();) {
    size_t end = statements.find('\n', at);
    if (end == std::string::npos) end = statements.size();
    const std::string line = statements.substr(at, end - at);
    at = end + 1;
    if (line.find_first_not_of(" \t\r\f\v") == std::string::npos) continue;
    const uint64_t h = tsql_hash(line);
    if (known.insert(h).second) {
      unknown += line + "\n";
      char hex[24];
      std::snprintf(hex, sizeof hex, "%016llx\n", static_cast<unsigned long long>(h));
      fresh += hex;
    }
  }
  *why = "the T-SQL grammar rejects:\n";
  if (unknown.empty()) return true;
  const std::string file = dir + "/statements.sql", out = dir + "/grammar.out";
  std::ofstream(file) << unknown;
  std::string command = "NODE_PATH='" + node_path + "' node '" + vyr_test_path(VYR_TSQL_CHECK) + "' '" +
                        vyr_test_path(VYR_TSQL_GAPS) + "' '" + file + "' >'" + out + "' 2>&1";
  int rc = std::system(command.c_str());
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  *why += ss.str();
  if (rc != 0) return false;
  // One append of whole lines: the programs running beside this one add theirs too.
  int fd = ::open(accepted.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    [[maybe_unused]] ssize_t n = ::write(fd, fresh.data(), fresh.size());
    ::close(fd);
  }
  return true;
}

// The values each execution bound since the last reset, a line each ("<n>=<value>;");
// executions that bound nothing (an open's statements) are left out.
inline std::vector<std::string> bound_values(const vyr::odbc::ScriptedOdbc& odbc) {
  std::vector<std::string> lines;
  const std::string log = odbc.params_log();
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    if (end > at) lines.push_back(log.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

inline std::string make_temp_dir() {
  char tmpl[] = "/tmp/vyrmss_XXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? d : "/tmp";
}

// The folder of the driver's ini files, one for the whole program: the manager reads a
// driver name it has not looked up yet from the folder it read first.
inline const std::string& odbc_dir() {
  struct Folder {
    std::string path = make_temp_dir();
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
  };
  static Folder folder;
  return folder.path;
}

// The driver names every program of the back-end's tests registers: the first and the
// last of the order left out, a configured one in.
inline std::vector<std::string> registered_drivers() {
  return {"ODBC Driver 11 for SQL Server", "SQL Server Native Client 10.0", "ODBC Driver 18 for SQL Server"};
}

// The statements of an open's session set-up that follow the connect, answered.
inline void script_session(vyr::odbc::ScriptedOdbc& odbc, const Session& s = Session()) {
  odbc.expect(kUserSql);
  odbc.row({s.user.c_str()});
  std::string schema =
      "select TABLE_SCHEMA from " + s.database + ".INFORMATION_SCHEMA.TABLES where    TABLE_NAME = 'VYR_layers'";
  odbc.expect(schema.c_str());
  if (s.admin_schema_found) odbc.row({"vyr"});
  std::string standalone =
      "SELECT count(*) FROM " + s.database + ".vyr.VYR_table_registry where database_name != '" + s.database + "'";
  odbc.expect(standalone.c_str());
  odbc.row({"0"});
  odbc.expect("SELECT IS_SRVROLEMEMBER('sysadmin')");
  odbc.row({"0"});
  odbc.expect(kNocountSql);
  odbc.expect(kVersionSql);
  odbc.row({s.version.c_str()});
  std::string id = "select database_id from sys.databases where   name = '" + s.database + "'";
  odbc.expect(id.c_str());
  odbc.row({"5"});
  if (s.expiry_asked) {
    odbc.expect(("SELECT CONVERT(int,LOGINPROPERTY('" + s.user + "','DaysUntilExpiration'))").c_str());
    odbc.row({s.expiry_days});
  }
  if (s.admin_schema_found && s.defaults_asked) {
    odbc.expect(open_defaults_sql(s.database).c_str());
    for (const auto& [name, value] : s.defaults) odbc.row({"DEFAULTS", name, value});
  }
}

// The read-only question of a single-database instance at the end of an open.
inline void script_read_only_check(vyr::odbc::ScriptedOdbc& odbc, const std::string& database = "gisdb",
                                   const char* answer = "READ_WRITE") {
  odbc.expect(("SELECT CONVERT(NVARCHAR(128),DATABASEPROPERTYEX('" + database + "', 'Updateability'))").c_str());
  odbc.row({answer});
}

}  // namespace msstest
