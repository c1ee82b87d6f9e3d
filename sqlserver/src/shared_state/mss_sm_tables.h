// The tables of the state all connections of an instance share (locks, process rows,
// change stamps), their creation and in-place upgrades, and the purge of dead
// connections' rows.
#pragma once

#include "connection/mss_instance.h"
#include "vyr/dbtune_records.h"

namespace vyr::sqlserver {

int DBS_layer_locks_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
int DBS_state_locks_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
int DBS_table_locks_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
int DBS_object_locks_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
int DBS_process_information_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
int DBS_lineages_modified_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
// With its six stamp rows.
int DBS_tables_modified_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
// A lock table of an older layout gains lock_time; a column already there is success.
int DBS_layer_locks_table_upgrade(DB_INSTANCE* inst);
int DBS_state_locks_table_upgrade(DB_INSTANCE* inst);
int DBS_table_locks_table_upgrade(DB_INSTANCE* inst);
int DBS_object_locks_table_upgrade(DB_INSTANCE* inst);
// Removes the rows of dead connections through VYR_purge_processes on the autonomous
// connection; 0 without touching the DBMS on an instance without its tables or a
// read-only one.
int DBS_lock_and_process_tables_purge(DB_INSTANCE* inst);

}  // namespace vyr::sqlserver
