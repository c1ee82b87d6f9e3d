// Archive imports: while a stream imports, a row that fails is recorded (row id and
// message) and the import goes on with the next row, up to 1,000 recorded failures.
#pragma once

#include <cstdint>

#include "connection/pg_db_stream.h"

namespace vyr::pg {

inline constexpr int32_t kArchiveImportErrorsMax = 1000;

// The answer of a failed row: recorded, 0 while fewer than 1,000 failures are recorded
// (the 1,000th reaches the caller); rc itself when the stream is not importing or the
// list is full.
int db_stream_archive_error_add(DB_STREAM* stream, int64_t row_id, int rc);

}  // namespace vyr::pg
