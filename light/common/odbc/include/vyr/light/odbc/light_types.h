// Column types of the light builds: ODBC SQL types to C types and client column types.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "vyr/column_def.h"
#include "vyr/types.h"

// A long value's piece: the row carries at most this much, the rest goes by segments.
#define LIGHT_LONG_PIECE 60000

int light_map_sql_to_c_type(int16_t sql_type, int16_t* c_type);
// The client column definition, fetch buffer length and C type of one result column;
// 64-bit integers are doubles unless `int64_types`.
int light_map_dbms_to_vyr_type(bool int64_types, const VYRWCHAR* name, int16_t sql_type, SQLULEN char_size,
                               SQLULEN size, int16_t digits, int16_t nullable, DB_COLUMN_DEF* out,
                               int32_t* buffer_length, int16_t* c_type);
