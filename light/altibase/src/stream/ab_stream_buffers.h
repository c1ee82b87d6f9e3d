// The Altibase build's steps of a query's statement: prepare, the attribute buffers of
// one row and their release. No trace lines.
#pragma once

#include "connection/ab_instance.h"

namespace vyr::altibase {

// Frees the stream's statement and prepares the text on a new one of the connection.
int db_stream_prepare_sql(DB_STREAM* stream, const VYRWCHAR* sql);
// The attribute buffer grown to the short columns of a row and bound, long, shape and
// date buffers made; one row per fetch. 0, -12, or the mapped code of a binding.
int db_init_attr_array(DB_STREAM* stream);
// The next row, its long values read whole in pieces of 60,000 bytes: 0, -4, -12, -51.
int db_array_fetch_attrs(DB_STREAM* stream);
int db_free_attribute_buffers(DB_STREAM* stream, int32_t array_insert);

}  // namespace vyr::altibase
