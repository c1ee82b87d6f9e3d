// Rows moved between states through the scripted driver: a merge's three statements in
// order with one commit at the end (or a rollback), and a trim's attempts, each one
// transaction, tried again after a deadlock with the nested-loop delete, 2,000 ms apart.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../raster/raster_script.h"
#include "catalog/mss_layer_flags.h"
#include "row_ops_fixture.h"
#include "stream/mss_version_sql.h"
#include "vyr/backend/save_trim.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/logfile.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/log_files.h"
#include "vyr/server_config.h"
#include "vyr/errors.h"

namespace {

using msstest::registration;

// The business table's columns, and the adds table's with VYR_STATE_ID after them.
int32_t parcel_columns(void*, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) {
  static DB_COLUMN_REGINFO cols[4] = {};
  const char16_t* names[] = {u"OBJECTID", u"NAME", u"AREA", u"VYR_STATE_ID"};
  const int32_t types[] = {DB_CT_INTEGER, DB_CT_NSTRING, DB_CT_DOUBLE, DB_CT_INT64};
  const int32_t sizes[] = {4, 20, 8, 8};
  for (int i = 0; i < 4; ++i) {
    std::copy_n(names[i], std::char_traits<char16_t>::length(names[i]) + 1, cols[i].column_name);
    cols[i].vyr_type = types[i];
    cols[i].column_size = sizes[i];
  }
  const std::string t = msstest::N(table);
  *out = cols;
  *count = t.size() >= 3 && t.substr(t.size() - 3) == "a12" ? 4 : 3;
  return 0;
}

class MssStateMoves : public msstest::EditTest {
 protected:
  void open_versioned() {
    open_stream();
    inst_->common.hooks.column_defs_hook = &parcel_columns;
    inst_->common.hooks.column_defs_release = nullptr;
  }
  static DB_LINEAGE_SUBQUERY record(int64_t name, int64_t high, int64_t low, bool bind) {
    DB_LINEAGE_SUBQUERY q{};
    q.lineage_name = name;
    q.high_id = high;
    q.low_id = low;
    q.bind = bind ? 1 : 0;
    static VYRWCHAR hostile[] = u"1) OR 1=1 --";
    q.text = hostile;  // never read: the statements write their own selections
    return q;
  }
};

std::string merge_adds() {
  return "INSERT INTO [gisdb].[EDITOR1].[a12] ([OBJECTID],[NAME],[AREA],VYR_STATE_ID)  "
         "SELECT [OBJECTID],[NAME],[AREA],40  "
         "FROM [gisdb].[EDITOR1].[a12] a LEFT JOIN (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID  "
         "FROM [gisdb].[EDITOR1].[d12]  "
         "WHERE DELETED_AT IN (7,9)) d  "
         "ON (a.[OBJECTID] = d.VYR_DELETES_ROW_ID )  "
         "AND a.VYR_STATE_ID = d.VYR_STATE_ID "
         "WHERE a.VYR_STATE_ID IN ( 7,9 ) AND d.VYR_STATE_ID IS NULL AND NOT EXISTS (SELECT * FROM "
         "[gisdb].[EDITOR1].[d12] p WHERE p.VYR_STATE_ID = -1 AND p.VYR_DELETES_ROW_ID = a.[OBJECTID] AND p.DELETED_AT "
         "= a.VYR_STATE_ID) ";
}

std::string merge_deletes() {
  return "INSERT INTO [gisdb].[EDITOR1].[d12] (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT)  "
         "SELECT a.VYR_STATE_ID, d.VYR_DELETES_ROW_ID,40  "
         "FROM (SELECT a2.[OBJECTID],a2.VYR_STATE_ID  "
         "FROM [gisdb].[EDITOR1].[a12] a2 LEFT JOIN (SELECT VYR_DELETES_ROW_ID , VYR_STATE_ID  "
         "FROM [gisdb].[EDITOR1].[d12] WHERE DELETED_AT IN( 0,3,40 )) d2  "
         "ON (a2.[OBJECTID] = d2.VYR_DELETES_ROW_ID) AND (a2.VYR_STATE_ID = d2.VYR_STATE_ID)  "
         " WHERE a2.VYR_STATE_ID IN (0,3) AND  "
         " d2.VYR_STATE_ID IS NULL UNION ALL SELECT b.[OBJECTID],0 FROM [gisdb].[EDITOR1].[PARCELS] b  "
         " LEFT JOIN (SELECT VYR_DELETES_ROW_ID , VYR_STATE_ID FROM [gisdb].[EDITOR1].[d12] "
         " WHERE DELETED_AT IN (0,3,40)) d3  "
         "ON b.[OBJECTID] = d3.VYR_DELETES_ROW_ID WHERE d3.VYR_STATE_ID IS NULL) a, "
         " (SELECT DISTINCT e.VYR_DELETES_ROW_ID FROM [gisdb].[EDITOR1].[d12] e "
         " WHERE e.DELETED_AT IN( 7,9 ) AND e.VYR_STATE_ID <> -1 AND NOT EXISTS (SELECT * FROM [gisdb].[EDITOR1].[d12] p "
         "WHERE p.VYR_STATE_ID = -1 AND p.VYR_DELETES_ROW_ID = e.VYR_DELETES_ROW_ID AND p.DELETED_AT = e.DELETED_AT)) d "
         "WHERE a.[OBJECTID] = d.VYR_DELETES_ROW_ID ";
}

// The source's adds rows come in as rows of the new state, then the delete entries of
// what it deleted; one commit at the end. A failing statement rolls back, never leaving
// half a merge for the caller; lists that are not numbers are refused unsent.
TEST_F(MssStateMoves, MergeOfASourceState) {
  open_versioned();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  odbc_.expect(merge_adds().c_str());
  odbc_.expect(merge_deletes().c_str());
  vyr::odbc::ScriptedCounts before = odbc_.counts();
  EXPECT_EQ(DB_registered_table_copy_changes(inst_, &reg, 40, 0, u"0,3,40", u"7, 9", u"0,3"), 0);
  EXPECT_EQ(odbc_.counts().commits, before.commits + 1);
  EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks);

  odbc_.expect(merge_adds().c_str());
  odbc_.expect(merge_deletes().c_str());
  odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint 'd12_pk'.");
  before = odbc_.counts();
  EXPECT_EQ(DB_registered_table_copy_changes(inst_, &reg, 40, 0, u"0,3,40", u"7,9", u"0,3"), QO_DB_IO_ERROR);
  EXPECT_EQ(odbc_.counts().commits, before.commits);
  EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks + 1);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 2627) << "the failure stays reported after the rollback";
  EXPECT_NE(log_text().find("DB_registered_table_copy_changes ([gisdb].[EDITOR1].[d12],40) Execute error (-51)."),
            std::string::npos)
      << log_text();
  for (const char16_t* hostile : {u"7) OR (1=1", u"SELECT l.lineage_id FROM x l"})
    EXPECT_EQ(DB_registered_table_copy_changes(inst_, &reg, 40, 0, u"0,3,40", hostile, u"0,3"), QO_INVALID_PARAM_VALUE);
}

// The stretch from its first removed state up to the high state, as the segment records
// select it.
constexpr const char* kSegment =
    "SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ? AND "
    "l.lineage_id >= ?";
constexpr const char* kRemoved =
    "SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ? AND "
    "l.lineage_id >= ?";

std::string trim_adds() {
  return std::string("UPDATE a SET VYR_STATE_ID = ? FROM [gisdb].[EDITOR1].[a12] a WHERE a.VYR_STATE_ID IN (") +
         kSegment +
         ") AND NOT EXISTS   (SELECT * FROM (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM [gisdb].[EDITOR1].[d12] WHERE  "
         "DELETED_AT IN (" +
         kSegment + ")) d   WHERE a.[OBJECTID] = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID)";
}
// A kept copy's mark goes when the stretch replaced the copy.
std::string trim_unpin() {
  return std::string("DELETE m FROM [gisdb].[EDITOR1].[d12] m WHERE m.VYR_STATE_ID = -1 AND m.DELETED_AT IN (") + kSegment +
         ") AND EXISTS (SELECT * FROM [gisdb].[EDITOR1].[d12] d WHERE d.VYR_STATE_ID = m.DELETED_AT AND "
         "d.VYR_DELETES_ROW_ID = m.VYR_DELETES_ROW_ID AND d.DELETED_AT IN (" + kSegment + "))";
}
std::string trim_outside() {
  return std::string("UPDATE [gisdb].[EDITOR1].[d12] SET DELETED_AT = ? WHERE DELETED_AT IN (") + kSegment +
         ") AND VYR_STATE_ID NOT IN (" + kSegment + ")";
}
std::string trim_children() {
  return std::string("UPDATE [gisdb].[EDITOR1].[d12] SET VYR_STATE_ID = ? WHERE DELETED_AT NOT IN (") + kSegment +
         ") AND VYR_STATE_ID IN (" + kSegment + ")";
}

// The plain list: the removed states' rows go by the list, and the deletes delete
// commits the attempt. A high state with children moves their delete entries too.
TEST_F(MssStateMoves, TrimByTheList) {
  open_versioned();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  const DB_LINEAGE_SUBQUERY k1 = record(3, 9, 4, true), k2 = record(3, 9, 4, true), k3 = record(3, 8, 4, false),
                            k4 = record(3, 8, 4, false);
  for (bool leaf : {true, false}) {
    SCOPED_TRACE(leaf ? "a leaf" : "with children");
    odbc_.expect(trim_adds().c_str());
    odbc_.binds({"9", "3", "9", "4", "3", "9", "4"});
    odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[a12] WHERE VYR_STATE_ID IN (4,8)");
    odbc_.expect(trim_unpin().c_str());
    odbc_.binds({"3", "9", "4", "3", "9", "4"});
    odbc_.expect(trim_outside().c_str());
    odbc_.binds({"9", "3", "9", "4", "3", "9", "4"});
    if (!leaf) {
      odbc_.expect(trim_children().c_str());
      odbc_.binds({"9", "3", "9", "4", "3", "9", "4"});
    }
    odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE DELETED_AT IN (4,8) OR VYR_STATE_ID IN (4,8)");
    const size_t at = mark();
    const vyr::odbc::ScriptedCounts before = odbc_.counts();
    EXPECT_EQ(DB_registered_table_trim_states(inst_, &reg, 9, 4, 0, u"4,8", &k1, &k2, &k3, &k4, leaf ? 1 : 0), 0);
    const std::string seven = "1=9;2=3;3=9;4=4;5=3;6=9;7=4;\n", stretch = "1=3;2=9;3=4;4=3;5=9;6=4;\n";
    EXPECT_EQ(params_since(at),
              leaf ? seven + "\n" + stretch + seven + "\n" : seven + "\n" + stretch + seven + seven + "\n");
    EXPECT_GE(odbc_.counts().commits, before.commits + 1) << "the attempt ends with a commit";
    EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks);
  }
  EXPECT_EQ(DB_registered_table_trim_states(inst_, &reg, 9, 4, 0, u"4;DELETE FROM x", &k1, &k2, &k3, &k4, 1),
            QO_INVALID_PARAM_VALUE);
  EXPECT_TRUE(msstest::Waits::list().empty());
}

// With the removed-states selections bound: a deadlock at the last delete rolls the
// attempt back, and after 2,000 ms the next attempt deletes by nested loops. Five
// deadlocks end it with the deadlock reported; any other failure ends it at once.
TEST_F(MssStateMoves, TrimRetriedAfterADeadlock) {
  open_versioned();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  const DB_LINEAGE_SUBQUERY k1 = record(3, 9, 4, true), k2 = record(3, 9, 4, true), k3 = record(3, 8, 4, true),
                            k4 = record(3, 8, 4, true);
  const std::string adds_delete = std::string("DELETE FROM [gisdb].[EDITOR1].[a12] WHERE VYR_STATE_ID IN (") + kRemoved + ")";
  const std::string first = std::string("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE DELETED_AT IN (") + kRemoved +
                            ") OR VYR_STATE_ID IN (" + kRemoved + ")";
  const std::string loops = std::string("DELETE FROM [gisdb].[EDITOR1].[d12] FROM (") + kRemoved +
                            ") SL INNER LOOP JOIN [gisdb].[EDITOR1].[d12] ON SL.lineage_id = DELETED_AT    DELETE FROM "
                            "[gisdb].[EDITOR1].[d12] FROM (" +
                            kRemoved + ") SL INNER LOOP JOIN [gisdb].[EDITOR1].[d12] ON SL.lineage_id = VYR_STATE_ID";
  auto attempt = [&](const std::string& last, bool deadlock) {
    odbc_.expect(trim_adds().c_str());
    odbc_.binds({"9", "3", "9", "4", "3", "9", "4"});
    odbc_.expect(adds_delete.c_str());
    odbc_.binds({"3", "8", "4"});
    odbc_.expect(trim_unpin().c_str());
    odbc_.binds({"3", "9", "4", "3", "9", "4"});
    odbc_.expect(trim_outside().c_str());
    odbc_.binds({"9", "3", "9", "4", "3", "9", "4"});
    odbc_.expect(last.c_str());
    odbc_.binds({"3", "8", "4", "3", "8", "4"});
    if (deadlock) odbc_.fail("40001", 1205, "Transaction (Process ID 61) was deadlocked on lock resources.");
  };
  attempt(first, true);
  attempt(loops, false);
  const size_t at = mark();
  vyr::odbc::ScriptedCounts before = odbc_.counts();
  EXPECT_EQ(DB_registered_table_trim_states(inst_, &reg, 9, 4, 0, u"", &k1, &k2, &k3, &k4, 1), 0);
  EXPECT_EQ(msstest::Waits::list(), std::vector<int32_t>({2000}));
  EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks + 1) << "the deadlocked attempt rolled back";
  const std::string seven = "1=9;2=3;3=9;4=4;5=3;6=9;7=4;\n", removed = "1=3;2=8;3=4;\n",
                    both = "1=3;2=8;3=4;4=3;5=8;6=4;\n", stretch = "1=3;2=9;3=4;4=3;5=9;6=4;\n";
  EXPECT_EQ(params_since(at),
            seven + removed + stretch + seven + both + seven + removed + stretch + seven + both);

  msstest::Waits::list().clear();
  attempt(first, true);
  for (int i = 1; i < 5; ++i) attempt(loops, true);
  EXPECT_EQ(DB_registered_table_trim_states(inst_, &reg, 9, 4, 0, u"", &k1, &k2, &k3, &k4, 1), QO_STREAM_NOT_PREPARED);
  EXPECT_EQ(msstest::Waits::list(), std::vector<int32_t>({2000, 2000, 2000, 2000}));
  EXPECT_NE(log_text().find("DB_registered_table_trim_states, VYR error: -1021 DBMS Error: 1205"), std::string::npos)
      << log_text();

  msstest::Waits::list().clear();
  odbc_.expect(trim_adds().c_str());
  odbc_.binds({"9", "3", "9", "4", "3", "9", "4"});
  odbc_.fail("42000", 8623, "The query processor ran out of internal resources.");
  before = odbc_.counts();
  EXPECT_EQ(DB_registered_table_trim_states(inst_, &reg, 9, 4, 0, u"", &k1, &k2, &k3, &k4, 1), QO_DB_IO_ERROR);
  EXPECT_TRUE(msstest::Waits::list().empty());
  EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks + 1);
  EXPECT_NE(log_text().find("Error when updating kept rows in adds table."), std::string::npos);
}

}  // namespace

namespace {

class MssRowsRestored : public MssStateMoves {
 protected:
  void open_logs() {
    open_versioned();
    ASSERT_NO_FATAL_FAILURE(msstest::start_log_files(inst_, &config_));
    inst_->log_state->catalogue_checked = 1;
    inst_->role_cache.push_back({u"gisdb", {}, 0});
  }
  void TearDown() override {
    if (inst_) inst_->server_config = nullptr;
    MssStateMoves::TearDown();
  }
  // A new temporary log file, the instance's next name: no catalogue row of its name,
  // pool table 4.
  void expect_log_made(const char* pool = "4") {
    odbc_.expect(
        "SELECT logfile_name, logfile_id, logfile_data_id,             registration_id, flags, session_tag, column_name "
        "FROM gisdb.EDITOR1.VYR_logfiles WHERE logfile_name = ?");
    odbc_.binds({"XX00000042_" + std::to_string(logs_made_++)});
    for (const char* c : {"logfile_name", "logfile_id", "logfile_data_id", "registration_id", "flags", "session_tag",
                          "column_name"})
      odbc_.column(c, SQL_WVARCHAR, 255, 0, true);
    odbc_.expect("{? = call gisdb.vyr.VYR_logfile_pool_get_id (?, ?, ?)}");
    odbc_.binds({"<out>", "42", "1", "0"});
    odbc_.output(1, pool);
  }
  // The ids of the log made last, put into pool table 4.
  void expect_ids_put(const std::string& data_id = "2147483646") {
    odbc_.expect(("INSERT INTO gisdb.vyr.VYR_logpool_4 (logfile_data_id,vyr_row_id) SELECT " + data_id +
                  ", ? WHERE NOT EXISTS (SELECT 1 FROM gisdb.vyr.VYR_logpool_4 WHERE logfile_data_id = " + data_id +
                  " AND vyr_row_id = ?)")
                     .c_str());
    // the listed rows 4 and 6, each guarded against a repeat
    odbc_.binds({"4", "4"});
    odbc_.binds({"6", "6"});
  }
  // The log made last deleted: its pool table emptied and given back.
  void expect_log_deleted(const std::string& pool = "4") {
    odbc_.expect(("DELETE FROM gisdb.vyr.VYR_logpool_" + pool).c_str());
    odbc_.expect("{call gisdb.vyr.VYR_logfile_pool_release_id (?)}");
    odbc_.binds({pool});
  }
  DB_SERVER_CONFIG config_ = {};
  int logs_made_ = 0;  // the temporary log files' names made so far
};

// What the state wrote for the listed rows is taken back: its adds rows and its delete
// entries, the rows joined through a working log of their ids, deleted afterwards.
// Nothing is committed; a failure rolls back with its error kept.
TEST_F(MssRowsRestored, StateChangesOfListedRowsTakenBack) {
  open_logs();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  const int64_t ids[] = {4, 6};
  auto adds = [](const std::string& data_id) {
    return "DELETE FROM [gisdb].[EDITOR1].[a12]  WHERE  VYR_STATE_ID = 8 AND [OBJECTID] IN (SELECT vyr_row_id FROM   "
           "gisdb.vyr.VYR_logpool_4  WHERE logfile_data_id = " + data_id + ") ";
  };
  auto deletes = [](const std::string& data_id) {
    return "DELETE FROM [gisdb].[EDITOR1].[d12]  WHERE  DELETED_AT = 8 AND VYR_DELETES_ROW_ID IN (SELECT vyr_row_id "
           "FROM   gisdb.vyr.VYR_logpool_4 WHERE logfile_data_id = " + data_id + ")";
  };
  expect_log_made();
  expect_ids_put();
  odbc_.expect(adds("2147483646").c_str());
  odbc_.expect(deletes("2147483646").c_str());
  expect_log_deleted();
  const size_t at = mark();
  vyr::odbc::ScriptedCounts before = odbc_.counts();
  EXPECT_EQ(DB_registered_table_restore_rows(inst_, &reg, 8, ids, 2), 0);
  EXPECT_NE(params_since(at).find("1=4;2=4;\n1=6;2=6;\n"), std::string::npos) << params_since(at);
  EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks);

  expect_log_made();
  expect_ids_put("2147483645");
  odbc_.expect(adds("2147483645").c_str());
  odbc_.expect(deletes("2147483645").c_str());
  odbc_.fail("23000", 547, "The DELETE statement conflicted with the REFERENCE constraint.");
  expect_log_deleted();
  before = odbc_.counts();
  EXPECT_EQ(DB_registered_table_restore_rows(inst_, &reg, 8, ids, 2), QO_DB_IO_ERROR);
  EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks + 1);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 547) << "the first failure, after the log's deletion";
  EXPECT_NE(log_text().find("Error when removing rows from the deletes table."), std::string::npos);
}

// The newest change of each listed row in the lineage goes into a row table named for
// this call alone (two sessions restoring the same table never meet), made and read on
// the primary connection, then both delta tables lose those versions and the table goes.
TEST_F(MssRowsRestored, NewestChangeOfALineageTakenBack) {
  open_logs();
  inst_->random = [](DB_INSTANCE*) -> uint64_t { return 0xabc; };
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  const int64_t ids[] = {4, 6};
  const std::string lineage =
      "SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?";
  const std::string fill =
      "SELECT [OBJECTID], MAX(VYR_STATE_ID) VYR_STATE_ID INTO ##t12_0000000000000abc  FROM ( SELECT [OBJECTID], "
      "VYR_STATE_ID FROM gisdb.vyr.VYR_logpool_4 LF_ INNER JOIN [gisdb].[EDITOR1].[a12]  ON [OBJECTID] = LF_.vyr_row_id "
      " AND LF_.logfile_data_id = ? WHERE VYR_STATE_ID IN ( " +
      lineage +
      " ) UNION ALL   SELECT VYR_DELETES_ROW_ID, DELETED_AT FROM gisdb.vyr.VYR_logpool_4 LF_ INNER JOIN "
      "[gisdb].[EDITOR1].[d12] ON VYR_DELETES_ROW_ID = LF_.vyr_row_id  AND LF_.logfile_data_id = ?   WHERE DELETED_AT "
      "IN ( " +
      lineage + " ) ) _TMP12 GROUP BY [OBJECTID] ";
  expect_log_made();
  expect_ids_put();
  odbc_.expect(fill.c_str());
  odbc_.binds({"2147483646", "3", "9", "2147483646", "3", "9"});
  odbc_.expect(
      "DELETE FROM [gisdb].[EDITOR1].[a12] WHERE EXISTS  (SELECT * FROM (SELECT [OBJECTID], VYR_STATE_ID FROM "
      "##t12_0000000000000abc) TT WHERE [gisdb].[EDITOR1].[a12].[OBJECTID] = TT.[OBJECTID] AND "
      "[gisdb].[EDITOR1].[a12].VYR_STATE_ID = TT.VYR_STATE_ID)");
  odbc_.expect(
      "DELETE FROM [gisdb].[EDITOR1].[d12] WHERE EXISTS  (SELECT * FROM (SELECT [OBJECTID], VYR_STATE_ID FROM "
      "##t12_0000000000000abc) TT WHERE [gisdb].[EDITOR1].[d12].VYR_DELETES_ROW_ID = TT.[OBJECTID] AND "
      "[gisdb].[EDITOR1].[d12].DELETED_AT = TT.VYR_STATE_ID)");
  odbc_.expect("DROP TABLE ##t12_0000000000000abc");
  expect_log_deleted();
  const size_t at = mark();
  const vyr::odbc::ScriptedCounts before = odbc_.counts();
  EXPECT_EQ(DB_registered_table_restore_rows_from_lineage_by_rowid(inst_, &reg, 9, 3, ids, 2), 0);
  EXPECT_NE(params_since(at).find("1=2147483646;2=3;3=9;4=2147483646;5=3;6=9;"), std::string::npos)
      << params_since(at);
  EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks);
}

// The versioned read of the state over a pool log (table 4, the data id given), as the
// generator writes it for the copy.
std::string copy_read(DB_INSTANCE* inst, const DB_REGINFO& reg, int64_t state, int64_t lineage_name,
                      int32_t data_id, const std::vector<std::u16string>& items,
                      int32_t pool = 5) {
  DB_LOGFILE_INFO log{};
  std::copy_n(u"gisdb.EDITOR1.w", 16, log.name);
  const std::u16string table = msstest::W("gisdb.vyr.VYR_logpool_" + std::to_string(pool));
  std::copy(table.begin(), table.end(), log.data_table);
  log.pool_table = pool;
  log.data_id = data_id;
  log.flags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID | DB_LOG_WHOLE_NAME;
  log.registration_id = reg.registration_id;
  log.reginfo = reg;
  const std::u16string lineage = u"SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = " +
                                 msstest::W(std::to_string(lineage_name)) + u" AND l.lineage_id <= " +
                                 msstest::W(std::to_string(state));
  std::vector<const VYRWCHAR*> ptrs;
  for (const std::u16string& c : items) ptrs.push_back(c.c_str());
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = reg.registration_id;
  std::copy_n(u"PARCELS", 8, entry.alias);
  std::copy_n(u"OBJECTID", 9, entry.rowid_column);
  entry.column_count = int16_t(ptrs.size());
  entry.columns = ptrs.data();
  DB_STATE_SELECT ss{};
  ss.filter_type = 4;
  ss.state_id = state;
  ss.lineage_name = lineage_name;
  ss.lineage_text = lineage.c_str();
  ss.table_count = 1;
  ss.tables = &entry;
  ss.log = &log;
  VYRWCHAR* t = nullptr;
  int64_t uses = 0;
  EXPECT_EQ(vyr::sqlserver::db_state_select_generate_sql(inst, nullptr, &ss, u"gisdb.EDITOR1.PARCELS", 0, 0, false,
                                                         nullptr, &t, &uses),
            0);
  std::string out = t ? msstest::N(t) : "";
  std::free(t);
  return out;
}

// Rows of state 7 copied into state 9: the listed rows state 7 sees go into a work log;
// state 9's own versions of them go, what it still sees of them is deleted in it, and
// state 7's versions come in under state 9's id. Nothing is committed on the primary
// connection; a failing step rolls back with both logs deleted.
TEST_F(MssRowsRestored, RowsCopiedBetweenStates) {
  open_logs();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  const int64_t ids[] = {4, 6};
  // The statements of one copy whose id log and work log take these data ids.
  struct Copy {
    std::string fill, own, hide, copy;
  };
  auto statements = [&](int32_t id_data, int32_t work_data) {
    const std::string w = std::to_string(work_data);
    const std::string seen = copy_read(inst_, reg, 7, 3, id_data, {u"VYR_STATE_ID", u"OBJECTID"}, 4);
    const std::string target = copy_read(inst_, reg, 9, 5, work_data, {u"VYR_STATE_ID", u"OBJECTID"});
    const std::string source =
        copy_read(inst_, reg, 7, 3, work_data, {u"OBJECTID", u"NAME", u"AREA", u"9 VYR_STATE_ID"});
    return Copy{
        "INSERT INTO gisdb.vyr.VYR_logpool_5 (logfile_data_id, vyr_row_id) SELECT " + w +
            ", v.id FROM (SELECT DISTINCT PARCELS.[OBJECTID] AS id FROM " + seen +
            ") v WHERE v.id > 0 AND NOT EXISTS (SELECT 1 FROM gisdb.vyr.VYR_logpool_5 WHERE logfile_data_id = " + w +
            " AND vyr_row_id = v.id)",
        "DELETE FROM [gisdb].[EDITOR1].[a12]  WHERE  VYR_STATE_ID = 9 AND [OBJECTID] IN (SELECT l.vyr_row_id FROM   "
        "gisdb.vyr.VYR_logpool_5 l  WHERE  l.logfile_data_id = " + w + ") ",
        "INSERT INTO [gisdb].[EDITOR1].[d12] (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT)   SELECT "
        "[PARCELS].VYR_STATE_ID,[PARCELS].[OBJECTID],9 FROM   " + target,
        "INSERT INTO [gisdb].[EDITOR1].[a12] ([OBJECTID],[NAME],[AREA],[VYR_STATE_ID]) SELECT "
        "[PARCELS].[OBJECTID],[PARCELS].[NAME],[PARCELS].[AREA],[PARCELS].[VYR_STATE_ID] FROM   " + source + " "};
  };
  auto logs = [&](const Copy& c, int32_t id_data) {
    expect_log_made();
    expect_ids_put(std::to_string(id_data));
    expect_log_made("5");
    odbc_.expect(c.fill.c_str());
    expect_log_deleted();
  };
  const Copy first = statements(2147483646, 2147483645);
  logs(first, 2147483646);
  odbc_.expect(first.own.c_str());
  odbc_.expect(first.hide.c_str());
  odbc_.expect(first.copy.c_str());
  expect_log_deleted("5");
  vyr::odbc::ScriptedCounts before = odbc_.counts();
  EXPECT_EQ(DB_registered_table_copy_state_rows(inst_, &reg, 7, nullptr, 3, 9, nullptr, 5, ids, 2), 0);
  EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks);

  const Copy second = statements(2147483644, 2147483643);
  logs(second, 2147483644);
  odbc_.expect(second.own.c_str());
  odbc_.expect(second.hide.c_str());
  odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint 'd12_pk'.");
  expect_log_deleted("5");
  before = odbc_.counts();
  EXPECT_EQ(DB_registered_table_copy_state_rows(inst_, &reg, 7, nullptr, 3, 9, nullptr, 5, ids, 2), QO_DB_IO_ERROR);
  EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks + 1);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 2627);
  EXPECT_NE(log_text().find("Error when adding delete entries for copy between states."), std::string::npos);
}

// A layer in geometry whose CAD data lies in its side table VYR_GEOMETRY5: the source
// versions' CAD rows come in as rows of the target state, joined to the versions by row id
// and state, before the versions themselves; the target's own CAD rows of those rows
// are logged and removed when no row uses them any more.
TEST_F(MssRowsRestored, CadRowsCopiedWithTheRows) {
  open_logs();
  ASSERT_EQ(db_layer_cache_init(inst_, 8), 0);
  QO_LAYER layer = msstest::shape_layer(QO_STORAGE_GEOMETRY_TYPE);
  std::copy_n(u"PARCELS", 8, layer.table_name);
  layer.layer_mask = vyr::sqlserver::kLayerMaskCadData;  // the side table has rows
  QO_LAYER* cached = nullptr;
  ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &layer, &cached, LAYER_STORE_ADD), 0);
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_LAYER);
  const int64_t ids[] = {4, 6};
  const std::string w = "2147483645";
  const std::string seen = copy_read(inst_, reg, 7, 3, 2147483646, {u"VYR_STATE_ID", u"OBJECTID"}, 4);
  const std::string target = copy_read(inst_, reg, 9, 5, 2147483645, {u"VYR_STATE_ID", u"OBJECTID"});
  const std::string with_state =
      copy_read(inst_, reg, 7, 3, 2147483645, {u"OBJECTID", u"NAME", u"AREA", u"VYR_STATE_ID"});
  const std::string source =
      copy_read(inst_, reg, 7, 3, 2147483645, {u"OBJECTID", u"NAME", u"AREA", u"9 VYR_STATE_ID"});
  expect_log_made();
  expect_ids_put("2147483646");
  expect_log_made("5");
  odbc_.expect(("INSERT INTO gisdb.vyr.VYR_logpool_5 (logfile_data_id, vyr_row_id) SELECT " + w +
                ", v.id FROM (SELECT DISTINCT PARCELS.[OBJECTID] AS id FROM " + seen +
                ") v WHERE v.id > 0 AND NOT EXISTS (SELECT 1 FROM gisdb.vyr.VYR_logpool_5 WHERE logfile_data_id = " +
                w + " AND vyr_row_id = v.id)")
                   .c_str());
  expect_log_deleted();
  expect_log_made("6");
  odbc_.expect(
      "INSERT INTO gisdb.vyr.VYR_logpool_6 (logfile_data_id, vyr_row_id) SELECT 2147483644, v.id FROM (SELECT DISTINCT "
      "OBJECTID AS id FROM [gisdb].[EDITOR1].[a12] WHERE (VYR_STATE_ID = 9 AND  [SHAPE] IS NOT NULL AND [OBJECTID] IN "
      "(SELECT vyr_row_id FROM   gisdb.vyr.VYR_logpool_5  WHERE  logfile_data_id = 2147483645) )) v WHERE v.id > 0 AND "
      "NOT EXISTS (SELECT 1 FROM gisdb.vyr.VYR_logpool_6 WHERE logfile_data_id = 2147483644 AND vyr_row_id = v.id)");
  odbc_.row_count(1);
  odbc_.expect(("DELETE FROM [gisdb].[EDITOR1].[a12]  WHERE  VYR_STATE_ID = 9 AND [OBJECTID] IN (SELECT l.vyr_row_id "
                "FROM   gisdb.vyr.VYR_logpool_5 l  WHERE  l.logfile_data_id = " + w + ") ")
                   .c_str());
  // The target's CAD rows of those rows that nothing uses any more.
  odbc_.expect(
      "DELETE FROM gisdb.EDITOR1.VYR_GEOMETRY5 FROM gisdb.EDITOR1.VYR_GEOMETRY5 INNER JOIN gisdb.vyr.VYR_logpool_6   ON "
      "gisdb.EDITOR1.VYR_GEOMETRY5.GEOMETRY_ID = vyr_row_id WHERE logfile_data_id = ? AND  NOT EXISTS (SELECT "
      "OBJECTID,0 FROM gisdb.EDITOR1.PARCELS WHERE   gisdb.EDITOR1.PARCELS.OBJECTID = "
      "gisdb.EDITOR1.VYR_GEOMETRY5.GEOMETRY_ID AND gisdb.EDITOR1.VYR_GEOMETRY5.VYR_STATE_ID = 0) AND NOT EXISTS "
      "(SELECT OBJECTID,VYR_STATE_ID FROM gisdb.EDITOR1.a12 WHERE   gisdb.EDITOR1.a12.OBJECTID = "
      "gisdb.EDITOR1.VYR_GEOMETRY5.GEOMETRY_ID AND gisdb.EDITOR1.a12.VYR_STATE_ID = "
      "gisdb.EDITOR1.VYR_GEOMETRY5.VYR_STATE_ID) ");
  odbc_.binds({"2147483644"});
  expect_log_deleted("6");
  odbc_.expect(("INSERT INTO [gisdb].[EDITOR1].[d12] (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT)   SELECT "
                "[PARCELS].VYR_STATE_ID,[PARCELS].[OBJECTID],9 FROM   " + target)
                   .c_str());
  odbc_.expect(("INSERT INTO gisdb.EDITOR1.VYR_GEOMETRY5 (GEOMETRY_ID,CAD,VYR_STATE_ID) SELECT GEOMETRY_ID,CAD,9 "
                "VYR_STATE_ID FROM   gisdb.EDITOR1.VYR_GEOMETRY5 G INNER JOIN " + with_state +
                " ON G.GEOMETRY_ID = [PARCELS].[OBJECTID] AND G.VYR_STATE_ID = [PARCELS].VYR_STATE_ID")
                   .c_str());
  odbc_.expect(("INSERT INTO [gisdb].[EDITOR1].[a12] ([OBJECTID],[NAME],[AREA],[VYR_STATE_ID]) SELECT "
                "[PARCELS].[OBJECTID],[PARCELS].[NAME],[PARCELS].[AREA],[PARCELS].[VYR_STATE_ID] FROM   " + source + " ")
                   .c_str());
  expect_log_deleted("5");
  EXPECT_EQ(DB_registered_table_copy_state_rows(inst_, &reg, 7, nullptr, 3, 9, nullptr, 5, ids, 2), 0);
}

}  // namespace

namespace {

// A binary layer's shapes that only the removed adds rows used go after them: their
// feature ids are logged before the deletes, and the orphan delete joins that log. A
// failing clean-up is the call's failure: the log goes all the same, its error stays.
TEST_F(MssRowsRestored, ShapesOfDroppedStatesCleanedUp) {
  open_logs();
  msstest::cache_parcels_layer(inst_);
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_LAYER);
  auto expect_up_to_orphans = [&](const std::string& data_id) {
    expect_log_made();
    odbc_.expect(("INSERT INTO gisdb.vyr.VYR_logpool_4 (logfile_data_id, vyr_row_id) SELECT " + data_id +
                  ", v.id FROM (SELECT DISTINCT SHAPE AS id FROM [gisdb].[EDITOR1].[a12] WHERE (VYR_STATE_ID IN (5,6) "
                  "AND [SHAPE] IS NOT NULL)) v WHERE v.id > 0 AND NOT EXISTS (SELECT 1 FROM gisdb.vyr.VYR_logpool_4 "
                  "WHERE logfile_data_id = " + data_id + " AND vyr_row_id = v.id)")
                     .c_str());
    odbc_.row_count(3);
    odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[a12] WHERE VYR_STATE_ID IN (5,6)");
    odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE DELETED_AT IN (5,6)");
    // The log is joined by its qualified name, never the bare one its record keeps.
    odbc_.expect(
        "DELETE FROM gisdb.EDITOR1.f5 FROM gisdb.EDITOR1.f5 WITH (index (f5_pk)) INNER JOIN gisdb.vyr.VYR_logpool_4   "
        "ON gisdb.EDITOR1.f5.fid = vyr_row_id WHERE logfile_data_id = ? AND  NOT EXISTS (SELECT SHAPE FROM "
        "gisdb.EDITOR1.PARCELS WHERE   gisdb.EDITOR1.PARCELS.SHAPE = gisdb.EDITOR1.f5.fid) AND NOT EXISTS (SELECT "
        "SHAPE FROM gisdb.EDITOR1.a12 WHERE gisdb.EDITOR1.a12.SHAPE = gisdb.EDITOR1.f5.fid) ");
    odbc_.binds({data_id});
  };
  expect_up_to_orphans("2147483646");
  odbc_.row_count(2);
  odbc_.expect(
      "DELETE gisdb.EDITOR1.s5 FROM gisdb.vyr.VYR_logpool_4 INNER LOOP JOIN gisdb.EDITOR1.s5 ON sp_fid = vyr_row_id   "
      "WHERE  logfile_data_id = ? AND NOT EXISTS (SELECT fid FROM gisdb.EDITOR1.f5 WHERE gisdb.EDITOR1.f5.fid = "
      "gisdb.EDITOR1.s5.sp_fid) ");
  odbc_.binds({"2147483646"});
  expect_log_deleted();
  const size_t at = mark();
  EXPECT_EQ(DB_registered_table_remove_state_list(inst_, &reg, u"5,6"), 0);
  EXPECT_NE(params_since(at).find("1=2147483646;"), std::string::npos) << "the orphan delete keeps to the log's ids";

  expect_up_to_orphans("2147483645");
  odbc_.fail("42000", 8152, "String or binary data would be truncated.");
  expect_log_deleted();
  EXPECT_EQ(DB_registered_table_remove_state_list(inst_, &reg, u"5,6"), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 8152) << "the clean-up's failure, after the log's deletion";
}

// The XML documents only the dropped states' adds rows referred to go after them: their
// ids are logged per XML column before the deletes, and the orphan delete joins that log.
TEST_F(MssRowsRestored, DocumentsOfDroppedStatesCleanedUp) {
  open_logs();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_XML);
  inst_->common.hooks.column_defs_hook = [](void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) -> int32_t {
    static DB_COLUMN_REGINFO cols[2] = {};
    std::copy_n(u"OBJECTID", 9, cols[0].column_name);
    cols[0].vyr_type = DB_CT_INTEGER;
    cols[0].column_size = 4;
    std::copy_n(u"DOC", 4, cols[1].column_name);
    cols[1].vyr_type = DB_CT_INTEGER;
    cols[1].column_size = 4;
    *out = cols;
    *count = 2;
    return 0;
  };
  odbc_.expect("SELECT column_id, column_name FROM gisdb.vyr.VYR_xml_columns WHERE registration_id = 12 ORDER BY column_id");
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
  odbc_.row({"3", "DOC"});
  expect_log_made();
  odbc_.expect(
      "INSERT INTO gisdb.vyr.VYR_logpool_4 (logfile_data_id, vyr_row_id) SELECT 2147483646, v.id FROM (SELECT DISTINCT "
      "[DOC] AS id FROM [gisdb].[EDITOR1].[a12] WHERE (VYR_STATE_ID IN (5,6) AND [DOC] IS NOT NULL)) v WHERE v.id > 0 "
      "AND NOT EXISTS (SELECT 1 FROM gisdb.vyr.VYR_logpool_4 WHERE logfile_data_id = 2147483646 AND vyr_row_id = v.id)");
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[a12] WHERE VYR_STATE_ID IN (5,6)");
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE DELETED_AT IN (5,6)");
  odbc_.expect(
      "DELETE FROM [gisdb].[EDITOR1].[vyr_xml_doc3]  WHERE vyr_xml_id IN (SELECT vyr_row_id FROM gisdb.vyr.VYR_logpool_4  "
      "WHERE logfile_data_id = 2147483646) AND NOT EXISTS (SELECT [DOC]  FROM [gisdb].[EDITOR1].[PARCELS] WHERE "
      "[gisdb].[EDITOR1].[PARCELS].[DOC] = [gisdb].[EDITOR1].[vyr_xml_doc3].vyr_xml_id) AND NOT EXISTS (SELECT [DOC]  "
      "FROM [gisdb].[EDITOR1].[a12] WHERE [gisdb].[EDITOR1].[a12].[DOC] = [gisdb].[EDITOR1].[vyr_xml_doc3].vyr_xml_id)");
  expect_log_deleted();
  EXPECT_EQ(DB_registered_table_remove_state_list(inst_, &reg, u"5,6"), 0);
}

}  // namespace

namespace {

// A raster column "image" on PARCELS (column 7, binary storage): the raster ids of the
// adds rows an operation takes away are logged before they go, and afterwards the rasters
// no business or adds row holds any more (here raster 11) are deleted within the caller's
// unit of work, then the log.
class MssRowsRestoredRasters : public MssRowsRestored {
 protected:
  void SetUp() override {
    MssRowsRestored::SetUp();
    open_logs();
  }
  // The raster column of PARCELS read by the table's name.
  void expect_raster_column() {
    std::vector<const char*> row = rastertest::rastercolumn_row();
    row[4] = "PARCELS";
    rastertest::expect_rastercolumn_rows(
        odbc_, rastertest::select_from() + " WHERE database_name = ? AND owner = ? AND table_name = ?", {row});
    odbc_.binds({"GISDB", "EDITOR1", "PARCELS"});
  }
  // Returns whether the script went on past the statement.
  bool step(const std::string& name, const std::string& sql, const std::string& fail_at) {
    odbc_.expect(sql.c_str());
    if (name != fail_at) return true;
    odbc_.fail("42000", 8152, "String or binary data would be truncated.");
    return false;
  }
  // The raster log (pool table `pool`, data id `data_id`) filled from the adds rows under
  // the condition.
  bool expect_raster_log(const std::string& data_id, const std::string& condition, const std::string& fail_at,
                         const std::string& pool = "5") {
    expect_raster_column();
    expect_log_made(pool.c_str());
    const std::string table = "gisdb.vyr.VYR_logpool_" + pool;
    return step("raster log",
                "INSERT INTO " + table + " (logfile_data_id, vyr_row_id) SELECT " + data_id +
                    ", v.id FROM (SELECT DISTINCT [image] AS id FROM [gisdb].[EDITOR1].[a12] WHERE (" + condition +
                    ")) v WHERE v.id > 0 AND NOT EXISTS (SELECT 1 FROM " + table + " WHERE logfile_data_id = " +
                    data_id + " AND vyr_row_id = v.id)",
                fail_at);
  }
  // The rasters of the log that no row holds: raster 11, deleted without a commit.
  bool expect_orphans(const std::string& data_id, const std::string& fail_at, const std::string& pool = "5") {
    expect_raster_column();
    if (!step("orphan rasters",
              rastertest::orphan_rasters_select(pool, data_id),
              fail_at))
      return false;
    odbc_.column("raster_id", SQL_INTEGER, 10, 0, false);
    if (fail_at == "no orphans") return true;
    odbc_.row({"11"});
    rastertest::expect_raster_without_bands(odbc_);
    odbc_.binds({"11"});
    const bool went_on = step("raster delete", rastertest::raster_delete(), fail_at);
    odbc_.binds({"11"});
    return went_on;
  }
  // The call's outcome: success with raster 11 deleted and one commit more than the same
  // call that finds no unused raster (the band read's own autocommit connection; the
  // primary connection's work stays the caller's), or
  // the failure's code, a rollback when rows may have changed, and its error kept past
  // the deletion of the logs.
  void check(int rc, const std::string& fail_at, bool rolled_back, const vyr::odbc::ScriptedCounts& before,
             size_t at) {
    const vyr::odbc::ScriptedCounts after = odbc_.counts();
    if (fail_at.empty() || fail_at == "no orphans") {
      EXPECT_EQ(rc, 0) << vyr::core::narrow(inst_->common.xerr.message);
      EXPECT_EQ(after.rollbacks, before.rollbacks);
      if (fail_at.empty()) {
        EXPECT_NE(params_since(at).find("1=11;"), std::string::npos) << "the unused raster deleted";
        commits_ = after.commits - before.commits;
      } else {
        EXPECT_EQ(after.commits - before.commits + 1, commits_) << "the raster's delete stays in the caller's unit";
      }
      return;
    }
    EXPECT_EQ(rc, QO_DB_IO_ERROR);
    EXPECT_EQ(after.rollbacks, before.rollbacks + (rolled_back ? 1 : 0));
    EXPECT_EQ(inst_->common.xerr.dbms_code, 8152) << "the first failure, after the logs' deletion";
  }
  // Each new log of the connection takes the data id below the last one's.
  int64_t data_id_ = 2147483646;
  int commits_ = -1;
};

// Each call's cases: success, success without an unused raster, and a failure at each
// raster step.
const char* const kRasterCases[] = {"", "no orphans", "raster log", "orphan rasters", "raster delete"};

// Restoring rows of state 8: the rasters of its adds rows among the listed ones.
TEST_F(MssRowsRestoredRasters, RestoredRowsTakeTheirUnusedRastersAlong) {
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_RASTER);
  const int64_t ids[] = {4, 6};
  for (const std::string fail_at : kRasterCases) {
    SCOPED_TRACE(fail_at);
    const std::string id_data = std::to_string(data_id_--), raster_data = std::to_string(data_id_--);
    expect_log_made();
    expect_ids_put(id_data);
    const bool filled = expect_raster_log(
        raster_data,
        "VYR_STATE_ID = 8 AND [image] IS NOT NULL AND [OBJECTID]  IN (SELECT vyr_row_id       FROM "
        "gisdb.vyr.VYR_logpool_4       WHERE logfile_data_id = " + id_data + ")",
        fail_at);
    if (filled) {
      odbc_.expect(("DELETE FROM [gisdb].[EDITOR1].[a12]  WHERE  VYR_STATE_ID = 8 AND [OBJECTID] IN (SELECT vyr_row_id "
                    "FROM   gisdb.vyr.VYR_logpool_4  WHERE logfile_data_id = " + id_data + ") ")
                       .c_str());
      odbc_.expect(("DELETE FROM [gisdb].[EDITOR1].[d12]  WHERE  DELETED_AT = 8 AND VYR_DELETES_ROW_ID IN (SELECT "
                    "vyr_row_id FROM   gisdb.vyr.VYR_logpool_4 WHERE logfile_data_id = " + id_data + ")")
                       .c_str());
      expect_orphans(raster_data, fail_at);
    }
    expect_log_deleted("5");
    expect_log_deleted();
    const size_t at = mark();
    const vyr::odbc::ScriptedCounts before = odbc_.counts();
    const int rc = DB_registered_table_restore_rows(inst_, &reg, 8, ids, 2);
    check(rc, fail_at, filled, before, at);
  }
}

// Restoring the newest change of rows within a lineage: the rasters of the adds rows the
// row table names.
TEST_F(MssRowsRestoredRasters, LineageRestoreTakesTheUnusedRastersAlong) {
  inst_->random = [](DB_INSTANCE*) -> uint64_t { return 0xabc; };
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_RASTER);
  const int64_t ids[] = {4, 6};
  const std::string lineage =
      "SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?";
  const std::string fill =
      "SELECT [OBJECTID], MAX(VYR_STATE_ID) VYR_STATE_ID INTO ##t12_0000000000000abc  FROM ( SELECT [OBJECTID], "
      "VYR_STATE_ID FROM gisdb.vyr.VYR_logpool_4 LF_ INNER JOIN [gisdb].[EDITOR1].[a12]  ON [OBJECTID] = LF_.vyr_row_id "
      " AND LF_.logfile_data_id = ? WHERE VYR_STATE_ID IN ( " +
      lineage +
      " ) UNION ALL   SELECT VYR_DELETES_ROW_ID, DELETED_AT FROM gisdb.vyr.VYR_logpool_4 LF_ INNER JOIN "
      "[gisdb].[EDITOR1].[d12] ON VYR_DELETES_ROW_ID = LF_.vyr_row_id  AND LF_.logfile_data_id = ?   WHERE DELETED_AT "
      "IN ( " +
      lineage + " ) ) _TMP12 GROUP BY [OBJECTID] ";
  for (const std::string fail_at : kRasterCases) {
    SCOPED_TRACE(fail_at);
    const std::string id_data = std::to_string(data_id_--), raster_data = std::to_string(data_id_--);
    expect_log_made();
    expect_ids_put(id_data);
    odbc_.expect(fill.c_str());
    odbc_.binds({id_data, "3", "9", id_data, "3", "9"});  // the listed rows' log, the lineage twice
    const bool filled = expect_raster_log(
        raster_data,
        " ( EXISTS (SELECT * FROM (SELECT [OBJECTID], VYR_STATE_ID FROM ##t12_0000000000000abc) TT        WHERE "
        "[gisdb].[EDITOR1].[a12].[OBJECTID] = TT.[OBJECTID] AND [gisdb].[EDITOR1].[a12].VYR_STATE_ID = "
        "TT.VYR_STATE_ID) ) AND [image] IS NOT NULL",
        fail_at);
    if (filled) {
      odbc_.expect(
          "DELETE FROM [gisdb].[EDITOR1].[a12] WHERE EXISTS  (SELECT * FROM (SELECT [OBJECTID], VYR_STATE_ID FROM "
          "##t12_0000000000000abc) TT WHERE [gisdb].[EDITOR1].[a12].[OBJECTID] = TT.[OBJECTID] AND "
          "[gisdb].[EDITOR1].[a12].VYR_STATE_ID = TT.VYR_STATE_ID)");
      odbc_.expect(
          "DELETE FROM [gisdb].[EDITOR1].[d12] WHERE EXISTS  (SELECT * FROM (SELECT [OBJECTID], VYR_STATE_ID FROM "
          "##t12_0000000000000abc) TT WHERE [gisdb].[EDITOR1].[d12].VYR_DELETES_ROW_ID = TT.[OBJECTID] AND "
          "[gisdb].[EDITOR1].[d12].DELETED_AT = TT.VYR_STATE_ID)");
      expect_orphans(raster_data, fail_at);
    }
    expect_log_deleted("5");
    odbc_.expect("DROP TABLE ##t12_0000000000000abc");
    expect_log_deleted();
    const size_t at = mark();
    const vyr::odbc::ScriptedCounts before = odbc_.counts();
    const int rc = DB_registered_table_restore_rows_from_lineage_by_rowid(inst_, &reg, 9, 3, ids, 2);
    check(rc, fail_at, filled, before, at);
    if (fail_at == "raster log") {
      EXPECT_NE(log_text().find("Error closing delete rasterlogfile, result = -51."), std::string::npos);
    }
    if (fail_at == "orphan rasters") {
      EXPECT_NE(log_text().find("Error removing orphan raster, result = -51."), std::string::npos);
    }
  }
}

// Copying rows of state 7 into state 9: the rasters of state 9's own versions of the rows
// the work log lists, which go before the copy.
TEST_F(MssRowsRestoredRasters, CopiedRowsTakeTheTargetsUnusedRastersAlong) {
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_RASTER);
  const int64_t ids[] = {4, 6};
  for (const std::string fail_at : kRasterCases) {
    SCOPED_TRACE(fail_at);
    const int32_t id_data = int32_t(data_id_--), work_data = int32_t(data_id_--);
    const std::string w = std::to_string(work_data), raster_data = std::to_string(data_id_--);
    const std::string seen = copy_read(inst_, reg, 7, 3, id_data, {u"VYR_STATE_ID", u"OBJECTID"}, 4);
    expect_log_made();
    expect_ids_put(std::to_string(id_data));
    expect_log_made("5");
    odbc_.expect(("INSERT INTO gisdb.vyr.VYR_logpool_5 (logfile_data_id, vyr_row_id) SELECT " + w +
                  ", v.id FROM (SELECT DISTINCT PARCELS.[OBJECTID] AS id FROM " + seen +
                  ") v WHERE v.id > 0 AND NOT EXISTS (SELECT 1 FROM gisdb.vyr.VYR_logpool_5 WHERE logfile_data_id = " +
                  w + " AND vyr_row_id = v.id)")
                     .c_str());
    expect_log_deleted();
    const bool filled = expect_raster_log(
        raster_data,
        "VYR_STATE_ID = 9 AND [image] IS NOT NULL AND [OBJECTID]  IN (SELECT vyr_row_id       FROM "
        "gisdb.vyr.VYR_logpool_5       WHERE logfile_data_id = " + w + ")",
        fail_at, "6");
    bool orphans = false;
    if (filled) {
      odbc_.expect(("DELETE FROM [gisdb].[EDITOR1].[a12]  WHERE  VYR_STATE_ID = 9 AND [OBJECTID] IN (SELECT "
                    "l.vyr_row_id FROM   gisdb.vyr.VYR_logpool_5 l  WHERE  l.logfile_data_id = " + w + ") ")
                       .c_str());
      orphans = expect_orphans(raster_data, fail_at, "6");
    }
    expect_log_deleted("6");
    if (orphans) {
      const std::string target = copy_read(inst_, reg, 9, 5, work_data, {u"VYR_STATE_ID", u"OBJECTID"});
      const std::string source =
          copy_read(inst_, reg, 7, 3, work_data, {u"OBJECTID", u"NAME", u"AREA", u"9 VYR_STATE_ID"});
      odbc_.expect(("INSERT INTO [gisdb].[EDITOR1].[d12] (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT)   SELECT "
                    "[PARCELS].VYR_STATE_ID,[PARCELS].[OBJECTID],9 FROM   " + target)
                       .c_str());
      odbc_.expect(("INSERT INTO [gisdb].[EDITOR1].[a12] ([OBJECTID],[NAME],[AREA],[VYR_STATE_ID]) SELECT "
                    "[PARCELS].[OBJECTID],[PARCELS].[NAME],[PARCELS].[AREA],[PARCELS].[VYR_STATE_ID] FROM   " + source +
                    " ")
                       .c_str());
    }
    expect_log_deleted("5");
    const size_t at = mark();
    const vyr::odbc::ScriptedCounts before = odbc_.counts();
    const int rc = DB_registered_table_copy_state_rows(inst_, &reg, 7, nullptr, 3, 9, nullptr, 5, ids, 2);
    check(rc, fail_at, filled, before, at);
  }
}

}  // namespace
