// The query road of the Netezza build: row arrays fetched in blocks and the decoding of
// the shape column in either storage form of the DBMS's spatial package.
#pragma once

#include "connection/nz_instance.h"

// Storage kind of a Netezza ST_GEOMETRY column.
#define NZ_STORAGE_ST_GEOMETRY 9

namespace vyr::netezza {

// Lays every result column, the shape column included, column-wise into the attribute
// buffer for as many rows as fit (at most the stream's rows per fetch) and binds it.
// 0, -12, -66 for a row wider than the buffer, or the stream failure path of a bind.
int db_init_attr_array(DB_STREAM* stream);
// The next block of rows: 0, -4 after the last row, or the stream failure path.
int db_array_fetch_attrs(DB_STREAM* stream);
// The shape column of the current row of the block into the caller's shape.
int db_copy_feature_row(DB_STREAM* stream);
// The maker's package: its compressed shape copied as it is.
int S_copy_feature_row_new(DB_STREAM* stream);
// Another package: a 40-byte header, then WKB parsed and compressed.
int S_copy_feature_row_old(DB_STREAM* stream);
int S_comp_feature_from_wkb(DB_STREAM* stream, const uint8_t* wkb, int32_t length, QO_LAYER* layer,
                            COMPRESSED_FEATURE* shape);
// Where the value of column i lies in the current row of the block, and its length.
uint8_t* db_row_value(DB_STREAM* stream, int i);
SQLLEN db_row_length(DB_STREAM* stream, int i);

}  // namespace vyr::netezza
