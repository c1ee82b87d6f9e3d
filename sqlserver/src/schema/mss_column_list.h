// The column definitions of a table as the catalogue has them, written out for a
// CREATE TABLE of a companion table (an adds table, a history table): name, type with
// its length or precision, collation, nullability and default, the registration's
// row-id column always NOT NULL.
#pragma once

#include <string>
#include <vector>

#include "connection/mss_instance.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// Appends "<column> <type> ... NULL|NOT NULL [DEFAULT ...]," for every column of the
// registration's table in catalogue order. *large_values is set when a column holds
// large values ((max) lengths, image, text, ntext); names, when given, get the column
// names. Names are written in brackets; a type or collation that is no identifier
// gives -322. 0, the fetch's failure or -12.
int db_table_build_column_list(DB_INSTANCE* inst, const DB_REGINFO* registration, std::u16string* text,
                               bool* large_values, int32_t* count, std::vector<std::u16string>* names);

}  // namespace vyr::sqlserver
