// The SAP HANA back-end's SQL dialect record.
#pragma once

#include "vyr/common/sql_dialect.h"

namespace vyr::hana {

// "?" markers, double-quoted names kept upper-cased, HANA's type names, local temporary
// tables whose names start with '#'.
const vyr::common::SqlDialect& hn_sql_dialect();

}  // namespace vyr::hana
