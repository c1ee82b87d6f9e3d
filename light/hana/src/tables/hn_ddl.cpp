// Table DDL of the SAP HANA build that takes no column metadata: renames, drops,
// truncation, statistics and the next value of an identity column. Names reach the
// SQL only after the light family's name check.
#include <initializer_list>
#include <string>

#include "vyr/backend_api.h"
#include "catalog/hn_names.h"
#include "tables/hn_table.h"
#include "vyr/core/errlog.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/light_table_ddl.h"

#define HN_FAMILY "dbtable_io"

namespace vyr::hana {

namespace ddl {

// A value that no longer fits the 32-bit ids a client keeps.
constexpr int64_t kLargestNextValue = 4294967295LL;
constexpr SQLSMALLINT kColumnNameChars = 128;

int check_names(std::initializer_list<const VYRWCHAR*> names) {
  for (const VYRWCHAR* n : names)
    if (int rc = light_check_sql_name(n)) return rc;
  return 0;
}

int run(DB_INSTANCE* inst, const std::u16string& sql) { return db_execute_ddlsql(inst, sql.c_str(), 0); }

int statement_failed(DB_INSTANCE* inst, const vyr::odbc::CliCursor& cursor, SQLRETURN r) {
  db_cli_set_instance_xerr(inst, odbc_cursor_error(inst, &cursor, r));
  return QO_DB_IO_ERROR;
}

// The first column the driver calls auto-unique: the table's identity column.
int identity_column(DB_INSTANCE* inst, const std::u16string& table, std::u16string* column) {
  column->clear();
  // The prepared statement's own description, as the driver gives it.
  vyr::odbc::CliCursor cursor;
  if (cursor.prepare(inst, nullptr, u"SELECT * FROM " + table) != 0) return QO_DB_IO_ERROR;
  int rc = 0;
  SQLSMALLINT count = 0;
  SQLRETURN r = cursor.resultColumnCount(&count);
  if (!db_cli_ok(r)) rc = statement_failed(inst, cursor, r);
  for (SQLUSMALLINT i = 1; rc == 0 && i <= count; ++i) {
    SQLLEN auto_unique = 0;
    r = cursor.resultColumnAttribute(i, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &auto_unique);
    if (!db_cli_ok(r)) {
      rc = statement_failed(inst, cursor, r);
      break;
    }
    if (auto_unique != 1) continue;
    VYRWCHAR name[kColumnNameChars + 1] = {};
    SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!db_cli_ok(r = cursor.describeResultColumn(i, reinterpret_cast<SQLWCHAR*>(name), kColumnNameChars + 1, &len,
                                                   &type, &size, &digits, &nullable))) {
      rc = statement_failed(inst, cursor, r);
      break;
    }
    *column = vyr::core::wstr(name);
    break;
  }
  return rc;
}

}  // namespace ddl

}  // namespace vyr::hana

using namespace vyr::hana;

extern "C" {

int DB_table_rename(DB_INSTANCE* inst, const VYRWCHAR* old_name, const VYRWCHAR* new_name) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (int rc = ddl::check_names({old_name, new_name})) return HN_EXIT(inst, rc);
  return HN_EXIT(inst, ddl::run(inst, u"RENAME TABLE " + vyr::core::wstr(old_name) + u" TO " + new_name));
}

int DB_table_rename_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                           const VYRWCHAR* new_column) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (int rc = ddl::check_names({table, column, new_column})) return HN_EXIT(inst, rc);
  int rc = ddl::run(inst, u"RENAME COLUMN " + vyr::core::wstr(table) + u"." + column + u" TO " + new_column + u" ");
  if (rc == 0 || rc == QO_COLUMN_EXISTS || rc == QO_COLUMN_NOEXIST || rc == QO_TABLE_NOEXIST || rc == QO_NO_PERMISSIONS)
    return HN_EXIT(inst, rc);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_rename_column (%U,%U,%U) Execute DDL Error (%d)\n", table,
                   column, new_column, inst->common.xerr.dbms_code);
  return HN_EXIT(inst, QO_DB_IO_ERROR);
}

int DB_table_truncate(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (int rc = ddl::check_names({table})) return HN_EXIT(inst, rc);
  return HN_EXIT(inst, ddl::run(inst, u"TRUNCATE TABLE " + vyr::core::wstr(table)));
}

// An index name is unique in its schema: the table plays no part.
int DB_table_drop_index(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR* index) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (int rc = ddl::check_names({index})) return HN_EXIT(inst, rc);
  return HN_EXIT(inst, ddl::run(inst, u"DROP INDEX " + vyr::core::wstr(index)));
}

// The table goes only once it is known to be there; inside the caller's transaction the
// caller ends it.
int DB_table_drop(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  VYRWCHAR owner[LIGHT_OWNER_LEN + 1] = {}, name[LIGHT_TABLE_LEN + 1] = {};
  std::u16string full;
  if (int rc = db_qualified_table(inst, table, owner, name, &full)) return HN_EXIT(inst, rc);
  const bool own_transaction = !inst->trans.user_trans_active;
  if (own_transaction) {
    if (int rc = DB_trans_user_start(inst)) return HN_EXIT(inst, rc);
  }
  int rc = 0;
  {
    HnQuery described(inst, u"SELECT * FROM " + full);
    rc = described.check();
  }
  if (rc == 0) rc = ddl::run(inst, u"DROP TABLE " + full);
  if (!own_transaction) return HN_EXIT(inst, rc);
  if (rc != 0) {
    DB_trans_user_rollback(inst);
    return HN_EXIT(inst, rc);
  }
  return HN_EXIT(inst, DB_trans_user_commit(inst));
}

int DB_table_update_dbms_stats(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR* index, const VYRWCHAR*, int32_t) {
  if (!inst) return QO_INVALID_POINTER;
  if (index) return HN_EXIT(inst, QO_REDUCED_BUILD);
  vyr_xerr_clear(&inst->common.xerr);
  return HN_EXIT(inst, 0);
}

// The largest value of the identity column plus one: what the next insert is likely to
// get, read without taking a value from the identity's own sequence.
int DB_table_get_next_aincr_id(DB_INSTANCE* inst, const VYRWCHAR* table, int64_t* value) {
  if (!inst || !table || !value) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  VYRWCHAR owner[LIGHT_OWNER_LEN + 1] = {}, name[LIGHT_TABLE_LEN + 1] = {};
  std::u16string full;
  if (int rc = db_qualified_table(inst, table, owner, name, &full)) return HN_EXIT(inst, rc);
  std::u16string column;
  if (int rc = ddl::identity_column(inst, full, &column)) return HN_EXIT(inst, rc);
  if (column.empty()) return HN_EXIT(inst, QO_NO_AUTOINCREMENT);
  // The driver's column name goes into the text quoted, inner quotes doubled.
  std::u16string quoted = u"\"";
  for (char16_t c : column) quoted += c == u'"' ? u"\"\"" : std::u16string(1, c);
  quoted += u"\"";
  int64_t largest = 0;
  SQLLEN indicator = 0;
  HnQuery q(inst, u"SELECT MAX(" + quoted + u") FROM " + full);
  q.define(SQL_C_SBIGINT, &largest, sizeof largest, &indicator).execute();
  int rc = q.fetch();
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    q.fail();
    return HN_EXIT(inst, QO_DB_IO_ERROR);
  }
  if (rc == QO_NO_MORE_ROWS || indicator == SQL_NULL_DATA) {
    *value = 1;
    return HN_EXIT(inst, 0);
  }
  if (largest >= ddl::kLargestNextValue) return HN_EXIT(inst, QO_VALUE_TOO_LARGE_FOR_CLIENT);
  *value = largest + 1;
  return HN_EXIT(inst, 0);
}

int DB_table_create_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index, const VYRWCHAR* columns,
                          int32_t unique, const VYRWCHAR*, int32_t kind) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return HN_EXIT(inst, light_table_create_index(inst, table, index, columns, unique, kind));
}

int DB_table_create_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count, const DB_INDEX_DESC* indexes,
                            const VYRWCHAR*, int32_t kind) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return HN_EXIT(inst, light_table_create_indexes(inst, table, count, indexes, kind));
}

int DB_table_grant_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, int32_t with_grant_option,
                          const VYRWCHAR* grantee) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return HN_EXIT(inst, light_table_grant_access(inst, table, mask, with_grant_option, grantee));
}

int DB_table_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return HN_EXIT(inst, light_table_revoke_access(inst, table, mask, grantee));
}

int DB_view_drop(DB_INSTANCE* inst, const VYRWCHAR* view) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return HN_EXIT(inst, light_view_drop(inst, view, inst->current_user));
}

}  // extern "C"

#undef HN_FAMILY  // the trace family of this file only
