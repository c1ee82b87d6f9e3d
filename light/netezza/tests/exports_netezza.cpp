// The Netezza shared library seen from outside: its identity through the exported
// interface alone.
#include <cstring>

#include <gtest/gtest.h>

#include "vyr/errors.h"

#include "vyr/backend_api.h"

namespace {

TEST(NzLibraryExports, IdentityAnswers) {
  EXPECT_EQ(DB_dbms_get_id(), 13);
  EXPECT_EQ(DB_dbms_get_properties(), 111);
  char name[16] = {};
  EXPECT_EQ(DB_dbms_get_name(name), 0);
  EXPECT_STREQ(name, "Netezza");
  char language[8] = "x";
  EXPECT_EQ(DB_dbms_get_nlsenv(language), 0);
  EXPECT_STREQ(language, "") << "no variable names the client's language";
  EXPECT_EQ(DB_instance_set_schema_name(nullptr, u"other"), QO_FUNCTION_NOT_SUPPORTED);
  char suffix[DB_REV_LEN] = {};
  EXPECT_EQ(DB_dbms_get_rev(suffix, nullptr, nullptr, nullptr), 0);
  EXPECT_STREQ(suffix, " for NETEZZA ");
}

}  // namespace
