// A raster column taken out of its business table and, when given, its adds table.
#pragma once

#include <string>

#include "connection/db2_instance.h"

namespace vyr::db2 {

// `adds` empty: the business table only.
int db_rastercolumn_remove_column(DB_INSTANCE* inst, const std::u16string& business, const std::u16string& adds,
                                  const VYRWCHAR* column);

}  // namespace vyr::db2
