// Metadata rows through the installed procedures. The delete by a caller's where text
// keeps the caller to the table's own rows: its condition is checked as one expression
// and put in parentheses after the engine's bound conditions.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "schema/mss_metadata_rows.h"

#include "stream/mss_metadata_row.h"

#include "catalog/mss_client_sql.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_time.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/metadata_writes.h"
#include "vyr/common/metadata_rows.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/metadata_record.h"

namespace {

namespace mss = vyr::sqlserver;
using Text = std::u16string;

// The delete call text below always carries this many arguments, and write_policy hands the same
// number to the shared write code as its batch size. Both depend on the installed procedure taking
// exactly that many parameters.
constexpr size_t kIdsPerCall = 10;

// One call of the delete procedure: the ids, then -1 up to ten.
int delete_call(DB_INSTANCE* inst, const int32_t* ids, size_t n, bool commit = true) {
  // The ids {7, 9} give "( 7, 9, -1, -1, ... )" with eight fillers. The loop stops at kIdsPerCall
  // whatever n is, so a caller must pass at most ten ids; an eleventh would not reach the text.
  Text sql = u"{ call " + mss::db_make_systab_name(inst, u"VYR_metadata_def_delete") + u" ( ";
  for (size_t i = 0; i < kIdsPerCall; ++i) {
    sql += vyr::core::widen(std::to_string(i < n ? ids[i] : -1));
    if (i + 1 < kIdsPerCall) sql += u", ";
  }
  sql += u" ) }";
  int rc = mss::db_execute_direct(inst, sql, false, commit ? 1 : 0);
  if (rc != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sp_metadata_delete_def Execute error (%d).\n", rc);
  return rc;
}

// The time stamp is written whether or not the clock was read, so a caller must look at the return
// code before using *when.
int dbms_now(DB_INSTANCE* inst, SQL_TIMESTAMP_STRUCT* when) {
  int64_t now = 0;
  const int rc = DB_dbms_current_time(inst, &now);
  *when = mss::db_timestamp_from_time(now);
  return rc;
}

// Ties the shared write code to this DBMS. The policy is built once, on the first call, and its
// lambdas capture nothing: the instance arrives as an argument, so one object serves all
// connections.
const vyr::cli::MetadataWritePolicy& write_policy() {
  static const vyr::cli::MetadataWritePolicy policy{
      kIdsPerCall,
      [](DB_INSTANCE* inst, const int32_t* ids, size_t n, bool commit) { return delete_call(inst, ids, n, commit); },
      [](DB_INSTANCE* inst) {
        // The number of markers must match the values that the shared insert binds, and the same
        // holds for the six markers of the update below.
        return u"{ call " + mss::db_make_systab_name(inst, u"VYR_metadata_def_insert") + u" (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }";
      },
      [](DB_INSTANCE* inst) {
        return u"{ call " + mss::db_make_systab_name(inst, u"VYR_metadata_def_update") + u" (?, ?, ?, ?, ?, ?) }";
      },
      dbms_now,
      [](DB_INSTANCE* inst) { return mss::db_make_metadata_table_name(inst); },
      mss::db_current_database_name,
      mss::db_sql_skip_where,
      mss::db_client_condition_check,
      mss::db_trans_in_user_transaction,
      mss::db_trans_commit_or_restart,
  };
  return policy;
}

// The three scan queries and select_record all start with this list, so their rows have the same
// columns in the same order. A column moved here moves for every reader of these rows.
constexpr const char16_t* kMetadataColumns =
    u"SELECT record_id, object_name, object_database, object_owner, object_type, class_name, property, prop_value, "
    u"description, creation_date";

// Counts the dots that separate name parts: a."b.c".d gives 2, because the dot between the quotes
// is skipped. A doubled quote inside a quoted part flips the flag twice and so changes nothing.
size_t dots_outside_quotes(std::u16string_view name) {
  size_t dots = 0;
  bool quoted = false;
  for (char16_t c : name) {
    if (c == u'"') quoted = !quoted;
    if (c == u'.' && !quoted) ++dots;
  }
  return dots;
}

// The first call of a scan: the statement on the instance's metadata cursor, any scan in
// progress discarded. The caller's condition is checked as one expression and put in
// parentheses; an object name's parts are bound, never pasted.
int start_scan(DB_INSTANCE* inst, const VYRWCHAR* where, const VYRWCHAR* object_name, DB_METADATA_RECORD* record) {
  const Text table = mss::db_make_metadata_table_name(inst);
  const Text condition = where ? vyr::core::wstr(where) : Text();
  const Text name = object_name ? vyr::core::wstr(object_name) : Text();
  // A condition takes precedence: when it is given, object_name is not looked at. Null and empty
  // texts are treated alike, so with neither of them the scan covers the whole table.
  if (!condition.empty()) {
    if (mss::db_client_condition_check(condition) != 0) return QO_INVALID_PARAM_VALUE;
    const Text sql = Text(kMetadataColumns) + u" FROM " + table + u" WHERE (" + condition + u") ORDER BY record_id";
    return mss::db_metadata_fetch_row(inst, &sql, record);
  }
  if (name.empty()) {
    const Text sql = Text(kMetadataColumns) + u" FROM " + table + u" ORDER BY record_id";
    return mss::db_metadata_fetch_row(inst, &sql, record);
  }
  mss::TableNameParts parts;
  // The connected user is the default owner, so a bare table name is searched under that user and
  // the owner can be bound in both forms of the query.
  if (int rc = mss::db_parse_table_name(inst, name, mss::db_current_user_name(inst), true, &parts)) return rc;
  // Two dots mean that the caller wrote a database part, as in db.owner.table. With fewer,
  // object_database is not filtered, and rows for the same owner and table in any database match.
  const bool with_database = dots_outside_quotes(name) >= 2;
  const Text sql =
      Text(kMetadataColumns) + u" FROM " + table +
      (with_database ? u" WHERE object_name = ? AND object_database = ?    AND object_owner = ? ORDER BY record_id"
                     : u" WHERE object_name = ?   AND object_owner = ? ORDER BY record_id");
  // The cursor is made at the first scan by name that finds none and then stays with the instance,
  // because later calls of db_metadata_scan read on from it. The nothrow form turns a failed
  // allocation into a return code.
  if (!inst->metadata_cursor) inst->metadata_cursor = new (std::nothrow) vyr::odbc::CliCursor();
  vyr::odbc::CliCursor* cursor = inst->metadata_cursor;
  if (!cursor) return QO_OUT_OF_MEMORY;
  cursor->reset();
  // One type and size pair for each marker, in marker order. Without a database part only the
  // first two pairs count, and the second then describes the owner; that works because database
  // and owner share one size.
  const int32_t pairs[] = {DB_CT_NSTRING, DB_METADATA_OBJECT_LEN, DB_CT_NSTRING, DB_METADATA_PART_LEN,
                           DB_CT_NSTRING, DB_METADATA_PART_LEN};
  int rc = cursor->prepareParamsKind(inst, nullptr, sql, with_database ? 3 : 2, pairs, true, mss::kCursorDefault);
  // The position advances only when a value is bound, so the owner lands on marker 3 with a
  // database part and on marker 2 without one.
  int16_t at = 1;
  if (rc == 0) rc = cursor->setWString(at++, 0, parts.table.c_str());
  if (rc == 0 && with_database) rc = cursor->setWString(at++, 0, parts.database.c_str());
  if (rc == 0) rc = cursor->setWString(at++, 0, parts.owner.c_str());
  if (rc == 0) rc = cursor->execute();
  // A result other than 0 leaves no row to read, so the cursor is reset and the code goes back to
  // the caller. On 0 the execute has already placed the cursor on the first row, which is why no
  // fetch precedes the read below.
  if (rc != 0) {
    cursor->reset();
    return rc;
  }
  mss::db_metadata_read_row(*cursor, record);
  return 0;
}

// A statement of its own: a scan in progress on the metadata cursor goes on.
int select_record(DB_INSTANCE* inst, int32_t record_id, std::unique_ptr<vyr::common::Cursor>* out) {
  // Ownership goes to *out before the statement runs, so the caller holds the cursor even when the
  // call fails. The reference stays valid because moving the unique_ptr does not move the object.
  auto made = std::make_unique<vyr::odbc::CliCursor>();
  vyr::odbc::CliCursor& c = *made;
  *out = std::move(made);
  // The id is an int32_t, so its text can hold only digits and a minus sign; it is written into
  // the statement without a marker.
  return c.prepareAndExecuteDefault(inst, nullptr,
                                    Text(kMetadataColumns) + u" FROM " + mss::db_make_metadata_table_name(inst) +
                                        u" WHERE record_id = " + vyr::core::widen(std::to_string(record_id)));
}

}  // namespace

namespace vyr::sqlserver {

int db_metadata_scan(DB_INSTANCE* inst, int first, DB_METADATA_RECORD* record, const VYRWCHAR* where,
                     const VYRWCHAR* object_name) {
  // The filter arguments matter only on the first call. Later calls pass no statement, which makes
  // db_metadata_fetch_row continue on the instance's cursor.
  if (first) return start_scan(inst, where, object_name, record);
  return db_metadata_fetch_row(inst, nullptr, record);
}

const vyr::common::MetadataTable& db_metadata_table() {
  static const vyr::common::MetadataTable table{select_record, {true}, db_metadata_scan};
  return table;
}

}  // namespace vyr::sqlserver

namespace vyr::sqlserver {

// The commit flag comes back through the policy to delete_call, which passes it on to the
// execution of each procedure call.
int db_metadata_delete_by_query(DB_INSTANCE* inst, const Text& query, const std::vector<Text>& values, bool commit) {
  return vyr::cli::db_metadata_delete_by_query(write_policy(), inst, query, values, commit);
}

int db_metadata_insert_rows(DB_INSTANCE* inst, const DB_METADATA_RECORD* records, int32_t count) {
  return vyr::cli::db_metadata_insert_rows(write_policy(), inst, records, count);
}

}  // namespace vyr::sqlserver

extern "C" {

int DB_sp_metadata_def_insert(DB_INSTANCE* inst, DB_METADATA_RECORD** records, int32_t count) {
  return vyr::cli::db_metadata_def_insert(write_policy(), inst, records, count);
}

int DB_sp_metadata_def_update(DB_INSTANCE* inst, const DB_METADATA_RECORD* record) {
  return vyr::cli::db_metadata_def_update(write_policy(), inst, record);
}

int DB_sp_metadata_def_delete(DB_INSTANCE* inst, int32_t count, const int32_t* record_ids) {
  return vyr::cli::db_metadata_def_delete(write_policy(), inst, count, record_ids);
}

int DB_sp_metadata_def_delete_by_where(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* where) {
  return vyr::cli::db_metadata_def_delete_by_where(write_policy(), inst, reg, where);
}

}  // extern "C"
