// The multiversioned view of a registered table on the real server: made with its edit
// functions and rules, then edited from plain SQL sessions, in DEFAULT at state 0 and in
// an edit session on a version, and checked in the base and delta tables.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editor_registry.h"
#include "versioning/pg_mv_view.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::pg::testing {
namespace {

// Drives the multiversioned view of one three-row table over two connections: the API session ed_
// makes, remakes and deletes the view, while the plain SQL session editor_ edits through it and
// reads the results. An edit on the view is turned by a rule into a call of a v1_ function, which
// writes the base table at state 0 and the delta tables a1 and d1 at a later state. The table has
// to be made multiversioned before the view is created over it. The remaining tests cover refused
// requests, the generated SQL texts and the rights on the edit functions.
class MvView : public EditorRegistry {
 protected:
  void SetUp() override {
    EditorRegistry::SetUp();
    ASSERT_EQ(editor_->value("CREATE TABLE editor1.parcels (objectid integer NOT NULL, name varchar(20), code text)"),
              "");
    // These rows are the starting point of the expected texts below: an untouched table reads as
    // 1:a,2:b,3:c.
    ASSERT_EQ(editor_->value("INSERT INTO editor1.parcels VALUES (1, 'a', 'x'), (2, 'b', 'y'), (3, 'c', 'z')"), "");
    // Registration id 1 is what the names a1, d1 and v1_insert, v1_update and v1_delete in the
    // tests are built from, so another id here would break them all.
    reg(1, "parcels", 1 | DB_REG_MULTIVERSION);
    std::string pw = editor_password();
    ed_ = std::make_unique<Session>(db_->name(), "editor1", pw.c_str());
    ed_->get()->open.system_tables = 1;
  }
  // Builds the record by hand, so id, owner, table and row id column have to agree with what SetUp
  // registered. The rest stays zero, which leaves imv_view_name empty. A test may pass other flags
  // to describe the same table differently without touching the registry row.
  DB_REGINFO registration(int flags = 1 | DB_REG_MULTIVERSION) {
    DB_REGINFO r = {};
    std::memcpy(r.tag, "ReG", 4);
    r.registration_id = 1;
    wcopy_utf8(r.owner, DB_REGINFO_NAME_LEN, "editor1");
    wcopy_utf8(r.table_name, DB_REGINFO_TABLE_LEN, "parcels");
    wcopy_utf8(r.rowid_column, DB_REGINFO_NAME_LEN, "objectid");
    r.object_flags = flags;
    return r;
  }
  // The view made over a multiversioned parcels table.
  void make_view(DB_REGINFO* r) {
    // A failed ASSERT leaves only this helper, not the calling test, so after a failure here the
    // test still runs on and reports follow-up errors. The first one is the one to read.
    ASSERT_EQ(DB_registered_table_multiversion(ed_->get(), r, 1, 0), 0);
    ASSERT_EQ(DB_registered_table_create_imv_view(ed_->get(), r), 0);
  }
  // Gives a table or view as one text such as 1:a,2:b, sorted by row id so that it does not depend
  // on storage order. The coalesce matters: joining a null name would make the whole item null,
  // and string_agg skips nulls, so the row would silently drop out of the text.
  std::string rows(PlainSqlSession& s, const std::string& from) {
    return s.value("SELECT string_agg(objectid || ':' || coalesce(name, '-'), ',' ORDER BY objectid) FROM " + from);
  }
  std::unique_ptr<Session> ed_;
};

TEST_F(MvView, MadeWithItsFunctionsAndRulesAndNamedInTheRegistry) {
  DB_REGINFO r = registration();
  make_view(&r);
  std::string view;
  // The record went in with an empty view name, so the name read here was filled in by the create
  // call.
  view = vyr::core::narrow(r.imv_view_name);
  EXPECT_EQ(view, "parcels_evw") << "the view is named after the table";
  EXPECT_EQ(q("SELECT count(*) FROM pg_views WHERE schemaname = 'editor1' AND viewname = 'parcels_evw'"), "1");
  // The doubled backslash reaches the server as one and makes the underscore literal, which LIKE
  // would otherwise match against any character. With the columns objectid, name, code and the
  // state, insert takes 3 arguments, and update takes all 4 plus the second row id, which makes 5.
  // The third part is true for a function that runs with its owner's rights.
  EXPECT_EQ(q("SELECT string_agg(proname || ':' || pronargs || ':' || prosecdef, ',' ORDER BY proname) FROM pg_proc "
              "WHERE pronamespace = 'editor1'::regnamespace AND proname LIKE 'v1\\_%'"),
            "v1_delete:2:true,v1_insert:3:true,v1_update:5:true")
      << "insert leaves out the state, delete takes row id and state, update the row id twice";
  // In pg_rewrite the event types are 2 for UPDATE, 3 for INSERT and 4 for DELETE. The rule
  // _RETURN is the view's own SELECT and is therefore left out.
  EXPECT_EQ(editor_->value("SELECT string_agg(rulename || ':' || ev_type::text, ',' ORDER BY rulename) FROM pg_rewrite WHERE "
              "ev_class = 'editor1.parcels_evw'::regclass AND rulename <> '_RETURN'"),
            "v1_delete:4,v1_insert:3,v1_update:2");
  // The name has to reach the registry row too, not just the caller's record.
  EXPECT_EQ(q("SELECT imv_view_name FROM vyr.vyr_table_registry WHERE registration_id = 1"), "parcels_evw");
  EXPECT_EQ(rows(*editor_, "editor1.parcels_evw"), "1:a,2:b,3:c");

  // Made again, the functions and rules replace the old ones; the view stays.
  ASSERT_EQ(db_registered_table_upgrade_imv_view(ed_->get(), &r), 0);
  EXPECT_EQ(rows(*editor_, "editor1.parcels_evw"), "1:a,2:b,3:c");

  ASSERT_EQ(DB_registered_table_delete_imv_view(ed_->get(), &r), 0);
  // Dropping a view takes its rules along but not the functions those rules call, so the functions
  // need a check of their own.
  EXPECT_EQ(q("SELECT count(*) FROM pg_proc WHERE pronamespace = 'editor1'::regnamespace AND proname LIKE 'v1\\_%'"),
            "0");
}

// No version is chosen in this session, so the edits fall on DEFAULT at state 0.
TEST_F(MvView, DefaultAtStateZeroEditsTheBaseTable) {
  DB_REGINFO r = registration();
  make_view(&r);
  // The rule replaces the INSERT with a SELECT of the edit function, so the statement hands back
  // the function's result 0. A plain INSERT, as in SetUp, gives an empty text.
  EXPECT_EQ(editor_->value("INSERT INTO editor1.parcels_evw (objectid, name, code) VALUES (10, 'new', 'n')"), "0");
  EXPECT_EQ(editor_->value("UPDATE editor1.parcels_evw SET name = 'changed' WHERE objectid = 1"), "0");
  EXPECT_EQ(editor_->value("DELETE FROM editor1.parcels_evw WHERE objectid = 2"), "0");
  EXPECT_EQ(rows(*editor_, "editor1.parcels"), "1:changed,3:c,10:new");
  // At state 0 nothing may be left in the adds table a1 or the deletes table d1.
  EXPECT_EQ(editor_->value("SELECT (SELECT count(*) FROM editor1.a1) || '/' || (SELECT count(*) FROM editor1.d1)"), "0/0");
  EXPECT_EQ(rows(*editor_, "editor1.parcels_evw"), "1:changed,3:c,10:new");

  // The row id is the row's identity.
  EXPECT_EQ(editor_->value("UPDATE editor1.parcels_evw SET objectid = 99 WHERE objectid = 3"),
            "ERROR:Cannot update multiversion view ROWID. (VYR error -499).");
  // The refused update must leave row 3 with its old id and the other rows as they were.
  EXPECT_EQ(rows(*editor_, "editor1.parcels"), "1:changed,3:c,10:new");
}

TEST_F(MvView, AnEditSessionOnAVersionWritesTheDeltaTablesOfItsState) {
  DB_REGINFO r = registration();
  make_view(&r);
  ASSERT_EQ(editor_->value("SELECT vyr.VYR_create_version('DEFAULT', 'work', 1, 1, NULL)"), "0");
  // The second argument 1 opens the edit session, and the call with 2 at the end of the test
  // closes it.
  ASSERT_EQ(editor_->value("SELECT vyr.VYR_edit_version('work', 1)"), "0");
  // Read only after the edit session is open, because this is the state the edits below are
  // expected to carry.
  const std::string state = q("SELECT state_id FROM vyr.vyr_versions WHERE name = 'work'");
  // At state 0 the edits would go to the base table and the delta checks below would mean nothing.
  ASSERT_NE(state, "0");

  EXPECT_EQ(editor_->value("INSERT INTO editor1.parcels_evw (objectid, name, code) VALUES (20, 'mine', 'm')"), "0");
  // Updating a base row takes two delta rows: the new values in a1 and a mark in d1 that hides the
  // old row.
  EXPECT_EQ(editor_->value("UPDATE editor1.parcels_evw SET name = 'edited' WHERE objectid = 1"), "0");
  EXPECT_EQ(editor_->value("DELETE FROM editor1.parcels_evw WHERE objectid = 2"), "0");
  // Deleting a row added in the same state takes its adds row away.
  EXPECT_EQ(editor_->value("INSERT INTO editor1.parcels_evw (objectid, name) VALUES (21, 'gone')"), "0");
  EXPECT_EQ(editor_->value("DELETE FROM editor1.parcels_evw WHERE objectid = 21"), "0");

  EXPECT_EQ(rows(*editor_, "editor1.parcels"), "1:a,2:b,3:c") << "the base table is untouched";
  // Row 1 is the new form of the updated row and row 20 the inserted one. The state number differs
  // from run to run, so the query compares it on the server and returns true or false.
  EXPECT_EQ(editor_->value("SELECT string_agg(objectid || ':' || name || '@' || (vyr_state_id = " + state +
              ")::text, ',' ORDER BY objectid) FROM editor1.a1"),
            "1:edited@true,20:mine@true");
  // Each item reads as row id, state the hidden row belongs to, and whether it was deleted at the
  // version's state. Rows 1 and 2 came from the base table, hence state 0. Row 21 has no entry,
  // since it never existed outside this state.
  EXPECT_EQ(editor_->value("SELECT string_agg(vyr_deletes_row_id || ':' || vyr_state_id || ':' || (deleted_at = " + state +
              ")::text, ',' ORDER BY vyr_deletes_row_id) FROM editor1.d1"),
            "1:0:true,2:0:true");
  // Five edits in the same state still leave a single entry for the table.
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_mvtables_modified WHERE registration_id = 1 AND state_id = " + state), "1");
  // Row 3 still comes from the base table, rows 1 and 20 come from a1, and row 2 is hidden by d1.
  EXPECT_EQ(rows(*editor_, "editor1.parcels_evw"), "1:edited,3:c,20:mine") << "the version as its editor sees it";

  // Another session on DEFAULT sees none of it.
  PlainSqlSession other(db_->name(), "editor1");
  // This is the same user as editor_, so the different result shows that the chosen version
  // belongs to the session and not to the user.
  EXPECT_EQ(rows(other, "editor1.parcels_evw"), "1:a,2:b,3:c");
  EXPECT_EQ(editor_->value("SELECT vyr.VYR_edit_version('work', 2)"), "0");
}

TEST_F(MvView, RefusalsCreateNothing) {
  // Has to exist before the loop, as the last case asks for exactly this name.
  ASSERT_EQ(editor_->value("CREATE TABLE editor1.taken_evw (x integer)"), "");
  struct Case {
    const char* what;
    int flags;
    // Requested view name; an empty one leaves the choice to the call. PostgreSQL keeps at most 63
    // bytes of an identifier and cuts longer ones, so a name of 64 characters would end up as a
    // different one.
    std::string view;
    int rc;
  } cases[] = {
      {"XML columns", 1 | DB_REG_MULTIVERSION | 0x2000, "", QO_MVV_UNSUPPORTED_COLUMN},
      {"a view name of 64 characters", 1 | DB_REG_MULTIVERSION, std::string(64, 'v'), QO_INVALID_PARAM_VALUE},
      {"a table holds the view's name", 1 | DB_REG_MULTIVERSION, "taken_evw", QO_OBJECT_EXISTS},
  };
  // The delta tables are made once up front, so that each refusal below comes from the case's own
  // flags or name.
  DB_REGINFO base = registration();
  ASSERT_EQ(DB_registered_table_multiversion(ed_->get(), &base, 1, 0), 0);
  for (const Case& c : cases) {
    DB_REGINFO r = registration(c.flags);
    wcopy_utf8(r.imv_view_name, DB_REGINFO_TABLE_LEN, c.view.c_str());
    EXPECT_EQ(DB_registered_table_create_imv_view(ed_->get(), &r), c.rc) << c.what;
    // Counted after every case, because a refusal must not leave some of the edit functions
    // behind.
    EXPECT_EQ(q("SELECT count(*) FROM pg_proc WHERE pronamespace = 'editor1'::regnamespace AND proname LIKE 'v1\\_%'"),
              "0")
        << c.what;
  }
  // The table on the server is multiversioned by now, yet the call is refused: the flags in the
  // record passed in decide.
  DB_REGINFO plain = registration(1);
  EXPECT_EQ(DB_registered_table_create_imv_view(ed_->get(), &plain), QO_TABLE_NOT_VERSIONED);
}

// The texts themselves: parameter lists and rule arguments match position by position,
// and the state-only variant refuses edits without a writable state.
TEST_F(MvView, TextsOfBothVariantsLineUp) {
  // One column list for all cases. The state column is part of it, though the insert function
  // takes no argument for it.
  const std::vector<std::string> columns = {"objectid", "name", "code", "vyr_state_id"};
  struct Case {
    int flags;
    int kind;
    // Fragments that must occur somewhere in each text; an empty list checks nothing. The rule
    // passes its arguments by position, so for an update N_objectid, O_objectid, N_name in the
    // function must meet NEW.objectid, OLD.objectid, NEW.name in the rule. A swapped pair of the
    // same type would go unnoticed by the server.
    std::vector<const char*> in_function, in_rule, in_drop;
  } cases[] = {
      {1 | DB_REG_MULTIVERSION, kMvEditInsert,
       {"N_objectid \"editor1\".\"a1\".\"objectid\"%TYPE, N_name", "SET search_path = pg_catalog, pg_temp"},
       {"AS ON INSERT TO \"editor1\".\"parcels_evw\"", "(NEW.\"objectid\", NEW.\"name\", NEW.\"code\");"},
       {"DROP FUNCTION IF EXISTS \"editor1\".\"v1_insert\"(N_objectid"}},
      {1 | DB_REG_MULTIVERSION, kMvEditDelete,
       {"(O_objectid \"editor1\".\"a1\".\"objectid\"%TYPE, O_vyr_state_id \"editor1\".\"a1\".\"vyr_state_id\"%TYPE)",
        "LOCK TABLE \"editor1\".\"d1\" IN EXCLUSIVE MODE;"},
       {"(OLD.\"objectid\", OLD.\"vyr_state_id\")"},
       {"v1_delete\"(O_objectid"}},
      {1 | DB_REG_MULTIVERSION | 0x10000, kMvEditInsert,
       {"RAISE EXCEPTION 'No state set (VYR error -187).'", "\"vyr\".VYR_current_version_writable() = TRUE THEN"},
       {"Select \"editor1\".\"v1_insert\"("},
       {}},
      {1 | DB_REG_MULTIVERSION | 0x10000, kMvEditUpdate,
       {"N_objectid \"editor1\".\"a1\".\"objectid\"%TYPE, O_objectid", "Cannot update multiversion view ROWID."},
       {"NEW.\"objectid\", OLD.\"objectid\",\nNEW.\"name\""},
       {}},
  };
  for (const Case& c : cases) {
    DB_REGINFO r = registration(c.flags);
    SQL_STRING rule, function, drop;
    ASSERT_EQ(db_make_mv_edit_sql(ed_->get(), &r, nullptr, columns, c.kind, 0, &rule, &function, &drop), 0);
    std::string f, ru, d;
    f = vyr::core::narrow(function.text);
    ru = vyr::core::narrow(rule.text);
    d = vyr::core::narrow(drop.text);
    for (const char* s : c.in_function) EXPECT_NE(f.find(s), std::string::npos) << s << "\n" << f;
    for (const char* s : c.in_rule) EXPECT_NE(ru.find(s), std::string::npos) << s << "\n" << ru;
    for (const char* s : c.in_drop) EXPECT_NE(d.find(s), std::string::npos) << s << "\n" << d;
    // The texts belong to the caller, and each round declares new ones, so they are freed before
    // the next round.
    db_sql_string_free(&rule);
    db_sql_string_free(&function);
    db_sql_string_free(&drop);
  }
  // Without the row-id column nothing can be made; an unknown kind makes nothing.
  DB_REGINFO r = registration();
  SQL_STRING rule, function, drop;
  EXPECT_EQ(db_make_mv_edit_sql(ed_->get(), &r, nullptr, {"name", "vyr_state_id"}, kMvEditInsert, 0, &rule, &function,
                                &drop),
            QO_NO_VYR_ROWID_COLUMN);
  // The unknown kind still returns 0, so a caller can tell that nothing was made only from the
  // empty texts.
  EXPECT_EQ(db_make_mv_edit_sql(ed_->get(), &r, nullptr, columns, 3, 0, &rule, &function, &drop), 0);
  EXPECT_EQ(rule.used + function.used + drop.used, 0u);
}

// The edit functions run with the owner's rights, so they follow the view's grants: a
// role without an edit grant on the view can neither call them nor edit through the
// view; a grant of UPDATE opens the update function alone, and its revoke closes it.
TEST_F(MvView, EditFunctionsFollowTheGrantsOfTheView) {
  DB_REGINFO r = registration();
  make_view(&r);
  // Without USAGE on the schema, editor2 would be refused there already, and the permission checks
  // below would pass for the wrong reason.
  ASSERT_EQ(editor_->value("GRANT USAGE ON SCHEMA editor1 TO editor2"), "");
  PlainSqlSession other(db_->name(), "editor2");
  // Names the edit functions editor2 may execute, or a dash for none. The check also counts rights
  // held through PUBLIC, which PostgreSQL gives on new functions by default, so a dash means that
  // this default was taken away.
  const std::string callable =
      "SELECT coalesce(string_agg(proname, ',' ORDER BY proname), '-') FROM pg_proc WHERE pronamespace = "
      "'editor1'::regnamespace AND proname LIKE 'v1\\_%' AND has_function_privilege('editor2', oid, 'EXECUTE')";
  EXPECT_EQ(q(callable), "-");
  // Calls the function directly, past the view and its rules, so only the right on the function
  // itself can stop it.
  EXPECT_NE(other.value("SELECT editor1.v1_delete(2, 0::bigint)").find("permission denied"), std::string::npos);
  EXPECT_NE(other.value("UPDATE editor1.parcels_evw SET name = 'other' WHERE objectid = 1").find("permission denied"),
            std::string::npos);
  EXPECT_EQ(rows(*editor_, "editor1.parcels"), "1:a,2:b,3:c");

  ASSERT_EQ(DB_table_grant_access(ed_->get(), u"editor1.parcels_evw", 4, 0, u"editor2"), 0);
  EXPECT_EQ(q(callable), "v1_update");
  // Works without any grant on parcels in this test, because the function writes with its owner's
  // rights.
  EXPECT_EQ(other.value("UPDATE editor1.parcels_evw SET name = 'other' WHERE objectid = 1"), "0");
  EXPECT_NE(other.value("SELECT editor1.v1_delete(2, 0::bigint)").find("permission denied"), std::string::npos);
  EXPECT_EQ(rows(*editor_, "editor1.parcels"), "1:other,2:b,3:c");

  ASSERT_EQ(DB_table_grant_access(ed_->get(), u"editor1.parcels_evw", 8 | 16, 0, u"editor2"), 0);
  EXPECT_EQ(q(callable), "v1_delete,v1_insert,v1_update");
  // Update (4) and delete (16) are withdrawn together, while insert (8) from the call before has
  // to stay.
  ASSERT_EQ(DB_table_revoke_access(ed_->get(), u"editor1.parcels_evw", 4 | 16, u"editor2"), 0);
  EXPECT_EQ(q(callable), "v1_insert");
  EXPECT_NE(other.value("UPDATE editor1.parcels_evw SET name = 'again' WHERE objectid = 1").find("permission denied"),
            std::string::npos);
  EXPECT_EQ(rows(*editor_, "editor1.parcels"), "1:other,2:b,3:c");

  // Grants given on the view by plain SQL before the functions are made again carry over.
  ASSERT_EQ(editor_->value("GRANT DELETE ON editor1.parcels_evw TO editor2"), "");
  // The plain GRANT did not go through the API, so remaking the functions has to read the rights
  // from the view: DELETE is new, INSERT is kept, and the revoked UPDATE stays closed.
  ASSERT_EQ(db_registered_table_upgrade_imv_view(ed_->get(), &r), 0);
  EXPECT_EQ(q(callable), "v1_delete,v1_insert");
  // A function that is dropped and created again is open to PUBLIC by default, so this is checked
  // once more after the remake.
  EXPECT_EQ(q("SELECT count(*) FROM pg_proc WHERE pronamespace = 'editor1'::regnamespace AND proname LIKE 'v1\\_%' "
              "AND has_function_privilege('public', oid, 'EXECUTE')"),
            "0");
}

}  // namespace
}  // namespace vyr::pg::testing
