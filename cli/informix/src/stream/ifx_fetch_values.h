// A fetched row's values handed to the caller: each column's bytes copied into the
// caller's value of its client type, never past what that value holds, and the shape of a
// layer stream's row made the stream's current feature unless the row repeats it.
#pragma once

#include <sql.h>

#include <cstdint>

#include "vyr/column_def.h"
#include "vyr/shape/shape.h"

#include <vector>

#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

// The whole of a long column of the current row read into the buffer, grown to the
// value's length when the first read does not hold it; *length is SQL_NULL_DATA for NULL
// and for an empty value. -51 for a driver failure.
int db_read_long_column(vyr::odbc::CliCursor* cursor, SQLUSMALLINT column, std::vector<unsigned char>* buffer,
                        SQLLEN* length);

// The shape buffer's size: the layer's largest shape, else the stream's default; -57 when
// it does not hold 16 bytes for each row of an array.
int db_check_shape_buffer_size(int32_t layer_max, int32_t default_size, int32_t array_size, int32_t* size);

// The bytes one row of the short columns takes in the shared fetch buffer: each column
// that is not binary, a CLOB, an NCLOB or the shape column (`shape_column`, -1 none) its
// size (twice for wide text) rounded up to 8, and 16 more.
int32_t db_fetch_row_size(const std::vector<DB_COLUMN_DEF>& defs, const std::vector<int16_t>& buffer_types,
                          const std::vector<int32_t>& buffer_lengths, int32_t shape_column);


// A long value comes with its row up to this many bytes; the rest by segments.
constexpr int64_t kLongValuePiece = 60000;

// Copies a fetched value (`length` bytes, SQL_NULL_DATA for NULL) of a column into the
// caller's value of the column's client type: numbers by their size, a text into the
// column's size + 1 wide characters (terminated, trailing blanks of a long text taken
// off), a BLOB or CLOB into its DB_BLOB_VALUE's capacity and at most one piece; *handed
// gets the bytes handed with the row. 1 for NULL, 0 for a value, -55 for a type the
// fetch does not convert.
int db_fetch_copy_value(const DB_COLUMN_DEF& def, const unsigned char* fetched, SQLLEN length, void* value,
                        int64_t* handed);

// A layer stream's row shape (transfer form behind points and kind) with its row id:
// 3 when the row id is the current feature's (kept as it is), else 0 with the feature
// replaced; -27 for a value that does not hold what its header says.
int db_fetch_shape_value(const unsigned char* bytes, SQLLEN length, int64_t row_id, COMPRESSED_FEATURE* feature);

}  // namespace vyr::informix
