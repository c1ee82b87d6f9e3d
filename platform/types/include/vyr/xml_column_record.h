// An XML column of a registered table as the XML exports pass it.
#pragma once

#include <cstdint>
#include "vyr/types.h"

#define DB_XMLCOLUMN_TABLE_LEN 226  // qualified table name
#define DB_XMLCOLUMN_NAME_LEN 32
#define DB_XMLCOLUMN_KEYWORD_LEN 32
#define DB_XMLCOLUMN_SCHEMA_LEN 1002

typedef struct DB_XMLCOLUMN_INFO {
  int32_t column_id;
  int32_t registration_id;
  VYRWCHAR table_name[DB_XMLCOLUMN_TABLE_LEN];  // [[database.]owner.]table
  VYRWCHAR column_name[DB_XMLCOLUMN_NAME_LEN];
  int32_t index_id;      // 0 when the column has no XML index
  int32_t minimum_id;
  VYRWCHAR config_keyword[DB_XMLCOLUMN_KEYWORD_LEN];
  int32_t xflags;        // 0x02 uncompressed, 0x04 BYTEA, 0x08 TEXT, 0x10 wide, 0x40 native, 0x80 doc table
  // Native columns: the XML schema URL their documents are validated against (empty: none).
  VYRWCHAR schema[DB_XMLCOLUMN_SCHEMA_LEN];
} DB_XMLCOLUMN_INFO;
