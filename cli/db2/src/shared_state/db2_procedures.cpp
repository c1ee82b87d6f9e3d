/*
 * Runs a stored procedure through a CLI cursor and turns its result code and message into a
 * product code and an extended error. The proc_ helpers build typed inputs, and db_call_procedure
 * declares the markers, binds and executes each input set, reads the outputs and then decides on
 * commit or rollback. That decision depends on the call's order and on who owns the unit of work.
 * The instance's extended error is shared state, so it is saved around rollbacks that could
 * overwrite it.
 */
#include "shared_state/db2_procedures.h"

#include <algorithm>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_cli_profile.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_time.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_session.h"

namespace vyr::db2 {

// The number is held in 64 bits and cut to 32 when bound, so it must fit an INTEGER.
Db2ProcValue proc_int(int64_t v, bool null) { return {DB_CT_INTEGER, v, u"", null}; }
Db2ProcValue proc_bigint(int64_t v, bool null) { return {DB_CT_INT64, v, u"", null}; }
Db2ProcValue proc_double(double v, bool null) {
  Db2ProcValue value{DB_CT_DOUBLE, 0, u"", null};
  value.real = v;
  return value;
}
Db2ProcValue proc_wide(std::u16string v) { return {DB_CT_NSTRING, 0, std::move(v), false}; }
Db2ProcValue proc_narrow(std::u16string v) { return {DB_CT_STRING, 0, std::move(v), false}; }
Db2ProcValue proc_timestamp(int64_t seconds) { return {DB_CT_DATE, seconds, u"", false}; }

// The marker count covers outputs, code and message as well as inputs; 3 gives "(?,?,?)" after the
// name.
std::u16string db_call_text(const char16_t* name, int markers) {
  std::u16string sql = u"call " + db_make_vyr_object_name(name) + u" (";
  for (int i = 0; i < markers; ++i) sql += i ? u",?" : u"?";
  return sql + u")";
}

namespace {

// Without an autonomous connection nothing is attempted. A failed end is recorded on the instance
// and always returned as QO_DB_IO_ERROR.
int end_autonomous(DB_INSTANCE* inst, bool commit) {
  if (!inst || !inst->autonomous) return QO_INVALID_POINTER;
  const SQLRETURN r = vyr::odbc::cli_end_transaction(inst->autonomous, commit);
  if (SQL_SUCCEEDED(r)) return 0;
  (void)db2_cli_profile().diagnose(inst, nullptr, SQL_HANDLE_DBC, inst->autonomous, inst->autonomous,
                                   vyr::odbc::kReportAlways, nullptr);
  return QO_DB_IO_ERROR;
}

}  // namespace

int db_autonomous_commit(DB_INSTANCE* inst) { return end_autonomous(inst, true); }
int db_autonomous_rollback(DB_INSTANCE* inst) { return end_autonomous(inst, false); }

int db_procedure_failed(DB_INSTANCE* inst, const char16_t* procedure, int32_t code, const std::u16string& message,
                        bool roll_back) {
  DB_CLI_ERROR record{};
  const int rc = db_cli_set_proc_error(inst, &record, code, message.c_str(), procedure);
  if (roll_back) {
    // The procedure's error is what the caller reads, whatever the rollback says.
    const DB_XERR kept = inst->common.xerr;
    (void)db_autonomous_rollback(inst);
    // A failing rollback records its own diagnostics, so the procedure's error is put back over
    // them.
    inst->common.xerr = kept;
  }
  return rc;
}

int db_call_procedure(DB_INSTANCE* inst, const Db2ProcCall& call, Db2ProcAnswer* answer, bool mapped) {
  if (!inst) return QO_INVALID_POINTER;
  Db2ProcAnswer local;
  Db2ProcAnswer& a = answer ? *answer : local;
  // A reused answer is reset, so values of an earlier call cannot be taken for this one's.
  a = Db2ProcAnswer{};
  if (call.clears_error) db_instance_xerr_clear(inst);
  using vyr::common::CursorParam;
  using vyr::common::ParamDirection;
  // Marker order is fixed: inputs, BIGINT outputs, INTEGER outputs, the optional text, the code,
  // the message. The reads below compute their positions from the same order, so both must change
  // together.
  std::vector<CursorParam> params;
  for (size_t i = 0; i < call.inputs.size(); ++i) {
    const Db2ProcValue& v = call.inputs[i];
    // A text is declared as wide as the widest value any execution sends.
    size_t width = std::max<size_t>(v.text.size(), 1);
    for (const auto& more : call.more_inputs)
      if (i < more.size()) width = std::max(width, more[i].text.size());
    // Only texts use the computed width; the 16 is the size of SQL_TIMESTAMP_STRUCT.
    const int32_t size = v.type == DB_CT_INT64 || v.type == DB_CT_DOUBLE ? 8
                         : v.type == DB_CT_INTEGER ? 4
                         : v.type == DB_CT_DATE    ? 16
                                                   : int32_t(width);
    params.push_back({v.type, size, ParamDirection::kInput});
  }
  for (int32_t i = 0; i < call.bigint_outputs; ++i) params.push_back({DB_CT_INT64, 8, ParamDirection::kOutput});
  for (int32_t i = 0; i < call.int_outputs; ++i) params.push_back({DB_CT_INTEGER, 4, ParamDirection::kOutput});
  if (call.text_output) params.push_back({DB_CT_STRING, call.text_output, ParamDirection::kOutput});
  params.push_back({DB_CT_INTEGER, 4, ParamDirection::kOutput});
  params.push_back({DB_CT_NSTRING, call.message_len, ParamDirection::kOutput});
  const bool caller_ends = call.in_caller_unit || call.held;
  // When the caller ends the unit of work, a rollback here would also undo the caller's earlier
  // statements.
  const bool never_roll_back = call.order == Db2CallOrder::kCommitFirstNoRollback || caller_ends;

  // The statement stays open until the unit of work is decided: its release commits the
  // autonomous connection.
  vyr::odbc::CliCursor own;
  vyr::odbc::CliCursor& st = call.held ? *call.held : own;
  // A failed prepare is not returned at once: rc skips the binding and the execute below and
  // reaches the same failure branch as they do.
  int rc = st.prepareCall(inst, nullptr, call.sql, params, false,
                          call.in_caller_unit ? vyr::common::CursorRole::kPrimaryDefault
                                              : vyr::common::CursorRole::kAutonomous);
  // With a commit-first order the commit comes after every execution; with kCheckFirst there is a
  // single one after the last.
  const bool commit_first = call.order != Db2CallOrder::kCheckFirst && !caller_ends;
  // Run 0 uses call.inputs and run n uses more_inputs[n - 1], so two further sets make three
  // executions of one prepared statement.
  for (size_t run = 0; run <= call.more_inputs.size(); ++run) {
    const std::vector<Db2ProcValue>& inputs = run == 0 ? call.inputs : call.more_inputs[run - 1];
    for (size_t i = 0; i < inputs.size() && rc == 0; ++i) {
      const Db2ProcValue& v = inputs[i];
      const int marker = int(i + 1);
      if (v.type == DB_CT_INT64) rc = st.setInt64(marker, v.null, v.number);
      else if (v.type == DB_CT_INTEGER) rc = st.setInt(marker, v.null, static_cast<int32_t>(v.number));
      else if (v.type == DB_CT_DOUBLE) rc = st.setDouble(marker, v.null, v.real);
      else if (v.type == DB_CT_NSTRING) rc = st.setWString(marker, v.null, v.text.c_str());
      else if (v.type == DB_CT_STRING) rc = st.setString(marker, v.null, vyr::core::narrow(v.text).c_str());
      else {
        // Whatever type is not matched above is bound as a timestamp.
        const SQL_TIMESTAMP_STRUCT ts = db_seconds_timestamp(v.number);
        rc = st.setDate(marker, v.null, &ts);
      }
    }
    if (rc == 0) rc = st.execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc != 0) {
      // On this path a.code is still 0, because an earlier execution with a non-zero code would
      // have returned. Callers such as db_generator_get_range rely on that to tell a failed
      // statement from a procedure's refusal.
      db_instance_set_cursor_xerr(inst, st.lastError());
      if (!never_roll_back) {
        const DB_XERR kept = inst->common.xerr;
        (void)db_autonomous_rollback(inst);
        inst->common.xerr = kept;
      }
      return rc;
    }
    // Output positions follow from this run's input count, so each further set needs as many
    // values, of the same types, as the first.
    const int first_output = int(inputs.size()) + 1;
    // The answer keeps only the latest execution's outputs; on_run is the way to see the others.
    a.outputs.clear();
    a.outputs_null.clear();
    for (int32_t i = 0; i < call.bigint_outputs; ++i) {
      int64_t v = 0;
      bool null = false;
      (void)st.getParamInt64(first_output + i, &v, &null);
      a.outputs.push_back(null ? 0 : v);
      a.outputs_null.push_back(null);
    }
    for (int32_t i = 0; i < call.int_outputs; ++i) {
      int32_t v = 0;
      bool null = false;
      (void)st.getParamInt(first_output + call.bigint_outputs + i, &v, &null);
      a.outputs.push_back(null ? 0 : v);
      a.outputs_null.push_back(null);
    }
    // With three inputs and two BIGINT outputs, the code is at marker 6 and the message at 7; a
    // text output moves both up by one.
    int code_marker = first_output + call.bigint_outputs + call.int_outputs;
    if (call.text_output) {
      VYRWCHAR text[256] = {};
      (void)st.getParamWString(code_marker, text, sizeof text / sizeof *text);
      a.text = text;
      ++code_marker;
    }
    int32_t code = 0;
    bool null = false;
    (void)st.getParamInt(code_marker, &code, &null);
    // Room for the default 1024 characters and the terminator.
    VYRWCHAR message[1025] = {};
    (void)st.getParamWString(code_marker + 1, message, sizeof message / sizeof *message);
    a.code_null = null;
    // A NULL code counts as success; code_null keeps the difference.
    a.code = null ? 0 : code;
    a.message = message;
    if (commit_first)
      if (int c = db_autonomous_commit(inst)) return c;
    if (a.code != 0) {
      // on_code takes precedence over both `mapped` and `map`, and its return value is final.
      if (call.on_code) return call.on_code(inst, a);
      if (!mapped) return a.code;
      // The code and message are recorded even under kDbmsError, where only the returned value is
      // replaced.
      const int product = db_procedure_failed(inst, call.procedure, a.code, a.message, !never_roll_back);
      return call.map == Db2CodeMap::kMapped ? product : QO_DB_IO_ERROR;
    }
    // Under kCheckFirst this comes before the commit, so a later execution that fails can still
    // roll back what was reported here.
    if (call.on_run) call.on_run(run, a);
  }
  return commit_first || caller_ends ? 0 : db_autonomous_commit(inst);
}

}  // namespace vyr::db2
