// RUNSTATS and REORG of a table through SYSPROC.ADMIN_CMD: the command bound, its names
// delimited with their quotes doubled, REORG always followed by RUNSTATS.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "tables/db2_dbms_stats.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;


class Db2DbmsStats : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
  void expect_cmd(const std::string& command, const char* state = nullptr) {
    scripted_db2().expect("CALL SYSPROC.ADMIN_CMD(?)");
    scripted_db2().binds({command});
    if (state) scripted_db2().fail(state, -2306, "the table does not exist");
  }
};

TEST_F(Db2DbmsStats, TheCommandKeepsEveryNameInsideItsDelimitedIdentifier) {
  std::u16string text;
  ASSERT_EQ(vyr::db2::db_admin_cmd_text(u"GIS", u"A\"B') ; DROP", false, &text), 0);
  EXPECT_EQ(vyr::core::narrow(text),
            "RUNSTATS ON TABLE \"GIS\".\"A\"\"B') ; DROP\" WITH DISTRIBUTION AND DETAILED INDEXES ALL");
  EXPECT_EQ(vyr::db2::db_admin_cmd_text(u"GIS", u"A\nB", true, &text), QO_INVALID_NAME);
}

TEST_F(Db2DbmsStats, AReorgIsFollowedByRunstatsAndAFailureStopsIt) {
  const std::string runstats = "RUNSTATS ON TABLE \"GIS\".\"ROADS\" WITH DISTRIBUTION AND DETAILED INDEXES ALL";
  const size_t mark = scripted_db2().transactions().size();
  expect_cmd("REORG TABLE \"GIS\".\"ROADS\"");
  expect_cmd(runstats);
  int32_t count = -1;
  ASSERT_EQ(vyr::db2::db_table_reorg(inst_, u"EDITOR1", u"gis.roads", &count), 0);
  EXPECT_EQ(count, 0);
  const std::string commit = "commit " + std::to_string(primary_) + ";";
  EXPECT_EQ(scripted_db2().transactions().substr(mark), commit + commit);

  expect_cmd("REORG TABLE \"EDITOR1\".\"PARCELS\"", "42704");
  EXPECT_NE(vyr::db2::db_table_reorg(inst_, u"EDITOR1", u"parcels", &count), 0) << "no RUNSTATS after it";
}

}  // namespace
