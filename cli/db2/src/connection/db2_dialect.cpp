/*
 * Describes DB2's SQL in one static record, built on the first call and shared by later ones.
 */
#include "connection/db2_dialect.h"

#include "vyr/db2/dialect.h"

namespace vyr::db2 {

const vyr::common::SqlDialect& db2_sql_dialect() {
  // The fields are filled by position, so their order must follow the declaration of SqlDialect.
  static const vyr::common::SqlDialect dialect{
      "db2",
      vyr::common::MarkerStyle::Question,
      u'"',
      u'"',
      vyr::common::NameFolding::Upper,
      {"SMALLINT", "INTEGER", "BIGINT", "REAL", "DOUBLE", "VARCHAR(%d)", "CLOB", "BLOB", "TIMESTAMP"},
      "DECLARE GLOBAL TEMPORARY TABLE %s (%s) ON COMMIT PRESERVE ROWS NOT LOGGED WITH REPLACE",
      "SESSION.",
      &layer_sql(),
  };
  return dialect;
}

}  // namespace vyr::db2
