// The PostgreSQL test support: what ctest hands a case, the process's own database made
// before a case or on demand, scratch copies that refuse to vanish silently, the admin's
// kept connection, and the run's clean-up, which ends what is still on a test database.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "pq.h"

using namespace vyr::pg::testing;

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool database_exists(const std::string& name) {
  return admin_exec("SELECT 1 FROM pg_database WHERE datname = '" + name + "'") == "1";
}

}  // namespace

// The discovered tests get their properties as one flat list; a variable after the
// first of a list once went missing there, and with it the shared templates.
TEST(TestRunEnvironment, EveryVariableOfTheRunReachesTheCase) {
  if (env("ASAN_OPTIONS").find("allocator_may_return_null") == std::string::npos)
    GTEST_SKIP() << "not started by ctest in the instrumented build";
  EXPECT_NE(env("UBSAN_OPTIONS").find("print_stacktrace=1"), std::string::npos);
  EXPECT_EQ(env("VYR_PG_SHARED_TEMPLATES"), "1");
}

TEST(ProcessDatabase, IsThereBeforeAnOrdinaryCaseStarts) {
  ASSERT_TRUE(testbed_configured()) << "PG* variables of the test bed are not set";
  // Asked on the maintenance database, which makes nothing.
  EXPECT_TRUE(database_exists(env("PGDATABASE"))) << env("PGDATABASE");
  EXPECT_NE(env("PGDATABASE"), testbed_base_database());
}

// A suite on copies of a template of its own: the process's database is made only when
// a case connects to it.
class OnTemplateCopies : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tpl_ = shared_template("support_probe", [](const std::string& db) {
      return admin_exec("CREATE TABLE probe (n integer)", db).empty();
    });
  }
  static inline std::string tpl_;
};

TEST_F(OnTemplateCopies, ProcessDatabaseIsMadeWhenACaseConnects) {
  ASSERT_FALSE(tpl_.empty());
  PqSession s(pq_conninfo(""));
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s.value("SELECT current_database()"), env("PGDATABASE"));
  // A copy of the test bed's database, PostGIS included.
  EXPECT_NE(s.value("SELECT public.postgis_lib_version()").rfind("ERROR:", 0), 0u);
}

TEST_F(OnTemplateCopies, ScratchCopiesOfTheTemplateAndOfTheProcessDatabase) {
  ASSERT_FALSE(tpl_.empty());
  ScratchDb from_template(tpl_);
  EXPECT_EQ(admin_exec("SELECT count(*) FROM probe", from_template.name()), "0");
  ScratchDb from_process;
  EXPECT_EQ(admin_exec("SELECT current_database()", from_process.name()), from_process.name());
}

TEST(ScratchDbDrop, DroppedAfterTheSessionsOnItClose) {
  std::string name;
  {
    // Members go in reverse order: the session first, then the copy.
    struct Held {
      ScratchDb db;
      PqSession editor{pq_conninfo(db.name(), "editor1")};
    } held;
    name = held.db.name();
    ASSERT_TRUE(held.editor.ok()) << held.editor.error();
  }
  EXPECT_FALSE(database_exists(name));
}

// The admin may not end another role's session: the copy stays, and the case that
// left it must fail rather than leave it to the next run.
TEST(ScratchDbDrop, ASessionStillOpenFailsTheCase) {
  auto db = std::make_unique<ScratchDb>();
  std::string name = db->name();
  {
    PqSession editor(pq_conninfo(name, "editor1"));
    ASSERT_TRUE(editor.ok()) << editor.error();
    EXPECT_NONFATAL_FAILURE(db.reset(), "still open");
  }
  EXPECT_EQ(admin_exec("DROP DATABASE IF EXISTS " + name), "");
}

TEST(AdminConnection, OpenedAgainAfterTheServerEndedIt) {
  EXPECT_EQ(admin_exec("SELECT pg_terminate_backend(pg_backend_pid())").rfind("ERROR:", 0), 0u);
  EXPECT_EQ(admin_exec("SELECT 1"), "1");
}

// A backend that outlives its test (a statement that does not end, a session left open)
// must not fail the run's clean-up: every session on the database is ended, another
// role's too, and the database goes.
TEST(TestDatabaseCleanup, SessionsStillOnADatabaseAreEndedAndItIsDropped) {
  struct Case {
    const char* what;
    const char* user;
    const char* statement;  // sent and left running; null: the session idles
    int ended;
  } cases[] = {
      {"an editor's statement that does not end", "editor1", "SELECT pg_sleep(600)", 1},
      {"an editor's idle transaction", "editor2", "BEGIN", 1},
      {"the admin's own idle session", "vyr", nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = unique_db_name("vyrsys");
    ASSERT_EQ(copy_database(name, testbed_base_database()), "");
    std::unique_ptr<PGconn, decltype(&PQfinish)> held(PQconnectdb(pq_conninfo(name, c.user).c_str()), &PQfinish);
    ASSERT_EQ(PQstatus(held.get()), CONNECTION_OK) << PQerrorMessage(held.get());
    if (c.statement) ASSERT_EQ(PQsendQuery(held.get(), c.statement), 1) << PQerrorMessage(held.get());
    // Until the server shows the statement running (or the session there).
    const std::string state = c.statement && std::string(c.statement) != "BEGIN" ? "active" : "idle%";
    for (int i = 0; i < 100; ++i) {
      if (admin_exec("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + name + "' AND state LIKE '" +
                     state + "'") == "1")
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    PqSession s(pq_conninfo("postgres"));
    ASSERT_TRUE(s.ok()) << s.error();
    int ended = -1;
    const std::string dropped = drop_test_database(s, name, &ended);
    EXPECT_EQ(dropped, "");
    EXPECT_EQ(ended, c.ended);
    EXPECT_FALSE(database_exists(name));
    if (!dropped.empty()) {
      // Not ended: stop the statement, so that the case itself does not hang.
      std::unique_ptr<PGcancel, decltype(&PQfreeCancel)> cancel(PQgetCancel(held.get()), &PQfreeCancel);
      char why[256];
      PQcancel(cancel.get(), why, sizeof why);
      while (PGresult* r = PQgetResult(held.get())) PQclear(r);
    } else {
      // The held session was ended under its statement.
      while (PGresult* r = PQgetResult(held.get())) PQclear(r);
      PGresult* r = PQexec(held.get(), "SELECT 1");
      EXPECT_NE(PQresultStatus(r), PGRES_TUPLES_OK);
      PQclear(r);
    }
    held.reset();
    admin_exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  }
}

// A role's texts on a database the process made share one session, which must still
// answer every text as a new connection would: nothing a text leaves on it reaches the
// next, a setting made for new sessions reaches it, and one the server ended is opened
// again.
TEST(HeldRoleSessions, EveryTextIsAnsweredAsOnANewConnection) {
  struct Case {
    const char* what;
    const char* user;      // of the first text ("" the admin)
    bool apart;            // the first text on a connection of its own
    const char* first;     // %db% is the database's name, %pid% the held session's backend
    const char* then;      // as editor1
    const char* expected;  // of `then`, where the case knows it
  } cases[] = {
      {"a setting of the session", "editor1", false, "SET TimeZone = 'Asia/Tokyo'", "SHOW TimeZone", nullptr},
      {"a setting beside a statement", "editor1", false, "SET enable_seqscan = off; SELECT 1", "SHOW enable_seqscan", "on"},
      {"a temporary table", "editor1", false, "CREATE TEMP TABLE kept (n integer)",
       "SELECT to_regclass('pg_temp.kept') IS NULL", "t"},
      {"a transaction left open", "editor1", false, "BEGIN; CREATE TABLE editor1.half (n integer)",
       "SELECT to_regclass('editor1.half') IS NULL", "t"},
      {"a session-level advisory lock", "editor1", false, "SELECT pg_advisory_lock(77)",
       "SELECT pg_try_advisory_lock(77) AND pg_advisory_unlock(77)", "t"},
      {"a database setting for new sessions", "", false, "ALTER DATABASE %db% SET TimeZone = 'Asia/Tokyo'", "SHOW TimeZone",
       "Asia/Tokyo"},
      {"the session ended by the server under itself", "editor1", false,
       "SELECT pg_terminate_backend(pg_backend_pid())", "SELECT 1", "1"},
      {"the session ended by the server while it idled", "editor1", true, "SELECT pg_terminate_backend(%pid%, 5000)",
       "SELECT 1", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDb db;
    // The editor's session is held: two texts before the first run in one backend.
    const std::string pid = user_exec(db.name(), "editor1", "SELECT pg_backend_pid()");
    ASSERT_EQ(user_exec(db.name(), "editor1", "SELECT pg_backend_pid()"), pid);
    std::string first = c.first;
    if (size_t at = first.find("%db%"); at != std::string::npos) first.replace(at, 4, db.name());
    if (size_t at = first.find("%pid%"); at != std::string::npos) first.replace(at, 5, pid);
    if (c.apart)
      EXPECT_EQ(pq_exec(pq_conninfo(db.name(), c.user), first), "t");
    else if (*c.user)
      user_exec(db.name(), c.user, first);
    else
      EXPECT_EQ(admin_exec(first, db.name()), "");
    const std::string fresh = pq_exec(pq_conninfo(db.name(), "editor1"), c.then);
    EXPECT_EQ(user_exec(db.name(), "editor1", c.then), fresh);
    if (c.expected) EXPECT_EQ(fresh, c.expected);
  }
}

// Only databases the process made get held sessions (another process may copy the
// others), and held ones are named so that a count of a database's sessions can leave
// them out.
TEST(HeldRoleSessions, HeldOnlyOnTheProcesssOwnCopiesAndNamed) {
  ScratchDb db;
  const std::string pid = user_exec(db.name(), "editor1", "SELECT pg_backend_pid()");
  EXPECT_EQ(admin_exec("SELECT application_name FROM pg_stat_activity WHERE pid = " + pid, db.name()),
            kHeldApplication);
  const std::string base = testbed_base_database();
  EXPECT_NE(user_exec(base, "editor1", "SELECT pg_backend_pid()"), user_exec(base, "editor1", "SELECT pg_backend_pid()"));
}
