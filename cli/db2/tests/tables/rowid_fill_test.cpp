// A new row-id column numbered from the registration's minimum id through a positioned
// update on the select's cursor, row by row in cursor order; the DBMS's answers mapped.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "tables/db2_rowid_fill.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

class Db2RowidFill : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    // The first number given out; the rows after it count up from here.
    reg_.minimum_id = 1;
  }
  DB_REGINFO reg_{};
};

TEST_F(Db2RowidFill, FiveRowsAreNumberedOneToFiveInCursorOrder) {
  scripted_db2().expect("SELECT OBJECTID FROM EDITOR1.PARCELS FOR UPDATE");
  scripted_db2().on_connection(primary_);
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, true);
  // Every row starts with a null id, so the numbers can't come from the data, only from the row's
  // place in the cursor.
  for (int i = 0; i < 5; ++i) scripted_db2().row({nullptr});
  // The positioned update must carry the name the driver reports for the select's cursor, here
  // SQLCUR4, or it would not address the fetched row.
  scripted_db2().cursor_name("SQLCUR4");
  scripted_db2().expect("UPDATE EDITOR1.PARCELS SET OBJECTID = ? WHERE CURRENT OF SQLCUR4");
  scripted_db2().on_connection(primary_);
  // One expected statement with five sets of binds: the update runs once per fetched row, with ids
  // 1 to 5.
  for (const char* id : {"1", "2", "3", "4", "5"}) scripted_db2().binds({id});
  EXPECT_EQ(vyr::db2::db_table_fill_rowid_column(inst_, &reg_), 0);
}

TEST_F(Db2RowidFill, AMissingTableOrColumnIsNamedAndOtherFailuresAreTheExtendedError) {
  struct Case {
    const char* state;
    int native, code;
  } cases[] = {{"42S02", -204, QO_TABLE_NOEXIST}, {"42S22", -206, QO_COLUMN_NOEXIST}, {"57011", -904, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    scripted_db2().expect("SELECT OBJECTID FROM EDITOR1.PARCELS FOR UPDATE");
    // The select itself fails, so no update is scripted.
    scripted_db2().fail(c.state, c.native, "refused");
    EXPECT_EQ(vyr::db2::db_table_fill_rowid_column(inst_, &reg_), c.code);
    // The native code is kept in the extended error for all three cases, including the two that
    // get a specific return code.
    EXPECT_EQ(inst_->common.xerr.dbms_code, c.native);
  }
  // A control character makes the column name invalid; nothing is scripted because the name is
  // refused before it reaches any SQL. It comes last as it overwrites the fixture's registration.
  vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"ID\x01");
  EXPECT_EQ(vyr::db2::db_table_fill_rowid_column(inst_, &reg_), QO_INVALID_NAME);
}

}  // namespace
