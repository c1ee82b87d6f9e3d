/*
 * Turns typed values into bound parameters, runs a call statement and brings back the first column
 * of its row. Both runners share one prepare-and-bind step and differ in how they end:
 * db_call_routine works on the autonomous connection and hands its cursor to db_routine_finish,
 * which closes it or rolls back, while db_run_routine takes the connection's role from its caller
 * and ends no transaction. Inputs bind by position, so they must stand in the order of the
 * routine's parameters. On failure the cursor's last error becomes the instance's extended error.
 */
#include "shared_state/ifx_routine_calls.h"

#include <algorithm>

#include "catalog/ifx_names.h"
#include "catalog/ifx_time.h"
#include "connection/ifx_cli_profile.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_session.h"

namespace vyr::informix {

RoutineValue routine_int(int64_t v, bool null) { return {DB_CT_INTEGER, v, u"", null}; }
RoutineValue routine_bigint(int64_t v) { return {DB_CT_INT64, v, u"", false}; }
RoutineValue routine_narrow(std::u16string v) { return {DB_CT_STRING, 0, std::move(v), false}; }
RoutineValue routine_wide(std::u16string v) { return {DB_CT_NSTRING, 0, std::move(v), false}; }
RoutineValue routine_time(int64_t seconds) { return {DB_CT_DATE, seconds, u"", false}; }
// A double travels in `real`; `number` stays 0 and is not read when this type is bound.
RoutineValue routine_double(double v, bool null) { return {DB_CT_DOUBLE, 0, u"", null, v}; }

// `markers` must equal the number of inputs bound later: 2 gives (?,?) and 0 an empty pair of
// parentheses.
std::u16string db_routine_call_text(const DB_INSTANCE* inst, std::u16string_view name, int markers) {
  std::u16string sql = u"{call " + db_make_vyr_object_name(inst, name, false) + u" (";
  for (int i = 0; i < markers; ++i) sql += i ? u",?" : u"?";
  return sql + u")}";
}

// For example -20051 comes back as -51, while -20000 and -20999 lie just outside the range and
// pass unchanged.
int db_routine_code(int32_t answer) {
  if (answer >= -20998 && answer <= -20001) return answer + 20000;
  return answer;
}

int db_routine_finish(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor, int rc) {
  // A close that fails after a good call is a failure too, so the caller does not take an
  // uncommitted write for done.
  if (rc == 0) return cursor.closeStatement(true) == 0 ? 0 : QO_DB_IO_ERROR;
  // A function that answered no row failed.
  if (rc == QO_NO_MORE_ROWS) rc = QO_DB_IO_ERROR;
  // Taken before the rollback and the close, which may leave diagnostics of their own.
  db_cli_set_instance_xerr(inst, cursor.lastError());
  // The failure stays the extended error, whatever the rollback says.
  const DB_XERR kept = inst->common.xerr;
  (void)vyr::odbc::cli_end_transaction(inst->autonomous, false);
  (void)cursor.closeStatement(true);
  inst->common.xerr = kept;
  return rc;
}

namespace {

// Prepares the call on the connection of `role` and binds its inputs.
int prepare_and_bind(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor, std::u16string_view sql,
                     const std::vector<RoutineValue>& inputs, bool result, int32_t role) {
  std::vector<int32_t> pairs;
  for (const RoutineValue& v : inputs) {
    // Text sizes count a terminator and at least one character: an empty text gives 2, "abc" gives
    // 4.
    const int32_t size = v.type == DB_CT_INT64 || v.type == DB_CT_DOUBLE ? 8
                         : v.type == DB_CT_INTEGER                       ? 4
                         : v.type == DB_CT_DATE                          ? 16
                                                                         : int32_t(std::max<size_t>(v.text.size(), 1) + 1);
    pairs.push_back(v.type);
    pairs.push_back(size);
  }
  int rc = cursor.prepareParamsKind(inst, nullptr, sql, int16_t(inputs.size()), pairs.data(), result, role);
  for (size_t i = 0; i < inputs.size() && rc == 0; ++i) {
    const RoutineValue& v = inputs[i];
    // Markers count from 1, so inputs[0] binds to marker 1; the loop stops at the first bind that
    // fails.
    const int marker = int(i + 1);
    const int null = v.null ? 1 : 0;
    if (v.type == DB_CT_INT64) rc = cursor.setInt64(marker, null, v.number);
    else if (v.type == DB_CT_INTEGER) rc = cursor.setInt(marker, null, static_cast<int32_t>(v.number));
    else if (v.type == DB_CT_DOUBLE) rc = cursor.setDouble(marker, null, v.real);
    else if (v.type == DB_CT_NSTRING) rc = cursor.setWString(marker, null, v.text.c_str());
    else if (v.type == DB_CT_STRING) rc = cursor.setString(marker, null, vyr::core::narrow(v.text).c_str());
    else {
      const SQL_TIMESTAMP_STRUCT ts = vyr::cli::db_seconds_timestamp(v.number);
      rc = cursor.setDate(marker, null, &ts);
    }
  }
  return rc;
}

}  // namespace

int db_call_routine(DB_INSTANCE* inst, std::u16string_view sql, const std::vector<RoutineValue>& inputs,
                    RoutineRow* answer) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::odbc::CliCursor cursor;
  int rc = prepare_and_bind(inst, cursor, sql, inputs, answer != nullptr, vyr::odbc::kCursorAutonomous);
  if (rc == 0) rc = answer ? cursor.executeQuery() : cursor.execute();
  // A procedure has no row to give, and without this db_routine_finish would take that for a
  // failure and roll its work back.
  if (!answer && rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc == 0 && answer) {
    int ind = 0;
    int32_t code = 0;
    rc = cursor.getInt(1, &ind, &code);
    // Filled even when getInt fails, so the row means something only with a return of 0; a failed
    // prepare or execution leaves it untouched.
    answer->code_null = ind != 0;
    answer->code = ind ? 0 : code;
  }
  return db_routine_finish(inst, cursor, rc);
}

// Nothing is committed or rolled back here, also after a failure: the caller owns the transaction
// and must end it.
int db_run_routine(DB_INSTANCE* inst, std::u16string_view sql, const std::vector<RoutineValue>& inputs, int32_t role,
                   int32_t* answer, std::string* sqlstate) {
  if (!inst || !answer) return QO_INVALID_POINTER;
  *answer = 0;
  if (sqlstate) sqlstate->clear();
  vyr::odbc::CliCursor cursor;
  int rc = prepare_and_bind(inst, cursor, sql, inputs, true, role);
  if (rc == 0) rc = cursor.executeQuery();
  int ind = 0;
  if (rc == 0) rc = cursor.getInt(1, &ind, answer);
  if (rc == 0) {
    if (ind) *answer = 0;
    return 0;
  }
  // A function that answered no row failed.
  if (rc == QO_NO_MORE_ROWS) rc = QO_DB_IO_ERROR;
  db_cli_set_instance_xerr(inst, cursor.lastError());
  if (sqlstate) *sqlstate = cursor.lastError().sqlstate;
  return rc;
}

}  // namespace vyr::informix
