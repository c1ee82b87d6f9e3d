// The version rows and the modified-table flags through the engine's routines
// insert_version, update_version, delete_version, rename_version, change_version_state,
// vyr_del_mvmod_base_save and flag_mvtable_modified. Each answers one row: its code (0,
// or an engine code less 20000, or the DBMS's own) and a message. Outside the caller's
// user transaction the work runs on the secondary connection, which this call commits
// or rolls back itself; inside it the primary connection runs it and the caller ends it.
// The code is read before the connection that ran the call is ended.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_routine_result.h"
#include "catalog/ifx_time.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "versioning/ifx_procedure_calls.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/state_rows.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_session.h"

namespace vyr::informix {
namespace {

using Text = std::u16string;

// The message buffer goes to db_procedure_run without a length, so its size has to stay tied to
// this shared constant.
constexpr int32_t kMessageLen = kProcedureMessageLen;
// Sent as insert_version's tenth value: 1 when the caller passed a nonzero unique_name, 2
// otherwise.
constexpr int32_t kUniqueNameRule = 1, kGivenNameRule = 2;
// Registration ids a base-save call takes at once.
constexpr int32_t kBaseSaveBatch = 180;

// Builds the ODBC call escape around the routine's name; 3 markers give "{call name(?,?,?)}". The
// marker count has to match both the type pairs given to prepared and the values bound afterwards.
Text call_text(const DB_INSTANCE* inst, const char16_t* routine, int markers) {
  Text list;
  for (int i = 0; i < markers; ++i) list += i ? u",?" : u"?";
  return u"{call " + db_make_vyr_object_name(inst, routine, false) + u"(" + list + u")}";
}

// The connection a version write runs on.
int32_t role_of(bool in_transaction) {
  // The same flag must reach finish as well, since that decides whether this call or the caller
  // ends the connection chosen here.
  return in_transaction ? vyr::odbc::kCursorPrimary : vyr::odbc::kCursorAutonomous;
}

// `pairs` holds two numbers for each marker, in marker order: the value's type, then its size. An
// id, for instance, is DB_CT_INT64, 8.
int prepared(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, const Text& sql, const std::vector<int32_t>& pairs,
             int32_t role) {
  return db_procedure_prepare(inst, c, sql, pairs, role);
}

// A whole call: run, its code read, then its connection ended: committed on code 0,
// rolled back on a failure or another code. `name` gets the name a routine stored.
int finish(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, int rc, const char16_t* routine, bool in_transaction,
           const char* what, VYRWCHAR* name = nullptr) {
  // Both start out empty, so a call that failed before it ran carries no stale code or text.
  int32_t code = 0;
  VYRWCHAR message[kMessageLen] = {};
  // A failed prepare or bind arrives in rc and skips the run, yet still goes on to
  // db_procedure_end below, so callers need no exit path of their own. Columns 1 and 2 of the
  // answer are the code and the message.
  if (rc == 0) rc = db_procedure_run(inst, c, 1, 2, &code, message, what);
  if (rc == 0 && code == 0 && name) {
    VYRWCHAR stored[DB_VERSION_NAME_LEN] = {};
    int null = 0;
    // Column 3 is the stored name. A failed read, a NULL or an empty text leaves the caller's name
    // as it was and does not fail the call, because the routine has already succeeded by then.
    if (c.getWString(3, &null, stored, DB_VERSION_NAME_LEN) == 0 && !null && stored[0])
      vyr::core::wcopy(name, DB_VERSION_NAME_LEN, stored);
  }
  // The routine can run without error and still refuse the work, giving rc 0 with a nonzero code.
  // That has to be turned into an error before the connection is ended, or the refused call would
  // be committed.
  if (rc == 0 && code != 0) rc = db_procedure_mapped(inst, code, message, Text(u"vyr.") + routine);
  return db_procedure_end(inst, c, rc, in_transaction);
}

// A text bound as NULL when empty.
int set_text(vyr::odbc::CliCursor& c, int16_t index, const VYRWCHAR* text) {
  // The second argument is the null indicator. A null pointer is replaced by an empty text, so
  // setWString gets a real address in either case.
  return c.setWString(index, text && text[0] ? 0 : 1, text ? text : u"");
}

// Sizes a marker by its own text, with 1 as the least: an empty text gives 1, "abc" gives 3.
int32_t text_size(const Text& t) { return std::max<int32_t>(1, int32_t(t.size())); }

}  // namespace
}  // namespace vyr::informix

using namespace vyr::informix;

extern "C" {

int DB_sp_versions_def_insert(DB_INSTANCE* inst, const DB_VERSION_INFO* version, int32_t unique_name,
                              VYRWCHAR* out_name, int32_t in_transaction) {
  if (!inst || !version) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // Without this status bit the owner in the struct is ignored and the connected user owns the
  // version.
  const bool given = version->status & DB_VERSION_STATUS_OWNER_GIVEN;
  const VYRWCHAR* owner = given ? version->owner : inst->current_user;
  const std::vector<int32_t> pairs = {DB_CT_NSTRING, DB_VERSION_NAME_LEN, DB_CT_NSTRING, DB_VERSION_OWNER_LEN,
                                      DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_INT64, 8,
                                      DB_CT_NSTRING, DB_VERSION_DESCRIPTION_LEN, DB_CT_NSTRING, DB_VERSION_NAME_LEN,
                                      DB_CT_NSTRING, DB_VERSION_OWNER_LEN, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor c;
  int rc = prepared(inst, c, call_text(inst, u"insert_version", 10), pairs, role_of(in_transaction));
  // Each bind runs only while rc is 0, so the first failure is the one finish receives.
  if (rc == 0) rc = c.setWString(1, 0, version->name);
  if (rc == 0) rc = c.setWString(2, 0, owner);
  // The owner bit only steers the choice above, so it is masked out of the status the routine
  // gets.
  if (rc == 0) rc = c.setUInt(3, 0, version->status & ~uint32_t(DB_VERSION_STATUS_OWNER_GIVEN));
  if (rc == 0) rc = c.setInt(4, 0, version->version_id);
  if (rc == 0) rc = c.setInt64(5, 0, version->state_id);
  if (rc == 0) rc = set_text(c, 6, version->description);
  if (rc == 0) rc = c.setWString(7, 0, version->parent_name);
  if (rc == 0) rc = c.setWString(8, 0, version->parent_owner);
  // A parent id of 0 means no parent here and is bound as NULL; 7 is bound as 7.
  if (rc == 0) rc = c.setInt(9, version->parent_version_id == 0, version->parent_version_id);
  if (rc == 0) rc = c.setInt(10, 0, unique_name ? kUniqueNameRule : kGivenNameRule);
  // Filled before the call runs, so on a failure the caller finds the name it asked for; on
  // success finish overwrites it with the stored name, which may differ under the unique rule.
  if (out_name) vyr::core::wcopy(out_name, DB_VERSION_NAME_LEN, vyr::core::wstr(version->name));
  return finish(inst, c, rc, u"insert_version", in_transaction, "DB_sp_versions_def_insert", out_name);
}

// Takes no transaction flag: the update runs on the secondary connection and is ended here, so a
// later rollback by the caller does not undo it.
int DB_sp_versions_def_update(DB_INSTANCE* inst, const DB_VERSION_INFO* version) {
  if (!inst || !version) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  const std::vector<int32_t> pairs = {DB_CT_NSTRING, DB_VERSION_NAME_LEN, DB_CT_NSTRING, DB_VERSION_OWNER_LEN,
                                      DB_CT_INTEGER, 4, DB_CT_INT64, 8, DB_CT_NSTRING, DB_VERSION_DESCRIPTION_LEN,
                                      DB_CT_NSTRING, DB_VERSION_NAME_LEN, DB_CT_NSTRING, DB_VERSION_OWNER_LEN,
                                      DB_CT_DATE, 16, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor c;
  int rc = prepared(inst, c, call_text(inst, u"update_version", 10), pairs, vyr::odbc::kCursorAutonomous);
  // A local of the whole function, so the address given to setDate is still valid when finish runs
  // the call.
  const SQL_TIMESTAMP_STRUCT created = vyr::cli::db_seconds_timestamp(version->creation_time);
  if (rc == 0) rc = c.setWString(1, 0, version->name);
  if (rc == 0) rc = c.setWString(2, 0, version->owner);
  if (rc == 0) rc = c.setUInt(3, 0, version->status);
  if (rc == 0) rc = c.setInt64(4, 0, version->state_id);
  if (rc == 0) rc = set_text(c, 5, version->description);
  if (rc == 0) rc = c.setWString(6, 0, version->parent_name);
  if (rc == 0) rc = c.setWString(7, 0, version->parent_owner);
  if (rc == 0) rc = c.setDate(8, 0, &created);
  if (rc == 0) rc = c.setInt(9, 0, version->version_id);
  // Unlike the insert, a parent id of 0 is sent as 0, not as NULL.
  if (rc == 0) rc = c.setInt(10, 0, version->parent_version_id);
  return finish(inst, c, rc, u"update_version", false, "DB_sp_versions_def_update");
}

int DB_sp_versions_def_delete(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* name) {
  if (!inst || !owner || !name) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // The routine takes owner and name as one text: "ann" and "draft" become "ann.draft", bound with
  // size 9.
  const Text full = vyr::core::wstr(owner) + u"." + vyr::core::wstr(name);
  vyr::odbc::CliCursor c;
  int rc = prepared(inst, c, call_text(inst, u"delete_version", 1), {DB_CT_NSTRING, text_size(full)},
                    vyr::odbc::kCursorAutonomous);
  if (rc == 0) rc = c.setWString(1, 0, full.c_str());
  return finish(inst, c, rc, u"delete_version", false, "DB_sp_versions_def_delete");
}

int DB_sp_versions_def_rename(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* old_name,
                              const VYRWCHAR* new_name) {
  if (!inst || !owner || !old_name || !new_name) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  const Text texts[] = {vyr::core::wstr(owner), vyr::core::wstr(old_name), vyr::core::wstr(new_name)};
  vyr::odbc::CliCursor c;
  int rc = prepared(inst, c, call_text(inst, u"rename_version", 3),
                    {DB_CT_NSTRING, text_size(texts[0]), DB_CT_NSTRING, text_size(texts[1]), DB_CT_NSTRING,
                     text_size(texts[2])},
                    vyr::odbc::kCursorAutonomous);
  // Markers count from 1, so texts[0], the owner, goes to marker 1. An empty text is bound as
  // NULL.
  for (int16_t i = 0; i < 3 && rc == 0; ++i) rc = set_text(c, int16_t(i + 1), texts[i].c_str());
  return finish(inst, c, rc, u"rename_version", false, "DB_sp_versions_def_rename");
}

int DB_sp_versions_def_change_state(DB_INSTANCE* inst, const DB_VERSION_INFO* version, int64_t new_state_id,
                                    int32_t in_transaction) {
  if (!inst || !version) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  const Text full = vyr::core::wstr(version->owner) + u"." + vyr::core::wstr(version->name);
  vyr::odbc::CliCursor c;
  int rc = prepared(inst, c, call_text(inst, u"change_version_state", 3),
                    {DB_CT_NSTRING, text_size(full), DB_CT_INT64, 8, DB_CT_INT64, 8}, role_of(in_transaction));
  if (rc == 0) rc = set_text(c, 1, full.c_str());
  // The state the struct holds goes along with the new one. The struct is const, so after a
  // success its state_id still shows the old state and the caller has to refresh it.
  if (rc == 0) rc = c.setInt64(2, 0, version->state_id);
  if (rc == 0) rc = c.setInt64(3, 0, new_state_id);
  return finish(inst, c, rc, u"change_version_state", in_transaction, "DB_sp_versions_def_change_state");
}

int DB_sp_del_mvtables_mod_base_save(DB_INSTANCE* inst, const int32_t* registration_ids, int32_t count, int64_t high,
                                     int64_t lineage_name) {
  // A count below 1 is refused with the same code as a null pointer, so a caller with no ids
  // should not call.
  if (!inst || !registration_ids || count < 1) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // One cursor for every batch: its connection commits once, after the last.
  vyr::odbc::CliCursor c;
  int rc = 0;
  // 400 ids go as batches of 180, 180 and 40. A failing batch stops the loop, and the single end
  // below then rolls back the earlier batches too.
  for (int32_t at = 0; at < count && rc == 0; at += kBaseSaveBatch) {
    const int32_t end = std::min(count, at + kBaseSaveBatch);
    std::string list;
    // Ids 4, 9 and 12 become "4,9,12". A full batch is at most 2159 characters: 180 ids of up to
    // 11 characters and 179 commas.
    for (int32_t i = at; i < end; ++i) list += (i > at ? "," : "") + std::to_string(registration_ids[i]);
    // Bound with its real length: the routine's LVARCHAR takes the whole list.
    rc = prepared(inst, c, call_text(inst, u"vyr_del_mvmod_base_save", 3),
                  {DB_CT_STRING, int32_t(list.size()), DB_CT_INT64, 8, DB_CT_INT64, 8}, vyr::odbc::kCursorAutonomous);
    if (rc == 0) rc = c.setString(1, 0, list.c_str());
    if (rc == 0) rc = c.setInt64(2, 0, high);
    if (rc == 0) rc = c.setInt64(3, 0, lineage_name);
    // Reads this batch's code but leaves the connection open, unlike finish, so that the next
    // batch joins the same unit of work.
    rc = db_procedure_answer(inst, c, rc, u"vyr.vyr_del_mvmod_base_save", "DB_sp_del_mvtables_mod_base_save");
  }
  return db_procedure_end(inst, c, rc, false);
}

// The flag is committed on the secondary connection, apart from the caller's own transaction, and
// stays set if that is rolled back.
int DB_registered_table_mark_modified(DB_INSTANCE* inst, const DB_REGINFO* registration, const DB_STATE_INFO* state) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  // No state: nothing is kept between calls to release.
  if (!state) return 0;
  // Reached only with a state: the returns above leave the instance's previous extended error in
  // place.
  vyr_xerr_clear(&inst->common.xerr);
  vyr::odbc::CliCursor c;
  int rc = prepared(inst, c, u"EXECUTE FUNCTION " + db_make_vyr_object_name(inst, u"flag_mvtable_modified", true) +
                                 u"(?,?)",
                    {DB_CT_INTEGER, 4, DB_CT_INT64, 8}, vyr::odbc::kCursorAutonomous);
  if (rc == 0) rc = c.setInt(1, 0, registration->registration_id);
  if (rc == 0) rc = c.setInt64(2, 0, state->state_id);
  // The code is read first, as its result decides between commit and rollback on the next line.
  rc = db_procedure_answer(inst, c, rc, u"flag_mvtable_modified", "DB_registered_table_mark_modified");
  return db_procedure_end(inst, c, rc, false);
}

}  // extern "C"
