// The driver string of a connect by attributes: the user and the password brace-quoted,
// the caller's attributes never naming the driver, the user or the password.
#include <string>

#include <gtest/gtest.h>

#include "connection/ifx_connect.h"
#include "vyr/errors.h"

namespace {

using vyr::informix::db_connect_string;

TEST(InformixConnectString, UserAndPasswordGoBraceQuoted) {
  std::u16string out;
  ASSERT_EQ(db_connect_string(u"DATABASE=gisdb;HOST=db1", u"editor1", u"a;b}c", &out), 0);
  EXPECT_EQ(out, u"DRIVER={IBM INFORMIX ODBC DRIVER};DATABASE=gisdb;HOST=db1;UID={editor1};PWD={a;b}}c};"
                 u"CURSORBEHAVIOR=1;");
  ASSERT_EQ(db_connect_string(u"DATABASE=gisdb;", u"", u"}", &out), 0);
  EXPECT_EQ(out, u"DRIVER={IBM INFORMIX ODBC DRIVER};DATABASE=gisdb;UID={};PWD={}}};CURSORBEHAVIOR=1;");
}

TEST(InformixConnectString, AttributesNamingTheDriverOrTheCredentialsAreRefused) {
  for (const char16_t* attributes : {u"DATABASE=gisdb;UID=vyr", u"pwd=x;DATABASE=gisdb", u"DATABASE=gisdb; Driver =x",
                                     u"uid"}) {
    std::u16string out = u"kept";
    EXPECT_EQ(db_connect_string(attributes, u"editor1", u"secret", &out), QO_INVALID_PARAM_VALUE);
    EXPECT_EQ(out, u"kept");
  }
  std::u16string out;
  // A key that only holds the letters is another key.
  EXPECT_EQ(db_connect_string(u"DATABASE=gisdb;UIDX=1;SERVER=pwd", u"editor1", u"secret", &out), 0);
}

}  // namespace
