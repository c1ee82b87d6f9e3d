// A log file: a named set of row ids (or of values of one INTEGER column) of one
// registered table, with where its ids are kept. Filled by the caller before creation
// and completed by the back-end.
#pragma once

#include <cstdint>
#include "vyr/reginfo.h"
#include "vyr/types.h"

#define DB_LOG_NAME_LEN 324    // "database.owner.name": 32 + 32 + 255 and the dots
#define DB_LOG_TABLE_LEN 226   // "database.owner.table" of the registered table
#define DB_LOG_COLUMN_LEN 33   // layer or user column
#define DB_LOG_PART_LEN 33     // data database, owner and table

// Flags.
#define DB_LOG_PERSISTENT 0x1     // kept after the session
#define DB_LOG_ROWID 0x2          // keyed by the registration's row-id column
#define DB_LOG_LAYER 0x4          // ids of a layer: layer id and spatial column filled in
#define DB_LOG_DELETE_BY_ID 0x8   // shared rows are deleted by data id when emptied
#define DB_LOG_STANDALONE 0x10    // ids in a table of its own (or a pool table)
#define DB_LOG_SESSION 0x20       // ids in the connection's session table (or its pool table)
#define DB_LOG_WHOLE_NAME 0x40    // the data table name is stored unqualified
#define DB_LOG_USER_COLUMN 0x80   // values of a user-named INTEGER column

typedef struct DB_LOGFILE_INFO {
  VYRWCHAR name[DB_LOG_NAME_LEN];
  VYRWCHAR table_name[DB_LOG_TABLE_LEN];
  VYRWCHAR column_name[DB_LOG_COLUMN_LEN];
  int64_t registration_id;
  int32_t logfile_id;
  int32_t data_id;
  int32_t flags;
  int32_t session_tag;  // 0 for a persistent log file
  int32_t layer_id;
  int32_t pool_table;   // number of the pool table, 0 when none
  VYRWCHAR data_db[DB_LOG_PART_LEN];
  VYRWCHAR data_owner[DB_LOG_PART_LEN];
  VYRWCHAR data_table[DB_LOG_PART_LEN];
  DB_REGINFO reginfo;  // copy of the registration of the table
} DB_LOGFILE_INFO;
