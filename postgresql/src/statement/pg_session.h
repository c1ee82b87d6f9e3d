// The session of the PostgreSQL back-end: two libpq connections per instance
// (primary for the caller's work, secondary for bookkeeping), the statement helpers
// built on DBCursor, the search path and the spatial type OIDs.
#pragma once

#include <cstdint>
#include <string>

#include "connection/pg_error.h"
#include "connection/pg_instance.h"

namespace vyr::pg {

// Host and port parsed from a server string ("host,port", "port", "host").
struct PgServerAddress {
  std::string host;
  std::string port;
};
// Text after the first comma (blanks removed) is the port, the text before it the
// host; a host without "." whose integer value is above 0 is taken as the port.
PgServerAddress db_parse_server_string(const VYRWCHAR* server);

// -568 for a database name with upper- and lower-case letters, -569 for upper case
// only, 0 otherwise (the server folds unquoted names, so such names never match).
int32_t db_check_database_name(const VYRWCHAR* name);

// Classifies a refused connect by the libpq message: -9 credentials, -162 missing
// database, -100 unknown host, -51 otherwise.
int32_t db_classify_connect_failure(const char* message, int needs_password);

// Connects both connections. With secondary_later the secondary's login is made on a
// thread of its own once the primary's has been accepted, while the caller goes on with
// the primary; the caller finishes it with db_secondary_login_finish before the
// secondary is used (db_pg_disconnect does for a session that ends before).
DB_PG_ERROR PCC_connect(DB_INSTANCE* inst, const VYRWCHAR* server, const VYRWCHAR* user,
                        const VYRWCHAR* password, const VYRWCHAR* database, bool secondary_later = false);
// Waits for the secondary's login and opens it (a refused login is the connect's
// failure, as when both are made one after the other); nothing to do without one.
DB_PG_ERROR db_secondary_login_finish(DB_INSTANCE* inst);
// The secondary's search path and its first BEGIN, as the finish sends them: in one
// round trip, the path outside the transaction. A step that fails answers its code as
// when it runs alone, and a failed path leaves no transaction begun.
int db_secondary_path_and_begin(DB_INSTANCE* inst, const std::string& path);
// Sets up the random generator libpq draws a password login's nonce from (OpenSSL's),
// which costs a process its first login's share of a millisecond; a process forked
// afterwards still draws bytes of its own (the generator reseeds in each fork).
void db_random_source_warm();
// Sent by the secondary's login thread once logged in: the connection-id function run
// on its answer-nothing path (kind -1), so that the back-end has loaded PL/pgSQL and
// compiled it before the open's draw needs it. The draw is the first work of the
// secondary and PL/pgSQL's start is most of its cost in a new back-end; a login
// that ends before the primary's checks pays it while it waits. Empty: nothing to send.
std::string db_secondary_warm_sql(DB_INSTANCE* inst);
void db_pg_disconnect(DB_INSTANCE* inst);

int db_execute_direct_primary(DB_INSTANCE* inst, const VYRWCHAR* sql, int print_errors, int commit_mode);
int db_execute_direct_secondary(DB_INSTANCE* inst, const VYRWCHAR* sql, int print_errors, int commit_mode);
int db_execute_direct(DB_INSTANCE* inst, const VYRWCHAR* sql, int print_errors, int commit_mode);
int db_select_int(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t* out);
int db_select_int_secondary(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t* out);
int db_select_int64(DB_INSTANCE* inst, const VYRWCHAR* sql, int64_t* out);
int db_select_int64_secondary(DB_INSTANCE* inst, const VYRWCHAR* sql, int64_t* out);
int db_select_int64_low(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t* out);

int db_set_search_path(DB_INSTANCE* inst, const char* path);
int db_get_search_path(DB_INSTANCE* inst, char* buf, size_t cap);
int db_get_postgis_schema(DB_INSTANCE* inst);
DB_PG_ERROR db_instance_get_type_oid(DB_INSTANCE* inst, const char* type_name, int64_t* oid);
// The ids of the spatial types and PostGIS's schema, on the secondary (or the primary).
DB_PG_ERROR db_instance_get_type_oids(DB_INSTANCE* inst, bool on_primary = false);
// While the secondary still logs in beside the primary: the type ids are read on the
// idle primary, so that the secondary's open does not wait for them.
DB_PG_ERROR db_type_oids_while_secondary_logs_in(DB_INSTANCE* inst);

int db_conn_param_append(const char* keyword, const char* value, char*** keywords, char*** values,
                         int* count);
void db_conn_params_free(char** keywords, char** values, int n);
int db_wstr_has_upper(const VYRWCHAR* s);
int db_wstr_has_lower(const VYRWCHAR* s);

}  // namespace vyr::pg
