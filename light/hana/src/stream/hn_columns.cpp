#include "stream/hn_columns.h"

#include <cstdlib>

#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/light/odbc/light_types.h"

namespace vyr::hana {

namespace {

// Longest column name read from the driver; the client definition keeps 31 characters.
constexpr SQLSMALLINT kNameBuffer = 258;
constexpr int kNameKept = 128;

bool int64_enabled(DB_INSTANCE* inst) { return inst->server_config && inst->server_config->int64types; }

int handle_failed(DB_INSTANCE* inst, const vyr::odbc::CliCursor& cursor, SQLRETURN rc) {
  DB_CLI_ERROR e = odbc_cursor_error(inst, &cursor, rc);
  db_cli_set_instance_xerr(inst, e);
  return db_cli_error_code(inst, e);
}

}  // namespace

bool db_is_geometry_sql_type(int16_t sql_type) { return sql_type == 74 || sql_type == 75; }

int db_describe_columns(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor, int16_t* count, DB_COLUMN_DEF** columns) {
  *count = 0;
  *columns = nullptr;
  SQLSMALLINT n = 0;
  SQLRETURN rc = cursor.resultColumnCount(&n);
  if (!db_cli_ok(rc)) return handle_failed(inst, cursor, rc);
  if (n <= 0) return QO_NOTHING_TO_DESCRIBE;
  auto* defs = static_cast<DB_COLUMN_DEF*>(std::calloc(size_t(n), sizeof(DB_COLUMN_DEF)));
  if (!defs) return QO_OUT_OF_MEMORY;
  for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(n); ++c) {
    VYRWCHAR name[kNameBuffer + 1] = {};
    SQLSMALLINT name_length = 0, sql_type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    rc = cursor.describeResultColumn(c, reinterpret_cast<SQLWCHAR*>(name), kNameBuffer, &name_length, &sql_type, &size,
                                     &digits, &nullable);
    if (!db_cli_ok(rc)) {
      std::free(defs);
      return handle_failed(inst, cursor, rc);
    }
    name[kNameKept] = 0;
    int32_t length = 0;
    int16_t c_type = 0;
    light_map_dbms_to_vyr_type(int64_enabled(inst), name, sql_type, size, size, digits, nullable, &defs[c - 1],
                               &length, &c_type);
    // HANA's geometry arrives as WKB.
    if (db_is_geometry_sql_type(sql_type)) defs[c - 1].type = DB_CT_SHAPE;
  }
  *count = n;
  *columns = defs;
  return 0;
}

int db_describe_sql_stmt(DB_INSTANCE* inst, const VYRWCHAR* sql, int16_t* count, DB_COLUMN_DEF** columns) {
  *count = 0;
  *columns = nullptr;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, sql);
  if (rc == 0) rc = db_describe_columns(inst, cursor, count, columns);
  return rc;
}

}  // namespace vyr::hana
