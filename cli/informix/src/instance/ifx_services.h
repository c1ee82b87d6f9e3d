// The Informix build's root.
#pragma once

#include "vyr/common/backend.h"
#include "vyr/common/sql_dialect.h"

namespace vyr::informix {

vyr::common::BackendServices* services();
// Informix's SQL: "?" markers, double quotes, names folded to lower case.
const vyr::common::SqlDialect& ifx_sql_dialect();

}  // namespace vyr::informix
