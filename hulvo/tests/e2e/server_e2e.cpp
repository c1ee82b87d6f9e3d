// The server end to end on the PostgreSQL test bed: the server library linked to the
// PostgreSQL back-end serves a client as a process started by the listener host and
// as a direct-connect thread. Every reply is checked, and what a session leaves in the
// database is checked from a connection of its own.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include <vyr/backend_api.h>
#include <vyr/core/errlog.h>
#include <vyr/errors.h>

#include "harness.h"
#include "server_e2e_fixture.h"
#include "vyr/testing/early_second.h"

namespace {

VYR_CASE_NEEDS_PROCESS(Server, ProcessServesTheSequenceAndEndsItsSession);
TEST_F(VYR_ON_BED(Server), ProcessServesTheSequenceAndEndsItsSession) {
  Process s;
  start(s);
  StartOutcome o = s.outcome();
  ASSERT_EQ(0, o.status) << o.message << " " << o.text << "\n" << read_file(s.home + "/vyr_" + s.instance + ".log");
  EXPECT_EQ(-1, o.port1);
  EXPECT_EQ(s.pid, o.pid);
  int32_t id = 0;
  serve(s.client(), &id);
  ASSERT_EQ(0, s.client().disconnect());
  pid_t server = s.pid;
  EXPECT_EQ(0, s.wait_exit()) << read_file(s.home + "/vyr_" + s.instance + ".log");
  EXPECT_EQ("0", process_rows(id));
  EXPECT_EQ("0", server_sessions_after_wait(server));
}

TEST_F(VYR_ON_BED(Server), ThreadServesTheSequenceAndEndsItsSession) {
  ThreadServer s;
  start(s);
  StartOutcome o = s.outcome();
  ASSERT_EQ(0, o.status) << o.message << " " << o.text;
  int32_t id = 0;
  serve(Client(s.client()), &id);
  ASSERT_EQ(0, Client(s.client()).disconnect());
  EXPECT_EQ(0, s.join());
  if (bed().engine_in_dbms()) {
    EXPECT_EQ("0", process_rows(id));
  }
  EXPECT_EQ("0", server_sessions_after_wait());
}

// A server process, where the bed serves them, and a direct-connect thread: what the
// lost client leaves is the session's, whichever runs it.
TEST_F(VYR_ON_BED(Server), LostClientLeavesNoProcessRowNorTransaction) {
  if (bed().serves_server_processes()) {
    SCOPED_TRACE("process");
    Process s;
    start(s);
    ASSERT_EQ(0, s.outcome().status);
    int32_t id = 0;
    lose_mid_request(s.client(), &id);
    drop_client(s);
    pid_t server = s.pid;
    EXPECT_EQ(2, s.wait_exit()) << "the lost-client status";
    EXPECT_EQ("0", process_rows(id)) << read_file(s.home + "/vyr_" + s.instance + ".log");
    EXPECT_EQ("0", server_sessions_after_wait(server));
  }
  {
    SCOPED_TRACE("thread");
    ThreadServer s;
    start(s);
    ASSERT_EQ(0, s.outcome().status);
    int32_t id = 0;
    lose_mid_request(Client(s.client()), &id);
    drop_client(s);
    EXPECT_EQ(2, s.join()) << "the lost-client status";
    if (bed().engine_in_dbms()) {
      EXPECT_EQ("0", process_rows(id));
    }
    EXPECT_EQ("0", server_sessions_after_wait());
  }
}

// A table registered, read, listed, altered and unregistered through the server by its
// owner, with a second user's connection seeing each change once the stamp moves.
VYR_CASE_NEEDS(Server, RegistrationRoadOfTwoUsers, "DB_registered_columns_get_list",
               "DB_registered_table_multiversion", "DB_registered_table_make_single_version");
TEST_F(VYR_ON_BED(Server), RegistrationRoadOfTwoUsers) {
  auto as_editor1 = [&](const std::string& text) {
    return as_user("editor1", text);
  };
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.parcels (objectid integer, name varchar(20)); "
                           "INSERT INTO editor1.parcels VALUES (1, 'a'), (2, 'b'), (7, 'c')"));
  auto start_as = [&](ThreadServer& s, const std::string& user) {
    s.nls = nls();
    StartParams p;
    p.kind = 1;
    p.password = password(user);
    s.start(p, user);
    ASSERT_EQ(0, s.outcome().status);
    vyr::client::Hello h;
    ASSERT_EQ(0, Client(s.client()).hello(&h));
    ASSERT_EQ(0, Client(s.client()).client_release_set(103006));
  };
  ThreadServer sa, sb;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  Client a(sa.client()), b(sb.client());

  DB_REGINFO r{};
  std::memcpy(r.tag, "ReG", 4);
  std::u16string t = u"Parcels", c = u"objectid";
  std::copy(t.begin(), t.end(), r.table_name);
  std::copy(c.begin(), c.end(), r.rowid_column);
  r.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
  r.minimum_id = 1;
  ASSERT_EQ(0, a.registration_create(r));
  EXPECT_EQ(QO_REGISTRATION_EXISTS, a.registration_create(r));
  EXPECT_EQ(1, bed().count_rows("table_registry", "owner = '" + named("editor1") + "' AND table_name = '" +
                                                     named("parcels") + "'"));

  DB_REGINFO got{}, by_id{};
  ASSERT_EQ(0, a.registration_get_by_name(u"parcels", &got));
  EXPECT_EQ(30, got.permissions);
  ASSERT_EQ(0, a.registration_get_by_id(got.registration_id, &by_id));
  EXPECT_EQ(named(u"parcels"), std::u16string(by_id.table_name));
  std::vector<DB_COLUMN_REGINFO> cols;
  ASSERT_EQ(0, a.registered_columns_get_list(u"parcels", &cols));
  EXPECT_EQ(2u, cols.size());

  // The other user sees nothing of a table he may not read. His connection read the
  // stamps when it opened, before the create moved them: past one TLMINTERVAL its next
  // lookup reads them again and drops what it cached, so that the grant below is the
  // only change it has not seen.
  vyr::testing::wait_into_the_next_second();
  DB_REGINFO other{};
  EXPECT_EQ(QO_NO_PERMISSIONS, b.registration_get_by_name(u"editor1.parcels", &other));
  std::vector<DB_REGINFO> list;
  ASSERT_EQ(0, b.registration_get_masked_list(&list));
  EXPECT_TRUE(list.empty());
  ASSERT_EQ(0, a.registration_get_masked_list(&list));
  EXPECT_EQ(1u, list.size());
  // A grant alone moves no stamp: the other connection learns of it with the next
  // change of the registration.
  ASSERT_EQ("", as_editor1("GRANT USAGE ON SCHEMA editor1 TO editor2; "
                           "GRANT SELECT, UPDATE ON editor1.parcels TO editor2"));
  EXPECT_EQ(QO_NO_PERMISSIONS, b.registration_get_by_name(u"editor1.parcels", &other));

  // Versioning on and off: the adds and deletes tables come and go; the other
  // connection sees each change once the stamp moved.
  ASSERT_EQ(0, a.registration_get_by_name(u"parcels", &got));
  std::string adds = "a" + std::to_string(got.registration_id);
  got.object_flags |= DB_REG_MULTIVERSION;
  ASSERT_EQ(0, a.registration_alter(got));
  EXPECT_EQ("1", tables_listed("editor1", {adds}));
  // The other connection reads the stamps at most once per TLMINTERVAL.
  auto b_sees = [&](bool versioned) {
    int32_t rc = 0;
    for (int i = 0; i < 500; ++i) {
      rc = b.registration_get_by_name(u"editor1.parcels", &other);
      if (rc == 0 && bool(other.object_flags & DB_REG_MULTIVERSION) == versioned) return rc;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return rc == 0 ? -1 : rc;
  };
  ASSERT_EQ(0, b_sees(true));
  EXPECT_EQ(6, other.permissions);
  EXPECT_EQ(QO_REGISTRATION_HAS_DEPENDENTS, a.registration_delete(u"parcels"));

  // The versioned table's adds and deletes tables hang on it.
  std::vector<std::u16string> dependents;
  ASSERT_EQ(0, a.registration_get_dependent_tables(u"parcels", &dependents));
  // Names the engine made: the DBMS may report them in either case.
  for (std::u16string& d : dependents)
    for (char16_t& ch : d) ch = ch >= u'A' && ch <= u'Z' ? char16_t(ch + 32) : ch;
  // A back-end that keeps the registration's row ids in a table of its own (i<n>) lists
  // it first.
  std::vector<std::u16string> expected = {W(adds), W("d" + adds.substr(1))};
  if (answer_of("ids table listed among a registration's dependent tables", 0) != 0)
    expected.insert(expected.begin(), W("i" + adds.substr(1)));
  EXPECT_EQ(expected, dependents);

  // Changed between two states: one lineage through the range query, two branches
  // through the states that differ. State 0 gets two children, the second on a
  // lineage of its own; the table changed in the first.
  auto closed_child_of_0 = [&](std::string* id) {
    DB_STATE_INFO st{};
    ASSERT_EQ(0, vyr::client::state_create(a, 0, &st));
    *id = std::to_string(st.state_id);
    vyr::client::state_free(&st);
    ASSERT_EQ(0, vyr::client::state_close(a, std::stoll(*id)));
  };
  std::string state1, state2;
  ASSERT_NO_FATAL_FAILURE(closed_child_of_0(&state1));
  ASSERT_NO_FATAL_FAILURE(closed_child_of_0(&state2));
  // The rows the states' making left (the connection's marks of the states it made).
  const int64_t state_locks = bed().count_rows("state_locks");
  ASSERT_EQ("", q("INSERT INTO vyr.vyr_mvtables_modified (state_id, registration_id) VALUES (" + state1 + ", " +
                  std::to_string(got.registration_id) + ")"));
  std::vector<DB_REGINFO> changed;
  ASSERT_EQ(0, a.registration_get_modified_list(0, std::stoll(state1), &changed));
  ASSERT_EQ(1u, changed.size());
  EXPECT_EQ(got.registration_id, changed[0].registration_id);
  ASSERT_EQ(0, a.registration_get_modified_list(std::stoll(state1), std::stoll(state2), &changed));
  ASSERT_EQ(1u, changed.size());
  ASSERT_EQ(0, a.registration_get_modified_list(0, std::stoll(state2), &changed));
  EXPECT_TRUE(changed.empty()) << "the second branch changed nothing";
  EXPECT_EQ(state_locks, bed().count_rows("state_locks"))
      << "no automatic state lock stays: "
      << listed({.table = "vyr.vyr_state_locks", .columns = {"state_id", "autolock", "lock_type"}});
  // The DEFAULT version's state becomes the base table's content: the row deleted in
  // its lineage goes, the row added there comes in; the exclusive table lock it took is
  // given back.
  ASSERT_EQ("", as_editor1("INSERT INTO editor1." + adds + " (objectid, name, vyr_state_id) VALUES (9, 'z', 0); "
                           "INSERT INTO editor1.d" + adds.substr(1) +
                           " (vyr_state_id, vyr_deletes_row_id, deleted_at) VALUES (0, 2, 0)"));
  EXPECT_EQ(0, a.registration_make_single_version(u"vyr.DEFAULT", got));
  EXPECT_EQ("1,7,9", listed({.table = "editor1.parcels", .columns = {"objectid"}, .order = "objectid",
                             .user = "editor1"}));
  EXPECT_EQ(0, bed().count_rows("table_locks"));
  ASSERT_EQ("", q("DELETE FROM vyr.vyr_mvtables_modified"));

  // Row ids from two connections of the owner never overlap and start above the
  // table's largest. (The generator is the owner's alone.)
  ThreadServer sc;
  start_as(sc, "editor1");
  Client c2(sc.client());
  int64_t s1 = 0, n1 = 0, s2 = 0, n2 = 0;
  ASSERT_EQ(0, a.registration_get_rowid_range_by_name(u"parcels", 5, &s1, &n1));
  ASSERT_EQ(0, c2.registration_get_rowid_range_by_name(u"parcels", 5, &s2, &n2));
  int64_t s3 = 0, n3 = 0;
  EXPECT_EQ(answer_of("row ids of another user's table", QO_NO_PERMISSIONS),
            b.registration_get_rowid_range_by_name(u"editor1.parcels", 5, &s3, &n3));
  EXPECT_EQ(5, n1);
  EXPECT_EQ(5, n2);
  EXPECT_GE(s1, 8);
  EXPECT_GE(s2, 8);
  EXPECT_TRUE(s1 + n1 <= s2 || s2 + n2 <= s1) << s1 << " " << s2;
  EXPECT_EQ(0, a.registration_return_rowid_range_by_name(u"parcels", s1 + 1, 2));
  EXPECT_EQ(QO_ROWID_RANGE_NOT_HELD, a.registration_return_rowid_range_by_name(u"parcels", s2, 1));

  got.object_flags &= ~DB_REG_MULTIVERSION;
  ASSERT_EQ(0, a.registration_alter(got));
  EXPECT_EQ("0", tables_listed("editor1", {adds}));
  ASSERT_EQ(0, b_sees(false));

  // Only the owner unregisters; afterwards both connections find nothing.
  EXPECT_EQ(QO_NOT_OWNER, b.registration_delete(u"editor1.parcels"));
  ASSERT_EQ(0, a.registration_delete(u"parcels"));
  EXPECT_EQ(0, bed().count_rows("table_registry", "table_name = '" + named("parcels") + "'"));
  EXPECT_EQ(QO_TABLE_NOREGISTERED, a.registration_get_by_name(u"parcels", &got));
  int32_t gone = 0;
  for (int i = 0; i < 500 && gone != QO_TABLE_NOREGISTERED; ++i) {
    gone = b.registration_get_by_name(u"editor1.parcels", &other);
    if (gone != QO_TABLE_NOREGISTERED) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(QO_TABLE_NOREGISTERED, gone);
  EXPECT_EQ("3", as_editor1("SELECT count(*) FROM editor1.parcels")) << "the user's table stays";
  ASSERT_EQ(0, a.disconnect());
  ASSERT_EQ(0, b.disconnect());
  ASSERT_EQ(0, c2.disconnect());
  EXPECT_EQ(0, sc.join());
  EXPECT_EQ(0, sa.join());
  EXPECT_EQ(0, sb.join());
}

// ---- locks between two clients ----

class VYR_ON_BED(ServerLocks) : public VYR_ON_BED(Server) {
 protected:
  // editor1's table, registered by its owner with engine row ids; the admin may read and
  // change it too. Its registration id, 0 when it could not be registered.
  int32_t register_table(const std::string& table, const std::string& grants = "SELECT, UPDATE") {
    EXPECT_EQ(bed().make_table("editor1", table, {{"objectid", "integer"}}), "");
    EXPECT_EQ(as_editor1("GRANT " + grants + " ON editor1." + table + " TO vyr"), "");
    ThreadServer owner;
    start_as(owner, "editor1");
    Client c(owner.client());
    register_plain(c, W(table));
    DB_REGINFO got{};
    const int32_t id = c.registration_get_by_name(W(table).c_str(), &got) == 0 ? got.registration_id : 0;
    EXPECT_EQ(0, c.disconnect());
    EXPECT_EQ(0, owner.join());
    return id;
  }
  // A user's server: started by the listener where the bed serves processes, else a
  // direct-connect thread.
  void start_as(UserServer& s, const std::string& user) { start_for(s, user, service_); }
  using VYR_ON_BED(Server)::start_as;
  bool listen() { return listen_for(service_, &listener_); }
  std::string rows(const char* table) { return q(std::string("select count(*) from vyr.") + table); }

  std::string service_ = "e2elocks_" + std::to_string(getpid());
  std::optional<Listener> listener_;
};

SVR_OBJECT_LOCK object_lock(int32_t id) {
  SVR_OBJECT_LOCK o{};
  std::memcpy(o.tag, "ObL", 4);
  o.object_id = id, o.object_type = 2, o.application_id = 1;
  return o;
}

// Making a table with a unique user index multiversioned is refused (-195) and leaves no
// adds or deletes table, whether the registration asks for a multiversioned view too or
// not, through create and through alter alike: the view flag is no leave to copy a
// unique index onto the adds table. Without the index the same requests version it.
VYR_CASE_NEEDS(Server, MultiversioningRefusesATableWithAUniqueIndex, "DB_registration_verify_table",
               "DB_registered_table_multiversion");
TEST_F(VYR_ON_BED(Server), MultiversioningRefusesATableWithAUniqueIndex) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  struct Case {
    const char* what;
    bool by_alter;
    int32_t flags;
    bool unique_index;
    int32_t rc;
  } cases[] = {
      {"create", false, DB_REG_MULTIVERSION, true, QO_UNIQUE_INDEX_NOT_COPIED},
      {"create with a multiversioned view", false, DB_REG_MULTIVERSION | DB_REG_HAS_MV_VIEW, true,
       QO_UNIQUE_INDEX_NOT_COPIED},
      {"alter", true, DB_REG_MULTIVERSION, true, QO_UNIQUE_INDEX_NOT_COPIED},
      {"alter with a multiversioned view", true, DB_REG_MULTIVERSION | DB_REG_HAS_MV_VIEW, true,
       QO_UNIQUE_INDEX_NOT_COPIED},
      {"create without the index", false, DB_REG_MULTIVERSION, false, 0},
      {"alter without the index", true, DB_REG_MULTIVERSION, false, 0},
  };
  // The adds and deletes tables of editor1 ("a<id>", "d<id>"); -1 when the bed cannot list them.
  const auto delta_tables = [] {
    const std::string names = bed().table_names("editor1");
    if (names.rfind("ERROR", 0) == 0) return -1;
    static const std::regex delta("^[ad][0-9]+$", std::regex::icase);
    int n = 0;
    for (size_t at = 0; at <= names.size();) {
      const size_t comma = std::min(names.find(',', at), names.size());
      n += std::regex_match(names.substr(at, comma - at), delta);
      at = comma + 1;
    }
    return n;
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string table = "coded" + std::to_string(n++);
    ASSERT_EQ("", as_user("editor1", "CREATE TABLE editor1." + table + " (objectid integer NOT NULL, code integer)" +
                                         (k.unique_index ? "; CREATE UNIQUE INDEX " + table + "_uk ON editor1." +
                                                               table + " (code)"
                                                         : std::string())));
    DB_REGINFO r{};
    std::memcpy(r.tag, "ReG", 4);
    std::u16string t(table.begin(), table.end()), c = u"objectid";
    std::copy(t.begin(), t.end(), r.table_name);
    std::copy(c.begin(), c.end(), r.rowid_column);
    r.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | (k.by_alter ? 0 : k.flags);
    r.minimum_id = 1;
    const int before = delta_tables();
    ASSERT_GE(before, 0) << bed().table_names("editor1");
    if (k.by_alter) {
      ASSERT_EQ(0, a.registration_create(r));
      ASSERT_EQ(0, a.registration_get_by_name(t, &r));
      r.object_flags |= k.flags;
      EXPECT_EQ(k.rc, a.registration_alter(r));
    } else {
      EXPECT_EQ(k.rc, a.registration_create(r));
    }
    const std::string versioned = k.rc ? (k.by_alter ? "0" : "") : "8";
    const std::string flags = listed({.table = "vyr.vyr_table_registry", .columns = {"object_flags"},
                                      .where = "table_name = '" + named(table) + "'"});
    EXPECT_EQ(versioned, flags.empty() || flags.find_first_not_of("0123456789") != std::string::npos
                             ? flags
                             : std::to_string(std::stoi(flags) & DB_REG_MULTIVERSION));
    EXPECT_EQ(before + (k.rc ? 0 : 2), delta_tables()) << "adds and deletes tables";
  }
}

VYR_CASE_NEEDS(ServerLocks, TwoClientsContendReleaseAndLeaveNothingHeld, "DB_registration_verify_table");
TEST_F(VYR_ON_BED(ServerLocks), TwoClientsContendReleaseAndLeaveNothingHeld) {
  ASSERT_TRUE(listen());
  int32_t parcels = register_table("parcels");
  ASSERT_GT(parcels, 0);
  ASSERT_GT(register_table("roads", "SELECT"), 0);
  UserServer a, b;
  start_as(a, admin());
  start_as(b, "editor1");
  Client ca = a.client(), cb = b.client();
  int32_t ida = 0, idb = 0;
  ASSERT_EQ(0, ca.connection_id_get(&ida));
  ASSERT_EQ(0, cb.connection_id_get(&idb));

  // The rights come from the table's grants: a user who may only read it takes a shared
  // lock, never an exclusive one. (Where the administrator owns the database, the DBMS
  // gives it every right on every table.)
  const int32_t admin_exclusive =
      answer_of("an exclusive table lock of the administrator who may only read the table", QO_NO_PERMISSIONS);
  EXPECT_EQ(admin_exclusive, ca.table_lock_add(u"editor1.roads", 2));
  if (admin_exclusive == 0) {
    EXPECT_EQ(0, ca.table_lock_delete(u"editor1.roads"));
  }
  EXPECT_EQ(0, ca.table_lock_add(u"editor1.roads", 1));
  EXPECT_EQ(0, ca.table_lock_delete(u"editor1.roads"));
  ASSERT_EQ("", as_editor1("GRANT USAGE ON SCHEMA editor1 TO editor2; GRANT SELECT ON editor1.roads TO editor2"));
  {
    UserServer e;
    start_as(e, "editor2");
    Client ce = e.client();
    EXPECT_EQ(QO_NO_PERMISSIONS, ce.table_lock_add(u"editor1.roads", 2));
    EXPECT_EQ("0", rows("vyr_table_locks")) << "the refused lock placed nothing";
    EXPECT_EQ(0, ce.table_lock_add(u"editor1.roads", 1));
    EXPECT_EQ(0, ce.table_lock_delete(u"editor1.roads"));
    ASSERT_EQ(0, ce.disconnect());
    EXPECT_EQ(0, e.end());
  }

  // Table locks (1 shared, 2 exclusive) and object locks (0 shared, 1 exclusive): only
  // two shared ones go together.
  struct Case {
    int32_t held, asked, rc;
  } table_cases[] = {{1, 1, 0}, {1, 2, QO_LOCK_CONFLICT}, {2, 1, QO_LOCK_CONFLICT}, {2, 2, QO_LOCK_CONFLICT}},
    object_cases[] = {{0, 0, 0}, {0, 1, QO_LOCK_CONFLICT}, {1, 0, QO_LOCK_CONFLICT}, {1, 1, QO_LOCK_CONFLICT}};
  for (const Case& k : table_cases) {
    SCOPED_TRACE("table " + std::to_string(k.held) + " then " + std::to_string(k.asked));
    ASSERT_EQ(0, ca.table_lock_add(u"editor1.parcels", k.held));
    EXPECT_EQ(k.rc, cb.table_lock_add(u"editor1.parcels", k.asked));
    std::vector<SVR_TABLE_LOCK_HOLDER> holders;
    ASSERT_EQ(0, cb.table_locks_find(u"editor1.parcels", &holders));
    EXPECT_EQ(k.rc == 0 ? 2u : 1u, holders.size());
    EXPECT_EQ(W(user_named(admin())), std::u16string(holders[0].owner));
    EXPECT_EQ(k.held, holders[0].kind);
    EXPECT_EQ(0, ca.table_lock_delete(u"editor1.parcels"));
    if (k.rc == 0) {
      EXPECT_EQ(0, cb.table_lock_delete(u"editor1.parcels"));
    }
    EXPECT_EQ("0", rows("vyr_table_locks"));
  }
  for (const Case& k : object_cases) {
    SCOPED_TRACE("object " + std::to_string(k.held) + " then " + std::to_string(k.asked));
    ASSERT_EQ(0, ca.object_lock_add(object_lock(42), int16_t(k.held)));
    EXPECT_EQ(k.rc, cb.object_lock_add(object_lock(42), int16_t(k.asked)));
    std::vector<SVR_OBJECT_LOCK> found;
    ASSERT_EQ(0, cb.object_locks_find(object_lock(42), &found));
    EXPECT_EQ(k.rc == 0 ? 2u : 1u, found.size());
    EXPECT_EQ(0, ca.object_lock_delete(object_lock(42)));
    // One client never releases another's lock.
    if (k.rc != 0) {
      EXPECT_EQ(QO_NO_LOCKS, cb.object_lock_delete(object_lock(42)));
    }
    if (k.rc == 0) {
      EXPECT_EQ(0, cb.object_lock_delete(object_lock(42)));
    }
    EXPECT_EQ("0", rows("vyr_object_locks"));
  }

  // Both hold locks; the lists show them, the process lists only to the admin.
  ASSERT_EQ(0, ca.table_lock_add(u"editor1.parcels", 1));
  ASSERT_EQ(0, cb.table_lock_add(u"editor1.parcels", 1));
  ASSERT_EQ(0, cb.object_lock_add(object_lock(7), 1));
  ASSERT_EQ(0, ca.table_lock_delete(u"editor1.parcels"));
  EXPECT_EQ(QO_NO_LOCKS, ca.table_lock_delete(u"editor1.parcels")) << "b's lock stays b's";
  ASSERT_EQ(0, ca.table_lock_add(u"editor1.parcels", 1));
  std::vector<SVR_INSTANCE_TABLE_LOCK> tables;
  ASSERT_EQ(0, cb.table_locks_get_all(&tables));
  ASSERT_EQ(2u, tables.size());
  for (const auto& t : tables) EXPECT_EQ(parcels, t.registration_id);
  std::vector<SVR_OBJECT_LOCK> objects;
  ASSERT_EQ(0, ca.object_locks_get_all(&objects));
  ASSERT_EQ(1u, objects.size());
  EXPECT_EQ(idb, objects[0].connection_id);
  EXPECT_EQ(W(user_named("editor1")), std::u16string(objects[0].owner));
  std::vector<SVR_USER_ENTRY> users;
  std::vector<SVR_PROCESS_STATS> stats;
  int32_t count = -2;
  EXPECT_EQ(QO_NO_PERMISSIONS, cb.users_get_all(&users, &count));
  EXPECT_EQ(QO_NO_PERMISSIONS, cb.process_stats_get_all(&stats, &count));
  EXPECT_EQ(0, count);
  ASSERT_EQ(0, ca.users_get_all(&users));
  ASSERT_EQ(0, ca.process_stats_get_all(&stats));
  bool saw_b = false;
  for (const auto& u : users)
    if (u.connection_id == idb) {
      saw_b = true;
      EXPECT_EQ(b.pid(), u.pid);
      EXPECT_EQ(W(user_named("editor1")), std::u16string(u.owner));
    }
  EXPECT_TRUE(saw_b);
  // Counters reach the table only as often as PROCSTATS says; the row is there.
  bool saw_a = false;
  for (const auto& st : stats) saw_a = saw_a || st.connection_id == ida;
  EXPECT_TRUE(saw_a);

  // b is killed: once the purge finds it gone, its locks go with it. A direct-connect
  // session is gone with its client: its server ends as a lost client's.
  if (b.in_process) {
    kill(b.process.pid, SIGKILL);
    b.end();
  } else {
    drop_client(b.thread);
    b.end();
  }
  std::string left;
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(0, ca.users_get_all(&users));  // the admin's list purges first
    left = q("select count(*) from vyr.vyr_table_locks where vyr_id = " + std::to_string(idb)) +
           q("select count(*) from vyr.vyr_object_locks where vyr_id = " + std::to_string(idb));
    if (left == "00") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ("00", left);
  // Now a can take the exclusive lock b's shared one blocked.
  EXPECT_EQ(0, ca.locks_release_all());
  EXPECT_EQ(0, ca.table_lock_add(u"editor1.parcels", 2));
  ASSERT_EQ(0, ca.disconnect());
  EXPECT_EQ(0, a.end());
  EXPECT_EQ("0", rows("vyr_table_locks"));
  EXPECT_EQ("0", rows("vyr_object_locks"));
}

// Layer locks need the layer itself: the server finds it through the connection's layer
// cache, which reads the layers table through the back-end's catalogue services.
VYR_CASE_NEEDS(ServerLocks, LayerLocksOfTwoClientsFollowTheMatrix, "DB_layer_get_info_by_table_name",
               "DB_view_layer_get_ids");
TEST_F(VYR_ON_BED(ServerLocks), LayerLocksOfTwoClientsFollowTheMatrix) {
  ASSERT_TRUE(listen());
  // editor1's area layer 5 on its registered table; plane 0..10 is system 100000..101000.
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.parcels (objectid integer NOT NULL, shape geometry)"));
  ASSERT_EQ("", as_editor1("GRANT SELECT, UPDATE ON editor1.parcels TO vyr"));
  ASSERT_EQ("", bed().make_layer({.owner = "editor1",
                                  .table = "parcels",
                                  .rowid_column = "objectid",
                                  .spatial_column = "shape",
                                  .layer_id = 5,
                                  .shape_types = KX_TYPE_AREA_FLAG}));
  UserServer a, b;
  start_as(a, admin());
  start_as(b, "editor1");
  Client ca = a.client(), cb = b.client();

  // Whole-layer locks: 2 shared, 1 for update; only two shared ones go together.
  struct Case {
    int32_t held, asked, rc;
  } cases[] = {{2, 2, 0}, {2, 1, QO_LOCK_CONFLICT}, {1, 2, QO_LOCK_CONFLICT}, {1, 1, QO_LOCK_CONFLICT}};
  for (const Case& k : cases) {
    SCOPED_TRACE("layer " + std::to_string(k.held) + " then " + std::to_string(k.asked));
    ASSERT_EQ(0, ca.layer_lock_add(u"editor1.parcels", u"shape", k.held));
    EXPECT_EQ(k.rc, cb.layer_lock_add(u"parcels", u"shape", k.asked));
    std::vector<SVR_LAYER_LOCK_ENTRY> found;
    ASSERT_EQ(0, cb.layer_locks_find(u"parcels", u"shape", &found));
    EXPECT_EQ(k.rc == 0 ? 2u : 1u, found.size());
    EXPECT_EQ(0, ca.layer_lock_delete(u"editor1.parcels", u"shape"));
    if (k.rc == 0) {
      EXPECT_EQ(0, cb.layer_lock_delete(u"parcels", u"shape"));
    }
    EXPECT_EQ("0", rows("vyr_layer_locks"));
  }

  // Areas: apart they go together; an overlapping update area and the whole layer do not.
  const double held[4] = {0, 0, 5, 5}, apart[4] = {6, 6, 9, 9}, over[4] = {4, 4, 8, 8};
  ASSERT_EQ(0, ca.layer_lock_area(SVR_REQ_LAYER_LOCK_ADD_AREA, u"editor1.parcels", u"shape", 1, held));
  EXPECT_EQ(0, cb.layer_lock_area(SVR_REQ_LAYER_LOCK_ADD_AREA, u"parcels", u"shape", 1, apart));
  EXPECT_EQ(0, cb.layer_lock_delete(u"parcels", u"shape"));
  EXPECT_EQ(QO_LOCK_CONFLICT, cb.layer_lock_area(SVR_REQ_LAYER_LOCK_ADD_AREA, u"parcels", u"shape", 1, over));
  EXPECT_EQ(QO_LOCK_CONFLICT, cb.layer_lock_add(u"parcels", u"shape", 2));
  EXPECT_EQ(QO_NO_LOCKS, cb.layer_lock_delete(u"parcels", u"shape")) << "a's lock stays a's";
  EXPECT_EQ(0, ca.layer_lock_delete(u"editor1.parcels", u"shape"));
  EXPECT_EQ("0", rows("vyr_layer_locks"));
  // A table without a layer has nothing to lock.
  EXPECT_EQ(QO_LAYER_NOEXIST, cb.layer_lock_add(u"parcels", u"nosuch", 2));
  ASSERT_EQ(0, ca.disconnect());
  ASSERT_EQ(0, cb.disconnect());
  EXPECT_EQ(0, a.end());
  EXPECT_EQ(0, b.end());
}

// ---- ending other connections ----

int32_t terminate_request(Client& c, int32_t kind, int32_t id) {
  CH_write_command(c.channel(), SVR_REQ_PROCESS_TERMINATE);
  CH_write_long(c.channel(), kind);
  if (kind == 1) CH_write_long(c.channel(), id);
  CH_write_string(c.channel(), "");
  CH_flush(c.channel());
  int32_t rc = 0;
  EXPECT_EQ(0, CH_read_long(c.channel(), &rc));
  return rc;
}

// Two listener-started servers: the admin may end the other one, which only its listener
// can do; this listener takes no control requests, so the target lives on. A user who
// is neither admin nor allowed by the DBMS ends nothing, checked before any attempt.
VYR_CASE_NEEDS_PROCESS(ServerLocks, TerminateAsksTheListenerAndChecksTheRightsFirst);
TEST_F(VYR_ON_BED(ServerLocks), TerminateAsksTheListenerAndChecksTheRightsFirst) {
  Listener listener(db_, service_);
  ASSERT_EQ(0, listener.rc());
  HostServer a, b;
  start_for(a, admin(), service_);
  start_for(b, "editor1", service_);
  Client ca = a.client(), cb = b.client();
  int32_t ida = 0, idb = 0;
  ASSERT_EQ(0, ca.connection_id_get(&ida));
  ASSERT_EQ(0, cb.connection_id_get(&idb));

  int32_t rights = -1;
  ASSERT_EQ(0, ca.call_with_value(SVR_REQ_USER_HAS_TERMINATE_PRIV, {}, &rights));
  EXPECT_EQ(4, rights) << "the admin, without the DBMS's own right";
  ASSERT_EQ(0, cb.call_with_value(SVR_REQ_USER_HAS_TERMINATE_PRIV, {}, &rights));
  EXPECT_EQ(0, rights);

  EXPECT_EQ(QO_NO_PERMISSIONS, terminate_request(cb, 1, ida));
  EXPECT_EQ(QO_NO_PERMISSIONS, terminate_request(cb, 2, 0));
  EXPECT_EQ(QO_NO_PERMISSIONS, terminate_request(ca, 1, ida)) << "not itself";
  EXPECT_EQ(QO_FAILURE, terminate_request(ca, 1, ida + idb + 1000)) << "no such connection";
  EXPECT_EQ(QO_INSTANCE_NOT_AVAILABLE, terminate_request(ca, 1, idb));
  EXPECT_EQ(QO_INSTANCE_NOT_AVAILABLE, terminate_request(ca, 2, 0));
  EXPECT_NE(std::string::npos, read_file(a.home + "/vyr_" + a.instance + ".log").find("Unable to Terminate server"));

  // Both servers still serve their clients and keep their rows.
  int32_t again = 0;
  EXPECT_EQ(0, cb.connection_id_get(&again));
  EXPECT_EQ(idb, again);
  EXPECT_EQ("1", process_rows(idb));
  EXPECT_EQ("1", process_rows(ida));
  ASSERT_EQ(0, cb.disconnect());
  ASSERT_EQ(0, ca.disconnect());
  EXPECT_EQ(0, b.wait_exit());
  EXPECT_EQ(0, a.wait_exit());
}

VYR_CASE_NEEDS(ServerLocks, VersionLocksContendAndRowLocksAreNotKeptHere, "DB_registration_verify_table",
               "DB_state_get_by_id");
TEST_F(VYR_ON_BED(ServerLocks), VersionLocksContendAndRowLocksAreNotKeptHere) {
  ASSERT_TRUE(listen());
  ASSERT_GT(register_table("parcels"), 0);
  UserServer a, b;
  start_as(a, admin());
  start_as(b, "editor1");
  Client ca = a.client(), cb = b.client();
  const std::u16string version = u"vyr.DEFAULT";

  // Version locks (0 shared, 1 exclusive): only two shared ones go together.
  struct Case {
    int16_t held, asked;
    int32_t rc;
  } cases[] = {{0, 0, 0}, {0, 1, QO_LOCK_CONFLICT}, {1, 0, QO_LOCK_CONFLICT}, {1, 1, QO_LOCK_CONFLICT}};
  for (const Case& k : cases) {
    SCOPED_TRACE("version " + std::to_string(k.held) + " then " + std::to_string(k.asked));
    ASSERT_EQ(0, ca.version_lock(version, k.held));
    EXPECT_EQ(k.rc, cb.version_lock(version, k.asked));
    std::vector<SVR_VERSION_LOCK_HOLDER> holders;
    ASSERT_EQ(0, cb.version_locks_find(version, &holders));
    ASSERT_EQ(k.rc == 0 ? 2u : 1u, holders.size());
    EXPECT_EQ(W(user_named(admin())), std::u16string(holders[0].owner));
    EXPECT_EQ(k.held, holders[0].kind);
    std::vector<SVR_INSTANCE_VERSION_LOCK> all;
    ASSERT_EQ(0, ca.version_locks_get_all(&all));
    EXPECT_EQ(holders.size(), all.size());
    if (k.rc != 0) {
      EXPECT_EQ(QO_NO_LOCKS, cb.version_unlock(version)) << "b never releases a's lock";
    }
    EXPECT_EQ(0, ca.version_unlock(version));
    if (k.rc == 0) {
      EXPECT_EQ(0, cb.version_unlock(version));
    }
    EXPECT_EQ("0", rows("vyr_object_locks"));
  }
  EXPECT_EQ(QO_VERSION_NOEXIST, ca.version_lock(u"vyr.nowhere", 1));
  std::vector<SVR_VERSION_LOCK_HOLDER> none;
  int32_t count = -1;
  EXPECT_EQ(QO_VERSION_NOEXIST, ca.version_locks_find(u"vyr.nowhere", &none, &count));
  EXPECT_EQ(0, count);

  // A back-end that keeps no row locks says so in every row-lock request's framing; one
  // that keeps them refuses them on a table registered without them.
  const int32_t no_row_locks =
      answer_of("row locks of a table registered without them", QO_OPERATION_NOT_AVAILABLE);
  int64_t failed = -1;
  EXPECT_EQ(no_row_locks, cb.row_lock_add(u"editor1.parcels", {3, 1}, -1, &failed));
  EXPECT_EQ(0, failed);
  EXPECT_EQ(no_row_locks, cb.row_lock_remove_by_ids(u"editor1.parcels", {3}, -1, &failed));
  std::vector<int64_t> ids;
  EXPECT_EQ(no_row_locks, cb.row_lock_get(u"editor1.parcels", u"", &ids));
  EXPECT_EQ(no_row_locks, cb.row_lock_get(u"editor1.parcels", u"editor1", &ids));
  EXPECT_EQ(QO_TABLE_NOREGISTERED, cb.row_lock_add(u"editor1.nowhere", {1}, -1, &failed));

  // A version lock held at disconnect goes with the connection.
  ASSERT_EQ(0, cb.version_lock(version, 1));
  ASSERT_EQ(0, cb.disconnect());
  EXPECT_EQ(0, b.end());
  EXPECT_EQ(0, ca.version_lock(version, 1));
  ASSERT_EQ(0, ca.disconnect());
  EXPECT_EQ(0, a.end());
  EXPECT_EQ("0", rows("vyr_object_locks"));
}

}  // namespace
