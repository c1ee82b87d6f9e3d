// The error list of an archive import, shared with the other CLI builds
// (vyr/cli/stream/archive_errors.h): the insert records failed rows, the close frees it.
#pragma once

#include "connection/mss_stream.h"
#include "vyr/cli/stream/archive_errors.h"

namespace vyr::sqlserver {

using vyr::cli::db_stream_archive_error_add;
using vyr::cli::db_stream_archive_errors_free;
using vyr::cli::kArchiveErrorsMax;

}  // namespace vyr::sqlserver
