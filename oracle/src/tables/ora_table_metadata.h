// What DB_table_get_dbms_metadata hands out, released by the code that reads it.
#pragma once

#include "vyr/backend/tables.h"

namespace vyr::ora {

// Frees the column and key arrays (with every default text) and empties the record.
void db_table_metadata_release(DB_TABLE_METADATA* md);

}  // namespace vyr::ora
