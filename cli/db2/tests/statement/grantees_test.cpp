// The authorization names a user acts under: its groups upper-cased and the user as
// given, each a quoted literal (a quote doubled); the connection's own user's list built
// once; an unknown user refused.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "statement/db2_grantees.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

int g_lookups = 0;

int groups_of(const std::string& user, std::vector<std::string>* groups) {
  ++g_lookups;
  if (user == "nobody_here") return QO_INVALID_USER;
  *groups = user == "o'brien" ? std::vector<std::string>{"o'team"} : std::vector<std::string>{"admins", "gis"};
  return 0;
}

class Db2Grantees : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    before_ = vyr::db2::db_group_lookup_set(groups_of);
    g_lookups = 0;
  }
  void TearDown() override {
    vyr::db2::db_group_lookup_set(before_);
    Db2OpenTest::TearDown();
  }
  vyr::db2::Db2GroupLookup before_ = nullptr;
};

TEST_F(Db2Grantees, TheGroupsAndTheUserAreQuotedAndTheOwnUsersListIsKept) {
  std::u16string list;
  ASSERT_EQ(vyr::db2::db_user_grantee_list(inst_, u"EDITOR1", &list), 0);
  EXPECT_EQ(vyr::core::narrow(list), "'ADMINS','GIS','EDITOR1'");
  ASSERT_EQ(vyr::db2::db_user_grantee_list(inst_, u"EDITOR1", &list), 0);
  EXPECT_EQ(vyr::core::narrow(list), "'ADMINS','GIS','EDITOR1'");
  EXPECT_EQ(g_lookups, 1) << "the connection's own user is looked up once";

  ASSERT_EQ(vyr::db2::db_user_grantee_list(inst_, u"o'brien", &list), 0);
  EXPECT_EQ(vyr::core::narrow(list), "'O''TEAM','o''brien'");
  EXPECT_EQ(vyr::db2::db_user_grantee_list(inst_, u"nobody_here", &list), QO_INVALID_USER);
  EXPECT_EQ(list, u"");
}

// A proxy switch makes another user the connection's: the list kept is the one of the
// user it was built for, never the earlier user's.
TEST_F(Db2Grantees, TheKeptListIsTheCurrentUsersAfterAProxySwitch) {
  std::u16string list;
  ASSERT_EQ(vyr::db2::db_user_grantee_list(inst_, u"EDITOR1", &list), 0);
  EXPECT_EQ(vyr::core::narrow(list), "'ADMINS','GIS','EDITOR1'");
  vyr::core::wcopy(inst_->current_user, vyr::db2::kUserLen, u"o'brien");  // as the switch sets it
  ASSERT_EQ(vyr::db2::db_user_grantee_list(inst_, u"o'brien", &list), 0);
  EXPECT_EQ(vyr::core::narrow(list), "'O''TEAM','o''brien'");
  ASSERT_EQ(vyr::db2::db_user_grantee_list(inst_, u"o'brien", &list), 0);
  EXPECT_EQ(vyr::core::narrow(list), "'O''TEAM','o''brien'");
  EXPECT_EQ(g_lookups, 2) << "each user's list looked up once while it is the connection's";
  vyr::core::wcopy(inst_->current_user, vyr::db2::kUserLen, u"EDITOR1");
  ASSERT_EQ(vyr::db2::db_user_grantee_list(inst_, u"EDITOR1", &list), 0);
  EXPECT_EQ(vyr::core::narrow(list), "'ADMINS','GIS','EDITOR1'");
}

TEST_F(Db2Grantees, TheSystemsGroupsOfAUserItKnows) {
  vyr::db2::db_group_lookup_set(nullptr);
  std::u16string list;
  ASSERT_EQ(vyr::db2::db_user_grantee_list(inst_, u"root", &list), 0);
  EXPECT_NE(vyr::core::narrow(list).find("'ROOT',"), std::string::npos) << vyr::core::narrow(list);
  EXPECT_EQ(vyr::core::narrow(list).substr(list.size() - 7), ",'root'");
  EXPECT_EQ(vyr::db2::db_user_grantee_list(inst_, u"no_such_user_of_this_system", &list), QO_INVALID_USER);
}

}  // namespace
