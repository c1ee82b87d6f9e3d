// The current user's privileges on a registered table, as the server's lock, UUID and
// state-row requests ask them: the owner's existing table holds all four, a table gone
// since its registration is no registered table, another owner's table holds what the
// roles and the DBMS's permission query give (nothing held is an answer, not a failure),
// and a failing query is reported with the DBMS's error.
#include <cstring>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/reginfo.h"

namespace {

using msstest::Scripted;

using MssRegistrationPermissions = Scripted;

constexpr const char* kExists =
    "SELECT COUNT(*) FROM [GISDB].INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ?";
constexpr const char* kRoles =
    "select distinct user_name(role_principal_id) from sys.database_role_members       where "
    "is_member(user_name(role_principal_id)) = 1";
constexpr const char* kPermissions =
    "select permission_name from  fn_my_permissions(?,'OBJECT')  where permission_name in "
    "('SELECT','INSERT','DELETE','UPDATE') and  subentity_name = ''";

DB_REGINFO registration(const char16_t* owner, const char16_t* table) {
  DB_REGINFO r{};
  std::memcpy(r.tag, "ReG", 4);
  r.registration_id = 7;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, owner);
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, table);
  return r;
}

TEST_F(MssRegistrationPermissions, TheOwnersTableHoldsAllFourWhileItExists) {
  open_ready();
  const DB_REGINFO reg = registration(u"EDITOR1", u"PARCELS");
  int32_t bits = -1;
  odbc_.expect(kExists);
  odbc_.binds({"EDITOR1", "PARCELS"});
  odbc_.row({"1"});
  ASSERT_EQ(DB_registration_get_permissions(inst_, &reg, &bits), 0);
  EXPECT_EQ(bits, 30);
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=EDITOR1;2=PARCELS;");

  odbc_.expect(kExists);
  odbc_.binds({"EDITOR1", "PARCELS"});
  odbc_.row({"0"});
  bits = -1;
  EXPECT_EQ(DB_registration_get_permissions(inst_, &reg, &bits), QO_TABLE_NOREGISTERED)
      << "the registration outlived its table";
  EXPECT_EQ(bits, 0);
}

// Another owner's table: the roles once per database, then the table's permissions asked
// directly (never through a cache table made for it), by owner.table.
TEST_F(MssRegistrationPermissions, AnotherOwnersTableHoldsWhatTheDbmsGrants) {
  open_ready();
  const DB_REGINFO reg = registration(u"CLERK2", u"PARCELS");
  msstest::expect_version(odbc_, inst_);
  odbc_.expect(kRoles);
  odbc_.column("role", SQL_WVARCHAR, 128, 0, true);
  odbc_.expect(kPermissions);
  odbc_.binds({"CLERK2.PARCELS"});
  odbc_.column("permission_name", SQL_WVARCHAR, 128, 0, true);
  odbc_.row({"SELECT"});
  odbc_.row({"DELETE"});
  int32_t bits = -1;
  ASSERT_EQ(DB_registration_get_permissions(inst_, &reg, &bits), 0);
  EXPECT_EQ(bits, 2 | 16);
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=CLERK2.PARCELS;");

  // Nothing held: the server refuses the request, the back-end only answers.
  odbc_.expect(kPermissions);
  odbc_.binds({"CLERK2.PARCELS"});
  odbc_.column("permission_name", SQL_WVARCHAR, 128, 0, true);
  bits = -1;
  EXPECT_EQ(DB_registration_get_permissions(inst_, &reg, &bits), 0);
  EXPECT_EQ(bits, 0);

  // A failing question is the DBMS's error, never "nothing held".
  odbc_.expect(kPermissions);
  odbc_.binds({"CLERK2.PARCELS"});
  odbc_.fail("HY000", 8180, "Statement(s) could not be prepared.");
  bits = -1;
  EXPECT_EQ(DB_registration_get_permissions(inst_, &reg, &bits), QO_DB_IO_ERROR);
  EXPECT_EQ(bits, 0);
  DB_XERR x{};
  DB_instance_get_xerr(&x, inst_);
  EXPECT_EQ(x.dbms_code, 8180);
}

TEST_F(MssRegistrationPermissions, MissingArgumentsAnswerWithoutAStatement) {
  open_ready();
  const DB_REGINFO reg = registration(u"EDITOR1", u"PARCELS");
  int32_t bits = -1;
  EXPECT_EQ(DB_registration_get_permissions(inst_, nullptr, &bits), QO_INVALID_POINTER);
  EXPECT_EQ(bits, 0);
  EXPECT_EQ(DB_registration_get_permissions(nullptr, &reg, &bits), QO_INVALID_POINTER);
  EXPECT_EQ(DB_registration_get_permissions(inst_, &reg, nullptr), QO_INVALID_POINTER);
}

}  // namespace
