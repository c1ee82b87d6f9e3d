// Whole states of a multiversioned table rewritten on DB2 over the scripted driver: the
// merge of source states into a target (never committed here, rolled back when a part
// fails), the fold into the business table (committed by its last statement), the trim
// into the parent, and the state lists, which reach a statement only as their numbers.
#include <sql.h>

#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_delta_registration.h"
#include "db2_open_fixture.h"
#include "db2_working_logs.h"
#include "db2_xml_catalogue.h"
#include "raster_store/raster_column_script.h"
#include "statement/db2_grantees.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/save_trim.h"
#include "registry/db2_delta_rows.h"
#include "versioning/db2_state_changes.h"
#include "vyr/backend/state_rows.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kAdds = "GISDB.EDITOR1.A12";
constexpr const char* kDeletes = "GISDB.EDITOR1.D12";

class Db2StateChanges : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    reg_ = db2test::roads_registration();
  }
  void expect_business_columns() {
    scripted_db2().expect("SELECT * FROM EDITOR1.ROADS");
    scripted_db2().on_connection(primary_);
    scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("NAME", SQL_VARCHAR, 40, 0, true);
  }
  void expect(const std::string& sql) {
    scripted_db2().expect(sql.c_str());
    scripted_db2().on_connection(primary_);
  }
  void mark() { mark_ = scripted_db2().transactions().size(); }
  std::string ends() const { return scripted_db2().transactions().substr(mark_); }
  std::string primary_commit() const { return "commit " + std::to_string(primary_) + ";"; }
  std::string primary_rollback() const { return "rollback " + std::to_string(primary_) + ";"; }
  DB_REGINFO reg_{};
  size_t mark_ = 0;
};

const std::string kCopyAdds = std::string("INSERT INTO ") + kAdds +
                              " (OBJECTID,NAME,VYR_STATE_ID) SELECT OBJECTID,NAME,7 FROM " + kAdds +
                              " a WHERE a.VYR_STATE_ID IN (5,6) AND NOT EXISTS (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID "
                              "FROM " + kDeletes +
                              " d WHERE DELETED_AT IN (5,6) AND  a.VYR_STATE_ID = d.VYR_STATE_ID AND  a.OBJECTID = "
                              "d.VYR_DELETES_ROW_ID)";
const std::string kCopyDeletes =
    std::string("INSERT INTO ") + kDeletes +
    " (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) SELECT a.VYR_STATE_ID, d.VYR_DELETES_ROW_ID,7 FROM (SELECT "
    "a2.OBJECTID,a2.VYR_STATE_ID FROM " + kAdds +
    " a2 WHERE a2.VYR_STATE_ID IN (0,2) AND NOT EXISTS (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM " + kDeletes +
    " d2 WHERE d2.DELETED_AT IN (0,2,4) AND a2.VYR_STATE_ID = d2.VYR_STATE_ID AND a2.OBJECTID = d2.VYR_DELETES_ROW_ID "
    ") UNION ALL SELECT b.OBJECTID,0 FROM EDITOR1.ROADS b WHERE NOT EXISTS (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID "
    "FROM " + kDeletes +
    " d3 WHERE d3.DELETED_AT IN (0,2,4) AND  b.OBJECTID = d3.VYR_DELETES_ROW_ID)) a ( OBJECTID,VYR_STATE_ID ),(SELECT "
    "DISTINCT VYR_DELETES_ROW_ID FROM " + kDeletes + " WHERE DELETED_AT IN (5,6)) d WHERE a.OBJECTID = "
    "d.VYR_DELETES_ROW_ID";

// The sources' adds rows, then the deletes rows of what they deleted, as one unit:
// committed at its end outside a user transaction, under a savepoint inside one (nothing
// committed then); a source without deletes (no row) is no failure.
TEST_F(Db2StateChanges, CopyChangesWritesTheAddsThenTheDeletesAsOneUnit) {
  for (bool in_user_transaction : {false, true}) {
    SCOPED_TRACE(in_user_transaction ? "in a user transaction" : "alone");
    inst_->user_transaction = in_user_transaction;
    expect_business_columns();
    if (in_user_transaction) expect("SAVEPOINT VYR_METADATA ON ROLLBACK RETAIN CURSORS");
    expect(kCopyAdds);
    expect(kCopyDeletes);
    scripted_db2().no_data();
    if (in_user_transaction) expect("RELEASE SAVEPOINT VYR_METADATA");
    mark();
    EXPECT_EQ(DB_registered_table_copy_changes(inst_, &reg_, 7, 0, u"0,2,4", u"5, 6", u"0,2"), 0);
    EXPECT_EQ(ends(), in_user_transaction ? "" : primary_commit());
    EXPECT_EQ(scripted_db2().faults(), "");
  }
  inst_->user_transaction = 0;
}

// A failed adds copy writes no deletes rows and takes its unit back; -37 and -25 stay,
// the rest is -51.
TEST_F(Db2StateChanges, AFailedAddsCopyWritesNoDeletes) {
  const struct {
    const char* state;
    int native;
    int rc;
  } cases[] = {{"42S02", -204, QO_TABLE_NOEXIST}, {"42501", -551, QO_NO_PERMISSIONS}, {"57011", -904, QO_DB_IO_ERROR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    expect_business_columns();
    expect(kCopyAdds);
    scripted_db2().fail(c.state, c.native, "refused");
    mark();
    EXPECT_EQ(DB_registered_table_copy_changes(inst_, &reg_, 7, 0, u"0,2,4", u"5,6", u"0,2"), c.rc);
    EXPECT_EQ(ends(), primary_rollback());
  }
}

const std::string kFoldBase =
    "DELETE FROM EDITOR1.ROADS WHERE OBJECTID IN (SELECT DISTINCT OBJECTID FROM EDITOR1.ROADS, " +
    std::string(kDeletes) + " d WHERE OBJECTID = d.VYR_DELETES_ROW_ID AND DELETED_AT IN (3,5))";
const std::string kFoldInsert = std::string("INSERT INTO EDITOR1.ROADS (OBJECTID,NAME) SELECT a.OBJECTID,a.NAME FROM ") +
                                kAdds +
                                " a WHERE a.VYR_STATE_ID IN (3,5) AND (a.OBJECTID,a.VYR_STATE_ID) NOT IN (SELECT "
                                "d.VYR_DELETES_ROW_ID, d.VYR_STATE_ID FROM " + kDeletes +
                                " d WHERE d.DELETED_AT IN (3,5))";
const std::string kFoldStates = std::string("UPDATE ") + kDeletes + " SET    VYR_STATE_ID = 0 WHERE  VYR_STATE_ID IN (3,5)";

// The folded states' kept versions (row id with its own state, never the state with the
// row id) replace the base rows; the removed states go in the VALUES form for an id list
// and the SELECT form for a lineage text; the last UPDATE commits the whole fold.
TEST_F(Db2StateChanges, MakeStateBaseFoldsAndCommitsOnce) {
  const std::string lineage =
      "SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 3 AND l.lineage_id <= 9 AND "
      "l.lineage_id > 5";
  for (bool select : {false, true}) {
    SCOPED_TRACE(select ? "lineage" : "ids");
    expect(kFoldBase);
    expect_business_columns();
    expect(kFoldInsert);
    if (select) {
      expect(std::string("DELETE FROM ") + kAdds + " WHERE  vyr_state_id IN ( SELECT DISTINCT a.vyr_state_id FROM " +
             kAdds + " a, (" + lineage + ") l (vyr_state_id) WHERE  a.vyr_state_id = l.vyr_state_id) OR vyr_state_id = 9");
      expect(std::string("DELETE FROM ") + kDeletes + " WHERE  deleted_at IN ( SELECT DISTINCT d.deleted_at FROM " +
             kDeletes + " d, (" + lineage + ") l (deleted_at) WHERE  d.deleted_at = l.deleted_at) OR deleted_at = 9");
    } else {
      expect(std::string("DELETE FROM ") + kAdds + " WHERE  vyr_state_id IN ( SELECT DISTINCT a.vyr_state_id FROM " +
             kAdds + " a, (VALUES 7,8,9) l (vyr_state_id) WHERE  a.vyr_state_id = l.vyr_state_id)");
      scripted_db2().no_data();
      expect(std::string("DELETE FROM ") + kDeletes + " WHERE  deleted_at IN ( SELECT DISTINCT d.deleted_at FROM " +
             kDeletes + " d, (VALUES 7,8,9) l (deleted_at) WHERE  d.deleted_at = l.deleted_at)");
    }
    expect(kFoldStates);
    mark();
    const std::u16string removed = select ? vyr::core::widen(lineage) : u"7,8";
    EXPECT_EQ(DB_registered_table_make_state_base(inst_, &reg_, 9, 0, u"3,5", removed.c_str()), 0);
    EXPECT_EQ(ends(), primary_commit());
  }
}

// A failure after rows changed rolls the fold back, nothing committed; a single trim of
// a table whose rasters or documents would need a clean-up, called without a collection
// of them, is refused before any statement.
TEST_F(Db2StateChanges, AFailedFoldLeavesTheRowsAsTheyWere) {
  expect(kFoldBase);
  expect_business_columns();
  expect(kFoldInsert);
  scripted_db2().fail("40001", -911, "deadlock");
  mark();
  EXPECT_EQ(DB_registered_table_make_state_base(inst_, &reg_, 9, 0, u"3,5", u"7"), QO_DB_IO_ERROR);
  EXPECT_EQ(ends(), primary_rollback());
  for (int32_t flag : {DB_REG_RASTER, DB_REG_XML}) {
    DB_REGINFO r = reg_;
    r.object_flags |= flag;
    int32_t first = 0;
    EXPECT_EQ(vyr::db2::db_registered_table_trim_state(inst_, &r, 4, u"5,6", u"7", &first, false),
              QO_OPERATION_NOT_AVAILABLE)
        << "without a collection of the rasters or documents";
  }
}

// The kept states' surviving rows move to the parent, the removed states go; the last
// statement commits. With the deletes rows' states kept, their second update is left out.
TEST_F(Db2StateChanges, TrimMovesKeptRowsToTheParentAndCommitsWithItsLastStatement) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "deletes states kept" : "all");
    expect(std::string("UPDATE ") + kAdds + " a SET VYR_STATE_ID = 4 WHERE a.VYR_STATE_ID IN (5,6) AND "
           "(a.OBJECTID,a.VYR_STATE_ID) NOT IN (SELECT d.VYR_DELETES_ROW_ID,d.VYR_STATE_ID FROM " + kDeletes +
           " d WHERE d.DELETED_AT IN (5,6))");
    expect(std::string("DELETE FROM ") + kAdds + " WHERE vyr_state_id IN (7)");
    expect(std::string("UPDATE ") + kDeletes + " SET deleted_at = 4 WHERE deleted_at IN (5,6) AND vyr_state_id NOT IN (5,6)");
    if (!keep)
      expect(std::string("UPDATE ") + kDeletes +
             " SET vyr_state_id = 4 WHERE deleted_at NOT IN (5,6) AND vyr_state_id IN (5,6)");
    expect(std::string("DELETE FROM ") + kDeletes + " WHERE deleted_at IN (7)");
    expect(std::string("DELETE FROM ") + kDeletes + " WHERE vyr_state_id IN (7)");
    mark();
    int32_t first = 0;
    EXPECT_EQ(vyr::db2::db_registered_table_trim_state(inst_, &reg_, 4, u"5,6", u"7", &first, keep), 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(ends(), primary_commit());
  }
  // A failing step rolls the trim back.
  expect(std::string("UPDATE ") + kAdds + " a SET VYR_STATE_ID = 4 WHERE a.VYR_STATE_ID IN (5,6) AND "
         "(a.OBJECTID,a.VYR_STATE_ID) NOT IN (SELECT d.VYR_DELETES_ROW_ID,d.VYR_STATE_ID FROM " + kDeletes +
         " d WHERE d.DELETED_AT IN (5,6))");
  expect(std::string("DELETE FROM ") + kAdds + " WHERE vyr_state_id IN (7)");
  scripted_db2().fail("40001", -911, "deadlock");
  mark();
  int32_t first = 1;
  EXPECT_EQ(vyr::db2::db_registered_table_trim_state(inst_, &reg_, 4, u"5,6", u"7", &first, false), QO_DB_IO_ERROR);
  EXPECT_EQ(ends(), primary_rollback());
}

// Inside a user transaction the fold and the trim run under a savepoint and end nothing:
// a failure goes back to the savepoint, leaving the user's own work for the user to
// commit or roll back; a success lets the savepoint go.
TEST_F(Db2StateChanges, InAUserTransactionTheFoldAndTheTrimUndoOnlyTheirOwnWork) {
  inst_->user_transaction = 1;
  const std::string trim_adds = std::string("UPDATE ") + kAdds +
                                " a SET VYR_STATE_ID = 4 WHERE a.VYR_STATE_ID IN (5,6) AND (a.OBJECTID,a.VYR_STATE_ID) "
                                "NOT IN (SELECT d.VYR_DELETES_ROW_ID,d.VYR_STATE_ID FROM " + kDeletes +
                                " d WHERE d.DELETED_AT IN (5,6))";
  const std::vector<std::string> fold = {
      kFoldBase, "", kFoldInsert,
      std::string("DELETE FROM ") + kAdds + " WHERE  vyr_state_id IN ( SELECT DISTINCT a.vyr_state_id FROM " + kAdds +
          " a, (VALUES 7,9) l (vyr_state_id) WHERE  a.vyr_state_id = l.vyr_state_id)",
      std::string("DELETE FROM ") + kDeletes + " WHERE  deleted_at IN ( SELECT DISTINCT d.deleted_at FROM " + kDeletes +
          " d, (VALUES 7,9) l (deleted_at) WHERE  d.deleted_at = l.deleted_at)",
      kFoldStates};
  const std::vector<std::string> trim = {
      trim_adds,
      std::string("DELETE FROM ") + kAdds + " WHERE vyr_state_id IN (7)",
      std::string("UPDATE ") + kDeletes + " SET deleted_at = 4 WHERE deleted_at IN (5,6) AND vyr_state_id NOT IN (5,6)",
      std::string("UPDATE ") + kDeletes + " SET vyr_state_id = 4 WHERE deleted_at NOT IN (5,6) AND vyr_state_id IN (5,6)",
      std::string("DELETE FROM ") + kDeletes + " WHERE deleted_at IN (7)",
      std::string("DELETE FROM ") + kDeletes + " WHERE vyr_state_id IN (7)"};
  for (const bool is_fold : {true, false}) {
    // Each run fails at every one of its statements in turn, then runs through.
    const std::vector<std::string>& steps = is_fold ? fold : trim;
    for (size_t failing = 0; failing <= steps.size(); ++failing) {
      if (failing < steps.size() && steps[failing].empty()) continue;  // a describe, not executed
      SCOPED_TRACE(std::string(is_fold ? "fold" : "trim") + " failing at " + std::to_string(failing));
      expect("SAVEPOINT VYR_METADATA ON ROLLBACK RETAIN CURSORS");
      for (size_t i = 0; i < steps.size() && i <= failing; ++i) {
        if (steps[i].empty()) expect_business_columns();
        else expect(steps[i]);
        if (i == failing) scripted_db2().fail("57011", -904, "no room");
      }
      expect(failing < steps.size() ? "ROLLBACK TO SAVEPOINT VYR_METADATA" : "RELEASE SAVEPOINT VYR_METADATA");
      mark();
      int32_t first = 1;
      const int rc = is_fold ? DB_registered_table_make_state_base(inst_, &reg_, 9, 0, u"3,5", u"7")
                             : vyr::db2::db_registered_table_trim_state(inst_, &reg_, 4, u"5,6", u"7", &first, false);
      EXPECT_EQ(rc, failing < steps.size() ? QO_DB_IO_ERROR : 0);
      EXPECT_EQ(ends(), "") << "nothing of the user's committed or rolled back";
      EXPECT_EQ(scripted_db2().faults(), "");
    }
  }
  inst_->user_transaction = 0;
}

// Only numbers reach a statement: id lists and this build's lineage texts are written
// again from theirs, anything else is -42 before a statement runs.
TEST_F(Db2StateChanges, StateListsAreReadAsNumbers) {
  const std::string head = "SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = ";
  const struct {
    std::string in;
    int rc;
    std::string out;
    bool select;
  } cases[] = {
      {"1, 5,9", 0, "1,5,9", false},
      {head + "3 AND l.lineage_id <= 9", 0, head + "3 AND l.lineage_id <= 9", true},
      {head + "3 AND l.lineage_id <= 9 AND l.lineage_id > 2", 0, head + "3 AND l.lineage_id <= 9 AND l.lineage_id > 2",
       true},
      {head + "3 AND l.lineage_id <= 9 AND l.lineage_id >= 2", 0,
       head + "3 AND l.lineage_id <= 9 AND l.lineage_id >= 2", true},
      {"SELECT  l.lineage_id \nFROM VYR.state_lineages l \nWHERE l.lineage_name = 3 AND \nl.lineage_id <= 9\n", 0,
       head + "3 AND l.lineage_id <= 9", true},
      {"1) OR (1=1", QO_SQL_SYNTAX_ERROR, "", false},
      {"", QO_SQL_SYNTAX_ERROR, "", false},
      {head + "3 AND l.lineage_id <= 9 OR 1=1", QO_SQL_SYNTAX_ERROR, "", false},
      {head + "3 AND l.lineage_id <= 9 AND l.lineage_id > 2 UNION SELECT 1 FROM SYSIBM.SYSDUMMY1",
       QO_SQL_SYNTAX_ERROR, "", false},
      {"SELECT state_id FROM VYR.STATES", QO_SQL_SYNTAX_ERROR, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::u16string out;
    bool select = false;
    const std::u16string in = vyr::core::widen(c.in);
    EXPECT_EQ(vyr::db2::db_delta_state_list(in.c_str(), &out, &select), c.rc);
    if (c.rc != 0) continue;
    EXPECT_EQ(vyr::core::narrow(out), c.out);
    EXPECT_EQ(select, c.select);
  }
  mark();
  EXPECT_EQ(DB_registered_table_copy_changes(inst_, &reg_, 7, 0, u"0,2", u"5) OR (1=1", u"0,2"), QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(DB_registered_table_make_state_base(inst_, &reg_, 9, 0, u"3;DROP TABLE X", u"7"), QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(ends(), "");
}

// The fold of a table with a raster column collects, before anything changes, the
// rasters of the base rows it replaces and of the adds rows of the folded and removed
// states; once the fold has committed, those no row holds any more are deleted and
// committed too, and both log files go.
class Db2StateChangeRasters : public Db2StateChanges {
 protected:
  void SetUp() override {
    Db2StateChanges::SetUp();
    before_ = vyr::db2::db_group_lookup_set(db2test::no_raster_groups);
    inst_->common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 7; };
    inst_->vyr_id = 17;
    inst_->max_standalone_logs = 0;
    inst_->allow_session_logfile = 0;
    inst_->hold_logpool_tables = 0;
    ASSERT_EQ(DB_log_init(inst_), 0);
    reg_.object_flags |= DB_REG_RASTER;
    logs_.set_autonomous(autonomous_);
  }
  void TearDown() override {
    logs_.expect_end();
    DB_log_end(inst_);
    vyr::db2::db_group_lookup_set(before_);
    Db2StateChanges::TearDown();
  }
  // Log file <n> (data id `id`) of the rasters `table`'s rows under `condition` hold.
  void expect_collected(int n, const char* id, const std::string& table, const std::string& condition,
                        const char* raster) {
    logs_.expect_made(n, id, {});
    expect("SELECT DISTINCT RASTER FROM " + table + " WHERE ( ( " + condition + " ) AND RASTER IS NOT NULL)");
    scripted_db2().column("RASTER", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({raster});
    logs_.expect_ids(id, {raster});
  }
  void expect_orphans(const char* id, const char* raster) {
    expect(std::string("SELECT raster_id FROM EDITOR1.VYR_RAS_4 WHERE raster_id IN (SELECT vyr_row_id FROM "
                       "GISDB.EDITOR1.VYR_LOGFILE_DATA WHERE logfile_data_id = ?) AND NOT EXISTS (SELECT RASTER FROM "
                       "EDITOR1.ROADS WHERE EDITOR1.ROADS.RASTER = EDITOR1.VYR_RAS_4.raster_id) AND NOT EXISTS "
                       "(SELECT RASTER FROM EDITOR1.A12 WHERE EDITOR1.A12.RASTER = EDITOR1.VYR_RAS_4.raster_id)"));
    scripted_db2().binds({id});
    scripted_db2().column("RASTER_ID", SQL_INTEGER, 10, 0, false);
    if (raster) scripted_db2().row({raster});
  }
  // The trim of states 5 and 7 onto 9, the stretch of lineage 3 from 5 to 9.
  void expect_trim_onto_9() {
    const std::string l = "(SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 3 AND "
                          "l.lineage_id <= 9 AND l.lineage_id >= 5)";
    expect(std::string("UPDATE ") + kAdds + " a SET VYR_STATE_ID = 9 WHERE a.VYR_STATE_ID IN " + l +
           " AND (a.OBJECTID,a.VYR_STATE_ID) NOT IN (SELECT d.VYR_DELETES_ROW_ID,d.VYR_STATE_ID FROM " + kDeletes +
           " d WHERE d.DELETED_AT IN " + l + ")");
    expect(std::string("DELETE FROM ") + kAdds + " WHERE vyr_state_id IN (5,7)");
    expect(std::string("UPDATE ") + kDeletes + " SET deleted_at = 9 WHERE deleted_at IN " + l +
           " AND vyr_state_id NOT IN " + l);
    expect(std::string("UPDATE ") + kDeletes + " SET vyr_state_id = 9 WHERE deleted_at NOT IN " + l +
           " AND vyr_state_id IN " + l);
    expect(std::string("DELETE FROM ") + kDeletes + " WHERE deleted_at IN (5,7)");
    expect(std::string("DELETE FROM ") + kDeletes + " WHERE vyr_state_id IN (5,7)");
  }
  static DB_LINEAGE_SUBQUERY lineage_5_to_9() {
    DB_LINEAGE_SUBQUERY k1{};
    k1.identifier = '1';
    k1.low_id = 5;
    k1.high_id = 9;
    k1.lineage_name = 3;
    k1.bind = 1;
    return k1;
  }
  vyr::db2::Db2GroupLookup before_ = nullptr;
  db2test::WorkingLogScript logs_{"EDITOR1", "12"};
};

TEST_F(Db2StateChangeRasters, TheFoldDeletesTheRastersNoRowHoldsOnceItStands) {
  // A table with an XML column too logs the documents of the same rows after the
  // rasters, and deletes those no row refers to after the rasters, before the commit.
  for (bool documents : {false, true}) {
    SCOPED_TRACE(documents ? "rasters and documents" : "rasters");
    if (documents) reg_.object_flags |= DB_REG_XML;
    const int n = documents ? 2 : 0;
    const std::string base = documents ? "9" : "7", adds = documents ? "10" : "8", docs = "11";
    if (!documents) {
      db2test::expect_raster_column_select(scripted_db2(), primary_, {"GISDB", "EDITOR1", "ROADS"});
      db2test::raster_column_row(scripted_db2(), "4", "EDITOR1", "ROADS", "RASTER", nullptr);
    }
    expect_collected(n, base.c_str(), "EDITOR1.ROADS",
                     "OBJECTID IN (SELECT DISTINCT d.VYR_DELETES_ROW_ID FROM GISDB.EDITOR1.D12 d WHERE d.DELETED_AT IN "
                     "(3,5))",
                     "4");
    expect_collected(n + 1, adds.c_str(), kAdds, "VYR_STATE_ID IN (3,5) OR VYR_STATE_ID IN (7,9)", "5");
    if (documents) {
      db2test::expect_documents_log(logs_, primary_, n + 2, docs);
      expect("SELECT DISTINCT b.DOC FROM EDITOR1.ROADS b WHERE (b.OBJECTID IN (SELECT DISTINCT d.VYR_DELETES_ROW_ID "
             "FROM GISDB.EDITOR1.D12 d WHERE d.DELETED_AT IN (3,5)) AND b.DOC IS NOT NULL)");
      scripted_db2().column("DOC", SQL_INTEGER, 10, 0, false);
      scripted_db2().row({"601"});
      logs_.expect_ids(docs.c_str(), {"601"});
      expect("SELECT DISTINCT DOC FROM GISDB.EDITOR1.A12 WHERE ((VYR_STATE_ID IN (3,5) OR VYR_STATE_ID IN (7,9)) AND "
             "DOC IS NOT NULL)");
      scripted_db2().column("DOC", SQL_INTEGER, 10, 0, false);
      scripted_db2().row({"602"});
      logs_.expect_ids(docs.c_str(), {"602"});
    }
    expect(kFoldBase);
    expect_business_columns();
    if (documents) db2test::expect_xml_column_marks({{"5", "DOC", nullptr, "128"}}, primary_);
    expect(kFoldInsert);
    expect(std::string("DELETE FROM ") + kAdds + " WHERE  vyr_state_id IN ( SELECT DISTINCT a.vyr_state_id FROM " +
           kAdds + " a, (VALUES 7,9) l (vyr_state_id) WHERE  a.vyr_state_id = l.vyr_state_id)");
    expect(std::string("DELETE FROM ") + kDeletes + " WHERE  deleted_at IN ( SELECT DISTINCT d.deleted_at FROM " +
           kDeletes + " d, (VALUES 7,9) l (deleted_at) WHERE  d.deleted_at = l.deleted_at)");
    expect(kFoldStates);
    // Raster 4 of a replaced base row is held by no row any more; raster 5 is.
    expect_orphans(base.c_str(), "4");
    db2test::expect_bandless_raster_deleted(scripted_db2(), primary_, "EDITOR1", "4");
    expect_orphans(adds.c_str(), nullptr);
    if (documents) {
      db2test::expect_orphan_documents_deleted(primary_, docs, 1);
      logs_.expect_deleted(n + 2, docs.c_str(), "136", "DOC");
    }
    logs_.expect_deleted(n, base.c_str());
    logs_.expect_deleted(n + 1, adds.c_str());
    mark();
    EXPECT_EQ(DB_registered_table_make_state_base(inst_, &reg_, 9, 0, u"3,5", u"7"), 0) << scripted_db2().faults();
    EXPECT_EQ(db2test::connection_ends(ends(), primary_), primary_commit() + primary_commit())
        << "the fold, then its rasters and documents";
    EXPECT_EQ(scripted_db2().faults(), "");
  }
}

// A trim of a table with a raster column collects the rasters of the removed states'
// adds rows once, before its statements (with an XML column, their documents after
// them); once its last statement committed, those no row holds any more are deleted in
// the caller's unit of work, and the log files go.
TEST_F(Db2StateChangeRasters, TheTrimDeletesTheRastersOfTheRowsItRemoved) {
  for (bool documents : {false, true}) {
    SCOPED_TRACE(documents ? "rasters and documents" : "rasters");
    if (documents) reg_.object_flags |= DB_REG_XML;
    const int n = documents ? 1 : 0;
    const std::string rasters = documents ? "8" : "7", docs = "9";
    if (!documents) {
      db2test::expect_raster_column_select(scripted_db2(), primary_, {"GISDB", "EDITOR1", "ROADS"});
      db2test::raster_column_row(scripted_db2(), "4", "EDITOR1", "ROADS", "RASTER", nullptr);
    }
    expect_collected(n, rasters.c_str(), kAdds, "VYR_STATE_ID IN (5,7)", "5");
    if (documents) {
      db2test::expect_documents_log(logs_, primary_, n + 1, docs);
      expect("SELECT DISTINCT DOC FROM GISDB.EDITOR1.A12 WHERE (VYR_STATE_ID IN (5,7) AND DOC IS NOT NULL)");
      scripted_db2().column("DOC", SQL_INTEGER, 10, 0, false);
      scripted_db2().row({"602"});
      logs_.expect_ids(docs.c_str(), {"602"});
    }
    expect_trim_onto_9();
    expect_orphans(rasters.c_str(), "5");
    db2test::expect_bandless_raster_deleted(scripted_db2(), primary_, "EDITOR1", "5");
    if (documents) {
      db2test::expect_orphan_documents_deleted(primary_, docs, 1);
      logs_.expect_deleted(n + 1, docs.c_str(), "136", "DOC");
    }
    logs_.expect_deleted(n, rasters.c_str());
    DB_LINEAGE_SUBQUERY k1 = lineage_5_to_9();
    mark();
    EXPECT_EQ(DB_registered_table_trim_states(inst_, &reg_, 9, 5, 0, u"5,7", &k1, &k1, &k1, &k1, 0), 0)
        << scripted_db2().faults();
    EXPECT_EQ(db2test::connection_ends(ends(), primary_), primary_commit() + primary_commit())
        << "the caller's work and the trim; its rasters' and documents' deletion is the caller's to commit";
    EXPECT_EQ(scripted_db2().faults(), "");
  }
}

// Inside a user transaction the trim's clean-up that fails goes back to its own
// savepoint: the trim stays in the user's unit of work, nothing of it rolled back.
TEST_F(Db2StateChangeRasters, InAUserTransactionAFailedCleanUpKeepsTheTrim) {
  inst_->user_transaction = 1;
  expect("SAVEPOINT VYR_METADATA ON ROLLBACK RETAIN CURSORS");
  db2test::expect_raster_column_select(scripted_db2(), primary_, {"GISDB", "EDITOR1", "ROADS"});
  db2test::raster_column_row(scripted_db2(), "4", "EDITOR1", "ROADS", "RASTER", nullptr);
  expect_collected(0, "7", kAdds, "VYR_STATE_ID IN (5,7)", "5");
  expect_trim_onto_9();
  expect("RELEASE SAVEPOINT VYR_METADATA");
  expect("SAVEPOINT VYR_METADATA ON ROLLBACK RETAIN CURSORS");
  expect_orphans("7", "5");
  scripted_db2().fail("57011", -904, "no room");
  expect("ROLLBACK TO SAVEPOINT VYR_METADATA");
  logs_.expect_deleted(0, "7");
  DB_LINEAGE_SUBQUERY k1 = lineage_5_to_9();
  mark();
  EXPECT_EQ(DB_registered_table_trim_states(inst_, &reg_, 9, 5, 0, u"5,7", &k1, &k1, &k1, &k1, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(db2test::connection_ends(ends(), primary_), primary_commit()) << "only the commit the trim starts with";
  EXPECT_EQ(scripted_db2().faults(), "");
  inst_->user_transaction = 0;
}

}  // namespace
