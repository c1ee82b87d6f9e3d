// The rows of a temporary query read through the cursor face: the execution's row first,
// then a fetch a row; values through the back-end's reader, NULLs flagged.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vyr/common/temp_query_rows.h"
#include "vyr/errors.h"
#include "vyr/testing/scripted_cursor.h"

namespace {

using vyr::testing::CursorScript;
using vyr::testing::ScriptValue;

// Both tests prepare and execute a scripted cursor, then hand it to db_temp_query_row together
// with a Reader. The caller keeps `first` between calls: it starts true, the first call clears it,
// and later calls see it false. Reader's call count shows which values were really asked for.
const std::u16string kSql = u"SELECT table_name, owner FROM xml_columns";

// The reader a back-end gives: the column's text, NULL flagged; `fail_at` makes value k fail.
struct Reader {
  vyr::common::Cursor* cursor;
  int fail_at = -1;
  // Raised before the `fail_at` check, so a failing read counts too.
  int calls = 0;
  int operator()(int k, bool* null, std::u16string* value) {
    ++calls;
    if (k == fail_at) return QO_DB_IO_ERROR;
    VYRWCHAR text[64] = {};
    int ind = 0;
    // The row asks for values from 0 while the cursor numbers columns from 1, so k = 1 reads
    // column 2.
    if (int rc = cursor->getWString(k + 1, &ind, text, 64)) return rc;
    *null = ind == vyr::common::kCursorNull;
    // On NULL the string is left as it was, so emptying it falls to db_temp_query_row.
    if (!*null) *value = text;
    return 0;
  }
};

TEST(TempQueryRows, TheFirstRowIsTheExecutionsThenOneFetchARow) {
  CursorScript script;
  script.expect(kSql).row({u"ROADS", u"GIS"}).row({u"RIVERS", ScriptValue()});
  auto cursor = script.new_cursor();
  ASSERT_EQ(cursor->prepare(nullptr, nullptr, kSql), 0);
  ASSERT_EQ(cursor->execute(), 0);
  bool first = true;
  std::u16string values[2] = {u"stale", u"stale"};
  bool nulls[2] = {true, true};
  // The count checked at the end works only if this object is called by reference; a copy would
  // leave `calls` at 0.
  Reader read{cursor.get()};
  ASSERT_EQ(vyr::common::db_temp_query_row(*cursor, &first, values, nulls, 2, read), 0);
  EXPECT_FALSE(first);
  EXPECT_EQ(values[0], u"ROADS");
  EXPECT_EQ(values[1], u"GIS");
  EXPECT_FALSE(nulls[0] || nulls[1]);
  ASSERT_EQ(vyr::common::db_temp_query_row(*cursor, &first, values, nulls, 2, read), 0);
  EXPECT_EQ(values[0], u"RIVERS");
  EXPECT_TRUE(nulls[1]);
  EXPECT_EQ(values[1], u"") << "a NULL leaves no text behind";
  // Two rows of two columns make 4 reads, and this third call must add none.
  EXPECT_EQ(vyr::common::db_temp_query_row(*cursor, &first, values, nulls, 2, read), QO_NO_MORE_ROWS);
  EXPECT_EQ(read.calls, 4) << "no value is read past the last row";
  EXPECT_TRUE(script.take_faults().empty());
}

TEST(TempQueryRows, AReadersFailureEndsTheRow) {
  CursorScript script;
  script.expect(kSql).row({u"ROADS", u"GIS"});
  auto cursor = script.new_cursor();
  ASSERT_EQ(cursor->prepare(nullptr, nullptr, kSql), 0);
  ASSERT_EQ(cursor->execute(), 0);
  bool first = true;
  std::u16string values[2];
  bool nulls[2] = {};
  // Value 0 fails, so column 2 must not be asked for.
  Reader read{cursor.get(), 0};
  EXPECT_EQ(vyr::common::db_temp_query_row(*cursor, &first, values, nulls, 2, read), QO_DB_IO_ERROR);
  EXPECT_EQ(read.calls, 1);
}

}  // namespace
