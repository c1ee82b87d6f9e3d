// What the Oracle back-end answers of its DBMS from constants, and its identifier rule.
#include <gtest/gtest.h>

#include <string>

#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

TEST(OraDbmsTest, NameIdAndProperties) {
  char name[16] = {};
  EXPECT_EQ(DB_dbms_get_name(name), 0);
  EXPECT_STREQ(name, "Oracle");
  EXPECT_EQ(DB_dbms_get_id(), VYR_DBMS_ORACLE);
  EXPECT_EQ(DB_dbms_get_properties(), 0x177006F);
}

TEST(OraDbmsTest, IdentifiersThatMayGoUnquoted) {
  struct Case {
    std::u16string name;
    int code;
  } cases[] = {
      {u"ABC_1", 0},           {u"X$", 0},  {u"A.B", 0},     {u"_a", 0},       {u"a#@", 0},
      {u"", 0},                {u"\u00e9t\u00e9", 0},  // letters outside ASCII
      {u"A\u0110", 0},         // a unit from 270 up
      {u"\U0001D400x", 0},     // a letter outside the BMP starts a name, as one code point
      {u"$X", QO_INVALID_NAME}, {u"A-B", QO_INVALID_NAME}, {u"1A", QO_INVALID_NAME},
      {u"A B", QO_INVALID_NAME}, {u"A\"", QO_INVALID_NAME}, {u".A", QO_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    EXPECT_EQ(DB_check_identifier(nullptr, c.name.c_str()), c.code);
  }
  EXPECT_EQ(DB_check_identifier(nullptr, nullptr), 0);
}

}  // namespace
