/*
 * Checks tag paths and index data types by return code and by the extended error left in a fresh
 * instance. For a path, the low-level check gives a detail code and a position, and
 * DB_xpath_validate_tag reports one general code, with the detail in dbms_code and the path up to
 * that position as the message. The data-type check uses the same error fields but puts the
 * refused number in the message.
 */
#include "fake_services.h"
#include <vyr/common/xpath_validate.h>

#include <gtest/gtest.h>
#include <vyr/errors.h>

#include <string>


namespace {

// A second // is accepted only once per path: /a//b passes and /a//b//c does not. A lone * step is
// valid only after // and at the end, while a name such as x* is ordinary.
TEST(XpathTag, PathsAndTheirDetailCodes) {
  struct Case {
    std::u16string path;
    int32_t detail;           // 0 = valid
    std::u16string message;   // extended-error message when invalid
  } cases[] = {
      {u"/a/b", 0, u""},          {u"a/b", 0, u""},        {u"//b", 0, u""},
      {u"/a//b", 0, u""},         {u"//*", 0, u""},        {u"/a//*", 0, u""},
      {u"/a/@id", 0, u""},        {u"/x:a/y:b", 0, u""},   {u"/a/b.c", 0, u""},
      {u"/a/x*", 0, u""},         {u"/caf\u00e9/\U0001D400", 0, u""},  // letters beyond Latin
      {u"/a/b\u200Bc", 0, u""},   // zero-width mark
      {u"/a//b//c", QO_XPATH_INVALID_CHAR, u"/a//b//c"},
      {u"/a//b//cd", QO_XPATH_INVALID_CHAR, u"/a//b//c"},
      {u"/a/", QO_XPATH_EMPTY_STEP, u"/a/"},
      {u"/a///b", QO_XPATH_EMPTY_STEP, u"/a///"},
      {u"/a/*/b", -346, u"/a/*"}, {u"/a/*", -346, u"/a/*"}, {u"/*", -346, u"/*"},
      {u"/a/./b", -346, u"/a/."}, {u"//*/a", -346, u"//*"},
      {u"/a/b c", QO_XPATH_INVALID_CHAR, u"/a/b "},
      {u"/a/b[1]", QO_XPATH_INVALID_CHAR, u"/a/b["},
  };
  for (const auto& c : cases) {
    std::string label(c.path.begin(), c.path.end());
    int32_t pos = -1;
    EXPECT_EQ(db_xpath_check_tag_path(nullptr, c.path.c_str(), &pos), c.detail) << label;
    DB_INSTANCE inst{};
    int32_t rc = DB_xpath_validate_tag(&inst, c.path.c_str());
    if (c.detail == 0) {
      EXPECT_EQ(rc, 0) << label;
      EXPECT_EQ(inst.common.xerr.code, 0) << label;
      continue;
    }
    // The position counts the offending character too: /a/b c fails at the blank, so it is 5 and
    // the message is "/a/b " with the blank.
    EXPECT_EQ(pos, static_cast<int32_t>(c.message.size())) << label;
    EXPECT_EQ(rc, QO_XML_VALIDATION) << label;
    EXPECT_EQ(inst.common.xerr.code, QO_XML_VALIDATION);
    EXPECT_EQ(inst.common.xerr.dbms_code, c.detail) << label;
    EXPECT_EQ(std::u16string(inst.common.xerr.message), c.message) << label;
    EXPECT_EQ(inst.common.xerr.text[0], 0);
  }
}

TEST(XpathTag, LongPathsAndLongErrorMessages) {
  // A path of 1500 characters is valid, and the call works without an instance.
  std::u16string ok = u"/" + std::u16string(1499, u'a');
  EXPECT_EQ(DB_xpath_validate_tag(nullptr, ok.c_str()), 0);

  // The blank is character 601. The message keeps the last 255 up to it, which are 254 times a and
  // the blank.
  std::u16string bad = u"/" + std::u16string(599, u'a') + u" tail";
  DB_INSTANCE inst{};
  EXPECT_EQ(DB_xpath_validate_tag(&inst, bad.c_str()), QO_XML_VALIDATION);
  std::u16string msg(inst.common.xerr.message);
  EXPECT_EQ(msg.size(), 255u);                  // the 255 characters that end at the error
  EXPECT_EQ(msg.back(), u' ');
  EXPECT_EQ(msg.substr(0, 254), std::u16string(254, u'a'));
}

// A refused type is its own message, sign included, and leaves no detail code.
TEST(XmlIndexDataType, OnlyTextNumberAndString) {
  struct Case {
    int32_t type;
    int32_t rc;
    const char16_t* message;
  } cases[] = {{1, 0, u""}, {2, 0, u""}, {3, 0, u""}, {0, -478, u"0"}, {4, -478, u"4"}, {-7, -478, u"-7"}};
  for (const auto& c : cases) {
    DB_INSTANCE inst{};
    EXPECT_EQ(DB_xmlindex_validate_datatype(&inst, c.type), c.rc) << c.type;
    EXPECT_EQ(inst.common.xerr.code, c.rc);
    EXPECT_EQ(inst.common.xerr.dbms_code, 0);
    EXPECT_EQ(std::u16string(inst.common.xerr.message), c.message);
  }
}

}  // namespace
