// The scripted driver answering from the bed's model of the DBMS (Teradata's dialect):
// statements the model cannot read and markers left unbound stay the driver's faults; a
// binding statement is answered by the values bound, row by row of a parameter array;
// the DBMS's refusals come back with their SQLSTATEs; a procedure runs as what it does.
#include <sql.h>
#include <sqlext.h>

#include <regex>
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

// A snapshot taken once gives every later start the same database: a user's tables and
// rows, and the session's temporary tables, views and indexes made after the catalogue's
// own, with their rows; what came after the snapshot is gone.
TEST_F(TdModel, ARestoredSnapshotHoldsWhatItTookAndNothingSince) {
  ASSERT_EQ("", model_.run("CREATE TABLE editor1.roads (code INTEGER PRIMARY KEY, descr VARCHAR(20)); "
                           "INSERT INTO editor1.roads VALUES (1, 'lane'), (2, 'way')",
                           ""));
  ASSERT_EQ("", model_.run("CREATE TEMP TABLE kept (name VARCHAR(20) COLLATE NOCASE); INSERT INTO kept VALUES ('Mark'); "
                           "CREATE INDEX temp.kept_name ON kept (name); "
                           "CREATE TEMP VIEW kept_roads AS SELECT code FROM editor1.roads",
                           ""));
  vyr::testing::SqlModel::Snapshot taken;
  ASSERT_EQ("", model_.snapshot(&taken));
  ASSERT_EQ("", model_.run("INSERT INTO editor1.roads VALUES (3, 'late'); DELETE FROM kept; "
                           "CREATE TABLE editor1.after (x INTEGER)",
                           ""));
  for (int again = 0; again < 2; ++again) {
    ASSERT_EQ("", model_.restore(taken)) << "restore " << again;
    EXPECT_EQ("1:lane,2:way", model_.run("SELECT group_concat(code || ':' || descr, ',') FROM editor1.roads", ""));
    EXPECT_EQ("1", model_.run("SELECT count(*) FROM kept WHERE name = 'mark'", "")) << "its rows and collation";
    EXPECT_EQ("2", model_.run("SELECT count(*) FROM kept_roads", ""));
    EXPECT_EQ("1", model_.run("SELECT count(*) FROM temp.sqlite_master WHERE name = 'kept_name'", ""));
    EXPECT_EQ("0", model_.run("SELECT count(*) FROM editor1.sqlite_master WHERE name = 'after'", ""));
    // The key still holds on the restored table.
    EXPECT_NE("", model_.run("INSERT INTO editor1.roads VALUES (1, 'twice')", ""));
    ASSERT_EQ("", model_.run("INSERT INTO editor1.roads VALUES (4, 'changed')", ""));
  }
}

// A login the driver knows connects with its own password only; a user it does not
// know connects with any, as before.
TEST_F(TdModel, AKnownLoginWithAnotherPasswordIsRefused) {
  odbc_.login("surveyor", "right", "28000", 8017, "The UserId, Password or Account is invalid.");
  auto connect = [&](const char* text) {
    SQLHDBC dbc = nullptr;
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc);
    const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)), SQL_NTS,
                                          nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    std::string out = "ok";
    if (!SQL_SUCCEEDED(rc)) {
      SQLCHAR state[6] = {};
      SQLINTEGER native = 0;
      SQLSMALLINT n = 0;
      SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, nullptr, 0, &n);
      out = std::string(reinterpret_cast<char*>(state)) + " " + std::to_string(native);
    } else {
      SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return out;
  };
  EXPECT_EQ("28000 8017", connect("DSN=VYRSCRIPT;UID=surveyor;PWD=wrong"));
  EXPECT_EQ("ok", connect("DSN=VYRSCRIPT;UID=surveyor;PWD=right"));
  EXPECT_EQ("ok", connect("DSN=VYRSCRIPT;UID=walker;PWD=anything"));
  // Kept over a reset, as the DBMS keeps its logins.
  odbc_.discard();
  odbc_.model(&model_);
  EXPECT_EQ("28000 8017", connect("DSN=VYRSCRIPT;UID=surveyor;PWD=wrong"));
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

// The model runs a rewrite's regular expression only on texts holding the pattern's
// required word: the word must be in every text the pattern matches, so a word taken
// from an optional part, a group, a class, an escape or a count would skip rewrites.
TEST(ModelRequiredWord, IsAWordEveryMatchHolds) {
  struct Case {
    const char* pattern;
    const char* word;
    const char* matching;  // a text the pattern matches
  };
  const Case cases[] = {
      {R"(\bUSER_NAME\(\))", "user_name", "select USER_NAME() from t"},
      {R"(\b(public\.)?geometry\s*\(\s*\w+\s*(,\s*\d+\s*)?\))", "geometry", "c geometry(Point, 4326)"},
      {R"(^\s*SELECT\s+TOP\s+(\d+)\s+([\s\S]*)$)", "select", "SELECT TOP 5 a FROM t"},
      {R"(\bN')", "n", "WHERE a = N'x'"},
      {R"(colou?r)", "colo", "a color"},                    // an optional letter ends the word before it
      {R"(ab*c)", "a", "ac"},                               // so does a letter that may be absent
      {R"(ab+c)", "ab", "abbbc"},                           // a repeated letter is there at least once
      {R"(x{2}yz)", "yz", "xxyz"},                          // a count's numbers are not the text's
      {R"([Tt]able_name)", "able_name", "Table_name"},      // a class is no letter of the word
      {R"((^|[\s(,])(##?\w+))", "", "(#t"},                 // an alternative: no word
      {R"(\x41BC)", "", "ABC"},                             // a coded escape: no word
      {R"(\s+WITH\s*\((READCOMMITTED|NOLOCK)\))", "", "t WITH (NOLOCK)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const std::string word = vyr::testing::required_word(c.pattern);
    EXPECT_EQ(c.word, word);
    ASSERT_TRUE(std::regex_search(c.matching, std::regex(c.pattern, std::regex::icase)));
    EXPECT_NE(std::string::npos, vyr::testing::lower_text(c.matching).find(word));
  }
}
