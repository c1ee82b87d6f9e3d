// The state rows through the engine's routines insert_state, open_state, close_state,
// trim_state_lineage, new_edit_state, range_delete_ok and delete_state. A state change
// commits on the secondary connection by itself, so it stays whatever the user's
// transaction does; a trim's two calls and its deletions are one transaction there.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_time.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "versioning/ifx_procedure_calls.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/state_rows.h"
#include "vyr/common/lineage_ids.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {
namespace {

using Text = std::u16string;

constexpr int32_t kOpen = 1, kClosed = 2;
// States one delete_state call takes.
constexpr size_t kDeleteBatch = 100;
constexpr int32_t kTimeTextLen = 256;

Text routine(const DB_INSTANCE* inst, const char16_t* name) { return db_make_vyr_object_name(inst, name, false); }

Text markers(int n) {
  Text s;
  for (int i = 0; i < n; ++i) s += i ? u",?" : u"?";
  return s;
}

// The DBMS's "YYYY-MM-DD hh:mm:ss[.fffff]" in the server's local time as calendar
// seconds; a text that does not read so gives 0.
int64_t time_of_text(const char* text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6) return 0;
  SQL_TIMESTAMP_STRUCT ts{};
  ts.year = SQLSMALLINT(y), ts.month = SQLUSMALLINT(mo), ts.day = SQLUSMALLINT(d);
  ts.hour = SQLUSMALLINT(h), ts.minute = SQLUSMALLINT(mi), ts.second = SQLUSMALLINT(s);
  return db_timestamp_seconds(ts);
}

int read_time(vyr::odbc::CliCursor& c, int16_t column, int64_t* out) {
  char text[kTimeTextLen] = {};
  int null = 0;
  if (int rc = c.getString(column, &null, text, sizeof text)) return rc;
  *out = null ? 0 : time_of_text(text);
  return 0;
}

// One batch of ids, "12,9,4", for the routine's LIST literal: numbers only, never text.
std::string id_list(const std::vector<int64_t>& ids, size_t at, size_t end) {
  std::string s;
  for (size_t i = at; i < end; ++i) s += (i > at ? "," : "") + std::to_string(ids[i]);
  return s;
}

// Deletes the states in descending batches on `c` (its connection's role given). After
// each batch on the primary connection outside a user transaction the primary is
// committed; on the secondary the caller ends the transaction.
int S_sp_delete_state_list(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, const int64_t* state_ids, int32_t count,
                      int32_t role) {
  std::vector<int64_t> ids(state_ids, state_ids + count);
  std::sort(ids.begin(), ids.end(), std::greater<int64_t>());
  for (size_t at = 0; at < ids.size(); at += kDeleteBatch) {
    const size_t end = std::min(ids.size(), at + kDeleteBatch);
    const Text sql = u"EXECUTE FUNCTION " + routine(inst, u"delete_state") + u"('LIST{" +
                     vyr::core::widen(id_list(ids, at, end)) + u"}')";
    int rc = db_procedure_prepare(inst, c, sql, {}, role);
    rc = db_procedure_answer(inst, c, rc, u"vyr.delete_state", "S_sp_delete_state_list");
    if (rc != 0) return rc;
    if (role == vyr::odbc::kCursorPrimary) {
      c.close();
      if (!inst->user_trans_active && cli_profile().commit_primary(inst) != 0) return QO_DB_IO_ERROR;
    }
  }
  return 0;
}

// The trim's (high, low) call on the trim's cursor.
int trim_call(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, int64_t high, int64_t low) {
  int rc = db_procedure_prepare(inst, c, u"{call " + routine(inst, u"trim_state_lineage") + u"(?,?)}",
                                {DB_CT_INT64, 8, DB_CT_INT64, 8}, vyr::odbc::kCursorAutonomous);
  if (rc == 0) rc = c.setInt64(1, 0, high);
  if (rc == 0) rc = c.setInt64(2, 0, low);
  rc = db_procedure_answer(inst, c, rc, u"vyr.trim_state_lineage", "DB_sp_states_def_trim_lineage");
  return rc;
}

// insert_state and new_edit_state: the new state's id, lineage name and creation time.
struct NewState {
  int64_t id = 0, lineage = 0, created = 0;
};

int new_state(DB_INSTANCE* inst, const DB_STATE_INFO* st, bool edit, NewState* out) {
  int64_t parent = 0;
  if (int rc = vyr::common::db_lineage_parent(*st, &parent)) return rc;
  vyr::odbc::CliCursor c;
  const Text sql = edit ? u" {call " + routine(inst, u"new_edit_state") + u" (" + markers(4) + u")}"
                        : u" {call " + routine(inst, u"insert_state") + u"(" + markers(4) + u")}";
  const std::vector<int32_t> pairs =
      edit ? std::vector<int32_t>{DB_CT_NSTRING, DB_STATE_OWNER_LEN, DB_CT_INT64, 8, DB_CT_INT64, 8, DB_CT_INTEGER, 4}
           : std::vector<int32_t>{DB_CT_INT64, 8, DB_CT_INT64, 8, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4};
  int rc = db_procedure_prepare(inst, c, sql, pairs, vyr::odbc::kCursorAutonomous);
  int16_t i = 1;
  if (rc == 0 && edit) rc = c.setWString(i++, 0, st->owner);
  if (rc == 0) rc = c.setInt64(i++, 0, parent);
  if (rc == 0) rc = c.setInt64(i++, 0, st->lineage_name);
  if (rc == 0 && !edit) rc = c.setInt(i++, 0, st->closing_time != 0 ? kClosed : kOpen);
  if (rc == 0) rc = c.setInt(i++, 0, inst->vyr_id);
  // insert_state answers (code, message, id, lineage, time); new_edit_state (id,
  // lineage, time, code, message).
  const int16_t code_col = edit ? 4 : 1, message_col = edit ? 5 : 2, id_col = edit ? 1 : 3;
  int32_t code = 0;
  VYRWCHAR message[kProcedureMessageLen] = {};
  const char* what = edit ? "DB_sp_states_new_edit" : "DB_sp_states_def_insert";
  if (rc == 0) rc = db_procedure_run(inst, c, code_col, message_col, &code, message, what);
  if (rc == 0 && code != 0)
    rc = db_procedure_mapped(inst, code, message, edit ? u"new_edit_state" : u"vyr.insert_state");
  int null = 0;
  NewState got;
  if (rc == 0) rc = c.getInt64(id_col, &null, &got.id);
  if (rc == 0) rc = c.getInt64(int16_t(id_col + 1), &null, &got.lineage);
  if (rc == 0) rc = read_time(c, int16_t(id_col + 2), &got.created);
  rc = db_procedure_end(inst, c, rc, false);
  if (rc == 0) *out = got;
  return rc;
}

}  // namespace
}  // namespace vyr::informix

using namespace vyr::informix;

extern "C" {

int DB_sp_states_def_insert(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t* new_id, int64_t* lineage_name,
                            int64_t* creation_time) {
  if (!inst || !state || !new_id || !lineage_name || !creation_time) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  *new_id = *lineage_name = 0;
  NewState s;
  const int rc = new_state(inst, state, false, &s);
  if (rc == 0) *new_id = s.id, *lineage_name = s.lineage, *creation_time = s.created;
  return rc;
}

int DB_sp_states_new_edit(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t* new_id, int64_t* lineage_name,
                          int64_t* creation_time) {
  if (!inst || !state || !new_id || !lineage_name || !creation_time) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  *new_id = *lineage_name = 0;
  NewState s;
  const int rc = new_state(inst, state, true, &s);
  if (rc != 0) return rc;
  *new_id = s.id, *lineage_name = s.lineage, *creation_time = s.created;
  // The edit state's work starts outside any user transaction.
  inst->user_trans_active = 0;
  return 0;
}

int DB_sp_states_def_update(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t* closing_time) {
  if (!inst || !state || !closing_time) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  const bool close = state->closing_time != 0;
  const char16_t* name = close ? u"close_state" : u"open_state";
  vyr::odbc::CliCursor c;
  int rc = db_procedure_prepare(inst, c, u"{call " + routine(inst, name) + u"(?)}", {DB_CT_INT64, 8},
                                vyr::odbc::kCursorAutonomous);
  if (rc == 0) rc = c.setInt64(1, 0, state->state_id);
  int32_t code = 0;
  VYRWCHAR message[kProcedureMessageLen] = {};
  if (rc == 0) rc = db_procedure_run(inst, c, 1, 2, &code, message, "DB_sp_states_def_update");
  // On success the second column is the time of the change, not a message.
  if (rc == 0 && code != 0) rc = db_procedure_mapped(inst, code, message, Text(u"vyr.") + name);
  int64_t when = 0;
  if (rc == 0) rc = read_time(c, 2, &when);
  rc = db_procedure_end(inst, c, rc, false);
  if (rc == 0) *closing_time = when;
  return rc;
}

int DB_sp_states_def_delete(DB_INSTANCE* inst, const int64_t* state_ids, int32_t count) {
  if (!inst || count < 0 || (count > 0 && !state_ids)) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  vyr::odbc::CliCursor c;
  const int rc = S_sp_delete_state_list(inst, c, state_ids, count, vyr::odbc::kCursorPrimary);
  if (rc == 0) return 0;
  const DB_XERR kept = inst->common.xerr;
  c.close();
  if (!inst->user_trans_active) (void)cli_profile().rollback_primary(inst);
  inst->common.xerr = kept;
  return rc;
}

int DB_sp_states_def_trim_lineage(DB_INSTANCE* inst, const int64_t* state_ids, int32_t count, int64_t low,
                                  int64_t high) {
  if (!inst || count < 0 || (count > 0 && !state_ids)) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // One cursor, one transaction of the secondary connection: its release commits all.
  vyr::odbc::CliCursor c;
  int rc = trim_call(inst, c, high, low);
  if (rc == 0 && count > 0) rc = S_sp_delete_state_list(inst, c, state_ids, count, vyr::odbc::kCursorAutonomous);
  // The negated ids tell the routine the listed states are gone.
  if (rc == 0) rc = trim_call(inst, c, -high, -low);
  return db_procedure_end(inst, c, rc, false);
}

int DB_state_range_delete_ok(DB_INSTANCE* inst, int64_t low, int64_t high) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  vyr::odbc::CliCursor c;
  int rc = db_procedure_prepare(inst, c, u"{call " + routine(inst, u"range_delete_ok") + u"(?,?)}",
                                {DB_CT_INT64, 8, DB_CT_INT64, 8}, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = c.setInt64(1, 0, low);
  if (rc == 0) rc = c.setInt64(2, 0, high);
  rc = db_procedure_answer(inst, c, rc, u"vyr.range_delete_ok", "DB_state_range_delete_ok");
  // A question: nothing to commit or roll back.
  c.close();
  return rc;
}

}  // extern "C"
