/*
 * Runs metadata deletes, inserts and updates as stored procedure calls on cursors of the given
 * instance. The calls share one path: prepare with the inputs first and two outputs last, bind,
 * execute, then read the integer output as the procedure's own result code. A delete by query
 * first collects the matching record ids and then hands them over in groups. Failures are recorded
 * on the instance, so a caller gets a code and finds the detail there. A caller's unit brackets
 * the writes: begin before the first, end with their result after the last.
 */
#include "tables/db2_metadata_calls.h"

#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_procedures.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend_api.h"
#include "vyr/common/cursor_ids.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/metadata_record.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;
using vyr::common::CursorParam;
using vyr::common::ParamDirection;

// RETAIN CURSORS keeps cursors that are open on the connection usable after a rollback to the
// savepoint, so a failed metadata write does not close the ones the user's transaction is reading
// from.
constexpr const char16_t* kSavepoint = u"SAVEPOINT VYR_METADATA ON ROLLBACK RETAIN CURSORS";
constexpr const char16_t* kToSavepoint = u"ROLLBACK TO SAVEPOINT VYR_METADATA";
constexpr const char16_t* kRelease = u"RELEASE SAVEPOINT VYR_METADATA";

// The cursor lives only for this statement, so its error is copied to the instance before it goes
// out of scope.
int run(DB_INSTANCE* inst, const char16_t* sql) {
  vyr::odbc::CliCursor c;
  const int rc = c.executeImmediate(inst, nullptr, sql);
  if (rc != 0) db_instance_set_cursor_xerr(inst, c.lastError());
  return rc;
}

// A text input: NULL when empty.
int set_text(vyr::odbc::CliCursor& c, int marker, const VYRWCHAR* value) {
  // The pointer passed is never null: a missing value goes as an empty text with the null flag set
  // to 1.
  return c.setWString(marker, value && value[0] ? 0 : 1, value ? value : u"");
}

// The result code after the inputs: 0, or the code the instance keeps with `report` as
// the message.
int result_code(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, int first_output, const char16_t* procedure,
                const char16_t* report) {
  // The call itself has succeeded by now; this looks at what the procedure reported. A null or
  // zero code means success. Another value is stored with the report text, and the result of
  // storing it is what the caller gets.
  int32_t code = 0;
  bool null = false;
  if (c.getParamInt(first_output, &code, &null) != 0 || null || code == 0) return 0;
  DB_CLI_ERROR record{};
  return db_cli_set_proc_error(inst, &record, code, report, procedure);
}

// Appends the code and message outputs behind the inputs, so the first output's marker is the
// input count plus one: nine inputs put the code at marker 10, six put it at 7. The marker numbers
// given to result_code depend on this order.
std::vector<CursorParam> params(std::initializer_list<std::pair<int32_t, int32_t>> inputs) {
  std::vector<CursorParam> out;
  for (const auto& [type, size] : inputs) out.push_back({type, size, ParamDirection::kInput});
  out.push_back({DB_CT_INTEGER, 4, ParamDirection::kOutput});
  out.push_back({DB_CT_NSTRING, 1024, ParamDirection::kOutput});
  return out;
}

// The call text gets one marker for each entry of p, outputs included, so the list and the text
// cannot disagree in number.
int prepare(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, const char16_t* procedure, const std::vector<CursorParam>& p) {
  const int rc = c.prepareCall(inst, nullptr, db_call_text(procedure, int(p.size())), p, false);
  if (rc != 0) db_instance_set_cursor_xerr(inst, c.lastError());
  return rc;
}

// Takes the result of the binding before it: a failed bind skips the execution but is still
// recorded here, which lets callers chain their binds without handling errors in between. A call
// that returns no rows is a success.
int execute(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, int rc) {
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) db_instance_set_cursor_xerr(inst, c.lastError());
  return rc;
}

// One delete call: up to ten ids, the rest -1.
int delete_call(DB_INSTANCE* inst, const int32_t* ids, size_t n) {
  std::vector<CursorParam> p;
  for (size_t i = 0; i < kMetadataIdsPerCall; ++i) p.push_back({DB_CT_INTEGER, 4, ParamDirection::kInput});
  p.push_back({DB_CT_INTEGER, 4, ParamDirection::kOutput});
  p.push_back({DB_CT_NSTRING, 1024, ParamDirection::kOutput});
  vyr::odbc::CliCursor c;
  int rc = prepare(inst, c, u"vyr_delete_metadata", p);
  // All ten markers must be bound whatever n is. With n = 3, markers 1 to 3 take the ids and 4 to
  // 10 take -1.
  for (size_t i = 0; rc == 0 && i < kMetadataIdsPerCall; ++i) rc = c.setInt(int(i + 1), 0, i < n ? ids[i] : -1);
  if ((rc = execute(inst, c, rc)) != 0) return rc;
  const Text report = u"Error executing stored procedure " + db_make_vyr_object_name(u"vyr_delete_metadata");
  return result_code(inst, c, int(kMetadataIdsPerCall) + 1, u"vyr_delete_metadata", report.c_str());
}

// Splits the ids into groups of ten: 23 ids become calls of 10, 10 and 3. The first failing call
// ends the loop, and undoing the earlier ones is left to the caller's unit.
int delete_ids(DB_INSTANCE* inst, const int32_t* ids, size_t count) {
  size_t at = 0;
  // The test comes last, so a count of 0 still makes one call, with all ten places -1. The pointer
  // is then passed as null and ids is not touched.
  do {
    const size_t n = count - at < kMetadataIdsPerCall ? count - at : kMetadataIdsPerCall;
    if (int rc = delete_call(inst, n ? ids + at : nullptr, n)) return rc;
    at += n;
  } while (at < count);
  return 0;
}

// Prepares once and executes the same call for each record, rebinding all nine inputs every time
// so that no value carries over from the previous row.
int insert_rows(DB_INSTANCE* inst, DB_METADATA_RECORD* const* records, int32_t count) {
  vyr::odbc::CliCursor c;
  int rc = prepare(inst, c,
                   u"vyr_insert_metadata",
                   params({{DB_CT_INTEGER, 4},
                           {DB_CT_NSTRING, 160},
                           {DB_CT_NSTRING, 32},
                           {DB_CT_NSTRING, 32},
                           {DB_CT_INTEGER, 4},
                           {DB_CT_NSTRING, 32},
                           {DB_CT_NSTRING, 32},
                           {DB_CT_NSTRING, 255},
                           {DB_CT_NSTRING, 64}}));
  for (int32_t i = 0; rc == 0 && i < count; ++i) {
    const DB_METADATA_RECORD* r = records[i];
    // Rows before a null entry have already been inserted at this point; the caller's unit has to
    // undo them.
    if (!r) return QO_INVALID_POINTER;
    rc = c.setInt(1, 0, r->record_id);
    // Name and owner are sent as they are, even when empty, while the optional texts go through
    // set_text and become NULL.
    if (rc == 0) rc = c.setWString(2, 0, r->object_name);
    if (rc == 0) rc = set_text(c, 3, r->object_database);
    if (rc == 0) rc = c.setWString(4, 0, r->object_owner);
    if (rc == 0) rc = c.setInt(5, 0, r->object_type);
    if (rc == 0) rc = set_text(c, 6, r->class_name);
    if (rc == 0) rc = set_text(c, 7, r->property);
    if (rc == 0) rc = set_text(c, 8, r->prop_value);
    if (rc == 0) rc = set_text(c, 9, r->description);
    if ((rc = execute(inst, c, rc)) == 0)
      rc = result_code(inst, c, 10, u"vyr_insert_metadata", u"Error executing stored procedure vyr.metadata_util.insert_metadata");
  }
  return rc;
}

// The local time as the update procedure takes it, microseconds 000000.
Text local_time_text() {
  const time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  char text[32];
  // The text is 26 characters long, so it fits the buffer with its terminator. The year counts
  // from 1900 and the month from 0 in struct tm, hence the additions.
  snprintf(text, sizeof text, "%4d-%02d-%02d-%02d.%02d.%02d.%06d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
           t.tm_min, t.tm_sec, 0);
  return vyr::core::widen(text);
}

// Finds its row by record id and sends the four descriptive texts and the time; the object's name,
// owner and type are not part of the call. An empty text is sent as NULL.
int update_row(DB_INSTANCE* inst, const DB_METADATA_RECORD* r) {
  const Text when = local_time_text();
  vyr::odbc::CliCursor c;
  int rc = prepare(inst, c, u"vyr_update_metadata",
                   params({{DB_CT_INTEGER, 4},
                           {DB_CT_NSTRING, 32},
                           {DB_CT_NSTRING, 32},
                           {DB_CT_NSTRING, 255},
                           {DB_CT_NSTRING, 64},
                           {DB_CT_NSTRING, int32_t(when.size())}}));
  if (rc == 0) rc = c.setInt(1, 0, r->record_id);
  if (rc == 0) rc = set_text(c, 2, r->class_name);
  if (rc == 0) rc = set_text(c, 3, r->property);
  if (rc == 0) rc = set_text(c, 4, r->prop_value);
  if (rc == 0) rc = set_text(c, 5, r->description);
  if (rc == 0) rc = c.setWString(6, 0, when.c_str());
  if ((rc = execute(inst, c, rc)) != 0) return rc;
  return result_code(inst, c, 7, u"vyr_update_metadata", u"Error executing stored procedure vyr.metadata_util.update_metadata");
}

// The record ids the query selects.
int selected_ids(DB_INSTANCE* inst, const Text& query, const std::vector<Text>& values, std::vector<int32_t>* ids) {
  std::vector<CursorParam> p;
  // Markers are declared at least 160 characters wide and grow with a longer value: 12 characters
  // give 160, 200 give 200.
  for (const Text& v : values) p.push_back({DB_CT_NSTRING, int32_t(v.size() > 160 ? v.size() : 160), ParamDirection::kInput});
  vyr::odbc::CliCursor c;
  int rc = c.prepareWithParams(inst, nullptr, query, p, vyr::common::CursorRole::kPrimary);
  for (size_t i = 0; rc == 0 && i < values.size(); ++i) rc = c.setWString(int(i + 1), 0, values[i].c_str());
  if (rc == 0) rc = c.executeRowset(int32_t(kMetadataIdsPerCall));
  rc = vyr::common::db_fetch_ids_checked(c, rc, ids, true);
  // Reaching the end of the rows is the normal finish, also when the query selected nothing.
  if (rc == QO_NO_MORE_ROWS) return 0;
  db_instance_set_cursor_xerr(inst, c.lastError());
  return rc;
}

}  // namespace

// Whether a user transaction is open is read once, here, so begin and end take the same branch
// even if that state changes in between.
Db2WriteUnit::Db2WriteUnit(DB_INSTANCE* inst) : inst_(inst), nested_(db_trans_in_user_trans(inst) != 0) {}

int Db2WriteUnit::begin() { return nested_ ? run(inst_, kSavepoint) : 0; }

int Db2WriteUnit::end(int rc) {
  if (rc == 0) return nested_ ? run(inst_, kRelease) : db_commit_ddlsql(inst_);
  // The rollback runs statements of its own that can overwrite the instance's error, so the
  // write's error is saved and put back. The rollback's own result is dropped in favour of rc.
  const DB_XERR kept = inst_->common.xerr;
  (void)(nested_ ? run(inst_, kToSavepoint) : db_rollback_ddlsql(inst_));
  inst_->common.xerr = kept;
  return rc;
}

int db_metadata_delete_by_query_in_unit(DB_INSTANCE* inst, const Text& query, const std::vector<Text>& values) {
  if (!inst) return QO_INVALID_POINTER;
  std::vector<int32_t> ids;
  int rc = selected_ids(inst, query, values, &ids);
  // An empty selection stops here, because delete_ids would still make a call for it.
  if (rc == 0 && !ids.empty()) rc = delete_ids(inst, ids.data(), ids.size());
  return rc;
}

int db_metadata_insert_rows_in_unit(DB_INSTANCE* inst, const DB_METADATA_RECORD* records, int32_t count) {
  if (!inst || (count > 0 && !records)) return QO_INVALID_POINTER;
  std::vector<DB_METADATA_RECORD*> rows;
  // insert_rows wants an array of pointers, so one is built over the contiguous records. The cast
  // only fits the type; the records are just read.
  for (int32_t i = 0; i < count; ++i) rows.push_back(const_cast<DB_METADATA_RECORD*>(&records[i]));
  return count > 0 ? insert_rows(inst, rows.data(), count) : 0;
}

int db_metadata_delete_ids(DB_INSTANCE* inst, const int32_t* ids, size_t count) { return delete_ids(inst, ids, count); }

int db_metadata_insert_records(DB_INSTANCE* inst, DB_METADATA_RECORD* const* records, int32_t count) {
  return insert_rows(inst, records, count);
}

int db_metadata_update_row(DB_INSTANCE* inst, const DB_METADATA_RECORD* record) { return update_row(inst, record); }

}  // namespace vyr::db2
