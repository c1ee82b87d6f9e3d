// An archive moment as every back-end answers it: the history table locked first when
// named, then the DBMS clock; outputs cleared, a failure of either returned.
#include "vyr/common/archive_exports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "fake_services.h"
#include "vyr/errors.h"

namespace archive_exports_test {

// Lambdas at namespace scope cannot capture, so the policy and the tests share the call log and
// the scripted return codes through globals; each case resets them.
std::vector<std::string> g_steps;
int g_lock_rc = 0, g_clock_rc = 0;

const vyr::common::ArchiveTimePolicy kPolicy{
    [](DB_STREAM*, const VYRWCHAR* table) {
      g_steps.push_back("lock " + fake::narrow(table));
      return g_lock_rc;
    },
    [](DB_INSTANCE*, double* moment, struct tm* date) {
      g_steps.push_back("clock");
      // A failing clock writes nothing, so the zeros expected after a failure must come from the
      // function under test.
      if (g_clock_rc) return g_clock_rc;
      *moment = 2461000.5;
      date->tm_year = 126;
      return 0;
    },
};

TEST(ArchiveExports, TheHistoryTableIsLockedBeforeTheClockIsRead) {
  fake::FakeConnection conn;
  struct Case {
    const VYRWCHAR* table;
    int lock_rc, clock_rc, rc;
    std::vector<std::string> steps;
    double moment;
  };
  // A null and an empty table name both skip the lock. When the lock fails, the steps end there:
  // the clock is not read and the lock's code is returned.
  const Case cases[] = {
      {u"gis.parcels_h", 0, 0, 0, {"lock gis.parcels_h", "clock"}, 2461000.5},
      {nullptr, 0, 0, 0, {"clock"}, 2461000.5},
      {u"", 0, 0, 0, {"clock"}, 2461000.5},
      {u"gis.parcels_h", QO_TABLE_NOEXIST, 0, QO_TABLE_NOEXIST, {"lock gis.parcels_h"}, 0},
      {nullptr, 0, QO_DB_IO_ERROR, QO_DB_IO_ERROR, {"clock"}, 0},
  };
  for (const Case& c : cases) {
    g_steps.clear();
    g_lock_rc = c.lock_rc, g_clock_rc = c.clock_rc;
    // Starting values that differ from the cleared ones, so that clearing can be seen: a moment
    // left at -1 or a day left at 9 fails the case.
    double moment = -1;
    struct tm date {};
    date.tm_mday = 9;
    EXPECT_EQ(vyr::common::db_archive_export_get_time(&conn.stream, kPolicy, c.table, &moment, &date), c.rc);
    EXPECT_EQ(g_steps, c.steps);
    EXPECT_EQ(moment, c.moment);
    if (c.rc != 0) {
      EXPECT_EQ(date.tm_mday, 0) << "the date is cleared first";
    }
  }
  double moment = 0;
  struct tm date {};
  g_steps.clear();
  // A missing stream or moment is refused before the policy is called, which the empty step log
  // proves.
  EXPECT_EQ(vyr::common::db_archive_export_get_time(nullptr, kPolicy, nullptr, &moment, &date), QO_INVALID_POINTER);
  EXPECT_EQ(vyr::common::db_archive_export_get_time(&conn.stream, kPolicy, nullptr, nullptr, &date),
            QO_INVALID_POINTER);
  EXPECT_TRUE(g_steps.empty());
}

TEST(ArchiveExports, DifferencesAreCheckedFirstAndHandedOutWhole) {
  fake::FakeConnection conn;
  DB_REGINFO reg{};
  DB_ARCHIVE_INFO archive{};
  // The sevens show whether a refused call has touched the counts.
  int64_t counts[3] = {7, 7, 7};
  int64_t* ids[3] = {nullptr, nullptr, nullptr};
  const std::vector<int64_t> inserted = {4, 9}, none, deleted = {12};
  int calls = 0;
  // Counts its runs and checks that it is handed the instance behind the stream.
  auto body = [&](DB_INSTANCE* inst) {
    ++calls;
    EXPECT_EQ(inst, &conn.instance);
    return vyr::common::db_archive_differences_answer(inserted, none, deleted, counts, ids);
  };
  // A missing argument: nothing is written and the body never runs.
  EXPECT_EQ(vyr::common::db_archive_export_differences(&conn.stream, nullptr, &archive, counts, ids, body),
            QO_INVALID_POINTER);
  EXPECT_EQ(counts[0], 7);
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(vyr::common::db_archive_export_differences(&conn.stream, &reg, &archive, counts, ids, body), 0);
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(counts[0], 2);
  EXPECT_EQ(ids[0][0], 4);
  EXPECT_EQ(ids[0][1], 9);
  EXPECT_EQ(counts[1], 0);
  EXPECT_EQ(ids[1], nullptr) << "an empty list hands out nothing";
  ASSERT_EQ(counts[2], 1);
  EXPECT_EQ(ids[2][0], 12);
  // The lists handed out belong to the caller and are released with free(); the null one for the
  // empty list is harmless there.
  for (int64_t* list : ids) std::free(list);
  // Out of memory after some copies were made: none is kept.
  auto failing = [&](DB_INSTANCE*) -> int {
    // The copies succeed first and the exception follows, so the export has lists to take back as
    // well as an error to translate.
    if (int rc = vyr::common::db_archive_differences_answer(inserted, none, deleted, counts, ids)) return rc;
    throw std::bad_alloc();
  };
  EXPECT_EQ(vyr::common::db_archive_export_differences(&conn.stream, &reg, &archive, counts, ids, failing),
            QO_OUT_OF_MEMORY);
  // With the counts at zero and the pointers null, a caller has nothing to free after the failure.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(counts[k], 0);
    EXPECT_EQ(ids[k], nullptr);
  }
}

}  // namespace archive_exports_test
