// The row-id column's own primary key on z/OS, looked for in SYSIBM.SYSINDEXES and
// SYSKEYS by the registration's creator, table and column: a key over that column alone
// is dropped, a key over more columns is kept.
#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "registry/db2_side_tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

class Db2ZosRowidKey : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
};

TEST_F(Db2ZosRowidKey, TheRowIdColumnLosesItsPrimaryKeyOnlyWhenItIsTheWholeKey) {
  DB_REGINFO reg{};
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  for (bool key : {false, true}) {
    SCOPED_TRACE(key);
    scripted_db2().expect(
        " SELECT    si.NAME AS pk_name  FROM    SYSIBM.SYSINDEXES si,  SYSIBM.SYSKEYS sc  WHERE si.TBCREATOR = ?  AND "
        "si.TBNAME = ?  AND sc.COLNAME = ?  AND si.UNIQUERULE = 'P'  AND si.COLCOUNT = 1  AND si.CREATOR = "
        "sc.IXCREATOR  AND si.NAME = sc.IXNAME ");
    scripted_db2().on_connection(primary_);
    scripted_db2().binds({"EDITOR1", "ROADS", "OBJECTID"});
    scripted_db2().column("PK_NAME", SQL_VARCHAR, 128, 0, false);
    if (key) {
      scripted_db2().row({"ROADS_PK"});
      scripted_db2().expect("ALTER TABLE EDITOR1.ROADS DROP PRIMARY KEY ");
    }
    EXPECT_EQ(vyr::db2::db_registered_table_drop_rowid_primary_key(inst_, &reg), 0);
  }
}

}  // namespace
