// A DBMS date-time value (the server's local time) as calendar seconds: the CLI family's.
#pragma once

#include "vyr/cli/connection/local_timestamps.h"

namespace vyr::informix {

using vyr::cli::db_timestamp_seconds;

}  // namespace vyr::informix
