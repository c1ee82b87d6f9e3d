// Moments of archives on SQL Server: the DBMS clock, a stream's archive time, the
// consistent moment of a difference query and the rows changed between two moments.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

// The DBMS clock: its UTC time as an OLE date and a Julian day (milliseconds kept), and
// the server's local time as a timestamp. Any output may be null.
int db_archive_current_time(DB_INSTANCE* inst, double* ole, double* julian, SQL_TIMESTAMP_STRUCT* local);

}  // namespace vyr::sqlserver
