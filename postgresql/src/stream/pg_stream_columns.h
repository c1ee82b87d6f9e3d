// Which of a stream's columns is its spatial or raster column, and how its rows are fetched.
#pragma once

#include "connection/pg_instance.h"

namespace vyr::pg {

// Fetch kind from the select list: 3 or 4 (with fetch rules) for a spatial column, else
// 2 for a layer query and 5 for any other.
void db_stream_set_fetch_kind(DB_STREAM* stream);
// 1 when `column` names the stream's spatial column (qualified: of the stream's table).
int db_stream_is_layer_column(DB_STREAM* stream, const VYRWCHAR* column);
// 1 when `column` names the stream's raster column (qualified: of the raster's table).
int db_stream_is_raster_column(DB_STREAM* stream, const VYRWCHAR* column);

}  // namespace vyr::pg
