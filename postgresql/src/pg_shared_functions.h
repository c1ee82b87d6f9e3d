// Installed functions that keep the connections' shared state: process rows, the
// layer, state, table and object locks, the state tree, change stamps and the log-file
// pool. Each generator installs its group in order and returns 0 or the first failure.
#pragma once

#include "pg_instance.h"

namespace vyr::pg {

int db_create_pinfo_functions(DB_INSTANCE* inst);
int db_create_layer_lock_functions(DB_INSTANCE* inst);
int db_create_table_lock_functions(DB_INSTANCE* inst);
int db_create_object_lock_functions(DB_INSTANCE* inst);
int db_create_state_lock_functions(DB_INSTANCE* inst);
// States (creation, closing, deletion, compression steps) and modified-table rows.
int db_create_state_functions(DB_INSTANCE* inst);
int db_create_mvmodified_functions(DB_INSTANCE* inst);
// Table and lineage change stamps; the log-file pool.
int db_create_last_modified_function(DB_INSTANCE* inst);
int db_create_lineage_mod_function(DB_INSTANCE* inst);
int db_create_logfile_pool_functions(DB_INSTANCE* inst);

}  // namespace vyr::pg
