// What the DBMS is called and offers, and the special privileges of the connected user.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

// Pins what the Informix backend reports about itself and how it decides whether the connected
// user holds a special privilege. The name, the property bits and the list of function names are
// asked without a connection. The privilege check runs a counting query over informix.sysusers on
// the scripted connection, and its count or its failure becomes the return code.
TEST(InformixDbms, NameAndPropertyBits) {
  char name[16] = {};
  EXPECT_EQ(DB_dbms_get_name(name), 0);
  EXPECT_STREQ(name, "Informix");
  EXPECT_EQ(DB_dbms_get_id(), 2);
  EXPECT_EQ(DB_dbms_get_properties(), 0x240006B);
  EXPECT_EQ(DB_dbms_is_case_sensitive(nullptr), 0) << "names are compared without case";
}

// A connection adds no bit of its own; a missing instance or output is refused.
TEST(InformixDbms, AConnectionAddsNoPropertyBit) {
  DB_INSTANCE inst{};
  // Starts at -1, so that the 0 written by the call can be told from an untouched output.
  int32_t bits = -1;
  EXPECT_EQ(DB_connection_get_properties(&inst, &bits), 0);
  EXPECT_EQ(bits, 0);
  EXPECT_EQ(DB_connection_get_properties(&inst, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(DB_connection_get_properties(nullptr, &bits), QO_INVALID_POINTER);
}

TEST(InformixDbms, TheFunctionNamesByTheClientsIndex) {
  int32_t count = 0;
  EXPECT_EQ(DB_dbms_get_function_name(&count, nullptr), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(count, 66) << "the count is set before the list is refused";
  VYRWCHAR** names = nullptr;
  ASSERT_EQ(DB_dbms_get_function_name(&count, &names), 0);
  ASSERT_EQ(count, 66);
  // Clients pick a function by its position, so the order of the list is fixed; 65 is the last
  // index of the 66 entries.
  const std::pair<int, const char16_t*> spots[] = {{0, u"UPPER"},  {11, u"NONE"}, {49, u"CURRENT HOUR TO SECOND"},
                                                   {57, u"%"},     {61, u"\\"},   {64, u""},
                                                   {65, u"||"}};
  for (const auto& [i, want] : spots) EXPECT_EQ(vyr::core::wstr(names[i]), want) << i;
  // Each name is an allocation of its own, the empty one at 64 included, and goes before the
  // array.
  for (int i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
}

class InformixPrivileges : public ifxtest::Scripted {};

TEST_F(InformixPrivileges, TheConnectedUserOrItsRolesHoldThePrivilege) {
  open_ready();
  // A privilege counts when the user or public holds it directly, or through a role granted to
  // either of them.
  const std::string roles =
      "(su.username IN (USER, 'public') OR su.username IN (SELECT ra.rolename FROM informix.sysroleauth ra WHERE "
      "ra.grantee IN (USER, 'public')))";
  const std::string dba = " SELECT COUNT ( * )  FROM informix.sysusers su  WHERE su.usertype = 'D'  AND  " + roles;
  // Type D satisfies this check as well as R, so a DBA passes it without a separate resource
  // grant.
  const std::string resource =
      " SELECT COUNT ( * )  FROM informix.sysusers su  WHERE su.usertype IN ('D','R')  AND  " + roles;
  odbc_.expect(dba.c_str());
  odbc_.column("count", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  // The argument 1 asks for the DBA privilege and 0 for the resource one; a count of 1 grants it
  // and a count of 0 refuses it.
  EXPECT_EQ(DB_check_special_privileges(inst_, 1), 0);
  odbc_.expect(resource.c_str());
  odbc_.column("count", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  EXPECT_EQ(DB_check_special_privileges(inst_, 0), QO_NO_PERMISSIONS);
  odbc_.expect(dba.c_str());
  // A catalogue that cannot be read counts as a privilege not held: the result is
  // QO_NO_PERMISSIONS and not an I/O error.
  odbc_.fail("42000", -272, "No SELECT permission.");
  EXPECT_EQ(DB_check_special_privileges(inst_, 1), QO_NO_PERMISSIONS);
}

}  // namespace
