// What DB_instance_open learns about the database and what the instance keeps for its
// own life (embedded in DB_INSTANCE as `open`).
#pragma once

#include <cstdint>
#include <memory>

#include "vyr/types.h"

struct KxCoordRef;
struct DB_SERVER_CONFIG;

#define PG_NAME_PART_LEN 33     // admin user, database name part: 32 characters
#define PG_SHAPE_SELECT_LEN 259 // the "*" select-list entry of the shape-attribute names
#define PG_SHAPE_TABLE_LEN 194  // its one-entry table list

// The select list "*" and one table name used to read shape attributes.
struct PgShapeAttrNames {
  int32_t select_count = 0;
  VYRWCHAR** select_list = nullptr;
  int32_t table_count = 0;
  VYRWCHAR** table_list = nullptr;
};

struct PgOpenState {
  VYRWCHAR db_name[65] = {};                   // the database argument after its "^"
  VYRWCHAR current_schema[PG_NAME_PART_LEN] = {};
  int32_t admin_connection = 0;  // opened for the administration account
  int32_t system_tables = 0;     // the engine's tables are present
  int32_t read_only = 0;         // the session is read-only
  int32_t layer_cache_flag = 0;  // all layers are cached
  int32_t schema_cache = 0;
  int32_t logdata_table_number = 0;  // kept by the log-file code
  const DB_SERVER_CONFIG* config = nullptr;  // the server's record, not owned
  PgShapeAttrNames shape_names;
  int32_t coordref_count = 0;
  KxCoordRef** coordrefs = nullptr;
  std::shared_ptr<void> extent_stats;  // the extent-statistics answers kept (vyr/common/extent_stats.h)
  int32_t desc_cache_bypass = 0;  // layer queries are described by the DBMS, not the cache
};
