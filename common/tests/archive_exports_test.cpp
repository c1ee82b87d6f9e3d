// An archive moment as every back-end answers it: the history table locked first when
// named, then the DBMS clock; outputs cleared, a failure of either returned.
#include "vyr/common/archive_exports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_services.h"
#include "vyr/errors.h"

namespace archive_exports_test {

std::vector<std::string> g_steps;
int g_lock_rc = 0, g_clock_rc = 0;

const vyr::common::ArchiveTimePolicy kPolicy{
    [](DB_STREAM*, const VYRWCHAR* table) {
      g_steps.push_back("lock " + fake::narrow(table));
      return g_lock_rc;
    },
    [](DB_INSTANCE*, double* moment, struct tm* date) {
      g_steps.push_back("clock");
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
  EXPECT_EQ(vyr::common::db_archive_export_get_time(nullptr, kPolicy, nullptr, &moment, &date), QO_INVALID_POINTER);
  EXPECT_EQ(vyr::common::db_archive_export_get_time(&conn.stream, kPolicy, nullptr, nullptr, &date),
            QO_INVALID_POINTER);
  EXPECT_TRUE(g_steps.empty());
}

}  // namespace archive_exports_test
