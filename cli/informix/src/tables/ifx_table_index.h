// The attribute indexes other table operations make on Informix.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// CREATE [UNIQUE] INDEX on the column list; a unique index of a table that archives
// without versions ends with its end date. Commits whatever the outcome.
int db_table_create_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index, const VYRWCHAR* columns,
                          int32_t unique, const VYRWCHAR* keyword, int32_t kind);
// The B-tree indexes of `source` made again on `target` (kind 1 adds: the name cut to 28
// and "_a"; kind 3 history: "H<registration>_" and the name, cut to 30), never unique;
// those named in `skip` left alone; without `allow_unique` a unique index not in
// `permitted` is -195 before anything more is made; an index already there is logged
// and passed over.
int db_table_copy_indexes(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target,
                          const std::vector<std::u16string>& skip, bool allow_unique,
                          const std::vector<std::u16string>& permitted, const VYRWCHAR* keyword, int32_t kind);

// The R-tree index of a spatial column; without a name one of the owner, table, column
// and a number drawn from the clock and a random source ("..._<n>_SIDX").
int db_table_create_rtree_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                const VYRWCHAR* index);

// The one index whose only key column is the spatial column: -64 for none, -558 for
// several.
int db_table_find_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const std::u16string& column,
                                std::u16string* name);
// The registration of owner.table through the server: true for one; false for none
// (-220 is no failure), with *rc another failure's code.
bool db_table_registration_of(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* reg, int* rc);
// The table's owner, bare name and the column each an identifier statements may name.
bool db_table_spatial_names_ok(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column);

}  // namespace vyr::informix
