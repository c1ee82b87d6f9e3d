// Change stamps and registry reads on DB2's store over the scripted driver: the catalogue
// stamps read from TABLES_MODIFIED, touches through the stamp procedure (none with
// VYRNOFLAGGING set), the lineage stamps, and registry rows read with their names bound.
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "shared_state/db2_store.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;
using vyr::db2::db_shared_state_store;

// The statement has no WHERE clause, so one read brings the rows of all tables and the reader
// sorts them by table_name.
constexpr const char* kStampsRead = "SELECT table_name, time_last_modified FROM GISDB.VYR.TABLES_MODIFIED";
constexpr const char* kTouch = "call VYR.vyr_upd_lastMod (?,?,?,?,?) ";
constexpr const char* kClock = "SELECT CURRENT TIMESTAMP FROM SYSIBM.SYSDUMMY1";

// Expectations are queued before the call that sends the statements. The binds, columns, rows and
// outputs that follow an expect belong to that statement.
class Db2StoreStamps : public db2test::Db2OpenTest {
 protected:
  // The variable is cleared before anything opens, because a value inherited from the shell would
  // stop the touches that the tests expect.
  void SetUp() override {
    unsetenv("VYRNOFLAGGING");
    open_as("EDITOR1", u"editor1");
  }
  // Cleared here too: a test that sets the variable and then leaves at a failed ASSERT would
  // otherwise pass it on to the next one.
  void TearDown() override {
    unsetenv("VYRNOFLAGGING");
    db2test::Db2OpenTest::TearDown();
  }
  // Opens a handle whose connection id is 7, the value close_handle later expects in its binds.
  // The 1 after the null argument opens it as a direct connect, so its close also deletes the
  // process row. The check is an EXPECT because ASSERT needs a void function; on failure the
  // caller may get null and must test for it.
  SM_HANDLE* open_handle(int32_t interval) {
    scripted_db2().expect("SELECT NEXTVAL FOR VYR.CONNECTION_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
    scripted_db2().column("1", SQL_BIGINT, 19, 0, false);
    scripted_db2().row({"7"});
    SM_HANDLE* sm = nullptr;
    EXPECT_EQ(SM_server_open(inst_, "db2svc", nullptr, 1, 0, interval, nullptr, &sm, nullptr), 0);
    return sm;
  }
  // Scripts the five deletes in the order the close sends them: layer, state, table and object
  // locks, then the process row. Parameters count from 1, so output 2 is the first one after the
  // id, the answer code.
  void close_handle(SM_HANDLE* sm) {
    for (const char* sql : {" call VYR.vyr_del_lyrLkbyId (?,?,?) ", "call VYR.vyr_del_stLk_byId (?,?,?)",
                            "call VYR.vyr_del_tabLkbyId (?,?,?)", "call VYR.vyr_del_objLkbyId (?,?,?)",
                            "call VYR.vyr_delete_pinfo (?,?,?) "}) {
      scripted_db2().expect(sql);
      scripted_db2().binds({"7", "<out>", "<out>"});
      scripted_db2().output(2, "0");
    }
    EXPECT_EQ(SM_server_close(sm, 1), 0);
  }
  // Only the layers' stamp varies. The others lie a second apart, so a stamp stored in the wrong
  // slot shows up as a wrong value.
  void expect_stamps(const char* layers) {
    scripted_db2().expect(kStampsRead);
    scripted_db2().on_connection(primary_);
    scripted_db2().column("TABLE_NAME", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("TIME_LAST_MODIFIED", SQL_TYPE_TIMESTAMP, 26, 6, false);
    scripted_db2().row({"LAYERS", layers});
    scripted_db2().row({"TABLE_REGISTRY", "2026-12-01 10:00:00.000000"});
    scripted_db2().row({"VYR_XML_COLUMNS", "2026-12-01 10:00:01.000000"});
    scripted_db2().row({"RASTER_COLUMNS", "2026-12-01 10:00:02.000000"});
    // This is the latest time in the set, so it would be noticed if it replaced the archives'
    // stamp of 10:00:03.
    scripted_db2().row({"HISTORICAL_ARCHIVES", "2026-12-31 23:00:00.000000"});
    scripted_db2().row({"VYR_ARCHIVES", "2026-12-01 10:00:03.000000"});
  }
};

// The current local time as DB2 shows a TIMESTAMP.
std::string local_now() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S.000000", &local);
  return text;
}

// Gives the expected stamp in the machine's own time zone, so the tests hold in any zone. For
// 2026-12-01 tm_year is 126 and tm_mon is 11; tm_isdst of -1 lets mktime decide on daylight saving
// time.
int64_t local_seconds(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
  t.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&t));
}

TEST_F(Db2StoreStamps, TheCatalogueStampsLeaveTheHistoricalRowAside) {
  expect_stamps("2026-12-01 09:59:59.000000");
  // Zeroed first, so a slot that the read does not fill fails its comparison.
  int64_t stamps[SM_STAMP_COUNT] = {};
  ASSERT_EQ(db_shared_state_store().tables_get_last_modified(inst_, stamps), 0);
  EXPECT_EQ(stamps[SM_STAMP_LAYERS], local_seconds(2026, 12, 1, 9, 59, 59));
  EXPECT_EQ(stamps[SM_STAMP_REGISTRY], local_seconds(2026, 12, 1, 10, 0, 0));
  EXPECT_EQ(stamps[SM_STAMP_XML_COLUMNS], local_seconds(2026, 12, 1, 10, 0, 1));
  EXPECT_EQ(stamps[SM_STAMP_RASTER_COLUMNS], local_seconds(2026, 12, 1, 10, 0, 2));
  EXPECT_EQ(stamps[SM_STAMP_ARCHIVES], local_seconds(2026, 12, 1, 10, 0, 3));
}

TEST_F(Db2StoreStamps, ATouchStampsThroughTheProcedureAndNothingWithNoFlagging) {
  SM_HANDLE* sm = open_handle(60);
  ASSERT_NE(sm, nullptr);
  // The clock is scripted for the first touch only; the second touch on this handle is expected to
  // send its call alone.
  scripted_db2().expect(kClock);
  scripted_db2().column("1", SQL_TYPE_TIMESTAMP, 26, 6, false);
  scripted_db2().row({local_now().c_str()});
  scripted_db2().expect(kTouch);
  scripted_db2().on_connection(autonomous_);
  scripted_db2().binds({"LAYERS", "<now>", "<out>", "<out>", "<out>"});
  // The procedure hands back the stamp it wrote, in DB2's form with dashes and dots. Output 4 is
  // the answer code and output 5 the message text.
  scripted_db2().output(3, "2027-01-02-05.00.01.000000");
  scripted_db2().output(4, "0");
  // The transaction log keeps growing, so the check looks only at what follows this mark. rfind
  // with position 0 tests the beginning: the first entry after the touch must be the commit on the
  // autonomous connection.
  size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(SM_layer_touch(sm, 0), 0);
  EXPECT_EQ(scripted_db2().transactions().substr(mark).rfind("commit " + std::to_string(autonomous_), 0), 0u);

  // A refused stamp is the stamp's own error, rolled back.
  scripted_db2().expect(kTouch);
  scripted_db2().binds({"RASTER_COLUMNS", "<now>", "<out>", "<out>", "<out>"});
  scripted_db2().output(4, "-20037");
  scripted_db2().output(5, "no such row");
  mark = scripted_db2().transactions().size();
  EXPECT_EQ(SM_rastercolumn_touch(sm, 0), QO_TABLE_NOEXIST);
  EXPECT_EQ(scripted_db2().transactions().substr(mark).rfind("rollback " + std::to_string(autonomous_), 0), 0u);
  DB_XERR x{};
  // The message is the store's own wording with the table name, while the text is what the
  // procedure returned in output 5.
  DB_instance_get_xerr(&x, inst_);
  EXPECT_EQ(vyr::core::wstr(x.message),
            u"Error executing stored procedure(vyr_upd_lastMod) to set time last modified for table RASTER_COLUMNS.");
  EXPECT_EQ(vyr::core::wstr(x.text), u"no such row");

  // VYRNOFLAGGING: touches write nothing and stamp reads answer the clock.
  setenv("VYRNOFLAGGING", "1", 1);
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(SM_layer_touch(sm, 0), 0);
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  // Five seconds of tolerance cover a clock that ticks between the two readings.
  EXPECT_NEAR(SM_layer_get_time_last_modified(sm, 0), now, 5);
  EXPECT_EQ(scripted_db2().statements(), before);
  unsetenv("VYRNOFLAGGING");

  // The touch made the next read refresh at once.
  expect_stamps("2027-01-02 05:00:01.000000");
  EXPECT_EQ(SM_layer_get_time_last_modified(sm, 0), local_seconds(2027, 1, 2, 5, 0, 1));
  close_handle(sm);
}

TEST_F(Db2StoreStamps, LineageStampsReadBothRowsAndAreWrittenThroughTheProcedure) {
  auto& store = db_shared_state_store();
  scripted_db2().expect(
      "SELECT lineage_name, time_last_modified FROM GISDB.VYR.LINEAGES_MODIFIED WHERE lineage_name = ? OR "
      "lineage_name = -1\n");
  scripted_db2().on_connection(autonomous_);
  scripted_db2().binds({"12"});
  scripted_db2().column("LINEAGE_NAME", SQL_BIGINT, 19, 0, false);
  scripted_db2().column("TIME_LAST_MODIFIED", SQL_TYPE_TIMESTAMP, 26, 6, false);
  // The row for -1 comes first although the lineage was asked for first, so the values must be
  // assigned by lineage_name and not by row order.
  scripted_db2().row({"-1", "2027-01-01 08:00:00.000000"});
  scripted_db2().row({"12", "2027-01-01 07:00:00.000000"});
  int64_t stamp = 0, tree = 0;
  ASSERT_EQ(store.lineage_time_last_modified_get(inst_, 12, &stamp, &tree), 0);
  EXPECT_EQ(stamp, local_seconds(2027, 1, 1, 7, 0, 0));
  EXPECT_EQ(tree, local_seconds(2027, 1, 1, 8, 0, 0));

  scripted_db2().expect("call VYR.vyr_ins_lastLnMod(?,?,?,?) ");
  scripted_db2().on_connection(autonomous_);
  // The seconds for 07:30:00 local time must reach the procedure as a DB2 timestamp string. This
  // procedure returns no stamp, so its answer code is already output 3.
  scripted_db2().binds({"12", "2027-01-01-07.30.00.000000", "<out>", "<out>"});
  scripted_db2().output(3, "0");
  EXPECT_EQ(store.lineage_time_last_modified_set(inst_, 12, local_seconds(2027, 1, 1, 7, 30, 0)), 0);

  // Without the engine's tables nothing is read.
  inst_->has_system_tables = 0;
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(store.lineage_time_last_modified_get(inst_, 12, &stamp, &tree), 0);
  // Both results still held real times from the read above, so 1 and 0 show that the call sets
  // them itself.
  EXPECT_EQ(stamp, 1);
  EXPECT_EQ(tree, 0);
  EXPECT_EQ(scripted_db2().statements(), before);
  inst_->has_system_tables = 1;
}

TEST_F(Db2StoreStamps, RegistryRowsAreReadWithTheirNamesBound) {
  auto& odbc = scripted_db2();
  const char* select =
      "SELECT registration_id,table_name,owner,database_name,       rowid_column,description,object_flags,       "
      "registration_date,config_keyword,       minimum_id,imv_view_name FROM  VYR.table_registry WHERE ";
  odbc.expect((std::string(select) + "database_name = ? AND owner = ? AND table_name = ?").c_str());
  // The name contains a quote and a second statement; it must arrive whole as the third bound
  // value while the statement keeps its plain markers.
  odbc.binds({"GISDB", "EDITOR1", "ROADS'; DROP TABLE X"});
  // Columns without a row make an empty result, which must come back as QO_TABLE_NOREGISTERED.
  db2test::script_registry_columns(scripted_db2());
  DB_REGINFO reg{};
  EXPECT_EQ(db_shared_state_store().registration_get_by_parts(inst_, u"GISDB", u"EDITOR1", u"ROADS'; DROP TABLE X",
                                                              &reg),
            QO_TABLE_NOREGISTERED);

  odbc.expect((std::string(select) + "registration_id = ?").c_str());
  odbc.binds({"12"});
  db2test::script_registry_columns(scripted_db2());
  // The values follow the select list, and nullptr is an SQL NULL: here the description, the
  // config keyword and the minimum id.
  odbc.row({"12", "ROADS", "EDITOR1", "GISDB", "OBJECTID", nullptr, "16387", "1700000000", nullptr, nullptr,
            "ROADS_MV"});
  // A registry row that names a view leads to this second query. No row is scripted for it, so the
  // view counts as absent and its name comes back empty.
  odbc.expect("SELECT 1 FROM SYSCAT.VIEWS WHERE VIEWSCHEMA = ? AND VIEWNAME = ?");
  odbc.binds({"EDITOR1", "ROADS_MV"});
  odbc.column("1", SQL_INTEGER, 10, 0, false);
  ASSERT_EQ(db_shared_state_store().registration_get_by_id(inst_, 12, &reg), 0);
  EXPECT_EQ(vyr::core::wstr(reg.table_name), u"ROADS");
  EXPECT_EQ(reg.object_flags, 16387);
  EXPECT_EQ(reg.minimum_id, 1) << "a NULL minimum id reads as 1";
  EXPECT_EQ(vyr::core::wstr(reg.imv_view_name), u"") << "the view is gone";
}

}  // namespace
