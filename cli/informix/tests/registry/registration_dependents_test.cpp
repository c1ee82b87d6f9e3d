// The DBMS tables of a registration on Informix over the scripted driver: a plain table
// has none; a versioned registration with engine row ids lists its id table and its adds
// and deletes tables where a statement over them prepares, a missing one left out
// without an error.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

class InformixRegistrationDependents : public ifxtest::ScriptedEngine {
 protected:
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

TEST_F(InformixRegistrationDependents, OnlyTheCompanionsThatPrepareAreListed) {
  DB_REGINFO reg{};
  reg.registration_id = 12;
  vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  VYRWCHAR** names = nullptr;
  int32_t count = -1;
  ASSERT_EQ(DB_registration_get_dependent_tables(inst_, &reg, u"parcels", &names, &count), 0) << odbc_.faults();
  EXPECT_EQ(count, 0);
  EXPECT_EQ(names, nullptr);

  reg.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_MULTIVERSION;
  expect("SELECT count(*) FROM VYRSCRIPT:editor1.i12 ");
  odbc_.fail_prepare("42S02", -206, "The specified table (editor1.i12) is not in the database.");
  expect("SELECT count(*) FROM VYRSCRIPT:'editor1'.a12 ");
  expect("SELECT count(*) FROM VYRSCRIPT:'editor1'.d12 ");
  ASSERT_EQ(DB_registration_get_dependent_tables(inst_, &reg, u"parcels", &names, &count), 0) << odbc_.faults();
  EXPECT_EQ(taken(names, count), (std::vector<std::string>{"a12", "d12"}));
  EXPECT_EQ(inst_->common.xerr.code, 0) << "a missing companion is no failure";
}

}  // namespace
