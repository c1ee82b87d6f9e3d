// The drop of a registration's multiversioned view over the scripted driver: the view,
// then its INSERT, UPDATE and DELETE triggers, each committed; a view already gone
// answers the drop's failure and leaves the triggers; a table that is not
// multiversioned has no such view.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace db2_mv_view_drop_test {

using db2test::scripted_db2;

class Db2MvViewDrop : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("OWNER", u"owner"); }
};

TEST_F(Db2MvViewDrop, TheViewGoesFirstThenItsThreeTriggers) {
  DB_REGINFO reg{};
  reg.registration_id = 12;
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"OWNER");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"T");
  vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"T_MV");
  EXPECT_EQ(DB_registered_table_delete_imv_view(inst_, &reg), QO_TABLE_NOT_VERSIONED);

  reg.object_flags = 0x8;
  scripted_db2().expect("DROP VIEW OWNER.T_MV");
  scripted_db2().on_connection(primary_);
  for (const char* t : {"V12_INSERT", "V12_UPDATE", "V12_DELETE"}) {
    scripted_db2().expect(("DROP TRIGGER OWNER." + std::string(t)).c_str());
    scripted_db2().on_connection(primary_);
  }
  const size_t mark = scripted_db2().transactions().size();
  ASSERT_EQ(DB_registered_table_delete_imv_view(inst_, &reg), 0);
  const std::string commit = "commit " + std::to_string(primary_) + ";";
  EXPECT_EQ(scripted_db2().transactions().substr(mark), commit + commit + commit + commit);

  scripted_db2().expect("DROP VIEW OWNER.T_MV");
  scripted_db2().fail("42704", -204, "OWNER.T_MV is an undefined name");
  EXPECT_LT(DB_registered_table_delete_imv_view(inst_, &reg), 0) << "and no trigger is dropped";
}

}  // namespace db2_mv_view_drop_test
