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

}  // namespace db2_registry_services_test
