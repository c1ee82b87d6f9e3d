// Installed functions that keep the connections' shared state: process rows, the
// layer, state, table and object locks, the state tree, change stamps, the log-file
// pool and the small catalogues. Each generator installs its group in order and
// returns 0 or the first failure.
#pragma once

#include "connection/pg_instance.h"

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
// Server configuration (admin only), keyset tables, archive catalogue, layer statistics
// and GUIDs.
int db_create_server_config_functions(DB_INSTANCE* inst);
int db_create_keyset_functions(DB_INSTANCE* inst);
int db_create_archives_functions(DB_INSTANCE* inst);
int db_create_layer_stats_functions(DB_INSTANCE* inst);
int db_create_retrieve_guid_function(DB_INSTANCE* inst);

}  // namespace vyr::pg
