// Archive reads and archive-import errors of a stream.
#pragma once

#include <cstdint>
#include <ctime>

#include "vyr/archive_record.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_STREAM;

#define DB_ARCHIVE_ERROR_NAME_LEN 40
#define DB_ARCHIVE_ERROR_MESSAGE_LEN 4096

extern "C" {
// Later queries of the stream read the history as of the moment (a Julian day).
VYR_EXPORT int DB_stream_set_archive_time(DB_STREAM* stream, double moment);
// The moment the stream reads the named history table at, as a Julian day and a date.
VYR_EXPORT int DB_stream_get_archive_time(DB_STREAM* stream, const VYRWCHAR* table, double* moment,
                                          struct tm* date);
// Row ids inserted, updated and deleted between two moments (Julian days): three lists
// the caller frees (free), each with its count.
VYR_EXPORT int DB_stream_query_archive_differences(DB_STREAM* stream, const DB_REGINFO* registration,
                                                   const DB_ARCHIVE_INFO* archive, double from, double to,
                                                   int64_t counts[3], int64_t* ids[3]);
// Archive-import errors: collecting starts (the list is emptied), 0 while collected
// errors remain unread (-1 otherwise), and the next one (-4 when none is left).
VYR_EXPORT int DB_stream_archive_import_edit(DB_STREAM* stream);
VYR_EXPORT int DB_stream_archive_import_error(DB_STREAM* stream);
VYR_EXPORT int DB_stream_archive_error_next(DB_STREAM* stream, int64_t* row_id,
                                            VYRWCHAR name[DB_ARCHIVE_ERROR_NAME_LEN],
                                            VYRWCHAR message[DB_ARCHIVE_ERROR_MESSAGE_LEN]);
}  // extern "C"
