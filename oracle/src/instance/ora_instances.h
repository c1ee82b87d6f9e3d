// The instances table of the master schema: the kwexstores of the database.
#pragma once

#include "connection/ora_instance.h"

namespace vyr::ora {

void db_instance_scan_free(DB_INSTANCE* inst);

}  // namespace vyr::ora

