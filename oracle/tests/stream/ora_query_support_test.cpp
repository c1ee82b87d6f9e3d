// Row-id lists as bind placeholders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream/ora_query_support.h"
#include "vyr/core/wstring.h"

namespace ora_query_support_test {

using namespace vyr::ora;

TEST(OraQuerySupportTest, IdListsAsPlaceholders) {
  struct Case {
    const char* sql;
    const char* made;  // "" when nothing is replaced
    std::vector<int64_t> ids;
  } cases[] = {
      {"SELECT NAME FROM ROADS WHERE ID IN (1,2,3)", "SELECT NAME FROM ROADS WHERE ID IN (:s1,:s2,:s3) ", {1, 2, 3}},
      {"DELETE FROM ROADS WHERE ID IN (7) AND LEN > 0", "DELETE FROM ROADS WHERE ID IN (:s1)  AND LEN > 0", {7}},
      // A trailing comma adds an id of 0.
      {"SELECT * FROM ROADS WHERE ID IN (4,5,)", "SELECT * FROM ROADS WHERE ID IN (:s1,:s2,:s3) ", {4, 5, 0}},
      {"SELECT * FROM ROADS WHERE ID IN (SELECT ID FROM KEYS)", "", {}},
      {"SELECT * FROM ROADS WHERE ID IN ( SELECT ID FROM KEYS)", "", {}},
      {"SELECT * FROM ROADS", "", {}},
      {"SELECT * FROM ROADS WHERE ID IN (9223372036854775807)",
       "SELECT * FROM ROADS WHERE ID IN (:s1) ", {INT64_MAX}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    std::vector<int64_t> ids = {99};
    std::vector<std::string> names;
    std::u16string made = u"kept";
    ASSERT_EQ(db_sql_bind_id_list(vyr::core::widen(c.sql), u"ID", &ids, &names, &made), 0);
    EXPECT_EQ(vyr::core::utf16_to_utf8(made), c.made);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(names.size(), c.ids.size());
  }

  std::vector<int32_t> small;
  std::vector<std::string> names;
  ASSERT_EQ(db_int_id_list_parse("10,20,", &small, &names), 0);
  EXPECT_EQ(small, (std::vector<int32_t>{10, 20, 0}));
  EXPECT_EQ(names, (std::vector<std::string>{":s1", ":s2", ":s3"}));
  std::vector<int64_t> wide;
  EXPECT_EQ(db_id_list_parse(nullptr, &wide, &names), -1);
}

}  // namespace ora_query_support_test
