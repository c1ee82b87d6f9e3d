// Texts bound marker by marker and the statement run, on a scripted cursor: each text
// reaches its own marker in order in either width, the execution's answer is handed
// back, and a bind that fails runs nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vyr/column_def.h"
#include "vyr/common/cursor_text_binds.h"
#include "vyr/errors.h"
#include "vyr/testing/scripted_cursor.h"

namespace {

using vyr::common::CursorParam;
using vyr::testing::CursorScript;

const std::u16string kIndexColumns = u"SELECT column_name FROM index_columns WHERE owner = $1 AND index_name = $2";
const CursorParam kTwoTexts[] = {{DB_CT_STRING, 64}, {DB_CT_STRING, 64}};

TEST(CursorTextBinds, EachTextReachesItsMarkerInEitherWidth) {
  CursorScript script;
  script.expect(kIndexColumns).bind({u"gis", u"roads_ix"}).row({u"shape"});
  script.expect(kIndexColumns).bind({u"gis", u"r\u00e4der_ix"}).no_rows();
  auto narrow = script.new_cursor();
  ASSERT_EQ(narrow->prepareWithParams(nullptr, nullptr, kIndexColumns, kTwoTexts), 0);
  ASSERT_EQ(vyr::common::db_cursor_execute_texts(*narrow, {"gis", "roads_ix"}), 0);
  VYRWCHAR column[16] = {};
  int ind = 0;
  ASSERT_EQ(narrow->getWString(1, &ind, column, 16), 0);  // the first row is current
  EXPECT_EQ(std::u16string(column), u"shape");

  auto wide = script.new_cursor();
  ASSERT_EQ(wide->prepareWithParams(nullptr, nullptr, kIndexColumns, kTwoTexts), 0);
  EXPECT_EQ(vyr::common::db_cursor_execute_texts(*wide, {u"gis", u"r\u00e4der_ix"}), QO_NO_MORE_ROWS);
  EXPECT_TRUE(script.take_faults().empty());
}

TEST(CursorTextBinds, AFailingBindOrStatementIsTheAnswer) {
  CursorScript script;
  // A text more than the statement has markers: nothing is sent.
  auto extra = script.new_cursor();
  ASSERT_EQ(extra->prepareWithParams(nullptr, nullptr, kIndexColumns, kTwoTexts), 0);
  EXPECT_EQ(vyr::common::db_cursor_execute_texts(*extra, {u"gis", u"roads_ix", u"shape"}), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.pending(), 0u);

  script.expect(kIndexColumns).bind({u"gis", u"roads_ix"}).fails(QO_TABLE_NOEXIST, "42P01", 7, u"no such table");
  auto failing = script.new_cursor();
  ASSERT_EQ(failing->prepareWithParams(nullptr, nullptr, kIndexColumns, kTwoTexts), 0);
  EXPECT_EQ(vyr::common::db_cursor_execute_texts(*failing, {"gis", "roads_ix"}), QO_TABLE_NOEXIST);
  EXPECT_EQ(failing->lastError().native, 7);
  EXPECT_TRUE(script.take_faults().empty());
}

}  // namespace
