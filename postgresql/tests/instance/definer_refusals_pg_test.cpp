// Every installed function that runs with the admin's rights and that PUBLIC may run,
// called by a second user (editor2) on objects of editor1 and of the admin: connection
// ids, locks, states, versions, layers, registered tables, spatial references, the
// admin's own tables, and the checks, reads and session settings.
// Each call must answer its refusal, and the rows it would have changed must read the
// same afterwards. One table of cases per function family.
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_db.h"

namespace vyr::pg::testing {
namespace {

// A plain autocommit connection of one login: first value of the answer, or
// "ERROR:<primary message>".
class Login : public PqSession {
 public:
  Login(const std::string& db, const char* user) : PqSession(db, user, PqStyle{true, ""}) {
    EXPECT_TRUE(ok()) << error();
  }
  std::string q(const std::string& sql) { return value(sql); }
};

struct Refusal {
  const char* call;    // SELECT list, run by editor2
  const char* answer;  // the value, or "ERROR:" and the start of the message
};

class DefinerRefusals : public EngineDbTest<1> {
 protected:
  void SetUp() override {
    EngineDbTest<1>::SetUp();
    admin_ = std::make_unique<Login>(db_->name(), "vyr");
    ed1_ = std::make_unique<Login>(db_->name(), "editor1");
    ed2_ = std::make_unique<Login>(db_->name(), "editor2");
    // editor1's connection 101 and the admin's 100; editor2 holds 102. The editors draw
    // their ids from the generator, as a connection does.
    ASSERT_EQ(draw_as(*ed1_, 12, 101), "101");
    ASSERT_EQ(ed1_->q("SELECT vyr.VYR_pinfo_def_insert(101, 1, 'Y', 'linux', 'node', 'N')"), "0");
    ASSERT_EQ(admin_->q("SELECT vyr.VYR_pinfo_def_insert(100, 1, 'Y', 'linux', 'node', 'N')"), "0");
    ASSERT_EQ(draw_as(*ed2_, 12, 102), "102");
    ASSERT_EQ(ed2_->q("SELECT vyr.VYR_pinfo_def_insert(102, 1, 'Y', 'linux', 'node', 'N')"), "0");
  }
  // The generator's next id of a kind set to `id`, then drawn by `who`: the id drawn.
  std::string draw_as(Login& who, int kind, int64_t id) {
    std::string set = admin_->q("UPDATE vyr.vyr_object_ids SET base_id = " + std::to_string(id) +
                                " WHERE id_type = " + std::to_string(kind));
    if (!set.empty()) return set;
    return who.q("SELECT (vyr.VYR_get_primary_oid(" + std::to_string(kind) + ", 1)).o_base_id");
  }
  void TearDown() override {
    ed2_.reset();
    ed1_.reset();
    admin_.reset();
    EngineDbTest<1>::TearDown();
  }

  // Runs every case as editor2 and checks that the snapshot query reads the same.
  void expect_refused(const std::string& snapshot, const std::vector<Refusal>& cases) {
    const std::string before = admin_->q(snapshot);
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before.rfind("ERROR:", 0), std::string::npos) << before;
    for (const Refusal& c : cases) {
      std::string got = ed2_->q(std::string("SELECT ") + c.call);
      std::string want = c.answer;
      if (want.rfind("ERROR:", 0) == 0) {
        EXPECT_EQ(got.substr(0, want.size()), want) << c.call;
      } else {
        EXPECT_EQ(got, want) << c.call;
      }
      EXPECT_EQ(admin_->q(snapshot), before) << "rows changed by " << c.call;
    }
  }

  // Spatial reference 7, the admin's.
  void add_sref7() {
    ASSERT_EQ(admin_->q("SELECT vyr.VYR_sref_def_insert(7, 0, 0, 1, 0, 1, 0, 1, 'GEOGCS[]', 'd', 'EPSG', NULL, 1, "
                        "0.1, 0.1, 0.1)"),
              "7");
  }
  // editor1.roads as registration 4.
  void register_roads() {
    ASSERT_EQ(draw_as(*ed1_, 6, 4), "4");
    ASSERT_EQ(ed1_->q("SELECT vyr.VYR_registry_def_insert(4, 'db', 'roads', 'editor1', 'editor1', 'objectid', 'd', 0, "
                      "0, 'K', 0, NULL)"),
              "0");
  }

  std::unique_ptr<Login> admin_, ed1_, ed2_;
};

TEST_F(DefinerRefusals, ConnectionsLocksAndThePool) {
  ASSERT_EQ(admin_->q("INSERT INTO vyr.vyr_layer_locks (vyr_id, layer_id, autolock, lock_type) VALUES "
                      "(101, 7, 'N', 'S'), (100, 8, 'N', 'E');"
                      "INSERT INTO vyr.vyr_state_locks (vyr_id, state_id, autolock, lock_type) VALUES "
                      "(101, 0, 'N', 'S'), (101, 0, 'Y', 'M'), (100, 0, 'Y', 'M');"
                      "INSERT INTO vyr.vyr_table_locks (vyr_id, registration_id, lock_type) VALUES (101, 4, 'S');"
                      "INSERT INTO vyr.vyr_object_locks (vyr_id, object_id, object_type, application_id, autolock, "
                      "lock_type) VALUES (101, 1, 1, 1, 'N', 'E');"
                      "INSERT INTO vyr.vyr_logfile_pool VALUES (1, 101), (2, NULL)"),
            "");
  const std::string rows =
      "SELECT (SELECT string_agg(vyr_id || owner || rcount, ',' ORDER BY vyr_id) FROM vyr.vyr_process_information) "
      "|| '|' || (SELECT string_agg(vyr_id || ':' || layer_id || autolock || lock_type, ',' ORDER BY vyr_id, layer_id) "
      "FROM vyr.vyr_layer_locks) || '|' || (SELECT string_agg(vyr_id || ':' || state_id || autolock || lock_type, ',' "
      "ORDER BY vyr_id, state_id, autolock, lock_type) FROM vyr.vyr_state_locks) || '|' || (SELECT "
      "string_agg(vyr_id || ':' || registration_id || lock_type, ',') FROM vyr.vyr_table_locks) || '|' || (SELECT "
      "string_agg(vyr_id || ':' || object_id || lock_type, ',') FROM vyr.vyr_object_locks) || '|' || (SELECT "
      "string_agg(table_id || ':' || coalesce(vyr_id::text, '-'), ',' ORDER BY table_id) FROM vyr.vyr_logfile_pool)";
  expect_refused(rows, {
      {"vyr.VYR_pinfo_def_insert(101, 1, 'Y', 'linux', 'node', 'N')", "-25"},
      {"vyr.VYR_pinfo_def_update(101, 9, 9, 9, 9, 9, 9, 9, 9)", "-25"},
      {"vyr.VYR_pinfo_def_delete(100)", "-25"},
      {"vyr.VYR_release_vyr_id(101)", "-25"},
      {"vyr.VYR_purge_processes()", "0"},  // live connections stay
      {"vyr.VYR_layer_lock_def_insert(101, 9, 'N', 'S', 0, 0, 1, 1)", "-25"},
      {"vyr.VYR_layer_lock_def_update(101, 7, 'N', 'E', 0, 0, 1, 1)", "-25"},
      {"vyr.VYR_layer_lock_def_delete(101, 7, 'N')", "-25"},
      {"vyr.VYR_layer_lock_def_delete_user(100)", "-25"},
      {"vyr.VYR_state_lock_def_insert(101, 3, 'N', 'S')", "-25"},
      {"vyr.VYR_state_lock_def_delete(101, 0, 'N', 1)", "-25"},
      {"vyr.VYR_state_lock_def_delete_user(101)", "-25"},
      {"vyr.VYR_add_state_lock(101, 0, 'N', 'E', true)", "-25"},
      {"vyr.VYR_add_state_lock(100, 3, 'Y', 'M', false)", "-25"},
      {"vyr.VYR_state_lock_delete_user_mark(101, 'M')", "ERROR:Not owner of connection 101."},
      {"vyr.VYR_state_lock_delete_user_mark(100, 'M')", "ERROR:Not owner of connection 100."},
      {"vyr.VYR_table_lock_def_insert(101, 5, 'S')", "-25"},
      {"vyr.VYR_table_lock_def_delete(101, 4)", "-25"},
      {"vyr.VYR_table_lock_def_delete_user(101)", "-25"},
      {"vyr.VYR_object_lock_def_insert(101, 2, 1, 1, 'N', 'E')", "-25"},
      {"vyr.VYR_object_lock_def_delete(101, 1, 1, 1, 'N')", "-25"},
      {"vyr.VYR_object_lock_def_delete_user(101)", "-25"},
      {"vyr.VYR_logfile_pool_get_id(101, 0, 0)", "-25"},
      {"vyr.VYR_logfile_pool_release_id(1)", "-25"},
      // An id nobody drew, or the next one the generator hands out, is nobody's to take:
      // no process row, lock or pool table goes under it.
      {"vyr.VYR_pinfo_def_insert(103, 1, 'Y', 'linux', 'node', 'N')", "-25"},
      {"vyr.VYR_pinfo_def_insert((SELECT base_id FROM vyr.vyr_object_ids WHERE id_type = 12)::integer, 1, 'Y', "
       "'linux', 'node', 'N')",
       "-25"},
      {"vyr.VYR_logfile_pool_get_id(103, 0, 0)", "-25"},
      {"vyr.VYR_layer_lock_def_insert(103, 9, 'N', 'S', 0, 0, 1, 1)", "-25"},
      {"vyr.VYR_state_lock_def_insert(103, 0, 'N', 'S')", "-25"},
  });
}

// Draws of connection ids are bound to the connection that drew them: another user's
// draw is not the caller's, and a draw of a connection that ended goes back to the
// generator, which hands it out again first. Locks and pool tables left under ids
// nobody holds any more are freed by the purge.
TEST_F(DefinerRefusals, DrawnIdsBelongToTheirConnection) {
  ASSERT_EQ(draw_as(*ed1_, 12, 200), "200");
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_pinfo_def_insert(200, 1, 'Y', 'linux', 'node', 'N')"), "-25");
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_logfile_pool_get_id(200, 0, 0)"), "-25");
  ASSERT_EQ(admin_->q("INSERT INTO vyr.vyr_layer_locks (vyr_id, layer_id, autolock, lock_type) VALUES (300, 1, 'N', "
                      "'E'), (200, 2, 'N', 'E'); INSERT INTO vyr.vyr_logfile_pool VALUES (1, 300)"),
            "");
  const std::string ended = std::to_string(ed1_->backend_pid());
  ed1_.reset();  // editor1's connection ends with 200 unused
  // The backend leaves after its client; the purge sees it gone only then.
  for (int i = 0; i < 1000 && admin_->q("SELECT count(*) FROM pg_stat_activity WHERE pid = " + ended) != "0"; ++i)
    admin_->q("SELECT pg_sleep(0.01)");
  ASSERT_EQ(ed2_->q("SELECT vyr.VYR_purge_processes()"), "0");
  EXPECT_EQ(admin_->q("SELECT string_agg(vyr_id || ':' || layer_id, ',' ORDER BY vyr_id) FROM vyr.vyr_layer_locks"),
            "");
  EXPECT_EQ(admin_->q("SELECT coalesce(vyr_id::text, '-') FROM vyr.vyr_logfile_pool WHERE table_id = 1"), "-");
  // The next draw of a connection id is the one given back, not the generator's next.
  EXPECT_EQ(ed2_->q("SELECT (vyr.VYR_get_primary_oid(12, 1)).o_base_id"), "200");
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_pinfo_def_insert(200, 1, 'Y', 'linux', 'node', 'N')"), "0");
  EXPECT_EQ(admin_->q("SELECT owner FROM vyr.vyr_process_information WHERE vyr_id = 200"), "editor2");
}

// An id the admin or another user drew and has not used yet is not editor2's to take,
// though it lies below the generator's base: no layer, registration or version goes
// under it. The drawer still uses it, and editor2 what it drew itself.
TEST_F(DefinerRefusals, AnotherLoginsUnusedDrawsAreNotTaken) {
  add_sref7();
  ASSERT_EQ(draw_as(*admin_, 5, 500), "500");
  ASSERT_EQ(draw_as(*ed1_, 5, 501), "501");
  ASSERT_EQ(draw_as(*admin_, 6, 500), "500");
  ASSERT_EQ(draw_as(*ed1_, 6, 501), "501");
  ASSERT_EQ(draw_as(*admin_, 9, 500), "500");
  ASSERT_EQ(draw_as(*ed1_, 9, 501), "501");
  // The admin's draws are recorded as the users' are.
  EXPECT_EQ(admin_->q("SELECT string_agg(id_type || ':' || id || owner, ',' ORDER BY id_type, id) FROM "
                      "vyr.vyr_id_draws WHERE id_type IN (5, 6, 9)"),
            "5:500vyr,5:501editor1,6:500vyr,6:501editor1,9:500vyr,9:501editor1");
  const std::string rows =
      "SELECT (SELECT count(*) FROM vyr.vyr_layers) || '|' || (SELECT count(*) FROM vyr.vyr_table_registry) || '|' "
      "|| (SELECT string_agg(name, ',' ORDER BY name) FROM vyr.vyr_versions) || '|' || (SELECT string_agg(id_type || "
      "':' || id || owner, ',' ORDER BY id_type, id) FROM vyr.vyr_id_draws WHERE id_type IN (5, 6, 9))";
  auto layer = [](const char* id) {
    return std::string("vyr.VYR_layer_def_insert(") + id +
           ", 'd', 'db', 'lakes', 'editor2', 'editor2', 'shape', 0, 0, 1, 0, 0, 0, 0, 10, 10, NULL, NULL, NULL, "
           "NULL, 0, 'DEFAULTS', 0, 0, 0, 7, 1, NULL)";
  };
  auto registration = [](const char* id) {
    return std::string("vyr.VYR_registry_def_insert(") + id +
           ", 'db', 'lakes', 'editor2', 'editor2', 'objectid', 'd', 0, 0, 'K', 0, NULL)";
  };
  auto version = [](const char* id) {
    return std::string("vyr.VYR_versions_def_insert('mine', 'editor2', ") + id +
           ", 1, 0, 'd', 'DEFAULT', 'vyr', 1, LOCALTIMESTAMP, 2)";
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {layer("500"), "ERROR:Layer id 500 was not drawn by this connection."},
      {layer("501"), "ERROR:Layer id 501 was not drawn by this connection."},
      {registration("500"), "ERROR:Registration id 500 was not drawn by this connection."},
      {registration("501"), "ERROR:Registration id 501 was not drawn by this connection."},
      {version("500"), "-25"},
      {version("501"), "-25"},
      // Below the base, drawn by nobody: still not editor2's draw.
      {layer("499"), "ERROR:Layer id 499 was not drawn by this connection."},
  };
  std::vector<Refusal> table;
  for (const auto& [call, answer] : cases) table.push_back({call.c_str(), answer.c_str()});
  expect_refused(rows, table);
  // The admin uses its own draw, editor2 one of its own.
  EXPECT_EQ(admin_->q("SELECT vyr.VYR_layer_def_insert(500, 'd', 'db', 'ponds', 'editor1', 'editor1', 'shape', 0, 0, "
                      "1, 0, 0, 0, 0, 10, 10, NULL, NULL, NULL, NULL, 0, 'DEFAULTS', 0, 0, 0, 7, 1, NULL)"),
            "0");
  ASSERT_EQ(draw_as(*ed2_, 5, 502), "502");
  EXPECT_EQ(ed2_->q("SELECT " + layer("502")), "0");
  EXPECT_EQ(admin_->q("SELECT string_agg(layer_id || owner, ',' ORDER BY layer_id) FROM vyr.vyr_layers"),
            "500editor1,502editor2");
  EXPECT_EQ(admin_->q("SELECT string_agg(id::text, ',' ORDER BY id) FROM vyr.vyr_id_draws WHERE id_type = 5"), "501");
}

// A user's connection holds at most one pool table per standalone log file it may have,
// and one for its session table, and no more than a third of the pool less one (three of
// ten): the rest of the pool stays for the other connections, and three connections of
// one user leave a table to a fourth. The admin's connections are not held to it.
TEST_F(DefinerRefusals, AConnectionHoldsABoundedShareOfTheLogFilePool) {
  ASSERT_EQ(admin_->q("DO $$ BEGIN FOR n IN 1..10 LOOP EXECUTE 'CREATE TABLE vyr.vyr_logpool_' || n || "
                      "' (logfile_data_id INTEGER NOT NULL, vyr_row_id INTEGER NOT NULL)'; END LOOP; END $$;"
                      "INSERT INTO vyr.vyr_logfile_pool SELECT g, NULL FROM generate_series(1, 10) AS g;"
                      "INSERT INTO vyr.vyr_server_config VALUES ('MAXSTANDALONELOGS', NULL, 3) ON CONFLICT "
                      "(prop_name) DO UPDATE SET num_prop_value = 3"),
            "");
  for (int table_id = 1; table_id <= 3; ++table_id)
    ASSERT_EQ(ed2_->q("SELECT vyr.VYR_logfile_pool_get_id(102, 0, 0)"), std::to_string(table_id));
  const std::string rows =
      "SELECT string_agg(table_id || ':' || coalesce(vyr_id::text, '-'), ',' ORDER BY table_id) FROM "
      "vyr.vyr_logfile_pool";
  expect_refused(rows, {
      {"vyr.VYR_logfile_pool_get_id(102, 0, 0)", ""},
      {"vyr.VYR_logfile_pool_get_id(102, 1, 1)", ""},
  });
  // A table given back may be taken again.
  ASSERT_EQ(ed2_->q("SELECT vyr.VYR_logfile_pool_release_id(2)"), "0");
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_logfile_pool_get_id(102, 0, 0)"), "2");
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_logfile_pool_get_id(102, 0, 0)"), "");
  // Two more connections of editor2 take their shares; editor1's connection still finds one.
  for (int id : {103, 104}) {
    ASSERT_EQ(draw_as(*ed2_, 12, id), std::to_string(id));
    ASSERT_EQ(ed2_->q("SELECT vyr.VYR_pinfo_def_insert(" + std::to_string(id) + ", 1, 'Y', 'linux', 'node', 'N')"),
              "0");
    for (int n = 0; n < 3; ++n) EXPECT_NE(ed2_->q("SELECT vyr.VYR_logfile_pool_get_id(" + std::to_string(id) + ", 0, 0)"), "");
    EXPECT_EQ(ed2_->q("SELECT vyr.VYR_logfile_pool_get_id(" + std::to_string(id) + ", 0, 0)"), "") << id;
  }
  EXPECT_EQ(ed1_->q("SELECT vyr.VYR_logfile_pool_get_id(101, 0, 0)"), "10");
  EXPECT_EQ(admin_->q("SELECT count(*) FROM vyr.vyr_logfile_pool WHERE vyr_id IS NULL"), "0");
  ASSERT_EQ(ed1_->q("SELECT vyr.VYR_logfile_pool_release_id(10)"), "0");
  EXPECT_EQ(admin_->q("SELECT vyr.VYR_logfile_pool_get_id(100, 0, 0)"), "10");
}

TEST_F(DefinerRefusals, StatesVersionsAndModifiedTables) {
  // editor1's open state 10 under DEFAULT, its private version v and protected w, a
  // public version p of the admin, and a table registered by editor1 changed in 10.
  ASSERT_EQ(admin_->q("INSERT INTO vyr.vyr_states (state_id, owner, creation_time, parent_state_id, lineage_name) "
                      "VALUES (10, 'editor1', LOCALTIMESTAMP, 0, 10);"
                      "INSERT INTO vyr.vyr_state_lineages VALUES (10, 0), (10, 10);"
                      "INSERT INTO vyr.vyr_versions (name, owner, version_id, status, state_id, description, "
                      "parent_name, parent_owner, parent_version_id, creation_time) VALUES "
                      "('v', 'editor1', 5, 0, 10, 'd', 'DEFAULT', 'vyr', 1, LOCALTIMESTAMP),"
                      "('w', 'editor1', 6, 2, 10, 'd', 'DEFAULT', 'vyr', 1, LOCALTIMESTAMP),"
                      "('pub', 'editor1', 7, 1, 12, 'd', 'DEFAULT', 'vyr', 1, LOCALTIMESTAMP);"
                      // editor1's open state 11 (no version) and closed 12 of its public version.
                      "INSERT INTO vyr.vyr_states (state_id, owner, creation_time, closing_time, parent_state_id, "
                      "lineage_name) VALUES (11, 'editor1', LOCALTIMESTAMP, NULL, 0, 11), "
                      "(12, 'editor1', LOCALTIMESTAMP, LOCALTIMESTAMP, 0, 12);"
                      "INSERT INTO vyr.vyr_state_lineages VALUES (11, 0), (11, 11), (12, 0), (12, 12);"
                      "ALTER TABLE vyr.vyr_mvtables_modified DROP CONSTRAINT mvtables_modified_fk1, "
                      "DROP CONSTRAINT mvtables_modified_fk2;"
                      "INSERT INTO vyr.vyr_mvtables_modified VALUES (4, 10)"),
            "");
  const std::string rows =
      "SELECT (SELECT string_agg(state_id || owner || (closing_time IS NULL) || lineage_name, ',' ORDER BY state_id) "
      "FROM vyr.vyr_states) || '|' || (SELECT string_agg(name || owner || status || state_id || description, ',' "
      "ORDER BY name) FROM vyr.vyr_versions) || '|' || (SELECT string_agg(lineage_name || ':' || lineage_id, ',' "
      "ORDER BY 1) FROM vyr.vyr_state_lineages) || '|' || (SELECT coalesce(string_agg(registration_id || ':' || "
      "state_id, ',' ORDER BY 1), '') FROM vyr.vyr_mvtables_modified) || '|' || (SELECT count(*) FROM "
      "vyr.vyr_state_locks)";
  expect_refused(rows, {
      {"vyr.VYR_versions_def_change_state(0, 'v', 'editor1', 10)", "-25"},
      {"vyr.VYR_versions_def_change_state(99, 'DEFAULT', 'vyr', 0)", "-172"},
      {"vyr.VYR_versions_def_update(1, 'x', 'v', 'editor1')", "-25"},
      {"vyr.VYR_versions_def_update(1, 'x', 'DEFAULT', 'vyr')", "-25"},
      {"vyr.VYR_versions_def_rename('x', 'v', 'editor1')", "-25"},
      {"vyr.VYR_versions_def_delete('editor1', 'w')", "-25"},
      {"vyr.VYR_delete_version('editor1.v')", "-25"},
      {"vyr.VYR_edit_version('editor1.v', 1)", "-25"},
      {"vyr.VYR_state_def_update(10, 2)", "ERROR:No permission to change the state."},
      {"vyr.VYR_state_def_close(10)", "-25"},
      {"vyr.VYR_state_def_delete(10, -1, -1, -1, -1, -1, -1, -1)", "-25"},
      {"vyr.VYR_state_def_trim_states(10, 0)", "-25"},
      {"vyr.VYR_state_trim_pre_delete(10, 0)", "-25"},
      {"vyr.VYR_state_def_insert(0, 'editor1', 10, 10, 102, 1)",
       "ERROR:No permission to create a state for another user."},
      {"vyr.VYR_state_new_edit(0, 'editor2', 10, 10, 102)", "ERROR:No permission to close state 10."},
      {"vyr.VYR_state_new_edit(0, 'editor2', 0, 0, 101)", "ERROR:No permission to create a state for another user."},
      {"vyr.VYR_mvmodified_table_insert(4, 10)", "-25"},
      {"vyr.VYR_mvmodified_table_update(5, 10)", "-25"},
      {"vyr.VYR_mvmodified_table_del_base_save(10, 10, 4, 0, 0, 0, 0, 0, 0, 0)", "-25"},
      {"vyr.VYR_registry_clear_modified(4)", "-1"},
      // DEFAULT moves only to a state editor2 may read, never to one only editor1's
      // private and protected versions stand on; editor1's public version only forward.
      {"vyr.VYR_versions_def_change_state(10, 'DEFAULT', 'vyr', 0)", "-25"},
      {"vyr.VYR_versions_def_change_state(11, 'DEFAULT', 'vyr', 0)", "-25"},
      {"vyr.VYR_versions_def_change_state(0, 'pub', 'editor1', 12)", "-25"},
      {"vyr.VYR_versions_def_change_state(11, 'pub', 'editor1', 12)", "-25"},
      {"vyr.VYR_new_branch_state(11, 11)", "ERROR:No permission to add a state under state 11."},
      // The state tree grows only under a readable parent that exists, in a lineage that
      // holds it.
      {"vyr.VYR_state_def_insert(0, 'editor2', 11, 11, 102, 1)", "ERROR:No permission to add a state under state 11."},
      {"vyr.VYR_state_def_insert(0, 'editor2', 999, 0, 102, 1)",
       "ERROR:No permission to add a state under state 999."},
      {"vyr.VYR_state_def_insert(0, 'editor2', 0, 77, 102, 1)", "ERROR:State 0 is not in lineage 77."},
      {"vyr.VYR_state_new_edit(0, 'editor2', 11, 11, 102)", "ERROR:No permission to close state 11."},
      {"vyr.VYR_state_new_edit(0, 'editor2', 12, 0, 102)", "ERROR:State 12 is not in lineage 0."},
      // A version only under an id editor2's connection drew, and never with a dot in its
      // name (it could not be named again).
      {"vyr.VYR_versions_def_insert('mine', 'editor2', (SELECT base_id FROM vyr.vyr_object_ids WHERE id_type = 9)"
       "::integer, 1, 0, 'd', 'DEFAULT', 'vyr', 1, LOCALTIMESTAMP, 2)",
       "-25"},
      {"vyr.VYR_versions_def_insert('a.b', 'editor2', 5000, 1, 0, 'd', 'DEFAULT', 'vyr', 1, LOCALTIMESTAMP, 2)",
       "-171"},
  });
  // What editor2 may do stays: a post moves DEFAULT forward to editor2's own state.
  const std::string own = ed2_->q("SELECT vyr.VYR_state_def_insert(0, 'editor2', 0, 0, 102, 2)");
  ASSERT_GT(std::atoi(own.c_str()), 0) << own;
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_versions_def_change_state(" + own + ", 'DEFAULT', 'vyr', 0)"), "1");
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_versions_def_change_state(12, 'pub', 'editor1', 12)"), "1");
}

// A version goes only on a state its maker may read without it, a state under another
// user's state only when that is closed, and a public version opens a state to
// everyone's writes only when the state's owner or the admin keeps it there. editor1's
// private version v on its open state 10, protected w on its closed state 4, public pub
// on its open state 12.
TEST_F(DefinerRefusals, VersionsAndStatesOnlyWhereTheCallerReaches) {
  ASSERT_EQ(admin_->q("INSERT INTO vyr.vyr_states (state_id, owner, creation_time, closing_time, parent_state_id, "
                      "lineage_name) VALUES (10, 'editor1', LOCALTIMESTAMP, NULL, 0, 10), "
                      "(4, 'editor1', LOCALTIMESTAMP, LOCALTIMESTAMP, 0, 4), "
                      "(12, 'editor1', LOCALTIMESTAMP, NULL, 0, 12);"
                      "INSERT INTO vyr.vyr_state_lineages VALUES (10, 0), (10, 10), (4, 0), (4, 4), (12, 0), (12, 12);"
                      "INSERT INTO vyr.vyr_versions (name, owner, version_id, status, state_id, description, "
                      "parent_name, parent_owner, parent_version_id, creation_time) VALUES "
                      "('v', 'editor1', 5, 0, 10, 'd', 'DEFAULT', 'vyr', 1, LOCALTIMESTAMP),"
                      "('w', 'editor1', 6, 2, 4, 'd', 'DEFAULT', 'vyr', 1, LOCALTIMESTAMP),"
                      "('pub', 'editor1', 7, 1, 12, 'd', 'DEFAULT', 'vyr', 1, LOCALTIMESTAMP)"),
            "");
  const std::string id = draw_as(*ed2_, 9, 700);
  ASSERT_EQ(id, "700");
  const std::string rows =
      "SELECT (SELECT string_agg(state_id || owner || (closing_time IS NULL) || lineage_name, ',' ORDER BY state_id) "
      "FROM vyr.vyr_states) || '|' || (SELECT string_agg(name || owner || status || state_id, ',' ORDER BY name) FROM "
      "vyr.vyr_versions) || '|' || (SELECT string_agg(lineage_name || ':' || lineage_id, ',' ORDER BY 1, 2) FROM "
      "vyr.vyr_state_lineages)";
  const std::string insert = "vyr.VYR_versions_def_insert('stone', 'editor2', 700, ";
  expect_refused(rows, {
      // editor1's private state, whatever parent is named, or none.
      {(insert + "0, 10, 'd', 'DEFAULT', 'vyr', 1, LOCALTIMESTAMP, 2)").c_str(), "-25"},
      {(insert + "1, 10, 'd', NULL, NULL, 0, LOCALTIMESTAMP, 2)").c_str(), "-25"},
      {(insert + "1, 10, 'd', 'v', 'editor1', 5, LOCALTIMESTAMP, 2)").c_str(), "-25"},
      {(insert + "1, 10, 'd', 'w', 'editor1', 6, LOCALTIMESTAMP, 2)").c_str(), "-25"},
      // A child would freeze editor1's open public state.
      {"vyr.VYR_state_def_insert(0, 'editor2', 12, 12, 102, 1)", "ERROR:State 12 is open."},
  });
  // A public version on w's state (readable) is editor2's to make, and opens no write.
  EXPECT_EQ(ed2_->q("SELECT " + insert + "1, 4, 'd', 'w', 'editor1', 6, LOCALTIMESTAMP, 2)"), "0");
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_state_user_can_edit(4)"), "f");
  // One planted before this rule (the admin writes it here) opens nothing either.
  ASSERT_EQ(admin_->q("INSERT INTO vyr.vyr_versions (name, owner, version_id, status, state_id, description, "
                      "parent_name, parent_owner, parent_version_id, creation_time) VALUES "
                      "('planted', 'editor2', 8, 1, 10, 'd', 'DEFAULT', 'vyr', 1, LOCALTIMESTAMP)"),
            "");
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_state_user_can_edit(10)"), "f");
  // What stays: the owner and the admin edit their states, anyone the state of a public
  // version its owner keeps; editor2's version on a state of its own.
  EXPECT_EQ(ed1_->q("SELECT vyr.VYR_state_user_can_edit(4)"), "t");
  EXPECT_EQ(admin_->q("SELECT vyr.VYR_state_user_can_edit(10)"), "t");
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_state_user_can_edit(12)"), "t");
  const std::string own = ed2_->q("SELECT vyr.VYR_state_def_insert(0, 'editor2', 4, 4, 102, 2)");
  ASSERT_GT(std::atoi(own.c_str()), 0) << own;
  EXPECT_EQ(draw_as(*ed2_, 9, 701), "701");
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_versions_def_insert('mine', 'editor2', 701, 0, " + own +
                    ", 'd', NULL, NULL, 0, LOCALTIMESTAMP, 2)"),
            "0");
  // The states editor2 may not read: editor1's private 10 and open 12's public version
  // aside, nothing of editor1's but 10.
  EXPECT_EQ(ed2_->q("SELECT string_agg(s::text, ',' ORDER BY s) FROM vyr.VYR_states_user_cannot_read() s"), "10");
  EXPECT_EQ(admin_->q("SELECT count(*) FROM vyr.VYR_states_user_cannot_read()"), "0");
}

// Versions editor2 plants on editor1's protected open state 10 (a public one and a
// private one) lift nothing: neither DEFAULT nor editor1's public version pub moves onto
// 10, nor onto editor1's closed state 9 between them, where no version stands. Either
// would open the state to every grantee's writes. State 8 (closed) holds pub, and
// DEFAULT may join it there: pub opened it already.
TEST_F(DefinerRefusals, PlantedVersionsMoveNoVersionOntoAnotherUsersState) {
  ASSERT_EQ(admin_->q("INSERT INTO vyr.vyr_states (state_id, owner, creation_time, closing_time, parent_state_id, "
                      "lineage_name) VALUES (8, 'editor1', LOCALTIMESTAMP, LOCALTIMESTAMP, 0, 8), "
                      "(9, 'editor1', LOCALTIMESTAMP, LOCALTIMESTAMP, 8, 8), (10, 'editor1', LOCALTIMESTAMP, NULL, 9, 8);"
                      "INSERT INTO vyr.vyr_state_lineages VALUES (8, 0), (8, 8), (8, 9), (8, 10);"
                      "INSERT INTO vyr.vyr_versions (name, owner, version_id, status, state_id, description, "
                      "parent_name, parent_owner, parent_version_id, creation_time) VALUES "
                      "('w', 'editor1', 6, 2, 10, 'd', 'DEFAULT', 'vyr', 1, LOCALTIMESTAMP),"
                      "('pub', 'editor1', 7, 1, 8, 'd', 'DEFAULT', 'vyr', 1, LOCALTIMESTAMP)"),
            "");
  // The plants: editor2 may read 10 (w is protected), so they are its to make.
  ASSERT_EQ(draw_as(*ed2_, 9, 700), "700");
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_versions_def_insert('stone', 'editor2', 700, 1, 10, 'd', 'w', 'editor1', 6, "
                    "LOCALTIMESTAMP, 2)"),
            "0");
  ASSERT_EQ(draw_as(*ed2_, 9, 701), "701");
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_versions_def_insert('mine', 'editor2', 701, 0, 10, 'd', 'w', 'editor1', 6, "
                    "LOCALTIMESTAMP, 2)"),
            "0");
  const std::string rows =
      "SELECT (SELECT string_agg(name || owner || status || state_id, ',' ORDER BY name) FROM vyr.vyr_versions) || "
      "'|' || (SELECT count(*) FROM vyr.vyr_versions WHERE state_id IN (9, 10)) || '|' || (SELECT count(*) FROM "
      "vyr.vyr_states)";
  expect_refused(rows, {
      {"vyr.VYR_versions_def_change_state(10, 'DEFAULT', 'vyr', 0)", "-25"},
      {"vyr.VYR_versions_def_change_state(9, 'DEFAULT', 'vyr', 0)", "-25"},
      {"vyr.VYR_versions_def_change_state(10, 'pub', 'editor1', 8)", "-25"},
      {"vyr.VYR_versions_def_change_state(9, 'pub', 'editor1', 8)", "-25"},
      {"vyr.VYR_state_user_can_edit(10)", "f"},
      {"vyr.VYR_state_user_can_edit(9)", "f"},
  });
  // With the plants gone, the same.
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_versions_def_delete('editor2', 'stone')"), "0");
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_versions_def_delete('editor2', 'mine')"), "0");
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_versions_def_change_state(10, 'DEFAULT', 'vyr', 0)"), "-25");
  // What stays: DEFAULT joins pub on 8; editor2's own version goes onto 9 (it opens
  // nothing); the owner and the admin move DEFAULT onto 10.
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_versions_def_change_state(8, 'DEFAULT', 'vyr', 0)"), "1");
  ASSERT_EQ(draw_as(*ed2_, 9, 702), "702");
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_versions_def_insert('mine', 'editor2', 702, 0, 8, 'd', NULL, NULL, 0, "
                    "LOCALTIMESTAMP, 2)"),
            "0");
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_versions_def_change_state(9, 'mine', 'editor2', 8)"), "1");
  EXPECT_EQ(ed1_->q("SELECT vyr.VYR_versions_def_change_state(10, 'DEFAULT', 'vyr', 8)"), "1");
  EXPECT_EQ(admin_->q("SELECT vyr.VYR_versions_def_change_state(8, 'DEFAULT', 'vyr', 10)"), "1");
  EXPECT_EQ(admin_->q("SELECT vyr.VYR_versions_def_change_state(10, 'DEFAULT', 'vyr', 8)"), "1");
}

TEST_F(DefinerRefusals, LayersRegistrationsAndSpatialReferences) {
  add_sref7();
  // srid 0, the instance default, as the install writes it.
  ASSERT_EQ(admin_->q("SELECT vyr.VYR_sref_def_insert(-1, 0, 0, 1, 0, 1, 0, 1, 'GEOGCS[]', 'd', 'EPSG', NULL, 1, "
                      "0.1, 0.1, 0.1)"),
            "0");
  ASSERT_EQ(ed1_->q("CREATE TABLE editor1.roads (objectid integer, a integer)"), "");
  ASSERT_EQ(draw_as(*ed1_, 5, 1), "1");
  ASSERT_EQ(ed1_->q("SELECT vyr.VYR_layer_def_insert(1, 'd', 'db', 'roads', 'editor1', 'editor1', 'shape', 0, 0, 1, 0, "
                    "0, 0, 0, 10, 10, NULL, NULL, NULL, NULL, 0, 'DEFAULTS', 0, 0, 0, 7, 1, NULL)"),
            "0");
  register_roads();
  ASSERT_EQ(admin_->q("INSERT INTO vyr.vyr_column_registry (database_name, table_name, schema, column_name, "
                      "vyr_type, column_size, object_flags) VALUES ('db', 'roads', 'editor1', 'a', 2, 4, 0)"),
            "");
  const std::string rows =
      "SELECT (SELECT string_agg(layer_id || table_name || description || maxx || srid, ',') FROM vyr.vyr_layers) || "
      "'|' || (SELECT string_agg(registration_id || table_name || description || object_flags, ',') FROM "
      "vyr.vyr_table_registry) || '|' || (SELECT string_agg(column_name || column_size, ',') FROM "
      "vyr.vyr_column_registry) || '|' || (SELECT string_agg(srid || srtext, ',' ORDER BY srid) FROM "
      "public.vyr_spatial_references) || '|' || (SELECT count(*) FROM vyr.vyr_archives) || '|' || (SELECT count(*) "
      "FROM vyr.vyr_layer_stats)";
  expect_refused(rows, {
      {"vyr.VYR_layer_def_update(1, 'x', 1, 0, 0, 0, 0, 5, 5, 0, 0, 'K', 0, 0, 0, NULL, NULL, NULL, NULL, 3)",
       "ERROR:Not owner of layer 1."},
      {"vyr.VYR_layer_def_change_table_name('streets', 1)", "ERROR:Not owner of layer 1."},
      {"vyr.VYR_layer_def_delete(1)", "ERROR:Not owner of layer 1."},
      {"vyr.VYR_layer_srid_update(7, 1)", "ERROR:Not owner of layer 1."},
      {"vyr.VYR_srid_def_update(1, 'PROJCS[]', 0.5, 0.5, 0.5)", "ERROR:Not owner of layer 1."},
      {"vyr.VYR_sref_def_update(7, 0, 0, 2, 0, 1, 0, 1, 'X', 'd', 'EPSG', NULL, 1, 0.1, 0.1, 0.1)",
       "ERROR:Not owner of spatial reference 7."},
      {"vyr.VYR_sref_def_delete(7)", "ERROR:Not owner of spatial reference 7."},
      {"vyr.VYR_registry_def_update(4, 'objectid', 'x', 1, 'K', 0, NULL)", "-1"},
      {"vyr.VYR_registry_def_change_table_name('streets', 4)", "-1"},
      {"vyr.VYR_registry_def_delete(4)", "-1"},
      {"vyr.VYR_column_registry_def_update('db', 'roads', 'editor1', 'a', 2, 8, 0, 'x', 0, NULL)",
       "ERROR:Not owner of table editor1.roads"},
      {"vyr.VYR_column_registry_def_update_column_name('db', 'roads', 'editor1', 'a', 'b')",
       "ERROR:Not owner of table editor1.roads"},
      {"vyr.VYR_column_registry_def_delete('db', 'roads', 'editor1', 'a')", "ERROR:Not owner of table editor1.roads"},
      {"vyr.VYR_archives_def_insert(4, 4, 'f', 't', 0, 0)", "-25"},
      {"vyr.VYR_archives_def_delete(4)", "-25"},
      {"vyr.VYR_layer_stats_def_insert(1, 1, 0, 0, 1, 1, NULL, NULL, NULL, NULL, 1, 1)", "ERROR:Not owner of layer 1."},
      {"vyr.VYR_layer_stats_def_update(1, 1, 0, 0, 1, 1, NULL, NULL, NULL, NULL, 1, 1)", "ERROR:Not owner of layer 1."},
      {"vyr.VYR_layer_stats_def_delete(1, 1)", "ERROR:Not owner of layer 1."},
      {"vyr.VYR_layer_def_envelope_update(0, 0, 99, 99, NULL, NULL, NULL, NULL, 1)", "ERROR:Not owner of layer 1."},
      {"vyr.VYR_column_registry_def_insert('db', 'roads', 'editor1', 'b', 2, 4, 0, 'x', 0, NULL)",
       "ERROR:Not owner of table editor1.roads"},
      // No registration in another user's schema, and no id of an object yet to come:
      // the generator's next registration and layer ids are not editor2's to take.
      {"vyr.VYR_registry_def_insert(9, 'db', 'lakes', 'editor2', 'editor1', 'objectid', 'd', 0, 0, 'K', 0, NULL)",
       "ERROR:Not owner of table editor1.lakes"},
      {"vyr.VYR_registry_def_insert(5, 'db', 'lakes', 'editor2', 'editor2', 'objectid', 'd', 0, 0, 'K', 0, NULL)",
       "ERROR:Registration id 5 was not drawn by this connection."},
      {"vyr.VYR_layer_def_insert(1000, 'd', 'db', 'lakes', 'editor2', 'editor2', 'shape', 0, 0, 1, 0, 0, 0, 0, 10, "
       "10, NULL, NULL, NULL, NULL, 0, 'DEFAULTS', 0, 0, 0, 7, 1, NULL)",
       "ERROR:Layer id 1000 was not drawn by this connection."},
      // A user names no srid, and changes only references that user added: not the
      // install's (srid 0 and 7, the admin's).
      {"vyr.VYR_sref_def_insert(8, 0, 0, 1, 0, 1, 0, 1, 'X', 'd', 'EPSG', NULL, 1, 0.1, 0.1, 0.1)",
       "ERROR:Not owner of spatial reference 8."},
      {"vyr.VYR_sref_def_insert(-1, 0, 0, 1, 0, 1, 0, 1, 'X', 'd', 'EPSG', NULL, 1, 0.1, 0.1, 0.1)",
       "ERROR:Not owner of spatial reference -1."},
      {"vyr.VYR_sref_def_update(0, 0, 0, 2, 0, 1, 0, 1, 'X', 'd', 'EPSG', NULL, 1, 0.1, 0.1, 0.1)",
       "ERROR:Not owner of spatial reference 0."},
      {"vyr.VYR_sref_def_delete(0)", "ERROR:Not owner of spatial reference 0."},
      // No insert names a srid of its own choosing, nor leaves a reference without owner.
      {"vyr.VYR_srid_def_insert(8, 0, 0, 1, 0, 1, 0, 1, 'X', 0, 0.1, 0.1, 0.1)",
       "ERROR:function vyr.vyr_srid_def_insert("},
  });
  // The layer's owner rewrites through its layer only a reference it added that no other
  // user's layer uses: not the admin's srid 7, which editor1's layer shares.
  const std::string before = admin_->q(rows);
  EXPECT_EQ(ed1_->q("SELECT vyr.VYR_srid_def_update(1, 'PROJCS[]', 0.5, 0.5, 0.5)"),
            "ERROR:Not owner of spatial reference 7.");
  EXPECT_EQ(admin_->q(rows), before);
  const std::string own =
      ed1_->q("SELECT vyr.VYR_sref_def_insert(0, 0, 0, 1, 0, 1, 0, 1, 'GEOGCS[]', 'd', 'EPSG', NULL, 1, 0.1, 0.1, 0.1)");
  ASSERT_GT(std::atoi(own.c_str()), 0) << own;
  ASSERT_EQ(ed1_->q("SELECT vyr.VYR_layer_srid_update(" + own + ", 1)"), "0");
  EXPECT_EQ(ed1_->q("SELECT vyr.VYR_srid_def_update(1, 'PROJCS[]', 0.5, 0.5, 0.5)"), "0");
  EXPECT_EQ(admin_->q("SELECT srtext || xycluster_tol FROM public.vyr_spatial_references WHERE srid = " + own),
            "PROJCS[]0.5");
}

TEST_F(DefinerRefusals, AdminTablesAndIdGenerators) {
  const std::string rows =
      "SELECT (SELECT count(*) || max(config_string) FROM vyr.vyr_dbtune) || '|' || (SELECT count(*) || "
      "max(char_prop_value) || sum(num_prop_value) FROM vyr.vyr_server_config) || '|' || (SELECT "
      "string_agg(id_type || ':' || base_id, ',' ORDER BY id_type) FROM vyr.vyr_object_ids)";
  ASSERT_EQ(admin_->q("INSERT INTO vyr.vyr_dbtune VALUES ('DEFAULTS', 'A_INDEX_RASTER', 'x')"), "");
  ASSERT_EQ(admin_->q("UPDATE vyr.vyr_object_ids SET base_id = 2147483600 WHERE id_type IN (5, 12)"), "");
  expect_refused(rows, {
      {"vyr.VYR_dbtune_def_insert('DEFAULTS', 'B', 'y')", "-25"},
      {"vyr.VYR_dbtune_def_update('DEFAULTS', 'A_INDEX_RASTER', 'y')", "-25"},
      {"vyr.VYR_dbtune_def_delete('DEFAULTS', 'A_INDEX_RASTER')", "-25"},
      {"vyr.VYR_dbtune_def_truncate()", "-25"},
      {"vyr.VYR_server_config_insert('X', 'y', 1)", "-25"},
      {"vyr.VYR_server_config_update('MAXBLOBSIZE', 'y', 1)", "-25"},
      {"vyr.VYR_server_config_delete('MAXBLOBSIZE')", "-25"},
      {"vyr.VYR_server_config_truncate()", "-25"},
      // A user draws a bounded number of ids, never past the 32-bit range of the ids.
      {"(vyr.VYR_get_primary_oid(5, 5000)).o_sql_code", "-66"},
      {"(vyr.VYR_get_primary_oid(5, -3)).o_sql_code", "-66"},
      {"(vyr.VYR_get_primary_oid(5, 100)).o_sql_code", "-41"},
  });
  // A connection holds at most 1,000 unused ids of a kind: past that it draws none.
  ASSERT_EQ(ed2_->q("SELECT (vyr.VYR_get_primary_oid(10, 1000)).o_sql_code"), "0");
  expect_refused(rows, {{"(vyr.VYR_get_primary_oid(10, 1)).o_sql_code", "-66"}});
  // The engine's own draw of one id goes on as before; connection ids pass the 32-bit
  // range and cycle back to 1 where they are taken.
  EXPECT_EQ(ed2_->q("SELECT (vyr.VYR_get_primary_oid(5, 1)).o_base_id"), "2147483600");
  EXPECT_EQ(admin_->q("SELECT base_id FROM vyr.vyr_object_ids WHERE id_type = 5"), "2147483601");
  ASSERT_EQ(admin_->q("UPDATE vyr.vyr_object_ids SET base_id = 2147483648 WHERE id_type = 12"), "");
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_get_vyr_id()"), "1");
}

// Reconnecting wins a user no ids of a 32-bit kind: the draws of an ended connection go
// back for draws of any size, those at the top rejoin the base, and a user's live
// connections together hold a bounded number of unused ids.
TEST_F(DefinerRefusals, ReconnectingWinsNoIds) {
  const std::string base = "SELECT base_id FROM vyr.vyr_object_ids WHERE id_type = 10";
  ASSERT_EQ(admin_->q("UPDATE vyr.vyr_object_ids SET base_id = 5000 WHERE id_type = 10"), "");
  // Ends a connection and waits until its backend has left.
  auto wait_gone = [&](std::unique_ptr<Login>& who) {
    const std::string pid = std::to_string(who->backend_pid());
    who.reset();
    for (int i = 0; i < 1000 && admin_->q("SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid) != "0"; ++i)
      admin_->q("SELECT pg_sleep(0.01)");
  };
  // Connection after connection drawing 902 ids and ending: each draws the same ids.
  for (int round = 0; round < 3; ++round) {
    auto c = std::make_unique<Login>(db_->name(), "editor2");
    EXPECT_EQ(c->q("SELECT (vyr.VYR_get_primary_oid(10, 900)).o_base_id"), "5000") << round;
    EXPECT_EQ(c->q("SELECT (vyr.VYR_get_primary_oid(10, 2)).o_base_id"), "5900") << round;
    wait_gone(c);
  }
  EXPECT_EQ(admin_->q(base), "5902");
  // Given back below other draws: a draw of several ids takes the lowest run that holds them.
  {
    auto hold = std::make_unique<Login>(db_->name(), "editor2");
    auto gone = std::make_unique<Login>(db_->name(), "editor2");
    EXPECT_EQ(gone->q("SELECT (vyr.VYR_get_primary_oid(10, 900)).o_base_id"), "5000");
    EXPECT_EQ(hold->q("SELECT (vyr.VYR_get_primary_oid(10, 2)).o_base_id"), "5900");
    wait_gone(gone);
    EXPECT_EQ(hold->q("SELECT (vyr.VYR_get_primary_oid(10, 600)).o_base_id"), "5000");
    EXPECT_EQ(hold->q("SELECT (vyr.VYR_get_primary_oid(10, 300)).o_base_id"), "5600");
    EXPECT_EQ(admin_->q(base), "5902");
    wait_gone(hold);
  }
  // Ten live connections hold 10,000 unused ids; an eleventh draws none.
  std::vector<std::unique_ptr<Login>> live;
  for (int i = 0; i < 10; ++i) {
    live.push_back(std::make_unique<Login>(db_->name(), "editor2"));
    ASSERT_EQ(live.back()->q("SELECT (vyr.VYR_get_primary_oid(10, 1000)).o_sql_code"), "0") << i;
  }
  const std::string rows = "SELECT (" + base + ") || '|' || (SELECT count(*) FROM vyr.vyr_id_draws WHERE id_type = 10)";
  const std::string before = admin_->q(rows);
  auto eleventh = std::make_unique<Login>(db_->name(), "editor2");
  EXPECT_EQ(eleventh->q("SELECT (vyr.VYR_get_primary_oid(10, 1)).o_sql_code"), "-66");
  EXPECT_EQ(admin_->q(rows), before);
  // Another user's draws and the admin's are not held to editor2's bound.
  EXPECT_EQ(ed1_->q("SELECT (vyr.VYR_get_primary_oid(10, 1)).o_sql_code"), "0");
  EXPECT_EQ(admin_->q("SELECT (vyr.VYR_get_primary_oid(10, 5000)).o_sql_code"), "0");
  // A given-back id the admin writes a row under is not handed out again.
  add_sref7();
  auto c = std::make_unique<Login>(db_->name(), "editor2");
  ASSERT_EQ(draw_as(*c, 5, 700), "700");
  wait_gone(c);
  ASSERT_EQ(admin_->q("SELECT vyr.VYR_purge_processes()"), "0");
  ASSERT_EQ(admin_->q("SELECT vyr.VYR_layer_def_insert(700, 'd', 'db', 'ponds', 'editor1', 'editor1', 'shape', 0, 0, "
                      "1, 0, 0, 0, 0, 10, 10, NULL, NULL, NULL, NULL, 0, 'DEFAULTS', 0, 0, 0, 7, 1, NULL)"),
            "0");
  EXPECT_EQ(ed2_->q("SELECT (vyr.VYR_get_primary_oid(5, 1)).o_base_id"), "701");
}

TEST_F(DefinerRefusals, RasterColumnsMetadataLocatorsXmlAndKeysets) {
  add_sref7();
  ASSERT_EQ(ed1_->q("CREATE TABLE editor1.roads (objectid integer, doc integer)"), "");
  register_roads();
  ASSERT_EQ(draw_as(*ed1_, 7, 3), "3");
  ASSERT_EQ(ed1_->q("SELECT vyr.VYR_rascol_def_insert(3, 'd', 'db', 'editor1', 'editor1', 'roads', 'image', 0, 'K', 0, "
                    "3, 0, 7)"),
            "0");
  ASSERT_EQ(draw_as(*ed1_, 11, 2), "2");
  ASSERT_EQ(ed1_->q("SELECT vyr.VYR_locator_def_insert(2, 'c', 1, 'd', 'n', 'editor1')"), "0");
  ASSERT_EQ(draw_as(*ed1_, 10, 5), "5");
  ASSERT_EQ(ed1_->q("SELECT vyr.VYR_metadata_def_insert(5, 'roads', 'db', 'editor1', 1, 'c', 'p', 'v', 'd')"), "0");
  const std::string ix = ed1_->q("SELECT vyr.VYR_xml_indexes_def_insert('ix', 'editor1', 1, 'd')");
  ASSERT_GT(std::atoi(ix.c_str()), 0) << ix;
  ASSERT_EQ(ed1_->q("SELECT vyr.VYR_xml_index_tags_def_insert(" + ix + ", 't', 1, 0, 'd', 0)"), "1");
  const std::string col = ed1_->q("SELECT vyr.VYR_xml_columns_def_insert(4, 'doc', " + ix + ", 0, 'K', 0)");
  ASSERT_EQ(ed1_->q("SELECT vyr.VYR_keyset_create('keyset_101', 'editor1')"), "0");
  ASSERT_EQ(ed1_->q("INSERT INTO vyr.keyset_101 (keyset_id) VALUES (1)"), "");
  // editor1's drawn and unused ids of a raster column, a locator and a metadata row.
  ASSERT_EQ(draw_as(*ed1_, 7, 8), "8");
  ASSERT_EQ(draw_as(*ed1_, 11, 9), "9");
  ASSERT_EQ(draw_as(*ed1_, 10, 12), "12");
  const std::string rows =
      "SELECT (SELECT string_agg(rastercolumn_id || table_name || raster_column || description || srid, ',') FROM "
      "vyr.vyr_raster_columns) || '|' || (SELECT string_agg(locator_id || category || description || name, ',') FROM "
      "vyr.vyr_locators) || '|' || (SELECT string_agg(record_id || class_name || prop_value || description, ',') FROM "
      "vyr.vyr_metadata) || '|' || (SELECT string_agg(index_id || index_name || description, ',') FROM "
      "vyr.vyr_xml_indexes) || '|' || (SELECT string_agg(tag_name || description || is_excluded, ',') FROM "
      "vyr.vyr_xml_index_tags) || '|' || (SELECT string_agg(column_id || column_name || config_keyword, ',') FROM "
      "vyr.vyr_xml_columns) || '|' || (SELECT count(*) FROM vyr.keyset_101) || '|' || (SELECT string_agg(id_type || "
      "':' || id || owner, ',' ORDER BY id_type, id) FROM vyr.vyr_id_draws WHERE id_type IN (7, 10, 11))";
  const std::string tags = "Not owner of XML index " + ix + ".";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"vyr.VYR_rascol_def_update(3, 'x', 'K', 0, 0)", "ERROR:Not owner of rastercolumn 3."},
      {"vyr.VYR_rascol_def_rename('streets', 3)", "ERROR:Not owner of rastercolumn 3."},
      {"vyr.VYR_rascol_def_rename_column('img', 'x', 0, 3)", "ERROR:Not owner of rastercolumn 3."},
      {"vyr.VYR_rascol_srid_update(3, 7)", "ERROR:Not owner of rastercolumn 3."},
      {"vyr.VYR_rascol_spatial_reference_update(3, 'PROJCS[]')", "ERROR:Not owner of rastercolumn 3."},
      {"vyr.VYR_rascol_def_delete(3)", "ERROR:Not owner of rastercolumn 3."},
      {"vyr.VYR_locator_def_update(2, 'x', 1, 'x', 'x')", "ERROR:Not owner of locator 2."},
      {"vyr.VYR_locator_def_delete(2)", "ERROR:Not owner of locator 2."},
      {"vyr.VYR_metadata_def_update(5, 'x', 'x', 'x', 'x', LOCALTIMESTAMP)", "ERROR:Not owner of table editor1.roads"},
      {"vyr.VYR_metadata_def_delete(5, -1, -1, -1, -1, -1, -1, -1, -1, -1)", "ERROR:Not owner of table editor1.roads"},
      {"vyr.VYR_xml_indexes_def_insert('iy', 'editor1', 1, 'd')", "ERROR:Not owner of XML index iy."},
      {"vyr.VYR_xml_indexes_def_update(" + ix + ", 'iz', 'x')", "ERROR:" + tags},
      {"vyr.VYR_xml_indexes_def_delete('editor1', 'ix')", "ERROR:Not owner of XML index ix."},
      {"vyr.VYR_xml_index_tags_def_insert(" + ix + ", 'u', 1, 0, 'd', 0)", "ERROR:" + tags},
      {"vyr.VYR_xml_index_tags_def_update(" + ix + ", 't', 0, 'x', 1)", "ERROR:" + tags},
      {"vyr.VYR_xml_index_tags_def_delete(" + ix + ", -1, -1, -1, -1, -1, -1, -1, -1)", "ERROR:" + tags},
      {"vyr.VYR_xml_columns_def_insert(4, 'doc2', " + ix + ", 0, 'K', 0)", "ERROR:Not owner of table editor1.roads"},
      {"vyr.VYR_xml_columns_def_update(" + col + ", " + ix + ", 0, 'X', 0)", "ERROR:Not owner of table editor1.roads"},
      {"vyr.VYR_xml_columns_def_delete(" + col + ")", "ERROR:Not owner of table editor1.roads"},
      // A keyset belongs to the connection whose id its name carries.
      {"vyr.VYR_keyset_create('keyset_101', 'editor2')", "-25"},
      {"vyr.VYR_keyset_delete('keyset_101', 1)", "-25"},
      {"vyr.VYR_keyset_remove('keyset_101')", "-25"},
      // Rows of editor2's own go only under ids editor2 drew: not editor1's unused draws,
      // nor ids no one drew.
      {"vyr.VYR_rascol_def_insert(8, 'd', 'db', 'editor2', 'editor2', 'lakes', 'image', 0, 'K', 0, 8, 0, 7)",
       "ERROR:Raster column id 8 was not drawn by this connection."},
      {"vyr.VYR_rascol_def_insert(40, 'd', 'db', 'editor2', 'editor2', 'lakes', 'image', 0, 'K', 0, 40, 0, 7)",
       "ERROR:Raster column id 40 was not drawn by this connection."},
      {"vyr.VYR_locator_def_insert(9, 'c', 1, 'd', 'm', 'editor2')",
       "ERROR:Locator id 9 was not drawn by this connection."},
      {"vyr.VYR_locator_def_insert(40, 'c', 1, 'd', 'm', 'editor2')",
       "ERROR:Locator id 40 was not drawn by this connection."},
      {"vyr.VYR_metadata_def_insert(12, 'lakes', 'db', 'editor2', 1, 'c', 'p', 'v', 'd')",
       "ERROR:Metadata record id 12 was not drawn by this connection."},
      {"vyr.VYR_metadata_def_insert(40, 'lakes', 'db', 'editor2', 1, 'c', 'p', 'v', 'd')",
       "ERROR:Metadata record id 40 was not drawn by this connection."},
  };
  std::vector<Refusal> table;
  for (const auto& [call, answer] : cases) table.push_back({call.c_str(), answer.c_str()});
  expect_refused(rows, table);
}

// The owner-rights functions that check, read or keep a session's own settings: called
// by editor2 on editor1's objects (private version v on open state 10, layer 1,
// registration 4, raster column 3, locator 2, connection 101), each answers its refusal
// or only what editor2 may know, and no engine row changes (editor2's own connection
// rows aside: the version functions register its connection).
TEST_F(DefinerRefusals, ChecksReadsAndSessionSettings) {
  add_sref7();
  ASSERT_EQ(ed1_->q("CREATE TABLE editor1.roads (objectid integer, shape integer)"), "");
  ASSERT_EQ(draw_as(*ed1_, 5, 1), "1");
  ASSERT_EQ(ed1_->q("SELECT vyr.VYR_layer_def_insert(1, 'd', 'db', 'roads', 'editor1', 'editor1', 'shape', 0, 0, 1, 0, "
                    "0, 0, 0, 10, 10, NULL, NULL, NULL, NULL, 0, 'DEFAULTS', 0, 0, 0, 7, 1, NULL)"),
            "0");
  register_roads();
  ASSERT_EQ(draw_as(*ed1_, 7, 3), "3");
  ASSERT_EQ(ed1_->q("SELECT vyr.VYR_rascol_def_insert(3, 'd', 'db', 'editor1', 'editor1', 'roads', 'image', 0, 'K', 0, "
                    "3, 0, 7)"),
            "0");
  ASSERT_EQ(draw_as(*ed1_, 11, 2), "2");
  ASSERT_EQ(ed1_->q("SELECT vyr.VYR_locator_def_insert(2, 'c', 1, 'd', 'n', 'editor1')"), "0");
  ASSERT_EQ(admin_->q("INSERT INTO vyr.vyr_states (state_id, owner, creation_time, parent_state_id, lineage_name) "
                      "VALUES (10, 'editor1', LOCALTIMESTAMP, 0, 10);"
                      "INSERT INTO vyr.vyr_state_lineages VALUES (10, 0), (10, 10);"
                      "INSERT INTO vyr.vyr_versions (name, owner, version_id, status, state_id, description, "
                      "parent_name, parent_owner, parent_version_id, creation_time) VALUES "
                      "('v', 'editor1', 5, 0, 10, 'd', 'DEFAULT', 'vyr', 1, LOCALTIMESTAMP)"),
            "");
  const std::string rows =
      "SELECT (SELECT string_agg(state_id || owner || (closing_time IS NULL) || lineage_name, ',' ORDER BY state_id) "
      "FROM vyr.vyr_states) || '|' || (SELECT string_agg(name || owner || status || state_id || description || "
      "parent_name, ',' ORDER BY name) FROM vyr.vyr_versions) || '|' || (SELECT string_agg(lineage_name || ':' || "
      "lineage_id, ',' ORDER BY 1, 2) FROM vyr.vyr_state_lineages) || '|' || (SELECT string_agg(layer_id || "
      "table_name || description, ',') FROM vyr.vyr_layers) || '|' || (SELECT string_agg(registration_id || "
      "table_name || object_flags, ',') FROM vyr.vyr_table_registry) || '|' || (SELECT string_agg(rastercolumn_id || "
      "table_name, ',') FROM vyr.vyr_raster_columns) || '|' || (SELECT string_agg(locator_id || name, ',') FROM "
      "vyr.vyr_locators) || '|' || (SELECT string_agg(vyr_id || owner, ',' ORDER BY vyr_id) FROM "
      "vyr.vyr_process_information WHERE owner <> 'editor2') || '|' || (SELECT count(*) FROM "
      "vyr.vyr_coordinate_systems) || '|' || (SELECT "
      "count(*) FROM vyr.vyr_state_locks) + (SELECT count(*) FROM vyr.vyr_layer_locks) + (SELECT count(*) FROM "
      "vyr.vyr_table_locks) + (SELECT count(*) FROM vyr.vyr_object_locks)";
  const std::string before_all = admin_->q(rows);
  expect_refused(rows, {
      // Owner checks of editor1's objects.
      {"vyr.VYR_layer_user_can_modify(1)", "ERROR:Not owner of layer 1."},
      {"vyr.VYR_layer_stats_user_can_modify(1, 1)", "ERROR:Not owner of layer 1."},
      {"vyr.VYR_registration_user_can_modify(4)", "f"},
      {"vyr.VYR_rascol_user_can_modify(3)", "ERROR:Not owner of rastercolumn 3."},
      {"vyr.VYR_locator_user_can_modify(2)", "ERROR:Not owner of locator 2."},
      {"vyr.VYR_pinfo_user_can_modify(101)", "f"},
      {"vyr.VYR_state_user_can_modify(10)", "-25"},
      {"vyr.VYR_column_entry_access_ok('editor1', 'roads')", "ERROR:Not owner of table editor1.roads"},
      // Versions: none made from, set to or renamed under editor1's private one.
      {"vyr.VYR_create_version('editor1.v', 'mine', 1, 1, 'd')", "-25"},
      {"vyr.VYR_set_current_version('editor1.v')", "-25"},
      {"vyr.VYR_versions_def_rename_parent('x', 'v', 'editor1')", "-25"},
      // Lock conflict checks read the lock tables and write nothing.
      {"vyr.VYR_layer_check_lock_conflicts(101, 1, 'N', 'E', 0, 0, 1, 1)", "0"},
      {"vyr.VYR_state_check_lock_conflicts(101, 10, 'N', 'E')", "0"},
      {"vyr.VYR_table_check_lock_conflicts(101, 4, 'E')", "0"},
      {"vyr.VYR_object_check_lock_conflicts(101, 1, 1, 1, 'N', 'E')", "0"},
      {"vyr.VYR_pinfo_is_alive(101)", "t"},
      // A coordinate system only as PostGIS knows it under an EPSG code.
      {"vyr.VYR_coord_sys_def_insert(4326, 'fake', 'X', 'GEOGCS[\"fake\"]', 'd')",
       "ERROR:Not owner of table vyr.vyr_coordinate_systems"},
      {"vyr.VYR_coord_sys_def_insert(99999, 'fake', 'EPSG', 'GEOGCS[\"fake\"]', 'd')",
       "ERROR:Not owner of table vyr.vyr_coordinate_systems"},
      // Trigger functions are not called directly.
      {"vyr.VYR_coord_sys_def_insert_tg()", "ERROR:trigger functions can only be called as triggers"},
      {"vyr.VYR_state_lineages_delete_func()", "ERROR:trigger functions can only be called as triggers"},
      // Catalogue reads of a table's names and kinds.
      {"vyr.archive_view_name('editor1', 'roads')", ""},
      {"vyr.is_archive_enabled('editor1', 'roads')", "NOT REGISTERED"},
      {"vyr.geometry_column_type('editor1', 'roads', 'shape')", ""},
      // The session's own settings: temporary tables of editor2's session only.
      {"vyr.VYR_set_edit_session_info(true, 'editor1', 'v', 2, 10, 10)", "0"},
      {"vyr.VYR_get_edit_session_info()", "(t,editor1,v,2,10,10,t)"},
      {"vyr.VYR_set_current_state_status(false)", ""},
      {"vyr.VYR_check_temp_table()", "t"},
      {"vyr.VYR_current_state()", "0"},
      {"vyr.VYR_get_current_state()", ""},
      {"vyr.VYR_current_lineage_name()", "0"},
      {"vyr.VYR_in_current_lineage(10)", "f"},
      {"vyr.VYR_current_version_writable()", "f"},
      {"vyr.VYR_set_default()", "0"},
      {"vyr.VYR_parse_version_name('editor1.v')", "[0:1]={editor1,v}"},
      {"vyr.retrieve_guid() IS NOT NULL", "t"},
      {"vyr.kwx_util_release()", "2"},
      {"vyr.VYR_check_mv_release()", "DEFAULT 1.0"},
  });
  // The release stamp, where the install wrote it, is a constant.
  if (admin_->q("SELECT to_regprocedure('vyr.vyr_procedure_release()') IS NOT NULL") == "t")
    expect_refused(rows, {{"vyr.vyr_procedure_release() > 0", "t"}});
  // Change stamps of a lineage and of a table move only forward, whoever stamps them: a
  // stamp in the past moves neither back.
  ASSERT_EQ(admin_->q("INSERT INTO vyr.vyr_lineages_modified VALUES (10, '2100-01-01 00:00:00');"
                      "INSERT INTO vyr.vyr_tables_modified VALUES ('editor1.roads', '2100-01-01 00:00:00')"),
            "");
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_last_lineage_mod_def_insert(10, '2000-01-01 00:00:00')"), "0");
  EXPECT_EQ(ed2_->q("SELECT vyr.VYR_last_modified_def_update('editor1.roads', '2000-01-01 00:00:00')"),
            "2100-01-01 00:00:01");
  EXPECT_EQ(admin_->q("SELECT (SELECT time_last_modified FROM vyr.vyr_lineages_modified WHERE lineage_name = 10) || "
                      "'|' || (SELECT time_last_modified FROM vyr.vyr_tables_modified WHERE table_name = "
                      "'editor1.roads')"),
            "2100-01-01 00:00:01|2100-01-01 00:00:01");
  // A stamp that could never move again (endless, past the calendar, none) is refused, and
  // both stamps stay where they were.
  const std::string stamps =
      "SELECT (SELECT time_last_modified FROM vyr.vyr_lineages_modified WHERE lineage_name = 10) || '|' || "
      "(SELECT time_last_modified FROM vyr.vyr_tables_modified WHERE table_name = 'editor1.roads')";
  expect_refused(stamps, {
      {"vyr.VYR_last_lineage_mod_def_insert(10, 'infinity')", "ERROR:Stamp infinity is out of range."},
      {"vyr.VYR_last_lineage_mod_def_insert(10, '20000-01-01 00:00:00')", "ERROR:Stamp"},
      {"vyr.VYR_last_lineage_mod_def_insert(10, NULL)", "ERROR:Stamp"},
      {"vyr.VYR_last_modified_def_update('editor1.roads', 'infinity')", "ERROR:Stamp infinity is out of range."},
      {"vyr.VYR_last_modified_def_update('editor1.roads', '10000-01-01 00:00:00')", "ERROR:Stamp"},
      {"vyr.VYR_last_modified_def_update('editor1.roads', NULL)", "ERROR:Stamp"},
      // Days ahead of the clock: every later stamp would be only a second on from it.
      {"vyr.VYR_last_lineage_mod_def_insert(10, LOCALTIMESTAMP + INTERVAL '2 DAY')", "ERROR:Stamp"},
      {"vyr.VYR_last_modified_def_update('editor1.roads', LOCALTIMESTAMP + INTERVAL '2 DAY')", "ERROR:Stamp"},
      {"vyr.VYR_last_modified_def_update('editor1.roads', '9999-12-31 00:00:00')", "ERROR:Stamp"},
  });
  EXPECT_EQ(admin_->q(stamps), "2100-01-01 00:00:01|2100-01-01 00:00:01");
  EXPECT_EQ(admin_->q(rows), before_all);
}

// Every owner-rights function of the install that PUBLIC may run has its case above;
// one that appears without a case fails here until it gets one.
const char* const kFunctionsWithCases[] = {
    "archive_view_name", "geometry_column_type", "is_archive_enabled", "kwx_util_release", "retrieve_guid",
    "vyr_add_state_lock", "vyr_archives_def_delete", "vyr_archives_def_insert", "vyr_check_mv_release",
    "vyr_check_temp_table", "vyr_column_entry_access_ok", "vyr_column_registry_def_delete",
    "vyr_column_registry_def_insert", "vyr_column_registry_def_update", "vyr_column_registry_def_update_column_name",
    "vyr_coord_sys_def_insert", "vyr_coord_sys_def_insert_tg", "vyr_create_version", "vyr_current_lineage_name",
    "vyr_current_state", "vyr_current_version_writable", "vyr_dbtune_def_delete", "vyr_dbtune_def_insert",
    "vyr_dbtune_def_truncate", "vyr_dbtune_def_update", "vyr_delete_version", "vyr_edit_version",
    "vyr_get_current_state", "vyr_get_edit_session_info", "vyr_get_primary_oid", "vyr_get_vyr_id",
    "vyr_in_current_lineage", "vyr_keyset_create", "vyr_keyset_delete", "vyr_keyset_remove",
    "vyr_last_lineage_mod_def_insert", "vyr_last_modified_def_update", "vyr_layer_check_lock_conflicts",
    "vyr_layer_def_change_table_name", "vyr_layer_def_delete", "vyr_layer_def_envelope_update",
    "vyr_layer_def_insert", "vyr_layer_def_update", "vyr_layer_lock_def_delete", "vyr_layer_lock_def_delete_user",
    "vyr_layer_lock_def_insert", "vyr_layer_lock_def_update", "vyr_layer_srid_update", "vyr_layer_stats_def_delete",
    "vyr_layer_stats_def_insert", "vyr_layer_stats_def_update", "vyr_layer_stats_user_can_modify",
    "vyr_layer_user_can_modify", "vyr_locator_def_delete", "vyr_locator_def_insert", "vyr_locator_def_update",
    "vyr_locator_user_can_modify", "vyr_logfile_pool_get_id", "vyr_logfile_pool_release_id",
    "vyr_metadata_def_delete", "vyr_metadata_def_insert", "vyr_metadata_def_update",
    "vyr_mvmodified_table_del_base_save", "vyr_mvmodified_table_insert", "vyr_mvmodified_table_update",
    "vyr_new_branch_state", "vyr_object_check_lock_conflicts", "vyr_object_lock_def_delete",
    "vyr_object_lock_def_delete_user", "vyr_object_lock_def_insert", "vyr_parse_version_name", "vyr_pinfo_def_delete",
    "vyr_pinfo_def_insert", "vyr_pinfo_def_update", "vyr_pinfo_is_alive", "vyr_pinfo_user_can_modify",
    "vyr_procedure_release", "vyr_purge_processes", "vyr_rascol_def_delete", "vyr_rascol_def_insert",
    "vyr_rascol_def_rename", "vyr_rascol_def_rename_column", "vyr_rascol_def_update",
    "vyr_rascol_spatial_reference_update", "vyr_rascol_srid_update", "vyr_rascol_user_can_modify",
    "vyr_registration_user_can_modify", "vyr_registry_clear_modified", "vyr_registry_def_change_table_name",
    "vyr_registry_def_delete", "vyr_registry_def_insert", "vyr_registry_def_update", "vyr_release_vyr_id",
    "vyr_server_config_delete", "vyr_server_config_insert", "vyr_server_config_truncate", "vyr_server_config_update",
    "vyr_set_current_state_status", "vyr_set_current_version", "vyr_set_default", "vyr_set_edit_session_info",
    "vyr_sref_def_delete", "vyr_sref_def_insert", "vyr_sref_def_update", "vyr_srid_def_update",
    "vyr_state_check_lock_conflicts", "vyr_state_def_close", "vyr_state_def_delete", "vyr_state_def_insert",
    "vyr_state_def_trim_states", "vyr_state_def_update", "vyr_state_lineages_delete_func",
    "vyr_state_lock_def_delete", "vyr_state_lock_def_delete_user", "vyr_state_lock_def_insert",
    "vyr_state_lock_delete_user_mark", "vyr_state_new_edit", "vyr_state_trim_pre_delete", "vyr_state_user_can_edit",
    "vyr_state_user_can_modify", "vyr_states_user_cannot_read", "vyr_table_check_lock_conflicts",
    "vyr_table_lock_def_delete", "vyr_table_lock_def_delete_user", "vyr_table_lock_def_insert",
    "vyr_versions_def_change_state", "vyr_versions_def_delete", "vyr_versions_def_insert", "vyr_versions_def_rename",
    "vyr_versions_def_rename_parent", "vyr_versions_def_update", "vyr_xml_columns_def_delete",
    "vyr_xml_columns_def_insert", "vyr_xml_columns_def_update", "vyr_xml_index_tags_def_delete",
    "vyr_xml_index_tags_def_insert", "vyr_xml_index_tags_def_update", "vyr_xml_indexes_def_delete",
    "vyr_xml_indexes_def_insert", "vyr_xml_indexes_def_update",
};

TEST_F(DefinerRefusals, EveryPublicOwnerRightsFunctionHasACase) {
  // Functions of an extension (PostGIS's) are not the install's.
  const std::string listed = admin_->q(
      "SELECT string_agg(p.proname, ',' ORDER BY p.proname) FROM pg_catalog.pg_proc p WHERE p.prosecdef AND "
      "pg_catalog.has_function_privilege('public', p.oid, 'EXECUTE') AND NOT EXISTS (SELECT 1 FROM "
      "pg_catalog.pg_depend d WHERE d.classid = 'pg_catalog.pg_proc'::regclass AND d.objid = p.oid AND d.deptype = "
      "'e')");
  ASSERT_EQ(listed.rfind("ERROR:", 0), std::string::npos) << listed;
  std::set<std::string> with_cases(std::begin(kFunctionsWithCases), std::end(kFunctionsWithCases));
  std::vector<std::string> without;
  size_t at = 0;
  while (at <= listed.size() && !listed.empty()) {
    size_t end = listed.find(',', at);
    if (end == std::string::npos) end = listed.size();
    const std::string name = listed.substr(at, end - at);
    if (!with_cases.count(name)) without.push_back(name);
    at = end + 1;
  }
  EXPECT_GT(listed.size(), 1000u) << "the install's functions are listed";
  EXPECT_TRUE(without.empty()) << "owner-rights functions PUBLIC may run without a case: "
                               << ::testing::PrintToString(without);
}

}  // namespace
}  // namespace vyr::pg::testing
