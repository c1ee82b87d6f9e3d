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
#include "vyr/testing/program_temp_dir.h"
#include "vyr_grammar_check.h"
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

// Every statement text is parsed with the independent T-SQL grammar (tsql_check.js); a
// text it rejects that the list of its gaps does not excuse is a fault. The texts it
// accepted are kept (tsql-accepted-<hash> beside the programs), so a text goes to node
// once. Without node or the grammar's package the check fails: scripts/deps installs both.
inline bool tsql_grammar_accepts(const std::string& statements, const std::string& dir, std::string* why) {
  static const vyr::testing::NodeGrammar tsql{"T-SQL",           VYR_TSQL_CHECK,    VYR_TSQL_GAPS,  "VYR_TSQL_GRAMMAR_DIR",
                                              ".cache/vyr/tsql-grammar", "node-sql-parser", "tsql-accepted"};
  return vyr::testing::node_grammar_accepts(tsql, statements, dir, why);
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

// Each folder goes when the program ends, also after a case that stopped before its own
// clean-up.
inline std::string make_temp_dir() {
  const std::string d = vyr::testing::program_temp_dir("vyrmss_");
  return d.empty() ? "/tmp" : d;
}

// The folder of the driver's ini files, one for the whole program: the manager reads a
// driver name it has not looked up yet from the folder it read first.
inline const std::string& odbc_dir() {
  static const std::string path = make_temp_dir();
  return path;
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
