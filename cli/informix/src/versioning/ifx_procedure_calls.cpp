/*
 * Carries a versioning routine call from its prepared statement to the end of its unit of work.
 * The caller prepares the call, binds its values and hands the binding's result to
 * db_procedure_answer, which runs it and translates the returned code. db_procedure_end then takes
 * that same result and decides how the work finishes. Failures travel as a return code, with their
 * details in the instance's extended error.
 */
#include "versioning/ifx_procedure_calls.h"

#include "catalog/ifx_routine_result.h"
#include "connection/ifx_cli_profile.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_session.h"

namespace vyr::informix {

int db_procedure_prepare(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, const std::u16string& sql,
                         const std::vector<int32_t>& pairs, int32_t role) {
  // The pairs are flat, so four entries (type, size, type, size) declare two parameters.
  const int rc = c.prepareParamsKind(inst, nullptr, sql, int16_t(pairs.size() / 2), pairs.data(), true, role);
  if (rc != 0) db_cli_set_instance_xerr(inst, c.lastError());
  return rc == 0 ? 0 : QO_DB_IO_ERROR;
}

int db_procedure_run(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, int16_t code_column, int16_t message_column,
                     int32_t* code, VYRWCHAR* message, const char* what) {
  *code = 0;
  message[0] = 0;
  int rc = c.executeQuery();
  int null = 0;
  if (rc == 0) rc = c.getInt(code_column, &null, code);
  // An unreadable or NULL message only becomes empty text; the code alone decides the outcome.
  if (rc == 0 && (c.getWString(message_column, &null, message, kProcedureMessageLen) != 0 || null)) message[0] = 0;
  if (rc == 0) return 0;
  db_cli_set_instance_xerr(inst, c.lastError());
  const DB_XERR& x = inst->common.xerr;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: %d, %U\n", what, int(x.dbms_code), x.message);
  return QO_DB_IO_ERROR;
}

int db_procedure_mapped(DB_INSTANCE* inst, int32_t code, const VYRWCHAR* message, const std::u16string& label) {
  const int rc = db_routine_result(inst, code, label);
  // Must follow db_routine_result, whose second text it replaces; an empty message leaves that
  // text alone.
  if (rc != 0 && message[0]) vyr::core::wcopy(inst->common.xerr.text, DB_XERR_TEXT_LEN, vyr::core::wstr(message));
  return rc;
}

int db_procedure_answer(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, int rc, const std::u16string& label,
                        const char* what) {
  int32_t code = 0;
  VYRWCHAR message[kProcedureMessageLen] = {};
  if (rc == 0) rc = db_procedure_run(inst, c, 1, 2, &code, message, what);
  if (rc == 0 && code != 0) rc = db_procedure_mapped(inst, code, message, label);
  return rc;
}

int db_procedure_end(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, int rc, bool in_transaction) {
  // The close runs in both cases, but its failure counts only outside the caller's transaction.
  if (rc == 0) return c.closeStatement(true) == 0 || in_transaction ? 0 : QO_DB_IO_ERROR;
  // Copied first, since the rollback and the close may overwrite the extended error.
  const DB_XERR kept = inst->common.xerr;
  if (!in_transaction) (void)vyr::odbc::cli_end_transaction(inst->autonomous, false);
  (void)c.closeStatement(true);
  inst->common.xerr = kept;
  return rc;
}

}  // namespace vyr::informix
