// The moments edits of archiving tables are dated with: the stream's archive time, else
// the DBMS's own clock, read below the archive folder so the edit streams can ask it.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"

namespace vyr::ora {

// The moment a stream's edits of an archiving table open and close versions at (UTC
// milliseconds): its archive time when the client set one, else the DBMS's now, the
// clock the archive triggers and column defaults read (never the client's clock); one
// moment for all edits of a user transaction.
int db_archive_stream_moment(DB_STREAM* stream, int64_t* utc_ms);
// The DBMS's moment: the UTC moment as an OLE date and a Julian day, and the server's
// local SYSDATE as a 7-byte DATE (each output may be null).
int db_archive_current_time(DB_INSTANCE* inst, double* ole_date, double* julian_day, uint8_t date[7]);
// The DBMS's UTC moment in milliseconds, as the clock's text gives it (the millisecond cut).
int db_archive_current_ms(DB_INSTANCE* inst, int64_t* utc_ms);

}  // namespace vyr::ora
