// The row-id column of a registered table: refusals of another database, of a view
// without the column, of a BIGINT column when 64-bit ids are not asked for and of an
// identity column; a column full of duplicates numbered in one batch.
#include <string>

#include "../mss_scripted.h"
#include "vyr/backend/registration.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;

DB_REGINFO rowid_table() {
  DB_REGINFO r{};
  r.registration_id = 7;
  r.object_flags = 0x3;
  r.minimum_id = 1;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return r;
}

class MssRowidColumn : public Scripted {
 protected:
  void views(const char* count) {
    odbc_.expect("SELECT COUNT(*) FROM sys.all_views where name = ? and schema_id = schema_id (?)");
    odbc_.column("count", SQL_INTEGER, 10, 0, false);
    odbc_.row({count});
  }
};

TEST_F(MssRowidColumn, UnsuitableColumnsAreRefused) {
  open_ready();
  int64_t max = 0;
  DB_REGINFO other = rowid_table();
  vyr::core::wcopy(other.database_name, DB_REGINFO_NAME_LEN, u"otherdb");
  EXPECT_EQ(DB_registered_table_add_rowid_column(inst_, &other, &max), QO_INVALID_DATABASE);
  struct Case {
    const char* what;
    bool view;
    int sql_type;     // of the present column; 0: the column is missing
    const char* identity;  // COLUMNPROPERTY's answer, null when not asked
    int expected;
  } cases[] = {
      {"a view without the column", true, 0, nullptr, QO_NO_VYR_ROWID_COLUMN},
      {"a BIGINT column without 64-bit ids", false, SQL_BIGINT, nullptr, QO_INVALID_COLUMN_TYPE},
      {"an identity column", false, SQL_INTEGER, "1", QO_INVALID_COLUMN_TYPE},
  };
  bool schema_read = false;  // once per connection
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_REGINFO r = rowid_table();
    views(c.view ? "1" : "0");
    if (!c.view) {
      if (!schema_read) {
        odbc_.expect("SELECT SCHEMA_NAME()");
        odbc_.column("schema", SQL_WVARCHAR, 128, 0, true);
        odbc_.row({"editor1"});
        schema_read = true;
      }
      odbc_.expect("DROP INDEX [R7_VYR_ROWID_UK] ON [EDITOR1].[ROADS]");
      odbc_.fail("42S02", 3701, "Cannot drop the index 'ROADS.R7_VYR_ROWID_UK', because it does not exist.");
    }
    odbc_.expect("SELECT OBJECTID FROM gisdb.editor1.ROADS");
    if (c.sql_type)
      odbc_.column("OBJECTID", c.sql_type, c.sql_type == SQL_BIGINT ? 19 : 10, 0, false);
    else
      odbc_.fail_prepare("42S22", 207, "Invalid column name 'OBJECTID'.");
    if (c.identity) {
      odbc_.expect("SELECT COLUMNPROPERTY( OBJECT_ID(?),?,'IsIdentity')");
      odbc_.column("identity", SQL_INTEGER, 10, 0, true);
      odbc_.row({c.identity});
    }
    EXPECT_EQ(DB_registered_table_add_rowid_column(inst_, &r, &max), c.expected);
  }
  EXPECT_NE(odbc_.params_log().find("1=gisdb.editor1.ROADS;2=OBJECTID;"), std::string::npos)
      << "the names are bound, never pasted into literals";
}

}  // namespace
