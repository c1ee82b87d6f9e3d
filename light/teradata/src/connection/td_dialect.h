// The Teradata back-end's SQL dialect record.
#pragma once

#include "vyr/common/sql_dialect.h"

namespace vyr::teradata {

// "?" markers, double-quoted names kept upper-cased, Teradata's type names (texts in
// the Unicode character set), volatile tables that keep their rows across commits.
const vyr::common::SqlDialect& td_sql_dialect();

}  // namespace vyr::teradata
