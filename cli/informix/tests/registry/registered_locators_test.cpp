// A registered table's locators: the ids its metadata rows keep, the table's names
// bound (the current database for a registration without one); a failed read is -51
// with the DBMS's error kept and no list handed out.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

constexpr const char* kLocators =
    "SELECT CAST(prop_value AS INTEGER) FROM VYRSCRIPT:vyr.metadata WHERE object_name = ? AND object_owner = ? AND "
    "object_database = ? AND object_type = 1 AND class_name = 'VYR internal' AND property = 'Locator ID'";

class InformixRegisteredLocators : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"editor1");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  }
  DB_REGINFO reg_{};
};

TEST_F(InformixRegisteredLocators, TheMetadataRowsGiveTheIdsAndAFailureNone) {
  expect(kLocators);
  odbc_.binds({"parcels", "editor1", "VYRSCRIPT"});
  odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
  odbc_.row({"3"});
  odbc_.row({"5"});
  int32_t* ids = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_registered_table_get_locator(inst_, &reg_, &ids, &count), 0) << odbc_.faults();
  ASSERT_EQ(count, 2);
  EXPECT_EQ(ids[0], 3);
  EXPECT_EQ(ids[1], 5);
  std::free(ids);

  // A table without locators: none, and no list.
  expect(kLocators);
  odbc_.binds({"parcels", "editor1", "VYRSCRIPT"});
  odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
  ASSERT_EQ(DB_registered_table_get_locator(inst_, &reg_, &ids, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ids, nullptr);

  vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"other");
  expect(kLocators);
  odbc_.binds({"parcels", "editor1", "other"});
  odbc_.fail("HY000", -211, "Cannot read system catalog (metadata).");
  EXPECT_EQ(DB_registered_table_get_locator(inst_, &reg_, &ids, &count), QO_DB_IO_ERROR);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -211);
}

}  // namespace
