// Informix's rows that the common code reads through the back-end's facts.
#pragma once

#include "vyr/common/layer_sql_dialect.h"

namespace vyr::informix {

// The texts of the layer SELECTs.
const vyr::common::LayerSqlDialect& layer_sql();

}  // namespace vyr::informix
