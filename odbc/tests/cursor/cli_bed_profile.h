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

class BedProfile final : public vyr::odbc::CliProfile {
 public:
  BedProfile() { sqlstates = &kMap; }
  CliSession* session(DB_INSTANCE* inst) const override { return &bed_of(inst)->session; }
  VYR_ERRLOG* log(DB_INSTANCE*) const override { return nullptr; }
  int open_connection(DB_INSTANCE* inst, DB_STREAM*, SQLHDBC* slot) const override {
    return connect(bed_of(inst), slot);
  }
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
