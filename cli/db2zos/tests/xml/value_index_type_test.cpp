// XML value indexes on z/OS: a tag's keys generated as VARCHAR(100) for data types 1 and
// 3, DECFLOAT for 2; any other data type (dates and timestamps too) has no value index,
// and its tag ends the run with -317 before any statement of it is sent.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "xml/db2_xml_columns.h"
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

class Db2ZosXmlValueIndexes : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"BOOKS");
  }
  DB_REGINFO reg_{};
};

TEST_F(Db2ZosXmlValueIndexes, EachTagsKeysInZosTypesAndADateTagRefused) {
  std::vector<DB_XMLINDEX_TAG> tags(3);
  const char16_t* paths[] = {u"/book/title", u"/book/@o'neil", u"/book/date"};
  const int32_t types[] = {1, 2, 4};
  for (int i = 0; i < 3; ++i) {
    vyr::core::wcopy(tags[i].tag_name, DB_XMLINDEX_TAG_NAME_LEN, paths[i]);
    tags[i].data_type = types[i];
  }
  DB_XMLINDEX_INFO index{};
  vyr::core::wcopy(index.index_name, DB_XMLINDEX_NAME_LEN, u"bk");
  index.index_type = DB_XML_INDEX_OWN;
  index.tag_count = 3;
  index.tags = tags.data();
  auto& o = db2test::scripted_db2();
  const char* texts[] = {
      "CREATE INDEX BK_b_0 ON GIS.BOOKS (DOC) generate key using xmlpattern '/book/title'  as sql varchar(100) ",
      "CREATE INDEX BK_b_1 ON GIS.BOOKS (DOC) generate key using xmlpattern '/book/@o''neil'  as sql decfloat ",
  };
  for (const char* t : texts) o.expect(t);
  EXPECT_EQ(vyr::db2::db_xml_value_indexes(inst_, &index, reg_, u"GIS.BOOKS", u"DOC", 1, false, nullptr),
            QO_XML_TAG_TYPE_NO_VALUE_INDEX);
}

}  // namespace
