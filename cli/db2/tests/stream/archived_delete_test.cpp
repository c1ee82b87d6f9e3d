// Deletes through a DB2 stream of a table archived in place: the open version of each row
// closes at the stream's archive time, or, with none set, at the DBMS's current UTC time
// (never a time an earlier edit left behind); where a version closed at that very time
// exists already (-803) the open one is deleted instead; other failures are the answer.
#include <cstring>
#include <string>

#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "edit_stream_fixture.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

const std::string kClose = "UPDATE GIS.PARCELS SET KWX_TO_DATE = ? WHERE KWX_TO_DATE = TIMESTAMP '9999-12-31 "
                           "23:59:59.000000' AND ";

class Db2ArchivedDelete : public db2test::Db2EditStreamTest {
 protected:
  void SetUp() override {
    Db2EditStreamTest::SetUp();
    reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ARCHIVING;
  }
  void archive_time(const SQL_TIMESTAMP_STRUCT& t) { std::memcpy(s_->archive_time, &t, sizeof t); }
};

TEST_F(Db2ArchivedDelete, TheOpenVersionClosesAtTheArchiveTimeOrTheDbmsUtcNow) {
  // Set: the stream's time, milliseconds kept.
  archive_time(SQL_TIMESTAMP_STRUCT{2040, 7, 1, 12, 5, 9, 123000000});
  expect_primary(kClose + "OBJECTID = ?");
  scripted_db2().binds({"2040-07-01 12:05:09.123000000", "9000000000"});
  scripted_db2().row_count(1);
  EXPECT_EQ(DB_stream_delete_row(s_, &reg_, 9000000000LL), 0);
  // No open version of the row: the row is not there.
  expect_primary(kClose + "OBJECTID = ?");
  scripted_db2().binds({"2040-07-01 12:05:09.123000000", "7"});
  scripted_db2().no_data();
  EXPECT_EQ(DB_stream_delete_row(s_, &reg_, 7), QO_ROW_NOEXIST);
  next_case();

  // Unset: the DBMS's UTC time of this moment (its local time an hour after the clocks
  // went forward), not whatever an earlier edit used.
  archive_time(SQL_TIMESTAMP_STRUCT{});
  expect_primary("SELECT   CURRENT TIMESTAMP - CURRENT TIMEZONE ,   CURRENT TIMESTAMP FROM SYSIBM.SYSDUMMY1");
  scripted_db2().column("1", SQL_TYPE_TIMESTAMP, 26, 6, false);
  scripted_db2().column("2", SQL_TYPE_TIMESTAMP, 26, 6, false);
  scripted_db2().row({"2041-03-30 01:30:00.250000", "2041-03-30 03:30:00.250000"});
  expect_primary(kClose + "OBJECTID IN (3,4)");
  scripted_db2().binds({"2041-03-30 01:30:00.250000000"});
  scripted_db2().row_count(2);
  const int64_t ids[] = {3, 4};
  EXPECT_EQ(DB_stream_delete_by_ids(s_, &reg_, ids, 2), 0);
  next_case();
}

TEST_F(Db2ArchivedDelete, AVersionClosedAtTheSameTimeMakesTheOpenOneGo) {
  archive_time(SQL_TIMESTAMP_STRUCT{2040, 7, 1, 12, 5, 9, 0});
  const struct {
    const char* fallback_answer;  // null: deleted; "" no row; else a failure
    int expected;
  } cases[] = {{nullptr, 0}, {"", QO_ROW_NOEXIST}, {"57011", QO_DB_IO_ERROR}};
  for (const auto& c : cases) {
    expect_primary(kClose + "OBJECTID = ?");
    scripted_db2().binds({"2040-07-01 12:05:09.0", "7"});
    scripted_db2().fail("23505", -803, "a duplicate key");
    expect_primary("DELETE FROM GIS.PARCELS WHERE OBJECTID = ? AND KWX_TO_DATE = TIMESTAMP '9999-12-31 "
                   "23:59:59.000000'");
    scripted_db2().binds({"7"});
    if (!c.fallback_answer) scripted_db2().row_count(1);
    else if (!*c.fallback_answer) scripted_db2().no_data();
    else scripted_db2().fail(c.fallback_answer, -964, "log full");
    EXPECT_EQ(DB_stream_delete_row(s_, &reg_, 7), c.expected);
    next_case();
  }
  // Any other failure of the close is the answer, and nothing is deleted.
  expect_primary(kClose + "OBJECTID = ?");
  scripted_db2().binds({"2040-07-01 12:05:09.0", "7"});
  scripted_db2().fail("40001", -911, "deadlock");
  EXPECT_LT(DB_stream_delete_row(s_, &reg_, 7), 0);
  EXPECT_EQ(s_->common.xerr.dbms_code, -911);
  next_case();

  // A set-up delete closes the versions its condition names.
  ASSERT_EQ(DB_stream_init_delete_table(s_, u"gis.parcels", u"AREA > 10"), 0);
  expect_primary(kClose + "(AREA > 10)");
  scripted_db2().binds({"2040-07-01 12:05:09.0"});
  scripted_db2().row_count(3);
  EXPECT_EQ(DB_stream_execute_delete_table(s_, &reg_), 0);
  next_case();
}

}  // namespace
