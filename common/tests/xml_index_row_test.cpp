// An XML index definition's row read off the cursor face: the record cleared first, texts
// cut to their fields, NULLs left empty, and a failing read answered.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "vyr/common/xml_index_row.h"
#include "vyr/errors.h"
#include "vyr/testing/scripted_cursor.h"

namespace {

using vyr::testing::CursorScript;
using vyr::testing::ScriptValue;

const std::u16string kSelect = u"SELECT index_id, owner, index_name, index_type, description FROM x";

int read(CursorScript& script, DB_XMLINDEX_INFO* out) {
  auto cursor = script.new_cursor();
  int rc = cursor->prepare(nullptr, nullptr, kSelect);
  if (rc == 0) rc = cursor->execute();
  if (rc == 0) rc = vyr::common::db_xml_index_row_read(*cursor, out);
  return rc;
}

TEST(XmlIndexRow, TheFiveColumnsFillAClearedRecord) {
  CursorScript script;
  script.expect(kSelect).row({int32_t(12), u"GIS", u"DOCS_IX", int32_t(2), ScriptValue()});
  DB_XMLINDEX_INFO info;
  std::memset(&info, 0x5a, sizeof info);
  ASSERT_EQ(read(script, &info), 0);
  EXPECT_EQ(info.index_id, 12);
  EXPECT_EQ(std::u16string(info.owner), u"GIS");
  EXPECT_EQ(std::u16string(info.index_name), u"DOCS_IX");
  EXPECT_EQ(info.index_type, 2);
  EXPECT_EQ(std::u16string(info.description), u"");  // NULL
  EXPECT_EQ(info.tag_count, 0);
  EXPECT_EQ(info.tags, nullptr);
  EXPECT_TRUE(script.take_faults().empty());
}

TEST(XmlIndexRow, ALongDescriptionIsCutToItsField) {
  CursorScript script;
  const std::u16string long_text(DB_XMLINDEX_DESCRIPTION_LEN + 40, u'd');
  script.expect(kSelect).row({int32_t(3), u"GIS", u"IX", int32_t(1), long_text});
  DB_XMLINDEX_INFO info;
  ASSERT_EQ(read(script, &info), 0);
  EXPECT_EQ(std::u16string(info.description), long_text.substr(0, DB_XMLINDEX_DESCRIPTION_LEN - 1));
  EXPECT_TRUE(script.take_faults().empty());
}

TEST(XmlIndexRow, AReadThatFailsIsAnswered) {
  CursorScript script;
  // The id is no number: its read fails and nothing after it is read.
  script.expect(kSelect).row({u"twelve", u"GIS", u"IX", int32_t(1), u"d"});
  DB_XMLINDEX_INFO info;
  EXPECT_NE(read(script, &info), 0);
  EXPECT_EQ(std::u16string(info.owner), u"");
  script.take_faults();
}

}  // namespace
