#include "connection/hn_dialect.h"

namespace vyr::hana {

const vyr::common::SqlDialect& hn_sql_dialect() {
  static const vyr::common::SqlDialect dialect{
      "hana",
      vyr::common::MarkerStyle::Question,
      u'"',
      u'"',
      vyr::common::NameFolding::Upper,
      {"SMALLINT", "INTEGER", "BIGINT", "REAL", "DOUBLE", "VARCHAR(%d)", "CLOB", "BLOB", "TIMESTAMP"},
      "CREATE LOCAL TEMPORARY TABLE %s (%s)",
      "#",
      &vyr::common::layer_sql_generic(),
  };
  return dialect;
}

}  // namespace vyr::hana
