// Versioned-view editing from plain SQL sessions: each scenario holds one long-lived
// libpq session per user, as psql would, and checks results, notices and the rows
// other connections see.
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "versioning/pg_mv_edit.h"
#include "plain_sql_session.h"
#include "engine_db.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

// The inherited q() prepares and inspects the tables, while ed1_ is the session of the user
// editor1 whose calls are being tested. Keeping the two apart means a check through q() sees what
// editor1's session has made visible to others.
class MvEdit : public EngineDbTest<1> {
 protected:
  void SetUp() override {
    EngineDbTest::SetUp();
    ed1_ = std::make_unique<PlainSqlSession>(db_->name(), "editor1");
    ASSERT_TRUE(ed1_->ok());
  }
  void TearDown() override {
    // The session is closed before the base class cleans up. PostgreSQL refuses to drop a database
    // while other sessions are connected to it, so this order must stay.
    ed1_.reset();
    EngineDbTest::TearDown();
  }
  // Writes the version row directly, without the functions under test, so a test can set up owners
  // and statuses that editor1 could not create. The parent argument is pasted in as SQL and must
  // bring its own quotes, as in "'parent'". Whenever a parent is given its owner is stored as vyr,
  // and a test that needs another owner has to update the row. Ids start at 101 because the
  // counter is raised before use. A failed ASSERT here leaves only this helper, not the calling
  // test.
  void add_version(const std::string& owner, const std::string& name, int status, int state = 0,
                   const std::string& parent = "NULL") {
    ASSERT_EQ(q("INSERT INTO vyr.vyr_versions (version_id, name, owner, status, state_id, parent_name, parent_owner, "
                "creation_time) VALUES (" + std::to_string(++next_version_id_) + ", '" + name + "', '" + owner + "', " +
                std::to_string(status) + ", " +
                std::to_string(state) + ", " + parent + ", " + (parent == "NULL" ? "NULL" : "'vyr'") +
                ", LOCALTIMESTAMP(0))"),
              "");
  }

  std::unique_ptr<PlainSqlSession> ed1_;
  int next_version_id_ = 100;
};

// The text before the first period is the owner and all the rest is the name, later periods
// included: a.b.c gives a and b.c. Without a period the whole text is the name and the owner is
// null.
TEST_F(MvEdit, VersionNamesSplitAtTheFirstPeriod) {
  struct Case {
    const char* text;
    const char* parts;
  } cases[] = {{"a.b.c", "a|b.c"}, {".x", "<null>|x"}, {"a.", "a|<null>"}, {"x", "<null>|x"}, {"", "<null>|<null>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The function returns an array that counts from 0, unlike PostgreSQL's usual 1. COALESCE is
    // needed because joining a null with || would make the whole result null and hide the other
    // part.
    EXPECT_EQ(ed1_->value(std::string("SELECT COALESCE(p[0], '<null>') || '|' || COALESCE(p[1], '<null>') FROM "
                                      "(SELECT vyr.VYR_parse_version_name('") +
                          c.text + "') p) t"),
              c.parts);
  }
}

TEST_F(MvEdit, SessionStateStartsAtDefaultAndKeepsMergedValues) {
  // The query puts the session's values into one string, in the order mode, owner, name, edit
  // state, state id, lineage name, table_exists. It is run again after each change, so a value
  // that moved by accident shows up as well.
  const std::string info =
      "SELECT i.G_edit_mode_default || ',' || i.G_version_owner || ',' || i.G_version_name || ',' || i.G_edit_state || "
      "',' || i.G_current_state_id || ',' || i.G_current_lineage_name || ',' || i.table_exists FROM "
      "vyr.VYR_get_edit_session_info() i";
  EXPECT_EQ(ed1_->value(info), "true,VYR,DEFAULT,1,0,0,false");
  // Six nulls change none of the merged values, yet the call makes table_exists turn from false to
  // true.
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_set_edit_session_info(NULL, NULL, NULL, NULL, NULL, NULL)"), "0");
  EXPECT_EQ(ed1_->value(info), "true,VYR,DEFAULT,1,0,0,true");
  // A null argument keeps the stored value: the state id stays 0 while the lineage name beside it
  // becomes 7.
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_set_edit_session_info(false, 'EDITOR1', 'work', 2, NULL, 7)"), "0");
  EXPECT_EQ(ed1_->value(info), "false,EDITOR1,work,2,0,7,true");
  // Another session has its own state.
  PlainSqlSession ed2(db_->name(), "editor2");
  ASSERT_TRUE(ed2.ok());
  // The second session still reports table_exists as false, which shows that neither the values
  // nor the table behind them are shared between connections.
  EXPECT_EQ(ed2.value(info), "true,VYR,DEFAULT,1,0,0,false");
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_check_mv_release()"), "DEFAULT 1.0");
}

TEST_F(MvEdit, ConnectionIdIsMadeOnceAndReleased) {
  std::string id = ed1_->value("SELECT vyr.VYR_get_vyr_id()");
  // atoi gives 0 for text that is no number, so an error message in place of an id fails here too.
  ASSERT_GT(std::atoi(id.c_str()), 0) << id;
  // Asking again must return the same id, since locks and the process row are stored under it.
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_get_vyr_id()"), id);
  // The aggregates always give exactly one row, so a missing or doubled registration changes the
  // count instead of the shape of the answer.
  EXPECT_EQ(q("SELECT count(*) || ' ' || min(sysname) || ' ' || min(owner) FROM vyr.vyr_process_information "
              "WHERE vyr_id = " + id),
            "1 SQL API editor1");
  // Another user cannot take the id away.
  PlainSqlSession ed2(db_->name(), "editor2");
  ASSERT_TRUE(ed2.ok());
  EXPECT_NE(ed2.value("SELECT vyr.VYR_get_vyr_id()"), id);
  // The refusal is checked twice, by the return code here and by the row that must still be there
  // afterwards. Only the release by editor1 removes it.
  EXPECT_NE(ed2.value("SELECT vyr.VYR_release_vyr_id(" + id + ")"), "0");
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_process_information WHERE vyr_id = " + id), "1");
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_release_vyr_id(" + id + ")"), "0");
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_process_information WHERE vyr_id = " + id), "0");
}

TEST_F(MvEdit, DefaultModeFollowsDefaultAsItMoves) {
  // State 5 is a child of state 0 in a lineage of its own, so that lineage lists both 0 and 5.
  // DEFAULT can then be moved between two valid states.
  ASSERT_EQ(q("INSERT INTO vyr.vyr_states (state_id, owner, creation_time, closing_time, parent_state_id, "
              "lineage_name) VALUES (5, 'vyr', LOCALTIMESTAMP, NULL, 0, 5);"
              "INSERT INTO vyr.vyr_state_lineages VALUES (5, 0), (5, 5)"),
            "");
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_current_state()"), "0");
  ASSERT_EQ(q("UPDATE vyr.vyr_versions SET state_id = 5 WHERE name = 'DEFAULT'"), "");
  // No call was made in this session between the two reads. In default mode the state is looked up
  // again, so the update made elsewhere is seen at once.
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_current_state()"), "5");
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_current_lineage_name()"), "5");
  // Chosen by name, DEFAULT stays where it was chosen.
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_set_current_version('vyr.DEFAULT')"), "0");
  EXPECT_EQ(ed1_->last_notice(), "State set to 5.");
  ASSERT_EQ(q("UPDATE vyr.vyr_versions SET state_id = 0 WHERE name = 'DEFAULT'"), "");
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_current_state()"), "5");
  // Going back to default mode drops the state that was pinned by name: the session reads 0, where
  // DEFAULT now stands, and follows it to 5 after the next update.
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_set_default()"), "0");
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_current_state()"), "0");
  ASSERT_EQ(q("UPDATE vyr.vyr_versions SET state_id = 5 WHERE name = 'DEFAULT'"), "");
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_current_state()"), "5");
}

// Besides the return code, the notice is compared word for word, because it is what a psql user
// gets to see. The versions cover a private one and a public one of another user, and a parent
// with a child of editor1's own.
TEST_F(MvEdit, RefusalsBeforeAnyChange) {
  add_version("editor2", "priv", 0);
  add_version("editor2", "shared", 1);
  add_version("editor1", "parent", 1);
  add_version("editor1", "child", 1, 0, "'parent'");
  // add_version stored vyr as the parent's owner. Without this correction the child would not
  // belong to editor1.parent, and the delete of parent would not meet the refusal for versions
  // with children.
  ASSERT_EQ(q("UPDATE vyr.vyr_versions SET parent_owner = 'editor1' WHERE name = 'child'"), "");
  // The owner is 33 letters long, one more than the VARCHAR(32) that the state functions in this
  // file take for an owner.
  const std::string long_owner(33, 'o'), long_desc(66, 'd');
  struct Case {
    std::string call;
    const char* result;
    std::string notice;
  } cases[] = {
      {"VYR_set_current_version('nobody.x')", "-126", "Version nobody.x not found."},
      {"VYR_set_current_version('" + long_owner + ".x')", "-9", "Invalid Owner " + long_owner + "."},
      {"VYR_set_current_version('editor2.priv')", "-25", "User 'EDITOR1' not owner of version editor2.priv."},
      {"VYR_edit_version('vyr.DEFAULT', 1)", "-500", "Cannot edit the DEFAULT version in STANDARD transaction mode."},
      {"VYR_edit_version('parent', NULL)", "-66", "Edit action may not be null."},
      {"VYR_edit_version('parent', 3)", "-66", "3 is not a valid edit action code."},
      {"VYR_edit_version('editor2.priv', 1)", "-25", "Insufficient access to version editor2.priv."},
      {"VYR_edit_version('nothing', 1)", "-126", "Version nothing not found."},
      {"VYR_create_version('DEFAULT', 'editor2.x', 1, 1, NULL)", "-126",
       "The new version editor2.x must be owned by the current user editor1."},
      {"VYR_create_version('nowhere', 'x', 1, 1, NULL)", "-126", "Parent version nowhere not found."},
      {"VYR_create_version('DEFAULT', 'x', 3, 1, NULL)", "-66", "3 is not a valid rule code."},
      {"VYR_create_version('DEFAULT', 'x', NULL, 1, NULL)", "-66", "Null is not a valid rule code."},
      {"VYR_create_version('DEFAULT', 'x', 1, 5, NULL)", "-66", "5 is not a valid access code."},
      {"VYR_create_version('DEFAULT', 'x', 1, 1, '')", "-66", "Invalid description ."},
      {"VYR_create_version('DEFAULT', 'x', 1, 1, '" + long_desc + "')", "-66", "Invalid description " + long_desc + "."},
      {"VYR_create_version('editor2.priv', 'x', 1, 1, NULL)", "-25", "Insufficient access to version editor2.priv."},
      {"VYR_delete_version('vyr.DEFAULT')", "-25", "The default version may not be deleted."},
      {"VYR_delete_version('editor2.shared')", "-25", "Invalid owner editor2, no permission."},
      {"VYR_delete_version('gone')", "-126", "Version gone not found."},
      {"VYR_delete_version('parent')", "-285", "Version parent can not be deleted, as it has children."},
  };
  // The cases share one session and one set of rows. This works only because a refused call leaves
  // both as they were, so a new case that succeeds would disturb those after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(ed1_->value("SELECT vyr." + c.call), c.result);
    EXPECT_EQ(ed1_->last_notice(), c.notice);
  }
  // Five is DEFAULT plus the four versions added at the start.
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_versions"), "5") << "nothing created or deleted";
}

TEST_F(MvEdit, ProtectedVersionIsReadOnlyForOthers) {
  // State 6 hangs under state 0 and its lineage lists 0 and 6. These two rows are what the session
  // must later hold as its current lineage.
  ASSERT_EQ(q("INSERT INTO vyr.vyr_states (state_id, owner, creation_time, closing_time, parent_state_id, "
              "lineage_name) VALUES (6, 'editor2', LOCALTIMESTAMP, NULL, 0, 6);"
              "INSERT INTO vyr.vyr_state_lineages VALUES (6, 0), (6, 6)"),
            "");
  // Status 2 makes the version protected: other users may select and read it, but not write to it.
  add_version("editor2", "prot", 2, 6);
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_set_current_version('editor2.prot')"), "0");
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_get_current_state()"), "6");
  EXPECT_EQ(ed1_->value("SELECT count(*) FROM vyr_current_state_lineages"), "2");
  // State 0 is an ancestor of state 6, while 3 is not in the lineage, hence true followed by
  // false.
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_in_current_lineage(0)::text || vyr.VYR_in_current_lineage(3)::text"),
            "truefalse");
  // The function answers with false and explains itself in a notice, so a refusal does not show up
  // as an SQL error.
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_current_version_writable()::text"), "false");
  EXPECT_EQ(ed1_->last_notice(), "Current version is protected, and you are not the owner. (VYR error -25).");
  // Its owner may write while the state is open; once closed, nobody may.
  PlainSqlSession ed2(db_->name(), "editor2");
  ASSERT_TRUE(ed2.ok());
  EXPECT_EQ(ed2.value("SELECT vyr.VYR_set_current_version('prot')"), "0");
  EXPECT_EQ(ed2.value("SELECT vyr.VYR_current_version_writable()::text"), "true");
  // Being able to read the protected version gives no right to close its state; that takes the
  // state's owner.
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_state_def_close(6)"), "-25");
  EXPECT_EQ(ed1_->last_notice(), "Not owner of state 6.");
  EXPECT_EQ(ed2.value("SELECT vyr.VYR_state_def_close(6)"), "0");
  std::string closed = q("SELECT closing_time FROM vyr.vyr_states WHERE state_id = 6");
  // A timestamp of the form 2000-01-01 00:00:00 has 19 characters, and a fraction of a second
  // would make it longer.
  EXPECT_EQ(closed.size(), 19u) << "cut to whole seconds: " << closed;
  // Closing a closed state succeeds and must leave the first closing time in place, which is why
  // the text read above is compared again.
  EXPECT_EQ(ed2.value("SELECT vyr.VYR_state_def_close(6)"), "0");
  EXPECT_EQ(q("SELECT closing_time FROM vyr.vyr_states WHERE state_id = 6"), closed);
  EXPECT_EQ(ed2.value("SELECT vyr.VYR_current_version_writable()::text"), "false");
  EXPECT_EQ(ed2.last_notice(), "State 6 is closed. (VYR error -25).");
  // Setting the same version again keeps the lineage rows.
  ASSERT_EQ(ed2.value("INSERT INTO vyr_current_state_lineages VALUES (6, 99)"), "");
  // The odd row 99 serves as a marker. A reload would give the two real lineage rows, so a count
  // of 3 proves that the rows were left alone.
  EXPECT_EQ(ed2.value("SELECT vyr.VYR_set_current_version('prot')"), "0");
  EXPECT_EQ(ed2.value("SELECT count(*) FROM vyr_current_state_lineages"), "3");
}

// The same table and state are reported twice. Both calls must succeed, and the second must find
// the row already there instead of adding another or failing.
TEST_F(MvEdit, ModifiedTableRowsAreWrittenOnce) {
  ASSERT_EQ(q("INSERT INTO vyr.vyr_table_registry (database_name, owner, table_name, object_flags, registration_date)"
              " VALUES ('', 'editor1', 'roads', 8, 0)"),
            "");
  // The insert names no registration id, so the one the database assigned has to be read back.
  std::string reg = q("SELECT registration_id FROM vyr.vyr_table_registry WHERE table_name = 'roads'");
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(ed1_->value("SELECT vyr.VYR_mvmodified_table_update(" + reg + ", 0)"), "0");
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_mvtables_modified WHERE registration_id = " + reg), "1");
}


// Stand-ins for the state functions of the engine's state group, created only where a
// database lacks them: a new state continues its parent's lineage when the parent is
// the lineage's tip, else starts a lineage of its own; the creator gets a mark lock.
const char kStateStandIns[] = R"sql(
DO $do$ BEGIN
IF to_regproc('vyr.vyr_state_def_insert') IS NULL THEN
CREATE FUNCTION vyr.vyr_state_def_insert(stateIdVal BIGINT, schemaVal VARCHAR(32), pStateIdVal BIGINT,
    pLineageNameVal BIGINT, vyrIdVal INTEGER, OpenOrCloseVal INTEGER) RETURNS BIGINT AS $f$
DECLARE l_new BIGINT; l_lineage BIGINT := pLineageNameVal;
BEGIN
  SELECT COALESCE(max(state_id), 0) + 1 INTO l_new FROM vyr.vyr_states;
  IF EXISTS (SELECT 1 FROM vyr.vyr_states WHERE parent_state_id = pStateIdVal AND lineage_name = pLineageNameVal
             AND state_id <> pStateIdVal) THEN
    l_lineage := l_new;
    INSERT INTO vyr.vyr_state_lineages SELECT l_new, lineage_id FROM vyr.vyr_state_lineages
     WHERE lineage_name = pLineageNameVal AND lineage_id <= pStateIdVal;
  END IF;
  INSERT INTO vyr.vyr_states (state_id, owner, creation_time, closing_time, parent_state_id, lineage_name)
  VALUES (l_new, schemaVal, LOCALTIMESTAMP(0), CASE WHEN OpenOrCloseVal = 2 THEN LOCALTIMESTAMP(0) END, pStateIdVal,
          l_lineage);
  INSERT INTO vyr.vyr_state_lineages VALUES (l_lineage, l_new);
  INSERT INTO vyr.vyr_state_locks (vyr_id, state_id, autolock, lock_type) VALUES (vyrIdVal, l_new, 'Y', 'M');
  RETURN l_new;
END $f$ LANGUAGE plpgsql;
END IF;
IF to_regproc('vyr.vyr_state_check_lock_conflicts') IS NULL THEN
CREATE FUNCTION vyr.vyr_state_check_lock_conflicts(i_vyr_id INTEGER, i_state_id BIGINT, i_autolock CHAR(1),
    i_lock_type CHAR(1)) RETURNS INTEGER AS $f$
BEGIN
  IF EXISTS (SELECT 1 FROM vyr.vyr_state_locks WHERE lock_type <> 'M' AND vyr_id <> i_vyr_id
             AND ((state_id = i_state_id AND (lock_type = 'E' OR i_lock_type = 'E'))
                  OR lock_type = 'X' OR i_lock_type = 'X')) THEN
    RETURN 1;
  END IF;
  RETURN 0;
END $f$ LANGUAGE plpgsql;
END IF;
IF to_regproc('vyr.vyr_state_lock_def_delete') IS NULL THEN
CREATE FUNCTION vyr.vyr_state_lock_def_delete(i_vyr_id INTEGER, i_state_id BIGINT, i_autolock CHAR(1),
    i_marked INTEGER) RETURNS INTEGER AS $f$
BEGIN
  DELETE FROM vyr.vyr_state_locks WHERE vyr_id = i_vyr_id AND state_id = i_state_id AND autolock = i_autolock
     AND (i_marked <> 0 OR lock_type <> 'M');
  IF FOUND THEN RETURN 0; END IF;
  RETURN -48;
END $f$ LANGUAGE plpgsql;
END IF;
END $do$;
)sql";

// Adds the functions that create states and handle their locks to the set-up of MvEdit. Tests that
// open an edit, make a branch or place a state lock depend on them and belong in this class.
class MvLifecycle : public MvEdit {
 protected:
  void SetUp() override {
    MvEdit::SetUp();
    // This has to follow MvEdit::SetUp, which provides the database that q() works on. Since the
    // script tests for each function with to_regproc, a database that already has one keeps its
    // own.
    ASSERT_EQ(q(kStateStandIns), "");
  }
  // Reads only the mode, owner, name and edit state. State ids are left out because they are
  // assigned while the test runs and are compared separately.
  std::string info(PlainSqlSession& s) {
    return s.value("SELECT i.G_edit_mode_default || ',' || i.G_version_owner || ',' || i.G_version_name || ',' || "
                   "i.G_edit_state FROM vyr.VYR_get_edit_session_info() i");
  }
};

// Follows one version through its whole life: created, opened for editing, closed, left and
// deleted. The steps build on each other, and vid, id and state are read at the point where they
// first exist so that later steps can compare with them.
TEST_F(MvLifecycle, VersionEditedFromPlainSql) {
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_create_version('DEFAULT', 'work', 1, 1, 'my edits')"), "0");
  std::string vid = q("SELECT version_id FROM vyr.vyr_versions WHERE name = 'work'");
  EXPECT_EQ(ed1_->last_notice(), "Successfully created version editor1.work, id " + vid + ".");
  // A new version starts at its parent's state, here 0. It gets a state of its own only when an
  // edit is opened.
  EXPECT_EQ(q("SELECT owner || ' ' || state_id || ' ' || parent_name || ' ' || description FROM vyr.vyr_versions "
              "WHERE name = 'work'"),
            "editor1 0 DEFAULT my edits");
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_state_locks"), "0") << "the parent's lock is released";
  // The id is read before the edit starts, so the lock found afterwards can be matched to this
  // connection.
  std::string id = ed1_->value("SELECT vyr.VYR_get_vyr_id()");

  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_edit_version('work', 1)"), "0");
  std::string state = q("SELECT state_id FROM vyr.vyr_versions WHERE name = 'work'");
  EXPECT_NE(state, "0");
  // Opening the edit put the version on a new child of state 0 that is still open, which is what
  // makes it writable.
  EXPECT_EQ(q("SELECT owner || ' ' || parent_state_id || ' ' || (closing_time IS NULL)::text FROM vyr.vyr_states "
              "WHERE state_id = " + state),
            "editor1 0 true");
  // string_agg covers the whole table, so this also proves there is just one lock. For connection
  // 7 and state 1 the text would be 7YE1: an exclusive autolock, with no mark lock left from the
  // creation of the state.
  EXPECT_EQ(q("SELECT string_agg(vyr_id || autolock || lock_type || state_id, ',') FROM vyr.vyr_state_locks"),
            id + "YE" + state);
  // The edit state is 2 while the edit is open and goes back to 1 when it is closed.
  EXPECT_EQ(info(*ed1_), "false,EDITOR1,work,2");
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_get_current_state()"), state);
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_current_version_writable()::text"), "true");

  // While the edit is open.
  struct Case {
    const char* call;
    const char* result;
    const char* notice;
  } cases[] = {
      {"VYR_edit_version('work', 1)", "0", ""},
      {"VYR_edit_version('other', 1)", "-501",
       "Cannot start edit on a new version with an open edit session on another version."},
      {"VYR_edit_version('other', 2)", "-503",
       "Cannot stop edit on other while version EDITOR1.work is the current edit version."},
      {"VYR_set_current_version('vyr.DEFAULT')", "-501",
       "Cannot set version with an open transaction to another version"},
      {"VYR_delete_version('work')", "-553", "Version work can not be deleted, as it is in use."},
  };
  // No version called other was ever created, yet the answers are -501 and -503 instead of the
  // -126 for an unknown name. The open edit is therefore checked before the name is looked up.
  // Opening work again is accepted and does nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(ed1_->value(std::string("SELECT vyr.") + c.call), c.result);
    EXPECT_EQ(ed1_->last_notice(), c.notice);
  }
  EXPECT_EQ(q("SELECT state_id FROM vyr.vyr_versions WHERE name = 'work'"), state) << "reopening changes nothing";

  // Ending the edit keeps the version on the edited state and closes that state. The connection's
  // locks and its process row go as well, so the id read earlier is no longer registered.
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_edit_version('work', 2)"), "0");
  EXPECT_EQ(q("SELECT state_id FROM vyr.vyr_versions WHERE name = 'work'"), state);
  EXPECT_EQ(q("SELECT (closing_time IS NOT NULL)::text FROM vyr.vyr_states WHERE state_id = " + state), "true");
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_state_locks"), "0");
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_process_information WHERE vyr_id = " + id), "0");
  // The session stays on work after the edit ends. Only the edit state changes, and default mode
  // returns with the explicit call that follows.
  EXPECT_EQ(info(*ed1_), "false,EDITOR1,work,1");

  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_set_default()"), "0");
  EXPECT_EQ(info(*ed1_), "true,VYR,DEFAULT,1");
  // The same call gave -553 during the edit. It succeeds now that the edit is closed and the
  // session has moved to DEFAULT.
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_delete_version('work')"), "0");
  EXPECT_EQ(ed1_->last_notice(), "Successfully deleted version editor1.work, id " + vid + ".");
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_versions WHERE name = 'work'"), "0");
}

TEST_F(MvLifecycle, DeleteWaitsForAnotherConnectionsObjectLock) {
  ASSERT_EQ(ed1_->value("SELECT vyr.VYR_create_version('DEFAULT', 'work', 2, 1, NULL)"), "0");
  std::string vid = q("SELECT version_id FROM vyr.vyr_versions WHERE name = 'work'");
  // A second live connection of the same user holds the version exclusively.
  PlainSqlSession other(db_->name(), "editor1");
  ASSERT_TRUE(other.ok());
  std::string other_id = other.value("SELECT vyr.VYR_get_vyr_id()");
  // The lock is placed on the version's id under the other connection's own id. That session has
  // to stay open, so that the lock belongs to a live connection while editor1 tries the delete.
  ASSERT_EQ(other.value("SELECT vyr.vyr_object_lock_def_insert(" + other_id + ", " + vid + ", 1, 999, 'Y', 'E')"), "0");
  std::string rc = ed1_->value("SELECT vyr.VYR_delete_version('work')");
  // Only the sign is checked, since the exact code is not part of this test. Text that is no
  // number would give 0 and fail.
  EXPECT_LT(std::atoi(rc.c_str()), 0) << rc;
  EXPECT_EQ(ed1_->last_notice(), "Fail to add object lock on version work.");
  // The delete ended with an error while the lock was still held, and the version must have
  // survived it.
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_versions WHERE name = 'work'"), "1");
}

// The first part makes a branch without interference: the call returns the new state's id, DEFAULT
// is moved to it, and the state is already closed. The second part repeats this while DEFAULT
// moves away in the middle of the call.
TEST_F(MvLifecycle, NewBranchStateMovesDefaultAndRetriesALostRace) {
  std::string first = ed1_->value("SELECT vyr.VYR_new_branch_state(0, 0)");
  EXPECT_EQ(q("SELECT state_id FROM vyr.vyr_versions WHERE name = 'DEFAULT'"), first);
  EXPECT_EQ(q("SELECT owner || ' ' || parent_state_id || ' ' || (closing_time IS NOT NULL)::text FROM "
              "vyr.vyr_states WHERE state_id = " + first),
            "editor1 0 true");
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_state_locks"), "0") << "the mark lock is gone";

  // Another session moves DEFAULT while the branch is being made: the injected state
  // creator moves it once, as that session's commit would.
  ASSERT_EQ(q("CREATE TABLE vyr.race_once (done boolean);"
              "ALTER FUNCTION vyr.vyr_state_def_insert(BIGINT, VARCHAR, BIGINT, BIGINT, INTEGER, INTEGER) "
              "RENAME TO real_state_def_insert;"
              "CREATE FUNCTION vyr.vyr_state_def_insert(a BIGINT, b VARCHAR(32), c BIGINT, d BIGINT, e INTEGER, "
              "f INTEGER) RETURNS BIGINT AS $f$ DECLARE moved BIGINT; BEGIN "
              "IF NOT EXISTS (SELECT 1 FROM vyr.race_once) THEN INSERT INTO vyr.race_once VALUES (true); "
              "moved := vyr.real_state_def_insert(0, b, c, d, 0, 2); "
              "UPDATE vyr.vyr_versions SET state_id = moved WHERE name = 'DEFAULT'; "
              "DELETE FROM vyr.vyr_state_locks WHERE vyr_id = 0; END IF; "
              "RETURN vyr.real_state_def_insert(a, b, c, d, e, f); END $f$ LANGUAGE plpgsql"),
            "");
  // The next call needs the state together with its lineage name. The lineage is read from the
  // table because the state creator decides whether a child continues its parent's lineage or
  // starts a new one.
  std::string lineage = q("SELECT lineage_name FROM vyr.vyr_states WHERE state_id = " + first);
  // On its first run the replaced creator adds a state as connection 0, moves DEFAULT there and
  // records this in race_once. The attempt that began at first is then out of date. The next run
  // finds the record and moves nothing, so the retry can succeed. If first is 1, DEFAULT goes to
  // 2, and the returned state must have a parent other than 1.
  std::string second = ed1_->value("SELECT vyr.VYR_new_branch_state(" + first + ", " + lineage + ")");
  // Failures come back as negative codes, so the id is checked before it is put into the queries
  // below.
  ASSERT_GT(std::atoi(second.c_str()), 0) << second << " " << ed1_->last_notice();
  std::string moved_to = q("SELECT parent_state_id FROM vyr.vyr_states WHERE state_id = " + second);
  EXPECT_NE(moved_to, first) << "the retry branches from where DEFAULT went";
  EXPECT_EQ(q("SELECT state_id FROM vyr.vyr_versions WHERE name = 'DEFAULT'"), second);
}


// Two users lock the same state 0. E and S exclude each other, S and S do not, and a mark lock M
// is granted whatever the other connection holds here.
TEST_F(MvLifecycle, StateLocksConflictAcrossConnectionsButMarksDoNot) {
  PlainSqlSession ed2(db_->name(), "editor2");
  ASSERT_TRUE(ed2.ok());
  std::string id1 = ed1_->value("SELECT vyr.VYR_get_vyr_id()");
  std::string id2 = ed2.value("SELECT vyr.VYR_get_vyr_id()");
  ASSERT_EQ(ed2.value("SELECT vyr.VYR_add_state_lock(" + id2 + ", 0, 'Y', 'E', false)"), "0");
  // editor2's exclusive lock is still in place, so the shared lock is refused with -49 and the
  // notice names the lock that was asked for.
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_add_state_lock(" + id1 + ", 0, 'Y', 'S', false)"), "-49");
  EXPECT_EQ(ed1_->last_notice(), "Attempt to place S Y lock on state 0 by server " + id1 + ".");
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_add_state_lock(" + id1 + ", 0, 'Y', 'M', false)"), "0");
  // Sorting by lock type puts E before M, so the text does not depend on the order in which the
  // rows were stored.
  EXPECT_EQ(q("SELECT string_agg(vyr_id || lock_type, ',' ORDER BY lock_type) FROM vyr.vyr_state_locks"),
            id2 + "E," + id1 + "M");
  // Changing one's own lock replaces it.
  ASSERT_EQ(ed2.value("SELECT vyr.VYR_add_state_lock(" + id2 + ", 0, 'Y', 'S', false)"), "0");
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_state_locks WHERE vyr_id = " + id2), "1");
  // This request was refused at the start of the test. It passes now because editor2's lock went
  // from E to S, which also proves that the old exclusive lock is really gone.
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_add_state_lock(" + id1 + ", 0, 'Y', 'S', false)"), "0");
}

// The replaced creator has no race_once guard here, so DEFAULT moves each time a state is made and
// no attempt finds it where it started. Without an upper limit on the retries the call would never
// return.
TEST_F(MvLifecycle, NewBranchStateGivesUpAfterThreeLostRaces) {
  ASSERT_EQ(q("ALTER FUNCTION vyr.vyr_state_def_insert(BIGINT, VARCHAR, BIGINT, BIGINT, INTEGER, INTEGER) "
              "RENAME TO real_state_def_insert;"
              "CREATE FUNCTION vyr.vyr_state_def_insert(a BIGINT, b VARCHAR(32), c BIGINT, d BIGINT, e INTEGER, "
              "f INTEGER) RETURNS BIGINT AS $f$ DECLARE moved BIGINT; BEGIN "
              "moved := vyr.real_state_def_insert(0, b, c, d, 0, 2); "
              "UPDATE vyr.vyr_versions SET state_id = moved WHERE name = 'DEFAULT'; "
              "DELETE FROM vyr.vyr_state_locks WHERE vyr_id = 0; "
              "RETURN vyr.real_state_def_insert(a, b, c, d, e, f); END $f$ LANGUAGE plpgsql"),
            "");
  // Giving up is reported as code -174 with a notice telling the user how to go on, so callers
  // have to check the sign of the result before using it as a state id.
  EXPECT_EQ(ed1_->value("SELECT vyr.VYR_new_branch_state(0, 0)"), "-174");
  EXPECT_EQ(ed1_->last_notice(),
            "The DEFAULT version continues to be modified, commit, rollback or re-execute the last statement to "
            "proceed.");
}

}  // namespace
