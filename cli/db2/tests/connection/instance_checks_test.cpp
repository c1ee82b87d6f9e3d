// The instance's own answers after an open: the DBA password, the admin, the DBMS's
// clock read once per connection, the properties and the revision texts.
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_grammar_check.h"
#include "db2_scripted.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

class Db2InstanceChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scripted_db2().ok()) << scripted_db2().why();
    scripted_db2().reset();
  }
  void TearDown() override {
    if (inst_) DB_instance_close(inst_);
    std::string why;
    EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(scripted_db2().statements(), &why)) << why;
    EXPECT_EQ(scripted_db2().faults(), "");
  }
  DB_INSTANCE* inst_ = nullptr;
};

TEST_F(Db2InstanceChecks, TheDbaPasswordIsCheckedOnlyAfterAnOpenAsDba) {
  db2test::script_open(scripted_db2(), "EDITOR1");
  ASSERT_EQ(DB_instance_open(nullptr, nullptr, u"GISDB", u"editor1", u"pw", nullptr, 1, &inst_, nullptr), 0);
  EXPECT_EQ(DB_instance_check_dba_password(inst_, u"pw"), QO_FAILURE) << "a plain open keeps no DBA password";
  DB_instance_close(inst_);
  inst_ = nullptr;

  scripted_db2().reset();
  db2test::script_open(scripted_db2(), "VYR");
  ASSERT_EQ(DB_instance_open_as_dba(nullptr, nullptr, nullptr, u"pw", nullptr, &inst_, nullptr), 0);
  // The admin on the admin database.
  EXPECT_EQ(scripted_db2().last_connect_string(),
            "DRIVER={IBM DB2 ODBC DRIVER};DATABASE={DB2};UID={vyr};PWD={pw};");
  EXPECT_EQ(DB_instance_check_dba_password(inst_, u"PW"), 0);
  EXPECT_EQ(DB_instance_check_dba_password(inst_, u"pw"), 0);
  EXPECT_EQ(DB_instance_check_dba_password(inst_, u"px"), QO_LOGIN_REFUSED);
  EXPECT_EQ(DB_instance_check_dba_password(inst_, u""), QO_LOGIN_REFUSED);
  EXPECT_EQ(DB_instance_check_dba_password(inst_, nullptr), QO_LOGIN_REFUSED);
  // Nothing of the clear text is kept in the instance.
  const std::u16string kept(reinterpret_cast<const char16_t*>(&inst_->dba_password),
                            sizeof inst_->dba_password / sizeof(char16_t));
  EXPECT_EQ(kept.find(u"PW"), std::u16string::npos);
}

TEST_F(Db2InstanceChecks, RefusedDbaCredentialsAreTheDbas) {
  scripted_db2().connect_fails("08001", -30082, "SQL30082N  Security processing failed");
  EXPECT_EQ(DB_instance_open_as_dba(nullptr, nullptr, nullptr, u"wrong", nullptr, &inst_, nullptr), QO_LOGIN_REFUSED);
}

TEST_F(Db2InstanceChecks, AdminPropertiesClockAndRevision) {
  db2test::script_open(scripted_db2(), "EDITOR1");
  ASSERT_EQ(DB_instance_open(nullptr, nullptr, u"GISDB", u"editor1", u"pw", nullptr, 1, &inst_, nullptr), 0);
  for (const char16_t* user : {u"vyr", u"VYR", u"Vyr"}) EXPECT_EQ(DB_instance_user_is_vyr_admin(inst_, user), 1);
  for (const char16_t* user : {u"", u"editor1", u"vyr2"}) EXPECT_EQ(DB_instance_user_is_vyr_admin(inst_, user), 0);
  EXPECT_EQ(DB_instance_user_is_vyr_admin(inst_, nullptr), 0);

  EXPECT_EQ(DB_instance_set_property(inst_, u"qo_unicode_string_type_only", u"true"), 0);
  EXPECT_EQ(inst_->common.hooks.unicode_string_types, 1);
  EXPECT_EQ(DB_instance_set_property(inst_, u"QO_GENERIC_DDL_STRING_TYPE", u"no"), 0);
  EXPECT_EQ(inst_->common.hooks.unicode_string_types, 0);
  EXPECT_EQ(DB_instance_set_property(inst_, u"OTHER", u"TRUE"), 0);
  EXPECT_EQ(inst_->common.hooks.unicode_string_types, 0);

  // One clock query a connection; the second answer is the local clock and that offset.
  std::tm later{};
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &later);
  later.tm_hour += 1;
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &later);
  scripted_db2().expect("SELECT CURRENT TIMESTAMP FROM SYSIBM.SYSDUMMY1");
  scripted_db2().column("1", SQL_TYPE_TIMESTAMP, 26, 6, false);
  scripted_db2().row({stamp});
  int64_t first = 0, second = 0;
  ASSERT_EQ(DB_dbms_current_time(inst_, &first), 0);
  ASSERT_EQ(DB_dbms_current_time(inst_, &second), 0);
  EXPECT_NEAR(double(first - int64_t(now)), 3600.0, 5.0);
  EXPECT_NEAR(double(second - first), 0.0, 5.0);

  char suffix[64] = {}, date[64] = {}, build[64] = {}, release[64] = {};
  ASSERT_EQ(DB_dbms_get_rev(suffix, date, build, release), 0);
  EXPECT_STREQ(suffix, " for DB2");
  EXPECT_STREQ(build, "Build 2520");
}

}  // namespace
