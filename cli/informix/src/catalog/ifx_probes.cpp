#include "catalog/ifx_probes.h"

#include <cstring>
#include <string>

#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "connection/ifx_statement.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_profile.h"

namespace vyr::informix {

namespace {

// Names bound to the catalogue's lookup: 160 characters and the terminator.
constexpr size_t kBoundNameUnits = 161;

void read_error(vyr::odbc::CliCursor& statement, SQLHDBC connection, vyr::common::CursorError* record) {
  if (statement.statement())
    vyr::odbc::cli_read_error(SQL_HANDLE_STMT, statement.statement(), connection, &raw_statement_rules(), record);
  else
    vyr::odbc::cli_read_error(SQL_HANDLE_DBC, connection, connection, &raw_statement_rules(), record);
}

}  // namespace

int db_check_table_columns(DB_INSTANCE* inst, std::u16string_view columns, std::u16string_view table) {
  if (!inst) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  vyr::odbc::CliCursor statement;
  SQLRETURN r = statement.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r))
    r = statement.prepareStatementText(u"SELECT " + std::u16string(columns) + u" FROM " + std::u16string(table));
  if (SQL_SUCCEEDED(r)) return 0;
  vyr::common::CursorError record;
  read_error(statement, inst->primary, &record);
  // The driver's missing-table and missing-column states, in either ODBC version's form.
  if (record.code == QO_TABLE_NOEXIST || record.code == QO_COLUMN_NOEXIST) return record.code;
  return QO_DB_IO_ERROR;
}

int db_index_exists(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view index) {
  if (!inst) return QO_INVALID_POINTER;
  if (index.size() >= kBoundNameUnits || table.size() >= kBoundNameUnits) return QO_INVALID_PARAM_VALUE;
  SQLWCHAR index_name[kBoundNameUnits] = {};
  SQLWCHAR table_name[kBoundNameUnits] = {};
  std::memcpy(index_name, index.data(), index.size() * sizeof(char16_t));
  std::memcpy(table_name, table.data(), table.size() * sizeof(char16_t));
  SQLLEN index_ind = SQL_NTS, table_ind = SQL_NTS, count_ind = 0;
  SQLINTEGER count = 0;
  vyr::odbc::CliCursor statement;
  SQLRETURN r = statement.allocateOn(inst, inst->autonomous);
  if (SQL_SUCCEEDED(r))
    r = statement.prepareStatementText(
        u"SELECT  COUNT(*) FROM systables tab, sysindexes idx WHERE tab.tabid = idx.tabid AND idxname = LOWER(?) "
        u"AND tabname = LOWER(?) ");
  if (SQL_SUCCEEDED(r))
    r = statement.bindParameterTo(1, SQL_C_WCHAR, SQL_WVARCHAR, kBoundNameUnits - 1, 0, index_name,
                                  sizeof index_name, &index_ind);
  if (SQL_SUCCEEDED(r))
    r = statement.bindParameterTo(2, SQL_C_WCHAR, SQL_WVARCHAR, kBoundNameUnits - 1, 0, table_name,
                                  sizeof table_name, &table_ind);
  if (SQL_SUCCEEDED(r)) r = statement.bindColumnTo(1, SQL_C_SLONG, &count, sizeof count, &count_ind);
  if (SQL_SUCCEEDED(r)) r = statement.executeBound();
  if (SQL_SUCCEEDED(r)) {
    r = statement.fetchRow();
    if (r == SQL_NO_DATA) r = SQL_SUCCESS;
  }
  if (!SQL_SUCCEEDED(r)) {
    vyr::common::CursorError record;
    read_error(statement, inst->autonomous, &record);
    db_cli_set_instance_xerr(inst, record);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_index_exists: %d, %U\ndb_index_exists: %U\n",
                     int(record.native), vyr::core::widen(record.sqlstate).c_str(), record.message.c_str());
    statement.close();
    vyr::odbc::cli_end_transaction(inst->autonomous, false);
    return QO_DB_IO_ERROR;
  }
  statement.close();
  if (count_ind == SQL_NULL_DATA || count <= 0) {
    vyr::odbc::cli_end_transaction(inst->autonomous, true);
    return QO_INDEX_NOEXIST;
  }
  vyr::odbc::cli_end_transaction(inst->autonomous, true);
  return 0;
}

}  // namespace vyr::informix
