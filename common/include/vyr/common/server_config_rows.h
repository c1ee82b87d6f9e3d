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
