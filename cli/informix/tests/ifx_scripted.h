// Test helpers of the Informix back-end: the scripted ODBC driver registered under the
// Informix driver name in a private folder for the whole program, and the statements an
// open sends after its connects, answered.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "vyr/odbc/scripted.h"

namespace ifxtest {

inline std::string make_temp_dir() {
  char pattern[] = "/tmp/vyr_ifx_XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "";
}

// The driver manager reads driver names from the first folder of the process: one for
// the whole program.
inline const std::string& odbc_dir() {
  struct Folder {
    std::string path = make_temp_dir();
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
  };
  static Folder folder;
  return folder.path;
}

inline std::vector<std::string> registered_drivers() { return {"IBM INFORMIX ODBC DRIVER"}; }

constexpr const char* kLockWait = "SET LOCK MODE TO WAIT";
constexpr const char* kRealUserSql = "SELECT RTRIM(USER) FROM sysmaster:informix.sysdual";

// Both connections wait for locks, the primary first; then the user is read on the
// primary. `first` is the number the scripted driver gives the primary connection.
inline void script_open(vyr::odbc::ScriptedOdbc& odbc, int first, const char* user) {
  odbc.expect(kLockWait);
  odbc.on_connection(first);
  odbc.expect(kLockWait);
  odbc.on_connection(first + 1);
  odbc.expect(kRealUserSql);
  odbc.on_connection(first);
  odbc.column("(expression)", SQL_WVARCHAR, 32, 0, true);
  odbc.row({user});
}

}  // namespace ifxtest
