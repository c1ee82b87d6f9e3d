// The tables of the state all connections of an instance share (locks, process rows,
// change stamps), their creation and in-place upgrades (the purge of dead connections'
// rows is the store's, shared_state/mss_sm_store.h).
#pragma once

#include "connection/mss_instance.h"
#include "vyr/dbtune_records.h"

namespace vyr::sqlserver {

int db_layer_locks_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
int db_state_locks_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
int db_table_locks_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
int db_object_locks_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
int db_process_information_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
int db_lineages_modified_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
// With its six stamp rows.
int db_tables_modified_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
// A lock table of an older layout gains lock_time; a column already there is success.
int db_layer_locks_table_upgrade(DB_INSTANCE* inst);
int db_state_locks_table_upgrade(DB_INSTANCE* inst);
int db_table_locks_table_upgrade(DB_INSTANCE* inst);
int db_object_locks_table_upgrade(DB_INSTANCE* inst);

}  // namespace vyr::sqlserver
