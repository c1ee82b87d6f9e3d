// The rows of ended connections removed on request: the server's start on a paused
// instance and the set-up's count of connected clients ask for it.
#include "vyr/backend_api.h"
#include "vyr/cli/instance/pinfo_purge.h"

extern "C" int DB_pinfo_purge_unused(DB_INSTANCE* inst) { return vyr::cli::db_pinfo_purge_unused(inst); }
