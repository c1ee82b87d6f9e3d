// Altibase's SQLSTATE table, exact and in order: "42000" and "HY000" are told apart by
// the native error, and a state it does not name is a DBMS error.
#include <iterator>

#include "connection/ab_instance.h"
#include "vyr/common/sqlstate_map.h"
#include "vyr/errors.h"

namespace vyr::altibase {

namespace {

// Each rule holds a state, whether any native error matches, the native error to match otherwise,
// and the resulting code. Rows tied to a native error must stand before the general row of their
// state: 42000 with 201137 means no permissions, while 42000 with another number falls to the
// syntax error row.
const LightSqlstateRule kAltibaseRules[] = {
    {"42S01", true, 0, QO_OBJECT_EXISTS},
    {"42S02", true, 0, QO_TABLE_NOEXIST},
    {"3F000", true, 0, QO_TABLE_NOEXIST},
    {"42S21", true, 0, QO_COLUMN_EXISTS},
    {"42S22", true, 0, QO_COLUMN_NOEXIST},
    {"42S11", true, 0, QO_INDEX_EXISTS},
    {"42S12", true, 0, QO_INDEX_NOEXIST},
    {"42000", false, 201137, QO_NO_PERMISSIONS},
    {"42000", true, 0, QO_SQL_SYNTAX_ERROR},
    {"311B1", true, 0, QO_NO_PERMISSIONS},
    {"28000", true, 0, QO_INVALID_USER},
    {"3D000", true, 0, QO_INVALID_USER},
    {"IM002", true, 0, QO_DATASOURCE_UNUSABLE},
    {"HY001", true, 0, QO_OUT_OF_MEMORY},
    {"HY000", false, 201118, QO_REGISTRATION_HAS_DEPENDENTS},
    {"HY000", false, 990995, QO_INVALID_COLUMN_TYPE},
    {"HY000", false, 990999, QO_INVALID_COLUMN_TYPE},
    {"HY000", false, 990996, QO_COLUMN_EXISTS},
    {"HY000", false, 990997, QO_UNIQUE_VIOLATION},
    {"HY000", false, 990998, QO_COORDSYS_UNKNOWN},
    {"HY000", true, 0, QO_DB_IO_ERROR},
    {"08001", true, 0, QO_DB_CONNECTION_LOST},
    {"08002", true, 0, QO_DB_CONNECTION_LOST},
    {"08003", true, 0, QO_DB_CONNECTION_LOST},
    {"08S01", true, 0, QO_DB_CONNECTION_LOST},
    {nullptr, true, 0, QO_DB_IO_ERROR},
};

}  // namespace

const LightSqlstateMap& sqlstate_rules() {
  // Built on the first call, so the CLI profile created during static initialisation already gets
  // a complete map. The count includes the closing null row.
  static const LightSqlstateMap map{kAltibaseRules, std::size(kAltibaseRules)};
  return map;
}

// The table alone: its own four states are the only lost connections (not the wider set
// of the shared map).
int db_cli_map_sqlstate(const VYRWCHAR* sqlstate, int32_t native_error) {
  return vyr::common::db_map_sqlstate(&sqlstate_rules(), sqlstate, native_error);
}

// A number is stored when a dot or another non-digit ends it, and the first character that is
// neither digit nor dot stops the scan. "7.1.0" gives 7,1,0,0,0; "7..1" gives 7,0,1,0,0; a text
// that starts with a letter gives all zeros.
DbmsVersionParts db_split_dbms_version(const VYRWCHAR* version) {
  DbmsVersionParts v{};
  if (!version) return v;
  int index = 0;
  uint32_t value = 0;
  bool digits = false;
  for (const VYRWCHAR* p = version; index < 5; ++p) {
    if (*p >= u'0' && *p <= u'9') {
      // Reducing at each digit gives the same result as reducing at the end, and a long run of
      // digits cannot overflow: 300 goes 3, 30, 44.
      value = (value * 10 + static_cast<uint32_t>(*p - u'0')) % 256;
      digits = true;
      continue;
    }
    if (digits || *p == u'.') v.parts[index++] = static_cast<uint8_t>(value);
    value = 0;
    digits = false;
    if (*p != u'.') break;
  }
  return v;
}

// The first differing part decides, so 7.1.0.0.0 is newer than 6.9.9.9.9. The stored parts are
// already modulo 256, and a version text of "7.1" equals 7,1,0,0,0.
int db_compare_dbms_version(const DB_INSTANCE* inst, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e) {
  const uint8_t other[5] = {a, b, c, d, e};
  for (int i = 0; i < 5; ++i) {
    if (inst->dbms_version_parts[i] != other[i]) return inst->dbms_version_parts[i] < other[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace vyr::altibase
