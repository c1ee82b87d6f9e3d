// The upgrade of an older instance's per-table objects (the SQL Server work of the
// set-up's shared-state conversion): the id generators of registered tables, layers and
// raster columns, the multiversioned views of archiving tables, and the primary keys of
// the feature, spatial-index, versioning and raster tables.
#pragma once

#include <cstdint>

#include "connection/mss_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"

namespace vyr::sqlserver {

// whole_instance non-zero: every registration, by a sysadmin (or, on a single-database
// instance, a db_owner member); otherwise the connected user's tables alone. The log
// gets the header, a line per registration and what was done to it. -25 for a global
// upgrade by anyone else; a failure that stops the run leaves the registrations visited
// before upgraded and writes no finish line.
int DBS_instance_upgrade(DB_INSTANCE* inst, int32_t whole_instance, const RELEASE_RECORD* old, VYR_ERRLOG* log);

}  // namespace vyr::sqlserver
