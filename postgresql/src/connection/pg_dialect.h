// The PostgreSQL back-end's SQL dialect record.
#pragma once

#include "vyr/common/sql_dialect.h"

namespace vyr::pg {

// "$n" markers, double-quoted names folding to lower case, PostgreSQL's type names,
// session-local temporary tables.
const vyr::common::SqlDialect& pg_sql_dialect();

}  // namespace vyr::pg
