// The DBMS's clock: read once, in the local zone (a summer date past 2038 here), then the
// local clock plus the offset without asking again; a failed read leaves it unmeasured.
#include <cstdlib>
#include <ctime>

#include "../mss_scripted.h"
#include "vyr/common/dbms_clock.h"

namespace {

using msstest::Scripted;

using MssCurrentTime = Scripted;

TEST_F(MssCurrentTime, ReadOnceThenFollowsTheLocalClock) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  open_ready();
  odbc_.expect("SELECT GETDATE() ");
  odbc_.fail("HY000", 50000, "clock unreadable");
  int64_t now = -1;
  EXPECT_EQ(DB_dbms_current_time(inst_, &now), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->dbms_clock_measured, 0);

  // Early in a second, so that the read and the checks' clock readings share it.
  msstest::now_early_in_a_second();
  odbc_.expect("SELECT GETDATE() ");
  odbc_.column("now", SQL_TYPE_TIMESTAMP, 23, 3, false);
  odbc_.row({"2040-07-04 05:06:07"});
  const int64_t before_first = std::time(nullptr);
  ASSERT_EQ(DB_dbms_current_time(inst_, &now), 0);
  const int64_t after_first = std::time(nullptr);
  EXPECT_EQ(now, 2224983967LL) << "05:06:07 summer time in Berlin is 03:06:07 UTC";
  const int64_t first = now;
  const int64_t before_second = std::time(nullptr);
  ASSERT_EQ(DB_dbms_current_time(inst_, &now), 0);  // no statement: the script has none left
  const int64_t after_second = std::time(nullptr);
  EXPECT_GE(now - first, before_second - after_first);
  EXPECT_LE(now - first, after_second - before_first);
  unsetenv("TZ");
  tzset();
}

// The offset from one reading: exact when the local clock stayed in one second, placed by
// the answer's fraction when a second ended meanwhile, and no answer without a fraction then
// (read again): whole seconds alone put every later moment a second off.
TEST(DbmsClockOffset, AReadingAcrossTheEndOfASecondIsPlacedByItsFraction) {
  struct Case {
    const char* name;
    int64_t seconds;
    int32_t ms;
    timespec before, after;
    bool told;
    int64_t offset;
  };
  const Case cases[] = {
      {"within one second, no fraction", 1000, -1, {1000, 900000000}, {1000, 990000000}, true, 0},
      {"within one second, an hour ahead", 4600, 950, {1000, 900000000}, {1000, 990000000}, true, 3600},
      {"across, answered before the end", 1000, 980, {1000, 900000000}, {1001, 60000000}, true, 0},
      {"across, answered after the end", 1001, 20, {1000, 900000000}, {1001, 60000000}, true, 0},
      {"across, a slow answer an hour ahead", 4601, 400, {1000, 700000000}, {1001, 900000000}, true, 3600},
      {"across, no fraction", 1000, -1, {1000, 900000000}, {1001, 60000000}, false, 0},
      {"across, a fraction of nought", 1001, 0, {1000, 900000000}, {1001, 60000000}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vyr::common::DbmsClockReading r;
    r.seconds = c.seconds, r.ms = c.ms, r.before = c.before, r.after = c.after;
    int64_t offset = -99;
    EXPECT_EQ(c.told, vyr::common::db_clock_offset(r, &offset));
    if (c.told) EXPECT_EQ(c.offset, offset);
  }
}

}  // namespace
