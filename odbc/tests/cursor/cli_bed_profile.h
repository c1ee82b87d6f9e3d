// A CLI profile of the cursor tests' own: the instance is a bed record holding the CLI
// session, and each pooled, own or autonomous connection is one more connection made
// with the bed's connect string. Include it from one source of a program: it registers
// the profile.
#pragma once

#include <iterator>
#include <string>

#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_profile.h"
#include "vyr/odbc/cli_session.h"

namespace clitest {

using vyr::odbc::CliSession;
using vyr::odbc::CliStatementAttr;

// The instance the cursor is handed: the bed's own record, opaque to the cursor.
struct BedInstance {
  CliSession session{};
  std::u16string connect_string;
};

inline BedInstance* bed_of(DB_INSTANCE* inst) { return reinterpret_cast<BedInstance*>(inst); }

// The states the cases map; a lost connection is 08S01 or the connection's dead
// attribute. A DBMS answering the general 23000 says the duplicate key by its number
// (SQL Server's, Informix's).
inline const vyr::common::SqlstateRule kRules[] = {
    {"42601", true, 0, QO_SQL_SYNTAX_ERROR},
    {"23505", true, 0, QO_UNIQUE_VIOLATION},
    {"23000", false, 2627, QO_UNIQUE_VIOLATION},
    {"23000", false, -268, QO_UNIQUE_VIOLATION},
    {"08S01", true, 0, QO_DB_CONNECTION_LOST},
};
inline const vyr::common::SqlstateMap kMap{kRules, std::size(kRules)};

inline int connect(BedInstance* b, SQLHDBC* slot) {
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, b->session.environment, slot))) return QO_DB_IO_ERROR;
  SQLRETURN r = SQLDriverConnectW(*slot, nullptr,
                                  reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(b->connect_string.c_str())),
                                  SQLSMALLINT(b->connect_string.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(r)) {
    vyr::common::CursorError e;
    return vyr::odbc::cli_read_error(SQL_HANDLE_DBC, *slot, nullptr, &kMap, &e);
  }
  return 0;
}

inline int end_primary(DB_INSTANCE* inst, SQLSMALLINT kind) {
  SQLHDBC h = bed_of(inst)->session.primary;
  if (SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, h, kind))) return 0;
  vyr::common::CursorError e;
  return vyr::odbc::cli_read_error(SQL_HANDLE_DBC, h, h, &kMap, &e);
}

class BedProfile final : public vyr::odbc::CliProfile {
 public:
  CliSession* session(DB_INSTANCE* inst) const override { return &bed_of(inst)->session; }
  VYR_ERRLOG* log(DB_INSTANCE*) const override { return nullptr; }
  int diagnose(DB_INSTANCE*, DB_STREAM*, SQLSMALLINT type, SQLHANDLE handle, SQLHDBC failed, int,
               vyr::common::CursorError* record) const override {
    return vyr::odbc::cli_read_error(type, handle, failed, &kMap, record);
  }
  int32_t adjust_role(const DB_INSTANCE*, const DB_STREAM*, int32_t role) const override { return role; }
  std::span<const CliStatementAttr> statement_attributes(int32_t) const override { return {}; }
  std::span<const CliStatementAttr> updatable_attributes() const override { return {}; }
  int open_connection(DB_INSTANCE* inst, DB_STREAM*, SQLHDBC* slot) const override {
    return connect(bed_of(inst), slot);
  }
  int32_t identity_stamp(const DB_INSTANCE*) const override { return 0; }
  int32_t impersonation_depth(const DB_INSTANCE*) const override { return 0; }
  int apply_identity(DB_INSTANCE*, SQLHDBC) const override { return 0; }
  int revert_identity(DB_INSTANCE*, SQLHDBC) const override { return 0; }
  int commit_primary(DB_INSTANCE* inst) const override { return end_primary(inst, SQL_COMMIT); }
  int rollback_primary(DB_INSTANCE* inst) const override { return end_primary(inst, SQL_ROLLBACK); }
  std::u16string use_database_text(const VYRWCHAR*) const override { return {}; }
  const VYRWCHAR* autonomous_database(const DB_INSTANCE*) const override { return nullptr; }
  int database_switch(const DB_INSTANCE*, const VYRWCHAR*) const override { return 1; }
  void database_changed(DB_INSTANCE*) const override {}
  int execute_on(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql) const override {
    return vyr::odbc::cli_execute_direct_on_connection(inst, connection, sql);
  }
  bool int64_types(const DB_INSTANCE*) const override { return true; }
  bool date_in_range(const SQL_TIMESTAMP_STRUCT& d, int16_t) const override { return d.year >= 1 && d.year <= 9999; }
  int trace_record(DB_INSTANCE*, std::u16string_view, SQLHSTMT, int32_t) const override { return 0; }
  void trace_forget(DB_INSTANCE*, SQLHSTMT) const override {}
  void trace_executed(DB_INSTANCE*, SQLHSTMT) const override {}
  void trace_direct(DB_INSTANCE*, std::u16string_view, int32_t) const override {}
  void trace_fetch(DB_INSTANCE*, int32_t) const override {}
  void trace_own_connection(DB_INSTANCE*) const override {}
};

// The switches are the program's: each sets them before its first cursor.
inline BedProfile profile;
inline const vyr::odbc::CliProfileRegistration registration(profile);

inline void disconnect(SQLHDBC* h) {
  if (!*h) return;
  SQLDisconnect(*h);
  SQLFreeHandle(SQL_HANDLE_DBC, *h);
  *h = SQL_NULL_HDBC;
}

}  // namespace clitest
