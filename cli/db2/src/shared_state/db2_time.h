// DB2's TIMESTAMP values of the shared-state tables are local time: the conversions to
// and from the engine's seconds are the CLI family's.
#pragma once

#include "vyr/cli/connection/local_timestamps.h"

namespace vyr::db2 {

using vyr::cli::db_seconds_timestamp;
using vyr::cli::db_timestamp_seconds;

}  // namespace vyr::db2
