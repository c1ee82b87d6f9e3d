// Row buffers of the light builds that fetch one row at a time, long values read whole
// in pieces after the fetch.
#pragma once

#include "vyr/light/light_instance.h"

// Bytes of one piece of a long value.
#define LIGHT_LONG_PIECE 60000

namespace vyr::light {

// What a build does differently.
struct RowBufferRules {
  // The attribute buffer is sized (grown) from the short columns rather than taken from
  // the stream option.
  bool size_from_columns = false;
  // SQL_C_TYPE_TIMESTAMP columns get a date buffer as the ODBC 2 codes do.
  bool type_timestamp_is_date = false;
};

// Lays the short columns into the attribute buffer and binds them, makes the long and
// date buffers; one row per fetch. 0, -12, -66 (row wider than the buffer, a shape
// buffer below one piece), or the stream failure path of a bind.
int db_init_row_buffers(DB_STREAM* stream, const RowBufferRules& rules);
// The next row and its long values: 0, -4 after the last row, -12, -51.
int db_fetch_row_buffers(DB_STREAM* stream);

// Frees what the last statement's columns made (its definitions may be gone by now).
void db_stream_release_columns(DB_STREAM* stream);
// A fresh statement for the stream on hdbc, the text prepared (not run); the stream's
// last statement and its buffers are released first. The mapped code of a failing call,
// its diagnostic in the stream's extended error.
int db_stream_prepare_on(DB_STREAM* stream, SQLHDBC hdbc, const VYRWCHAR* sql);

}  // namespace vyr::light
