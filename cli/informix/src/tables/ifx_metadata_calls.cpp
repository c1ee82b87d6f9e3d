// The texts each NULL when empty but an object's name and owner; every call's answer is
// read from its one row before the next record is sent.
#include "tables/ifx_metadata_calls.h"

#include <ctime>
#include <string>
#include <string_view>

#include "catalog/ifx_names.h"
#include "catalog/ifx_routine_result.h"
#include "connection/ifx_cli_profile.h"
#include "vyr/cli/connection/local_timestamps.h"
#include "vyr/cli/statement/sql_groups.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

Text procedure(const DB_INSTANCE* inst, std::u16string_view name) { return db_make_vyr_object_name(inst, name, true); }

// The second argument is the indicator: 1 sends NULL, 0 sends the text. The first character
// decides, so value must point at terminated text; u"" goes out as NULL and u"A" as itself.
int text_or_null(vyr::odbc::CliCursor& c, int index, const VYRWCHAR* value) {
  return c.setWString(index, value[0] ? 0 : 1, value);
}

// The call's one INTEGER answer; a CLI failure keeps the statement's diagnostics.
int answer_of(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, int rc, int32_t* answer) {
  *answer = 0;
  // rc arrives with the result of the caller's prepare and binds. A failure there skips the
  // execution and falls through to the diagnostics below, so callers can chain their binds and
  // test once, here.
  int ind = 0;
  if (rc == 0) rc = c.executeQuery();
  if (rc == 0) rc = c.getInt(1, &ind, answer);
  // The next execution closes the row's result.
  if (rc == 0) {
    // A NULL answer reads as 0, which the callers take for success. The return value tells only
    // whether the call ran; a refusal by the procedure is in *answer, and the caller has to look
    // at both.
    if (ind) *answer = 0;
    return 0;
  }
  // The diagnostics belong to this cursor's statement, so they are copied to the instance while
  // the cursor still exists in the caller.
  db_cli_set_instance_xerr(inst, c.lastError());
  return QO_DB_IO_ERROR;
}

int local_now(DB_INSTANCE*, SQL_TIMESTAMP_STRUCT* when) {
  *when = vyr::cli::db_seconds_timestamp(int64_t(std::time(nullptr)));
  return 0;
}

}  // namespace

// Prepares once and executes once a record, rebinding all nine markers each time. Records sent
// before a refusal are not taken back here: the caller's unit has to roll them back. With count 0
// the call is still prepared, and a success returns 0.
int db_metadata_insert_rows_in_unit(DB_INSTANCE* inst, const DB_METADATA_RECORD* records, int32_t count) {
  // A type and a length for each marker, in marker order. The order has to match the binds in the
  // loop and the procedure's parameters; a new column means changing this list, the marker text,
  // the count 9 and the binds together.
  const int32_t pairs[] = {DB_CT_INTEGER, 4,  DB_CT_NSTRING, 160, DB_CT_NSTRING, 32, DB_CT_NSTRING, 32,
                           DB_CT_INTEGER, 4,  DB_CT_NSTRING, 32,  DB_CT_NSTRING, 32, DB_CT_NSTRING, 255,
                           DB_CT_NSTRING, 64};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, u"{call " + procedure(inst, u"insert_metadata") + u" (?,?,?,?,?,?,?,?,?)}",
                               9, pairs, true, vyr::odbc::kCursorPrimary);
  // A failed prepare has to leave here, because the first bind in the loop overwrites rc and a
  // count of 0 would never look at it.
  if (rc != 0) {
    db_cli_set_instance_xerr(inst, c.lastError());
    return QO_DB_IO_ERROR;
  }
  for (int32_t i = 0; i < count; ++i) {
    const DB_METADATA_RECORD& r = records[i];
    rc = c.setInt(1, 0, r.record_id);
    // Name and owner are bound with indicator 0 even when empty, so they arrive as empty text
    // where the optional columns below arrive as NULL.
    if (rc == 0) rc = c.setWString(2, 0, r.object_name);
    if (rc == 0) rc = text_or_null(c, 3, r.object_database);
    if (rc == 0) rc = c.setWString(4, 0, r.object_owner);
    if (rc == 0) rc = c.setInt(5, 0, r.object_type);
    if (rc == 0) rc = text_or_null(c, 6, r.class_name);
    if (rc == 0) rc = text_or_null(c, 7, r.property);
    if (rc == 0) rc = text_or_null(c, 8, r.prop_value);
    if (rc == 0) rc = text_or_null(c, 9, r.description);
    int32_t answer = 0;
    if ((rc = answer_of(inst, c, rc, &answer)) != 0) return rc;
    if (answer != 0) return db_routine_result(inst, answer, u"vyr.metadata_util.insert_metadata");
  }
  return 0;
}

// The statement has a fixed ten markers, so the caller must split a longer list into calls of at
// most kMetadataIdsPerCall; ids past the tenth are not sent.
int db_metadata_delete_ids(DB_INSTANCE* inst, const int32_t* ids, size_t count) {
  const Text name = procedure(inst, u"delete_metadata");
  int32_t pairs[2 * kMetadataIdsPerCall];
  for (size_t i = 0; i < kMetadataIdsPerCall; ++i) pairs[2 * i] = DB_CT_INTEGER, pairs[2 * i + 1] = 4;
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, u"{ call " + name + u" (?,?,?,?,?,?,?,?,?,?) } ",
                               int16_t(kMetadataIdsPerCall), pairs, true, vyr::odbc::kCursorPrimary);
  // With count 3, markers 1 to 3 take ids[0] to ids[2] and markers 4 to 10 take -1. A failed
  // prepare or bind ends the loop and is reported by answer_of.
  for (size_t i = 0; rc == 0 && i < kMetadataIdsPerCall; ++i) rc = c.setInt(int(i + 1), 0, i < count ? ids[i] : -1);
  int32_t answer = 0;
  if ((rc = answer_of(inst, c, rc, &answer)) != 0) return rc;
  return db_routine_result(inst, answer, name);
}

// The record id goes in the first marker and the time stamp in the last; name, database, owner and
// object type are not sent, so a change of those needs another route. An empty class, property,
// value or description is sent as NULL.
int db_metadata_update_row(DB_INSTANCE* inst, const DB_METADATA_RECORD* record) {
  const int32_t pairs[] = {DB_CT_INTEGER, 4,   DB_CT_NSTRING, 32, DB_CT_NSTRING, 32,
                           DB_CT_NSTRING, 255, DB_CT_NSTRING, 64, DB_CT_DATE,    16};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, u"{call " + procedure(inst, u"update_metadata") + u" (?,?,?,?,?,?)}", 6,
                               pairs, true, vyr::odbc::kCursorPrimary);
  SQL_TIMESTAMP_STRUCT now{};
  (void)local_now(inst, &now);
  if (rc == 0) rc = c.setInt(1, 0, record->record_id);
  if (rc == 0) rc = text_or_null(c, 2, record->class_name);
  if (rc == 0) rc = text_or_null(c, 3, record->property);
  if (rc == 0) rc = text_or_null(c, 4, record->prop_value);
  if (rc == 0) rc = text_or_null(c, 5, record->description);
  if (rc == 0) rc = c.setDate(6, 0, &now);
  int32_t answer = 0;
  if ((rc = answer_of(inst, c, rc, &answer)) != 0) return rc;
  return db_routine_result(inst, answer, u"vyr.metadata_util.update_metadata");
}

// One table of functions, built at the first call and shared by all instances afterwards. The
// lambdas capture nothing for that reason: whatever depends on a connection comes from the inst
// argument.
const vyr::cli::MetadataWritePolicy& db_metadata_write_policy() {
  static const vyr::cli::MetadataWritePolicy policy = [] {
    vyr::cli::MetadataWritePolicy p{};
    // This has to stay equal to the marker count of the statement in db_metadata_delete_ids, which
    // both are tied to through the same constant.
    p.ids_per_call = kMetadataIdsPerCall;
    // The caller's unit commits: a delete by query is one change.
    p.delete_ids = [](DB_INSTANCE* inst, const int32_t* ids, size_t n, bool) { return db_metadata_delete_ids(inst, ids, n); };
    // The same text as in db_metadata_insert_rows_in_unit; the two have to change together if the
    // procedure's parameters do.
    p.insert_call = [](DB_INSTANCE* inst) {
      return u"{call " + procedure(inst, u"insert_metadata") + u" (?,?,?,?,?,?,?,?,?)}";
    };
    p.update_call = [](DB_INSTANCE* inst) { return u"{call " + procedure(inst, u"update_metadata") + u" (?,?,?,?,?,?)}"; };
    p.now = local_now;
    p.table = [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"metadata"); };
    p.current_database = [](DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_database); };
    p.skip_where = vyr::cli::db_skip_leading_where;
    p.condition_check = [](std::u16string_view text) { return vyr::common::db_sql_fragment_check(Text(text)); };
    p.in_user_transaction = [](const DB_INSTANCE* inst) { return inst->user_trans_active ? 1 : 0; };
    p.commit_or_restart = DB_trans_updt_commit;
    return p;
  }();
  return policy;
}

int db_metadata_delete_by_query_in_unit(DB_INSTANCE* inst, const Text& query, const std::vector<Text>& values) {
  return vyr::cli::db_metadata_delete_by_query(db_metadata_write_policy(), inst, query, values, false);
}

}  // namespace vyr::informix
