// Teradata's dialect record, as its facts hand it to common code.
#include <string>

#include <gtest/gtest.h>

#include "connection/td_dialect.h"
#include "connection/td_instance.h"
#include "instance/td_services.h"
#include "vyr/column_def.h"
#include "vyr/common/backend.h"
#include "vyr/common/backend_facts.h"
#include "vyr/core/wstring.h"

namespace {

using vyr::core::narrow;

// Each expectation passes the record through the shared helpers in vyr::common, so a failure can
// come from the record or from a helper.
TEST(TdDialect, WritesTeradataSql) {
  const vyr::common::SqlDialect& d = vyr::teradata::td_sql_dialect();
  // Compares addresses, so the facts must point at this very object; an equal copy would fail.
  EXPECT_EQ(vyr::teradata::services()->facts().sql_dialect, &d);
  EXPECT_EQ(d.layer, vyr::teradata::services()->facts().layer_sql);
  // ODBC markers are positional, so the index 3 leaves no trace in the text.
  EXPECT_EQ(narrow(vyr::common::sql_marker(d, 3)), "?");
  EXPECT_EQ(narrow(vyr::common::sql_quote_identifier(d, u"my \"t\"")), "\"my \"\"t\"\"\"");
  EXPECT_EQ(narrow(vyr::common::sql_fold_identifier(d, u"Parcels")), "PARCELS");
  // Without the ON COMMIT clause, Teradata empties a volatile table at each commit.
  EXPECT_EQ(narrow(vyr::common::sql_temporary_table(d, u"t", u"id INTEGER")),
            "CREATE VOLATILE TABLE t (id INTEGER) ON COMMIT PRESERVE ROWS");
  struct Case {
    int32_t type;
    const char* name;
  };
  const Case cases[] = {
      {DB_CT_SMALLINT, "SMALLINT"},
      {DB_CT_INTEGER, "INTEGER"},
      {DB_CT_INT64, "BIGINT"},
      {DB_CT_FLOAT, "REAL"},
      {DB_CT_DOUBLE, "FLOAT"},
      {DB_CT_NSTRING, "VARCHAR(40) CHARACTER SET UNICODE"},
      {DB_CT_NCLOB, "CLOB CHARACTER SET UNICODE"},
      {DB_CT_BLOB, "BLOB"},
      {DB_CT_DATE, "TIMESTAMP(0)"},
  };
  // Length 40 goes to every type, but only DB_CT_NSTRING shows it.
  for (const Case& c : cases) EXPECT_EQ(narrow(vyr::common::sql_type_name(d, c.type, 40)), c.name) << c.type;
}

}  // namespace
