// A registration checked against its table over the scripted driver: another database,
// a user-kept row-id column the table lacks, a column of a type the engine does not
// support (before the row-id failure), and a registered view marked as one.
#include <sql.h>

#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace db2_registry_services_test {

using db2test::scripted_db2;

DB_REGINFO parcels(const char16_t* database, int32_t flags, const char16_t* rowid) {
  DB_REGINFO r{};
  r.registration_id = 4;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, database);
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, rowid);
  r.object_flags = flags;
  return r;
}

class Db2RegistrationVerify : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
  void expect_describe(bool unsupported) {
    scripted_db2().expect("SELECT * FROM GISDB.EDITOR1.PARCELS");
    scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    if (unsupported) scripted_db2().column("ODD", SQL_INTERVAL_DAY, 10, 0, true);
  }
};

TEST_F(Db2RegistrationVerify, EachFailureHasItsCodeAndATableThatIsAViewIsMarked) {
  DB_REGINFO other = parcels(u"OTHERDB", 1, u"OBJECTID");
  EXPECT_EQ(DB_registration_verify_table(inst_, &other), QO_INVALID_DATABASE) << "nothing is sent";

  // User-kept row ids in a column the table does not have.
  expect_describe(false);
  DB_REGINFO missing = parcels(u"GISDB", 1, u"FID");
  EXPECT_EQ(DB_registration_verify_table(inst_, &missing), QO_COLUMN_NOEXIST);

  // The unsupported type is told before the missing row-id column.
  expect_describe(true);
  EXPECT_EQ(DB_registration_verify_table(inst_, &missing), QO_INVALID_DATA_TYPE);

  // Engine-kept row ids need no column of the name; the object is a view.
  expect_describe(false);
  scripted_db2().expect("SELECT t.TYPE FROM SYSCAT.TABLES t WHERE t.TABSCHEMA = ? AND t.TABNAME = ?");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"EDITOR1", "PARCELS"});
  scripted_db2().column("TYPE", SQL_CHAR, 1, 0, false);
  scripted_db2().row({"V"});
  DB_REGINFO view = parcels(u"GISDB", 3, u"FID");
  ASSERT_EQ(DB_registration_verify_table(inst_, &view), 0);
  EXPECT_EQ(view.object_flags, 3 | 0x80);
}

// The larger of the business table's and the adds table's largest row ids, the adds
// table's ids of views' edit sessions (2136997887 and above) left out; an empty table is
// 0, a missing adds table -37, a row-id column that is no name refused unsent.
TEST_F(Db2RegistrationVerify, TheLargestRowIdOfAMultiversionedTableCountsItsAddsTable) {
  const char* base = "SELECT MAX(OBJECTID) FROM GISDB.EDITOR1.PARCELS";
  const char* adds = "SELECT MAX(OBJECTID) FROM GISDB.EDITOR1.A4 WHERE OBJECTID < 2136997887";
  DB_REGINFO r = parcels(u"GISDB", 0x1 | 0x2 | 0x8, u"OBJECTID");
  for (const auto& [in_base, in_adds, largest] :
       {std::tuple{"40", "57", 57}, std::tuple{"90", static_cast<const char*>(nullptr), 90}}) {
    scripted_db2().expect(base);
    scripted_db2().on_connection(primary_);
    scripted_db2().column("1", SQL_INTEGER, 10, 0, true);
    scripted_db2().row({in_base});
    scripted_db2().expect(adds);
    scripted_db2().column("1", SQL_INTEGER, 10, 0, true);
    scripted_db2().row({in_adds});
    int64_t got = -1;
    ASSERT_EQ(DB_registered_table_get_max_rowid(inst_, &r, &got), 0);
    EXPECT_EQ(got, largest);
  }
  scripted_db2().expect(base);
  scripted_db2().column("1", SQL_INTEGER, 10, 0, true);
  scripted_db2().row({"3"});
  scripted_db2().expect(adds);
  scripted_db2().fail("42S02", -204, "A4 is an undefined name");
  int64_t got = -1;
  EXPECT_EQ(DB_registered_table_get_max_rowid(inst_, &r, &got), QO_TABLE_NOEXIST);
  EXPECT_EQ(got, 0);
  DB_REGINFO odd = parcels(u"GISDB", 0x1, u"ID; DROP TABLE X");
  EXPECT_EQ(DB_registered_table_get_max_rowid(inst_, &odd, &got), QO_INVALID_NAME);
}

}  // namespace db2_registry_services_test
