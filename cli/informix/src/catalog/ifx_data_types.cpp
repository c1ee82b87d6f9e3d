#include "catalog/ifx_data_types.h"

#include <mutex>

#include "catalog/ifx_describe.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_profile.h"

namespace vyr::informix {

namespace {

constexpr int kNoType = 100;  // the driver lists no type of the SQL type
constexpr SQLLEN kTypeNameUnits = 129;

// One entry per cached name; the entries two SQL types share come first in the map.
enum Slot { kChar, kDecimal, kInteger, kSmallint, kReal, kDouble, kVarchar, kLongText, kVarbinary, kLongBinary,
            kBigint, kClob, kSlots };

struct Choice {
  Slot slot;
  int16_t fallbacks[2];  // asked in turn when the driver lists none of the type (0: none)
};

bool choose(int16_t type, Choice* c) {
  switch (type) {
    case SQL_CHAR: *c = {kChar, {}}; return true;
    case SQL_NUMERIC:
    case SQL_DECIMAL: *c = {kDecimal, {}}; return true;
    case SQL_INTEGER: *c = {kInteger, {}}; return true;
    case SQL_SMALLINT: *c = {kSmallint, {SQL_INTEGER}}; return true;
    case SQL_REAL: *c = {kReal, {}}; return true;
    case SQL_DOUBLE: *c = {kDouble, {SQL_FLOAT, SQL_REAL}}; return true;
    case SQL_VARCHAR: *c = {kVarchar, {SQL_CHAR}}; return true;
    case SQL_LONGVARCHAR: *c = {kLongText, {}}; return true;
    case SQL_VARBINARY: *c = {kVarbinary, {}}; return true;
    case SQL_LONGVARBINARY:
    case -102: *c = {kLongBinary, {}}; return true;
    case SQL_BIGINT: *c = {kBigint, {}}; return true;
    case kSqlInfxClob: *c = {kClob, {}}; return true;
    default: return false;
  }
}

// The names of the whole process: made once, each entry only ever going from empty to a
// name.
struct TypeNames {
  std::mutex mu;
  std::u16string names[kSlots];
};
TypeNames& type_names() {
  static TypeNames names;
  return names;
}

// The first type the driver lists of the SQL type: 0 with its name, 100 for none, -51
// for a driver failure (the extended error). The driver tells BIGINT by Informix's own
// code.
int get_a_data_type(DB_INSTANCE* inst, int16_t type, std::u16string* name) {
  vyr::odbc::CliCursor statement;
  SQLRETURN r = statement.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = statement.typeInfo(type == SQL_BIGINT ? kSqlInfxBigint : type);
  if (SQL_SUCCEEDED(r)) r = statement.fetchRow();
  if (r == SQL_NO_DATA) return kNoType;
  SQLWCHAR text[kTypeNameUnits] = {};
  SQLLEN got = 0;
  if (SQL_SUCCEEDED(r)) r = statement.getPiece(1, SQL_C_WCHAR, text, sizeof text, &got);
  if (!SQL_SUCCEEDED(r)) {
    vyr::common::CursorError record;
    if (statement.statement())
      vyr::odbc::cli_read_error(SQL_HANDLE_STMT, statement.statement(), statement.connection()->connection,
                                &raw_statement_rules(), &record);
    db_cli_set_instance_xerr(inst, record);
    return QO_DB_IO_ERROR;
  }
  if (got == SQL_NULL_DATA) return kNoType;
  *name = vyr::core::wstr(reinterpret_cast<const VYRWCHAR*>(text));
  return name->empty() ? kNoType : 0;
}

}  // namespace

int db_get_data_type(DB_INSTANCE* inst, int16_t sql_type, std::u16string* name) {
  if (!inst || !name) return QO_INVALID_POINTER;
  name->clear();
  Choice choice;
  if (!choose(sql_type, &choice)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unexpected data type (%d) in db_get_data_type\n",
                     int(sql_type));
    return QO_DB_IO_ERROR;
  }
  TypeNames& cache = type_names();
  {
    std::lock_guard<std::mutex> hold(cache.mu);
    *name = cache.names[choice.slot];
  }
  if (!name->empty()) return 0;
  // Asked outside the lock: a second connection asking at once gets the same name.
  int rc = get_a_data_type(inst, sql_type, name);
  for (int16_t fallback : choice.fallbacks)
    if (rc == kNoType && fallback) rc = get_a_data_type(inst, fallback, name);
  if (rc == QO_DB_IO_ERROR) return rc;
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "RDBMS driver unable to support data type (%d) in db_get_data_type\n", int(sql_type));
    return QO_INVALID_COLUMN_TYPE;
  }
  std::lock_guard<std::mutex> hold(cache.mu);
  if (cache.names[choice.slot].empty()) cache.names[choice.slot] = *name;
  *name = cache.names[choice.slot];
  return 0;
}

}  // namespace vyr::informix
