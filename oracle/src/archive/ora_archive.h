// The archive catalogue's calls and moments other archive code shares.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"

namespace vyr::ora {

// The DBMS's moment: the UTC moment as an OLE date and a Julian day, and the server's
// local SYSDATE as a 7-byte DATE (each output may be null).
int db_archive_current_time(DB_INSTANCE* inst, double* ole_date, double* julian_day, uint8_t date[7]);
// The open end of a current version, 9999-12-31 23:59:59, as a 7-byte DATE.
void db_archive_max_date_init(uint8_t out[7]);
// The catalogue row of an archiving table removed through archive_util.
int S_sp_archive_def_delete(DB_INSTANCE* inst, int32_t archiving_id);

}  // namespace vyr::ora
