// A registered table as the registration exports, the shared-state manager and the
// server pass it: one row of the table registry.
#pragma once

#include <cstdint>
#include "vyr/types.h"

// Capacities in wide characters, terminator included.
#define DB_REGINFO_NAME_LEN 33         // database, owner, row-id column, keyword
#define DB_REGINFO_TABLE_LEN 161       // table, multiversioned view
#define DB_REGINFO_DESCRIPTION_LEN 66

// Object flags.
#define DB_REG_ROWID_COLUMN 0x1        // the table has a registered row-id column
#define DB_REG_ROWID_MANAGED 0x2       // its ids are handed out by the engine
#define DB_REG_LAYER 0x4
#define DB_REG_MULTIVERSION 0x8        // adds and deletes tables exist
#define DB_REG_ROWID_INT64 0x10
#define DB_REG_ROW_LOCKING 0x20
#define DB_REG_RASTER 0x40
#define DB_REG_VIEW 0x80               // the registered object is a view
#define DB_REG_XML 0x2000
#define DB_REG_EDITS_TO_BASE 0x8000    // edits of the versioned table go to the base table
#define DB_REG_HAS_MV_VIEW 0x10000     // a multiversioned view reads and edits the table
#define DB_REG_ARCHIVING 0x40000
#define DB_REG_LOAD_ONLY 0x80000       // load-only I/O: the spatial index is dropped
#define DB_REG_HISTORY 0x100000
#define DB_REG_RASTER_MIGRATING 0x200000

typedef struct DB_REGINFO {
  char tag[4];  // "ReG"
  int32_t registration_id;
  VYRWCHAR database_name[DB_REGINFO_NAME_LEN];
  VYRWCHAR owner[DB_REGINFO_NAME_LEN];
  VYRWCHAR table_name[DB_REGINFO_TABLE_LEN];
  VYRWCHAR rowid_column[DB_REGINFO_NAME_LEN];
  VYRWCHAR description[DB_REGINFO_DESCRIPTION_LEN];
  int32_t object_flags;
  int32_t permissions;        // privilege mask of the current user, -1 when not known
  int64_t stamp;              // table-registry stamp of the cache that handed the record out
  int64_t registration_date;  // seconds since 1970
  VYRWCHAR config_keyword[DB_REGINFO_NAME_LEN];
  int64_t minimum_id;
  VYRWCHAR imv_view_name[DB_REGINFO_TABLE_LEN];
} DB_REGINFO;
