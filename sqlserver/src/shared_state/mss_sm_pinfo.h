// The process rows of the instance's connections.
#pragma once

#include "connection/mss_instance.h"
#include "vyr/backend_api.h"
#include "vyr/common/shared_state_store.h"

namespace vyr::sqlserver {

// A new connection id from the connection-id generator, or the negative code.
int DBS_vyr_id_get(DB_INSTANCE* inst);
// Registers a connection: its liveness table (for the instance's own connection, not on
// Azure SQL Database) and its row; a connection registered already is success.
int DBS_pinfo_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id, int32_t direct_connect, const char* sysname,
                  const char* nodename, int32_t xdr);
// Removes a connection's locks, pooled log tables and row; nothing without the tables
// or on a read-only connection.
int DBS_pinfo_delete(DB_INSTANCE* inst, int32_t vyr_id);
// The row's eight counters.
int DBS_pinfo_update(DB_INSTANCE* inst, const SM_PINFO* info);
// The process rows one by one: mode 1 purges the dead connections' rows and gives the
// first, 2 the next (-4 after the last, -14 without an open scan), 3 ends the scan.
int DBS_pinfo_scan(DB_INSTANCE* inst, int32_t mode, SM_PINFO* out, SmScanState** scan);
// The row of a connection, or the first of a server process; -97 without one.
int DBS_pinfo_get_by_id(DB_INSTANCE* inst, int32_t vyr_id, SM_PINFO* out);
int DBS_pinfo_get_by_server(DB_INSTANCE* inst, int32_t server_id, SM_PINFO* out);

}  // namespace vyr::sqlserver
