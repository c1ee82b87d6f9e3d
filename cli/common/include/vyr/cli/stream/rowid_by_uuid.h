// Row ids of a registered table's rows by the UUIDs a client knows them by, on a CLI
// back-end: the UUIDs go into a temporary table by one array insert and a join of it to
// the table reads the row ids back in rowsets, into the caller's array or into a new log
// file. The temporary table, the join's text and its markers are the build's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "vyr/logfile_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// The temporary table of one call: made (or found) before the UUIDs go in, its insert of
// one UUID marker, and its release at the end whatever happened (the release reports
// its own failure).
struct UuidTempTable {
  std::function<int()> make;
  std::u16string insert_sql;
  std::function<int()> release;
};

// The join: its text reads the row id (NULL: no row) and the UUID of every UUID loaded;
// `markers` (type, size) pairs, bound by `bind` when there are any.
struct UuidJoin {
  std::u16string sql;
  int16_t markers = 0;
  const int32_t* pairs = nullptr;
  std::function<int(vyr::odbc::CliCursor*)> bind;
};

// A UUID as the server prints it (upper case, no braces) and as a client gives it
// (braced, either case) are the same UUID: its key.
std::u16string db_uuid_key(std::u16string_view text);

// DB_stream_query_rowid_by_uuid_array's run: every position listing a UUID gets the row
// id found for it (0 without one). A failed release is returned when nothing else failed.
int db_uuid_row_ids(DB_INSTANCE* inst, DB_STREAM* stream, const UuidTempTable& temp, const UuidJoin& join,
                    const VYRWCHAR* const* uuids, int32_t count, int64_t* row_ids);
// DB_stream_query_rowid_by_uuid's run: a new log file of the registration's table
// (`log_table` its database.owner.table name) gets the row ids found, in lists of 100;
// every position of a UUID without a row gets its bit in not_found. The log file is
// closed, or deleted when it cannot be.
int db_uuid_row_ids_to_log(DB_INSTANCE* inst, DB_STREAM* stream, const DB_REGINFO& registration,
                           const std::u16string& log_table, const UuidTempTable& temp, const UuidJoin& join,
                           const VYRWCHAR* const* uuids, int32_t count, uint32_t* not_found, DB_LOGFILE_INFO* log_info);

}  // namespace vyr::cli
