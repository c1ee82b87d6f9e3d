// The PostgreSQL stream record: set-up, close (ready for the next statement), free,
// statement parameters and the no-registration edit mode; the row-lock entry points
// (row locks are not kept on PostgreSQL) and the library's release texts. The exports
// are declared by the interface headers (vyr/backend_api.h).
#pragma once

#include <cstdint>

#include "connection/pg_instance.h"
#include "connection/pg_stream_record.h"
#include "vyr/backend_api.h"

namespace vyr::pg {

// Array fetch of a stream: frees its row-id and indicator arrays, clears its counters.
int db_stream_end_array_fetch(DB_STREAM* stream);
// Both start flags set again, array fetch off.
void db_stream_reset_fetch_flags(DB_STREAM* stream);
void db_stream_raster_reset(DB_STREAM* stream);
void db_stream_raster_release(DB_STREAM* stream);

// Leaves the output as the caller filled it: row-lock tables do not exist here.
void db_make_row_lock_table_name(int64_t registration_id, const VYRWCHAR* owner, VYRWCHAR* out);

}  // namespace vyr::pg
