// The archive import's error list (vyr/cli/stream/archive_errors.h) behind the exports:
// the insert and update record a failed row there while the import is on.
#include "connection/db2_instance.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/cli/stream/archive_errors.h"

extern "C" int DB_stream_archive_import_edit(DB_STREAM* stream) { return vyr::cli::db_stream_archive_import_edit(stream); }

extern "C" int DB_stream_archive_import_error(DB_STREAM* stream) { return vyr::cli::db_stream_archive_import_error(stream); }

extern "C" int DB_stream_archive_error_next(DB_STREAM* stream, int64_t* row_id, VYRWCHAR name[DB_ARCHIVE_ERROR_NAME_LEN],
                                            VYRWCHAR message[DB_ARCHIVE_ERROR_MESSAGE_LEN]) {
  return vyr::cli::db_stream_archive_error_next(stream, row_id, name, message);
}
