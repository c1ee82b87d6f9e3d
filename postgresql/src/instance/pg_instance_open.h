// Opening and closing the PostgreSQL instance record, the administration open, handing
// a pooled instance from one user to the next, and the small services the open uses.
#pragma once

#include <cstdint>
#include <string>

#include "connection/pg_instance.h"
#include "vyr/backend_api.h"
#include "vyr/common/session_trace.h"
#include "vyr/instance_hooks.h"

struct DB_SERVER_CONFIG;
typedef struct VyrErrlog VYR_ERRLOG;

namespace vyr::pg {

// Splits a server list at "#" (at ";" where a piece holds no "#"), blanks removed, into
// a malloc'ed array of malloc'ed strings. 0, -65, -12 (nothing left allocated).
int S_split_name_list(const VYRWCHAR* text, VYRWCHAR*** list, int32_t* count);
void S_free_name_list(VYRWCHAR** list, int32_t count);

// Where the data-source file is read: $DATASOURCEDIR/dsconnections.lst, else
// $DIZUVEV/DatabaseSupport/dsconnections.lst, else ./DatabaseSupport/dsconnections.lst.
std::string db_datasource_file_path();

// Connects through the hooks' server list (or the list a "DSID=" entry names in the
// data-source file), trying each entry in order.
int db_connect_server_list(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* user,
                           const VYRWCHAR* password);

int db_session_trace_init(DB_INSTANCE* inst, int level);

int db_pinfo_purge_processes(DB_INSTANCE* inst);
void db_extent_stats_cache_free(DB_INSTANCE* inst);

}  // namespace vyr::pg
