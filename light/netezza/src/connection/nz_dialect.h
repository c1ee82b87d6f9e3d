// The Netezza back-end's SQL dialect record.
#pragma once

#include "vyr/common/sql_dialect.h"

namespace vyr::netezza {

// "?" markers, double-quoted names, plain names upper-cased (as the driver reports
// them by default), Netezza's type names, temporary tables of the session.
const vyr::common::SqlDialect& nz_sql_dialect();

}  // namespace vyr::netezza
