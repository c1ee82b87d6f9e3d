// The business table's indexes a history table does not copy beside its row-id index.
#pragma once

#include <string>
#include <vector>

#include "vyr/reginfo.h"

struct DB_INSTANCE;
struct DB_DBTUNE_KEYWORD;

namespace vyr::db2 {

// Added to `out`: each XML column's document-id index "vyr_xmlid_ix<column id>" when the
// registration has XML columns and a keyword record, and the raster column's index
// "VYR_RIX_<raster column id>" when it has a raster column. A failed read of either
// catalogue returns its code.
int db_history_uncopied_indexes(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_DBTUNE_KEYWORD* keyword,
                                std::vector<std::u16string>* out);

}  // namespace vyr::db2
