// Installation of the engine's PL/pgSQL functions: one generator per group, each
// function dropped, created to run with the admin's rights with a pinned search path,
// and granted; the release function goes in last, so a broken-off install never
// reports itself current.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "connection/pg_instance.h"
#include "vyr/backend_api.h"
#include "vyr/dbtune_records.h"

typedef DB_SYSTAB_STORAGE_CONFIG SYSTEM_TAB_STORAGE;

// Release compiled into vyr_procedure_release().
#define PG_FUNCTIONS_RELEASE 34

namespace vyr::pg {

// A group of functions: its generator is null until the group is built.
struct PgFunctionGroup {
  const char* name;
  int (*install)(DB_INSTANCE* inst);
};

// The groups in installation order, the release group last.
const PgFunctionGroup* db_function_groups(size_t* count);
// Installs the given groups in order; the first failure (or missing generator, -1008)
// ends the run with its code.
int db_install_function_groups(DB_INSTANCE* inst, const PgFunctionGroup* groups, size_t count);
// Removes the release stamp, then installs the groups: a run that stops part-way leaves
// the instance asking for an install.
int db_reinstall_function_groups(DB_INSTANCE* inst, const PgFunctionGroup* groups, size_t count);


int db_create_procedure_release_function(DB_INSTANCE* inst);
int db_install_spatial_ref_functions(DB_INSTANCE* inst);
int db_install_coord_sys_functions(DB_INSTANCE* inst);
int S_get_functions_release(DB_INSTANCE* inst, int32_t* release);
// The installed ST_Geometry release against 1.8.1: 0 current, 1 missing or older than
// 1.8, 2 an older patch level, or a failure code.
int db_instance_st_geometry_exists(DB_INSTANCE* inst);

}  // namespace vyr::pg
