// Registry rows written through the exports on the real server, and the rights of a
// registered table that follow its grants onto the adds and deletes tables and the
// id functions; another user's writes are refused and change nothing.
#include <cstring>
#include <string>

#include "editor_registry.h"
#include "catalog/pg_instance_query.h"
#include "registry/pg_registration.h"
#include "shared_state/pg_shared_tables.h"
#include "statement/pg_dbms.h"
#include "vyr/backend_api.h"

namespace vyr::pg::testing {
namespace {

// Drives the registry exports in two back-end sessions, one of the rows' owner, editor1, and one
// of another user, editor2, and reads the outcome back with q and editor_. SetUp makes the base
// table with object ids 3 and 9, which both tests count at their end. Each test gives the
// registration id as drawn before it inserts a row, then carries that one registration through its
// steps, so the steps depend on their order.
class RegistryWrites : public EditorRegistry {
 protected:
  void SetUp() override {
    EditorRegistry::SetUp();
    ASSERT_EQ(editor_->value("CREATE TABLE editor1.parcels (objectid integer, name text)"), "");
    ASSERT_EQ(editor_->value("INSERT INTO editor1.parcels VALUES (3, 'a'), (9, 'b')"), "");
    ed_ = as("editor1");
    other_ = as("editor2");
  }
  // The flag for the system tables and the session user are set by hand, because the session is
  // built directly here. The password and the wide name are held in locals so that their pointers
  // stay valid during the calls.
  std::unique_ptr<Session> as(const char* user) {
    std::string pw = editor_password();
    auto s = std::make_unique<Session>(db_->name(), user, pw.c_str());
    s->get()->open.system_tables = 1;
    std::u16string who = from_utf8(user);
    db_instance_set_session_user(s->get(), who.c_str());  // as the instance open does
    return s;
  }
  // Every field not set here stays zero or empty, so a test changes just the one it is about.
  // Owner and row-id column are given in mixed or upper case on purpose: the insert is expected to
  // store them in lower case.
  DB_REGINFO reg(int id, const char* table, int flags) {
    DB_REGINFO r = {};
    std::memcpy(r.tag, "ReG", 4);
    r.registration_id = id;
    wcopy_utf8(r.owner, DB_REGINFO_NAME_LEN, "EDITOR1");
    wcopy_utf8(r.table_name, DB_REGINFO_TABLE_LEN, table);
    wcopy_utf8(r.rowid_column, DB_REGINFO_NAME_LEN, "ObjectId");
    r.object_flags = flags;
    r.minimum_id = 1;
    return r;
  }
  // The names come back in alphabetical order whatever the order of the grants, so full rights
  // read DELETE,INSERT,SELECT,UPDATE. Rights that reach the role through PUBLIC count too.
  std::string privileges(const char* role, const char* table) {
    return editor_->value(std::string("SELECT string_agg(p, ',' ORDER BY p) FROM unnest(ARRAY['SELECT','INSERT','UPDATE','DELETE']) p "
                         "WHERE has_table_privilege('") + role + "', '" + table + "', p)");
  }
  // Whether the role may run the table's id function (get or return, with the signature
  // the generator makes it with).
  std::string execute(const char* role, const char* fn) {
    // The server finds a function by name and argument types together, and a signature that does
    // not exist is an error, not "f". So i7_return_ids is asked with three integers and i7_get_ids
    // with two.
    std::string f = fn;
    const char* args = f.find("_return_ids") != std::string::npos ? "(integer,integer,integer)" : "(integer,integer)";
    return editor_->value(std::string("SELECT has_function_privilege('") + role + "', '" + f + args + "', 'EXECUTE')");
  }
  std::unique_ptr<Session> ed_, other_;
};

TEST_F(RegistryWrites, InsertUpdateRenameDeleteAndTheirRefusals) {
  DB_REGINFO r = reg(7, "Parcels", 3);
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 6, r.registration_id), "");
  ASSERT_EQ(DB_sp_registry_def_insert(ed_->get(), &r), 0);
  // Parcels, EDITOR1 and ObjectId arrive folded to lower case, and the schema is filled although
  // reg() leaves it empty. The date is only compared with 0, as its value changes with each run.
  EXPECT_EQ(q("SELECT concat_ws('|', table_name, owner, schema, rowid_column, object_flags, registration_date > 0) "
              "FROM vyr.vyr_table_registry WHERE registration_id = 7"),
            "parcels|editor1|editor1|objectid|3|t");
  // The id is given again so that the repeated row, and not a missing draw, is what the second
  // insert is refused for.
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 6, r.registration_id), "");
  EXPECT_EQ(DB_sp_registry_def_insert(ed_->get(), &r), -218);
  // Ids 8, 9 and 10 are not given as drawn, yet each of these inserts answers with the code of its
  // own fault: an owner other than the session's user, a table name of 129 characters, another
  // database.
  DB_REGINFO foreign = reg(8, "parcels2", 3);
  wcopy_utf8(foreign.owner, DB_REGINFO_NAME_LEN, "editor2");
  EXPECT_EQ(DB_sp_registry_def_insert(ed_->get(), &foreign), -96);
  DB_REGINFO longname = reg(9, std::string(129, 't').c_str(), 3);
  EXPECT_EQ(DB_sp_registry_def_insert(ed_->get(), &longname), -322);
  DB_REGINFO elsewhere = reg(10, "parcels", 3);
  wcopy_utf8(elsewhere.database_name, DB_REGINFO_NAME_LEN, "otherdb");
  EXPECT_EQ(DB_sp_registry_def_insert(ed_->get(), &elsewhere), -162);
  // Only the first insert left a row; the four refused ones added none.
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_table_registry"), "1");

  // Another user's writes are refusals, not successes, and change nothing.
  std::string before = q("SELECT * FROM vyr.vyr_table_registry");
  // The owner sends this same struct further down and succeeds, so the refusal comes from who
  // calls and not from what is sent.
  DB_REGINFO changed = r;
  wcopy_utf8(changed.description, DB_REGINFO_DESCRIPTION_LEN, "taken");
  EXPECT_EQ(DB_sp_registry_def_update(other_->get(), &changed), -25);
  EXPECT_EQ(DB_sp_registry_def_change_table_name(other_->get(), 7, u"gone"), -25);
  EXPECT_EQ(DB_sp_registry_def_delete(other_->get(), 7), -25);
  EXPECT_EQ(q("SELECT * FROM vyr.vyr_table_registry"), before);

  EXPECT_EQ(DB_sp_registry_def_update(ed_->get(), &changed), 0);
  EXPECT_EQ(q("SELECT description FROM vyr.vyr_table_registry WHERE registration_id = 7"), "taken");
  // Only the registry row is renamed, and the new name is folded too. The table itself is still
  // found as editor1.parcels at the end of the test.
  EXPECT_EQ(DB_sp_registry_def_change_table_name(ed_->get(), 7, u"Lots"), 0);
  EXPECT_EQ(q("SELECT table_name FROM vyr.vyr_table_registry WHERE registration_id = 7"), "lots");
  EXPECT_EQ(DB_sp_registry_def_delete(ed_->get(), 7), 0);
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_table_registry"), "0");
  EXPECT_EQ(editor_->value("SELECT count(*) FROM editor1.parcels"), "2");  // the user's table stays
}

TEST_F(RegistryWrites, GrantsFollowOntoDeltaTablesAndIdFunctions) {
  ASSERT_EQ(editor_->value("CREATE TABLE editor1.a7 (objectid integer, name text, vyr_state_id bigint)"), "");
  ASSERT_EQ(editor_->value("CREATE TABLE editor1.d7 (vyr_state_id bigint, vyr_deletes_row_id integer)"), "");
  // With the base rows 3 and 9 this gives the maximum check four candidates: 12 must win over 9,
  // and 2136997888 must be passed over although it is the largest.
  ASSERT_EQ(editor_->value("INSERT INTO editor1.a7 VALUES (12, 'x', 1), (2136997888, 'kept apart', 1)"), "");
  // The id functions with the generator's signatures: the return one takes three values.
  for (const char* fn : {"i7_get_ids(integer, integer)", "i7_return_ids(integer, integer, integer)"})
    ASSERT_EQ(editor_->value(std::string("CREATE FUNCTION editor1.") + fn + " RETURNS integer LANGUAGE sql AS 'SELECT 0'"),
              "");
  // PostgreSQL lets PUBLIC execute every new function. Without this revoke editor2 would hold the
  // right from the start, and the checks for "f" could not pass.
  ASSERT_EQ(editor_->value("REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA editor1 FROM PUBLIC"), "");
  ASSERT_EQ(editor_->value("GRANT USAGE ON SCHEMA editor1 TO editor2"), "");
  DB_REGINFO r = reg(7, "parcels", 3 | DB_REG_MULTIVERSION);
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 6, r.registration_id), "");
  ASSERT_EQ(DB_sp_registry_def_insert(ed_->get(), &r), 0);

  // The access argument is a set of bits. The checks below show 2 as SELECT, 4 as UPDATE and 8 as
  // INSERT, so 4 | 8 grants both kinds of write in one call.
  ASSERT_EQ(DB_registered_table_grant_access(ed_->get(), &r, 2, 0, u"editor2"), 0);
  EXPECT_EQ(privileges("editor2", "editor1.parcels"), "SELECT");
  EXPECT_EQ(privileges("editor2", "editor1.a7"), "SELECT");
  EXPECT_EQ(execute("editor2", "editor1.i7_get_ids"), "f");

  // The first write right opens both delta tables for all four operations and the two id
  // functions, while the base table gets only the rights named, hence no DELETE there.
  ASSERT_EQ(DB_registered_table_grant_access(ed_->get(), &r, 4 | 8, 0, u"editor2"), 0);
  EXPECT_EQ(privileges("editor2", "editor1.parcels"), "INSERT,SELECT,UPDATE");
  EXPECT_EQ(privileges("editor2", "editor1.a7"), "DELETE,INSERT,SELECT,UPDATE");
  EXPECT_EQ(privileges("editor2", "editor1.d7"), "DELETE,INSERT,SELECT,UPDATE");
  EXPECT_EQ(execute("editor2", "editor1.i7_get_ids"), "t");
  EXPECT_EQ(execute("editor2", "editor1.i7_return_ids"), "t");

  // Keeping INSERT keeps the delta tables and the id functions.
  ASSERT_EQ(DB_registered_table_revoke_access(ed_->get(), &r, 4, u"editor2"), 0);
  EXPECT_EQ(privileges("editor2", "editor1.parcels"), "INSERT,SELECT");
  EXPECT_EQ(privileges("editor2", "editor1.a7"), "DELETE,INSERT,SELECT,UPDATE");
  EXPECT_EQ(execute("editor2", "editor1.i7_get_ids"), "t");
  // INSERT was the last write right, so the adds table falls back to the SELECT that the first
  // grant gave, and both id functions close again.
  ASSERT_EQ(DB_registered_table_revoke_access(ed_->get(), &r, 8, u"editor2"), 0);
  EXPECT_EQ(privileges("editor2", "editor1.a7"), "SELECT");
  EXPECT_EQ(execute("editor2", "editor1.i7_get_ids"), "f");
  EXPECT_EQ(execute("editor2", "editor1.i7_return_ids"), "f");

  // A grantee text that is not a name never reaches the server.
  EXPECT_EQ(DB_registered_table_grant_access(ed_->get(), &r, 2, 0, u"editor2; DROP TABLE editor1.parcels"), -66);
  // Had the text after the semicolon run, the table would be gone and this count could not be 2.
  EXPECT_EQ(editor_->value("SELECT count(*) FROM editor1.parcels"), "2");

  int64_t max = -1;
  ASSERT_EQ(DB_registered_table_get_max_rowid(ed_->get(), &r, &max), 0);
  EXPECT_EQ(max, 12);  // the adds row above the base's 9; ids from 2136997887 up do not count
}

}  // namespace
}  // namespace vyr::pg::testing
