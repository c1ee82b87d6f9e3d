// The DBMS tables of a registration over the scripted driver: a plain table has none; a
// multiversioned layer lists its feature table and the adds and deletes tables that
// prepare, a missing one left out; a raster column's four side tables in its owner's
// schema.
#include <sql.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "raster_store/raster_column_script.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace db2_registration_dependents_test {

using db2test::scripted_db2;

class Db2RegistrationDependents : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
  // Takes ownership of the result: each name is copied to a narrow string and freed, then the
  // array itself, so the caller's pointer is dead afterwards and must be set again by the next
  // call before it is read. Names and array are separate malloc-style blocks.
  static std::vector<std::string> taken(VYRWCHAR** names, int32_t count) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i) {
      out.push_back(vyr::core::narrow(names[i]));
      std::free(names[i]);
    }
    std::free(names);
    return out;
  }
};

TEST_F(Db2RegistrationDependents, OnlyTheCompanionsThatPrepareAreListed) {
  DB_REGINFO reg{};
  reg.registration_id = 12;
  vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  VYRWCHAR** names = nullptr;
  // Starting at -1 proves that the call itself writes the 0; an untouched count would fail the
  // check.
  int32_t count = -1;
  ASSERT_EQ(DB_registration_get_dependent_tables(inst_, &reg, u"ROADS", &names, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(names, nullptr);

  // The same registration with this bit set is now asked for companions, whose names are built
  // from its id: 12 gives A12 and D12.
  reg.object_flags = 0x8;
  scripted_db2().expect("SELECT count(*) FROM GISDB.EDITOR1.A12 ");
  scripted_db2().expect("SELECT count(*) FROM GISDB.EDITOR1.D12 ");
  // Applies to the statement expected just before it, so A12 prepares and D12 alone is left out.
  scripted_db2().fail_prepare("42704", -204, "D12 is an undefined name");
  ASSERT_EQ(DB_registration_get_dependent_tables(inst_, &reg, u"ROADS", &names, &count), 0);
  EXPECT_EQ(taken(names, count), (std::vector<std::string>{"A12"}));
  // The -204 from the failed prepare must not stay behind as the instance's extended error once
  // the call has returned 0.
  DB_XERR x{};
  DB_instance_get_xerr(&x, inst_);
  EXPECT_EQ(x.code, 0) << "a missing companion is no failure";
}

TEST_F(Db2RegistrationDependents, ARasterColumnsSideTablesAreListed) {
  DB_REGINFO reg{};
  reg.registration_id = 14;
  reg.object_flags = DB_REG_RASTER;
  vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"IMAGES");
  db2test::expect_raster_column_select(scripted_db2(), primary_, {"GISDB", "EDITOR1", "IMAGES"});
  // The side tables take their number from this row's raster column id, 5, not from the
  // registration id, 14.
  db2test::raster_column_row(scripted_db2(), "5", "EDITOR1", "IMAGES", "RASTER", nullptr);
  for (const char* t : {"VYR_RAS_5", "VYR_BND_5", "VYR_AUX_5", "VYR_BLK_5"})
    scripted_db2().expect(("SELECT count(*) FROM EDITOR1." + std::string(t) + " ").c_str());
  VYRWCHAR** names = nullptr;
  int32_t count = -1;
  // The table is passed with its owner here, yet the names come back without a schema, in the
  // order they were probed.
  ASSERT_EQ(DB_registration_get_dependent_tables(inst_, &reg, u"EDITOR1.IMAGES", &names, &count), 0);
  EXPECT_EQ(taken(names, count), (std::vector<std::string>{"VYR_RAS_5", "VYR_BND_5", "VYR_AUX_5", "VYR_BLK_5"}));
}

}  // namespace db2_registration_dependents_test
