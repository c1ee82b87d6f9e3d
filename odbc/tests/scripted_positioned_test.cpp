// The scripted driver's positioned updates on a model's rows: an UPDATE ... WHERE
// CURRENT OF a cursor reaches the row the connection's open cursor of that name (a select
// FOR UPDATE) fetched last, by the key the model gave that row when the cursor opened;
// no such cursor, or one on no row, is refused as the DBMS refuses it.
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vyr/odbc/scripted.h"

namespace {

// A model of one table of three rows that records the positioned updates it is asked
// for: each as "<key>=<value>".
class RowsModel final : public vyr::odbc::ScriptedModel {
 public:
  vyr::odbc::ScriptedAnswer prepare(const std::string& sql) override {
    vyr::odbc::ScriptedAnswer a;
    a.known = true;
    if (sql.rfind("SELECT", 0) == 0) a.columns.push_back({"ID", SQL_INTEGER, 10, 0, false, ""});
    return a;
  }
  vyr::odbc::ScriptedAnswer execute(const std::string& sql, const std::vector<vyr::odbc::ScriptedValue>&,
                                    const std::string&) override {
    vyr::odbc::ScriptedAnswer a;
    a.known = true;
    if (sql.rfind("SELECT", 0) == 0) {
      a.columns.push_back({"ID", SQL_INTEGER, 10, 0, false, ""});
      a.rows = {{"7"}, {"8"}, {"9"}};
    }
    return a;
  }
  std::vector<std::string> row_keys(const std::string&, const std::vector<vyr::odbc::ScriptedValue>&) override {
    return {"k7", "k8", "k9"};
  }
  vyr::odbc::ScriptedAnswer update_current(const std::string&, const std::vector<vyr::odbc::ScriptedValue>& values,
                                           const std::string& key, const std::string&) override {
    updates += (updates.empty() ? "" : ",") + key + "=" + (values.empty() ? "" : values[0].bytes);
    vyr::odbc::ScriptedAnswer a;
    a.known = true;
    a.row_count = 1;
    return a;
  }
  std::string updates;
};

SQLRETURN run(SQLHSTMT h, const char* sql) {
  return SQLExecDirectA(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS);
}

// The SQLSTATE of a statement's first diagnostic, "" for none.
std::string state_of(SQLHSTMT h) {
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR text[256] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagRecA(SQL_HANDLE_STMT, h, 1, state, &native, text, sizeof text, &length))) return "";
  return reinterpret_cast<char*>(state);
}

TEST(ScriptedPositioned, AnUpdateWhereCurrentOfReachesTheRowTheNamedCursorFetched) {
  char tmpl[] = "/tmp/vyrpos_XXXXXX";
  const char* made = mkdtemp(tmpl);
  ASSERT_NE(made, nullptr);
  const std::string dir = made;
  vyr::odbc::ScriptedOdbc odbc(dir);
  ASSERT_TRUE(odbc.ok()) << odbc.why();
  RowsModel model;
  odbc.model(&model);
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnectA(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>("DRIVER=VyrScripted")),
                                              SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
  SQLHSTMT rows = SQL_NULL_HSTMT, update = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &rows);
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &update);
  SQLBIGINT value = 0;
  SQLLEN indicator = 0;
  auto positioned = [&](const char* cursor, SQLBIGINT v) {
    const std::string sql = std::string("UPDATE T SET ID = ? WHERE CURRENT OF ") + cursor;
    if (!SQL_SUCCEEDED(SQLPrepareA(update, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS)))
      return std::string("not prepared");
    value = v;
    SQLBindParameter(update, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &value, sizeof value, &indicator);
    return SQL_SUCCEEDED(SQLExecute(update)) ? std::string("ok") : state_of(update);
  };

  ASSERT_TRUE(SQL_SUCCEEDED(run(rows, "SELECT ID FROM T FOR UPDATE")));
  EXPECT_EQ(positioned("SQLCUR1", 1), "24504") << "no row fetched yet";
  ASSERT_EQ(SQLFetch(rows), SQL_SUCCESS);
  EXPECT_EQ(positioned("SQLCUR1", 1), "ok");
  EXPECT_EQ(positioned("sqlcur1", 2), "ok") << "the cursor's name is an ordinary identifier";
  ASSERT_EQ(SQLFetch(rows), SQL_SUCCESS);
  EXPECT_EQ(positioned("SQLCUR1", 3), "ok");
  EXPECT_EQ(positioned("OTHER", 4), "34000") << "no open cursor of that name";
  ASSERT_EQ(SQLFetch(rows), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(rows), SQL_NO_DATA);
  EXPECT_EQ(positioned("SQLCUR1", 5), "24504") << "past the last row";
  EXPECT_EQ(model.updates, "k7=1,k7=2,k8=3");
  // A closed cursor, and one of a select the DBMS may not update through, are no cursor
  // to update.
  SQLFreeStmt(rows, SQL_CLOSE);
  EXPECT_EQ(positioned("SQLCUR1", 6), "34000");
  ASSERT_TRUE(SQL_SUCCEEDED(run(rows, "SELECT ID FROM T")));
  ASSERT_EQ(SQLFetch(rows), SQL_SUCCESS);
  EXPECT_EQ(positioned("SQLCUR1", 7), "34000");
  EXPECT_EQ(model.updates, "k7=1,k7=2,k8=3");
  EXPECT_EQ(odbc.faults(), "");

  // The clauses as the DBMS reads them: words in any case, any white space between them,
  // white space after the cursor's name; a look-alike is an ordinary statement.
  struct Spelling {
    const char* select;
    const char* update;
    const char* outcome;  // the row's update, the refusal's SQLSTATE, or "plain": an ordinary update
  };
  const Spelling spellings[] = {
      {"SELECT id from t for update", "update t set id = ? where current of sqlcur1", "k7=10"},
      {"SELECT ID FROM T\tFOR\n  UPDATE OF ID", "UPDATE T SET ID = ?\nWHERE\tCURRENT  OF\r\nSQLCUR1 \n", "k7=10"},
      {"SELECT ID FROM T For Update", "UPDATE T SET ID = ? Where Current Of _c1x", "34000"},  // no cursor _c1x
      {"SELECT ID FROM T FOR UPDATE", "UPDATE T SET ID = ? WHERE CURRENT OF 1SQLCUR", "plain"},
      {"SELECT ID FROM T FOR UPDATE", "UPDATE T SET ID = ? XWHERE CURRENT OF SQLCUR1", "plain"},
      {"SELECT ID FROM T FOR UPDATE", "UPDATE T SET ID = ? WHERE CURRENT OFSQLCUR1", "plain"},
      {"SELECT ID FROM T FOR UPDATE", "UPDATE T SET ID = ? WHERE CURRENT OF SQLCUR1 X", "plain"},
      {"SELECT ID FROM T FORUPDATE", "UPDATE T SET ID = ? WHERE CURRENT OF SQLCUR1", "34000"},
      {"SELECT ID FROM T FOR UPDATED", "UPDATE T SET ID = ? WHERE CURRENT OF SQLCUR1", "34000"},
      {"SELECT ID FROM T XFOR UPDATE", "UPDATE T SET ID = ? WHERE CURRENT OF SQLCUR1", "34000"},
  };
  for (const Spelling& k : spellings) {
    SCOPED_TRACE(std::string(k.select) + " / " + k.update);
    model.updates.clear();
    SQLFreeStmt(rows, SQL_CLOSE);
    ASSERT_TRUE(SQL_SUCCEEDED(run(rows, k.select)));
    ASSERT_EQ(SQLFetch(rows), SQL_SUCCESS);
    std::string outcome = "not prepared";
    if (SQL_SUCCEEDED(SQLPrepareA(update, reinterpret_cast<SQLCHAR*>(const_cast<char*>(k.update)), SQL_NTS))) {
      value = 10;
      SQLBindParameter(update, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &value, sizeof value, &indicator);
      outcome = !SQL_SUCCEEDED(SQLExecute(update)) ? state_of(update) : model.updates.empty() ? "plain" : model.updates;
    }
    EXPECT_EQ(outcome, k.outcome);
  }
  EXPECT_EQ(odbc.faults(), "");

  SQLFreeHandle(SQL_HANDLE_STMT, update);
  SQLFreeHandle(SQL_HANDLE_STMT, rows);
  odbc.model(nullptr);
  odbc.discard();
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
