// The SQLSTATE lookup of the light builds: a back-end's rules and the common table, then
// the states of a lost connection.
#include "vyr/light/odbc/cli.h"

#include "vyr/errors.h"

namespace {

const char* const kConnectionLost[] = {"08001", "08002", "08003", "08004", "08007", "08S01"};

bool same_state(const VYRWCHAR* s, const char* want) {
  if (!s) return false;
  for (int i = 0; i < 5; ++i)
    if (s[i] != static_cast<VYRWCHAR>(want[i])) return false;
  return s[5] == 0;
}

}  // namespace

int db_cli_is_connection_lost(const VYRWCHAR* sqlstate) {
  for (const char* s : kConnectionLost)
    if (same_state(sqlstate, s)) return 1;
  return 0;
}

int32_t light_map_sqlstate(const LightSqlstateMap& map, const VYRWCHAR* sqlstate, int32_t native_error) {
  int32_t code = vyr::common::db_map_sqlstate(&map, sqlstate, native_error);
  if (code == QO_DB_IO_ERROR && db_cli_is_connection_lost(sqlstate)) return QO_DB_CONNECTION_LOST;
  return code;
}
