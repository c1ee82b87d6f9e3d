// SQL Server's rows that the common code reads through the back-end's facts.
#pragma once

#include "vyr/common/layer_sql_dialect.h"

namespace vyr::sqlserver {

// The texts of the layer SELECTs.
const vyr::common::LayerSqlDialect& layer_sql();

}  // namespace vyr::sqlserver
