// The writers of a table about to be versioned who lack some of the four privileges: who
// counts, an empty grant list, and the widening of their grants on the table itself.
#include "vyr/common/versioned_writers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_backend.h"
#include "fake_records.h"
#include "vyr/errors.h"

namespace versioned_writers_test {

using namespace vyr::common;

DB_REGINFO roads() {
  DB_REGINFO r{};
  r.registration_id = 12;
  r.object_flags = DB_REG_MULTIVERSION;
  std::u16string(u"EDITOR1").copy(r.owner, 7);
  std::u16string(u"ROADS").copy(r.table_name, 5);
  return r;
}

std::vector<std::string> grants_sent() {
  std::vector<std::string> out;
  for (const std::string& line : fake_be_call_lines())
    if (line.rfind("DB_registered_table_grant_access", 0) == 0) out.push_back(line);
  return out;
}

TEST(VersionedWriters, OnlyPartialWritersCountAndTheirGrantsAreWidened) {
  fake_be_reset();
  // grantee:with grant option:without: SELECT 2, UPDATE 4, INSERT 8, DELETE 16, and a bit
  // outside the four (32) that does not count.
  fake_be_set("grants_EDITOR1.ROADS", "READER:0:2,ALL:0:30,ALLBYOPTION:30:0,UPDATER:4:2,INSERTER:0:40,ODD:32:0");
  DB_INSTANCE inst{};
  const DB_REGINFO reg = roads();
  std::vector<VersionedWriter> writers;
  ASSERT_EQ(db_versioned_writers_missing(&inst, reg, &writers), 0);
  ASSERT_EQ(writers.size(), 2u);
  EXPECT_EQ(writers[0].grantee, u"UPDATER");
  EXPECT_EQ(writers[0].held, 6);
  EXPECT_TRUE(writers[0].with_grant_option);
  EXPECT_EQ(writers[1].grantee, u"INSERTER");
  EXPECT_EQ(writers[1].held, 8);
  EXPECT_FALSE(writers[1].with_grant_option);

  fake_be_clear_calls();
  ASSERT_EQ(db_versioned_writers_widen_base(&inst, reg, u"EDITOR1.ROADS", writers), 0);
  EXPECT_EQ(grants_sent(), (std::vector<std::string>{"DB_registered_table_grant_access 12 24 1 UPDATER",
                                                     "DB_registered_table_grant_access 12 22 0 INSERTER"}));
}

TEST(VersionedWriters, NoGrantsAFailedListAndAFailedGrant) {
  fake_be_reset();
  DB_INSTANCE inst{};
  const DB_REGINFO reg = roads();
  std::vector<VersionedWriter> writers;
  // No grant at all, told as no more rows, is no writer.
  fake_be_queue("DB_table_get_grantinfo_list", QO_NO_MORE_ROWS);
  EXPECT_EQ(db_versioned_writers_missing(&inst, reg, &writers), 0);
  EXPECT_TRUE(writers.empty());
  fake_be_queue("DB_table_get_grantinfo_list", QO_TABLE_NOEXIST);
  EXPECT_EQ(db_versioned_writers_missing(&inst, reg, &writers), QO_TABLE_NOEXIST);

  // The first failed grant stops the widening.
  writers = {{u"A", 2, false}, {u"B", 4, false}};
  fake_be_clear_calls();
  fake_be_queue("DB_registered_table_grant_access", QO_NO_PERMISSIONS);
  EXPECT_EQ(db_versioned_writers_widen_base(&inst, reg, u"EDITOR1.ROADS", writers), QO_NO_PERMISSIONS);
  EXPECT_EQ(grants_sent(), (std::vector<std::string>{"DB_registered_table_grant_access 12 28 0 A"}));
}

}  // namespace versioned_writers_test
