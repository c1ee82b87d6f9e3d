// DB2's TIMESTAMP values of the shared-state tables are local time: the conversions to
// and from the engine's seconds are the CLI family's.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/cli/connection/local_timestamps.h"

namespace vyr::db2 {

using vyr::cli::db_seconds_timestamp;
using vyr::cli::db_timestamp_seconds;

// A timestamp as the procedures answer it in text, "YYYY-MM-DD-HH.MM.SS.ffffff" (or
// "YYYY-MM-DD HH:MM:SS"), local time, as the engine's seconds; the fraction is not kept.
// False when the text is no timestamp.
bool db_stamp_text_seconds(const std::u16string& text, int64_t* when);

}  // namespace vyr::db2
