// Netezza's SQLSTATE table, whole and exact: the native error plays no part, and every
// state it does not name (among them "42000") is a DBMS error.
#include <iterator>

#include "connection/nz_instance.h"
#include "vyr/errors.h"

namespace vyr::netezza {

namespace {

const LightSqlstateRule kNetezzaRules[] = {
    {"42S01", true, 0, QO_OBJECT_EXISTS},      {"42S02", true, 0, QO_TABLE_NOEXIST},
    {"42S21", true, 0, QO_COLUMN_EXISTS},      {"42S22", true, 0, QO_COLUMN_NOEXIST},
    {"42502", true, 0, QO_NO_PERMISSIONS},     {"28000", true, 0, QO_INVALID_USER},
    {"IM002", true, 0, QO_DATASOURCE_UNUSABLE}, {"08001", true, 0, QO_DB_CONNECTION_LOST},
    {"08002", true, 0, QO_DB_CONNECTION_LOST}, {"08003", true, 0, QO_DB_CONNECTION_LOST},
    {"08004", true, 0, QO_DB_CONNECTION_LOST}, {"08007", true, 0, QO_DB_CONNECTION_LOST},
    {"08S01", true, 0, QO_DB_CONNECTION_LOST}, {nullptr, true, 0, QO_DB_IO_ERROR},
};

}  // namespace

const LightSqlstateMap& sqlstate_rules() {
  static const LightSqlstateMap map{kNetezzaRules, std::size(kNetezzaRules)};
  return map;
}

int db_cli_map_sqlstate(const VYRWCHAR* sqlstate, int32_t native_error) {
  return light_map_sqlstate(sqlstate_rules(), sqlstate, native_error);
}

}  // namespace vyr::netezza
