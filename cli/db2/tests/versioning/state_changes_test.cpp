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

// The sources' adds rows, then the deletes rows of what they deleted, in the caller's
// unit of work; a source without deletes (no row) is no failure.
TEST_F(Db2StateChanges, CopyChangesWritesTheAddsThenTheDeletesUncommitted) {
  expect_business_columns();
  expect(kCopyAdds);
  expect(kCopyDeletes);
  scripted_db2().no_data();
  mark();
  EXPECT_EQ(DB_registered_table_copy_changes(inst_, &reg_, 7, 0, u"0,2,4", u"5, 6", u"0,2"), 0);
  EXPECT_EQ(ends(), "");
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

// A failure after rows changed rolls the fold back, nothing committed; a table whose
// rasters or documents would need a clean-up is refused before any statement.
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
    EXPECT_EQ(DB_registered_table_make_state_base(inst_, &r, 9, 0, u"3,5", u"7"), QO_OPERATION_NOT_AVAILABLE);
    int32_t first = 0;
    EXPECT_EQ(vyr::db2::db_registered_table_trim_state(inst_, &r, 4, u"5,6", u"7", &first, false),
              QO_OPERATION_NOT_AVAILABLE);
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

}  // namespace
