// A metadata row into the client's record at the cursor face, under each back-end's
// rule for the creation date: any calendar time, or only 32-bit seconds since 1970.
#include "vyr/common/metadata_rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "fake_services.h"
#include "vyr/errors.h"
#include "vyr/testing/scripted_cursor.h"

namespace metadata_rows_test {

using vyr::testing::CursorScript;
using vyr::testing::ScriptValue;

// Ten columns, in the order in which the rows below list their values; adding or moving one here
// means changing those rows as well.
const std::u16string kSelect =
    u"SELECT record_id, object_name, object_database, object_owner, object_type, class_name, property, prop_value, "
    u"description, creation_date FROM metadata";

// The tm fields count years from 1900 and months from 0, so utc(2026, 7, 1) stores 126, 6 and 1.
ScriptValue utc(int year, int month, int day) {
  vyr::common::CursorTime t;
  t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day;
  return ScriptValue::of_date(t);
}

TEST(MetadataRows, TheCreationDateUnderEachBackendsRule) {
  // The expected seconds are those of midnight UTC. The zone is pinned, and tzset() makes the C
  // library take it up, so that the machine's own zone cannot shift them.
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    ScriptValue date;
    int64_t any, in_32_bits;
  };
  // Signed 32-bit seconds end at 2147483647, so 2210198400 reads as -1, the same answer as for a
  // missing date. The other rule keeps -86400, one day before the epoch.
  const Case cases[] = {
      {utc(2026, 7, 1), 1782864000, 1782864000},
      {utc(2040, 1, 15), 2210198400, -1},  // beyond 32 bits
      {utc(1969, 12, 31), -86400, -1},     // before 1970
      {ScriptValue(), -1, -1},             // no date
  };
  for (const bool in_32_bits : {false, true}) {
    CursorScript script;
    auto& e = script.expect(kSelect);
    for (const Case& c : cases) e.row({7, u"roads", ScriptValue(), u"gis", 4, u"c", u"p", u"v", u"d", c.date});
    auto cur = script.new_cursor();
    ASSERT_EQ(cur->prepare(nullptr, nullptr, kSelect), 0);
    ASSERT_EQ(cur->execute(), 0);
    for (const Case& c : cases) {
      DB_METADATA_RECORD rec;
      // copy() writes five characters and no terminator. The first one is then not zero, so the
      // check for an empty text passes only if the read itself writes there for the NULL column.
      std::u16string(u"stale").copy(rec.object_database, 5);
      vyr::common::db_metadata_read_row(*cur, &rec, {in_32_bits});
      EXPECT_EQ(rec.record_id, 7);
      EXPECT_EQ(std::u16string(rec.object_name), u"roads");
      EXPECT_EQ(rec.object_database[0], 0) << "a NULL text is empty";
      EXPECT_EQ(std::u16string(rec.description), u"d");
      EXPECT_EQ(rec.creation_date, in_32_bits ? c.in_32_bits : c.any) << "32 bits: " << in_32_bits;
      // execute() already stands on the first row, so the fetch comes after the checks and moves
      // on to the next case.
      cur->fetch();
    }
  }
  unsetenv("TZ");
  tzset();
}

// select_by_id has no parameter for test state, so the script and the forced return code reach it
// through these globals. g_script must be set before it runs.
vyr::testing::CursorScript* g_script = nullptr;
int g_select_rc = 0;

int select_by_id(DB_INSTANCE*, int32_t record_id, std::unique_ptr<vyr::common::Cursor>* cursor) {
  *cursor = g_script->new_cursor();
  // The cursor is handed over on this path too, but no statement runs, so id 9 needs no
  // expectation in the script.
  if (g_select_rc) return g_select_rc;
  // The id becomes a single character, so only 0 to 9 work: 7 gives u'7'.
  return (*cursor)->executeImmediate(nullptr, nullptr, kSelect + u" WHERE record_id = " +
                                                         std::u16string(1, char16_t(u'0' + record_id)));
}

TEST(MetadataRows, OneRecordById) {
  fake::FakeConnection conn;
  CursorScript script;
  g_script = &script;
  script.expect(kSelect + u" WHERE record_id = 7").row({7, u"roads", u"gisdb", u"gis", 4, u"c", u"p", u"v", u"d",
                                                         ScriptValue()});
  script.expect(kSelect + u" WHERE record_id = 8").no_rows();
  DB_METADATA_RECORD rec{};
  conn.instance.common.xerr.code = QO_FAILURE;
  ASSERT_EQ(vyr::common::db_metadata_export_get_by_id(select_by_id, {true}, &conn.instance, 7, &rec), 0);
  EXPECT_EQ(conn.instance.common.xerr.code, 0) << "the extended error is cleared first";
  EXPECT_EQ(rec.record_id, 7);
  EXPECT_EQ(std::u16string(rec.object_database), u"gisdb");
  EXPECT_EQ(rec.creation_date, -1);
  // With the second flag left out, a missing row is an error; {true, true} further down turns the
  // same empty result into success.
  EXPECT_EQ(vyr::common::db_metadata_export_get_by_id(select_by_id, {true}, &conn.instance, 8, &rec),
            QO_METADATA_ID_NOEXIST);
  // A back-end whose rule is an empty record for a missing id.
  script.expect(kSelect + u" WHERE record_id = 8").no_rows();
  EXPECT_EQ(vyr::common::db_metadata_export_get_by_id(select_by_id, {true, true}, &conn.instance, 8, &rec), 0);
  EXPECT_EQ(rec.record_id, 0);
  EXPECT_EQ(rec.object_name[0], 0) << "the record before is gone";
  g_select_rc = QO_DB_IO_ERROR;
  EXPECT_EQ(vyr::common::db_metadata_export_get_by_id(select_by_id, {true}, &conn.instance, 9, &rec), QO_DB_IO_ERROR);
  g_select_rc = 0;
  EXPECT_EQ(vyr::common::db_metadata_export_get_by_id(select_by_id, {true}, &conn.instance, 7, nullptr),
            QO_INVALID_POINTER);
  g_script = nullptr;
}

}  // namespace metadata_rows_test
