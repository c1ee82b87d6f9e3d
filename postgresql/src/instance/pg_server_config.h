// The SERVER_CONFIG table: built-in defaults, reading, writing and migration.
#pragma once

#include <cstdint>

#include "pg_instance.h"
#include "vyr/dbtune_records.h"
#include "vyr/server_config.h"

typedef DB_SYSTAB_STORAGE_CONFIG SYSTEM_TAB_STORAGE;

namespace vyr::pg {

// The record with every built-in default (the temporary directory from the environment).
void db_server_config_defaults(DB_SERVER_CONFIG* cfg);
int db_server_config_read_table(DB_INSTANCE* inst, int validate, DB_SERVER_CONFIG* cfg);
int db_insert_server_config_table(DB_INSTANCE* inst, const DB_SERVER_CONFIG* cfg, SERVER_CONFIG_PROPERTY* failed);

}  // namespace vyr::pg

extern "C" {
VYR_EXPORT int DB_instance_svr_config_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_svr_config_tables_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st);
VYR_EXPORT int DB_server_config_read(DB_INSTANCE* inst, int32_t validate, DB_SERVER_CONFIG* cfg);
VYR_EXPORT int DB_instance_load_svr_config_table(DB_INSTANCE* inst, const DB_SERVER_CONFIG* cfg,
                                                 SERVER_CONFIG_PROPERTY* failed);
VYR_EXPORT int DB_svr_config_table_migrate(DB_INSTANCE* inst, SERVER_CONFIG_PROPERTY* failed);
}
