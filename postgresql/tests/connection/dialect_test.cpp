// PostgreSQL's dialect record, as its facts hand it to common code.
#include <string>

#include <gtest/gtest.h>

#include "connection/pg_dialect.h"
#include "connection/pg_facts.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"

namespace {

using vyr::core::narrow;

// The facts must point to the very object pg_sql_dialect() returns, hence the comparison of
// addresses. The other checks pass that record to the common SQL helpers and compare the text they
// build.
TEST(PgDialect, WritesPostgresqlSql) {
  const vyr::common::SqlDialect& d = vyr::pg::pg_sql_dialect();
  EXPECT_EQ(vyr::pg::db_backend_facts().sql_dialect, &d);
  EXPECT_EQ(d.layer, vyr::pg::db_backend_facts().layer_sql);
  EXPECT_EQ(narrow(vyr::common::sql_marker(d, 3)), "$3");
  // Each quote inside the name is doubled before the outer pair is added.
  EXPECT_EQ(narrow(vyr::common::sql_quote_identifier(d, u"my \"t\"")), "\"my \"\"t\"\"\"");
  EXPECT_EQ(narrow(vyr::common::sql_fold_identifier(d, u"Parcels")), "parcels");
  EXPECT_EQ(narrow(vyr::common::sql_temporary_table(d, u"t", u"id INTEGER")), "CREATE TEMPORARY TABLE t (id INTEGER)");
  struct Case {
    int32_t type;
    const char* name;
  };
  const Case cases[] = {
      {DB_CT_SMALLINT, "SMALLINT"}, {DB_CT_INTEGER, "INTEGER"}, {DB_CT_INT64, "BIGINT"},
      {DB_CT_FLOAT, "REAL"},        {DB_CT_DOUBLE, "DOUBLE PRECISION"}, {DB_CT_STRING, "VARCHAR(40)"},
      {DB_CT_CLOB, "TEXT"},         {DB_CT_BLOB, "BYTEA"},             {DB_CT_DATE, "TIMESTAMP"},
  };
  // Length 40 is passed for every type, but only the string type may show it, as VARCHAR(40).
  for (const Case& c : cases) EXPECT_EQ(narrow(vyr::common::sql_type_name(d, c.type, 40)), c.name) << c.type;
}

}  // namespace
