// The error list of an archive import: a stream whose import is on records each row
// that fails (its row id, its name, the message) and goes on, up to 1,000 rows.
#pragma once

#include <cstdint>

#include "connection/mss_stream.h"

namespace vyr::sqlserver {

inline constexpr int32_t kArchiveErrorsMax = 1000;

// After a failed insert or update of a row (*status its code): records the row while the
// list has room and, while it still has room afterwards, clears the stream's error and
// sets *status to 0 so that the import goes on. The failure that fills the list stays.
void db_stream_archive_error_add(DB_STREAM* stream, const int16_t* indicators, void* const* values, int* status);

// Frees the list and empties it.
void db_stream_archive_errors_free(DB_STREAM* stream);

}  // namespace vyr::sqlserver
