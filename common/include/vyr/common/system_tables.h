// The order in which the engine's system tables are made: each table is tested and
// created only when missing, after the release table is read or written. The back-end
// keeps the tests and creators (its SQL); the driver here is the same for every DBMS.
#pragma once

#include <cstdint>

#include "vyr/dbtune_records.h"
#include "vyr/types.h"

struct DB_INSTANCE;
typedef struct DB_INSTANCE DB_INSTANCE;

namespace vyr::common {

struct SystemTablesPlan {
  // Written to a new instance (no release row yet, or release -1).
  RELEASE_RECORD release = {};
  // Stored releases outside [accept_low, accept_high] are refused (QO_RELEASE_TABLE_INVALID).
  int32_t accept_low = 0;
  int32_t accept_high = 0;
  // The back-end's own work once the release is known, before the first table (may be null).
  int (*after_release)(DB_INSTANCE* instance) = nullptr;
  // The DBMS keeps the geometry-columns table itself: a failed test is not an error.
  bool geocol_kept_by_dbms = false;
  // The DBMS's catalogue has a coordinate-systems table and an instances list (both
  // tested with the others).
  bool coordinate_systems_table = true;
  bool instances_table = true;
};

// Tests every system table in the fixed order and creates the missing ones, logging each
// step. 0 when all exist; the failing step's code otherwise (-1 for a creator that failed
// or a table of the wrong shape). The caller starts the transaction.
int db_system_tables_create(DB_INSTANCE* instance, const DB_SYSTAB_STORAGE_CONFIG* storage,
                            const SystemTablesPlan& plan);

}  // namespace vyr::common
