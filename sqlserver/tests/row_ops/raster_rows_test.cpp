// Delta rows of a table with a raster column (image, column 7, binary storage) through
// the scripted driver: the row state hands out the version's raster id; an adds row taken
// back deletes its raster unless another row holds it; dropping states and trimming log
// the raster ids of the adds rows that go, delete afterwards the rasters no row holds and
// then the log; a failure keeps its code and error and deletes the log.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../raster/raster_script.h"
#include "row_ops_fixture.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/save_trim.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/log_files.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace raster_rows {

using msstest::registration;

constexpr const char* kLineage =
    "SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?";
constexpr const char* kRasterUse =
    "SELECT [OBJECTID], 0 as VYR_STATE_ID FROM [gisdb].[EDITOR1].[PARCELS] WHERE [image] = ? UNION ALL SELECT "
    "[OBJECTID], VYR_STATE_ID FROM [gisdb].[EDITOR1].[a12] WHERE [image] = ?";
constexpr const char* kDeadlock = "Transaction (Process ID 61) was deadlocked on lock resources.";

class MssRasterRows : public msstest::EditTest {
 protected:
  // The raster column catalogue's stamp held still: without a server the stamp is the
  // clock's second, and a case crossing one would read again what it read from the cache.
  void open_stream() {
    msstest::EditTest::open_stream();
    inst_->common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  }
  void open_logs() {
    open_stream();
    ASSERT_NO_FATAL_FAILURE(msstest::start_log_files(inst_, &config_));
    inst_->log_state->catalogue_checked = 1;
    inst_->role_cache.push_back({u"gisdb", {}, 0});
  }
  void TearDown() override {
    if (inst_) inst_->server_config = nullptr;
    msstest::EditTest::TearDown();
  }
  // The raster column of PARCELS read by the table's name (binary storage, or ST_Raster
  // with mask 196608).
  void expect_raster_column(const char* mask = "65536") {
    std::vector<const char*> row = rastertest::rastercolumn_row("7", "EDITOR1", false, mask);
    row[4] = "PARCELS";
    rastertest::expect_rastercolumn_rows(
        odbc_, rastertest::select_from() + " WHERE database_name = ? AND owner = ? AND table_name = ?", {row});
    odbc_.binds({"GISDB", "EDITOR1", "PARCELS"});
  }
  // A new temporary log file, the instance's next name: no catalogue row of its name, pool
  // table 4.
  void expect_log_made() { msstest::expect_new_pool_log(odbc_, false, logs_made_++); }
  int logs_made_ = 0;  // the temporary log files' names made so far
  void expect_log_deleted() {
    odbc_.expect("DELETE FROM gisdb.vyr.VYR_logpool_4");
    odbc_.expect("{call gisdb.vyr.VYR_logfile_pool_release_id (?)}");
    odbc_.binds({"4"});
  }
  // The raster log of the adds rows of `states` (the selection's text), filled with
  // `ids` rows; false when the fill fails.
  bool expect_raster_log(const std::string& data_id, const std::string& states, int ids, bool fail = false) {
    expect_raster_column();
    expect_log_made();
    odbc_.expect(("INSERT INTO gisdb.vyr.VYR_logpool_4 (logfile_data_id, vyr_row_id) SELECT " + data_id +
                  ", v.id FROM (SELECT DISTINCT [image] AS id FROM [gisdb].[EDITOR1].[a12] WHERE (" + states +
                  " AND [image] IS NOT NULL)) v WHERE v.id > 0 AND NOT EXISTS (SELECT 1 FROM gisdb.vyr.VYR_logpool_4 "
                  "WHERE logfile_data_id = " + data_id + " AND vyr_row_id = v.id)")
                     .c_str());
    if (fail) {
      odbc_.fail("42000", 8152, "String or binary data would be truncated.");
      return false;
    }
    odbc_.row_count(ids);
    return true;
  }
  // After the rows went: the logged rasters no row holds (11), each deleted with its
  // bands; false when the orphan read fails.
  bool expect_orphan_rasters(const std::string& data_id, bool fail = false) {
    expect_raster_column();
    odbc_.expect(("SELECT raster_id FROM [gisdb].[EDITOR1].[VYR_ras_7] WHERE raster_id IN (SELECT vyr_row_id FROM "
                  "gisdb.vyr.VYR_logpool_4  WHERE logfile_data_id = " + data_id +
                  " ) AND NOT EXISTS (SELECT [image] FROM [gisdb].[EDITOR1].[PARCELS] WHERE "
                  "[gisdb].[EDITOR1].[PARCELS].[image] = [gisdb].[EDITOR1].[VYR_ras_7].raster_id) AND   NOT EXISTS   "
                  "(SELECT [image] FROM [gisdb].[EDITOR1].[a12] WHERE [gisdb].[EDITOR1].[a12].[image] = "
                  "[gisdb].[EDITOR1].[VYR_ras_7].raster_id)")
                     .c_str());
    if (fail) {
      odbc_.fail("42000", 8623, "The query processor ran out of internal resources.");
      return false;
    }
    odbc_.column("raster_id", SQL_INTEGER, 10, 0, false);
    odbc_.row({"11"});
    expect_raster_deleted();
    return true;
  }
  // Raster 11 deleted: its (no) bands, then its row.
  void expect_raster_deleted() {
    rastertest::expect_raster_without_bands(odbc_);
    odbc_.binds({"11"});
    odbc_.expect(rastertest::raster_delete());
    odbc_.binds({"11"});
  }
  static DB_LINEAGE_SUBQUERY record(int64_t name, int64_t high, int64_t low, bool bind) {
    DB_LINEAGE_SUBQUERY q{};
    q.lineage_name = name;
    q.high_id = high;
    q.low_id = low;
    q.bind = bind ? 1 : 0;
    static VYRWCHAR hostile[] = u"1) OR 1=1 --";
    q.text = hostile;  // never read
    return q;
  }
  const DB_REGINFO reg_ = registration(12, DB_REG_MULTIVERSION | DB_REG_RASTER);
  DB_SERVER_CONFIG config_ = {};
};

// The version's raster id follows the state (business row) or comes from the adds row
// the lineage sees (of an ST_Raster value, the id it holds); a row without a raster gives
// 0. A failed raster-column read is the call's failure, before any row is read.
TEST_F(MssRasterRows, RowStateHandsOutTheRasterId) {
  open_stream();
  const DB_LINEAGE_SUBQUERY l1 = [] {
    DB_LINEAGE_SUBQUERY q{};
    q.lineage_name = 3;
    q.high_id = 9;
    return q;
  }();
  const std::string base = std::string("SELECT 0 ,b.[image] FROM [gisdb].[EDITOR1].[PARCELS] b LEFT JOIN (SELECT "
                                       "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM [gisdb].[EDITOR1].[d12] WHERE DELETED_AT "
                                       "IN (") +
                           kLineage +
                           ")) d      ON (b.[OBJECTID] = d.VYR_DELETES_ROW_ID) WHERE b.[OBJECTID] = ? AND "
                           "d.VYR_STATE_ID IS NULL";
  const std::string adds = std::string("SELECT b.VYR_STATE_ID ,b.[image] FROM [gisdb].[EDITOR1].[a12] b LEFT JOIN "
                                       "(SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM [gisdb].[EDITOR1].[d12] WHERE "
                                       "DELETED_AT IN (") +
                           kLineage +
                           ")) d     ON (b.VYR_STATE_ID = d.VYR_STATE_ID AND b.[OBJECTID] = d.VYR_DELETES_ROW_ID ) "
                           "WHERE b.[OBJECTID] = ? AND b.VYR_STATE_ID IN (" +
                           kLineage + ") AND d.VYR_STATE_ID IS NULL";
  struct Case {
    const char* why;
    bool business_row;
    const char* raster;  // of the row found
    int64_t state;
    int32_t raster_id;
  } cases[] = {
      {"a business row with raster 11", true, "11", 0, 11},
      {"the adds row of state 7 with raster 12", false, "12", 7, 12},
      {"an adds row without a raster", false, nullptr, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    expect_raster_column();
    odbc_.expect(base.c_str());
    odbc_.binds({"3", "9", "42"});
    odbc_.column("c1", SQL_INTEGER, 10, 0, false);
    odbc_.column("image", SQL_INTEGER, 10, 0, true);
    if (c.business_row) odbc_.row({"0", c.raster});
    if (!c.business_row) {
      odbc_.expect(adds.c_str());
      odbc_.binds({"3", "9", "42", "3", "9"});
      odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
      odbc_.column("image", SQL_INTEGER, 10, 0, true);
      odbc_.row({"7", c.raster});
    }
    int64_t state = -1;
    int32_t raster = -5;
    EXPECT_EQ(DB_registered_table_get_row_state(inst_, stream_, &reg_, 0, nullptr, &l1, &l1, 42, &state, nullptr,
                                                nullptr, &raster),
              0);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(raster, c.raster_id);
  }
  // An ST_Raster value's raster id is read from the value.
  expect_raster_column("196608");
  odbc_.expect(("SELECT 0 ,b.[image].raster_id FROM" + base.substr(base.find(" [gisdb].[EDITOR1].[PARCELS] b"))).c_str());
  odbc_.binds({"3", "9", "42"});
  odbc_.column("c1", SQL_INTEGER, 10, 0, false);
  odbc_.column("raster_id", SQL_INTEGER, 10, 0, true);
  odbc_.row({"0", "14"});
  int64_t state = -1;
  int32_t raster = -5;
  EXPECT_EQ(DB_registered_table_get_row_state(inst_, stream_, &reg_, 0, nullptr, &l1, &l1, 42, &state, nullptr, nullptr,
                                              &raster),
            0);
  EXPECT_EQ(raster, 14);
  rastertest::expect_rastercolumn_rows(
      odbc_, rastertest::select_from() + " WHERE database_name = ? AND owner = ? AND table_name = ?", {});
  odbc_.binds({"GISDB", "EDITOR1", "PARCELS"});
  raster = -5;
  EXPECT_EQ(DB_registered_table_get_row_state(inst_, stream_, &reg_, 0, nullptr, &l1, &l1, 42, &state, nullptr, nullptr,
                                              &raster),
            QO_NO_RASTER_COLUMN);
  EXPECT_EQ(raster, 0);
  EXPECT_EQ(odbc_.faults(), "");
}

// The adds row's raster goes unless the use check (a connection of its own, which still
// sees the row taken back) finds a second row holding it. No raster id, or an ST_Raster
// value (which holds its raster): no check.
TEST_F(MssRasterRows, AddsRowTakenBackWithItsRaster) {
  open_stream();
  const char* take_back = "DELETE FROM [gisdb].[EDITOR1].[a12] WHERE [OBJECTID] = 42 AND VYR_STATE_ID = 8";
  struct Case {
    const char* why;
    std::vector<std::vector<const char*>> users;
    bool deleted;
  } cases[] = {{"only the row taken back holds it", {{"42", "8"}}, true},
               {"its base row holds it too", {{"42", "8"}, {"42", "0"}}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    odbc_.expect(take_back);
    expect_raster_column();
    odbc_.expect(kRasterUse);
    odbc_.binds({"11", "11"});
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    for (const auto& u : c.users) odbc_.row(u);
    if (c.deleted) expect_raster_deleted();
    const size_t at = mark();
    EXPECT_EQ(DB_registered_table_delete_adds_row(stream_, &reg_, 0, 42, 8, -1, nullptr, 11), 0);
    EXPECT_NE(params_since(at).find("1=11;2=11;"), std::string::npos) << params_since(at);
  }
  odbc_.expect(take_back);
  EXPECT_EQ(DB_registered_table_delete_adds_row(stream_, &reg_, 0, 42, 8, -1, nullptr, 0), 0);
  // An ST_Raster value took its raster along with the row.
  odbc_.expect(take_back);
  expect_raster_column("196608");
  EXPECT_EQ(DB_registered_table_delete_adds_row(stream_, &reg_, 0, 42, 8, -1, nullptr, 11), 0);
  // A failing use check is the call's failure; the raster stays.
  odbc_.expect(take_back);
  expect_raster_column();
  odbc_.expect(kRasterUse);
  odbc_.binds({"11", "11"});
  odbc_.fail("42000", 8623, "The query processor ran out of internal resources.");
  EXPECT_EQ(DB_registered_table_delete_adds_row(stream_, &reg_, 0, 42, 8, -1, nullptr, 11), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 8623);
  EXPECT_EQ(odbc_.faults(), "");
}

// Dropping states: the raster ids of their adds rows are logged before the deletes, the
// rasters no row holds go afterwards, then the log. A failing fill sends no delete; a
// failing orphan delete is the call's failure; either way the log goes, the error kept.
TEST_F(MssRasterRows, RastersOfDroppedStatesCleanedUp) {
  open_logs();
  const char* adds = "DELETE FROM [gisdb].[EDITOR1].[a12] WHERE VYR_STATE_ID IN (5,6)";
  const char* deletes = "DELETE FROM [gisdb].[EDITOR1].[d12] WHERE DELETED_AT IN (5,6)";
  expect_raster_log("2147483646", "VYR_STATE_ID IN (5,6)", 2);
  odbc_.expect(adds);
  odbc_.expect(deletes);
  expect_orphan_rasters("2147483646");
  expect_log_deleted();
  const size_t at = mark();
  EXPECT_EQ(DB_registered_table_remove_state_list(inst_, &reg_, u"5,6"), 0);
  EXPECT_NE(params_since(at).find("1=11;"), std::string::npos) << "the unused raster deleted";
  EXPECT_EQ(odbc_.faults(), "");

  expect_raster_log("2147483645", "VYR_STATE_ID IN (5,6)", 0, true);
  expect_log_deleted();
  EXPECT_EQ(DB_registered_table_remove_state_list(inst_, &reg_, u"5,6"), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 8152);
  EXPECT_EQ(odbc_.faults(), "");

  expect_raster_log("2147483644", "VYR_STATE_ID IN (5)", 1);
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[a12] WHERE VYR_STATE_ID IN (5)");
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE DELETED_AT IN (5)");
  expect_orphan_rasters("2147483644", true);
  expect_log_deleted();
  EXPECT_EQ(DB_registered_table_remove_state(inst_, &reg_, 5), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 8623) << "the clean-up's failure, after the log's deletion";
  EXPECT_NE(log_text().find("DB_rastercolumn_delete_orphan_rasters_by_log error -51"), std::string::npos);
  EXPECT_EQ(odbc_.faults(), "");
}

// The stretch from its first removed state up to the high state.
std::string trim_segment() {
  return "SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ? AND "
         "l.lineage_id >= ?";
}
std::string trim_adds() {
  return "UPDATE a SET VYR_STATE_ID = ? FROM [gisdb].[EDITOR1].[a12] a WHERE a.VYR_STATE_ID IN (" + trim_segment() +
         ") AND NOT EXISTS   (SELECT * FROM (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM [gisdb].[EDITOR1].[d12] WHERE  "
         "DELETED_AT IN (" + trim_segment() +
         ")) d   WHERE a.[OBJECTID] = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID)";
}
// A kept copy's mark goes when the stretch replaced the copy.
std::string trim_unpin() {
  return "DELETE m FROM [gisdb].[EDITOR1].[d12] m WHERE m.VYR_STATE_ID = -1 AND m.DELETED_AT IN (" + trim_segment() +
         ") AND EXISTS (SELECT * FROM [gisdb].[EDITOR1].[d12] d WHERE d.VYR_STATE_ID = m.DELETED_AT AND "
         "d.VYR_DELETES_ROW_ID = m.VYR_DELETES_ROW_ID AND d.DELETED_AT IN (" + trim_segment() + "))";
}
std::string trim_outside() {
  return "UPDATE [gisdb].[EDITOR1].[d12] SET DELETED_AT = ? WHERE DELETED_AT IN (" + trim_segment() +
         ") AND VYR_STATE_ID NOT IN (" + trim_segment() + ")";
}

// A trim by the list: the removed states' raster ids are logged in the attempt, after
// its commit the rasters no row holds go (each delete committing), then the log.
// Nothing logged: no orphan delete. A failing fill rolls the attempt back, is not tried
// again and deletes the log; a failing orphan delete is the call's failure.
TEST_F(MssRasterRows, TrimLogsTheRemovedStatesRasters) {
  open_logs();
  const DB_LINEAGE_SUBQUERY k1 = record(3, 9, 4, true), k3 = record(3, 8, 4, false);
  auto attempt = [&](const std::string& data_id, int ids, bool fail_fill) {
    odbc_.expect(trim_adds().c_str());
    odbc_.binds({"9", "3", "9", "4", "3", "9", "4"});
    if (!expect_raster_log(data_id, "VYR_STATE_ID IN (4,8)", ids, fail_fill)) return false;
    odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[a12] WHERE VYR_STATE_ID IN (4,8)");
    odbc_.expect(trim_unpin().c_str());
    odbc_.binds({"3", "9", "4", "3", "9", "4"});
    odbc_.expect(trim_outside().c_str());
    odbc_.binds({"9", "3", "9", "4", "3", "9", "4"});
    odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE DELETED_AT IN (4,8) OR VYR_STATE_ID IN (4,8)");
    return true;
  };
  attempt("2147483646", 2, false);
  expect_orphan_rasters("2147483646");
  expect_log_deleted();
  auto before = odbc_.counts();
  EXPECT_EQ(DB_registered_table_trim_states(inst_, &reg_, 9, 4, 0, u"4,8", &k1, &k1, &k3, &k3, 1), 0);
  EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks);
  EXPECT_GE(odbc_.counts().commits, before.commits + 2) << "the attempt, then the raster's delete";
  EXPECT_EQ(odbc_.faults(), "");

  attempt("2147483645", 0, false);
  expect_log_deleted();
  EXPECT_EQ(DB_registered_table_trim_states(inst_, &reg_, 9, 4, 0, u"4,8", &k1, &k1, &k3, &k3, 1), 0);
  EXPECT_EQ(odbc_.faults(), "");

  attempt("2147483644", 0, true);
  expect_log_deleted();
  before = odbc_.counts();
  EXPECT_EQ(DB_registered_table_trim_states(inst_, &reg_, 9, 4, 0, u"4,8", &k1, &k1, &k3, &k3, 1), QO_DB_IO_ERROR);
  EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks + 1);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 8152);
  EXPECT_NE(log_text().find("DB_registered_table_trim_states, VYR error: -51 DBMS Error: 8152"), std::string::npos)
      << log_text();
  EXPECT_EQ(odbc_.faults(), "");

  attempt("2147483643", 1, false);
  expect_orphan_rasters("2147483643", true);
  expect_log_deleted();
  EXPECT_EQ(DB_registered_table_trim_states(inst_, &reg_, 9, 4, 0, u"4,8", &k1, &k1, &k3, &k3, 1), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 8623) << "the clean-up's failure, after the log's deletion";
  EXPECT_EQ(odbc_.faults(), "");
}

// With the removed-states selections bound the log takes the states that selection
// yields, written from the record's numbers; a deadlocked attempt is tried again with
// the log of the first kept, not filled twice.
TEST_F(MssRasterRows, TrimRetriedKeepsTheFirstAttemptsRasterLog) {
  open_logs();
  const DB_LINEAGE_SUBQUERY k1 = record(3, 9, 4, true), k3 = record(3, 8, 4, true);
  const std::string removed = "SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND "
                              "l.lineage_id <= ? AND l.lineage_id >= ?";
  odbc_.expect(trim_adds().c_str());
  odbc_.binds({"9", "3", "9", "4", "3", "9", "4"});
  expect_raster_column();
  expect_log_made();
  odbc_.expect("INSERT INTO gisdb.vyr.VYR_logpool_4 (logfile_data_id, vyr_row_id) SELECT 2147483646, v.id FROM (SELECT "
               "DISTINCT [image] AS id FROM [gisdb].[EDITOR1].[a12] WHERE ( ( VYR_STATE_ID IN (SELECT l.lineage_id FROM "
               "gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = 3 AND l.lineage_id <= 8 AND l.lineage_id >= 4) ) "
               "AND [image] IS NOT NULL)) v WHERE v.id > 0 AND NOT EXISTS (SELECT 1 FROM gisdb.vyr.VYR_logpool_4 WHERE "
               "logfile_data_id = 2147483646 AND vyr_row_id = v.id)");
  odbc_.row_count(1);
  odbc_.expect(("DELETE FROM [gisdb].[EDITOR1].[a12] WHERE VYR_STATE_ID IN (" + removed + ")").c_str());
  odbc_.binds({"3", "8", "4"});
  odbc_.expect(trim_unpin().c_str());
  odbc_.binds({"3", "9", "4", "3", "9", "4"});
  odbc_.expect(trim_outside().c_str());
  odbc_.binds({"9", "3", "9", "4", "3", "9", "4"});
  odbc_.expect(("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE DELETED_AT IN (" + removed + ") OR VYR_STATE_ID IN (" +
                removed + ")")
                   .c_str());
  odbc_.binds({"3", "8", "4", "3", "8", "4"});
  odbc_.fail("40001", 1205, kDeadlock);
  odbc_.expect(trim_adds().c_str());
  odbc_.binds({"9", "3", "9", "4", "3", "9", "4"});
  odbc_.expect(("DELETE FROM [gisdb].[EDITOR1].[a12] WHERE VYR_STATE_ID IN (" + removed + ")").c_str());
  odbc_.binds({"3", "8", "4"});
  odbc_.expect(trim_unpin().c_str());
  odbc_.binds({"3", "9", "4", "3", "9", "4"});
  odbc_.expect(trim_outside().c_str());
  odbc_.binds({"9", "3", "9", "4", "3", "9", "4"});
  odbc_.expect(("DELETE FROM [gisdb].[EDITOR1].[d12] FROM (" + removed +
                ") SL INNER LOOP JOIN [gisdb].[EDITOR1].[d12] ON SL.lineage_id = DELETED_AT    DELETE FROM "
                "[gisdb].[EDITOR1].[d12] FROM (" + removed +
                ") SL INNER LOOP JOIN [gisdb].[EDITOR1].[d12] ON SL.lineage_id = VYR_STATE_ID")
                   .c_str());
  odbc_.binds({"3", "8", "4", "3", "8", "4"});
  expect_orphan_rasters("2147483646");
  expect_log_deleted();
  EXPECT_EQ(DB_registered_table_trim_states(inst_, &reg_, 9, 4, 0, u"", &k1, &k1, &k3, &k3, 1), 0)
      << log_text();
  EXPECT_EQ(msstest::Waits::list(), std::vector<int32_t>({2000}));
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace raster_rows
