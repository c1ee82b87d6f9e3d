// Connection-level services of the PostgreSQL back-end: the proxy session record, the
// transaction opening text, isolation levels and the small answers the server asks of a
// connection.
#pragma once

#include <cstdint>
#include <string>

#include "connection/pg_instance.h"

// Isolation levels of the client protocol.
#define PG_ISOLATION_READ_COMMITTED 1
#define PG_ISOLATION_READ_UNCOMMITTED 2
#define PG_ISOLATION_SNAPSHOT 3

// A proxy session: the primary connection works as another role (SET ROLE) that the
// connected role is a member of. The bookkeeping connection keeps the connected role.
struct PgProxyState {
  VYRWCHAR role[PG_USER_LEN] = {};  // the role in force; empty on the primary session
  int32_t connection_id = -1;       // the proxy's connection id while one is active
  int32_t role_changed = 0;         // a proxy was used: new transactions set the role again
  int32_t row_written = 0;          // the proxy's process row exists
  // Connection ids reserved per proxy role, kept for the instance's life.
  struct Cached {
    VYRWCHAR role[PG_USER_LEN];
    int32_t connection_id;
  };
  Cached cache[16] = {};
  int32_t cached = 0;
};

namespace vyr::pg {

// The text that opens a transaction on a connection: BEGIN with the instance's
// isolation level and, on the primary connection, the proxy role set again (a rollback
// takes back a SET ROLE made inside the rolled-back transaction).
std::string db_trans_begin_command(const DB_INSTANCE* inst, bool primary);

// An identifier in double quotes with embedded quotes doubled.
std::string db_quote_identifier(const std::string& name);


// The name of a role in the form the catalogue keeps it: a name in double quotes loses
// the quotes ("" inside becomes "), any other name must be a plain identifier and is
// lower-cased. -66 for an empty or unusable name.
int db_role_name_from_client(const VYRWCHAR* given, std::u16string* role);

}  // namespace vyr::pg
