// A source's changes copied onto a new state on Informix, over the scripted driver: the
// adds rows and the delete entries written for the target in one unit of work committed
// at its end, a failing statement rolled back with its error kept, and lists that are no
// state lists refused before any statement.
#include <sql.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/scripted_model.h"
#include "vyr/reginfo.h"

namespace ifx_state_moves_test {

using vyr::odbc::ScriptedAnswer;
using vyr::odbc::ScriptedValue;

// Searching backwards from position 0 can match only at the start, so this is a prefix test. An
// empty prefix matches every string.
bool starts(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

// The business table's columns; every change succeeds but the one chosen to fail.
class Tables final : public vyr::odbc::ScriptedModel {
 public:
  // Start of the statement that is to fail, for one execution only. Empty means that nothing
  // fails.
  std::string fail_start;
  // Executed statements in order, the failing one included. A statement that is only prepared,
  // such as the column describe, does not appear.
  std::vector<std::string> ran;
  ScriptedAnswer prepare(const std::string& sql) override { return answer(sql, false); }
  ScriptedAnswer execute(const std::string& sql, const std::vector<ScriptedValue>&, const std::string&) override {
    ran.push_back(sql);
    return answer(sql, true);
  }

 private:
  ScriptedAnswer answer(const std::string& sql, bool executing) {
    ScriptedAnswer a;
    // Any text is accepted here, so a wrong statement shows up only when a test compares `ran`.
    a.known = true;
    // These two columns give the copy its column list: `objectid,name` in the expected insert
    // comes from here.
    if (starts(sql, "SELECT * FROM "))
      a.columns = {{"objectid", SQL_INTEGER, 10, 0, false, ""}, {"name", SQL_VARCHAR, 20, 0, true, ""}};
    if (executing && !fail_start.empty() && starts(sql, fail_start)) {
      // Cleared on the hit, so the failure happens once and a test can tell from the empty string
      // that the step was reached.
      fail_start.clear();
      a.fails = true;
      a.sqlstate = "HY000";
      a.native = -271;
      a.message = "Could not insert new row into the table.";
    }
    return a;
  }
};

// Registration 12 gives the side tables their names, a12 for adds and d12 for deletes. The target
// state is 30 in every call.
class InformixCopyChanges : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"editor1");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"roads");
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
    reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_MULTIVERSION;
  }
  int run(const char16_t* target_lineage, const char16_t* sources, const char16_t* base_lineage) {
    db_.ran.clear();
    // The model answers only during the call and is detached afterwards. `fail_start` is left
    // alone, so a test sets it before calling.
    odbc_.model(&db_);
    const int rc = DB_registered_table_copy_changes(inst_, &reg_, 30, 0, target_lineage, sources, base_lineage);
    odbc_.model(nullptr);
    return rc;
  }
  Tables db_;
  DB_REGINFO reg_{};
};

TEST_F(InformixCopyChanges, TheSourcesOwnChangesBecomeTheTargetsInOneUnitOfWork) {
  ASSERT_EQ(run(u"0,4,30", u"21,22", u"0,4"), 0);
  const std::string a = "VYRSCRIPT:'editor1'.a12", d = "VYRSCRIPT:'editor1'.d12";
  // A copy another version's save kept (state -1) is no change of the sources'.
  const std::string kept_add = "NOT EXISTS (SELECT * FROM " + d +
                               " p WHERE p.VYR_STATE_ID = -1 AND p.VYR_DELETES_ROW_ID = a.objectid AND "
                               "p.DELETED_AT = a.VYR_STATE_ID) ";
  // The first insert skips a row both added and deleted within the sources: with an add in 21 and
  // a delete entry (21, deleted at 22), the join finds a match and nothing is copied. The second
  // re-stamps the sources' deletes with 30, pointing each at the row version visible through 0,4:
  // an adds row's own state, or 0 for a base table row. A row never visible there joins to nothing
  // and gets no entry.
  const std::vector<std::string> want = {
      "INSERT INTO " + a + " (objectid,name,VYR_STATE_ID)  SELECT objectid,name,30  FROM " + a +
          " a LEFT JOIN (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID  FROM " + d +
          "  WHERE DELETED_AT IN (21,22)) d  ON (a.objectid = d.VYR_DELETES_ROW_ID )  AND a.VYR_STATE_ID = "
          "d.VYR_STATE_ID WHERE a.VYR_STATE_ID IN ( 21,22 ) AND d.VYR_STATE_ID IS NULL AND " + kept_add,
      "INSERT INTO " + d + " (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT)  SELECT a.VYR_STATE_ID, "
          "d.VYR_DELETES_ROW_ID,30  FROM (SELECT a2.objectid,a2.VYR_STATE_ID  FROM " + a +
          " a2 LEFT JOIN (SELECT VYR_DELETES_ROW_ID , VYR_STATE_ID  FROM " + d +
          " WHERE DELETED_AT IN( 0,4,30 )) d2  ON (a2.objectid = d2.VYR_DELETES_ROW_ID) AND (a2.VYR_STATE_ID = "
          "d2.VYR_STATE_ID)   WHERE a2.VYR_STATE_ID IN (0,4) AND   d2.VYR_STATE_ID IS NULL UNION ALL SELECT "
          "b.objectid,0 FROM VYRSCRIPT:editor1.roads b   LEFT JOIN (SELECT VYR_DELETES_ROW_ID , VYR_STATE_ID FROM " +
          d + "  WHERE DELETED_AT IN (0,4,30)) d3  ON b.objectid = d3.VYR_DELETES_ROW_ID WHERE d3.VYR_STATE_ID IS "
          "NULL) a,  (SELECT DISTINCT e.VYR_DELETES_ROW_ID FROM " + d +
          " e  WHERE e.DELETED_AT IN( 21,22 ) AND e.VYR_STATE_ID <> -1 AND NOT EXISTS (SELECT * FROM " + d +
          " p WHERE p.VYR_STATE_ID = -1 AND p.VYR_DELETES_ROW_ID = e.VYR_DELETES_ROW_ID AND p.DELETED_AT = "
          "e.DELETED_AT)) d WHERE a.objectid = d.VYR_DELETES_ROW_ID "};
  // Whole-list equality also pins the order and proves that no other statement was executed.
  EXPECT_EQ(db_.ran, want);
  EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(first_) + ";") << "committed once, at the end";
}

TEST_F(InformixCopyChanges, AFailingStatementRollsTheUnitBackWithItsErrorKept) {
  // In the second pass the adds insert has already succeeded, so the rollback has real work to
  // undo.
  for (const char* step : {"INSERT INTO VYRSCRIPT:'editor1'.a12", "INSERT INTO VYRSCRIPT:'editor1'.d12"}) {
    SCOPED_TRACE(step);
    odbc_.reset();
    db_.fail_start = step;
    EXPECT_EQ(run(u"0,4,30", u"21,22", u"0,4"), QO_DB_IO_ERROR);
    EXPECT_TRUE(db_.fail_start.empty()) << "the step was reached";
    // A statement is recorded before it is answered, so the failing one is itself the last entry.
    EXPECT_TRUE(starts(db_.ran.back(), step)) << "nothing runs after the failure";
    EXPECT_EQ(odbc_.transactions(), "rollback " + std::to_string(first_) + ";");
    EXPECT_EQ(inst_->common.xerr.dbms_code, -271);
  }
}

TEST_F(InformixCopyChanges, ListsThatAreNoStateListsAreRefusedBeforeAnyStatement) {
  const struct {
    const char16_t *target, *sources, *base;
  } cases[] = {{u"0,4,30", u"21);DROP TABLE roads;--", u"0,4"},
               {u"0,4 OR 1=1", u"21,22", u"0,4"},
               {u"0,4,30", u"21,22", u"x"}};
  for (const auto& c : cases) {
    EXPECT_NE(run(c.target, c.sources, c.base), 0) << vyr::core::narrow(c.sources);
    EXPECT_TRUE(db_.ran.empty());
  }
  EXPECT_EQ(DB_registered_table_copy_changes(inst_, &reg_, 30, 0, nullptr, u"21", u"0"), QO_INVALID_POINTER);
  // The lists are valid this time, leaving the row-id column as the only reason to refuse. It is
  // spliced into the statements as a name, not bound as a value.
  vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"objectid); --");
  EXPECT_EQ(run(u"0,4,30", u"21,22", u"0,4"), QO_INVALID_NAME);
  EXPECT_TRUE(db_.ran.empty());
}

}  // namespace ifx_state_moves_test
