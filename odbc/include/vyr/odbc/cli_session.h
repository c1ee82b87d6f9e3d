// The connections of an instance reached through ODBC or a CLI of its shape, as the CLI
// cursor (vyr/odbc/cli_cursor.h) keeps them: the primary connection, the pool of
// connections that statements of their own take, the autonomous and SQL-trace
// connections, the transaction model and level those connections are set up with, and
// the database the session is in. Every CLI back-end's instance embeds one; what differs
// between the DBMSs is the back-end's profile (vyr/odbc/cli_profile.h), which finds the
// session inside the instance.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vyr/types.h"

namespace vyr::odbc {

// Names of databases as the session keeps them (characters, with the terminator).
constexpr size_t kCliNameLen = 129;

// The stamp that no identity has: a connection with it is set up at its next use.
constexpr int32_t kNoSessionStamp = INT32_MIN;

// The connection a cursor's statement lives on; pool entries are chained in the session.
struct CliConnection {
  SQLHSTMT statement;
  SQLHDBC connection;
  int32_t own_connection;  // 1: the connection is the cursor's; 0: a statement on the primary
  int32_t kind;            // the role it was opened for (vyr::common::CursorRole's numbers)
  int32_t number;          // pool number, 0 on the primary
  int32_t free;            // pool entries: 1 free
  VYRWCHAR database[kCliNameLen];
  int32_t session_stamp;  // identity the connection was set up for
  int32_t proxy_depth;    // impersonations applied to the connection
  CliConnection* next;
};

struct CliSession {
  SQLHENV environment;
  SQLHDBC primary;
  SQLHDBC autonomous;
  SQLHDBC trace_connection;
  // Model 2's pool of own connections, and the counts the roles are decided by.
  CliConnection* pool;
  int32_t connection_counter;    // numbers given to the instance's own connections
  int32_t autonomous_number;
  int32_t open_default_cursors;  // cursors holding a connection of their own
  int32_t default_cursor_limit;
  int32_t cursor_commit_count;   // commits of released cursor connections

  // The transaction model: 1 autocommit between transactions (a cursor of its own gets a
  // connection of its own), 2 always in one (it takes a pooled connection); the level the
  // pooled connections are set to (1 READ COMMITTED, 2 READ UNCOMMITTED, else the
  // driver's).
  int32_t isolation_model;
  int32_t current_level;

  // The database the session is in; pooled connections follow it.
  VYRWCHAR current_database[kCliNameLen];
};

// The connection calls of a CLI back-end, so that none calls ODBC itself: each answers
// the ODBC return code, the diagnostic left on the handle.
SQLRETURN cli_allocate_environment(SQLHENV* environment);  // ODBC 3
SQLRETURN cli_allocate_connection(SQLHENV environment, SQLHDBC* connection);
SQLRETURN cli_set_connect_attr(SQLHDBC connection, SQLINTEGER attribute, SQLULEN value);
SQLRETURN cli_set_connect_text(SQLHDBC connection, SQLINTEGER attribute, const VYRWCHAR* value);
// Connects with a connect string, no prompt; the completed string the driver hands back
// is wiped, as it repeats the password.
SQLRETURN cli_driver_connect(SQLHDBC connection, std::u16string_view connect_string);
SQLRETURN cli_end_transaction(SQLHDBC connection, bool commit);
// Disconnects (when connected) and frees a connection; the handle becomes null.
void cli_free_connection(SQLHDBC* connection, bool connected);
void cli_free_statement(SQLHSTMT* statement);
void cli_free_environment(SQLHENV* environment);

// The pool entry whose connection is this handle, or null.
CliConnection* cli_pool_find(CliSession* session, SQLHDBC connection);
// Disconnects and frees every pooled connection and the SQL-trace connection.
void cli_pool_free(CliSession* session);

}  // namespace vyr::odbc
