/*
 * Holds the one Netezza dialect record, built on the first call, so that the static root in
 * nz_services.cpp can take its address while it is itself being initialised.
 */
#include "connection/nz_dialect.h"

namespace vyr::netezza {

const vyr::common::SqlDialect& nz_sql_dialect() {
  static const vyr::common::SqlDialect dialect{
      "netezza",
      vyr::common::MarkerStyle::Question,
      u'"',
      u'"',
      vyr::common::NameFolding::Upper,
      {"SMALLINT", "INTEGER", "BIGINT", "REAL", "DOUBLE PRECISION", "NVARCHAR(%d)", "NVARCHAR(64000)",
       "VARBINARY(64000)", "TIMESTAMP"},
      "CREATE TEMPORARY TABLE %s (%s)",
      "",
      &vyr::common::layer_sql_generic(),
  };
  return dialect;
}

}  // namespace vyr::netezza
