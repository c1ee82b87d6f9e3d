// The SERVER_CONFIG table: built-in defaults, reading, writing and migration.
#pragma once

#include <cstdint>

#include "connection/pg_instance.h"
#include "vyr/backend_api.h"
#include "vyr/dbtune_records.h"
#include "vyr/server_config.h"

typedef DB_SYSTAB_STORAGE_CONFIG SYSTEM_TAB_STORAGE;

namespace vyr::pg {

// The record with every built-in default (the temporary directory from the environment).
void db_server_config_defaults(DB_SERVER_CONFIG* cfg);
int db_server_config_read_table(DB_INSTANCE* inst, int validate, DB_SERVER_CONFIG* cfg);
int db_insert_server_config_table(DB_INSTANCE* inst, const DB_SERVER_CONFIG* cfg, SERVER_CONFIG_PROPERTY* failed);

}  // namespace vyr::pg
