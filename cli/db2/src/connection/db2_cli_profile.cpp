/*
 * Adapts the shared CLI cursor to DB2 through the hooks of CliProfile. The constructor supplies
 * DB2's type numbers and error map, diagnose turns a driver record into an engine code and an
 * extended error, and the trace hooks forward to the session statistics. The profile is one
 * constant object without state of its own for an instance, so its hooks are handed the instance
 * they work on. It is registered during static initialisation, and db2_cli_profile returns the
 * same object.
 */
#include "connection/db2_cli_profile.h"

#include "connection/db2_attrs.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "connection/db2_session_stats.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

// Four roles collapse into the autonomous one; any other value, an unknown one included, lands on
// the primary. A new role that must commit on its own therefore needs a case here, or its work
// joins the client's transaction.
int32_t db2_connection_role(int32_t role) {
  switch (role) {
    case vyr::odbc::kCursorAutonomous:
    case vyr::odbc::kCursorOwnTrans:
    case vyr::odbc::kCursorAutocommit:
    case vyr::odbc::kCursorTrace:
      return vyr::odbc::kCursorAutonomous;
    default:
      return vyr::odbc::kCursorPrimary;
  }
}

namespace {

class Db2Profile final : public vyr::odbc::CliProfile {
 public:
  Db2Profile() {
    xml_type = driver::kSqlXml;
    udt_name_attribute = driver::kColUdtTypeName;
    // Both connections keep autocommit off: the autonomous cursors commit themselves.
    autonomous_autocommit = false;
    sqlstates = &db2_execute_rules();
    blob_type = driver::kSqlBlob;
    clob_type = driver::kSqlClob;
    dbclob_type = driver::kSqlDbclob;
  }
  vyr::odbc::CliSession* session(DB_INSTANCE* inst) const override { return inst; }
  VYR_ERRLOG* log(DB_INSTANCE* inst) const override { return inst ? inst->common.log : nullptr; }
  // The execute map's code; the record becomes the extended error as the call asks.
  int diagnose(DB_INSTANCE* inst, DB_STREAM* stream, SQLSMALLINT handle_type, SQLHANDLE handle, SQLHDBC failed,
               int report, vyr::common::CursorError* record) const override {
    // Stands in when the caller passes no record, so that the extended error can still be filled
    // from the driver's diagnostics.
    vyr::common::CursorError local;
    vyr::common::CursorError* r = record ? record : &local;
    const int rc = vyr::odbc::cli_read_error(handle_type, handle, failed, sqlstates, r);
    const bool reported = vyr::odbc::cli_report_wanted(report, rc);
    if (reported && inst) {
      // The instance's error is set before the stream's, because the stream takes its copy from
      // the instance.
      db_instance_set_cursor_xerr(inst, *r);
      if ((report & vyr::odbc::kReportToStream) && stream) db_stream_take_instance_error(inst, stream);
    }
    return rc;
  }
  int32_t adjust_role(const DB_INSTANCE*, const DB_STREAM*, int32_t role) const override {
    return db2_connection_role(role);
  }
  // The statistics hear of a commit only once it has succeeded; a failure's code is passed on
  // unchanged.
  int commit_primary(DB_INSTANCE* inst) const override {
    const int rc = vyr::odbc::CliProfile::commit_primary(inst);
    if (rc == 0) db_session_stats_committed(inst);
    return rc;
  }
  // The session trace's counts and, at its detailed level, a row per statement written
  // before the statement runs.
  int trace_record(DB_INSTANCE* inst, std::u16string_view sql, SQLHSTMT statement, int32_t) const override {
    // The answer is 0 whatever the statistics do, whereas trace_before_execute hands their code
    // back to the cursor.
    db_session_stats_prepared(inst, sql, statement);
    return 0;
  }
  void trace_forget(DB_INSTANCE* inst, SQLHSTMT statement) const override { db_session_stats_forget(inst, statement); }
  int trace_before_execute(DB_INSTANCE* inst, SQLHSTMT statement, std::u16string_view direct_sql) const override {
    return db_session_stats_before_execute(inst, statement, direct_sql);
  }
  void trace_executed(DB_INSTANCE* inst, SQLHSTMT statement) const override {
    db_session_stats_executed(inst, statement);
  }
  void trace_direct(DB_INSTANCE* inst, std::u16string_view sql, int32_t) const override {
    db_session_stats_direct(inst, sql);
  }
  void trace_fetch(DB_INSTANCE* inst, int32_t rows) const override { db_session_stats_fetched(inst, rows); }
};

// Must stay above the registration, which takes a reference to it: objects of one source file are
// initialised in the order of their definitions.
const Db2Profile profile_object;
const vyr::odbc::CliProfileRegistration profile_registration(profile_object);

}  // namespace

const vyr::odbc::CliProfile& db2_cli_profile() { return profile_object; }

}  // namespace vyr::db2
