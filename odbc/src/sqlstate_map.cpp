// SQLSTATE maps of the light builds: pure tables, read in order.
#include "vyr/odbc/cli.h"

#include <iterator>

#include "vyr/errors.h"

namespace {

// The DBMS's native errors for missing access rights and missing privileges.
constexpr int32_t kTdNoAccessRight = -3523;
constexpr int32_t kTdNoPrivilege = -5315;

// The first match wins, so the two 42000 rules with a native error must stand before the general
// one, which would otherwise report missing rights as a syntax error.
const LightSqlstateRule kTeradata[] = {
    {"42S01", true, 0, QO_OBJECT_EXISTS},
    {"42S02", true, 0, QO_TABLE_NOEXIST},
    {"42S21", true, 0, QO_COLUMN_EXISTS},
    {"42S22", true, 0, QO_COLUMN_NOEXIST},
    {"42000", false, kTdNoAccessRight, QO_NO_PERMISSIONS},
    {"42000", false, kTdNoPrivilege, QO_NO_PERMISSIONS},
    {"42000", true, 0, QO_SQL_SYNTAX_ERROR},
    {"28000", true, 0, QO_INVALID_USER},
    {"IM002", true, 0, QO_DATASOURCE_UNUSABLE},
};

const char* const kConnectionLost[] = {"08001", "08002", "08003", "08004", "08007", "08S01"};

// The loop stops at the first difference, so a shorter state is not read past its terminator; a
// longer one fails the last check.
bool same_state(const VYRWCHAR* s, const char* want) {
  if (!s) return false;
  for (int i = 0; i < 5; ++i)
    if (s[i] != static_cast<VYRWCHAR>(want[i])) return false;
  return s[5] == 0;
}

}  // namespace

const LightSqlstateMap& light_teradata_sqlstate_map() {
  static const LightSqlstateMap map{kTeradata, std::size(kTeradata)};
  return map;
}

int db_cli_is_connection_lost(const VYRWCHAR* sqlstate) {
  for (const char* s : kConnectionLost)
    if (same_state(sqlstate, s)) return 1;
  return 0;
}

// With the table above, 42000 with -3523 gives QO_NO_PERMISSIONS and with another number
// QO_SQL_SYNTAX_ERROR. 08S01 has no rule there and falls through to the lost-connection check;
// HY000 ends as QO_DB_IO_ERROR.
int32_t light_map_sqlstate(const LightSqlstateMap& map, const VYRWCHAR* sqlstate, int32_t native_error) {
  for (size_t i = 0; i < map.count; ++i) {
    const LightSqlstateRule& r = map.rules[i];
    if (same_state(sqlstate, r.sqlstate) && (r.any_native || r.native_error == native_error)) return r.code;
  }
  if (db_cli_is_connection_lost(sqlstate)) return QO_DB_CONNECTION_LOST;
  return QO_DB_IO_ERROR;
}
