// A stream's archive time: the moment its archive reads and edits take, kept as the
// DBMS's timestamp form.
#pragma once

#include "vyr/cli/stream/stream_record.h"

namespace vyr::cli {

// `moment` an OLE date (Julian day); 0, or -66 for a day that is no date.
int db_stream_set_archive_time(StreamRecord* stream, double moment);

}  // namespace vyr::cli
