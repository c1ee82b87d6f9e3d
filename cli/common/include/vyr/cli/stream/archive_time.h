// A stream's archive time: the moment its archive reads and edits take, kept as the
// DBMS's timestamp form.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <functional>

#include "vyr/cli/stream/stream_record.h"

namespace vyr::cli {

// `moment` an OLE date (Julian day); 0, or -66 for a day that is no date.
int db_stream_set_archive_time(StreamRecord* stream, double moment);

// The moment an edit of a table archived in place closes and opens versions at: the
// stream's archive time when it has one; else, inside a user transaction, the moment its
// first such edit took (`transaction_moment`, year 0 until then; null outside one), so a
// version opened and changed again before the commit is replaced, never kept as one no
// reader saw; else the DBMS's clock in UTC as `read_clock` reads it, with its fraction of a
// second (two edits of one row within a second close two versions at two times).
int db_archive_edit_moment(const StreamRecord* stream, SQL_TIMESTAMP_STRUCT* transaction_moment,
                           const std::function<int(SQL_TIMESTAMP_STRUCT*)>& read_clock, SQL_TIMESTAMP_STRUCT* out);

}  // namespace vyr::cli
