// A table's privileges on Informix from the catalogue's grants: each position of a table
// grant, column grants where a table grant says some exist, the administrator's row.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "layers/ifx_layer_privileges.h"
#include "vyr/errors.h"

namespace {

constexpr const char* kColumnGrants =
    " SELECT colauth  FROM informix.syscolauth au ,       informix.systables tab  WHERE au.tabid = tab.tabid  AND "
    "tab.owner = ?  AND tab.tabname = ?  AND ( au.grantee = ?    OR au.grantee = 'public'    OR au.grantee IN (      "
    "SELECT sr.rolename      FROM   informix.sysroleauth sr      WHERE  sr.grantee = ? ) ) ";

class InformixTablePrivileges : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    odbc_.reset();
  }
  void expect_grants(const char* sql, std::vector<std::string> binds, const std::vector<const char*>& rows) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
    odbc_.binds(binds);
    odbc_.column("tabauth", SQL_WVARCHAR, 20, 0, true);
    for (const char* r : rows) odbc_.row({r});
  }
  void expect_table(const std::vector<const char*>& rows) {
    expect_grants(ifxtest::kTableGrants, {"ann", "parcels", "editor1", "editor1", "editor1", "editor1"}, rows);
  }
};

TEST_F(InformixTablePrivileges, EachGrantPositionGivesItsBit) {
  struct Case {
    std::vector<const char*> rows;
    std::vector<const char*> columns;  // the column grants, read for a '*' at position 3
    int32_t bits;
  } cases[] = {
      {{"s--------"}, {}, 0x2},
      {{"-U-------", "---i-----"}, {}, 0xc},  // grants through public and a role add up
      {{"----D----"}, {}, 0x10},
      {{"SU-ID----"}, {}, 0x1e},             // a database administrator
      {{"--*------"}, {"s-", "-U"}, 0x6},    // column grants alone
      {{"---i*----"}, {}, 0x8},              // '*' only at its own position
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    expect_table(c.rows);
    if (!c.columns.empty()) expect_grants(kColumnGrants, {"ann", "parcels", "editor1", "editor1"}, c.columns);
    int32_t bits = -1;
    ASSERT_EQ(vyr::informix::db_table_get_privilege_mask(inst_, u"ann.PARCELS", &bits), 0);
    EXPECT_EQ(bits, c.bits);
    odbc_.reset();
  }
  // No grant at all.
  expect_table({});
  int32_t bits = -1;
  EXPECT_EQ(vyr::informix::db_table_get_privilege_mask(inst_, u"ann.parcels", &bits), QO_NO_PERMISSIONS);
  EXPECT_EQ(bits, 0);
}

TEST_F(InformixTablePrivileges, AGranteeOfTheUsersOwnTableHoldsAllAndAFailureIsLogged) {
  int32_t bits = 0;
  ASSERT_EQ(vyr::informix::S_execute_permission_query(inst_, u"editor1", u"parcels", u"viewer", &bits), 0);
  EXPECT_EQ(bits, 0x1e);
  EXPECT_EQ(odbc_.statements(), "");

  expect_grants(ifxtest::kTableGrants, {"ann", "parcels", "viewer", "viewer", "viewer", "viewer"}, {});
  odbc_.fail("HY000", -272, "No SELECT permission.");
  EXPECT_EQ(vyr::informix::S_execute_permission_query(inst_, u"ann", u"parcels", u"viewer", &bits), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -272);
  EXPECT_NE(log_text().find("Error in S_execute_permission_query (parcels)"), std::string::npos);
}

}  // namespace
