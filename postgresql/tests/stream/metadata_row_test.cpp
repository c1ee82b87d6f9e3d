// A metadata row into the client's record, on rows scripted at the cursor face: every
// field written, a NULL text empty rather than the previous row's, the creation date in
// local time (daylight saving, after 2038) or -1 without one.
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "stream/pg_metadata_row.h"
#include "vyr/errors.h"
#include "vyr/testing/scripted_cursor.h"

namespace {

using vyr::testing::CursorScript;
using vyr::testing::ScriptValue;

const std::u16string kSelect =
    u"SELECT record_id, object_name, object_database, object_owner, object_type, class_name, property, prop_value, "
    u"description, creation_date FROM metadata";

// Takes the date as one would write it and shifts it to the struct tm form: July 2026 becomes
// month 6 of year 126.
ScriptValue local(int year, int month, int day, int hour, int minute) {
  vyr::common::CursorTime t;
  t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day, t.tm_hour = hour, t.tm_min = minute;
  return ScriptValue::of_date(t);
}

// The cursor stands on the first row after execute, so the first read comes before any fetch and
// each later read after one.
TEST(MetadataRow, EveryFieldOfEachRowAndTheDateInLocalTime) {
  // The expected seconds depend on the zone, so it is fixed here; tzset makes the C library take
  // up the change.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  CursorScript script;
  script.expect(kSelect)
      .row({1, u"roads", u"gisdb", u"editor1", 4, u"cls", u"prop", u"val", u"about", local(2026, 7, 1, 12, 0)})
      .row({2, u"parcels", ScriptValue(), u"gis", 5, ScriptValue(), ScriptValue(), ScriptValue(), ScriptValue(),
            local(2040, 1, 15, 8, 30)})
      .row({3, u"lakes", u"gisdb", u"gis", 6, u"c", u"p", u"v", u"d", ScriptValue()});
  auto cur = script.new_cursor();
  ASSERT_EQ(cur->prepare(nullptr, nullptr, kSelect), 0);
  ASSERT_EQ(cur->execute(), 0);

  // One record serves all three rows, so text left over from a previous row would show.
  DB_METADATA_RECORD rec;
  vyr::pg::db_metadata_read_row(*cur, &rec);
  EXPECT_EQ(rec.record_id, 1);
  EXPECT_EQ(rec.object_type, 4);
  EXPECT_EQ(std::u16string(rec.object_name), u"roads");
  EXPECT_EQ(std::u16string(rec.object_database), u"gisdb");
  EXPECT_EQ(std::u16string(rec.object_owner), u"editor1");
  EXPECT_EQ(std::u16string(rec.class_name), u"cls");
  EXPECT_EQ(std::u16string(rec.property), u"prop");
  EXPECT_EQ(std::u16string(rec.prop_value), u"val");
  EXPECT_EQ(std::u16string(rec.description), u"about");
  EXPECT_EQ(rec.creation_date, 1782900000) << "12:00 summer time in Berlin is 10:00 UTC";

  ASSERT_EQ(cur->fetch(), 0);
  vyr::pg::db_metadata_read_row(*cur, &rec);
  EXPECT_EQ(rec.record_id, 2);
  EXPECT_EQ(std::u16string(rec.object_name), u"parcels");
  for (const VYRWCHAR* t : {rec.object_database, rec.class_name, rec.property, rec.prop_value, rec.description})
    EXPECT_EQ(t[0], 0) << "not the previous row's text";
  // 8:30 in winter is 7:30 UTC, one hour off instead of two. The value is above 2147483647, so it
  // does not fit a signed 32-bit field.
  EXPECT_EQ(rec.creation_date, 2210225400) << "after 2038, winter time";

  ASSERT_EQ(cur->fetch(), 0);
  vyr::pg::db_metadata_read_row(*cur, &rec);
  EXPECT_EQ(rec.record_id, 3);
  EXPECT_EQ(rec.creation_date, -1) << "no date";
  EXPECT_EQ(cur->fetch(), QO_NO_MORE_ROWS);
  // The zone applies to the whole process, so it is withdrawn for the tests that run afterwards.
  unsetenv("TZ");
  tzset();
}

}  // namespace
