// One row of the engine's metadata table as the client receives it.
#pragma once

#include <cstdint>
#include "vyr/types.h"

#define DB_METADATA_OBJECT_LEN 161   // object name: table names of the catalogue
#define DB_METADATA_PART_LEN 33    // database, owner, class name, property
#define DB_METADATA_VALUE_LEN 256  // property value
#define DB_METADATA_DESC_LEN 65    // description

typedef struct DB_METADATA_RECORD {
  int32_t record_id;
  VYRWCHAR object_name[DB_METADATA_OBJECT_LEN];
  VYRWCHAR object_database[DB_METADATA_PART_LEN];
  VYRWCHAR object_owner[DB_METADATA_PART_LEN];
  int32_t object_type;
  VYRWCHAR class_name[DB_METADATA_PART_LEN];
  VYRWCHAR property[DB_METADATA_PART_LEN];
  VYRWCHAR prop_value[DB_METADATA_VALUE_LEN];
  VYRWCHAR description[DB_METADATA_DESC_LEN];
  int64_t creation_date;  // seconds since 1970 from local time; -1 when out of range
} DB_METADATA_RECORD;
