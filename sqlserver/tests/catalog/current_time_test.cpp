// The DBMS's clock: read once, in the local zone (a summer date past 2038 here), then the
// local clock plus the offset without asking again; a failed read leaves it unmeasured.
#include <cstdlib>
#include <ctime>

#include "../mss_scripted.h"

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

}  // namespace
