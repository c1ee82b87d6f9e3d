// The scripted driver answering from the bed's model of the DBMS (Teradata's dialect):
// statements the model cannot read and markers left unbound stay the driver's faults; a
// binding statement is answered by the values bound, row by row of a parameter array;
// the DBMS's refusals come back with their SQLSTATEs; a procedure runs as what it does.
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "../td_scripted.h"
#include "../test_bed/td_bed_session.h"
#include "vyr/testing/sql_model.h"

namespace {

class TdModel : public tdtest::Scripted {
 protected:
  void SetUp() override {
    tdtest::Scripted::SetUp();
    ASSERT_EQ("", model_.reset());
    odbc_.model(&model_);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)));
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_)));
    SQLCHAR in[] = "DSN=VYRSCRIPT;UID=editor1;PWD=secret";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, in, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
  }
  void TearDown() override {
    if (dbc_) {
      SQLDisconnect(dbc_);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
    tdtest::Scripted::TearDown();
  }
  // One text run at once: "" when it succeeded, else its SQLSTATE.
  std::string run(const std::string& sql) {
    SQLHSTMT st = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
    const SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    const std::string out = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA ? "" : state(st);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return out;
  }
  static std::string state(SQLHSTMT st) {
    SQLCHAR s[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT n = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, st, 1, s, &native, nullptr, 0, &n);
    return reinterpret_cast<char*>(s);
  }
  // The faults so far, the driver's record of them cleared (the model stays set); the
  // caller asserts them.
  std::string take_faults() {
    const std::string f = odbc_.faults();
    odbc_.discard();
    odbc_.model(&model_);
    return f;
  }

  vyr::testing::SqlModel model_{tdbed::dialect()};
  SQLHENV env_ = nullptr;
  SQLHDBC dbc_ = nullptr;
};

TEST_F(TdModel, AStatementTheModelCannotReadIsAFaultOfTheCase) {
  for (const char* text : {"SELEKT 1", "SELECT nosuchfunction(1)", "SELECT 1; SELECT 2"}) {
    EXPECT_EQ("HY000", run(text)) << text;
    const std::string f = take_faults();
    EXPECT_NE(std::string::npos, f.find("unexpected statement (the model: ")) << f;
    EXPECT_NE(std::string::npos, f.find(text)) << f;
  }
}

TEST_F(TdModel, RowsOfAParameterArrayAreTheValuesBound) {
  ASSERT_EQ("", run("CREATE MULTISET TABLE EDITOR1.ROADS (CODE INTEGER NOT NULL, DESCR VARCHAR(20))"));
  SQLHSTMT st = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
  SQLCHAR sql[] = "INSERT INTO EDITOR1.ROADS (CODE, DESCR) VALUES (?, ?)";
  ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(st, sql, SQL_NTS)));
  SQLINTEGER codes[3] = {7, 8, 9};
  SQLCHAR names[3][8] = {"lane", "", "way"};
  SQLLEN code_ind[3] = {4, 4, 4}, name_ind[3] = {SQL_NTS, SQL_NULL_DATA, SQL_NTS};
  SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0);
  SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, codes, 0, code_ind);
  SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, names, 8, name_ind);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(st)));
  SQLLEN rows = 0;
  SQLRowCount(st, &rows);
  EXPECT_EQ(3, rows);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  EXPECT_EQ("7:lane,8:-,9:way",
            model_.run("SELECT group_concat(code || ':' || coalesce(descr, '-'), ',') FROM editor1.roads", ""));
  // A marker left unbound is still the driver's fault.
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(st, sql, SQL_NTS)));
  SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, codes, 0, code_ind);
  SQLExecute(st);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  EXPECT_NE(std::string::npos, take_faults().find("marker 2 left unbound"));
}

TEST_F(TdModel, TheDbmsRefusalsComeWithTheirStates) {
  ASSERT_EQ("", run("CREATE MULTISET TABLE EDITOR1.ROADS (CODE INTEGER NOT NULL, DESCR VARCHAR(20))"));
  struct Case {
    const char* sql;
    const char* state;
  } cases[] = {
      {"SELECT code FROM editor1.nosuch", "42S02"},
      {"SELECT nosuch FROM editor1.roads", "42S22"},
      {"CREATE MULTISET TABLE EDITOR1.ROADS (CODE INTEGER)", "42S01"},
      {"INSERT INTO EDITOR1.ROADS (CODE, DESCR) VALUES (NULL, 'x')", "23000"},
      {"SELECT code FROM editor1.roads", ""},
  };
  for (const Case& k : cases) EXPECT_EQ(k.state, run(k.sql)) << k.sql;
}

TEST_F(TdModel, TheSessionAndTheCatalogueProceduresRunAsTheDbmsRunsThem) {
  SQLHSTMT st = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
  SQLCHAR user_sql[] = "SELECT CURRENT_USER";
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(st, user_sql, SQL_NTS)));
  ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(st)));
  SQLCHAR user[32] = {};
  SQLGetData(st, 1, SQL_C_CHAR, user, sizeof user, nullptr);
  EXPECT_STREQ("editor1", reinterpret_cast<char*>(user));
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  // The column registered by the catalogue's procedure, its message an output marker.
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
  SQLCHAR call[] = "CALL SYSSPATIAL.AddGeometryColumn ('',?,?,?,?,?,0,0,0,0,?) ";
  ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(st, call, SQL_NTS)));
  SQLCHAR owner[] = "EDITOR1", table[] = "ROADS", column[] = "SHAPE", type[] = "ST_Geometry";
  SQLINTEGER srid = 4326;
  SQLWCHAR message[64] = {};
  SQLLEN nts = SQL_NTS, message_ind = 0;
  SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 32, 0, owner, 0, &nts);
  SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 32, 0, table, 0, &nts);
  SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 32, 0, column, 0, &nts);
  SQLBindParameter(st, 4, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &srid, 0, nullptr);
  SQLBindParameter(st, 5, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 32, 0, type, 0, &nts);
  SQLBindParameter(st, 6, SQL_PARAM_OUTPUT, SQL_C_WCHAR, SQL_VARCHAR, 64, 0, message, sizeof message, &message_ind);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(st)));
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  EXPECT_EQ("EDITOR1.ROADS.SHAPE:4326",
            model_.run("SELECT f_table_schema || '.' || f_table_name || '.' || f_geometry_column || ':' || srid "
                       "FROM SYSSPATIAL.GEOMETRY_COLUMNS",
                       ""));
}

}  // namespace
