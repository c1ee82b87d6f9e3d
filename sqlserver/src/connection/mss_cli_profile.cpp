/*
 * Supplies the SQL Server side of the generic ODBC cursor layer. A single constant profile object
 * is registered during static initialization, and the generic code reaches connections,
 * transactions, identity, tracing and error handling through its virtual methods, most of which
 * pass straight on to this backend's own functions. A cursor's role is first adjusted to the
 * instance's limit and the stream's state, and the resulting role then selects the statement
 * attributes.
 */
#include "connection/mss_cli_profile.h"

#include <cstring>

#include "connection/mss_connect.h"
#include "connection/mss_driver_attrs.h"
#include "connection/mss_errors.h"
#include "connection/mss_exec.h"
#include "connection/mss_stream.h"
#include "connection/mss_trace.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace vyr::sqlserver {

namespace {

namespace ss = vyr::sqlserver::driver;
using vyr::odbc::CliStatementAttr;

// Statements on the primary connection: keyset-driven server cursors except the default
// result sets (10) and the forward-only sensitive cursor (11).
constexpr CliStatementAttr kKeyset[] = {{SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN}};
// All three attributes go together: a cursor that moves forward only, cannot scroll, and is
// sensitive to changes made by others while it is read.
constexpr CliStatementAttr kForwardOnly[] = {{SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY},
                                             {SQL_ATTR_CURSOR_SCROLLABLE, SQL_NONSCROLLABLE},
                                             {SQL_ATTR_CURSOR_SENSITIVITY, SQL_SENSITIVE}};
// The lock concurrency takes the place of the driver's read-only default, which would refuse
// updates through the cursor.
constexpr CliStatementAttr kUpdatable[] = {{SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN},
                                           {SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK}};

class SqlServerProfile final : public vyr::odbc::CliProfile {
 public:
  // The base class holds these driver-specific numbers as plain fields, so the generic layer can
  // recognise SQL Server's XML, UDT and time types without its driver header.
  SqlServerProfile() {
    xml_type = ss::kSqlXml;
    udt_type = ss::kSqlUdt;
    time2_type = ss::kSqlTime2;
    udt_name_attribute = ss::kColUdtTypeName;
  }

  vyr::odbc::CliSession* session(DB_INSTANCE* inst) const override { return inst; }
  VYR_ERRLOG* log(DB_INSTANCE* inst) const override { return inst ? inst->common.log : nullptr; }

  // Reads the driver's error once and passes it to up to three places: the caller's record, the
  // instance and the stream. The record is filled whether or not a report is wanted; the code is
  // returned in every case.
  int diagnose(DB_INSTANCE* inst, DB_STREAM* stream, SQLSMALLINT handle_type, SQLHANDLE handle, SQLHDBC failed,
               int report, vyr::common::CursorError* record) const override {
    DB_ODBC_ERROR block;
    char state[6] = {};
    const int rc = db_odbc_get_error(inst, handle_type, handle, failed, &block, state);
    if (record) {
      record->code = rc;
      // Six characters: the five of the SQLSTATE and its terminator.
      std::memcpy(record->sqlstate, state, sizeof state);
      record->native = block.dbms_code;
      record->message = block.message;
    }
    const bool reported = vyr::odbc::cli_report_wanted(report, rc);
    if (reported) {
      db_instance_set_dbms_error(inst, block);
      // The stream's copy is taken from the instance, so the instance must have been set first.
      if ((report & vyr::odbc::kReportToStream) && stream) db_stream_copy_instance_xerr(inst, stream);
    }
    return rc;
  }

  int32_t adjust_role(const DB_INSTANCE* inst, const DB_STREAM* stream, int32_t role) const override {
    return db_stream_adjust_cursor_kind(inst, stream, role);
  }
  std::span<const CliStatementAttr> statement_attributes(int32_t role) const override {
    if (role == kCursorForwardOnly) return kForwardOnly;
    // No attributes leaves the driver's defaults, which on SQL Server means a default result set
    // and not a server cursor.
    if (role == kCursorPrimaryDefault) return {};
    return kKeyset;
  }
  std::span<const CliStatementAttr> updatable_attributes() const override { return kUpdatable; }
  int open_connection(DB_INSTANCE* inst, DB_STREAM* stream, SQLHDBC* slot) const override {
    return db_connection_open(inst, stream, slot, nullptr, false);
  }
  int32_t identity_stamp(const DB_INSTANCE* inst) const override { return db_session_stamp(inst); }
  int32_t impersonation_depth(const DB_INSTANCE* inst) const override {
    return static_cast<int32_t>(inst->proxy_users.size());
  }
  int apply_identity(DB_INSTANCE* inst, SQLHDBC connection) const override {
    return db_proxy_apply_identity(inst, connection);
  }
  int revert_identity(DB_INSTANCE* inst, SQLHDBC connection) const override {
    return db_proxy_revert(inst, connection);
  }
  int commit_primary(DB_INSTANCE* inst) const override { return db_trans_commit(inst); }
  int rollback_primary(DB_INSTANCE* inst) const override { return db_trans_rollback(inst); }

  // "use [name]", the bracket doubled inside the name.
  std::u16string use_database_text(const VYRWCHAR* database) const override {
    // For the name a]b the text is use [a]]b]; without the doubling the bracket inside the name
    // would end it early.
    std::u16string use = u"use [";
    for (const VYRWCHAR* c = database; c && *c; ++c) {
      use += *c;
      if (*c == u']') use += u']';
    }
    return use + u"]";
  }
  const VYRWCHAR* autonomous_database(const DB_INSTANCE* inst) const override { return inst->admin_database; }
  int database_switch(const DB_INSTANCE* inst, const VYRWCHAR* database) const override {
    // Three answers: 0 when the instance is not bound to one database, 1 when the name is the
    // administration database, compared without regard to case, and an error for any other.
    if (!inst->single_database) return 0;
    return vyr::core::wequal_nocase(vyr::core::wstr(database), vyr::core::wstr(inst->admin_database))
               ? 1
               : QO_POSTGIS_UNSUPPORTED;  // -350: no other database on a single-database instance
  }
  // The user name can differ from one database to the next, so the one held is emptied.
  void database_changed(DB_INSTANCE* inst) const override { inst->current_user[0] = 0; }
  int execute_on(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql) const override {
    return db_execute_on(inst, connection, sql, true);
  }

  // The server setting INT64TYPES; an instance without settings counts as on.
  bool int64_types(const DB_INSTANCE* inst) const override {
    return !inst->server_config || inst->server_config->int64types != 0;
  }
  // Years 1 to 9999, and without fraction digits (smalldatetime, datetime) 1900-01-01 to
  // 2079-06-06.
  bool date_in_range(const SQL_TIMESTAMP_STRUCT& d, int16_t digits) const override {
    if (d.year < 1 || d.year > 9999) return false;
    if (digits > 0) return true;
    // Packing the date into one number makes the comparison a plain one: 1899-12-31 becomes
    // 18991231 and falls below 19000101, while 2079-06-06 becomes 20790606 and still passes. The
    // time of day is not considered.
    const long day = long(d.year) * 10000 + long(d.month) * 100 + long(d.day);
    return day >= 19000101 && day <= 20790606;
  }

  int trace_record(DB_INSTANCE* inst, std::u16string_view sql, SQLHSTMT statement, int32_t role) const override {
    return db_sql_trace_record(inst, sql, statement, role);
  }
  void trace_forget(DB_INSTANCE* inst, SQLHSTMT statement) const override { db_sql_trace_forget(inst, statement); }
  void trace_executed(DB_INSTANCE* inst, SQLHSTMT statement) const override {
    db_sql_trace_executed(inst, statement);
  }
  void trace_direct(DB_INSTANCE* inst, std::u16string_view sql, int32_t role) const override {
    db_sql_trace_direct(inst, sql, role);
  }
  void trace_fetch(DB_INSTANCE* inst, int32_t rows) const override { db_sql_trace_count_fetch(inst, rows); }
  void trace_own_connection(DB_INSTANCE* inst) const override { db_sql_trace_count_default_cursor(inst); }
};

// Must stay above the registration: objects in one source file are constructed in order, and the
// registration is handed this one.
const SqlServerProfile profile;
const vyr::odbc::CliProfileRegistration registration(profile);

}  // namespace

const vyr::odbc::CliProfile& cli_profile() { return profile; }

// A proxy session id of 0 or more takes precedence, and a negative one means the connection's own
// id is used. With proxy id 7 and connection id 3 the stamp is 7; with -1 it is 3.
int32_t db_session_stamp(const DB_INSTANCE* inst) {
  return inst->proxy_session_id >= 0 ? inst->proxy_session_id : inst->connection_id;
}

// Only the default and autocommit kinds depend on the instance and stream; the other known kinds
// come back unchanged, and an unknown one becomes the primary kind.
int32_t db_stream_adjust_cursor_kind(const DB_INSTANCE* inst, const DB_STREAM* stream, int32_t kind) {
  switch (kind) {
    case kCursorPrimary:
    case kCursorOwnTrans:
    case kCursorPrimaryKeyset:
    case kCursorAutonomous:
    case kCursorTrace:
    case kCursorPrimaryDefault:
    case kCursorForwardOnly: return kind;
    case kCursorDefault:
    case kCursorAutocommit: {
      // Connections of their own up to the instance's limit (none in model 1), and for
      // a stream only while it reads with the default cursor type; the primary
      // connection otherwise, where a reading stream keeps the cursor type it asked for.
      const bool reading = !stream || stream->operation_mode == 0 || stream->operation_mode == 3;
      // With a limit of 2 and 2 such cursors open, the next goes to the primary connection. A
      // limit of 0 sends all of them there, and so does a stream in a mode other than 0 or 3.
      const bool own = inst->open_default_cursors < inst->default_cursor_limit &&
                       (!stream || (stream->cursor_type == -1 && reading));
      if (own) return kind;
      // Types 1 and 2 keep their meaning only for a reading stream; everything else falls through
      // to the keyset cursor of the primary connection.
      if (stream && reading && stream->cursor_type == 1) return kCursorPrimaryDefault;
      if (stream && reading && stream->cursor_type == 2) return kCursorForwardOnly;
      return kCursorPrimary;
    }
    default: return kCursorPrimary;
  }
}

}  // namespace vyr::sqlserver
