// Ids read off a scripted cursor: every row from the current one on, into a list or a
// malloc'd array that grows as it fills, and a failed statement handed back as it is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "vyr/common/cursor_ids.h"
#include "vyr/errors.h"
#include "vyr/testing/scripted_cursor.h"

namespace {

using vyr::testing::CursorScript;

const std::u16string kIdSelect = u"SELECT layer_id FROM layers";

int run(vyr::common::Cursor& cur) {
  int rc = cur.prepare(nullptr, nullptr, kIdSelect);
  return rc == 0 ? cur.execute() : rc;
}

TEST(CursorIds, EveryRowsIdIsReadInEitherWidth) {
  CursorScript script;
  script.expect(kIdSelect).row({int64_t(5000000000)}).row({vyr::testing::ScriptValue()}).row({int64_t(7)});
  auto wide = script.new_cursor();
  std::vector<int64_t> ids{1};
  EXPECT_EQ(vyr::common::db_fetch_ids(*wide, run(*wide), &ids), QO_NO_MORE_ROWS);
  // Appended after what the list held; a null reads as 0.
  EXPECT_EQ(ids, (std::vector<int64_t>{1, 5000000000LL, 0, 7}));

  script.expect(kIdSelect).row({3}).row({4});
  auto narrow = script.new_cursor();
  std::vector<int32_t> small;
  EXPECT_EQ(vyr::common::db_fetch_ids(*narrow, run(*narrow), &small), QO_NO_MORE_ROWS);
  EXPECT_EQ(small, (std::vector<int32_t>{3, 4}));
}

TEST(CursorIds, AFailedStatementIsTheAnswerAndNothingIsRead) {
  CursorScript script;
  script.expect(kIdSelect).fails(QO_TABLE_NOEXIST, "42P01", 7, u"no such table");
  auto cur = script.new_cursor();
  std::vector<int64_t> ids;
  EXPECT_EQ(vyr::common::db_fetch_ids(*cur, run(*cur), &ids), QO_TABLE_NOEXIST);
  EXPECT_TRUE(ids.empty());

  script.expect(kIdSelect).no_rows();
  auto empty = script.new_cursor();
  int32_t* array = nullptr;
  int32_t count = 0, room = 0;
  int rc = run(*empty);
  EXPECT_EQ(vyr::common::db_fetch_ids_into_array(*empty, &rc, &array, &count, &room), 0);
  EXPECT_EQ(rc, QO_NO_MORE_ROWS);
  EXPECT_EQ(array, nullptr);  // nothing to hold, nothing made
  EXPECT_EQ(count, 0);
}

TEST(CursorIds, TheArrayGrowsByTenAsItFills) {
  for (const int32_t first_room : {0, 10}) {
    CursorScript script;
    auto& st = script.expect(kIdSelect);
    std::vector<int32_t> want;
    for (int32_t i = 1; i <= 23; ++i) {
      st.row({i * 2});
      want.push_back(i * 2);
    }
    auto cur = script.new_cursor();
    int32_t room = first_room;
    auto* array = static_cast<int32_t*>(first_room ? std::malloc(size_t(room) * sizeof(int32_t)) : nullptr);
    int32_t count = 0;
    int rc = run(*cur);
    ASSERT_EQ(vyr::common::db_fetch_ids_into_array(*cur, &rc, &array, &count, &room), 0);
    EXPECT_EQ(rc, QO_NO_MORE_ROWS);
    EXPECT_EQ(std::vector<int32_t>(array, array + count), want) << first_room;
    EXPECT_EQ(room, 30) << first_room;
    std::free(array);
  }
}

}  // namespace
