// A table's registration comes from the server the connection serves: its answer as it
// is, and "not registered" when there is no server to ask.
#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "registry/db2_registration_lookup.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

// Counts every call through the context, refused ones included, and on success fills only two
// fields, so whatever else the caller sees in the record was put there by the lookup.
int32_t server_registration(void* ctx, const VYRWCHAR* table, DB_REGINFO* out) {
  ++*static_cast<int*>(ctx);
  if (vyr::core::wstr(table) != u"GIS.ROADS") return QO_TABLE_NOREGISTERED;
  out->registration_id = 12;
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}

class Db2RegistrationLookup : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("GIS", u"gis"); }
};

TEST_F(Db2RegistrationLookup, TheServersAnswerOrNotRegisteredWithoutAServer) {
  DB_REGINFO reg{};
  // A stale id, planted to show that the record is cleared even when there is no server to fill
  // it.
  reg.registration_id = 99;
  inst_->common.hooks.registration_by_name_hook = nullptr;
  EXPECT_EQ(vyr::db2::db_registration_get_by_name(inst_, u"GIS.ROADS", &reg), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(reg.registration_id, 0) << "nothing left from before";

  int asked = 0;
  inst_->common.hooks.server_context = &asked;
  inst_->common.hooks.registration_by_name_hook = server_registration;
  ASSERT_EQ(vyr::db2::db_registration_get_by_name(inst_, u"GIS.ROADS", &reg), 0);
  EXPECT_EQ(reg.registration_id, 12);
  EXPECT_EQ(vyr::core::narrow(reg.rowid_column), "OBJECTID");
  EXPECT_EQ(vyr::db2::db_registration_get_by_name(inst_, u"GIS.RIVERS", &reg), QO_TABLE_NOREGISTERED);
  // One call for GIS.ROADS and one for GIS.RIVERS; the lookup made without a hook could not count.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(vyr::db2::db_registration_get_by_name(inst_, nullptr, &reg), QO_INVALID_POINTER);
  EXPECT_EQ(vyr::db2::db_registration_get_by_name(inst_, u"GIS.ROADS", nullptr), QO_INVALID_POINTER);
  // The context points at a local of this test, so both hooks are cleared before it goes out of
  // scope and the fixture tears the instance down.
  inst_->common.hooks.registration_by_name_hook = nullptr;
  inst_->common.hooks.server_context = nullptr;
}

}  // namespace
