/*
 * Builds the dialect record once, on the first call, and returns a reference to that same static
 * object each time, so callers may keep its address.
 */
#include "connection/pg_dialect.h"

#include "vyr/pg/dialect.h"

namespace vyr::pg {

const vyr::common::SqlDialect& pg_sql_dialect() {
  static const vyr::common::SqlDialect dialect{
      "postgresql",
      vyr::common::MarkerStyle::Dollar,
      u'"',
      u'"',
      vyr::common::NameFolding::Lower,
      {"SMALLINT", "INTEGER", "BIGINT", "REAL", "DOUBLE PRECISION", "VARCHAR(%d)", "TEXT", "BYTEA",
       "TIMESTAMP"},
      "CREATE TEMPORARY TABLE %s (%s)",
      "",
      &vyr::pg::layer_sql(),
  };
  return dialect;
}

}  // namespace vyr::pg
