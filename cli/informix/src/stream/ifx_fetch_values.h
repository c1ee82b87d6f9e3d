// A fetched row's values handed to the caller: each column's bytes copied into the
// caller's value of its client type, never past what that value holds, and the shape of a
// layer stream's row made the stream's current feature unless the row repeats it.
#pragma once

#include <sql.h>

#include <cstdint>

#include "vyr/column_def.h"
#include "vyr/shape/shape.h"

namespace vyr::informix {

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
