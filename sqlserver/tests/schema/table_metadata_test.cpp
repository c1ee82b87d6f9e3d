// The client's DBMS-side description of a table: columns as the catalogue gives them,
// read-only marks kept only when privileges are asked for, the owner's full privileges,
// the primary key in key order.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "metadata_columns_script.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/tables.h"

namespace {

using msstest::N;
using msstest::Scripted;

using MssTableMetadata = Scripted;

// Runs DB_table_get_dbms_metadata against scripted catalogue answers and checks the struct it
// fills. The helper queues the column query with its two rows and the test queues the primary key
// query after it, so the call has to read the columns first. The owner comes from the connection's
// schema_name, since the test passes a null owner.
void expect_metadata_columns(vyr::odbc::ScriptedOdbc& odbc) {
  msstest::expect_table_metadata_columns(odbc);
  odbc.binds({"PARCELS", "EDITOR1"});
  odbc.row({"OBJECTID", "int", "0", "4", "10", "0", nullptr, "1", "0", "U "});
  odbc.row({"AREA", "float", "1", "8", "53", "0", nullptr, "0", "1", "U "});
}

TEST_F(MssTableMetadata, ColumnsAndPrimaryKey) {
  open_ready();
  inst_->schema_name = u"EDITOR1";
  inst_->system_tables = 0;
  expect_metadata_columns(odbc_);
  odbc_.expect(
      "SELECT c.name, i.name FROM sys.indexes i INNER JOIN sys.index_columns ic    ON i.object_id = ic.object_id AND "
      "i.index_id = ic.index_id    INNER JOIN sys.columns c ON ic.object_id = c.object_id    AND ic.column_id = "
      "c.column_id    WHERE i.object_id = object_id(?) AND i.is_primary_key = 1    ORDER BY ic.key_ordinal");
  odbc_.binds({"[GISDB].[EDITOR1].[PARCELS]"});
  odbc_.column("c", SQL_WVARCHAR, 128, 0, true);
  odbc_.column("i", SQL_WVARCHAR, 128, 0, true);
  odbc_.row({"OBJECTID", "PK_PARCELS"});
  DB_TABLE_METADATA md{};
  ASSERT_EQ(DB_table_get_dbms_metadata(inst_, nullptr, u"parcels", 8, &md), 0);
  EXPECT_EQ(N(md.owner), "EDITOR1");
  EXPECT_EQ(N(md.table_name), "PARCELS");
  ASSERT_EQ(md.column_count, 2);
  EXPECT_EQ(md.columns[0].serial, 1);
  // AREA's row carries 1 in its ninth value, the computed mark, yet the result has to read 0 here.
  EXPECT_EQ(md.columns[1].readonly, 0) << "the computed mark is dropped without privileges asked for";
  EXPECT_EQ(md.privileges, 0);
  EXPECT_EQ(N(md.pk_constraint), "PK_PARCELS");
  ASSERT_EQ(md.pk_column_count, 1);
  EXPECT_EQ(N(md.pk_columns[0]), "OBJECTID");
  // Each column's default text is an allocation of its own, so these go before the array that
  // holds their pointers. Freeing a null text does nothing.
  for (int32_t i = 0; i < md.column_count; ++i) std::free(md.columns[i].default_text);
  std::free(md.columns);
  std::free(md.pk_columns);
}

}  // namespace
