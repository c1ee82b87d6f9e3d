// The stream's archive-import error list (the list itself is common code): an insert or
// update row that fails while the stream imports is recorded and, until the list is
// full, the edit goes on with the next row.
#pragma once

#include <cstdint>

struct DB_STREAM;

namespace vyr::ora {

// Records a failed row (status rc) when the stream imports: returns 0 when the failure
// is swallowed, else rc. The message is the stream's extended error; a swallowed
// failure clears it.
int32_t db_stream_archive_error_add(DB_STREAM* stream, int64_t row_id, int32_t rc);

}  // namespace vyr::ora
