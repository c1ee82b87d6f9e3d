// Session rules that every light build keeps the same way: transactions over ODBC
// autocommit, the built-in server settings, the DBMS clock and the text lists handed to
// the caller. The back-end's export writes its own EXIT line around each call.
#pragma once

#include <cstdint>

#include "vyr/backend_api.h"
#include "vyr/types.h"

// The transaction counters of a light instance.
typedef struct LIGHT_TRANSACTION {
  int32_t autocommit_count;     // operations counted since the last automatic commit
  int32_t user_trans_active;
  int32_t autocommit_interval;  // commit every this many counted operations; <= 0 never
} LIGHT_TRANSACTION;

// A user transaction switches autocommit off until it ends. The commit counts the
// transaction closed only once it worked: after a failed commit the work is rolled back,
// so no DBMS transaction stays open that the instance no longer knows of.
int light_trans_user_start(DB_INSTANCE* inst, LIGHT_TRANSACTION* t);
int light_trans_user_commit(DB_INSTANCE* inst, LIGHT_TRANSACTION* t);
int light_trans_updt_rollback(DB_INSTANCE* inst);
// Counts one operation of a user transaction and commits at the interval.
int light_trans_auto_commit_control(DB_INSTANCE* inst, LIGHT_TRANSACTION* t);

// The built-in server settings of a light instance (there is no SERVER_CONFIG table).
void light_server_config_defaults(DB_SERVER_CONFIG* config);

// The DBMS clock: the one timestamp the query answers, as local seconds.
int light_dbms_current_time(DB_INSTANCE* inst, const VYRWCHAR* sql, int64_t* now);

// `count` wide texts of `units` each (terminator included) from a narrow table, for the
// caller to free; -12 with nothing left allocated when memory runs out.
int light_text_list(const char* const* table, int32_t count, int32_t units, VYRWCHAR*** out);

// The SQL function names of the light builds, by function code; a build whose DBMS names
// a function otherwise changes its copy.
constexpr int32_t kLightFunctionCount = 66;
extern const char* const kLightFunctionNames[kLightFunctionCount];

struct LIGHT_CONNECTION;

// Disconnects (when `connected`) and frees the connection's handles; the first failure
// is the answer, its diagnostic in the instance's extended error.
int light_disconnect(DB_INSTANCE* inst, LIGHT_CONNECTION* conn, int32_t* connected);
// The server's settings taken into an open instance: autocommit interval, state caching,
// the layer cache (500 slots for a direct connection, else the configured size) and the
// instance-lock switch.
int light_instance_init(DB_INSTANCE* inst, DB_SERVER_CONFIG* config, int32_t system_tables);

// The DBMS answers at all: its clock is asked; a DBMS error is logged with its message.
int light_test_server(DB_INSTANCE* inst);
// 1 for the engine's administrator name, any case.
int light_user_is_admin(const VYRWCHAR* name);
// The session's user as the query answers it (trailing blanks of a fixed-width column
// dropped when asked) into `user` (33 units), double-quoted when the name needs quotes;
// -1 when a quoted name would not fit.
int light_read_session_user(DB_INSTANCE* inst, const VYRWCHAR* sql, bool trim_blanks, VYRWCHAR* user);
