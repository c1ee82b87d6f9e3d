// The release row of the engine's version table written from a record.
#pragma once

#include <string_view>

#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

// `sql` (six markers: major, minor, bugfix, description, release, lowest release)
// prepared on the primary connection, bound from the record (its description cut at its
// last character), run and committed. 0; -88 when the version table is missing; -51 with
// the diagnostics as the instance's extended error.
int db_release_row_write(DB_INSTANCE* inst, std::u16string_view sql, const RELEASE_RECORD* release,
                         const char* prepare_failed);

}  // namespace vyr::informix
