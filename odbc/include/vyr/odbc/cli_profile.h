// What the CLI cursor must know of one DBMS: a back-end reached through ODBC (or a CLI
// of its shape) writes one profile, and its instance's CliSession names it. The cursor
// makes every ODBC call itself; a profile answers with data (type numbers, statement
// attributes, texts) or runs the back-end's own rules (errors, identity, trace). Every
// hook but the session and the log has a default, so a profile overrides only what its
// DBMS does otherwise.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vyr/common/cursor.h"
#include "vyr/common/sqlstate_map.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_calls.h"
#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_STREAM;

namespace vyr::odbc {

struct CliSession;

// A statement attribute set when a cursor's statement is made.
struct CliStatementAttr {
  SQLINTEGER attribute;
  SQLULEN value;
};

// When a failure becomes the extended error (bits).
enum CliReport : int {
  kReportAlways = 1,         // whatever the code
  kReportDbmsOrSyntax = 2,   // only a DBMS error or a syntax error (a prepare probes)
  kReportDbms = 4,           // only a DBMS error
  kReportToStream = 8,       // also copied into the stream's extended error
};

// Whether a failure answered `rc` becomes the extended error under the `report` bits.
inline bool cli_report_wanted(int report, int rc) {
  return (report & kReportAlways) ||
         ((report & kReportDbmsOrSyntax) && (rc == QO_DB_IO_ERROR || rc == QO_SQL_SYNTAX_ERROR)) ||
         ((report & kReportDbms) && rc == QO_DB_IO_ERROR);
}

class CliProfile {
 public:
  virtual ~CliProfile() = default;

  // The session inside the back-end's instance.
  virtual CliSession* session(DB_INSTANCE* inst) const = 0;
  virtual VYR_ERRLOG* log(DB_INSTANCE* inst) const = 0;
  // The client calls the instance's handles take: the driver manager's, or those of a
  // client library of the back-end's own.
  virtual const CliCalls& calls(DB_INSTANCE* inst) const {
    (void)inst;
    return cli_odbc_calls();
  }

  // ---- types the DBMS adds to ODBC's (0: none)
  SQLSMALLINT xml_type = 0;        // an XML column or parameter
  SQLSMALLINT udt_type = 0;        // a user-defined type, its name in udt_name_attribute
  SQLSMALLINT time2_type = 0;      // a time of day with fractions
  SQLUSMALLINT udt_name_attribute = 0;

  // ---- behaviour
  // The autonomous connection commits each statement itself (else it keeps a
  // transaction of its own that its cursors end).
  bool autonomous_autocommit = true;
  // An execution with an input marker never set is refused before anything is sent
  // (else the marker's buffer goes as it is).
  bool refuse_unset_markers = false;
  // A parameter array goes a row at a time: for a driver that undoes a whole array
  // when one row fails (else the driver gets the array in one execution).
  bool array_row_by_row = false;
  // Rows are fetched with SQLFetchScroll's next row: for a client that has no SQLFetch
  // (else SQLFetch).
  bool fetch_by_scroll = false;
  // A single-row text longer than its marker's declared size goes whole, bound from a
  // copy of its own with its own length (else it is cut to the declared size).
  bool text_fits_value = false;
  // Numbers go with column size and buffer length 0, which ODBC leaves to the type (else
  // with their byte widths).
  bool numbers_unsized = false;
  // A wide text marker declared without a size goes with column size 0, the driver
  // choosing, bound from a copy of its value (else as one character's).
  bool texts_unsized = false;

  // ---- errors
  // The DBMS's SQLSTATE rules, read before the common table by the default diagnose
  // (null: the common table alone).
  const vyr::common::SqlstateMap* sqlstates = nullptr;
  // Reads the diagnostic of a handle, maps it to a product code and, as `report` says,
  // makes it the extended error; `failed` is the connection the call ran on (a lost one
  // is recorded for the reconnection). *record gets what the DBMS said. By default the
  // record of cli_read_error with `sqlstates`, kept nowhere else.
  virtual int diagnose(DB_INSTANCE* inst, DB_STREAM* stream, SQLSMALLINT handle_type, SQLHANDLE handle,
                       SQLHDBC failed, int report, vyr::common::CursorError* record) const;

  // ---- connections and roles
  // The hooks' defaults are a DBMS with one identity and no bookkeeping of its own.
  // The role a cursor is finally opened with (the stream-to-role map): by default the
  // role asked.
  virtual int32_t adjust_role(const DB_INSTANCE* inst, const DB_STREAM* stream, int32_t role) const;
  // Statement attributes of a statement on the primary connection, by role (none).
  virtual std::span<const CliStatementAttr> statement_attributes(int32_t role) const;
  // Attributes of a cursor that locks the rows it fetches to write them back (none).
  virtual std::span<const CliStatementAttr> updatable_attributes() const;
  // Opens one more connection of the instance into *slot (the handle stays for the
  // caller to free on failure); by default there is no other connection to open.
  virtual int open_connection(DB_INSTANCE* inst, DB_STREAM* stream, SQLHDBC* slot) const;
  // The identity the instance's connections must have now, and how many impersonations
  // that is; applying it on another connection, and undoing one impersonation (by
  // default one identity, never impersonated).
  virtual int32_t identity_stamp(const DB_INSTANCE* inst) const;
  virtual int32_t impersonation_depth(const DB_INSTANCE* inst) const;
  virtual int apply_identity(DB_INSTANCE* inst, SQLHDBC connection) const;
  virtual int revert_identity(DB_INSTANCE* inst, SQLHDBC connection) const;
  // Ends the primary connection's transaction with the back-end's bookkeeping: by
  // default the client's end-transaction call on the session's primary connection, a
  // failure read by diagnose without report.
  virtual int commit_primary(DB_INSTANCE* inst) const;
  virtual int rollback_primary(DB_INSTANCE* inst) const;

  // ---- databases
  // The text that makes a connection's current database another one (none by default).
  virtual std::u16string use_database_text(const VYRWCHAR* database) const;
  // The database the autonomous connection works in (null or empty: the current one).
  virtual const VYRWCHAR* autonomous_database(const DB_INSTANCE* inst) const;
  // 0: the switch to the database runs; 1: the instance stays where it is, with nothing
  // to run (the default); negative: the code that refuses it.
  virtual int database_switch(const DB_INSTANCE* inst, const VYRWCHAR* database) const;
  // The session moved to another database on its primary connection.
  virtual void database_changed(DB_INSTANCE* inst) const;
  // Runs a text without result on a connection the cursor does not hold: by default
  // through a statement of its own (cli_execute_direct_on_connection).
  virtual int execute_on(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql) const;

  // ---- values
  // Whether an exact number of up to 18 digits reads as a 64-bit integer (yes).
  virtual bool int64_types(const DB_INSTANCE* inst) const;
  // Whether a date fits a parameter or column with that many fraction digits: by
  // default years 1 to 9999.
  virtual bool date_in_range(const SQL_TIMESTAMP_STRUCT& date, int16_t digits) const;

  // ---- the SQL trace (none by default)
  virtual int trace_record(DB_INSTANCE* inst, std::u16string_view sql, SQLHSTMT statement, int32_t role) const;
  virtual void trace_forget(DB_INSTANCE* inst, SQLHSTMT statement) const;
  // Before a statement runs (its handle; a direct execution's text too): a failure is the
  // statement's, and nothing is sent.
  virtual int trace_before_execute(DB_INSTANCE* inst, SQLHSTMT statement, std::u16string_view direct_sql) const;
  virtual void trace_executed(DB_INSTANCE* inst, SQLHSTMT statement) const;
  virtual void trace_direct(DB_INSTANCE* inst, std::u16string_view sql, int32_t role) const;
  virtual void trace_fetch(DB_INSTANCE* inst, int32_t rows) const;
  virtual void trace_own_connection(DB_INSTANCE* inst) const;

  // ---- types the DBMS adds, continued (0: none)
  // A binary large object column or parameter of the DBMS's own type number, read and
  // bound as ODBC's long binary.
  SQLSMALLINT blob_type = 0;
  // Character large objects of the DBMS's own type numbers (single-byte and double-byte),
  // read and bound as ODBC's long text.
  SQLSMALLINT clob_type = 0;
  SQLSMALLINT dbclob_type = 0;
};

// Diagnostic record 1 of a handle: its state (5 characters and the terminator), native
// code and message (cut to `capacity` units with the terminator); false when the handle
// has none.
bool cli_diagnostic_record(SQLSMALLINT handle_type, SQLHANDLE handle, char sqlstate[6], int32_t* native,
                           VYRWCHAR* message, size_t capacity);
// The record of a failure as a profile without rules of its own reads it: the code of
// the back-end's rules and the common table for the state, and a lost connection when
// the driver says the connection is dead.
int cli_read_error(SQLSMALLINT handle_type, SQLHANDLE handle, SQLHDBC connection,
                   const vyr::common::SqlstateMap* map, vyr::common::CursorError* record);

// The profile of the back-end linked into this library. A back-end registers its profile
// once, with a CliProfileRegistration at namespace scope in a file that every cursor's
// user reaches (as it registers its root); null before.
const CliProfile* cli_profile();

class CliProfileRegistration {
 public:
  explicit CliProfileRegistration(const CliProfile& profile);
};

}  // namespace vyr::odbc
