// A client's SQL text on a stream: its parameters bound to the rewritten markers, the
// prepare with the direct prepare's own error map, and the select list as reported.
#pragma once

#include <cstdint>

#include "stream/ora_stream.h"

namespace vyr::ora {

// Binds the caller's parameters to ":i1" ... on the statement: NULL for indicator 1;
// -114 for a type that cannot be bound (logged); -51 for a failed bind, the DBMS error in
// the stream and the statement released.
int32_t db_stream_set_parameter_values(DB_STREAM* stream, DB_VYA* vya);
// The fixed byte size of a parameter's client type; the caller's size for the others.
int32_t db_stream_parameter_size(int32_t type, int32_t size);
// The stream's query statement: the cached one in use, else its own.
DB_VYA* db_stream_query_statement(DB_STREAM* stream);
// A plain query's own layer (id -1) reads its shapes in the reference the client gave
// the stream, when it gave one: the layer's reference takes its origins, units and
// system, keeping its own description buffer and identifier. 0 or a mapped shape code.
int32_t db_stream_own_layer_take_coordref(DB_STREAM* stream);
// A layer query's text prepared as DB_stream_prepare_sql does, in the statement the
// connection keeps for the layer's query of the same text when there is one.
int32_t db_stream_prepare_layer_query(DB_STREAM* stream, const VYRWCHAR* sql);
// A layer query's new text prepared in place of its own on the stream's statement, with
// `defines` select items and the binds of the query it replaces (and `extra_binds` of
// its own); its markers are
// rewritten as the client's were. The prepare's codes, reported into the stream.
int32_t db_stream_reprepare_query(DB_STREAM* stream, const VYRWCHAR* sql, int32_t defines, int32_t extra_binds = 0);
// The stream's query prepared as DB_stream_prepare_sql does with its direct flag set, for
// `defines` select items the caller knows without a describe. With a registration, a
// versioned read's statement kept for it and the same text is taken as it is, or the
// text is prepared in a new one kept for it.
int32_t db_stream_prepare_query_direct(DB_STREAM* stream, const VYRWCHAR* sql, int32_t defines,
                                       int32_t state_registration = 0);

}  // namespace vyr::ora
