// The Altibase shared library seen from outside: its identity through the exported
// interface alone.
#include <gtest/gtest.h>

#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

TEST(AbLibraryExports, IdentityAnswers) {
  EXPECT_EQ(DB_dbms_get_id(), 17);
  EXPECT_EQ(DB_dbms_get_properties(), 0x140006f);
  char name[16] = {};
  EXPECT_EQ(DB_dbms_get_name(name), 0);
  EXPECT_STREQ(name, "Altibase");
  char language[8] = "x";
  EXPECT_EQ(DB_dbms_get_nlsenv(language), 0);
  EXPECT_STREQ(language, "LANG");
  EXPECT_EQ(DB_instance_set_schema_name(nullptr, u"other"), QO_FUNCTION_NOT_SUPPORTED);
  char suffix[DB_REV_LEN] = {};
  EXPECT_EQ(DB_dbms_get_rev(suffix, nullptr, nullptr, nullptr), 0);
  EXPECT_STREQ(suffix, " for Altibase ");
}

}  // namespace
