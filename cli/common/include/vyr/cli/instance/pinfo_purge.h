// The rows of dead connections removed on request (the server's start on a paused
// instance, the set-up's count of connected clients): the instance's shared-state
// store purges, and a failure is logged with the DBMS's error and returned.
#pragma once

struct DB_INSTANCE;

namespace vyr::cli {

int db_pinfo_purge_unused(DB_INSTANCE* inst);

}  // namespace vyr::cli
