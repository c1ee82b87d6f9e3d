/*
 * Runs a query for a single number on the primary connection, and uses that to decide whether the
 * VERSIONS index must be created. Both public fetches share one template that differs only in the
 * C type bound.
 */
#include "statement/db2_single_values.h"

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_table_catalogue.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

template <typename T>
int fetch_one(DB_INSTANCE* inst, std::u16string_view sql, SQLSMALLINT c_type, T* value) {
  // Clears the old extended error first, so what stands there afterwards comes from this query.
  db_instance_xerr_clear(inst);
  vyr::odbc::CliCursor st;
  T read = 0;
  SQLLEN indicator = 0;
  SQLRETURN r = st.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = st.prepareStatementText(sql);
  if (SQL_SUCCEEDED(r)) r = st.bindColumnTo(1, c_type, &read, sizeof read, &indicator);
  if (SQL_SUCCEEDED(r)) r = st.executeBound();
  if (SQL_SUCCEEDED(r)) r = st.fetchRow();
  if (SQL_SUCCEEDED(r)) {
    // An SQL NULL still returns 0 but leaves *value as it was, so callers set a default
    // beforehand, as found = 0 below.
    if (indicator != SQL_NULL_DATA) *value = read;
    return 0;
  }
  // An empty result is no driver error and sets no extended error.
  if (r == SQL_NO_DATA) return QO_NO_MORE_ROWS;
  DB_CLI_ERROR record{};
  db_cli_get_diag_record(&record, inst, st.statement(), r);
  db_cli_set_instance_xerr(inst, record);
  // Unlike db_describe_sql_text, a missing table also leaves its diagnostics on the instance.
  if (vyr::core::narrow(record.sqlstate) == "42S02") return QO_TABLE_NOEXIST;
  return QO_DB_IO_ERROR;
}

}  // namespace

int db_fetch_int(DB_INSTANCE* inst, std::u16string_view sql, int32_t* value) {
  return fetch_one(inst, sql, SQL_C_SLONG, value);
}

int db_fetch_int64(DB_INSTANCE* inst, std::u16string_view sql, int64_t* value) {
  return fetch_one(inst, sql, SQL_C_SBIGINT, value);
}

int db_versions_state_index_ensure(DB_INSTANCE* inst) {
  const std::u16string schema = vyr::core::wstr(inst->admin_schema);
  // The engine's schema is an ordinary name: it stands in the query as a literal of its own.
  const std::u16string quoted = db_delimited_identifier(schema);
  // A name that quoting would alter is refused, because the DDL below uses it bare.
  if (schema.empty() || quoted != schema) return QO_INVALID_NAME;
  int32_t found = 0;
  int rc = db_fetch_int(inst, db_state_index_count_query(schema), &found);
  if (rc != 0) return rc;
  // A second call stops here.
  if (found > 0) return 0;
  return db_execute_ddlsql(inst, u"CREATE INDEX " + schema + u".VER_STATE_IX ON " +
                                     db_make_system_table_name(inst, SystemTable::kVersions) + u" (STATE_ID)",
                           true, 1);
}

}  // namespace vyr::db2
