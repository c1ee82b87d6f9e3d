// The DBMS's clock: one query per connection, read as the zone's local time on its own
// day, then followed on the local clock.
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

class InformixClock : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    if (tz) saved_tz_ = tz;
    had_tz_ = tz != nullptr;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    Scripted::SetUp();
  }
  void TearDown() override {
    Scripted::TearDown();
    if (had_tz_)
      setenv("TZ", saved_tz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  void expect_clock(const char* answer) {
    odbc_.expect("SELECT CURRENT FROM sysmaster:informix.sysdual");
    odbc_.on_connection(first_);
    odbc_.column("(expression)", SQL_TYPE_TIMESTAMP, 23, 3, false);
    odbc_.row({answer});
  }
  std::string saved_tz_;
  bool had_tz_ = false;
};

TEST_F(InformixClock, OneQueryThenTheLocalClock) {
  struct Case {
    const char* answer;
    int64_t utc;
  };
  // 1 July 2026 12:00 in Berlin is summer time (UTC+2); 15 January, winter time (UTC+1).
  const Case cases[] = {{"2026-07-01 12:00:00", 1782900000}, {"2026-01-15 12:00:00", 1768474800}};
  for (const Case& c : cases) {
    open_ready();
    expect_clock(c.answer);
    int64_t first = 0, second = 0;
    ASSERT_EQ(DB_dbms_current_time(inst_, &first), 0);
    EXPECT_EQ(first, c.utc) << c.answer;
    // No statement more: the script holds none.
    ASSERT_EQ(DB_dbms_current_time(inst_, &second), 0);
    EXPECT_GE(second, first);
    EXPECT_LE(second, first + 2);
    close();
  }
}

TEST_F(InformixClock, AFailedReadIsADbmsError) {
  open_ready();
  odbc_.expect("SELECT CURRENT FROM sysmaster:informix.sysdual");
  odbc_.fail("HY000", -1, "failed");
  int64_t now = 5;
  EXPECT_EQ(DB_dbms_current_time(inst_, &now), QO_DB_IO_ERROR);
  EXPECT_EQ(now, 0);
}

}  // namespace
