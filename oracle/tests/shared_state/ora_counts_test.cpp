// Row counts, highest ids and the catalogue's change stamps as the store reads them.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "../statement/ora_test_instance.h"
#include "shared_state/ora_sm_store.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

// Checks how the store turns aggregate queries and change stamps into 64-bit numbers, using a
// scripted Oracle session in place of a database. A case first queues the expected SQL, its
// columns and its rows on script, then calls the store, which is answered from that queue. The
// fixture's admin schema GIS has to appear as the qualifier in the SQL the store builds.
class OraCountsTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"GIS";
  }
  OraSharedStateStore store;
};

TEST_F(OraCountsTest, CountsAndHighestIdsReadTheAdminSchemasTables) {
  struct Count {
    vyr::sm::SmCountedTable table;
    const char* sql;
  } counts[] = {{vyr::sm::SM_COUNT_PROCESSES, "SELECT COUNT(*) FROM GIS.PROCESS_INFORMATION"},
                {vyr::sm::SM_COUNT_LAYER_LOCKS, "SELECT COUNT(*) FROM GIS.LAYER_LOCKS"},
                {vyr::sm::SM_COUNT_LAYERS, "SELECT COUNT(*) FROM GIS.LAYERS"},
                {vyr::sm::SM_COUNT_REGISTRATIONS, "SELECT COUNT(*) FROM GIS.TABLE_REGISTRY"},
                {vyr::sm::SM_COUNT_STATE_LOCKS, "SELECT COUNT(*) FROM GIS.STATE_LOCKS"},
                {vyr::sm::SM_COUNT_TABLE_LOCKS, "SELECT COUNT(*) FROM GIS.TABLE_LOCKS"},
                {vyr::sm::SM_COUNT_OBJECT_LOCKS, "SELECT COUNT(*) FROM GIS.OBJECT_LOCKS"}};
  for (const Count& c : counts) {
    SCOPED_TRACE(c.sql);
    script.expect(c.sql);
    // Precision 0 with scale -127 is how Oracle describes a NUMBER without declared precision,
    // which is what an aggregate returns.
    script.column("COUNT(*)", SQLT_NUM, 22, 0, -127);
    script.row({"12"});
    int64_t n = -1;
    EXPECT_EQ(store.row_count(&inst, c.table, &n), 0);
    EXPECT_EQ(n, 12);
  }
  struct Max {
    vyr::sm::SmLargestId which;
    const char* sql;
    const char* value;  // NULL: an empty table
    int64_t id;
  } maxes[] = {{vyr::sm::SM_LARGEST_LAYER_ID, "SELECT MAX(layer_id) FROM GIS.LAYERS", "40", 40},
               {vyr::sm::SM_LARGEST_REGISTRATION_ID, "SELECT MAX(registration_id) FROM GIS.TABLE_REGISTRY", nullptr, 0},
               {vyr::sm::SM_LARGEST_RASTERCOLUMN_ID, "SELECT MAX(rastercolumn_id) FROM GIS.RASTER_COLUMNS", "3000000000",
                3000000000}};
  // MAX over an empty table still returns one row, holding NULL, and that must come back as id 0.
  // The value 3000000000 is above 2147483647, so it also shows that the id is not cut to 32 bits.
  for (const Max& m : maxes) {
    SCOPED_TRACE(m.sql);
    script.expect(m.sql);
    script.column("MAX", SQLT_NUM, 22, 0, -127);
    script.row({m.value});
    int64_t id = -1;
    EXPECT_EQ(store.largest_id(&inst, m.which, &id), 0);
    EXPECT_EQ(id, m.id);
  }
  script.expect("SELECT COUNT(*) FROM GIS.OBJECT_LOCKS");
  // The failure comes at prepare, so no columns or rows are scripted; ORA-00942 has to surface as
  // QO_TABLE_NOEXIST.
  script.fail_prepare(942, "table or view does not exist");
  int64_t n = -1;
  EXPECT_EQ(store.row_count(&inst, vyr::sm::SM_COUNT_OBJECT_LOCKS, &n), QO_TABLE_NOEXIST);
}

// Gives the epoch seconds of a wall-clock time in the process's own time zone. An Oracle DATE
// carries no zone, so the expected stamps are built from local time too.
int64_t local(int year, int mon, int day, int h, int m, int s) {
  std::tm tm{};
  // struct tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
  tm.tm_year = year - 1900;
  tm.tm_mon = mon - 1;
  tm.tm_mday = day;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  // With -1 mktime works out daylight saving for the date itself; a fixed 0 or 1 could shift
  // either the January or the July stamps by an hour.
  tm.tm_isdst = -1;
  return int64_t(std::mktime(&tm));
}

// The five stamps by name, other rows ignored, a missing one 0.
TEST_F(OraCountsTest, TheFiveStampsAreReadByName) {
  script.expect("SELECT table_name, time_last_modified FROM   GIS.vyr_tables_modified ");
  script.column("TABLE_NAME", SQLT_CHR, 64);
  script.column("TIME_LAST_MODIFIED", SQLT_DAT, 7);
  script.row({"LAYERS", "2024-03-05 12:34:56"});
  // STATES has no slot among the five stamps, so this row must not disturb the others.
  script.row({"STATES", "2024-03-05 12:00:00"});
  script.row({"TABLE_REGISTRY", "2039-07-01 00:00:01"});  // past 2038
  script.row({"VYR_XML_COLUMNS", "2024-01-01 00:00:00"});
  script.row({"VYR_ARCHIVES", "2024-01-02 00:00:00"});
  // Starting at 7 shows that the raster columns stamp, which has no row here, is actively set to 0
  // and not just left alone.
  int64_t stamps[SM_STAMP_COUNT] = {7, 7, 7, 7, 7};
  ASSERT_EQ(store.tables_get_last_modified(&inst, stamps), 0);
  EXPECT_EQ(stamps[SM_STAMP_LAYERS], local(2024, 3, 5, 12, 34, 56));
  EXPECT_EQ(stamps[SM_STAMP_REGISTRY], local(2039, 7, 1, 0, 0, 1));
  EXPECT_EQ(stamps[SM_STAMP_XML_COLUMNS], local(2024, 1, 1, 0, 0, 0));
  EXPECT_EQ(stamps[SM_STAMP_RASTER_COLUMNS], 0);
  EXPECT_EQ(stamps[SM_STAMP_ARCHIVES], local(2024, 1, 2, 0, 0, 0));

  script.expect("SELECT table_name, time_last_modified FROM   GIS.vyr_tables_modified ");
  script.fail_prepare(942, "table or view does not exist");
  EXPECT_EQ(store.tables_get_last_modified(&inst, stamps), QO_TABLE_NOEXIST);
}

}  // namespace
}  // namespace vyr::ora
