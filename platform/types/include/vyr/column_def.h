// The client's column definition; arrays of it cross between the server and the
// back-ends (described select lists, table descriptions).
#pragma once

#include <cstdint>
#include "vyr/types.h"

#ifndef DB_COLUMN_NAME_LEN
#define DB_COLUMN_NAME_LEN 32
#endif

// Column types.
#define DB_CT_SMALLINT 1
#define DB_CT_INTEGER 2
#define DB_CT_FLOAT 3
#define DB_CT_DOUBLE 4
#define DB_CT_STRING 5
#define DB_CT_BLOB 6
#define DB_CT_DATE 7
#define DB_CT_SHAPE 8
#define DB_CT_RASTER 9
#define DB_CT_XML 10
#define DB_CT_INT64 11
#define DB_CT_UUID 12
#define DB_CT_CLOB 13
#define DB_CT_NSTRING 14
#define DB_CT_NCLOB 15
#define DB_CT_OTHER 99

typedef struct DB_COLUMN_DEF {
  VYRWCHAR name[DB_COLUMN_NAME_LEN];
  int32_t type;
  int32_t size;            // characters, digits or bytes
  int32_t decimal_digits;  // scale (the wider of the record's descriptions)
  int32_t nullable;        // 1 when NULL is allowed
  int16_t rowid_kind;      // 1 engine row ids, 2 user row ids, 4/5 the same as 64-bit, 3 none
} DB_COLUMN_DEF;
