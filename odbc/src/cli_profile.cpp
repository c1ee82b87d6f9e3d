/*
 * Supplies the base answers of a CLI profile: ending a transaction on the primary connection,
 * reading driver errors, and a set of fixed replies for roles, identity, database switching and
 * tracing. Commit and rollback share one helper, which takes the session and driver calls from the
 * profile and turns a failure into a code through `diagnose`. The fixed replies ignore their
 * arguments and touch no session or connection.
 */
#include "vyr/odbc/cli_profile.h"

#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_session.h"

namespace vyr::odbc {

namespace {

// Returns 0 when the driver reports SQL_SUCCESS or SQL_SUCCESS_WITH_INFO, so a warning counts as
// success and its diagnostics are not read. On failure the connection is both the handle to read
// and the failed connection; the filled record is dropped and only the code reaches the caller.
int end_primary(const CliProfile& profile, DB_INSTANCE* inst, SQLSMALLINT kind) {
  CliSession* session = profile.session(inst);
  if (!session) return QO_INVALID_POINTER;
  SQLHDBC h = session->primary;
  if (SQL_SUCCEEDED(profile.calls(inst).end_tran(SQL_HANDLE_DBC, h, kind))) return 0;
  vyr::common::CursorError record;
  return profile.diagnose(inst, nullptr, SQL_HANDLE_DBC, h, h, 0, &record);
}

}  // namespace

int CliProfile::diagnose(DB_INSTANCE*, DB_STREAM*, SQLSMALLINT handle_type, SQLHANDLE handle, SQLHDBC failed, int,
                         vyr::common::CursorError* record) const {
  // Stands in when the caller passes a null record, so the reader gets a valid target either way.
  vyr::common::CursorError own;
  return cli_read_error(handle_type, handle, failed, sqlstates, record ? record : &own);
}

int32_t CliProfile::adjust_role(const DB_INSTANCE*, const DB_STREAM*, int32_t role) const { return role; }
std::span<const CliStatementAttr> CliProfile::statement_attributes(int32_t) const { return {}; }
std::span<const CliStatementAttr> CliProfile::updatable_attributes() const { return {}; }
int CliProfile::open_connection(DB_INSTANCE*, DB_STREAM*, SQLHDBC*) const { return QO_FUNCTION_NOT_SUPPORTED; }
int32_t CliProfile::identity_stamp(const DB_INSTANCE*) const { return 0; }
int32_t CliProfile::impersonation_depth(const DB_INSTANCE*) const { return 0; }
int CliProfile::apply_identity(DB_INSTANCE*, SQLHDBC) const { return 0; }
int CliProfile::revert_identity(DB_INSTANCE*, SQLHDBC) const { return 0; }
int CliProfile::commit_primary(DB_INSTANCE* inst) const { return end_primary(*this, inst, SQL_COMMIT); }
int CliProfile::rollback_primary(DB_INSTANCE* inst) const { return end_primary(*this, inst, SQL_ROLLBACK); }

std::u16string CliProfile::use_database_text(const VYRWCHAR*) const { return {}; }
const VYRWCHAR* CliProfile::autonomous_database(const DB_INSTANCE*) const { return nullptr; }
// Answers 1, not the 0 its int-returning neighbours use.
int CliProfile::database_switch(const DB_INSTANCE*, const VYRWCHAR*) const { return 1; }
void CliProfile::database_changed(DB_INSTANCE*) const {}
int CliProfile::execute_on(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql) const {
  return cli_execute_direct_on_connection(inst, connection, sql);
}

bool CliProfile::int64_types(const DB_INSTANCE*) const { return true; }
// Tests the year alone, both ends included: 1 and 9999 pass, 0 and 10000 fail. Month, day and the
// second argument play no part.
bool CliProfile::date_in_range(const SQL_TIMESTAMP_STRUCT& date, int16_t) const {
  return date.year >= 1 && date.year <= 9999;
}

int CliProfile::trace_record(DB_INSTANCE*, std::u16string_view, SQLHSTMT, int32_t) const { return 0; }
void CliProfile::trace_forget(DB_INSTANCE*, SQLHSTMT) const {}
int CliProfile::trace_before_execute(DB_INSTANCE*, SQLHSTMT, std::u16string_view) const { return 0; }
void CliProfile::trace_executed(DB_INSTANCE*, SQLHSTMT) const {}
void CliProfile::trace_direct(DB_INSTANCE*, std::u16string_view, int32_t) const {}
void CliProfile::trace_fetch(DB_INSTANCE*, int32_t) const {}
void CliProfile::trace_own_connection(DB_INSTANCE*) const {}

}  // namespace vyr::odbc
