// The state and version writers of a CLI back-end: each a call of its installed
// procedure (the ODBC call escape over the procedure's qualified name), inside the
// caller's transaction or on a connection of its own. A procedure's own code r becomes
// the product code base - r; row counts tell a version gone or moved.
#include "vyr/cli/versioning/state_procedures.h"

#include <algorithm>
#include <string>
#include <vector>

#include "vyr/backend/registry.h"
#include "vyr/backend/state_rows.h"
#include "vyr/cli/versioning/state_writes.h"
#include "vyr/common/cursor.h"
#include "vyr/common/lineage_ids.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {


// Counts the first try as well, so a trim that keeps deadlocking sleeps four times, 8 seconds in
// all, before the error is answered.
constexpr int kTrimAttempts = 5;
constexpr int32_t kTrimPauseMs = 2000;
// A short group is filled up rather than given a shorter call, so the call text is the same for
// each group of one procedure.
constexpr int32_t kSlots = 8;  // ids per call of the procedures that take a list
// The flag sent for a state depends only on whether its closing_time is zero: zero is open, any
// other value is closed.
constexpr int32_t kClosed = 2, kOpen = 1;
constexpr int32_t kUniqueNameRule = 1, kGivenNameRule = 2;

// Plain int32_t copies of the directions, so that they fit in the spec arrays below. Those are
// flat triples of type, size and direction, one triple per parameter, in the order of the question
// marks.
constexpr int32_t kIn = int32_t(vyr::common::ParamDirection::kInput);
constexpr int32_t kInOut = int32_t(vyr::common::ParamDirection::kInputOutput);
constexpr int32_t kOut = int32_t(vyr::common::ParamDirection::kOutput);

// "{ call <admin db>.<owner>.<name> (?, ...) }", with "? =" before a return value.
std::u16string call_text(const StateProcedurePolicy& p, DB_INSTANCE* inst, const char16_t* name, int params, bool returns) {
  // With two parameters and a return value the text is "{ ? = call name (?, ?) }". The leading
  // mark is not counted in params, and without parameters the parentheses are left out altogether.
  std::u16string s = returns ? u"{ ? = call " : u"{ call ";
  s += p.admin_object(inst, name);
  for (int i = 0; i < params; ++i) s += i ? u", ?" : u" (?";
  if (params) s += u")";
  return s + u" }";
}

// Zero stays success whatever the base is. With a base of -100, an r of 3 would become -103.
int procedure_code(const StateProcedurePolicy& p, int32_t r) { return r == 0 ? 0 : p.procedure_code_base - r; }

// A procedure call that yields no rows ends with QO_NO_MORE_ROWS, which is its normal end. Use
// this only where an empty result means nothing; the child query in db_sp_versions_def_delete has
// to see that code itself.
int finished(int rc) { return rc == QO_NO_MORE_ROWS ? 0 : rc; }

// Both ways of creating a state share this body; edit picks the procedure and drops the open or
// closed flag. The id and lineage outputs are filled from the request before the call, so the
// early success for a state that already exists still answers with them.
int S_sp_states_def_insert(const StateProcedurePolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* st, bool edit, int64_t* new_id, int64_t* lineage,
                 int64_t* created) {
  if (!inst || !st || !new_id || !lineage || !created) return QO_INVALID_POINTER;
  *new_id = st->state_id;
  *lineage = st->lineage_name;
  // The procedure wants the parent state as a parameter of its own, and it is worked out from the
  // state's lineage. A failure here ends the request before any cursor is opened.
  int64_t parent = 0;
  if (int rc = vyr::common::db_lineage_parent(*st, &parent)) return rc;
  // In order: state id, owner, parent, lineage name (sent and read back), session id, open or
  // closed flag, creation time (read back). The flag is the sixth triple, elements 15 to 17, which
  // the edit form skips.
  const int32_t triples[] = {DB_CT_INT64, 8,  kIn, DB_CT_NSTRING, DB_STATE_OWNER_LEN, kIn, DB_CT_INT64, 8,  kIn,
                             DB_CT_INT64, 8,  kInOut, DB_CT_INTEGER, 4, kIn, DB_CT_INTEGER, 4,  kIn,
                             DB_CT_DATE,  16, kOut};
  // Also the position of the creation time, which comes last in both forms: parameter 6 for an
  // edit, 7 otherwise. Adding a parameter after it would break the read by count below.
  const int16_t count = edit ? 6 : 7;
  std::vector<int32_t> spec(triples, triples + 15);
  if (!edit) spec.insert(spec.end(), triples + 15, triples + 18);
  spec.insert(spec.end(), triples + 18, triples + 21);
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareCallWithDirections(
      inst, nullptr, call_text(p, inst, edit ? u"VYR_state_new_edit" : u"VYR_state_def_insert", count, false), count,
      spec.data(), vyr::odbc::kCursorAutonomous);
  if (rc == 0) rc = cursor.setInt64(1, 0, st->state_id);
  if (rc == 0) rc = cursor.setWString(2, 0, st->owner);
  if (rc == 0) rc = cursor.setInt64(3, 0, parent);
  if (rc == 0) rc = cursor.setInt64(4, 0, st->lineage_name);
  if (rc == 0) rc = cursor.setInt(5, 0, p.session_id(inst));
  // The flag takes position 6 only in the longer form; in an edit that position belongs to the
  // output time and must not be bound as an input.
  if (rc == 0 && !edit) rc = cursor.setInt(6, 0, st->closing_time != 0 ? kClosed : kOpen);
  if (rc == 0) rc = finished(cursor.execute());
  // The state is there already (a retried request): done.
  if (rc == QO_DB_IO_ERROR && common_state(inst)->xerr.dbms_code == p.duplicate_code) return 0;
  // Outputs are read only after a successful execute. Parameter 4 went in as the requested lineage
  // name and now holds what the procedure left there.
  SQL_TIMESTAMP_STRUCT ts{};
  if (rc == 0) rc = cursor.getParamInt64(4, lineage);
  if (rc == 0) rc = cursor.getParamDate(count, &ts);
  if (rc == 0) *created = p.seconds(ts);
  return rc;
}

// Calls a list procedure with the ids kSlots at a time (spare slots -1, state 0 left
// out); `leading` values go before each group. Each group on a cursor of its own, or all
// on `shared` (its connection, its transaction) when given.
int call_in_groups(const StateProcedurePolicy& p, DB_INSTANCE* inst, const char16_t* name, const std::vector<int64_t>& leading, const int64_t* ids,
                   int32_t count, bool returns, int32_t id_type, int32_t kind,
                   vyr::odbc::CliCursor* shared = nullptr) {
  // Zeros are dropped before grouping, so they use up no slots. If nothing remains, the loop does
  // not run and the answer is 0 without a call.
  std::vector<int64_t> list;
  for (int32_t i = 0; i < count; ++i)
    if (ids[i] != 0) list.push_back(ids[i]);
  // Ten ids make two calls: the first takes ids 0 to 7, the second takes ids 8 and 9 and six slots
  // of -1.
  for (size_t at = 0; at < list.size(); at += kSlots) {
    // Built in the same order as the values are bound below: the leading values first, then the
    // slots. The two must change together.
    std::vector<int32_t> spec;
    for (size_t i = 0; i < leading.size(); ++i) spec.insert(spec.end(), {DB_CT_INT64, 8, kIn});
    for (int32_t i = 0; i < kSlots; ++i) spec.insert(spec.end(), {id_type, id_type == DB_CT_INT64 ? 8 : 4, kIn});
    const int16_t params = int16_t(leading.size() + kSlots);
    // Lives for one group only, so without a shared cursor each group is finished with before the
    // next begins. A shared cursor is prepared anew for each group but stays open for the caller
    // to commit or roll back.
    vyr::odbc::CliCursor own;
    vyr::odbc::CliCursor& cursor = shared ? *shared : own;
    std::u16string sql = call_text(p, inst, name, params, returns);
    int rc = returns ? cursor.prepareCallReturningWithDirections(inst, nullptr, sql, params, spec.data(),
                                                                 kind)
                     : cursor.prepareCallWithDirections(inst, nullptr, sql, params, spec.data(), kind);
    // Parameter positions start at 1 and run on from the leading values into the slots; with two
    // leading values the first id lands at 3.
    int16_t index = 1;
    for (int64_t v : leading)
      if (rc == 0) rc = cursor.setInt64(index++, 0, v);
    for (int32_t i = 0; i < kSlots && rc == 0; ++i) {
      const int64_t id = at + size_t(i) < list.size() ? list[at + size_t(i)] : -1;
      rc = id_type == DB_CT_INT64 ? cursor.setInt64(index++, 0, id) : cursor.setInt(index++, 0, int32_t(id));
    }
    if (rc == 0) rc = finished(cursor.execute());
    // Stays 0 for a procedure without a return value, so the conversion below then leaves success
    // as it is.
    int32_t r = 0;
    if (rc == 0 && returns) rc = cursor.getReturnValue(&r);
    if (rc == 0) rc = procedure_code(p, r);
    // The first failing group ends the work, and later groups are not sent. Whether earlier groups
    // can still be undone depends on the cursor they ran on.
    if (rc != 0) return rc;
  }
  return 0;
}

// Passes no shared cursor, so the ids are not deleted as one unit: more than eight of them go in
// several separately finished calls. The trim needs all or nothing and therefore calls
// call_in_groups itself.
int db_sp_states_delete_batches(const StateProcedurePolicy& p, DB_INSTANCE* inst, const int64_t* ids, int32_t count) {
  // On a connection of its own, committed as the cursor goes: the deletes do not wait
  // in the primary's transaction.
  return call_in_groups(p, inst, u"VYR_state_def_delete", {}, ids, count, true, DB_CT_INT64, vyr::odbc::kCursorOwnTrans);
}

// A procedure of (high, low) without an answer, on the trim's cursor.
int call_high_low(const StateProcedurePolicy& p, DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor, const char16_t* name, int64_t high, int64_t low) {
  // Both parameters have the same type, so a swapped pair would go unnoticed by the compiler: high
  // is first here, while db_sp_states_def_trim_lineage takes low first.
  const int32_t spec[] = {DB_CT_INT64, 8, kIn, DB_CT_INT64, 8, kIn};
  int rc = cursor.prepareCallWithDirections(inst, nullptr, call_text(p, inst, name, 2, false), 2, spec,
                                            vyr::odbc::kCursorOwnTrans);
  if (rc != 0) {
    MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR, "DB_state_def_trim_states parse error.\n");
    return rc;
  }
  rc = cursor.setInt64(1, 0, high);
  if (rc == 0) rc = cursor.setInt64(2, 0, low);
  // The assignment inside the condition is meant: it keeps the execute result for the return and
  // logs only when that result is a failure.
  if (rc == 0 && (rc = finished(cursor.execute())) != 0)
    MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR, "DB_state_def_trim_states() Exec error \n");
  return rc;
}

// The three steps on one cursor, one transaction of its connection: a failure rolls all
// of them back (the first failure's error kept), success commits them before answering.
int state_def_trim_states(const StateProcedurePolicy& p, DB_INSTANCE* inst, const int64_t* ids, int32_t count, int64_t low, int64_t high) {
  vyr::odbc::CliCursor cursor;
  // Each step runs only if the one before it succeeded, so the order of these calls is the order
  // of the work: prepare, delete the states, then trim the lineage.
  int rc = call_high_low(p, inst, cursor, u"VYR_state_trim_pre_delete", high, low);
  // Handing over the cursor is what keeps all groups of the delete in the same transaction as the
  // steps around it.
  if (rc == 0) rc = call_in_groups(p, inst, u"VYR_state_def_delete", {}, ids, count, true, DB_CT_INT64, vyr::odbc::kCursorOwnTrans,
                                   &cursor);
  if (rc == 0) rc = call_high_low(p, inst, cursor, u"VYR_state_def_trim_states", high, low);
  if (rc == 0) return cursor.commit();
  // The rollback may write its own outcome into the connection's error record. The copy is put
  // back afterwards because the retry loop reads dbms_code there to recognise a deadlock.
  const DB_XERR kept = common_state(inst)->xerr;
  cursor.rollback();
  common_state(inst)->xerr = kept;
  return rc;
}

// A version procedure of texts whose row count the caller reads.
int call_counting(const StateProcedurePolicy& p, DB_INSTANCE* inst, const char16_t* name, const std::vector<const VYRWCHAR*>& texts,
                  const std::vector<int32_t>& sizes, int32_t kind, int32_t* rows, int32_t* returned, int64_t new_state = -1,
                  int64_t old_state = -1) {
  std::vector<int32_t> spec;
  // A new_state of -1 means the procedure takes no states, so -1 cannot be passed as a real state.
  // Otherwise the new state goes before the texts and the old state after them.
  const bool states = new_state != -1;
  if (states) spec.insert(spec.end(), {DB_CT_INT64, 8, kIn});
  // sizes and texts run in parallel: one entry in each per text, in the same order, since one
  // declares the parameters and the other binds them.
  for (int32_t size : sizes) spec.insert(spec.end(), {DB_CT_NSTRING, size, kIn});
  if (states) spec.insert(spec.end(), {DB_CT_INT64, 8, kIn});
  // Three numbers per parameter: two states and two texts give 12 numbers, hence 4 parameters.
  const int16_t params = int16_t(spec.size() / 3);
  vyr::odbc::CliCursor cursor;
  std::u16string sql = call_text(p, inst, name, params, returned != nullptr);
  // A null returned selects the call form without a return value, matching the text built above.
  int rc = returned ? cursor.prepareCallReturningWithDirections(inst, nullptr, sql, params, spec.data(),
                                                                kind)
                    : cursor.prepareCallWithDirections(inst, nullptr, sql, params, spec.data(), kind);
  int16_t index = 1;
  if (rc == 0 && states) rc = cursor.setInt64(index++, 0, new_state);
  for (const VYRWCHAR* t : texts)
    if (rc == 0) rc = cursor.setWString(index++, 0, t);
  if (rc == 0 && states) rc = cursor.setInt64(index++, 0, old_state);
  *rows = 0;
  // An execute that ends without rows is still a success here; it is the count in rows that tells
  // the caller whether anything was changed.
  if (rc == 0) rc = finished(cursor.executeCount(rows));
  if (rc == 0 && returned) rc = cursor.getReturnValue(returned);
  return rc;
}

// One rename procedure: (new name, old name, owner), its rows counted.
int db_sp_versions_rename_call(const StateProcedurePolicy& p, DB_INSTANCE* inst, const char16_t* procedure, const VYRWCHAR* owner,
                               const VYRWCHAR* old_name, const VYRWCHAR* new_name, int32_t* rows, int32_t* returned) {
  // The procedures take the new name first and the owner last, unlike this function's own argument
  // order.
  return call_counting(p, inst, procedure, {new_name, old_name, owner},
                       {DB_VERSION_NAME_LEN, DB_VERSION_NAME_LEN, DB_VERSION_OWNER_LEN}, vyr::odbc::kCursorOwnTrans, rows, returned);
}

// Where a catalogue write runs: in the caller's transaction when it asks, else on a
// connection of its own, committed as the cursor goes, so that the write is not left
// open on the primary after the answer.
int32_t catalogue_write_kind(int32_t in_transaction) {
  return in_transaction ? vyr::odbc::kCursorPrimaryDefault : vyr::odbc::kCursorOwnTrans;
}

// A name taken is the product's code: 2627 from the procedure's insert or update, or the
// procedure's own refusal of it (RAISERROR, 50000, "... already exists."), which it
// raises in place of the duplicate it caught.
int name_taken(const StateProcedurePolicy& p, DB_INSTANCE* inst, int rc) {
  // Success and the other product codes pass through untouched, so the result of a call can be
  // wrapped directly.
  if (rc != QO_DB_IO_ERROR) return rc;
  const DB_XERR& x = common_state(inst)->xerr;
  // The raised code alone is not enough, since a procedure can raise it for other refusals; the
  // message must also contain the expected text.
  const bool raised = x.dbms_code == p.raised_code &&
                      vyr::core::wstr(x.message).find(p.exists_text) != std::u16string::npos;
  if (x.dbms_code != p.duplicate_code && !raised) return rc;
  // The refusal is now an ordinary answer with its own code, so the database error behind it is
  // not left in the record.
  vyr_xerr_clear(&common_state(inst)->xerr);
  return QO_VERSION_EXISTS;
}

}  // namespace

int db_sp_states_def_insert(const StateProcedurePolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t* new_id, int64_t* lineage_name,
                            int64_t* creation_time) {
  return S_sp_states_def_insert(p, inst, state, false, new_id, lineage_name, creation_time);
}

int db_sp_states_new_edit(const StateProcedurePolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t* new_id, int64_t* lineage_name,
                          int64_t* creation_time) {
  return S_sp_states_def_insert(p, inst, state, true, new_id, lineage_name, creation_time);
}

// Sends only whether the state is closed, not the time the caller holds. The time comes back
// through the third parameter, and closing_time is written only when every step succeeded.
int db_sp_states_def_update(const StateProcedurePolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t* closing_time) {
  if (!inst || !state || !closing_time) return QO_INVALID_POINTER;
  const int32_t spec[] = {DB_CT_INT64, 8, kIn, DB_CT_INTEGER, 4, kIn, DB_CT_DATE, 16, kOut};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareCallWithDirections(inst, nullptr, call_text(p, inst, u"VYR_state_def_update", 3, false), 3,
                                            spec, vyr::odbc::kCursorAutonomous);
  if (rc == 0) rc = cursor.setInt64(1, 0, state->state_id);
  if (rc == 0) rc = cursor.setInt(2, 0, state->closing_time != 0 ? kClosed : kOpen);
  if (rc == 0) rc = finished(cursor.execute());
  SQL_TIMESTAMP_STRUCT ts{};
  if (rc == 0) rc = cursor.getParamDate(3, &ts);
  if (rc == 0) *closing_time = p.seconds(ts);
  return rc;
}

// A null list is accepted with a count of 0, and then no procedure is called.
int db_sp_states_def_delete(const StateProcedurePolicy& p, DB_INSTANCE* inst, const int64_t* state_ids, int32_t count) {
  if (!inst || (count > 0 && !state_ids)) return QO_INVALID_POINTER;
  return db_sp_states_delete_batches(p, inst, state_ids, count);
}

// Repeats the whole trim after a deadlock. That is possible because a failed attempt has been
// rolled back in full, so the next one starts from the same rows.
int db_sp_states_def_trim_lineage(const StateProcedurePolicy& p, DB_INSTANCE* inst, const int64_t* state_ids, int32_t count, int64_t low,
                                  int64_t high) {
  if (!inst || (count > 0 && !state_ids)) return QO_INVALID_POINTER;
  int rc = 0;
  for (int attempt = 1; attempt <= kTrimAttempts; ++attempt) {
    rc = state_def_trim_states(p, inst, state_ids, count, low, high);
    if (rc == 0) return 0;
    // Any error other than a deadlock ends the loop at once, and so does the last attempt, which
    // would otherwise sleep for nothing.
    if (common_state(inst)->xerr.dbms_code != p.deadlock_code || attempt == kTrimAttempts) break;
    p.sleep(inst, kTrimPauseMs);
  }
  MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR, "DB_sp_states_def_trim_lineage, VYR error: %d DBMS Error: %d  %U\n",
                   rc, common_state(inst)->xerr.dbms_code, common_state(inst)->xerr.message);
  return rc;
}

// The high state and the lineage name go before the ids in each group, ten parameters in all. The
// work runs in the caller's transaction, so it is kept or undone with the rest of the save.
int db_sp_del_mvtables_mod_base_save(const StateProcedurePolicy& p, DB_INSTANCE* inst, const int32_t* registration_ids, int32_t count, int64_t high,
                                     int64_t lineage_name) {
  if (!inst || (count > 0 && !registration_ids)) return QO_INVALID_POINTER;
  // Widened because call_in_groups takes 64-bit ids; they are narrowed again when bound as
  // integers, without loss. The max turns a negative count into an empty list instead of an
  // invalid range.
  std::vector<int64_t> ids(registration_ids, registration_ids + std::max(count, 0));
  return call_in_groups(p, inst, u"VYR_mvmodified_table_del_base_save", {high, lineage_name}, ids.data(), count, false,
                        DB_CT_INTEGER, vyr::odbc::kCursorPrimaryDefault);
}

// A table marked changed in a state; a mark already there is the same.
int db_registered_table_mark_modified(const StateProcedurePolicy& p, DB_INSTANCE* inst, const DB_REGINFO* registration, const DB_STATE_INFO* state) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  // Without a state there is nothing to mark, which counts as success.
  if (!state) return 0;
  const int32_t spec[] = {DB_CT_INTEGER, 4, kIn, DB_CT_INT64, 8, kIn};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareCallWithDirections(inst, nullptr, call_text(p, inst, u"VYR_mvmodified_table_insert", 2, false), 2,
                                            spec, vyr::odbc::kCursorPrimaryDefault);
  if (rc == 0) rc = cursor.setInt(1, 0, registration->registration_id);
  if (rc == 0) rc = cursor.setInt64(2, 0, state->state_id);
  if (rc == 0) rc = finished(cursor.execute());
  return rc == QO_DB_IO_ERROR && common_state(inst)->xerr.dbms_code == p.duplicate_code ? 0 : rc;
}

// With unique_name set, the procedure is told to apply its unique name rule, and the name it
// settled on comes back through out_name. A caller that does not need the name may pass null.
int db_sp_versions_def_insert(const StateProcedurePolicy& p, DB_INSTANCE* inst, const DB_VERSION_INFO* version, int32_t unique_name,
                              VYRWCHAR* out_name, int32_t in_transaction) {
  if (!inst || !version) return QO_INVALID_POINTER;
  // Eleven parameters, with the name first as both input and output. The return value is not among
  // them; it is fetched separately after the execute.
  const int32_t spec[] = {DB_CT_NSTRING, DB_VERSION_NAME_LEN,  kInOut, DB_CT_NSTRING, DB_VERSION_OWNER_LEN, kIn,
                          DB_CT_INTEGER, 4,                    kIn,    DB_CT_INTEGER, 4,                    kIn,
                          DB_CT_INT64,   8,                    kIn,    DB_CT_NSTRING, DB_VERSION_DESCRIPTION_LEN, kIn,
                          DB_CT_NSTRING, DB_VERSION_NAME_LEN,  kIn,    DB_CT_NSTRING, DB_VERSION_OWNER_LEN, kIn,
                          DB_CT_INTEGER, 4,                    kIn,    DB_CT_DATE,    16,                   kIn,
                          DB_CT_INTEGER, 4,                    kIn};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareCallReturningWithDirections(inst, nullptr, call_text(p, inst, u"VYR_versions_def_insert", 11, true),
                                                     11, spec, catalogue_write_kind(in_transaction));
  const SQL_TIMESTAMP_STRUCT created = p.timestamp(version->creation_time);
  if (rc == 0) rc = db_bind_version_row(&cursor, version, version->name, created);
  // Position 11 follows the columns of the version row, which the shared binder above fills in.
  if (rc == 0) rc = cursor.setInt(11, 0, unique_name ? kUniqueNameRule : kGivenNameRule);
  // Only the execute can meet a taken name, so the translation to QO_VERSION_EXISTS sits here,
  // before the return value is looked at.
  if (rc == 0) rc = name_taken(p, inst, finished(cursor.execute()));
  int32_t r = 0;
  if (rc == 0) rc = cursor.getReturnValue(&r);
  if (rc == 0) rc = procedure_code(p, r);
  if (rc == 0 && out_name) rc = cursor.getParamWString(1, out_name, DB_VERSION_NAME_LEN);
  return rc;
}

// Only the status and the description are sent as new values, along with the name and owner of the
// version. It runs on its own connection, so a rollback by the caller does not undo it.
int db_sp_versions_def_update(const StateProcedurePolicy& p, DB_INSTANCE* inst, const DB_VERSION_INFO* version) {
  if (!inst || !version) return QO_INVALID_POINTER;
  const int32_t spec[] = {DB_CT_INTEGER, 4,  kIn, DB_CT_NSTRING, DB_VERSION_DESCRIPTION_LEN, kIn,
                          DB_CT_NSTRING, DB_VERSION_NAME_LEN, kIn, DB_CT_NSTRING, DB_VERSION_OWNER_LEN, kIn};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareCallWithDirections(inst, nullptr, call_text(p, inst, u"VYR_versions_def_update", 4, false), 4,
                                            spec, vyr::odbc::kCursorOwnTrans);
  if (rc == 0) rc = cursor.setInt(1, 0, int32_t(version->status));
  if (rc == 0) rc = cursor.setWString(2, 0, version->description);
  if (rc == 0) rc = cursor.setWString(3, 0, version->name);
  if (rc == 0) rc = cursor.setWString(4, 0, version->owner);
  return rc == 0 ? finished(cursor.execute()) : rc;
}

int db_sp_versions_def_delete(const StateProcedurePolicy& p, DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* name) {
  if (!inst || !owner || !name) return QO_INVALID_POINTER;
  // A parent of other versions stays.
  const int32_t pairs[] = {DB_CT_NSTRING, DB_VERSION_NAME_LEN, DB_CT_NSTRING, DB_VERSION_OWNER_LEN};
  // Runs on the primary connection, so child versions that the caller has added but not yet
  // committed are seen too.
  vyr::odbc::CliCursor children;
  int rc = children.prepareParamsKind(inst, nullptr,
                                      u"SELECT version_id FROM " + p.admin_object(inst, u"VYR_versions") +
                                          u" WHERE parent_name = ? AND parent_owner = ?",
                                      2, pairs, true, vyr::odbc::kCursorPrimaryDefault);
  // The query wants the name before the owner, while the delete procedure below wants the owner
  // first.
  if (rc == 0) rc = children.setWString(1, 0, name);
  if (rc == 0) rc = children.setWString(2, 0, owner);
  if (rc == 0) rc = children.execute();
  // Here a plain success means a row was found, so a child exists. QO_NO_MORE_ROWS is the result
  // that lets the delete go on; anything else is a real error.
  if (rc == 0) return QO_VERSION_HAS_CHILDREN;
  if (rc != QO_NO_MORE_ROWS) return rc;
  int32_t rows = 0, returned = 0;
  rc = call_counting(p, inst, u"VYR_versions_def_delete", {owner, name}, {DB_VERSION_OWNER_LEN, DB_VERSION_NAME_LEN},
                     vyr::odbc::kCursorOwnTrans, &rows, &returned);
  return rc != 0 ? rc : returned;
}

// Done in two steps: the version's own row first, then the rows of versions that name it as their
// parent.
int db_sp_versions_def_rename(const StateProcedurePolicy& p, DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* old_name,
                              const VYRWCHAR* new_name) {
  if (!inst || !owner || !old_name || !new_name) return QO_INVALID_POINTER;
  int32_t rows = 0, returned = 0;
  // Each call on a connection of its own, committed as its cursor goes: a taken name
  // fails that call only.
  int rc = name_taken(p, inst, db_sp_versions_rename_call(p, inst, u"VYR_versions_def_rename", owner, old_name, new_name,
                                                       &rows, &returned));
  if (rc == 0 && returned != 0) return returned;
  // No error and no row changed means that no version had the old name and owner. This has to be
  // tested before the second call, which reuses rows.
  if (rc == 0 && rows == 0) return QO_VERSION_NOEXIST;
  // The count of this call is not tested, since a version without children rightly changes no
  // rows.
  if (rc == 0)
    rc = db_sp_versions_rename_call(p, inst, u"VYR_versions_def_rename_parent", owner, old_name, new_name, &rows, nullptr);
  return rc;
}

// Moves a version only if it is still at the state the caller last saw. For a move from state 40
// to 55, the call gets 55, the name, the owner and 40; if another connection has already moved it
// to 50, no row changes.
int db_sp_versions_def_change_state(const StateProcedurePolicy& p, DB_INSTANCE* inst, const DB_VERSION_INFO* version, int64_t new_state_id,
                                    int32_t in_transaction) {
  if (!inst || !version) return QO_INVALID_POINTER;
  int32_t rows = 0;
  int rc = call_counting(p, inst, u"VYR_versions_def_change_state", {version->name, version->owner},
                         {DB_VERSION_NAME_LEN, DB_VERSION_OWNER_LEN}, catalogue_write_kind(in_transaction), &rows,
                         nullptr, new_state_id, version->state_id);
  if (rc != 0 || rows != 0) return rc;
  // Nothing moved: the version is gone, or another connection moved it first.
  DB_VERSION_INFO now;
  // Tells the two cases apart: if the version can still be read, it was moved by someone else; if
  // not, the lookup's own code is the answer.
  rc = DB_version_get_by_name(inst, version->owner, version->name, &now);
  return rc == 0 ? QO_VERSION_HAS_MOVED : rc;
}

}  // namespace vyr::cli
