#include "connection/td_dialect.h"

namespace vyr::teradata {

const vyr::common::SqlDialect& td_sql_dialect() {
  static const vyr::common::SqlDialect dialect{
      "teradata",
      vyr::common::MarkerStyle::Question,
      u'"',
      u'"',
      vyr::common::NameFolding::Upper,
      {"SMALLINT", "INTEGER", "BIGINT", "REAL", "FLOAT", "VARCHAR(%d) CHARACTER SET UNICODE",
       "CLOB CHARACTER SET UNICODE", "BLOB", "TIMESTAMP(0)"},
      "CREATE VOLATILE TABLE %s (%s) ON COMMIT PRESERVE ROWS",
      "",
      &vyr::common::layer_sql_generic(),
  };
  return dialect;
}

}  // namespace vyr::teradata
