// DB2's SQL as common code writes it.
#pragma once

#include "vyr/common/sql_dialect.h"

namespace vyr::db2 {

// "?" markers, '"' quotes, unquoted names folded to upper case, DB2's type names,
// declared global temporary tables in SESSION.
const vyr::common::SqlDialect& db2_sql_dialect();

}  // namespace vyr::db2
