// Change stamps: the catalogue stamps read together by their tables' bare names, a
// table's stamp moved through its procedure with the stored time coming back, and the
// lineage stamps (1 for a lineage without a row).
#include <cstdlib>
#include <ctime>
#include <string>

#include "../mss_scripted.h"
#include "store_calls.h"

namespace {

using msstest::Scripted;
using msstest::store;
using namespace vyr::sqlserver;


// Stamps are local times: the tests run in a zone with daylight saving.
class MssStamps : public Scripted {
 protected:
  // The zone has to be set before a test calls local_time, whose mktime reads it; nothing in this
  // class puts the earlier zone back.
  void SetUp() override {
    Scripted::SetUp();
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
};

// Gives the expected stamp as seconds since 1970 for a wall-clock time in the zone set by SetUp.
// The years used here lie past January 2038, so the result needs more than 32 bits.
int64_t local_time(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  // With -1 mktime works out daylight saving from the date: 04:05:06 is 03:05:06 UTC in February
  // but 02:05:06 UTC in July.
  t.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&t));
}

TEST_F(MssStamps, CatalogueStampsByTableName) {
  open_ready();
  const char* sql = "SELECT table_name, time_last_modified FROM gisdb.vyr.VYR_tables_modified";
  odbc_.expect(sql);
  odbc_.column("table_name", SQL_WVARCHAR, 128, 0, false);
  odbc_.column("time_last_modified", SQL_TYPE_TIMESTAMP, 23, 3, false);
  odbc_.row({"VYR_layers", "2041-02-03 04:05:06"});
  odbc_.row({"VYR_XML_COLUMNS", "2041-02-03 04:05:07"});
  // A name that merely ends like the archives table; its 04:05:08 must not land in the archives
  // slot, which is expected to hold 04:05:09.
  odbc_.row({"HISTORICAL_ARCHIVES", "2041-02-03 04:05:08"});
  odbc_.row({"VYR_archives", "2041-02-03 04:05:09"});
  // Starting from -1 shows that the 0 expected for the registry, which has no row, was written by
  // the call.
  int64_t stamps[SM_STAMP_COUNT] = {-1, -1, -1, -1, -1};
  ASSERT_EQ(store().tables_get_last_modified(inst_, stamps), 0);
  EXPECT_EQ(stamps[SM_STAMP_LAYERS], local_time(2041, 2, 3, 4, 5, 6));
  EXPECT_EQ(stamps[SM_STAMP_XML_COLUMNS], local_time(2041, 2, 3, 4, 5, 7)) << "names under the case rule";
  EXPECT_EQ(stamps[SM_STAMP_REGISTRY], 0);
  EXPECT_EQ(stamps[SM_STAMP_ARCHIVES], local_time(2041, 2, 3, 4, 5, 9));
  odbc_.expect(sql);
  odbc_.column("table_name", SQL_WVARCHAR, 128, 0, false);
  odbc_.column("time_last_modified", SQL_TYPE_TIMESTAMP, 23, 3, false);
  EXPECT_EQ(store().tables_get_last_modified(inst_, stamps), QO_TABLE_NOEXIST) << "no rows";
}

TEST_F(MssStamps, TableStampComesBackAsStored) {
  open_ready();
  odbc_.expect("{call gisdb.vyr.VYR_last_modified_def_update (?, ?)}");
  odbc_.binds({"VYR_table_registry", "2041-07-03 04:05:06.0"});
  // The second parameter goes both ways: 04:05:06 is sent, and the procedure's 04:05:07 must
  // replace it in the caller's variable.
  odbc_.output(2, "2041-07-03 04:05:07");
  int64_t when = local_time(2041, 7, 3, 4, 5, 6);  // summer time
  ASSERT_EQ(store().table_touch(inst_, SM_STAMP_REGISTRY, &when), 0);
  EXPECT_EQ(when, local_time(2041, 7, 3, 4, 5, 7)) << "a second after the stored stamp";
  EXPECT_NE(odbc_.params_log().find("2=2041-07-03 04:05:06"), std::string::npos) << odbc_.params_log();
  EXPECT_NE(odbc_.params_log().find("1=VYR_table_registry;"), std::string::npos) << odbc_.params_log();
  // The count is one past the last valid index, and no statement is scripted for this call.
  EXPECT_EQ(store().table_touch(inst_, SM_STAMP_COUNT, &when), QO_INVALID_PARAM_VALUE);
}

TEST_F(MssStamps, LineageStamps) {
  open_ready();
  const char* sql =
      "SELECT lineage_name, time_last_modified FROM gisdb.vyr.VYR_lineages_modified WHERE lineage_name = ? OR "
      "lineage_name = -1\n";
  odbc_.expect(sql);
  // An id above 4294967295: cut to 32 bits it would be bound as 705032704.
  odbc_.binds({"5000000000"});
  odbc_.column("lineage_name", SQL_BIGINT, 19, 0, false);
  odbc_.column("time_last_modified", SQL_TYPE_TIMESTAMP, 23, 3, false);
  // Only the -1 row is answered; its time goes to tree, while own falls back to 1.
  odbc_.row({"-1", "2041-02-03 04:05:06"});
  int64_t own = 0, tree = 0;
  ASSERT_EQ(store().lineage_time_last_modified_get(inst_, 5000000000LL, &own, &tree), 0);
  EXPECT_EQ(own, 1) << "a lineage without a row is older than every stamp";
  EXPECT_EQ(tree, local_time(2041, 2, 3, 4, 5, 6));
  EXPECT_NE(odbc_.params_log().find("1=5000000000;"), std::string::npos);
  odbc_.expect("{call gisdb.vyr.VYR_last_lineage_mod_def_insert (?,?)}");
  odbc_.binds({"7", "2041-02-03 04:05:06.0"});
  ASSERT_EQ(store().lineage_time_last_modified_set(inst_, 7, local_time(2041, 2, 3, 4, 5, 6)), 0);
  EXPECT_NE(odbc_.params_log().find("1=7;2=2041-02-03 04:05:06"), std::string::npos) << odbc_.params_log();
  // With installed at 0 no query is scripted, yet the call succeeds; tree still holds the earlier
  // stamp, so the 0 below must come from this call.
  inst_->installed = 0;
  ASSERT_EQ(store().lineage_time_last_modified_get(inst_, 7, &own, &tree), 0);
  EXPECT_EQ(own, 1);
  EXPECT_EQ(tree, 0);
}

}  // namespace
