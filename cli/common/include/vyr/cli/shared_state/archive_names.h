// The shared-state manager's archive list names a table by its whole name: the name a
// CLI back-end makes of its parts, refused when it does not fit an archive record.
#pragma once

#include "vyr/backend_api.h"

namespace vyr::cli {

// "[database.]owner.table" of the parts into `out` (DB_ARCHIVE_TABLE_LEN); -322 when the
// whole name does not fit.
int db_archive_table_make_name(const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table,
                               VYRWCHAR* out);

}  // namespace vyr::cli
