// A table's grants copied onto other tables: the owner-qualified source read once per
// target, every target name checked before anything runs, and the first failing target
// ending the copy with its failure.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/errors.h"

namespace {

// Both names are bound as parameters, owner first, and the join on tabid ties each grant to that
// owner's table.
constexpr const char* kGrants =
    "SELECT auth.grantee, auth.tabauth FROM informix.systabauth auth, informix.systables tab WHERE tab.owner = ? "
    "AND tab.tabname = ? AND auth.tabid = tab.tabid ORDER BY 1";

class InformixPrivilegeCopies : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    // Opening comes before the reset, so a test's script starts at the copy's own statements.
    odbc_.reset();
  }
  void expect(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
  }
  // One grantee row, whose tabauth letters decide the GRANTs: in "Su-------" the capital S becomes
  // SELECT with grant option, the small u a plain UPDATE, and the dashes give nothing.
  void expect_grants(const char* tabauth) {
    expect(kGrants);
    odbc_.binds({"editor1", "parcels"});
    odbc_.column("grantee", SQL_WVARCHAR, 128, 0, false);
    odbc_.column("tabauth", SQL_WVARCHAR, 10, 0, false);
    odbc_.row({"alice", tabauth});
  }
};

TEST_F(InformixPrivilegeCopies, TheFirstFailingTargetEndsTheCopy) {
  expect_grants("Su-------");
  expect("GRANT SELECT ON a7 TO alice WITH GRANT OPTION");
  expect("GRANT UPDATE ON a7 TO alice");
  expect_grants("Su-------");
  expect("GRANT SELECT ON d7 TO alice WITH GRANT OPTION");
  // The refusal hits d7's first grant, so neither its UPDATE nor any statement for h7 is scripted.
  odbc_.fail("42000", -273, "No permission.");
  const VYRWCHAR* targets[] = {u"a7", u"d7", u"h7"};
  EXPECT_EQ(DB_table_duplicate_privileges(inst_, u"editor1", u"parcels", 3, targets), QO_NO_PERMISSIONS);
  // The native code stays readable on the instance beside the mapped return code.
  EXPECT_EQ(inst_->common.xerr.dbms_code, -273);
}

TEST_F(InformixPrivilegeCopies, TargetsAreCheckedBeforeAnyGrant) {
  // The bad name comes second, yet not even a7's statements are scripted.
  const VYRWCHAR* targets[] = {u"a7", u"d7; DROP TABLE parcels"};
  EXPECT_EQ(DB_table_duplicate_privileges(inst_, u"editor1", u"parcels", 2, targets), QO_INVALID_NAME);
  const VYRWCHAR* missing[] = {u"a7", nullptr};
  EXPECT_EQ(DB_table_duplicate_privileges(inst_, u"editor1", u"parcels", 2, missing), QO_INVALID_POINTER);
  EXPECT_EQ(DB_table_duplicate_privileges(inst_, u"editor1", u"parcels", 1, nullptr), QO_INVALID_POINTER);
  // With a count of zero, a null array is accepted.
  EXPECT_EQ(DB_table_duplicate_privileges(inst_, u"editor1", u"parcels", 0, nullptr), 0);
}

}  // namespace
