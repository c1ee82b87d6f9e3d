// The rows of the SERVER_CONFIG table (name, character value, number) as every back-end
// reads them into DB_SERVER_CONFIG and writes them back. The back-end keeps the SQL.
#pragma once

#include <cstdint>

#include "vyr/server_config.h"
#include "vyr/types.h"

// Applies one row to the record: the first parameter whose name begins the row's name
// (case ignored) takes the number; flags read as 0 or 1, LOGS always reads "UNUSED".
// TEMP: text (null when the column is NULL) replaces the temporary directory; with
// check_temp only when the directory held so far fails the path check. Unknown names
// change nothing.
void db_server_config_apply_row(DB_SERVER_CONFIG* cfg, const char* name, const VYRWCHAR* text, int32_t number,
                                bool check_temp);

// One row to write: text is the directory for TEMP and null for every other parameter.
typedef struct SERVER_CONFIG_ROW {
  const char* name;
  int32_t number;
  const VYRWCHAR* text;
} SERVER_CONFIG_ROW;

// The rows written, in writing order (LOGS and MAXBUFCOUNT are not written; flags go out
// as 0 or 1, a DEFAULTPRECISION of 0 as 64). False past the last row.
int32_t db_server_config_write_row_count(void);
bool db_server_config_write_row(const DB_SERVER_CONFIG* cfg, int32_t index, SERVER_CONFIG_ROW* row);

struct DB_INSTANCE;

namespace vyr::common {

// What DB_server_config_read asks of a back-end that keeps the table.
struct ServerConfigReadPolicy {
  // The temporary directory when none of VYRTMP, TEMP and TMP is set.
  const char* temp_default;
  // The engine's tables are there: without them nothing is read, nor a layer count.
  bool (*has_tables)(DB_INSTANCE* instance);
  // The table's rows applied to the record (db_server_config_apply_row for each).
  int (*read_rows)(DB_INSTANCE* instance, bool check_temp, DB_SERVER_CONFIG* cfg);
  // What follows the rows (null: nothing).
  void (*after_rows)(DB_SERVER_CONFIG* cfg);
};

// DB_server_config_read: the facts' defaults and the environment's temporary directory,
// then (with the tables) the rows, a DEFAULTPRECISION of 0 as 64, and a layer cache of
// the instance's layers rounded down to a multiple of five, plus ten.
int db_server_config_read_with(DB_INSTANCE* instance, const ServerConfigReadPolicy& policy, bool check_temp,
                               DB_SERVER_CONFIG* cfg);

// DB_svr_config_table_migrate where an older table lacks the MAXGRIDSPERFEAT row:
// has_grid_row asks for it (its failure is the migration's); a table without it gets the
// settings read (the defaults for what it lacks) written back through
// DB_instance_load_svr_config_table.
int db_server_config_migrate_with(DB_INSTANCE* instance, int (*has_grid_row)(DB_INSTANCE* instance, bool* found),
                                  SERVER_CONFIG_PROPERTY* failed);

}  // namespace vyr::common
