// A new raster column's business table on Informix: another user's table or a table named
// like the column refused, a column of that name already there a nullable INTEGER, the
// record's names folded to lower case, a column asked to keep its rasters outside the side
// tables refused; the ids of the columns made on a base column's views.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"

namespace ifx_raster_verify_test {

class InformixRasterVerify : public ifxtest::ScriptedEngine {
 protected:
  QO_RASTERCOLUMN record(const char16_t* table, const char16_t* owner, const char16_t* column) {
    QO_RASTERCOLUMN r{};
    vyr::core::wcopy(r.table_name, QO_RASTERCOLUMN_TABLE_LEN, table);
    vyr::core::wcopy(r.owner, QO_RASTERCOLUMN_NAME_LEN, owner);
    vyr::core::wcopy(r.column_name, QO_RASTERCOLUMN_NAME_LEN, column);
    return r;
  }
};

TEST_F(InformixRasterVerify, TheBusinessTableIsCheckedAndItsNamesFolded) {
  struct Case {
    const char16_t* table;
    const char16_t* owner;
    const char16_t* column;
    // The raster column among the table's columns: its SQL type and nullability; 0: absent.
    int sql_type;
    bool nullable;
    bool described;
    int result;
  };
  const Case cases[] = {
      {u"alice.images", u"", u"raster", 0, false, false, QO_NOT_OWNER},
      {u"images", u"alice", u"raster", 0, false, false, QO_NOT_OWNER},
      {u"editor1.raster", u"", u"RASTER", 0, false, false, QO_TABLE_NAMED_LIKE_COLUMN},
      {u"EDITOR1.Images", u"EDITOR1", u"Raster", 0, false, true, 0},
      {u"images", u"", u"raster", SQL_INTEGER, true, true, 0},
      {u"images", u"", u"raster", SQL_INTEGER, false, true, QO_COLUMN_NOT_NULLABLE},
      {u"images", u"", u"raster", SQL_VARCHAR, true, true, QO_INVALID_COLUMN_KIND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::narrow(c.table) + " " + vyr::core::narrow(c.owner));
    odbc_.reset();
    QO_RASTERCOLUMN r = record(c.table, c.owner, c.column);
    if (c.described) {
      expect("SELECT * FROM editor1.images");
      odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
      if (c.sql_type) odbc_.column("raster", int16_t(c.sql_type), c.sql_type == SQL_VARCHAR ? 32 : 10, 0, c.nullable);
    }
    EXPECT_EQ(DB_rastercolumn_verify_table(inst_, &r), c.result) << odbc_.faults();
    if (c.result != 0) continue;
    EXPECT_EQ(vyr::core::wstr(r.owner), u"editor1");
    EXPECT_EQ(vyr::core::wstr(r.table_name), u"images") << "the table without its owner";
    EXPECT_EQ(vyr::core::wstr(r.column_name), u"raster");
    // A record without a database is the current one's, as a read by name looks for it.
    EXPECT_EQ(vyr::core::wstr(r.database_name), u"VYRSCRIPT");
  }
  // The rasters live in the column's side tables: a column asked to keep them in GeoRaster
  // objects or ST_Raster values is refused before anything is read; the side tables'
  // other kind (1) is checked as any.
  for (int32_t kind : {1, 2, 3}) {
    SCOPED_TRACE(kind);
    odbc_.reset();
    QO_RASTERCOLUMN r = record(u"images", u"", u"raster");
    r.rastercolumn_mask = kind << 16;
    if (kind == 1) {
      expect("SELECT * FROM editor1.images");
      odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
    }
    EXPECT_EQ(DB_rastercolumn_verify_table(inst_, &r), kind == 1 ? 0 : QO_OPERATION_NOT_AVAILABLE) << odbc_.faults();
  }
  // A table Informix does not hold answers the description's code; a name that would
  // change the statement reaches none.
  odbc_.reset();
  QO_RASTERCOLUMN missing = record(u"images", u"", u"raster");
  expect("SELECT * FROM editor1.images");
  odbc_.fail_prepare("42S02", -206, "The specified table (images) is not in the database.");
  EXPECT_EQ(DB_rastercolumn_verify_table(inst_, &missing), QO_TABLE_NOEXIST);
  odbc_.reset();
  QO_RASTERCOLUMN pasted = record(u"images;drop table x", u"", u"raster");
  EXPECT_NE(DB_rastercolumn_verify_table(inst_, &pasted), 0);
  EXPECT_EQ(DB_rastercolumn_verify_table(inst_, nullptr), QO_INVALID_POINTER);
}

TEST_F(InformixRasterVerify, TheViewColumnsOfABaseColumnAreListedByTheirIds) {
  expect("SELECT rastercolumn_id FROM VYRSCRIPT:vyr.raster_columns WHERE base_rastercolumn_id = ?");
  odbc_.binds({"7"});
  odbc_.column("rastercolumn_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"8"});
  odbc_.row({"11"});
  int32_t count = 0;
  int32_t* ids = nullptr;
  ASSERT_EQ(DB_view_rastercolumn_get_ids(inst_, 7, &count, &ids), 0) << odbc_.faults();
  ASSERT_EQ(count, 2);
  EXPECT_EQ(ids[0], 8);
  EXPECT_EQ(ids[1], 11);
  std::free(ids);
  // A failing read is the export's code, the list left empty.
  odbc_.reset();
  expect("SELECT rastercolumn_id FROM VYRSCRIPT:vyr.raster_columns WHERE base_rastercolumn_id = ?");
  odbc_.binds({"7"});
  odbc_.fail("HY000", -243, "Could not position within a table.");
  EXPECT_EQ(DB_view_rastercolumn_get_ids(inst_, 7, &count, &ids), QO_DB_IO_ERROR);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(DB_view_rastercolumn_get_ids(inst_, 7, nullptr, &ids), QO_INVALID_POINTER);
}

}  // namespace ifx_raster_verify_test
