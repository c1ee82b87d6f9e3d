// The column single rows of a registered table are fetched by on the CLI builds: the
// engine's or a registered integer row-id column, a layer's row-id column, else the
// raster column; -186 for none of them.
#pragma once

#include "vyr/backend_api.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// `current_user` owns the layer and the raster column looked up; `column` takes
// DB_REGINFO_NAME_LEN characters.
int db_registered_table_row_query_column(DB_INSTANCE* inst, const VYRWCHAR* current_user, const DB_REGINFO* reg,
                                         VYRWCHAR* column);

}  // namespace vyr::cli
