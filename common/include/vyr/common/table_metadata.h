// The release of a table's description as the DBMS gives it (DB_table_get_dbms_metadata),
// for every back-end that fills one.
#pragma once

#include "vyr/backend/tables.h"

namespace vyr::common {

// Frees the columns (their default texts too) and the key's column list, and leaves the
// record empty; the names stay.
void db_table_metadata_release(DB_TABLE_METADATA* md);

}  // namespace vyr::common
