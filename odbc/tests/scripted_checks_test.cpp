// The scripted driver's checks of what a test leaves unchecked: the values a statement
// binds against those its script entry names, and a reset that would drop faults or
// expectations never used.
#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "vyr/odbc/scripted.h"

namespace {

class ScriptedChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vyrchecks_XXXXXX";
    const char* made = mkdtemp(tmpl);
    ASSERT_NE(made, nullptr);
    dir_ = made;
    odbc_ = new vyr::odbc::ScriptedOdbc(dir_, {}, true);
    ASSERT_TRUE(odbc_->ok()) << odbc_->why();
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnectA(dbc_, nullptr,
                                                reinterpret_cast<SQLCHAR*>(const_cast<char*>("DRIVER=VyrScripted")),
                                                SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
  }
  void TearDown() override {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
    odbc_->discard();  // each case asserted what it meant to leave
    delete odbc_;
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // Runs `sql` once for each value, the value bound to its one marker.
  void run(const char* sql, const std::vector<int>& values) {
    SQLHSTMT h = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h);
    SQLPrepareA(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS);
    SQLINTEGER v = 0;
    SQLLEN ind = 0;
    SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &v, 0, &ind);
    for (int value : values) {
      v = value;
      SQLExecute(h);
      SQLFreeStmt(h, SQL_CLOSE);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }

  std::string dir_;
  vyr::odbc::ScriptedOdbc* odbc_ = nullptr;
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
};

TEST_F(ScriptedChecks, BoundValuesAreHeldToThoseTheEntryNames) {
  const int now = int(std::time(nullptr));
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> named;  // per execution
    std::vector<int> bound;
    const char* fault;  // null: clean
  };
  const Case cases[] = {
      {"named and bound", {{"7"}, {"8"}}, {7, 8}, nullptr},
      {"no values named", {}, {7}, "statement binds values its script entry does not name: DELETE FROM t WHERE a = ?\n  bound: 1=7;"},
      {"other values", {{"7"}}, {9}, "statement bound other values: DELETE FROM t WHERE a = ?\n  expected: 1=7;\n  bound:    1=9;"},
      {"bound more often", {{"7"}}, {7, 7}, "statement bound more often than its script entry names"},
      {"never bound", {{"7"}, {"8"}}, {7}, "values never bound: DELETE FROM t WHERE a = ?\n  expected: 1=8;"},
      // A stamp of the clock: the time now, not a stale or made-up one.
      {"the clock's time", {{"<now>"}}, {now}, nullptr},
      {"an hour ago", {{"<now>"}}, {now - 3600}, "statement bound other values: DELETE FROM t WHERE a = ?\n  expected: 1=<now>;"},
      {"no time", {{"<now>"}}, {0}, "statement bound other values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    odbc_->discard();  // the case before asserted its faults
    odbc_->expect("DELETE FROM t WHERE a = ?");
    for (const auto& values : c.named) odbc_->binds(values);
    run("DELETE FROM t WHERE a = ?", c.bound);
    if (c.fault)
      EXPECT_NE(odbc_->faults().find(c.fault), std::string::npos) << odbc_->faults();
    else
      EXPECT_EQ(odbc_->faults(), "");
  }
}

// A text read into an integer, bound or by SQLGetData: one that reads as a number is
// converted (its fraction cut, blanks around it left out), any other refused (22018), as
// a DBMS's driver refuses it.
TEST_F(ScriptedChecks, ATextReadIntoAnIntegerMustReadAsANumber) {
  struct Case {
    const char* text;
    bool converts;
    SQLBIGINT value;
  };
  for (const Case& c : {Case{"42", true, 42}, Case{" 7 ", true, 7}, Case{"3.9", true, 3}, Case{"-5", true, -5},
                        Case{"e", false, 0}, Case{"", false, 0}, Case{"12ab", false, 0}}) {
    for (bool bound : {true, false}) {
      SCOPED_TRACE(std::string("'") + c.text + (bound ? "' bound" : "' read"));
      odbc_->expect("SELECT MAX(label) FROM t");
      odbc_->column("label", SQL_VARCHAR, 20, 0, true);
      odbc_->row({c.text});
      SQLHSTMT h = SQL_NULL_HSTMT;
      SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h);
      SQLBIGINT v = -1;
      SQLLEN ind = 0;
      if (bound) SQLBindCol(h, 1, SQL_C_SBIGINT, &v, sizeof v, &ind);
      ASSERT_TRUE(SQL_SUCCEEDED(
          SQLExecDirectA(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT MAX(label) FROM t")), SQL_NTS)));
      SQLRETURN r = SQLFetch(h);
      if (!bound && SQL_SUCCEEDED(r)) r = SQLGetData(h, 1, SQL_C_SBIGINT, &v, sizeof v, &ind);
      EXPECT_EQ(SQL_SUCCEEDED(r), c.converts);
      if (c.converts) {
        EXPECT_EQ(v, c.value);
      } else {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLGetDiagRecA(SQL_HANDLE_STMT, h, 1, state, &native, nullptr, 0, &len);
        EXPECT_STREQ(reinterpret_cast<const char*>(state), "22018");
      }
      SQLFreeHandle(SQL_HANDLE_STMT, h);
      odbc_->discard();
    }
  }
}

TEST_F(ScriptedChecks, AStatementWithoutMarkersNamesNoValues) {
  odbc_->expect("DELETE FROM t");
  SQLHSTMT h = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h);
  EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirectA(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>("DELETE FROM t")), SQL_NTS)));
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  EXPECT_EQ(odbc_->faults(), "");
}

TEST_F(ScriptedChecks, AResetFailsOnWhatItWouldDrop) {
  // An expectation never used.
  odbc_->expect("SELECT 1");
  EXPECT_NONFATAL_FAILURE(odbc_->reset(), "expected statement never run: SELECT 1");
  // A statement not scripted.
  run("DELETE FROM t WHERE a = ?", {1});
  EXPECT_NONFATAL_FAILURE(odbc_->reset(), "unexpected statement: DELETE FROM t WHERE a = ?");
  // Values no entry named.
  odbc_->expect("DELETE FROM t WHERE a = ?");
  run("DELETE FROM t WHERE a = ?", {3});
  EXPECT_NONFATAL_FAILURE(odbc_->reset(), "bound: 1=3;");
  // A clean script resets quietly, and discard drops on purpose.
  odbc_->expect("DELETE FROM t WHERE a = ?");
  odbc_->binds({"4"});
  run("DELETE FROM t WHERE a = ?", {4});
  odbc_->reset();
  odbc_->expect("SELECT 1");
  odbc_->discard();
  EXPECT_EQ(odbc_->faults(), "");
}

TEST_F(ScriptedChecks, TheStatementsSeenOutliveAReset) {
  odbc_->expect("DELETE FROM t WHERE a = ?");
  odbc_->binds({"5"});
  run("DELETE FROM t WHERE a = ?", {5});
  odbc_->reset();
  EXPECT_EQ(odbc_->statements(), "");
  EXPECT_EQ(odbc_->seen_statements(), "DELETE FROM t WHERE a = ?\n");
}

}  // namespace

namespace {

// Bytes with zero bytes in them, as a shape's transfer form has: the entry names them and
// they match; values that differ after the first zero byte are a fault, and the faults
// after one that quotes such a value still reach the test.
TEST_F(ScriptedChecks, BoundBytesWithZeroBytesAreNamedWhole) {
  const std::string shape("\x01\x00\x00\x02\x00z", 6), other("\x01\x00\x00\x03\x00z", 6);
  auto run_bytes = [&](const std::string& bytes) {
    SQLHSTMT h = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h);
    SQLPrepareA(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>("INSERT INTO t (s) VALUES (?)")), SQL_NTS);
    SQLLEN length = SQLLEN(bytes.size());
    SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, bytes.size(), 0,
                     const_cast<char*>(bytes.data()), length, &length);
    SQLExecute(h);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  };
  odbc_->expect("INSERT INTO t (s) VALUES (?)");
  odbc_->binds({shape});
  run_bytes(shape);
  EXPECT_EQ(odbc_->faults(), "") << "the same bytes, zero bytes included, match";

  odbc_->expect("INSERT INTO t (s) VALUES (?)");
  odbc_->binds({shape});
  run_bytes(other);
  odbc_->expect("SELECT never_sent");
  const std::string faults = odbc_->faults();
  EXPECT_NE(faults.find("statement bound other values"), std::string::npos) << faults;
  EXPECT_NE(faults.find("expected statement never run: SELECT never_sent"), std::string::npos)
      << "a fault after the one that quotes the bytes is reported too";
}

}  // namespace
