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

// The checked run: nulls kept as 0 or left out, in either width, and a row's answer
// that ends the run before the rows after it are fetched.
TEST(CursorIds, TheCheckedRunKeepsOrLeavesOutNullsAndStopsAtARowsAnswer) {
  for (const bool skip : {false, true}) {
    CursorScript script;
    script.expect(kIdSelect).row({int64_t(5000000000)}).row({vyr::testing::ScriptValue()}).row({int64_t(7)});
    auto cur = script.new_cursor();
    std::vector<int64_t> ids{1};
    EXPECT_EQ(vyr::common::db_fetch_ids_checked(*cur, run(*cur), &ids, skip), QO_NO_MORE_ROWS);
    EXPECT_EQ(ids, skip ? (std::vector<int64_t>{1, 5000000000LL, 7}) : (std::vector<int64_t>{1, 5000000000LL, 0, 7}));
  }

  CursorScript script;
  script.expect(kIdSelect).row({0}).row({3}).row({4});
  auto cur = script.new_cursor();
  std::vector<int32_t> seen;
  const int rc = vyr::common::db_each_first_column<int32_t>(*cur, run(*cur), [&](bool null, int32_t n) {
    EXPECT_FALSE(null);
    seen.push_back(n);
    return n != 0 ? QO_XML_COLUMN_HAS_VALUES : 0;
  });
  EXPECT_EQ(rc, QO_XML_COLUMN_HAS_VALUES);
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 3}));  // the row after the answer is not read

  script.expect(kIdSelect).fails(QO_TABLE_NOEXIST, "42P01", 7, u"no such table");
  auto failed = script.new_cursor();
  std::vector<int32_t> none;
  EXPECT_EQ(vyr::common::db_fetch_ids_checked(*failed, run(*failed), &none, true), QO_TABLE_NOEXIST);
  EXPECT_TRUE(none.empty());
}

// The first row's value: read, null, or no row at all (the value left as it was), and a
// failed statement handed back.
TEST(CursorIds, TheFirstRowsValueIsReadOrMissing) {
  struct Case {
    const char* name;
    bool row, null_row;
    int32_t want_value;
    bool want_null;
  };
  const Case cases[] = {{"value", true, false, 42, false}, {"null", true, true, -1, true}, {"no row", false, false, -1, true}};
  for (const Case& c : cases) {
    CursorScript script;
    auto& st = script.expect(kIdSelect);
    if (c.row && c.null_row)
      st.row({vyr::testing::ScriptValue()});
    else if (c.row)
      st.row({42}).row({43});
    else
      st.no_rows();
    auto cur = script.new_cursor();
    int32_t value = -1;
    bool null = false;
    EXPECT_EQ(vyr::common::db_first_column_value(*cur, run(*cur), &value, &null), 0) << c.name;
    EXPECT_EQ(value, c.want_value) << c.name;
    EXPECT_EQ(null, c.want_null) << c.name;
  }

  CursorScript script;
  script.expect(kIdSelect).fails(QO_TABLE_NOEXIST, "42P01", 7, u"no such table");
  auto cur = script.new_cursor();
  int64_t value = 9;
  bool null = false;
  EXPECT_EQ(vyr::common::db_first_column_value(*cur, run(*cur), &value, &null), QO_TABLE_NOEXIST);
  EXPECT_EQ(value, 9);
}

}  // namespace
