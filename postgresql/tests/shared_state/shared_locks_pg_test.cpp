// Process rows, the layer, table and object locks, change stamps and the log-file pool
// kept by the installed functions, exercised from several real connections of one
// database: the conflict rules, clean-up of dead connections, the owner guard,
// concurrent requests and the stamp rules.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "install_groups.h"
#include "systab_db.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

// A plain connection of one login user, autocommit: each call is its own transaction,
// as the engine's bookkeeping connection commits after every call.
class Conn : public PqSession {
 public:
  // A null user becomes an empty user_, and register_as later uses that emptiness to tell the
  // default login from a named one. The check is an EXPECT because googletest's ASSERT macros
  // return from the function and so cannot be used in a constructor.
  Conn(const std::string& db, const char* user = nullptr)
      : PqSession(db, user ? user : "", PqStyle{}), db_(db), user_(user ? user : "") {
    EXPECT_TRUE(ok()) << error();
  }
  // First column of the first row; "ERROR:<message>" on failure.
  std::string q(const std::string& sql) { return value(sql); }
  // The EXPECT is what tells a failed call from an answer of 0: atoi turns the text "ERROR:..."
  // into 0 as well. Calls whose answer may be NULL are therefore asked through q with IS NULL
  // instead.
  int call(const std::string& fn_call) {
    std::string r = q("SELECT vyr." + fn_call);
    EXPECT_EQ(r.rfind("ERROR:", 0), std::string::npos) << fn_call << ": " << r;
    return std::atoi(r.c_str());
  }
  // The process id of the server's backend, not of this test program. Tests use it to end a
  // connection, to watch for its disappearance and to write process rows that claim it.
  int pid() { return std::atoi(q("SELECT pg_backend_pid()").c_str()); }
  // The id as this login's connection drew it, then its process row.
  int register_as(int vyr_id) {
    // Runs for named logins alone: with the default login user_ is empty and the process row is
    // inserted at once. For a named login the id has to be given first, and an empty answer from
    // the helper means that worked.
    if (!user_.empty()) {
      EXPECT_EQ(give_drawn_id(db_, user_, 12, vyr_id), "");
    }
    // Answers the function's own code, so callers check for 0. A second call with the same id from
    // the same owner is allowed and resets the row's counters; another user's call for that id
    // gets -25.
    return call("VYR_pinfo_def_insert(" + std::to_string(vyr_id) + ", 1, '1', 'linux', 'node', '0')");
  }
 private:
  std::string db_, user_;
};

// A template with the tables and the shared-state functions, copied for each test.
class SharedLocks : public ::testing::Test {
 protected:
  // The result tells shared_template whether the database can be used. Installation steps are
  // checked with EXPECT because an ASSERT needs a function returning void; the failures they
  // record are gathered by the return at the end.
  static bool build_template(const std::string& db) {
    {
      // The inner block closes this session before the function goes on. PostgreSQL refuses to
      // copy a database that other sessions are connected to, so no connection to the template may
      // be left open.
      Session s(db);
      if (!s.ok()) return false;
      EXPECT_EQ(install_tables(s.get()), 0);
      EXPECT_EQ(install_groups(s.get(), {"states", "modified multiversioned tables", "process information",
                                          "layer locks", "state locks", "table locks", "object locks", "last modified",
                                          "lineage modification", "log-file pool"}),
                0);
    }
    // Modified-table rows here name tables that are never registered.
    admin_exec("ALTER TABLE vyr.vyr_mvtables_modified DROP CONSTRAINT mvtables_modified_fk2", db);
    // Three pool tables, each with a row of old log data.
    for (int n = 1; n <= 3; ++n) {
      // For n = 1 this adds pool row (1, NULL), which is a table without a holder, and creates
      // vyr_logpool_1 with a single row. That row lets the LogfilePool test see that taking a
      // table empties it.
      std::string id = std::to_string(n);
      admin_exec("INSERT INTO vyr.vyr_logfile_pool VALUES (" + id + ", NULL); CREATE TABLE vyr.vyr_logpool_" + id +
                     " (vyr_row_id INTEGER); INSERT INTO vyr.vyr_logpool_" + id + " VALUES (1)",
                 db);
    }
    return !::testing::Test::HasFailure();
  }
  // Runs once for the suite, which is why tpl_ is static. SetUp then gives each test its own copy,
  // so tests can reuse ids such as 1 and 2 and change tables freely without disturbing one
  // another.
  static void SetUpTestSuite() { tpl_ = shared_template("shared_locks", build_template); }
  void SetUp() override {
    ASSERT_FALSE(tpl_.empty()) << "the template database could not be set up";
    db_ = std::make_unique<ScratchDb>(tpl_);
  }
  const std::string& db() const { return db_->name(); }
  // The count comes back as text, so expected values are written "1" and not 1. A where of "true"
  // counts the whole table.
  std::string count(const std::string& table, const std::string& where) {
    return admin_exec("SELECT count(*) FROM vyr." + table + " WHERE " + where, db());
  }

  static inline std::string tpl_;
  std::unique_ptr<ScratchDb> db_;
};

// The search starts again from the front after each replacement and ends because a number never
// contains "$ID". With vyr_id 2, "VYR_table_lock_def_insert($ID,3,'S')" becomes
// "VYR_table_lock_def_insert(2,3,'S')".
std::string fill(std::string text, int vyr_id) {
  for (size_t p = text.find("$ID"); p != std::string::npos; p = text.find("$ID")) text.replace(p, 3, std::to_string(vyr_id));
  return text;
}

TEST_F(SharedLocks, ConflictMatrix) {
  // A (vyr id 1) places the first lock, then A or B (vyr id 2) asks for the second.
  struct Case {
    const char* what;
    const char* held;  // call by A; $ID is the caller's vyr id
    // When true, the request comes from A under id 1 again, which shows how a connection's own
    // locks meet: a normal lock replaces its own normal one, while two automatic layer locks that
    // overlap still conflict.
    bool same_conn;
    const char* request;
    // For the insert calls 0 means granted and -49 refused; the check functions answer 1 for a
    // conflict and 0 for none. Areas include their edges: (0,0,10,10) and (10,10,20,20) share just
    // the point (10,10) and still conflict. NULL bounds stand for the whole layer, and a state
    // lock of type X meets locks on other states too.
    int expected;
  } cases[] = {
      {"layer S/S overlap", "VYR_layer_lock_def_insert($ID,7,'N','S',0,0,10,10)", false,
       "VYR_layer_lock_def_insert($ID,7,'N','S',5,5,15,15)", 0},
      {"layer S/E overlap", "VYR_layer_lock_def_insert($ID,7,'N','S',0,0,10,10)", false,
       "VYR_layer_lock_def_insert($ID,7,'N','E',5,5,15,15)", -49},
      {"layer E/S overlap", "VYR_layer_lock_def_insert($ID,7,'N','E',0,0,10,10)", false,
       "VYR_layer_lock_def_insert($ID,7,'N','S',5,5,15,15)", -49},
      {"layer E/E apart", "VYR_layer_lock_def_insert($ID,7,'N','E',0,0,10,10)", false,
       "VYR_layer_lock_def_insert($ID,7,'N','E',20,20,30,30)", 0},
      {"layer E/E edges touch", "VYR_layer_lock_def_insert($ID,7,'N','E',0,0,10,10)", false,
       "VYR_layer_lock_def_insert($ID,7,'N','E',10,10,20,20)", -49},
      {"layer E/E other layer", "VYR_layer_lock_def_insert($ID,7,'N','E',0,0,10,10)", false,
       "VYR_layer_lock_def_insert($ID,8,'N','E',0,0,10,10)", 0},
      {"layer whole-layer S held, E asked", "VYR_layer_lock_def_insert($ID,7,'N','S',NULL,NULL,NULL,NULL)", false,
       "VYR_layer_lock_def_insert($ID,7,'N','E',50,50,60,60)", -49},
      {"layer E held, whole-layer S asked", "VYR_layer_lock_def_insert($ID,7,'N','E',50,50,60,60)", false,
       "VYR_layer_lock_def_insert($ID,7,'N','S',NULL,NULL,NULL,NULL)", -49},
      {"own auto E vs own auto S", "VYR_layer_lock_def_insert($ID,7,'Y','E',0,0,10,10)", true,
       "VYR_layer_lock_def_insert($ID,7,'Y','S',5,5,6,6)", -49},
      {"own manual E vs own auto E", "VYR_layer_lock_def_insert($ID,7,'N','E',0,0,10,10)", true,
       "VYR_layer_lock_def_insert($ID,7,'Y','E',5,5,6,6)", 0},
      {"own manual lock replaced", "VYR_layer_lock_def_insert($ID,7,'N','S',0,0,10,10)", true,
       "VYR_layer_lock_def_insert($ID,7,'N','E',0,0,10,10)", 0},
      {"check reports conflict", "VYR_layer_lock_def_insert($ID,7,'N','E',0,0,10,10)", false,
       "VYR_layer_check_lock_conflicts($ID,7,'N','S',1,1,2,2)", 1},
      {"check without conflict", "VYR_layer_lock_def_insert($ID,7,'N','S',0,0,10,10)", false,
       "VYR_layer_check_lock_conflicts($ID,7,'N','S',1,1,2,2)", 0},
      {"state S/E", "VYR_state_lock_def_insert($ID,5,'N','S')", false, "VYR_state_lock_def_insert($ID,5,'N','E')",
       -49},
      {"state S/S", "VYR_state_lock_def_insert($ID,5,'N','S')", false, "VYR_state_lock_def_insert($ID,5,'N','S')", 0},
      {"state E other state", "VYR_state_lock_def_insert($ID,5,'N','E')", false,
       "VYR_state_lock_def_insert($ID,6,'N','E')", 0},
      {"state X held, other state", "VYR_state_lock_def_insert($ID,5,'N','X')", false,
       "VYR_state_lock_def_insert($ID,6,'N','S')", -49},
      {"state X asked, other state", "VYR_state_lock_def_insert($ID,5,'N','S')", false,
       "VYR_state_lock_def_insert($ID,9,'N','X')", -49},
      {"state mark never conflicts", "VYR_state_lock_def_insert($ID,5,'Y','M')", false,
       "VYR_state_lock_def_insert($ID,5,'N','X')", 0},
      {"state own E vs own auto S", "VYR_state_lock_def_insert($ID,5,'N','E')", true,
       "VYR_state_lock_def_insert($ID,5,'Y','S')", 0},
      {"state own S replaced by E", "VYR_state_lock_def_insert($ID,5,'N','S')", true,
       "VYR_state_lock_def_insert($ID,5,'N','E')", 0},
      {"state check reports conflict", "VYR_state_lock_def_insert($ID,5,'N','E')", false,
       "VYR_state_check_lock_conflicts($ID,5,'N','S')", 1},
      {"table S/S", "VYR_table_lock_def_insert($ID,3,'S')", false, "VYR_table_lock_def_insert($ID,3,'S')", 0},
      {"table S/E", "VYR_table_lock_def_insert($ID,3,'S')", false, "VYR_table_lock_def_insert($ID,3,'E')", -49},
      {"table E/S", "VYR_table_lock_def_insert($ID,3,'E')", false, "VYR_table_lock_def_insert($ID,3,'S')", -49},
      {"table E other table", "VYR_table_lock_def_insert($ID,3,'E')", false, "VYR_table_lock_def_insert($ID,4,'E')",
       0},
      {"table own S to E", "VYR_table_lock_def_insert($ID,3,'S')", true, "VYR_table_lock_def_insert($ID,3,'E')", 0},
      {"object E/E", "VYR_object_lock_def_insert($ID,11,2,1,'N','E')", false,
       "VYR_object_lock_def_insert($ID,11,2,1,'N','E')", -49},
      {"object S/S", "VYR_object_lock_def_insert($ID,11,2,1,'N','S')", false,
       "VYR_object_lock_def_insert($ID,11,2,1,'N','S')", 0},
      {"object other application", "VYR_object_lock_def_insert($ID,11,2,1,'N','E')", false,
       "VYR_object_lock_def_insert($ID,11,2,9,'N','E')", 0},
      {"object other type", "VYR_object_lock_def_insert($ID,11,2,1,'N','E')", false,
       "VYR_object_lock_def_insert($ID,11,3,1,'N','E')", 0},
      {"object own S to E", "VYR_object_lock_def_insert($ID,11,2,1,'Y','S')", true,
       "VYR_object_lock_def_insert($ID,11,2,1,'Y','E')", 0},
  };
  // Both connections register once and stay open through all the cases, so a refusal comes from a
  // live holder and is not hidden by the clean-up of dead connections.
  Conn a(db()), b(db());
  ASSERT_EQ(a.register_as(1), 0);
  ASSERT_EQ(b.register_as(2), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptying the four lock tables keeps the cases independent. Without it an X state lock left
    // by one case would refuse the state requests of the next ones.
    for (const char* t : {"vyr_layer_locks", "vyr_state_locks", "vyr_table_locks", "vyr_object_locks"})
      admin_exec(std::string("DELETE FROM vyr.") + t, db());
    ASSERT_EQ(a.call(fill(c.held, 1)), 0);
    // The id filled into the request has to belong to the connection that sends it: 1 goes with a,
    // 2 goes with b.
    Conn& req = c.same_conn ? a : b;
    EXPECT_EQ(req.call(fill(c.request, c.same_conn ? 1 : 2)), c.expected);
  }
}

TEST_F(SharedLocks, ZeroOwnerNeverBlocksAndStays) {
  // The row has owner id 0, no process row and no area. An exclusive lock on layer 7 held by a
  // live connection would make the request below answer -49.
  admin_exec("INSERT INTO vyr.vyr_layer_locks (vyr_id, layer_id, autolock, lock_type) VALUES (0, 7, 'N', 'E')", db());
  Conn b(db());
  ASSERT_EQ(b.register_as(2), 0);
  EXPECT_EQ(b.call("VYR_layer_lock_def_insert(2,7,'N','E',0,0,1,1)"), 0);
  // The row is still there after the grant, so id 0 was passed over and not cleaned up like a
  // connection that has ended.
  EXPECT_EQ(count("vyr_layer_locks", "vyr_id = 0"), "1");
}

TEST_F(SharedLocks, RefusedChangeKeepsTheHeldLock) {
  Conn a(db()), b(db());
  ASSERT_EQ(a.register_as(1), 0);
  ASSERT_EQ(b.register_as(2), 0);
  // A holds 0 to 10 and B holds 20 to 30, both shared. An upper bound of 25 for A reaches into B's
  // area, while 15 stays clear of it.
  ASSERT_EQ(a.call("VYR_layer_lock_def_insert(1,7,'N','S',0,0,10,10)"), 0);
  ASSERT_EQ(b.call("VYR_layer_lock_def_insert(2,7,'N','S',20,20,30,30)"), 0);
  // Widening into B's area conflicts: A's old lock must survive, by update and by insert.
  EXPECT_EQ(a.call("VYR_layer_lock_def_update(1,7,'N','E',0,0,25,25)"), -49);
  // An insert replaces the caller's own normal lock on the layer, so a refusal must also bring
  // back the row it was about to replace. A caller told -49 can rely on still holding what it held
  // before.
  EXPECT_EQ(a.call("VYR_layer_lock_def_insert(1,7,'N','E',0,0,25,25)"), -49);
  // Type S with maxx 10 identifies the first lock. Had either refused call left its change behind,
  // the row would read E and 25.
  EXPECT_EQ(count("vyr_layer_locks", "vyr_id = 1 AND lock_type = 'S' AND maxx = 10"), "1");
  EXPECT_EQ(a.call("VYR_layer_lock_def_update(1,7,'N','E',0,0,15,15)"), 0);
  EXPECT_EQ(count("vyr_layer_locks", "vyr_id = 1 AND lock_type = 'E' AND maxx = 15"), "1");
  // Not held.
  EXPECT_EQ(a.call("VYR_layer_lock_def_update(1,8,'N','E',0,0,1,1)"), -48);
  // Code -48 means the caller holds no such lock, which is kept apart from the -49 of a conflict.
  // The layer, table and object deletes agree on this.
  EXPECT_EQ(a.call("VYR_layer_lock_def_delete(1,8,'N')"), -48);
  EXPECT_EQ(a.call("VYR_table_lock_def_delete(1,3)"), -48);
  EXPECT_EQ(a.call("VYR_object_lock_def_delete(1,11,2,1,'N')"), -48);
  EXPECT_EQ(a.call("VYR_layer_lock_def_delete(1,7,'N')"), 0);
  EXPECT_EQ(count("vyr_layer_locks", "vyr_id = 1"), "0");
}

TEST_F(SharedLocks, StateMarksSurviveAnUnmarkedDelete) {
  Conn a(db());
  ASSERT_EQ(a.register_as(1), 0);
  // The mark M and the shared lock S are both automatic locks of one connection on one state, yet
  // the second does not replace the first.
  ASSERT_EQ(a.call("VYR_state_lock_def_insert(1,5,'Y','M')"), 0);
  ASSERT_EQ(a.call("VYR_state_lock_def_insert(1,5,'Y','S')"), 0);
  // The last argument decides about marks. With 0 the S row goes and the mark stays, so a repeated
  // call finds nothing it may delete and answers -48; with 1 the mark goes as well.
  EXPECT_EQ(a.call("VYR_state_lock_def_delete(1,5,'Y',0)"), 0);
  EXPECT_EQ(count("vyr_state_locks", "vyr_id = 1 AND lock_type = 'M'"), "1");
  EXPECT_EQ(a.call("VYR_state_lock_def_delete(1,5,'Y',0)"), -48);
  EXPECT_EQ(a.call("VYR_state_lock_def_delete(1,5,'Y',1)"), 0);
  EXPECT_EQ(count("vyr_state_locks", "vyr_id = 1"), "0");
}

TEST_F(SharedLocks, DeadConnectionIsCleanedUpByTheNextRequest) {
  Conn b(db());
  ASSERT_EQ(b.register_as(2), 0);
  int a_pid = 0;
  {
    // This scope keeps A registered with one lock of each kind and a pool table, so that the
    // clean-up has rows to remove in six tables. The pool table is assigned by a plain UPDATE, not
    // by the pool function.
    Conn a(db());
    ASSERT_EQ(a.register_as(1), 0);
    ASSERT_EQ(a.call("VYR_layer_lock_def_insert(1,7,'N','E',NULL,NULL,NULL,NULL)"), 0);
    ASSERT_EQ(a.call("VYR_table_lock_def_insert(1,3,'E')"), 0);
    ASSERT_EQ(a.call("VYR_object_lock_def_insert(1,11,2,1,'N','E')"), 0);
    ASSERT_EQ(a.call("VYR_state_lock_def_insert(1,5,'N','E')"), 0);
    admin_exec("UPDATE vyr.vyr_logfile_pool SET vyr_id = 1 WHERE table_id = (SELECT min(table_id) FROM "
               "vyr.vyr_logfile_pool)",
               db());
    // With A's backend still running, B is refused. This shows that the later grant comes from A's
    // end and not from locks that did not count in the first place.
    EXPECT_EQ(b.call("VYR_layer_lock_def_insert(2,7,'N','S',0,0,1,1)"), -49);
    // The process id must be read before the backend is terminated, since the connection cannot
    // answer a query afterwards.
    a_pid = a.pid();
    EXPECT_EQ(admin_exec("SELECT pg_terminate_backend(" + std::to_string(a_pid) + ")"), "t");
  }
  // pg_terminate_backend only sends a signal, so the backend may still be listed for a moment. The
  // loop polls up to 100 times with 20 ms between, about two seconds, before the test goes on.
  for (int i = 0; i < 100 && admin_exec("SELECT count(*) FROM pg_stat_activity WHERE pid = " +
                                        std::to_string(a_pid)) != "0";
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A's whole-layer exclusive lock would refuse this request, so the grant shows that A was found
  // dead. The loop below then checks that this single layer request also removed A's state, table
  // and object locks, its process row and its hold on the pool table.
  EXPECT_EQ(b.call("VYR_layer_lock_def_insert(2,7,'N','E',0,0,1,1)"), 0);
  for (const char* t : {"vyr_layer_locks", "vyr_state_locks", "vyr_table_locks", "vyr_object_locks",
                        "vyr_process_information", "vyr_logfile_pool"})
    EXPECT_EQ(count(t, "vyr_id = 1"), "0") << t;
}

TEST_F(SharedLocks, ReusedProcessIdDoesNotKeepLocksAlive) {
  // C never registers. It only lends the process id of a running backend to the row written for id
  // 5.
  Conn b(db()), c(db());
  ASSERT_EQ(b.register_as(2), 0);
  // Id 5 claims C's process id but was written before C's backend started: the process
  // id has been reused, the connection behind the row is gone.
  admin_exec("INSERT INTO vyr.vyr_process_information VALUES (5, " + std::to_string(c.pid()) +
                 ", 1, '2000-01-01', 0,0,0,0,0,0,0,0, 'vyr', '1', 'linux', 'node', '0')",
             db());
  admin_exec("INSERT INTO vyr.vyr_table_locks (vyr_id, registration_id, lock_type) VALUES (5, 3, 'E')", db());
  // A matching process id is not enough to count as alive: the row is dated 2000-01-01, before C's
  // backend started, so id 5 is dead. Id 2 has a row that its own backend wrote and stays alive.
  EXPECT_EQ(b.q("SELECT vyr.VYR_pinfo_is_alive(5)"), "f");
  EXPECT_EQ(b.q("SELECT vyr.VYR_pinfo_is_alive(2)"), "t");
  // The exclusive lock of id 5 on table 3 would conflict with this one. It is granted because the
  // dead holder is cleared on the way, and its process row goes with it.
  EXPECT_EQ(b.call("VYR_table_lock_def_insert(2,3,'E')"), 0);
  EXPECT_EQ(count("vyr_process_information", "vyr_id = 5"), "0");
}

TEST_F(SharedLocks, ProcessRowsAddedCountedPurged) {
  Conn a(db()), b(db());
  ASSERT_EQ(a.register_as(1), 0);
  ASSERT_EQ(b.register_as(2), 0);
  ASSERT_EQ(a.call("VYR_table_lock_def_insert(1,3,'S')"), 0);
  EXPECT_EQ(count("vyr_process_information", "true"), "2");
  EXPECT_EQ(count("vyr_process_information", "vyr_id = 1 AND spid = " + std::to_string(a.pid()) + " AND owner = 'vyr'"),
            "1");
  // The eight counters get the values 1 to 8, which add up to 36. A counter left at 0 would lower
  // the sum read back below.
  EXPECT_EQ(a.call("VYR_pinfo_def_update(1, 1, 2, 3, 4, 5, 6, 7, 8)"), 0);
  EXPECT_EQ(admin_exec("SELECT rcount + wcount + opcount + numlocks + fb_partial + fb_count + fb_fcount + fb_kbytes "
                       "FROM vyr.vyr_process_information WHERE vyr_id = 1",
                       db()),
            "36");
  // Registering again resets the row but leaves the id's locks.
  EXPECT_EQ(a.register_as(1), 0);
  EXPECT_EQ(count("vyr_process_information", "vyr_id = 1 AND rcount = 0"), "1");
  EXPECT_EQ(count("vyr_table_locks", "vyr_id = 1"), "1");
  // A row no backend serves, with a lock: purged; the live ones stay.
  admin_exec("INSERT INTO vyr.vyr_process_information VALUES (9, 0, 1, '2000-01-01', 0,0,0,0,0,0,0,0, 'editor1', "
             "'1', 'linux', 'node', '0')",
             db());
  // This lock belongs to id 9, whose process row claims process id 0. The purge has to take the
  // lock along with the row, leaving the two rows of A and B out of three.
  admin_exec("INSERT INTO vyr.vyr_object_locks (vyr_id, object_id, object_type, application_id, autolock, lock_type) "
             "VALUES (9, 1, 1, 1, 'N', 'E')",
             db());
  EXPECT_EQ(b.call("VYR_purge_processes()"), 0);
  EXPECT_EQ(count("vyr_process_information", "true"), "2");
  EXPECT_EQ(count("vyr_object_locks", "vyr_id = 9"), "0");
  // Deleting the row ends the connection's locks too.
  EXPECT_EQ(a.call("VYR_pinfo_def_delete(1)"), 0);
  EXPECT_EQ(count("vyr_table_locks", "vyr_id = 1"), "0");
  EXPECT_EQ(count("vyr_process_information", "true"), "1");
}

TEST_F(SharedLocks, OtherUsersCannotTouchAConnection) {
  Conn e1(db(), "editor1"), e2(db(), "editor2");
  ASSERT_EQ(e1.register_as(10), 0);
  ASSERT_EQ(e1.call("VYR_layer_lock_def_insert(10,7,'N','E',0,0,10,10)"), 0);
  // Each call names connection 10, which editor1 registered, but is sent by editor2. The list
  // covers registering the id again, deleting and updating its row, and placing, changing and
  // dropping its locks; the answer expected is -25, not an SQL error.
  const char* refused[] = {
      "VYR_pinfo_def_insert(10, 1, '1', 'linux', 'node', '0')",
      "VYR_pinfo_def_delete(10)",
      "VYR_pinfo_def_update(10, 1, 1, 1, 1, 1, 1, 1, 1)",
      "VYR_layer_lock_def_delete(10,7,'N')",
      "VYR_layer_lock_def_delete_user(10)",
      "VYR_layer_lock_def_update(10,7,'N','S',0,0,10,10)",
      "VYR_layer_lock_def_insert(10,8,'N','E',0,0,10,10)",
      "VYR_table_lock_def_insert(10,3,'E')",
      "VYR_table_lock_def_delete_user(10)",
      "VYR_object_lock_def_insert(10,1,1,1,'N','E')",
      "VYR_object_lock_def_delete_user(10)",
      "VYR_state_lock_def_insert(10,5,'N','S')",
      "VYR_state_lock_def_delete(10,5,'N',1)",
      "VYR_state_lock_def_delete_user(10)",
  };
  for (const char* call : refused) EXPECT_EQ(e2.call(call), -25) << call;
  // A code alone would not show that nothing was written, so the rows are read too: rcount is
  // still 0, the layer lock is still E and no table lock was added.
  EXPECT_EQ(count("vyr_process_information", "vyr_id = 10 AND owner = 'editor1' AND rcount = 0"), "1");
  EXPECT_EQ(count("vyr_layer_locks", "vyr_id = 10 AND lock_type = 'E'"), "1");
  EXPECT_EQ(count("vyr_table_locks", "vyr_id = 10"), "0");
  // The owner and the admin may.
  EXPECT_EQ(e1.call("VYR_layer_lock_def_update(10,7,'N','S',0,0,10,10)"), 0);
  // Opened without a user name, this connection may delete editor1's process row, and the row's
  // locks go with it.
  Conn admin(db());
  EXPECT_EQ(admin.call("VYR_pinfo_def_delete(10)"), 0);
  EXPECT_EQ(count("vyr_layer_locks", "vyr_id = 10"), "0");
}

TEST_F(SharedLocks, DeadConnectionOfAnotherUserIsPassedOver) {
  admin_exec("INSERT INTO vyr.vyr_process_information VALUES (9, 0, 1, '2000-01-01', 0,0,0,0,0,0,0,0, 'editor1', "
             "'1', 'linux', 'node', '0')",
             db());
  // No area is given and the type is E, so a live holder would block every area of layer 7.
  admin_exec("INSERT INTO vyr.vyr_layer_locks (vyr_id, layer_id, autolock, lock_type) VALUES (9, 7, 'N', 'E')", db());
  Conn e2(db(), "editor2");
  ASSERT_EQ(e2.register_as(20), 0);
  // The lock of dead id 9 does not block editor2, but its row remains because it belongs to
  // editor1. Contrast this with the clean-up between connections of one login, where the dead
  // holder's rows are removed.
  EXPECT_EQ(e2.call("VYR_layer_lock_def_insert(20,7,'N','E',0,0,1,1)"), 0);
  EXPECT_EQ(count("vyr_layer_locks", "vyr_id = 9"), "1");
}

TEST_F(SharedLocks, ConcurrentSharedLayerLocksDoNotDeadlock) {
  // Both connections place shared locks on the same layer inside open transactions;
  // the check and the insert of each must not deadlock against the other.
  auto worker = [this](int vyr_id, std::string* failure) {
    // Each thread opens its own connection, because a libpq connection must not be used by two
    // threads at once. Each also writes to its own failure string, which the main thread reads
    // only after the joins, so no mutex is needed.
    Conn c(db());
    if (c.register_as(vyr_id) != 0) *failure = "register";
    for (int i = 0; i < 60 && failure->empty(); ++i) {
      // The answers of one round are strung together: BEGIN and COMMIT add nothing and each
      // granted lock adds "0", giving "00". Any other text, such as a deadlock error, is kept as
      // the failure and ends the loop.
      std::string r = c.q("BEGIN");
      std::string id = std::to_string(vyr_id);
      r += c.q("SELECT vyr.VYR_layer_lock_def_insert(" + id + ", 7, 'N', 'S', 0, 0, 10, 10)");
      // The second request is made while the transaction still holds what the first one took,
      // which gives the two connections a chance to wait for each other. Sixty rounds make such an
      // overlap more likely.
      r += c.q("SELECT vyr.VYR_layer_lock_def_insert(" + id + ", 8, 'N', 'S', 0, 0, 10, 10)");
      r += c.q("COMMIT");
      if (r != "00") *failure = r;
    }
  };
  std::string f1, f2;
  std::thread t1(worker, 1, &f1), t2(worker, 2, &f2);
  t1.join();
  t2.join();
  EXPECT_EQ(f1, "");
  EXPECT_EQ(f2, "");
  // Two connections times two layers make 4 rows, not 240, because repeating a normal lock
  // replaces the earlier one. The connections are closed by now, so closing alone does not remove
  // their rows.
  EXPECT_EQ(count("vyr_layer_locks", "lock_type = 'S'"), "4");
}

// Stamps are the writers' clocks: the test's are read from the database's, an hour on.
TEST_F(SharedLocks, TableStampsOnlyMoveForward) {
  Conn a(db());
  // Read once and cut to whole seconds. Every expected stamp is worked out from this one value, so
  // the time the test takes does not shift the results.
  const std::string now = a.q("SELECT date_trunc('second', LOCALTIMESTAMP)::text");
  // PostgreSQL does the arithmetic and the formatting, so the text can be compared directly with
  // what the stamp function returns.
  auto at = [&](const char* offset) {
    return a.q("SELECT (TIMESTAMP '" + now + "' + INTERVAL '" + offset + "')::text");
  };
  admin_exec("UPDATE vyr.vyr_tables_modified SET time_last_modified = '" + at("1 hour") + "' WHERE table_name = "
             "'vyr_layers'",
             db());
  // The steps depend on their order, since each starts from the stamp the one before it left:
  // stored 1 hour, then 1 hour 1 second, then 1 hour 2 seconds, then 20 hours. The unknown table
  // gets its stamp back, and the row count further down shows that no row was added for it.
  struct {
    const char* table;
    std::string given;
    std::string returned;
  } steps[] = {
      {"vyr_layers", at("1 hour"), at("1 hour 1 second")},   // same second: one second on
      {"vyr_layers", at("-1 day"), at("1 hour 2 seconds")},  // older: one second on
      {"vyr_layers", at("20 hours"), at("20 hours")},        // later: taken as given
      {"no_such_table", at("21 hours"), at("21 hours")},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(a.q(std::string("SELECT vyr.VYR_last_modified_def_update('") + s.table + "', '" + s.given + "')"),
              s.returned)
        << s.table << " " << s.given;
  }
  // A stamp days ahead of the clock would hold the table's stamp there: refused, and the
  // stored one stays; so for a lineage's stamp.
  for (const std::string& ahead : {at("2 days"), std::string("9999-12-31 00:00:00")}) {
    for (const std::string& call : {"VYR_last_modified_def_update('vyr_layers', '" + ahead + "')",
                                     "VYR_last_lineage_mod_def_insert(4, '" + ahead + "')"}) {
      // The message must contain "Stamp" as well as begin with "ERROR:", so that a failure for
      // another reason, such as a mistyped call, does not pass as the refusal.
      const std::string got = a.q("SELECT vyr." + call);
      EXPECT_TRUE(got.rfind("ERROR:", 0) == 0 && got.find("Stamp") != std::string::npos) << call << ": " << got;
    }
  }
  // The last accepted stamp, 20 hours, is still stored after the refused ones, and no row was made
  // for lineage 4.
  EXPECT_EQ(admin_exec("SELECT time_last_modified FROM vyr.vyr_tables_modified WHERE table_name = 'vyr_layers'", db()),
            at("20 hours"));
  EXPECT_EQ(count("vyr_tables_modified", "true"), "6");
  EXPECT_EQ(count("vyr_lineages_modified", "true"), "0");
}

TEST_F(SharedLocks, LineageStamps) {
  Conn a(db());
  std::string now = a.q("SELECT date_trunc('second', LOCALTIMESTAMP)::text");
  // The first call stores the given second and the next one, finding an equal stamp, stores one
  // second more, so two changes within one second can still be told apart.
  EXPECT_EQ(a.call("VYR_last_lineage_mod_def_insert(4, '" + now + "')"), 0);
  EXPECT_EQ(a.call("VYR_last_lineage_mod_def_insert(4, '" + now + "')"), 0);
  EXPECT_EQ(count("vyr_lineages_modified", "lineage_name = 4 AND time_last_modified = TIMESTAMP '" + now +
                                               "' + INTERVAL '1 SECOND'"),
            "1");
  // A stamp older than two days goes again in the same call; the others stay.
  EXPECT_EQ(a.call("VYR_last_lineage_mod_def_insert(5, LOCALTIMESTAMP - INTERVAL '3 DAY')"), 0);
  // Lineage 5 came in three days old and is already gone, so the single row left is that of
  // lineage 4.
  EXPECT_EQ(count("vyr_lineages_modified", "true"), "1");
}

TEST_F(SharedLocks, LogfilePool) {
  Conn a(db()), b(db());
  ASSERT_EQ(a.register_as(1), 0);
  ASSERT_EQ(b.register_as(2), 0);
  // The arguments are the connection id, whether to search for orphaned tables, and whether to
  // empty the table by TRUNCATE (1) or DELETE (0). The answer is the number of the table taken, or
  // NULL when there is none to give.
  EXPECT_EQ(a.call("VYR_logfile_pool_get_id(1, 0, 1)"), 1);
  EXPECT_EQ(admin_exec("SELECT count(*) FROM vyr.vyr_logpool_1", db()), "0");  // emptied by TRUNCATE
  EXPECT_EQ(b.call("VYR_logfile_pool_get_id(2, 0, 0)"), 2);
  EXPECT_EQ(admin_exec("SELECT count(*) FROM vyr.vyr_logpool_2", db()), "0");  // emptied by DELETE
  EXPECT_EQ(a.call("VYR_logfile_pool_get_id(1, 0, 1)"), 3);
  EXPECT_EQ(a.q("SELECT vyr.VYR_logfile_pool_get_id(1, 1, 1) IS NULL"), "t");  // all held by live connections
  // A holder whose backend is gone gives its table up to the orphan search only; a
  // holder without a process row never does.
  admin_exec("INSERT INTO vyr.vyr_process_information VALUES (9, 0, 1, '2000-01-01', 0,0,0,0,0,0,0,0, 'vyr', "
             "'1', 'linux', 'node', '0'); UPDATE vyr.vyr_logfile_pool SET vyr_id = 9 WHERE table_id = 2; "
             "UPDATE vyr.vyr_logfile_pool SET vyr_id = 77 WHERE table_id = 3",
             db());
  // Table 2 is now held by dead id 9 and table 3 by id 77, which has no process row. A search
  // without the orphan flag gives neither, while the orphan search that follows gives 2 and then
  // has nothing left.
  EXPECT_EQ(a.q("SELECT vyr.VYR_logfile_pool_get_id(1, 0, 1) IS NULL"), "t");
  EXPECT_EQ(a.call("VYR_logfile_pool_get_id(1, 1, 1)"), 2);
  EXPECT_EQ(a.q("SELECT vyr.VYR_logfile_pool_get_id(1, 1, 1) IS NULL"), "t");
  // The argument is the table's number, not a connection id. Table 2 was just taken for connection
  // 1, and B can give it back because both connections use the same login.
  EXPECT_EQ(b.call("VYR_logfile_pool_release_id(2)"), 0);
  EXPECT_EQ(count("vyr_logfile_pool", "vyr_id IS NULL"), "1");
  // Another user's connection can neither take a table in its name nor give its table back.
  Conn e2(db(), "editor2");
  EXPECT_EQ(e2.call("VYR_logfile_pool_get_id(1, 1, 1)"), -25);
  EXPECT_EQ(e2.call("VYR_logfile_pool_release_id(1)"), -25);
  EXPECT_EQ(count("vyr_logfile_pool", "table_id = 1 AND vyr_id = 1"), "1");
}

TEST_F(SharedLocks, TwoConnectionsNeverShareAPoolTable) {
  // Each connection takes a table inside a transaction that stays open a moment: with a
  // separate look-up and update both would see table 1 as free.
  auto take = [this](int vyr_id, std::string* got) {
    Conn c(db());
    c.register_as(vyr_id);
    // The explicit transaction keeps the update of the pool row uncommitted during the sleep, so
    // the other thread's search runs into it.
    c.q("BEGIN");
    *got = c.q("SELECT vyr.VYR_logfile_pool_get_id(" + std::to_string(vyr_id) + ", 0, 0)");
    c.q("SELECT pg_sleep(0.3)");
    c.q("COMMIT");
  };
  std::string g1, g2;
  std::thread t1(take, 1, &g1), t2(take, 2, &g2);
  t1.join();
  t2.join();
  EXPECT_NE(g1, g2);
  // Either thread may come first, so both orders are accepted. Comparing with the exact numbers
  // also catches an error text, which would pass the check that the two answers differ.
  EXPECT_TRUE((g1 == "1" && g2 == "2") || (g1 == "2" && g2 == "1")) << g1 << " " << g2;
}

// New states under a parent: "(0,'vyr',parent,lineage,vyr id,open or close)".
std::string new_state(Conn& c, const std::string& args) { return c.q("SELECT vyr.VYR_state_def_insert(" + args + ")"); }

TEST_F(SharedLocks, StateTreeLineagesAndDeletes) {
  Conn a(db());
  ASSERT_EQ(a.register_as(1), 0);
  // State 0 is its own child in lineage 0, so each child of 0 opens a lineage of its own.
  std::string s1 = new_state(a, "0,'VYR',0,0,1,1"), s2 = new_state(a, "0,'vyr',0,0,1,2");
  // The last argument of new_state chooses between an open state (1, closing_time stays NULL) and
  // a closed one (2). The owner was passed as 'VYR' here and is checked further down to be stored
  // in lower case.
  ASSERT_EQ(count("vyr_states", "state_id = " + s1 + " AND lineage_name = " + s1 + " AND closing_time IS NULL"), "1");
  EXPECT_EQ(count("vyr_states", "state_id = " + s2 + " AND lineage_name = " + s2 + " AND closing_time IS NOT NULL"),
            "1");
  // Adding a state also leaves an automatic mark on it for the connection that added it.
  EXPECT_EQ(count("vyr_state_locks", "vyr_id = 1 AND state_id = " + s2 + " AND autolock = 'Y' AND lock_type = 'M'"),
            "1");
  // Under s1: the first child continues s1's lineage, the second opens one holding 0, s1 and itself.
  std::string s3 = new_state(a, "0,'vyr'," + s1 + "," + s1 + ",1,1");
  std::string s4 = new_state(a, "0,'vyr'," + s1 + "," + s1 + ",1,1");
  EXPECT_EQ(count("vyr_states", "state_id = " + s3 + " AND lineage_name = " + s1), "1");
  // A lineage is stored as one row for each state on the way from the base to the tip, so s4's
  // lineage lists 0, s1 and s4.
  EXPECT_EQ(admin_exec("SELECT string_agg(lineage_id::text, ',' ORDER BY lineage_id) FROM vyr.vyr_state_lineages "
                       "WHERE lineage_name = " + s4, db()),
            "0," + s1 + "," + s4);
  EXPECT_EQ(count("vyr_states", "owner = 'vyr' AND state_id = " + s1), "1");
  // A state with children stays; together with them it goes, with its lineages.
  EXPECT_EQ(a.call("VYR_state_def_delete(" + s1 + ",-1,-1,-1,-1,-1,-1,-1)"), 50175);
  // The call takes eight state ids and -1 fills the unused places. Naming s3 and s4 along with
  // their parent lifts the refusal, because no child is left behind.
  EXPECT_EQ(a.call("VYR_state_def_delete(" + s1 + "," + s3 + "," + s4 + ",-1,-1,-1,-1,-1)"), 0);
  EXPECT_EQ(count("vyr_states", "state_id IN (" + s1 + "," + s3 + "," + s4 + ")"), "0");
  EXPECT_EQ(count("vyr_state_lineages", "lineage_name IN (" + s1 + "," + s4 + ")"), "0");
  // The neighbouring branch is untouched: the lineage of s2 still has its two rows, for 0 and for
  // s2.
  EXPECT_EQ(count("vyr_state_lineages", "lineage_name = " + s2), "2");
  // An edit state closes its open parent and is locked for the editor; deleting it
  // drops that lock.
  std::string p = new_state(a, "0,'vyr',0,0,1,1");
  std::string e = a.q("SELECT vyr.VYR_state_new_edit(0,'vyr'," + p + "," + p + ",1)");
  EXPECT_EQ(count("vyr_states", "state_id = " + p + " AND closing_time IS NOT NULL"), "1");
  EXPECT_EQ(count("vyr_state_locks", "state_id = " + e + " AND autolock = 'N' AND lock_type = 'E'"), "1");
  EXPECT_EQ(a.call("VYR_state_def_delete(" + e + ",-1,-1,-1,-1,-1,-1,-1)"), 0);
  EXPECT_EQ(count("vyr_state_locks", "state_id = " + e), "0");
  // A mode of 1 opens the closed state again, and success is a NULL answer, hence q and not call.
  EXPECT_EQ(a.q("SELECT vyr.VYR_state_def_update(" + p + ", 1) IS NULL"), "t");
  EXPECT_EQ(count("vyr_states", "state_id = " + p + " AND closing_time IS NULL"), "1");
}

TEST_F(SharedLocks, CompressionStepIntoTheBaseState) {
  Conn a(db());
  ASSERT_EQ(a.register_as(1), 0);
  std::string s = new_state(a, "0,'vyr',0,0,1,2");
  // As the first child of s, state c continues the lineage named after s. Removing s must
  // therefore keep that lineage name for c while moving c under state 0.
  std::string c = new_state(a, "0,'vyr'," + s + "," + s + ",1,1");
  // State 0 gets a wrong owner and the DEFAULT version is pointed at s, so that the checks at the
  // end can show both were put right by the compression and were not correct all along.
  admin_exec("UPDATE vyr.vyr_states SET owner = 'someone' WHERE state_id = 0; UPDATE vyr.vyr_versions SET state_id = " +
                 s + " WHERE name = 'DEFAULT'",
             db());
  ASSERT_EQ(a.call("VYR_mvmodified_table_insert(1, " + s + ")"), 0);
  // The first of two steps: c is moved under state 0 and its lineage name is negated, so with s =
  // 5 it reads -5. The second call makes the name positive again and removes s.
  EXPECT_EQ(a.call("VYR_state_trim_pre_delete(" + s + ", 0)"), 0);
  EXPECT_EQ(count("vyr_states", "state_id = " + c + " AND parent_state_id = 0 AND lineage_name = -" + s), "1");
  EXPECT_EQ(a.call("VYR_state_def_trim_states(" + s + ", 0)"), 0);
  EXPECT_EQ(count("vyr_states", "state_id = " + c + " AND parent_state_id = 0 AND lineage_name = " + s), "1");
  EXPECT_EQ(count("vyr_states", "state_id = " + s), "0");
  // The version that pointed at the removed state now points at 0, and the modified-table mark
  // placed on s is gone too.
  EXPECT_EQ(count("vyr_versions", "name = 'DEFAULT' AND state_id = 0"), "1");
  EXPECT_EQ(count("vyr_states", "state_id = 0 AND owner = 'vyr' AND closing_time IS NOT NULL"), "1");
  EXPECT_EQ(count("vyr_mvtables_modified", "true"), "0");
}

TEST_F(SharedLocks, StatesBelongToTheirOwners) {
  Conn e1(db(), "editor1"), e2(db(), "editor2");
  ASSERT_EQ(e1.register_as(10), 0);
  // A login may not create a state in another owner's name. Its own name is accepted in any case,
  // as 'EDITOR1' shows, and is stored in lower case.
  EXPECT_EQ(new_state(e1, "0,'vyr',0,0,10,1").rfind("ERROR:", 0), 0u);
  std::string s = new_state(e1, "0,'EDITOR1',0,0,10,1");
  ASSERT_EQ(count("vyr_states", "state_id = " + s + " AND owner = 'editor1'"), "1");
  EXPECT_EQ(e1.call("VYR_mvmodified_table_insert(1, " + s + ")"), 0);
  // A mark that is there answers 0 again, without a failed insert, and stays one row.
  EXPECT_EQ(e1.call("VYR_mvmodified_table_insert(1, " + s + ")"), 0);
  EXPECT_EQ(count("vyr_mvtables_modified", "registration_id = 1 AND state_id = " + s), "1");
  // The functions refuse in two ways, by answering -25 or by raising an error. The loop therefore
  // compares only as many characters of the answer as expected has, which lets "ERROR:" match
  // whatever message follows.
  struct {
    std::string call;
    const char* expected;  // result, or the start of the error
  } refused[] = {
      {"VYR_state_def_delete(" + s + ",-1,-1,-1,-1,-1,-1,-1)", "-25"},
      {"VYR_mvmodified_table_insert(2, " + s + ")", "-25"},
      {"VYR_state_trim_pre_delete(" + s + ", 0)", "-25"},
      {"VYR_state_def_trim_states(" + s + ", 0)", "-25"},
      {"VYR_mvmodified_table_del_base_save(" + s + ", " + s + ", 1,-1,-1,-1,-1,-1,-1,-1)", "-25"},
      {"VYR_state_def_update(" + s + ", 2)", "ERROR:"},
      {"VYR_state_new_edit(0,'editor2'," + s + "," + s + ",10)", "ERROR:"},
      {"vyr_state_add('editor2', 0, 0, LOCALTIMESTAMP, NULL)", "ERROR:"},
  };
  for (const auto& r : refused) {
    std::string got = e2.q("SELECT vyr." + r.call);
    EXPECT_EQ(got.substr(0, std::string(r.expected).size()), r.expected) << r.call << ": " << got;
  }
  // The state is still open and still has its one mark, so the refused calls changed neither. The
  // owner can then delete it with the same call that was refused to editor2.
  EXPECT_EQ(count("vyr_states", "state_id = " + s + " AND closing_time IS NULL"), "1");
  EXPECT_EQ(count("vyr_mvtables_modified", "state_id = " + s), "1");
  EXPECT_EQ(e1.call("VYR_state_def_delete(" + s + ",-1,-1,-1,-1,-1,-1,-1)"), 0);
}

}  // namespace
