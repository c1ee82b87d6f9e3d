/*
 * Builds and runs calls of the engine's procedures, whose last two parameters are always an output
 * code and an output message. The primary_ helpers wrap the inputs, db_primary_call_text writes
 * the statement, and db_primary_procedure binds, executes and turns both kinds of failure, of the
 * statement and of the procedure, into a return code.
 */
#include "catalog/db2_primary_procs.h"

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

PrimaryProcValue primary_int(int64_t v, bool null) { return {DB_CT_INTEGER, v, 0, u"", 4, null}; }
PrimaryProcValue primary_bigint(int64_t v, bool null) { return {DB_CT_INT64, v, 0, u"", 8, null}; }
PrimaryProcValue primary_double(double v, bool null) { return {DB_CT_DOUBLE, 0, v, u"", 8, null}; }
PrimaryProcValue primary_text(std::u16string v, int32_t size, bool null) {
  return {DB_CT_NSTRING, 0, 0, std::move(v), size, null};
}

// The count must include the two outputs, so a procedure with one input needs 3 and gets
// "(?,?,?)".
std::u16string db_primary_call_text(const char16_t* procedure, int markers) {
  std::u16string sql = u"call " + db_make_vyr_object_name(procedure) + u" (";
  for (int i = 0; i < markers; ++i) sql += i ? u",?" : u"?";
  return sql + u")";
}

int db_primary_procedure(DB_INSTANCE* inst, const char16_t* procedure, const std::u16string& sql,
                         const std::vector<PrimaryProcValue>& inputs, PrimaryProcAnswer* answer) {
  using vyr::common::CursorParam;
  using vyr::common::ParamDirection;
  PrimaryProcAnswer local;
  PrimaryProcAnswer& a = answer ? *answer : local;
  // Clears a reused answer, so no code, message or SQLSTATE of an earlier call survives.
  a = PrimaryProcAnswer{};
  std::vector<CursorParam> params;
  for (const PrimaryProcValue& v : inputs) params.push_back({v.type, v.size, ParamDirection::kInput});
  params.push_back({DB_CT_INTEGER, 4, ParamDirection::kOutput});
  params.push_back({DB_CT_NSTRING, 1024, ParamDirection::kOutput});
  vyr::odbc::CliCursor st;
  int rc = st.prepareCall(inst, nullptr, sql, params, false, vyr::common::CursorRole::kPrimary);
  // Markers count from 1 and follow the order of the inputs; the first bind that fails ends the
  // loop and skips the execute.
  for (size_t i = 0; i < inputs.size() && rc == 0; ++i) {
    const PrimaryProcValue& v = inputs[i];
    const int marker = int(i + 1);
    if (v.type == DB_CT_INTEGER) rc = st.setInt(marker, v.null, int32_t(v.number));
    else if (v.type == DB_CT_INT64) rc = st.setInt64(marker, v.null, v.number);
    else if (v.type == DB_CT_DOUBLE) rc = st.setDouble(marker, v.null, v.real);
    else rc = st.setWString(marker, v.null, v.text.c_str());
  }
  if (rc == 0) rc = st.execute();
  // A call need not produce a row, so this result counts as success and the outputs are still
  // read.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) {
    a.sqlstate = vyr::core::widen(st.lastError().sqlstate);
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  // The outputs follow the inputs: with three inputs the code is marker 4 and the message marker
  // 5.
  const int code_marker = int(inputs.size()) + 1;
  bool null = false;
  (void)st.getParamInt(code_marker, &a.code, &null);
  // A NULL code means success, just as 0 does.
  if (null) a.code = 0;
  // Room for the 1024 characters declared for the output, plus the terminator.
  VYRWCHAR message[1025] = {};
  (void)st.getParamWString(code_marker + 1, message, sizeof message / sizeof *message);
  a.message = message;
  // The message is already in the answer here, so a caller can read it after a success too.
  if (a.code == 0) return 0;
  DB_CLI_ERROR record{};
  return db_cli_set_proc_error(inst, &record, a.code, message, procedure);
}

}  // namespace vyr::db2
