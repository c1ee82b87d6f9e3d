// The ST_Geometry installation and upgrade (pg_stgeom.cpp), with the runner its
// statements go through.
#pragma once

#include "connection/pg_instance.h"
#include "instance/pg_stgeom_objects.h"
#include "vyr/dbtune_records.h"

namespace vyr::pg {

// 0 or the first failure's code; what a failed run made is taken away again.
int db_stgeom_install(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, StgeomRunner run);
// 0, 3 (a major upgrade needs the reinstall flag; nothing changed) or a failure's code.
int db_stgeom_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, int32_t reinstall, StgeomRunner run);

}  // namespace vyr::pg
