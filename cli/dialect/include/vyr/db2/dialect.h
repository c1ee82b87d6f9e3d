// The rows of DB2 and DB2 for z/OS that the common code reads through the back-end's
// facts.
#pragma once

#include "vyr/common/layer_sql_dialect.h"

namespace vyr::db2 {

// The texts of the layer SELECTs.
const vyr::common::LayerSqlDialect& layer_sql();

}  // namespace vyr::db2
