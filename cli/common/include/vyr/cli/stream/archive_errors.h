// The error list of an archive import: a stream whose import is on records each row
// that fails (its row id, its name, the message) and goes on, up to 1,000 rows.
#pragma once

#include <cstdint>

#include "vyr/cli/stream/stream_record.h"

namespace vyr::cli {

inline constexpr int32_t kArchiveErrorsMax = 1000;

// After a failed insert or update of a row (*status its code): records the row while the
// list has room and, while it still has room afterwards, clears the stream's error and
// sets *status to 0 so that the import goes on. The failure that fills the list stays.
void db_stream_archive_error_add(StreamRecord* stream, const int16_t* indicators, void* const* values, int* status);
// The same for a build whose edit keeps the row's columns itself: the row id (0 for none)
// and name (null for none) given.
void db_stream_archive_error_add_row(StreamRecord* stream, int64_t row_id, const VYRWCHAR* name, int* status);

// Frees the list and empties it.
void db_stream_archive_errors_free(StreamRecord* stream);

// DB_stream_archive_import_edit: the import starts with an empty list, made once for the
// stream.
int db_stream_archive_import_edit(StreamRecord* stream);
// DB_stream_archive_import_error: 0 while the list holds entries not read yet.
int db_stream_archive_import_error(const StreamRecord* stream);
// DB_stream_archive_error_next: the next entry in the order the rows failed; -4 past the last.
int db_stream_archive_error_next(StreamRecord* stream, int64_t* row_id, VYRWCHAR* name, VYRWCHAR* message);

}  // namespace vyr::cli
