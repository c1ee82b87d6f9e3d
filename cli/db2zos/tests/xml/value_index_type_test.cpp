// XML value index key types on z/OS: VARCHAR(100) for data types 1 and 3, DECFLOAT for
// 2; any other data type (dates and timestamps too) has no value index.
#include <string>

#include <gtest/gtest.h>

#include "xml/db2_xml_value_type.h"

namespace {

TEST(Db2ZosXmlValueType, OnlyTextAndNumbersHaveAValueIndex) {
  struct Case {
    int32_t data_type;
    const char16_t* type;
  } cases[] = {{0, nullptr},          {1, u"varchar(100)"}, {2, u"decfloat"}, {3, u"varchar(100)"},
               {4, nullptr},          {5, nullptr},         {6, nullptr},     {-1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_type);
    const char16_t* type = vyr::db2::db_xml_value_index_type(c.data_type);
    if (!c.type) {
      EXPECT_EQ(type, nullptr);
    } else {
      ASSERT_NE(type, nullptr);
      EXPECT_EQ(std::u16string(type), std::u16string(c.type));
    }
  }
}

}  // namespace
