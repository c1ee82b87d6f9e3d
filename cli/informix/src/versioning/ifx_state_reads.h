// The state tree and the versions read on Informix: the CLI family's readers over the
// engine's tables in the current database, the server's local DATETIMEs and lower-case
// owners.
#pragma once

#include "connection/ifx_instance.h"

namespace vyr::informix {

// Frees the scans the instance keeps between the calls of a state or version scan.
void db_versioning_scans_free(DB_INSTANCE* inst);

}  // namespace vyr::informix
