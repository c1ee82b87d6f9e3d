// SQL Server's dialect record: "?" markers, bracketed names, its type names and "#"
// temporary tables.
#pragma once

#include "vyr/common/sql_dialect.h"

namespace vyr::sqlserver {

const vyr::common::SqlDialect& mss_sql_dialect();

}  // namespace vyr::sqlserver
