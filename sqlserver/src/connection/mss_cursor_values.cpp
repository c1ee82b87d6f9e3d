#include "connection/mss_cursor_values.h"

#include "connection/mss_errors.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

int db_cursor_prepare(vyr::odbc::CliCursor& cursor, DB_INSTANCE* inst, std::u16string_view sql,
                      std::span<const vyr::common::CursorParam> params, bool print) {
  if (!inst->primary) return QO_DB_CONNECTION_LOST;
  int rc = cursor.prepareWithParams(inst, nullptr, sql, params, vyr::common::CursorRole::kPrimaryDefault);
  if (rc == 0) return 0;
  // The cursor makes only a DBMS or a syntax error of a prepare the extended error; the
  // callers here read the extended error of every refusal the DBMS gave.
  const vyr::common::CursorError& e = cursor.lastError();
  if (rc != QO_DB_IO_ERROR && rc != QO_SQL_SYNTAX_ERROR && e.code == rc && e.sqlstate[0] && cursor.statement()) {
    DB_ODBC_ERROR block;
    db_odbc_get_error(inst, SQL_HANDLE_STMT, cursor.statement(), inst->primary, &block, nullptr);
    db_instance_set_dbms_error(inst, block);
  }
  if (print) db_cursor_print_failed(inst, sql);
  return rc;
}

void db_cursor_print_failed(DB_INSTANCE* inst, std::u16string_view sql) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL Stmt: <%U>\n", std::u16string(sql).c_str());
}

}  // namespace vyr::sqlserver
