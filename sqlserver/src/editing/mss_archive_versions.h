// Versions of a table under non-versioned archiving written by the stream's updates:
// before an update changes a row, its current version closes at the stream's archive
// time and a copy of it becomes the new current version that the update then changes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "connection/mss_stream.h"
#include "editing/mss_edit.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// Before a one-row update: closes the row's current version (unless it was opened at
// this archive time, which the update then changes in place) and opens its copy.
// The moment a stream's edit of an archived table opens and closes versions at: the
// stream's archive time when the client set one, else the DBMS's UTC clock now.
int db_stream_archive_moment(DB_STREAM* stream, SQL_TIMESTAMP_STRUCT* at);

int db_nv_archive_update_row(DB_STREAM* stream, const DB_REGINFO& registration, int64_t row_id);
// Before an update of the rows of the stream's condition: the same for each row.
int db_nv_archive_update_rows(DB_STREAM* stream, const DB_REGINFO& registration, const std::u16string& condition);
// After a failed update: removes the copies and opens the closed versions again.
int db_nv_archive_update_undo(DB_STREAM* stream, const DB_REGINFO& registration);

// Runs an update of a table archiving in place: the current versions it will change (of
// the row id, or of the update's condition when null) close and are copied first, then
// the update runs on the copies; when it fails the versions are restored and its error
// stays.
int db_edit_archived_update(DB_STREAM* stream, MssEditState& edit, const int64_t* row_id,
                            const std::function<int()>& run);

}  // namespace vyr::sqlserver
