// The connection's user: read once on the primary connection and kept, quoted where the
// name needs it, refused when the quoted name does not fit.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

class InformixRealUser : public ifxtest::Scripted {};

std::string N(const VYRWCHAR* s) {
  std::string out;
  for (; s && *s; ++s) out += static_cast<char>(*s);
  return out;
}

TEST_F(InformixRealUser, ReadOnceThenKept) {
  open_ready("editor1");
  VYRWCHAR user[IFX_NAME_LEN] = {};
  // No statement more: the script holds none.
  ASSERT_EQ(DB_instance_get_real_user(inst_, user), 0);
  EXPECT_EQ(N(user), "editor1");
  ASSERT_EQ(DB_instance_get_current_user(inst_, user), 0);
  EXPECT_EQ(N(user), "editor1");
}

TEST_F(InformixRealUser, ANameThatNeedsQuotesIsKeptQuotedWhenItFits) {
  struct Case {
    std::string name;
    int code;
    std::string kept;
  };
  const std::string upper29(29, 'E'), upper30(30, 'E'), upper31(31, 'E'), lower32(32, 'e');
  const Case cases[] = {
      {"EDITOR1", 0, "\"EDITOR1\""},
      {upper29, 0, "\"" + upper29 + "\""},
      {upper30, QO_FAILURE, ""},
      {upper31, QO_FAILURE, ""},
      {lower32, 0, lower32},
      {"ed itor", 0, "\"ed itor\""},
      {"ed\"itor", 0, "\"ed\"\"itor\""},
  };
  for (const Case& c : cases) {
    // A refused user ends the open before it looks for the engine's tables.
    if (c.code == 0)
      ifxtest::script_open(odbc_, odbc_.last_connection() + 1, c.name.c_str());
    else
      ifxtest::script_open_to_user(odbc_, odbc_.last_connection() + 1, c.name.c_str());
    EXPECT_EQ(open(u"VYRSCRIPT"), c.code) << c.name;
    if (c.code == 0) EXPECT_EQ(N(inst_->current_user), c.kept);
    close();
  }
}

}  // namespace

// The administrator is the engine's schema by name in any case, asked of no table; the
// connected user is none the more for being connected.
TEST_F(InformixRealUser, TheAdministratorIsTheEnginesSchemaInAnyCase) {
  open_ready("editor1");
  odbc_.reset();
  struct Case {
    const char16_t* name;
    int admin;
  } cases[] = {{u"vyr", 1}, {u"VYR", 1}, {u"Vyr", 1}, {u"editor1", 0}, {u"vyr1", 0}, {u"vy", 0}, {u"", 0}, {nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(DB_instance_user_is_vyr_admin(inst_, c.name), c.admin) << N(c.name);
  EXPECT_EQ(DB_instance_user_is_vyr_admin(nullptr, u"vyr"), 1) << "the name alone decides";
  EXPECT_EQ(odbc_.statements(), "");
}
