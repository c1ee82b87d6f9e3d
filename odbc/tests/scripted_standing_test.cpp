// The scripted driver's standing answers: a text answered whenever it comes, between the
// ordered statements and as often as it comes (never included), with its rows each time;
// the ordered statements keep their order and an unscripted text is still a fault.
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vyr/odbc/scripted.h"

namespace {

// The first column of every row of `sql`, joined by blanks; "failed" when it fails.
std::string first_column(SQLHDBC dbc, const char* sql) {
  SQLHSTMT h = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h);
  std::string out;
  if (!SQL_SUCCEEDED(SQLExecDirectA(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS))) {
    out = "failed";
  } else {
    while (SQL_SUCCEEDED(SQLFetch(h))) {
      char value[64] = {};
      SQLLEN ind = 0;
      SQLGetData(h, 1, SQL_C_CHAR, value, sizeof value, &ind);
      out += (out.empty() ? "" : " ") + std::string(value);
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  return out;
}

TEST(ScriptedStanding, AnsweredWheneverItComesAndNeverOwed) {
  char tmpl[] = "/tmp/vyrstand_XXXXXX";
  const char* made = mkdtemp(tmpl);
  ASSERT_NE(made, nullptr);
  const std::string dir = made;
  vyr::odbc::ScriptedOdbc odbc(dir);
  ASSERT_TRUE(odbc.ok()) << odbc.why();
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnectA(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>("DRIVER=VyrScripted")),
                                              SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
  struct Case {
    int stamp_reads;  // how often the clock had the stamp read between the two statements
  };
  for (const Case& c : {Case{0}, Case{1}, Case{3}}) {
    SCOPED_TRACE(c.stamp_reads);
    odbc.reset();
    odbc.expect("SELECT 1");
    odbc.row({"1"});
    odbc.standing("SELECT stamp");
    odbc.row({"7"});
    odbc.row({"8"});
    odbc.expect("SELECT 2");
    odbc.row({"2"});
    EXPECT_EQ(first_column(dbc, "SELECT 1"), "1");
    for (int i = 0; i < c.stamp_reads; ++i) EXPECT_EQ(first_column(dbc, "SELECT stamp"), "7 8");
    EXPECT_EQ(first_column(dbc, "SELECT 2"), "2");
    EXPECT_EQ(odbc.faults(), "");
  }
  // The order of the others holds; a text neither ordered nor standing is a fault.
  odbc.reset();
  odbc.standing("SELECT stamp");
  odbc.expect("SELECT 1");
  odbc.expect("SELECT 2");
  EXPECT_EQ(first_column(dbc, "SELECT 2"), "failed");
  EXPECT_EQ(first_column(dbc, "SELECT other"), "failed");
  EXPECT_EQ(odbc.faults(),
            "unexpected statement: SELECT 2\nunexpected statement: SELECT other\n"
            "expected statement never run: SELECT 1\nexpected statement never run: SELECT 2\n");
  odbc.discard();  // those faults were the point, asserted above
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  std::system(("rm -rf '" + dir + "'").c_str());
}

// Thread servers of one case call the driver at once, each on its own connection: every
// answer stays whole and the driver's own books (counts, logs, faults) stay sound.
TEST(ScriptedStanding, ConnectionsOnSeveralThreadsAreAnsweredWhole) {
  char tmpl[] = "/tmp/vyrstand_XXXXXX";
  const char* made = mkdtemp(tmpl);
  ASSERT_NE(made, nullptr);
  const std::string dir = made;
  vyr::odbc::ScriptedOdbc odbc(dir);
  ASSERT_TRUE(odbc.ok()) << odbc.why();
  odbc.standing("SELECT stamp");
  odbc.row({"7"});
  odbc.row({"8"});
  SQLHENV env = SQL_NULL_HENV;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  constexpr int kThreads = 4, kReads = 300;
  std::vector<int> whole(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      SQLHDBC dbc = SQL_NULL_HDBC;
      SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
      if (!SQL_SUCCEEDED(SQLDriverConnectA(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>("DRIVER=VyrScripted")),
                                           SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
        return;
      for (int i = 0; i < kReads; ++i) whole[t] += first_column(dbc, "SELECT stamp") == "7 8";
      SQLDisconnect(dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(whole[t], kReads) << "thread " << t;
  EXPECT_EQ(odbc.faults(), "");
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
