// Versions and states through the server on PostgreSQL: two users each make a version
// from DEFAULT and edit one table in a state of their own, each sees only its own edits,
// one saves to the base table; names, renames and locks between the two.
#include <vyr/client/edit.h>
#include <vyr/client/version.h>

#include "server_e2e_fixture.h"

namespace vc = vyr::client;

namespace {

class VYR_ON_BED(Versions) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(Versions)() { need({"DB_version_get_by_name", "DB_versions_def_insert", "DB_registered_table_make_state_base"}); }

  static DB_VERSION_INFO from_default(const char16_t* name, uint32_t status) {
    DB_VERSION_INFO v{};
    std::memcpy(v.tag, "VeR", 4);
    std::u16string n(name), p(u"DEFAULT"), o(u"vyr"), d(u"street work");
    n.copy(v.name, n.size());
    p.copy(v.parent_name, p.size());
    o.copy(v.parent_owner, o.size());
    d.copy(v.description, d.size());
    v.status = status;
    return v;
  }
  // The object ids of a table, in order, as `user` reads them.
  static std::string ids_of(const std::string& table, const std::string& user = "") {
    return listed({.table = table, .columns = {"objectid"}, .order = "objectid", .user = user});
  }
  // The table's rows as a state's lineage sees them: base rows not deleted there, and
  // the rows added in the lineage (the state included).
  std::string seen_by(const DB_STATE_INFO& s, const std::string& adds, const std::string& dels) {
    std::string in = "0";
    for (int64_t id : state_lineage_ids(s)) in += "," + std::to_string(id);
    return listed({.table = "(SELECT objectid FROM editor1.parcels WHERE objectid NOT IN (SELECT vyr_deletes_row_id "
                            "FROM editor1." + dels + " WHERE deleted_at IN (" + in + ")) UNION ALL SELECT objectid FROM "
                            "editor1." + adds + " WHERE vyr_state_id IN (" + in + ")) r",
                   .columns = {"objectid"},
                   .order = "objectid",
                   .user = "editor1"});
  }
};

TEST_F(VYR_ON_BED(Versions), TwoUsersEditOneTableInVersionsOfTheirOwn) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.parcels (objectid integer, name varchar(20)); "
                           "INSERT INTO editor1.parcels VALUES (1, 'a'), (2, 'b')"));
  ThreadServer sa, sb, sv;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  start_as(sv, admin());
  Client a(sa.client()), b(sb.client()), admin(sv.client());

  // A versioned table both users may change.
  DB_REGINFO got{};
  ASSERT_NO_FATAL_FAILURE(register_multiversioned(a, u"parcels", &got));
  const std::string id = std::to_string(got.registration_id), adds = "a" + id, dels = "d" + id;
  ASSERT_EQ("", as_editor1("GRANT USAGE ON SCHEMA editor1 TO editor2; GRANT SELECT, INSERT, UPDATE, DELETE ON "
                           "editor1.parcels, editor1." + adds + ", editor1." + dels + " TO editor2"));

  // Each user makes a version from DEFAULT: editor1's is private, editor2's public.
  DB_VERSION_INFO va{}, vb{};
  ASSERT_EQ(0, vc::version_create(a, from_default(u"work", 0), 1, &va));
  ASSERT_EQ(0, vc::version_create(b, from_default(u"work", 1), 1, &vb));
  EXPECT_EQ(W(user_named("editor1")), va.owner);
  EXPECT_EQ(W(user_named("editor2")), vb.owner);
  EXPECT_EQ("2", q("SELECT count(*) FROM vyr.vyr_versions WHERE name = 'work'"));

  // A new edit state of each version's state, and the version moved onto it.
  DB_STATE_INFO st_a{}, st_b{};
  ASSERT_EQ(0, vc::state_new_edit(a, va.state_id, &st_a));
  ASSERT_EQ(0, vc::state_new_edit(b, vb.state_id, &st_b));
  EXPECT_NE(st_a.state_id, st_b.state_id);
  EXPECT_EQ(0, a.call(SVR_REQ_TRANS_USER_COMMIT));
  EXPECT_EQ(0, b.call(SVR_REQ_TRANS_USER_COMMIT));
  ASSERT_EQ(0, vc::version_change_state(a, va, st_a.state_id));
  ASSERT_EQ(0, vc::version_change_state(b, vb, st_b.state_id));

  // The same table edited in both states: each adds a row, editor2 also deletes row 1.
  const std::string sa_id = std::to_string(st_a.state_id), sb_id = std::to_string(st_b.state_id);
  const std::string edits = "INSERT INTO editor1." + adds + " (objectid, name, vyr_state_id) VALUES (100, 'a', " +
                            sa_id + "); INSERT INTO editor1." + adds + " (objectid, name, vyr_state_id) VALUES (200, "
                            "'b', " + sb_id + "); INSERT INTO editor1." + dels + " (vyr_state_id, vyr_deletes_row_id, "
                            "deleted_at) VALUES (0, 1, " + sb_id + ")";
  ASSERT_EQ("", as_editor1(edits));
  ASSERT_EQ("", q("INSERT INTO vyr.vyr_mvtables_modified (state_id, registration_id) VALUES (" + sa_id + ", " + id +
                  "), (" + sb_id + ", " + id + ")"));

  // editor2's grant on the table does not open editor1's private state where the DBMS
  // guards a state's rows: the delta tables refuse its rows there, and nothing changes.
  // Where the DBMS keeps rights on whole tables the writes go through, and editor1
  // puts its rows back.
  {
    const StateRowGuard guard = state_row_guard();
    ASSERT_EQ("", guard.error);
    const auto as_editor2 = [&](const std::string& text) {
      return as_user("editor2", text);
    };
    const RowList added = {.table = "editor1." + adds, .columns = {"objectid", "vyr_state_id"}, .order = "objectid",
                           .user = "editor1"};
    const RowList deleted = {.table = "editor1." + dels, .columns = {"vyr_deletes_row_id", "deleted_at"},
                             .order = "vyr_deletes_row_id", .user = "editor1"};
    const std::string added_before = listed(added), deleted_before = listed(deleted);
    ASSERT_EQ("100 " + sa_id + ",200 " + sb_id, added_before);
    ASSERT_EQ("1 " + sb_id, deleted_before);
    for (const std::string& write :
         {"INSERT INTO editor1." + adds + " (objectid, name, vyr_state_id) VALUES (300, 'c', " + sa_id + ")",
          "INSERT INTO editor1." + dels + " (vyr_state_id, vyr_deletes_row_id, deleted_at) VALUES (0, 2, " + sa_id +
              ")",
          "UPDATE editor1." + adds + " SET vyr_state_id = " + sa_id + " WHERE vyr_state_id = " + sb_id}) {
      const std::string answer = as_editor2(write);
      if (guard.writes_refused)
        EXPECT_NE(std::string::npos, answer.find(guard.refusal)) << write << ": " << answer;
      else
        EXPECT_EQ("", answer) << write;
    }
    // Rows of a state editor2 may not edit are not there for its deletes.
    EXPECT_EQ("", as_editor2("DELETE FROM editor1." + adds + " WHERE vyr_state_id = " + sa_id));
    if (!guard.writes_refused) {
      EXPECT_EQ("", listed(added)) << "every added row moved into editor1's state and deleted there";
      EXPECT_EQ("1 " + sb_id + ",2 " + sa_id, listed(deleted));
      ASSERT_EQ("", as_editor1("DELETE FROM editor1." + adds + "; DELETE FROM editor1." + dels + "; " + edits));
    }
    EXPECT_EQ(added_before, listed(added));
    EXPECT_EQ(deleted_before, listed(deleted));
  }
  // Each reads its version's state back through the server and sees its own edits only.
  DB_VERSION_INFO now_a{}, now_b{};
  ASSERT_EQ(0, vc::version_get_by_name(a, u"work", &now_a));
  ASSERT_EQ(0, vc::version_get_by_name(b, u"work", &now_b));
  EXPECT_EQ(st_a.state_id, now_a.state_id);
  EXPECT_EQ(st_b.state_id, now_b.state_id);
  DB_STATE_INFO read_a{}, read_b{};
  ASSERT_EQ(0, vc::state_get_by_id(a, now_a.state_id, true, &read_a));
  ASSERT_EQ(0, vc::state_get_by_id(b, now_b.state_id, true, &read_b));
  EXPECT_EQ("1,2,100", seen_by(read_a, adds, dels));
  EXPECT_EQ("2,200", seen_by(read_b, adds, dels));

  // Names, renames and locks between the two users.
  DB_VERSION_INFO seen{};
  EXPECT_EQ(QO_VERSION_NOEXIST, vc::version_get_by_name(b, u"editor1.work", &seen)) << "private to editor1";
  EXPECT_EQ(0, vc::version_get_by_name(a, u"editor2.work", &seen)) << "public";
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::version_rename(a, u"editor2.work", u"mine")) << "renames are the owner's";
  EXPECT_EQ(QO_INVALID_VERSION_NAME, vc::version_rename(b, u"work", u"editor1.work")) << "a rename keeps the owner";
  EXPECT_EQ(0, vc::version_rename(b, u"work", u"editor2.streets"));
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_versions WHERE owner = '" + user_named("editor2") + "' AND name = 'streets'"));
  ASSERT_EQ(0, a.version_lock(u"editor1.work", 1));
  EXPECT_EQ(QO_NO_PERMISSIONS, b.version_lock(u"editor1.work", 1)) << "an exclusive lock needs change access";
  EXPECT_EQ(QO_VERSION_NOEXIST, b.version_lock(u"editor1.work", 0)) << "and a shared one read access";
  ASSERT_EQ(0, b.version_lock(u"editor2.streets", 1));
  EXPECT_EQ(QO_LOCK_CONFLICT, a.version_lock(u"editor2.streets", 0));
  EXPECT_EQ(0, b.version_unlock(u"editor2.streets"));
  EXPECT_EQ(0, a.version_unlock(u"editor1.work"));

  // editor1's edit state is held exclusively by its connection: editor2 cannot lock it,
  // nor move a version onto it, nor (not being its owner) lock it exclusively.
  EXPECT_EQ(QO_LOCK_CONFLICT, vc::state_lock(b, st_a.state_id, 2));
  EXPECT_EQ(QO_AUTO_STATE_LOCK_CONFLICT, vc::version_change_state(b, now_b, st_a.state_id));
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::state_lock(b, st_a.state_id, 3));
  EXPECT_EQ(sb_id, q("SELECT state_id FROM vyr.vyr_versions WHERE owner = '" + user_named("editor2") + "' AND name = 'streets'"));

  // Saving to the base table is the administrator's where only he clears the marks of
  // modified tables: editor1's attempt is refused and rolled back whole. Elsewhere the
  // table's owner, holding every right on it, saves. The administrator's goes through.
  const int32_t owner_saves = answer_of("save to the base table by the table's owner", QO_NO_PERMISSIONS);
  EXPECT_EQ(owner_saves, vc::state_save_to_base(a, st_a.state_id, 1));
  EXPECT_EQ(owner_saves == 0 ? "1,2,100" : "1,2", ids_of("editor1.parcels", "editor1"));
  ASSERT_EQ("", as_editor1("GRANT USAGE ON SCHEMA editor1 TO vyr; GRANT SELECT, INSERT, UPDATE, DELETE ON "
                           "editor1.parcels, editor1." + adds + ", editor1." + dels + " TO vyr"));
  EXPECT_EQ(QO_NO_USER_TRANSACTION, vc::state_save_to_base(admin, st_a.state_id, 0));
  EXPECT_EQ(0, vc::state_save_to_base(admin, st_a.state_id, 1)) << [&] {
    vyr::client::XErr e;
    admin.ext_error_get(&e);
    return std::string(e.message.begin(), e.message.end());
  }();
  EXPECT_EQ("1,2,100", ids_of("editor1.parcels", "editor1"));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_mvtables_modified WHERE state_id = " + sa_id));
  EXPECT_EQ("2,200", seen_by(read_b, adds, dels)) << "editor2 still sees its own edits only";

  // editor2 takes back its added row through a stream in its state: the restore commits
  // and marks the table modified there.
  int32_t created[5];
  ASSERT_EQ(0, b.stream_create(created));
  ASSERT_EQ(0, vc::stream_query_state(b, created[0], st_b.state_id, 0, 0));
  EXPECT_EQ(QO_NO_DIFFERENCE_STATE, vc::stream_copy_state_rows(b, created[0], u"editor1.parcels", {200}));
  EXPECT_EQ(0, vc::stream_restore_rows(b, created[0], u"editor1.parcels", {200}));
  EXPECT_EQ("2", seen_by(read_b, adds, dels));
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_mvtables_modified WHERE state_id = " + sb_id + " AND "
                   "registration_id = " + id));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_state_locks WHERE lock_type IN ('4', '5')"))
      << "no automatic state lock stays";

  // The administrator's DEFAULT version follows him: moving it needs a closed state.
  DB_VERSION_INFO def{};
  ASSERT_EQ(0, vc::version_get_by_name(admin, u"vyr.DEFAULT", &def));
  EXPECT_EQ(QO_VERSION_NOEXIST, vc::version_get_by_name(admin, u"vyr.nowhere", &def));
  std::vector<DB_VERSION_INFO> versions;
  ASSERT_EQ(0, vc::version_get_list(admin, u"name = 'work'", &versions));
  EXPECT_EQ(1u, versions.size());
  EXPECT_NE(0, vc::version_get_list(admin, u"1=1; DROP TABLE vyr.vyr_versions", &versions))
      << "a where text beyond the version columns is refused";
  EXPECT_EQ("3", q("SELECT count(*) FROM vyr.vyr_versions"));

  vc::state_free(&st_a);
  vc::state_free(&st_b);
  vc::state_free(&read_a);
  vc::state_free(&read_b);
  for (Client* cl : {&a, &b, &admin}) EXPECT_EQ(0, cl->disconnect());
}

// The state tree of two users: create under closed states only, open and close, locks,
// deletes and delete ranges with their refusals.
TEST_F(VYR_ON_BED(Versions), StateTreeOfTwoUsers) {
  ThreadServer sa, sb;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  Client a(sa.client()), b(sb.client());
  auto state_row = [&](int64_t id) {
    return q("SELECT count(*) FROM vyr.vyr_states WHERE state_id = " + std::to_string(id));
  };

  DB_STATE_INFO s1{}, s2{}, s3{}, none{};
  ASSERT_EQ(0, vc::state_create(a, 0, &s1));
  EXPECT_EQ(0, s1.parent_state_id);
  EXPECT_EQ(0, s1.closing_time);
  EXPECT_EQ(QO_PARENT_NOT_CLOSED, vc::state_create(a, s1.state_id, &none)) << "the parent is open";
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::state_close(b, s1.state_id)) << "not editor2's";
  ASSERT_EQ(0, vc::state_close(a, s1.state_id));
  EXPECT_EQ(0, vc::state_close(a, s1.state_id)) << "closing a closed state writes nothing";
  ASSERT_EQ(0, vc::state_create(a, s1.state_id, &s2));
  EXPECT_EQ(1, s2.lineage_count - s1.lineage_count);
  ASSERT_EQ(0, vc::state_close(a, s2.state_id));
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::state_create(b, s2.state_id, &none))
      << "editor1's state, on no version editor2 may read";
  // editor1 shares it: a public version stands on it.
  ASSERT_EQ("", q("INSERT INTO vyr.vyr_versions (name, owner, version_id, status, state_id, description, parent_name, "
                  "parent_owner, parent_version_id, creation_time) VALUES ('shared', 'editor1', 500, 1, " +
                  std::to_string(s2.state_id) + ", 'd', 'DEFAULT', 'vyr', 1, LOCALTIMESTAMP)"));
  ASSERT_EQ(0, vc::state_create(b, s2.state_id, &s3)) << "anyone may branch under a closed state they may read";
  EXPECT_EQ(W(user_named("editor2")), s3.owner);
  EXPECT_EQ(QO_STATE_HAS_CHILDREN, vc::state_open(a, s1.state_id));

  // The record read back carries its ancestors; the complement asks for none.
  DB_STATE_INFO back{};
  ASSERT_EQ(0, vc::state_get_by_id(a, s2.state_id, true, &back));
  EXPECT_EQ(s2.lineage_count, back.lineage_count);
  EXPECT_NE(nullptr, back.lineage_list);
  vc::state_free(&back);
  ASSERT_EQ(0, vc::state_get_by_id(b, s2.state_id, false, &back));
  EXPECT_EQ(nullptr, back.lineage_list);
  EXPECT_NE(0, back.closing_time) << "editor2 sees the close of editor1's connection";

  // Locks: exclusive kinds are the owner's; a conflict is the shared state's -49.
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::state_lock(b, s1.state_id, 1));
  ASSERT_EQ(0, vc::state_lock(a, s1.state_id, 1));
  EXPECT_EQ(QO_LOCK_CONFLICT, vc::state_lock(b, s1.state_id, 0));
  DB_STATE_INFO blocked{};
  EXPECT_EQ(QO_AUTO_STATE_LOCK_CONFLICT, vc::state_create(b, s1.state_id, &blocked));
  ASSERT_EQ(0, vc::state_unlock(a, s1.state_id));

  // Deletes: a state with children, a state a version points to, another user's range.
  EXPECT_EQ(QO_STATE_HAS_CHILDREN, vc::state_delete(a, s2.state_id));
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::state_delete_range(b, s1.state_id, s3.state_id))
      << "editor2 owns the last state only";
  EXPECT_EQ(QO_STATE_NOT_IN_LINEAGE, vc::state_delete_range(a, s2.state_id, s1.state_id));
  DB_VERSION_INFO v{}, made{};
  std::memcpy(v.tag, "VeR", 4);
  std::u16string n = u"tip";
  n.copy(v.name, n.size());
  v.state_id = s3.state_id;
  v.status = 1;
  ASSERT_EQ(0, vc::version_create(b, v, 1, &made));
  EXPECT_EQ(QO_STATE_USED_BY_VERSION, vc::state_delete(b, s3.state_id));
  ASSERT_EQ(0, vc::version_delete(b, u"tip"));
  ASSERT_EQ(0, vc::state_delete(b, s3.state_id));
  EXPECT_EQ("0", state_row(s3.state_id));
  ASSERT_EQ("", q("DELETE FROM vyr.vyr_versions WHERE name = 'shared'"));
  ASSERT_EQ(0, vc::state_delete_range(a, s1.state_id, s2.state_id));
  EXPECT_EQ("0", state_row(s1.state_id));
  EXPECT_EQ("0", state_row(s2.state_id));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_state_locks WHERE lock_type <> 'M'"))
      << "no lock but the creation marks stays behind";

  for (DB_STATE_INFO* st : {&s1, &s2, &s3, &back}) vc::state_free(st);
  for (Client* cl : {&a, &b}) EXPECT_EQ(0, cl->disconnect());
  EXPECT_EQ(0, sa.join());
  EXPECT_EQ(0, sb.join());
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_state_locks")) << "the marks go with their connections";
}

// A state saved to the base table twice by one connection: what it edited after the
// first save is marked modified again, so the second save carries it too.
// Through the server, editor2 moves a version only to a state it may read, never to one
// only editor1's private version stands on, and editor1's public version only forward;
// a dotted version name is refused before anything is stored.
TEST_F(VYR_ON_BED(Versions), OtherUsersMoveVersionsOnlyForwardToStatesTheyMayRead) {
  ThreadServer sa, sb;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  Client a(sa.client()), b(sb.client());
  DB_STATE_INFO s1{}, t{};
  ASSERT_EQ(0, vc::state_create(a, 0, &s1));
  ASSERT_EQ(0, vc::state_close(a, s1.state_id));
  DB_VERSION_INFO mine = from_default(u"mine", 0), pub = from_default(u"pub", 1), made{};
  mine.state_id = s1.state_id;
  ASSERT_EQ(0, vc::version_create(a, mine, 1, &made));
  ASSERT_EQ(0, vc::version_create(a, pub, 1, &pub));
  DB_VERSION_INFO def{};
  std::memcpy(def.tag, "VeR", 4);
  std::u16string(u"DEFAULT").copy(def.name, 7);
  std::u16string(u"vyr").copy(def.owner, 3);
  const std::string rows = "SELECT string_agg(name || ':' || state_id, ',' ORDER BY name) FROM vyr.vyr_versions";
  const std::string before = q(rows);
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::version_change_state(b, def, s1.state_id)) << "editor1's private state";
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::version_change_state(b, pub, s1.state_id)) << "editor1's private state";
  EXPECT_EQ(QO_INVALID_VERSION_NAME, vc::version_create(b, from_default(u"a.b", 1), 1, &made));
  EXPECT_EQ(before, q(rows));
  // editor2's own closed state ahead of the public version: a post.
  ASSERT_EQ(0, vc::state_create(b, 0, &t));
  ASSERT_EQ(0, vc::state_close(b, t.state_id));
  ASSERT_EQ(0, vc::version_change_state(b, pub, t.state_id));
  pub.state_id = t.state_id;
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::version_change_state(b, pub, 0)) << "back is not forward";
  EXPECT_EQ(std::to_string(t.state_id), q("SELECT state_id FROM vyr.vyr_versions WHERE name = 'pub'"));
  for (DB_STATE_INFO* st : {&s1, &t}) vc::state_free(st);
  for (Client* cl : {&a, &b}) EXPECT_EQ(0, cl->disconnect());
  EXPECT_EQ(0, sa.join());
  EXPECT_EQ(0, sb.join());
}

// A server still starts while another user's session holds the next connection ids with
// process rows, and when the id it draws has another login's row it draws again.
TEST_F(VYR_ON_BED(Versions), AConnectionStartsWhileTheNextIdsAreHeld) {
  std::unique_ptr<vyr::testing::BedSession> squatter = bed().open_session("editor2");
  ASSERT_TRUE(squatter->ok()) << squatter->error();
  ASSERT_EQ("", squatter->hold_connection_ids(200));
  EXPECT_EQ("200", q("SELECT count(*) FROM vyr.vyr_process_information WHERE owner = 'editor2'"));
  // The admin's row under the generator's next id: editor1's server draws past it.
  const std::string next = bed().next_connection_id();
  ASSERT_EQ("", bed().hold_connection_id(std::stoll(next)));
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  int32_t id = 0;
  ASSERT_EQ(0, a.connection_id_get(&id));
  EXPECT_GT(id, 0);
  EXPECT_NE(next, std::to_string(id));
  EXPECT_EQ(user_named("editor1"),
            q("SELECT owner FROM vyr.vyr_process_information WHERE vyr_id = " + std::to_string(id)));
  // The id it let go names the admin's row, which stays as it was.
  EXPECT_EQ(user_named(admin()), q("SELECT owner FROM vyr.vyr_process_information WHERE vyr_id = " + next));
  EXPECT_EQ(0, a.disconnect());
  EXPECT_EQ(0, sa.join());
}

TEST_F(VYR_ON_BED(Versions), EditsAfterASaveAreSavedByTheNextSave) {
  ASSERT_EQ("", q("CREATE TABLE vyr.lots (objectid integer NOT NULL, descr varchar(20)); "
                  "INSERT INTO vyr.lots VALUES (1, 'a'), (2, 'b')"));
  ThreadServer sv;
  start_as(sv, admin());
  Client c(sv.client());
  DB_REGINFO got{};
  ASSERT_NO_FATAL_FAILURE(register_multiversioned(c, u"lots", &got));
  // The table's modified marks in a state, as the engine's table holds them.
  const auto marks = [&](const std::string& state) {
    return bed().count_rows("mvtables_modified",
                            "registration_id = " + std::to_string(got.registration_id) + " AND state_id = " + state);
  };

  DB_VERSION_INFO v{};
  ASSERT_EQ(0, vc::version_create(c, from_default(u"yard", 1), 1, &v));
  DB_STATE_INFO st{};
  ASSERT_EQ(0, vc::state_new_edit(c, v.state_id, &st));
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
  ASSERT_EQ(0, vc::version_change_state(c, v, st.state_id));
  int32_t created[5];
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_query_state(c, stream, st.state_id, 0, 0));
  auto insert = [&](int64_t id) {
    vc::EditColumns cols;
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
    ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"lots", {u"objectid", u"descr"}, &cols));
    vc::EditRow row(cols.defs.size());
    for (size_t i = 0; i < cols.defs.size(); ++i)
      row[i] = cols.defs[i].type == DB_CT_INTEGER ? vc::EditValue::of(id) : vc::EditValue::of_text(u"new");
    ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, row));
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 0}));
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
  };
  const std::string state = std::to_string(st.state_id);
  insert(100);
  EXPECT_EQ(1, marks(state));
  ASSERT_EQ(0, vc::state_save_to_base(c, st.state_id, 1));
  EXPECT_EQ(0, marks(state)) << "the save takes the state's marks";
  EXPECT_EQ("1,2,100", listed({.table = "vyr.lots", .columns = {"objectid"}, .order = "objectid"}));

  insert(101);
  EXPECT_EQ(1, marks(state)) << "an edit after the save marks the table again";
  ASSERT_EQ(0, vc::state_save_to_base(c, st.state_id, 1));
  EXPECT_EQ("1,2,100,101", listed({.table = "vyr.lots", .columns = {"objectid"}, .order = "objectid"}));
  vc::state_free(&st);
  EXPECT_EQ(0, c.disconnect());
  EXPECT_EQ(0, sv.join());
}

// A save's rows and its modified-table marks commit or fail together: a save rolled back
// with the user's transaction, or whose commit fails, keeps the marks, and the next save
// writes the edits; the marks go once the save has committed.
TEST_F(VYR_ON_BED(Versions), ASaveThatDoesNotCommitKeepsItsMarks) {
  ASSERT_EQ("", q("CREATE TABLE vyr.lots (objectid integer NOT NULL, descr varchar(20)); "
                  "INSERT INTO vyr.lots VALUES (1, 'a'), (2, 'b')"));
  ThreadServer sv;
  start_as(sv, admin());
  Client c(sv.client());
  DB_REGINFO got{};
  ASSERT_NO_FATAL_FAILURE(register_multiversioned(c, u"lots", &got));
  DB_VERSION_INFO v{};
  ASSERT_EQ(0, vc::version_create(c, from_default(u"yard", 1), 1, &v));
  DB_STATE_INFO st{};
  ASSERT_EQ(0, vc::state_new_edit(c, v.state_id, &st));
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
  ASSERT_EQ(0, vc::version_change_state(c, v, st.state_id));
  int32_t created[5];
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_query_state(c, stream, st.state_id, 0, 0));
  {
    vc::EditColumns cols;
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
    ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"lots", {u"objectid", u"descr"}, &cols));
    vc::EditRow row(cols.defs.size());
    for (size_t i = 0; i < cols.defs.size(); ++i)
      row[i] = cols.defs[i].type == DB_CT_INTEGER ? vc::EditValue::of(int64_t(100)) : vc::EditValue::of_text(u"new");
    ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, row));
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 0}));
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
  }
  const std::string marks = "SELECT count(*) FROM vyr.vyr_mvtables_modified WHERE registration_id = " +
                            std::to_string(got.registration_id) + " AND state_id = " + std::to_string(st.state_id);
  auto base = [] { return listed({.table = "vyr.lots", .columns = {"objectid"}, .order = "objectid"}); };
  ASSERT_EQ("1", q(marks));
  // A commit that fails: the DBMS refuses new rows of the base table when a transaction
  // commits.
  struct Case {
    const char* what;
    bool in_user_transaction, refused;
    SVR_REQUEST_CODE end;  // the request that ends the user's transaction (unused without one)
  } cases[] = {
      {"rolled back with the user's transaction", true, false, SVR_REQ_TRANS_USER_ROLLBACK},
      {"the user's commit fails", true, true, SVR_REQ_TRANS_USER_COMMIT},
      {"the save's own commit fails", false, true, SVR_REQ_TRANS_USER_COMMIT},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.refused) {
      ASSERT_EQ("", bed().refuse_commits_into("vyr.lots", true));
    }
    if (k.in_user_transaction) {
      ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
      ASSERT_EQ(0, vc::state_save_to_base(c, st.state_id, 0));
      EXPECT_EQ("1", q(marks)) << "the marks wait for the commit";
      const int32_t ended = c.call(k.end);
      if (k.refused)
        EXPECT_NE(0, ended);
      else
        EXPECT_EQ(0, ended);
    } else {
      EXPECT_NE(0, vc::state_save_to_base(c, st.state_id, 1));
    }
    if (k.refused) {
      ASSERT_EQ("", bed().refuse_commits_into("vyr.lots", false));
    }
    EXPECT_EQ("1,2", base());
    EXPECT_EQ("1", q(marks));
  }
  // Saves that commit: the rows reach the base table and the marks go.
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
  ASSERT_EQ(0, vc::state_save_to_base(c, st.state_id, 0));
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
  EXPECT_EQ("1,2,100", base());
  EXPECT_EQ("0", q(marks));
  vc::state_free(&st);
  EXPECT_EQ(0, c.disconnect());
  EXPECT_EQ(0, sv.join());
}

// Two versions saved to the base table one after the other: the second save keeps
// what the first one saved of rows it never edited, and writes the rows it edited after
// the first save, the ones the first save had copied into it included.
TEST_F(VYR_ON_BED(Versions), ASaveKeepsWhatAnEarlierSaveOfAnotherVersionWrote) {
  ASSERT_EQ("", q("CREATE TABLE vyr.lots (objectid integer NOT NULL, descr varchar(20)); "
                  "INSERT INTO vyr.lots VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
  ThreadServer sa, sb;
  start_as(sa, admin());
  start_as(sb, admin());
  Client a(sa.client()), b(sb.client());
  DB_REGINFO got{};
  ASSERT_NO_FATAL_FAILURE(register_multiversioned(a, u"lots", &got));

  // Each connection in an edit state of a version of its own.
  auto edit_state = [&](Client& c, const char16_t* name, int32_t* stream, int64_t* state) {
    DB_VERSION_INFO v{};
    ASSERT_EQ(0, vc::version_create(c, from_default(name, 1), 1, &v));
    DB_STATE_INFO st{};
    ASSERT_EQ(0, vc::state_new_edit(c, v.state_id, &st));
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
    ASSERT_EQ(0, vc::version_change_state(c, v, st.state_id));
    int32_t created[5];
    ASSERT_EQ(0, c.stream_create(created));
    ASSERT_EQ(0, vc::stream_query_state(c, created[0], st.state_id, 0, 0));
    *stream = created[0];
    *state = st.state_id;
    vc::state_free(&st);
  };
  int32_t stream_a = 0, stream_b = 0;
  int64_t state_a = 0, state_b = 0;
  edit_state(a, u"north", &stream_a, &state_a);
  edit_state(b, u"south", &stream_b, &state_b);

  // a changes row 1, b row 2; a saves first, then b.
  auto update = [&](Client& c, int32_t stream, int64_t id, const char16_t* text) {
    vc::EditColumns cols;
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
    ASSERT_EQ(0, vc::stream_update_table(c, stream, u"lots", {u"descr"}, u"objectid = " + W(std::to_string(id)), &cols));
    ASSERT_EQ(0, vc::stream_execute_update(c, stream, true, {}, cols.defs, {vc::EditValue::of_text(text)}));
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 0}));
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
  };
  update(a, stream_a, 1, u"north");
  update(a, stream_a, 3, u"north");
  update(b, stream_b, 2, u"south");
  const RowList rows = {.table = "vyr.lots", .columns = {"objectid", "descr"}, .order = "objectid"};
  ASSERT_EQ(0, vc::state_save_to_base(a, state_a, 1));
  EXPECT_EQ("1 north,2 b,3 north", listed(rows));
  // b still sees the old row 3 and changes it in its own state.
  update(b, stream_b, 3, u"south");
  ASSERT_EQ(0, vc::state_save_to_base(b, state_b, 1));
  EXPECT_EQ("1 north,2 south,3 south", listed(rows)) << "row 1 is a's save, which b never edited; row 3 is b's edit";
  for (Client* cl : {&a, &b}) EXPECT_EQ(0, cl->disconnect());
  EXPECT_EQ(0, sa.join());
  EXPECT_EQ(0, sb.join());
}

// Trim, merge and compress through the server: every state that remains sees the rows
// it saw before, lineages read back match the STATES table, and the compress moves the
// last version's rows into the base table.
TEST_F(VYR_ON_BED(Versions), TrimMergeAndCompressKeepWhatEachStateSees) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.parcels (objectid integer, name varchar(20)); "
                           "INSERT INTO editor1.parcels VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
  ThreadServer sa, sb, sv;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  start_as(sv, admin());
  Client a(sa.client()), b(sb.client()), admin(sv.client());
  DB_REGINFO got{};
  ASSERT_NO_FATAL_FAILURE(register_multiversioned(a, u"parcels", &got));
  const std::string id = std::to_string(got.registration_id), adds = "a" + id, dels = "d" + id;
  ASSERT_EQ("", as_editor1("GRANT USAGE ON SCHEMA editor1 TO vyr; GRANT SELECT, INSERT, UPDATE, DELETE ON "
                           "editor1.parcels, editor1." + adds + ", editor1." + dels + " TO vyr"));

  // 0 - s1 - s2 - s3 and s1 - s4, each with edits of its own.
  auto edit = [&](const DB_STATE_INFO& s, const std::string& added, const std::string& deleted = "") {
    const std::string sid = std::to_string(s.state_id);
    std::string sql = "INSERT INTO editor1." + adds + " (objectid, name, vyr_state_id) VALUES (" + added + ", 'n', " +
                      sid + ")";
    if (!deleted.empty())
      sql += "; INSERT INTO editor1." + dels + " (vyr_state_id, vyr_deletes_row_id, deleted_at) VALUES (0, " +
             deleted + ", " + sid + ")";
    ASSERT_EQ("", as_editor1(sql));
    ASSERT_EQ("", q("INSERT INTO vyr.vyr_mvtables_modified (state_id, registration_id) VALUES (" + sid + ", " + id +
                    ")"));
  };
  DB_STATE_INFO s1{}, s2{}, s3{}, s4{};
  ASSERT_EQ(0, vc::state_create(a, 0, &s1));
  edit(s1, "100");
  ASSERT_EQ(0, vc::state_close(a, s1.state_id));
  ASSERT_EQ(0, vc::state_create(a, s1.state_id, &s2));
  edit(s2, "200", "1");
  ASSERT_EQ(0, vc::state_close(a, s2.state_id));
  ASSERT_EQ(0, vc::state_create(a, s2.state_id, &s3));
  edit(s3, "300");
  ASSERT_EQ(0, vc::state_create(a, s1.state_id, &s4));
  edit(s4, "400");
  // What a state sees, read back through the server with its lineage.
  auto view = [&](Client& cl, int64_t state) {
    DB_STATE_INFO s{};
    EXPECT_EQ(0, vc::state_get_by_id(cl, state, true, &s));
    std::string v = seen_by(s, adds, dels);
    vc::state_free(&s);
    return v;
  };
  // The ancestors the server reads, against the parents the STATES table chains.
  auto lineage_matches_states = [&](int64_t state) {
    DB_STATE_INFO s{};
    EXPECT_EQ(0, vc::state_get_by_id(admin, state, true, &s));
    std::string from_server;
    const uint8_t* p = s.lineage_list;
    for (const uint8_t *q = p + 4, *end = p + 4 + (p[0] | (p[1] << 8)); q < end;) {
      uint64_t z = 0;
      for (int shift = 0; q < end; shift += 7) {
        z |= uint64_t(*q & 0x7f) << shift;
        if (!(*q++ & 0x80)) break;
      }
      from_server += (from_server.empty() ? "" : ",") + std::to_string(int64_t(z >> 1) ^ -int64_t(z & 1));
    }
    vc::state_free(&s);
    // Each parent in turn up to the root, then root first.
    std::vector<std::string> up;
    for (std::string at = std::to_string(state); up.size() < 100;) {
      at = q("SELECT parent_state_id FROM vyr.vyr_states WHERE state_id = " + at);
      up.push_back(at);
      if (at == "0" || at.empty() || at.rfind("ERROR", 0) == 0) break;
    }
    std::string from_table;
    for (auto it = up.rbegin(); it != up.rend(); ++it) from_table += (from_table.empty() ? "" : ",") + *it;
    EXPECT_EQ(from_table, from_server) << "state " << state;
  };
  const std::string v3 = view(a, s3.state_id), v4 = view(a, s4.state_id);
  EXPECT_EQ("2,3,100,200,300", v3);
  EXPECT_EQ("1,2,3,100,400", v4);

  // A trim whose stretch has a branch off it would orphan the branch: refused, nothing moves.
  EXPECT_EQ(QO_STATE_HAS_CHILDREN, vc::state_trim(admin, s1.state_id, s3.state_id));
  EXPECT_EQ("4", q("SELECT count(*) FROM vyr.vyr_states WHERE state_id <> 0"));
  EXPECT_EQ(v3, view(admin, s3.state_id));
  // s2 folds into s3: s3 hangs under s1 now and sees what it saw; s4 is untouched.
  ASSERT_EQ(0, vc::state_trim(admin, s2.state_id, s3.state_id)) << [&] {
    vyr::client::XErr e;
    admin.ext_error_get(&e);
    return std::string(e.message.begin(), e.message.end());
  }();
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_states WHERE state_id = " + std::to_string(s2.state_id)));
  EXPECT_EQ(std::to_string(s1.state_id),
            q("SELECT parent_state_id FROM vyr.vyr_states WHERE state_id = " + std::to_string(s3.state_id)));
  EXPECT_EQ(v3, view(admin, s3.state_id));
  EXPECT_EQ(v4, view(admin, s4.state_id));
  lineage_matches_states(s3.state_id);
  lineage_matches_states(s4.state_id);

  // s3's changes merge into a new child of s4, once s4 is closed.
  DB_STATE_INFO m{};
  EXPECT_EQ(QO_PARENT_NOT_CLOSED, vc::state_merge(a, s4.state_id, s3.state_id, &m));
  ASSERT_EQ(0, vc::state_close(a, s4.state_id));
  ASSERT_EQ(0, vc::state_merge(a, s4.state_id, s3.state_id, &m));
  EXPECT_EQ(s4.state_id, m.parent_state_id);
  EXPECT_EQ("2,3,100,200,300,400", view(a, m.state_id)) << "s4's rows with s3's own changes since s1";
  EXPECT_EQ(v3, view(a, s3.state_id));
  EXPECT_EQ(v4, view(a, s4.state_id));
  lineage_matches_states(m.state_id);

  // A public version on the merged state, locked by name as two users.
  DB_VERSION_INFO v{}, made{};
  std::memcpy(v.tag, "VeR", 4);
  std::u16string n = u"merged";
  n.copy(v.name, n.size());
  v.state_id = m.state_id;
  v.status = 1;
  ASSERT_EQ(0, vc::version_create(a, v, 1, &made));
  ASSERT_EQ(0, b.version_lock(u"editor1.merged", 2)) << "a public version may be locked exclusively by anyone";
  EXPECT_EQ(QO_LOCK_CONFLICT, a.version_lock(u"editor1.merged", 0));
  EXPECT_EQ(0, b.version_unlock(u"editor1.merged"));
  EXPECT_EQ(0, a.version_lock(u"editor1.merged", 0));
  EXPECT_EQ(0, a.version_unlock(u"editor1.merged"));
  const std::string merged_view = view(a, m.state_id);

  // The compress by the administrator, once editor1's connection (and its marks) is gone.
  // The DEFAULT version holds state 0 in the tree: the leaf s3 goes and the chain s1 - s4
  // folds into m, which sees what it saw.
  const int64_t m_id = m.state_id;
  for (DB_STATE_INFO* st : {&s1, &s2, &s3, &s4, &m}) vc::state_free(st);
  EXPECT_EQ(0, a.disconnect());
  EXPECT_EQ(0, sa.join());
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::state_compress_tree(b));
  auto compress = [&] {
    ASSERT_EQ(0, vc::state_compress_tree(admin)) << [&] {
      vyr::client::XErr e;
      admin.ext_error_get(&e);
      return std::string(e.message.begin(), e.message.end());
    }();
  };
  compress();
  EXPECT_EQ(std::to_string(m_id),
            listed({.table = "vyr.vyr_states", .columns = {"state_id"}, .where = "state_id <> 0", .order = "state_id"}));
  EXPECT_EQ("0", q("SELECT parent_state_id FROM vyr.vyr_states WHERE state_id = " + std::to_string(m_id)));
  EXPECT_EQ(merged_view, view(admin, m_id));
  lineage_matches_states(m_id);
  EXPECT_EQ("1,2,3", ids_of("editor1.parcels", "editor1"));

  // With DEFAULT moved onto m too, nothing holds state 0: m's rows move into the base
  // table and both versions point to state 0.
  DB_VERSION_INFO def{};
  ASSERT_EQ(0, vc::version_get_by_name(admin, u"vyr.DEFAULT", &def));
  ASSERT_EQ(0, vc::version_change_state(admin, def, m_id));
  compress();
  EXPECT_EQ(merged_view, ids_of("editor1.parcels", "editor1"));
  EXPECT_EQ("0,0", listed({.table = "vyr.vyr_versions", .columns = {"state_id"},
                            .where = "name IN ('merged', 'DEFAULT')", .order = "state_id"}));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_states WHERE state_id <> 0"));
  EXPECT_EQ("0", q("SELECT (SELECT count(*) FROM editor1." + adds + ") + (SELECT count(*) FROM editor1." + dels + ")"));
  DB_COMPRESS_LOG_INFO info{};
  ASSERT_EQ(0, vc::compress_log_get_info(admin, 1, &info));
  EXPECT_EQ(std::u16string(u"SUCCESS"), info.status);
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_state_locks WHERE lock_type IN ('4', '5')"));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_object_locks")) << "the compress lock is gone";
  for (Client* cl : {&b, &admin}) EXPECT_EQ(0, cl->disconnect());
}


// editor1's versioned table, open to editor2 by grants on it and its delta tables, with a
// private version "work" on an open edit state holding an added row 100 and a delete of
// row 1, and a protected version "prot" on a closed state of editor1's; the admin may
// read the tables too.
class VYR_ON_BED(VersionReach) : public VYR_ON_BED(Versions) {
 protected:
  void SetUp() override {
    VYR_ON_BED(Versions)::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ("", as_editor1("CREATE TABLE editor1.parcels (objectid integer, name varchar(20)); "
                             "INSERT INTO editor1.parcels VALUES (1, 'a'), (2, 'b')"));
    start_as(sa, "editor1");
    start_as(sb, "editor2");
    start_as(sv, admin());
    a = Client(sa.client()), b = Client(sb.client()), admin_client = Client(sv.client());
    DB_REGINFO got{};
    ASSERT_NO_FATAL_FAILURE(register_multiversioned(a, u"parcels", &got));
    const std::string id = std::to_string(got.registration_id);
    adds = "editor1.a" + id, dels = "editor1.d" + id;
    ASSERT_EQ("", as_editor1("GRANT USAGE ON SCHEMA editor1 TO editor2, vyr; GRANT SELECT, INSERT, UPDATE, DELETE ON "
                             "editor1.parcels, " + adds + ", " + dels + " TO editor2, vyr"));
    DB_VERSION_INFO work{};
    ASSERT_EQ(0, vc::version_create(a, from_default(u"work", 0), 1, &work));
    DB_STATE_INFO st{};
    ASSERT_EQ(0, vc::state_new_edit(a, work.state_id, &st));
    ASSERT_EQ(0, a.call(SVR_REQ_TRANS_USER_COMMIT));
    ASSERT_EQ(0, vc::version_change_state(a, work, st.state_id));
    vc::state_free(&st);
    open_state = st.state_id;
    // The edit lock let go, as when editor1's connection ends: the state stays open.
    ASSERT_EQ(0, vc::state_unlock(a, open_state));
    const std::string open_id = std::to_string(open_state);
    ASSERT_EQ("", as_editor1("INSERT INTO " + adds + " (objectid, name, vyr_state_id) VALUES (100, 'secret', " +
                             open_id + "); INSERT INTO " + dels + " (vyr_state_id, vyr_deletes_row_id, deleted_at) "
                             "VALUES (0, 1, " + open_id + ")"));
    ASSERT_EQ("", q("INSERT INTO vyr.vyr_mvtables_modified (state_id, registration_id) VALUES (" + open_id + ", " +
                    id + ")"));
    DB_STATE_INFO closed{};
    ASSERT_EQ(0, vc::state_create(a, 0, &closed));
    ASSERT_EQ(0, vc::state_close(a, closed.state_id));
    vc::state_free(&closed);
    protected_state = closed.state_id;
    DB_VERSION_INFO prot = from_default(u"prot", 2), made{};
    prot.state_id = protected_state;
    ASSERT_EQ(0, vc::version_create(a, prot, 1, &made));
  }
  void TearDown() override {
    for (Client* cl : {&a, &b, &admin_client})
      if (cl->channel()) cl->disconnect();
    // The servers' last statements (their exit's) reach the case's database before it goes.
    for (ThreadServer* s : {&sa, &sb, &sv}) s->join();
    VYR_ON_BED(Versions)::TearDown();
  }
  // Every row of the engine's version and state tables and of the table's delta tables.
  std::string engine_rows() {
    return listed({.table = "vyr.vyr_versions", .columns = {"owner", "name", "status", "state_id"},
                   .order = "version_id", .column_sep = ":"}) + "|" +
           listed({.table = "vyr.vyr_states",
                   .columns = {"state_id", "owner", "closing_time", "parent_state_id", "lineage_name"},
                   .order = "state_id", .column_sep = ":"}) + "|" +
           listed({.table = "vyr.vyr_state_lineages", .columns = {"lineage_name", "lineage_id"},
                   .order = "lineage_name, lineage_id", .column_sep = ":"}) + "|" +
           listed({.table = adds, .columns = {"objectid", "name", "vyr_state_id"}, .order = "objectid",
                   .column_sep = ":"}) + "|" +
           listed({.table = dels, .columns = {"vyr_deletes_row_id", "deleted_at"},
                   .order = "vyr_deletes_row_id, deleted_at", .column_sep = ":"});
  }
  static DB_VERSION_INFO named(const char16_t* owner, const char16_t* name) {
    DB_VERSION_INFO v{};
    std::memcpy(v.tag, "VeR", 4);
    std::u16string(owner).copy(v.owner, std::u16string(owner).size());
    std::u16string(name).copy(v.name, std::u16string(name).size());
    return v;
  }

  ThreadServer sa, sb, sv;
  Client a{nullptr}, b{nullptr}, admin_client{nullptr};
  std::string adds, dels;
  int64_t open_state = 0, protected_state = 0;
};

// A version of editor2's goes only on a state editor2 may read without it: a private
// version planted on editor1's open state would let DEFAULT move there (and the admin's
// reads of DEFAULT show editor1's unfinished edits). Refused, and no engine row changes.
// A public version on editor1's protected state (readable) is editor2's to make, and
// opens it to no write of editor2's.
TEST_F(VYR_ON_BED(VersionReach), AVersionGoesOnlyOnAStateItsMakerReaches) {
  const std::string before = engine_rows();
  DB_VERSION_INFO made{};
  DB_VERSION_INFO stone = from_default(u"stone", 0);
  stone.state_id = open_state;
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::version_create(b, stone, 1, &made)) << "editor1's private state, DEFAULT named";
  DB_VERSION_INFO bare{};
  std::memcpy(bare.tag, "VeR", 4);
  std::u16string(u"bare").copy(bare.name, 4);
  bare.status = 1;
  bare.state_id = open_state;
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::version_create(b, bare, 1, &made)) << "editor1's private state, no parent";
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::version_change_state(b, named(u"vyr", u"DEFAULT"), open_state));
  EXPECT_EQ(before, engine_rows());

  // From the protected version, on its state: made, and public, yet editor2 still writes
  // nothing there.
  DB_VERSION_INFO seen{};
  std::memcpy(seen.tag, "VeR", 4);
  std::u16string(u"seen").copy(seen.name, 4);
  std::u16string(u"prot").copy(seen.parent_name, 4);
  std::u16string(u"editor1").copy(seen.parent_owner, 7);
  seen.status = 1;
  seen.state_id = protected_state;
  ASSERT_EQ(0, vc::version_create(b, seen, 1, &made));
  const std::string with_seen = engine_rows();
  const std::string prot_id = std::to_string(protected_state);
  // Where the DBMS guards a state's rows; where it keeps rights on whole tables the
  // rows go in, and the admin takes them out again.
  const StateRowGuard guard = state_row_guard();
  ASSERT_EQ("", guard.error);
  for (const std::string& write :
       {"INSERT INTO " + adds + " (objectid, name, vyr_state_id) VALUES (300, 'c', " + prot_id + ")",
        "INSERT INTO " + dels + " (vyr_state_id, vyr_deletes_row_id, deleted_at) VALUES (0, 2, " + prot_id + ")"}) {
    const std::string answer = as_user("editor2", write);
    if (guard.writes_refused)
      EXPECT_NE(std::string::npos, answer.find(guard.refusal)) << write << ": " << answer;
    else
      EXPECT_EQ("", answer) << write;
  }
  if (!guard.writes_refused) {
    EXPECT_NE(with_seen, engine_rows());
    ASSERT_EQ("", q("DELETE FROM " + adds + " WHERE vyr_state_id = " + prot_id + "; DELETE FROM " + dels +
                    " WHERE deleted_at = " + prot_id));
  }
  EXPECT_EQ(with_seen, engine_rows());
  // The owner still writes there, and editor2 in a state of its own.
  EXPECT_EQ("", as_editor1("INSERT INTO " + adds + " (objectid, name, vyr_state_id) VALUES (301, 'd', " + prot_id + ")"));
  DB_STATE_INFO own{};
  ASSERT_EQ(0, vc::state_create(b, protected_state, &own));
  vc::state_free(&own);
  EXPECT_EQ("", as_user("editor2", "INSERT INTO " + adds + " (objectid, name, vyr_state_id) VALUES (302, 'e', " +
                                       std::to_string(own.state_id) + ")"));
}

// A private version's states are its owner's and the admin's to read: editor2, with
// every grant on the table, reads none of their delta rows, queries none of them through
// the server and merges none of them into a state of its own; nothing of the engine
// changes. editor1 and the admin read them as before.
TEST_F(VYR_ON_BED(VersionReach), APrivateVersionsStatesAreReadByItsOwnerAndTheAdmin) {
  const std::string open_id = std::to_string(open_state);
  const std::string rows_there = "SELECT (SELECT count(*) FROM " + adds + " WHERE vyr_state_id = " + open_id +
                                 ") || ',' || (SELECT count(*) FROM " + dels + " WHERE deleted_at = " + open_id + ")";
  const std::string before = engine_rows();
  // Hidden where the DBMS guards a state's rows; where it keeps rights on whole tables
  // the grantee reads them.
  const StateRowGuard guard = state_row_guard();
  ASSERT_EQ("", guard.error);
  const std::string editor2_reads = guard.reads_filtered ? "0,0" : "1,1";
  EXPECT_EQ(editor2_reads, as_user("editor2", rows_there)) << "the delta tables";
  int32_t streams[5];
  ASSERT_EQ(0, b.stream_create(streams));
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::stream_query_state(b, streams[0], open_state, 0, 0)) << "a state query";
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::stream_query_state(b, streams[0], 0, open_state, 1)) << "a difference query";
  DB_STATE_INFO m{};
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::state_merge(b, 0, open_state, &m)) << "a merge into editor2's new state";
  EXPECT_EQ(before, engine_rows());
  // A version of editor2's planted there before these rules (the admin writes it here)
  // opens nothing either: not the state, nor DEFAULT's move onto it.
  ASSERT_EQ("", q("INSERT INTO vyr.vyr_versions (name, owner, version_id, status, state_id, description, parent_name, "
                  "parent_owner, parent_version_id, creation_time) VALUES ('stone', '" + user_named("editor2") + "', 900, 0, " + open_id +
                  ", 'd', 'DEFAULT', 'vyr', 1, LOCALTIMESTAMP)"));
  const std::string planted = engine_rows();
  EXPECT_EQ(editor2_reads, as_user("editor2", rows_there));
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::stream_query_state(b, streams[0], open_state, 0, 0));
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::version_change_state(b, named(u"vyr", u"DEFAULT"), open_state));
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::state_merge(b, 0, open_state, &m));
  EXPECT_EQ(planted, engine_rows());
  // What editor2 may read stays: DEFAULT's state, and the protected version's.
  EXPECT_EQ(0, vc::stream_query_state(b, streams[0], 0, 0, 0));
  EXPECT_EQ(0, vc::stream_query_state(b, streams[0], protected_state, 0, 0));
  EXPECT_EQ("1,1", as_editor1(rows_there));
  EXPECT_EQ("1,1", q(rows_there)) << "the admin is no owner of the table, yet reads every state";
  int32_t own[5], adm[5];
  ASSERT_EQ(0, a.stream_create(own));
  EXPECT_EQ(0, vc::stream_query_state(a, own[0], open_state, 0, 0));
  ASSERT_EQ(0, admin_client.stream_create(adm));
  EXPECT_EQ(0, vc::stream_query_state(admin_client, adm[0], open_state, 0, 0));
}


}  // namespace
