/*
 * Gives the one constant record that describes SQL Server's dialect; it is built at the first
 * call, and later calls return a reference to the same object.
 */
#include "connection/mss_dialect.h"

#include "vyr/sqlserver/dialect.h"

namespace vyr::sqlserver {

const vyr::common::SqlDialect& mss_sql_dialect() {
  static const vyr::common::SqlDialect dialect{
      "sqlserver",
      vyr::common::MarkerStyle::Question,
      u'[',
      u']',
      vyr::common::NameFolding::Kept,
      {"SMALLINT", "INTEGER", "BIGINT", "REAL", "FLOAT", "NVARCHAR(%d)", "NVARCHAR(MAX)", "VARBINARY(MAX)",
       "DATETIME2(7)"},
      "CREATE TABLE %s (%s)",
      "#",
      &layer_sql(),
  };
  return dialect;
}

}  // namespace vyr::sqlserver
