// The admin's kept sessions of the test support: reused on databases the process made,
// reset between texts, opened again when broken, and never in the way of a copy or a
// drop.
#include <string>

#include <gtest/gtest.h>

#include "pg_testbed.h"

using namespace vyr::pg::testing;

TEST(AdminSession, KeptSessionIsReusedAndStartsCleanEachTime) {
  ScratchDb db;
  const std::string pid = admin_exec("SELECT pg_backend_pid()", db.name());
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(pid.find("ERROR:"), std::string::npos) << pid;
  EXPECT_EQ(admin_exec("SELECT pg_backend_pid()", db.name()), pid);
  // What one text leaves in its session is gone for the next, as on a new session.
  struct Case { const char* leave; const char* check; };
  const Case cases[] = {
      {"SET search_path = pg_catalog", "SHOW search_path"},
      {"CREATE TEMP TABLE t_left (a int)", "SELECT count(*) FROM pg_class WHERE relname = 't_left'"},
      {"SELECT pg_advisory_lock(4711)", "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = 4711"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leave);
    const std::string fresh = admin_exec(c.check, db.name());
    ASSERT_EQ(admin_exec(c.leave, db.name()).find("ERROR:"), std::string::npos);
    EXPECT_EQ(admin_exec(c.check, db.name()), fresh);
  }
  EXPECT_EQ(admin_exec("SELECT pg_backend_pid()", db.name()), pid);
  // A transaction left open is not carried into the next text either.
  EXPECT_EQ(admin_exec("BEGIN", db.name()), "");
  EXPECT_EQ(admin_exec("SELECT now() = statement_timestamp()", db.name()), "t");
  // A failed text answers its error and the next one runs.
  EXPECT_EQ(admin_exec("SELECT 1/0", db.name()).rfind("ERROR:", 0), 0u);
  EXPECT_EQ(admin_exec("SELECT 7", db.name()), "7");
}

TEST(AdminSession, BrokenSessionIsOpenedAgain) {
  ScratchDb db;
  const std::string pid = admin_exec("SELECT pg_backend_pid()", db.name());
  ASSERT_EQ(admin_exec("SELECT pg_terminate_backend(" + pid + ")"), "t");
  // The text that finds the session ended may fail; the one after runs on a new one.
  admin_exec("SELECT 1", db.name());
  std::string again = admin_exec("SELECT pg_backend_pid()", db.name());
  ASSERT_EQ(again.find("ERROR:"), std::string::npos) << again;
  EXPECT_NE(again, pid);
}

TEST(AdminSession, KeptSessionsDoNotStopCopiesOrDrops) {
  ScratchDb from;
  ASSERT_EQ(admin_exec("CREATE TABLE kept (a int)", from.name()), "");
  ASSERT_EQ(admin_exec("INSERT INTO kept VALUES (3)", from.name()), "");
  {
    // A copy needs its template free of sessions, the kept one included.
    ScratchDb copy(from.name());
    EXPECT_EQ(admin_exec("SELECT a FROM kept", copy.name()), "3");
  }
  EXPECT_EQ(admin_exec("SELECT a FROM kept", from.name()), "3");
  // A database of the process that is renamed away is no longer reached by its old name.
  const std::string moved = unique_db_name("vyrsys_moved");
  ASSERT_EQ(copy_database(moved, from.name()), "");
  EXPECT_EQ(admin_exec("SELECT a FROM kept", moved), "3");
  const std::string renamed = moved + "_r";
  EXPECT_EQ(admin_exec("ALTER DATABASE " + moved + " RENAME TO " + renamed), "");
  EXPECT_EQ(admin_exec("SELECT a FROM kept", renamed), "3");
  EXPECT_EQ(admin_exec("SELECT 1", moved).rfind("ERROR:", 0), 0u);
  EXPECT_EQ(admin_exec("DROP DATABASE " + renamed), "");
  // The scratch databases are dropped without FORCE in a pinch: no kept session may
  // hold them, which their destructors check.
}
