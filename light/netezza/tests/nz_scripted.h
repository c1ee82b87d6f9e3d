// Test helpers of the Netezza back-end: the light family's scripted fixture with the
// driver registered as "NetezzaSQL", and the session of an open scripted as a Netezza
// connection answers it.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "connection/nz_instance.h"
#include "vyr/light/testing/scripted_fixture.h"

namespace nztest {

using lighttest::N;
using lighttest::W;

// The last n characters of a log: the values one call bound, after the open's own.
inline std::string tail(const std::string& log, size_t n) {
  return log.size() < n ? log : log.substr(log.size() - n);
}

constexpr const char* kUserSql = "SELECT CURRENT_USER";
constexpr const char* kLongPath = "SET PATH = CURRENT_CATALOG, INZA, INZA.INZA";
constexpr const char* kShortPath = "SET PATH = CURRENT_CATALOG, INZA";
constexpr const char* kVersionSql = "SELECT ST_VERSION()";
// The rights a user holds on a table, asked of the DBMS.
constexpr const char* kMaskSql =
    " SELECT CASE WHEN int4and(ACLOBJPRIV,2) > 0         THEN 2 /* QO_SELECT_PRIVILEGE */         ELSE 0 END +  "
    "       CASE WHEN int4and(ACLOBJPRIV,4) > 0         THEN 8 /* QO_INSERT_PRIVILEGE */         ELSE 0 END +  "
    "       CASE WHEN int4and(ACLOBJPRIV,8) > 0         THEN 4 /* QO_UPDATE_PRIVILEGE */         ELSE 0 END +  "
    "       CASE WHEN int4and(ACLOBJPRIV,16) > 0         THEN 16 /* QO_DELETE_PRIVILEGE */         ELSE 0         "
    "END AS mask  FROM _V_SYS_PRIV WHERE USERNAME = ?  AND OBJECTNAME = ?  AND DATABASENAME = ?  AND OBJECTTYPE IN ( "
    "'TABLE' , 'VIEW' ) ";
constexpr int kInfoIdentifierCase = 28;  // SQL_IDENTIFIER_CASE

class Scripted : public lighttest::ScriptedBase {
 protected:
  Scripted() : ScriptedBase({"NetezzaSQL"}) {}
  void SetUp() override {
    unsetenv("NZDBTRACELEVEL");
    unsetenv("NZSQLTRACEFILE");
    set_up_log();
  }

  // The statements of an open: the search path, the user, the spatial package's version.
  void expect_session(const char* version = "7.2.1", const char* st_version = "TULO spatial 3.1",
                      const char* identifier_case = "1") {
    odbc_.info(18, version);        // SQL_DBMS_VER
    odbc_.info(17, "NetezzaSQL");   // SQL_DBMS_NAME
    odbc_.info(16, "GISDB");        // SQL_DATABASE_NAME
    odbc_.info(kInfoIdentifierCase, identifier_case);
    const bool older = std::strncmp(version, "7.0.0", 5) >= 0 && std::strncmp(version, "7.0.3", 5) < 0;
    odbc_.expect(std::atoi(version) < 7 || older ? kShortPath : kLongPath);
    odbc_.expect(kUserSql);
    odbc_.row({"EDITOR1"});
    if (std::atoi(version) > 6) {
      odbc_.expect(kVersionSql);
      odbc_.row({st_version});
    }
  }
  // A stream's own connection: its search path.
  void expect_stream_session() { odbc_.expect(kLongPath); }

  void open_ready() {
    expect_session();
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(DB_server_config_read(inst_, 1, &config_), 0);
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
  }
};

}  // namespace nztest
