// The DBMS's current moment as the archives take it: in UTC through the engine's
// current_UTC_time, with its fraction of a second, beside the DBMS's local CURRENT.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "connection/ifx_instance.h"

namespace vyr::informix {

// The one-row select of the two moments, UTC first.
std::u16string db_archive_moments_sql(const DB_INSTANCE* inst);
// The UTC moment alone, fraction kept; a failure is copied into the instance's extended
// error and returned.
int db_dbms_utc_moment(DB_INSTANCE* inst, SQL_TIMESTAMP_STRUCT* out);

}  // namespace vyr::informix
