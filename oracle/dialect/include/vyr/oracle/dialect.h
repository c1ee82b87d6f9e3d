// Oracle's rows that the common code reads through the back-end's facts.
#pragma once

#include "vyr/common/layer_sql_dialect.h"
#include "vyr/common/setup_grants.h"

namespace vyr::oracle {

// The texts of the layer SELECTs.
const vyr::common::LayerSqlDialect& layer_sql();
// The privileges the set-up asks for when a user lacks them.
const vyr::common::SetupGrantLists& setup_grants();

}  // namespace vyr::oracle
