// Records of the dbtune file and the DBTUNE table, shared by the core library's file
// reader and writer, the back-ends and the server.
#pragma once

#include <cstdint>

#include "vyr/types.h"

// Keyword and parameter names: 31 units and the terminator.
#define DBTUNE_NAME_LEN 32
#define DBTUNE_ERROR_CONFIG_LEN 2048

// One parameter of a keyword. config_string is a heap text (malloc), "" for no value.
typedef struct DBTUNE_PARAM_INFO {
  VYRWCHAR parameter_name[DBTUNE_NAME_LEN];
  VYRWCHAR* config_string;
} DBTUNE_PARAM_INFO;

// One keyword with its parameters (a heap array of num_parameters entries).
// A keyword list is one heap block of n pointers followed by the n records they point
// to; each parameter array and each text is a heap block of its own. Lists are released
// with MUB_dbtunekeywordinfo_free_list.
typedef struct DBTUNE_KEYWORD_INFO {
  VYRWCHAR keyword[DBTUNE_NAME_LEN];
  int32_t num_parameters;
  DBTUNE_PARAM_INFO* parameters;
} DBTUNE_KEYWORD_INFO;

// The row that could not be stored.
typedef struct DBTUNE_ERROR_INFO {
  VYRWCHAR keyword[DBTUNE_NAME_LEN];
  VYRWCHAR parameter_name[DBTUNE_NAME_LEN];
  VYRWCHAR config_string[DBTUNE_ERROR_CONFIG_LEN];
} DBTUNE_ERROR_INFO;

#define DB_SYSTAB_STORAGE_TEXTS 13
#define DB_SYSTAB_STORAGE_TEXT_LEN 8001  // 8,000 units and the terminator
#define DB_SYSTAB_STORAGE_EMPTY 0
#define DB_SYSTAB_STORAGE_FILLED 100

// Slots of DB_SYSTAB_STORAGE_CONFIG::text, in this order.
enum DbSystabStorageSlot : int32_t {
  DB_SYSTAB_B_STORAGE = 0,
  DB_SYSTAB_B_INDEX_USER,
  DB_SYSTAB_B_INDEX_ROWID,
  DB_SYSTAB_STATES_TABLE,
  DB_SYSTAB_STATES_INDEX,
  DB_SYSTAB_STATE_LINEAGES_TABLE,
  DB_SYSTAB_STATE_LINEAGES_INDEX,
  DB_SYSTAB_VERSIONS_TABLE,
  DB_SYSTAB_VERSIONS_INDEX,
  DB_SYSTAB_MVTABLES_MODIFIED_TABLE,
  DB_SYSTAB_MVTABLES_MODIFIED_INDEX,
  DB_SYSTAB_XML_INDEX_TAGS_TABLE,
  DB_SYSTAB_XML_INDEX_TAGS_INDEX,
};

// Storage clauses of the system tables for one keyword (e.g. "DATA_DICTIONARY").
// state: DB_SYSTAB_STORAGE_EMPTY, or DB_SYSTAB_STORAGE_FILLED once the keyword was found.
typedef struct DB_SYSTAB_STORAGE_CONFIG {
  int16_t state;
  VYRWCHAR text[DB_SYSTAB_STORAGE_TEXTS][DB_SYSTAB_STORAGE_TEXT_LEN];
} DB_SYSTAB_STORAGE_CONFIG;
