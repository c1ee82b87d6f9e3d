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
      {R"((^|[\s(,])(##?\w+))", "", "(#t"},                 // alternatives in groups alone: no word
      {R"(tab|view)", "", "a view"},                          // an alternative at the top: no word
      {R"(\x41BC)", "", "ABC"},                             // a coded escape: no word
      // an alternative inside a group leaves the words outside it required
      {R"(\s+WITH\s*\((READCOMMITTED|NOLOCK)\))", "with", "t WITH (NOLOCK)"},
      {R"(((?:\w+|\[\w+\])\.)?\[(\w+)\]\.raster_id\b)", "raster_id", "x.[t].raster_id = 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const std::string word = vyr::testing::required_word(c.pattern);
    EXPECT_EQ(c.word, word);
    ASSERT_TRUE(std::regex_search(c.matching, std::regex(c.pattern, std::regex::icase)));
    EXPECT_NE(std::string::npos, vyr::testing::lower_text(c.matching).find(word));
  }
}

// A dialect's pattern runs on PCRE2's matcher, and must read a text as the standard
// library's ECMAScript engine reads it: the same matches, and the same replacement of
// every match in ECMAScript's format ($&, $1, $`, $', $$, a group that took no part).
TEST(ModelPatterns, ReplaceAndMatchAsTheStandardEngineDoes) {
  struct Case {
    const char* pattern;
    const char* format;
    const char* text;
  };
  const Case cases[] = {
      {R"(\bTOP\s+(\d+)\b)", "LIMIT $1", "select top 5 a from t"},
      {R"((^|[^\w'])0x((?:[0-9A-Fa-f]{2})+)\b)", "$1X'$2'", "values (0x0aFF, 'a0x12', b0x34, 0x123)"},
      {R"(\[(\w+)\])", "\"$1\"", "select [a], [b c], [d] from [t]"},
      {R"(\bN'([^']*)')", "'$1'", "where a = N'x' and b = N'' and c = n'y'"},
      {R"(x*)", "-", "axxb"},                               // empty matches between the characters
      {R"(\b(\w+)\s*\+\s*'\.'\s*\+\s*(\w+)\b)", "$1 || '.' || $2", "select s + '.' + t from u"},
      {R"((a)|(b))", "[$1|$2]", "abc"},                     // a group that took no part gives nothing
      {R"(b)", "<$`|$&|$'|$$>", "abc"},
      {R"(\s+WITH\s*\((NOLOCK|READCOMMITTED)\))", "", "select a from t WITH (nolock) where b = 1"},
      {R"(colou?r(?=s))", "hue", "colors colour colours"},  // a look-ahead
      {R"(^\s*SELECT\s+TOP\s+(\d+)\s+([\s\S]*)$)", "SELECT $2 LIMIT $1", "SELECT TOP 2 a\nFROM t"},
      {R"(end$)", "END", "the end\n"},                      // $ only at the very end, as ECMAScript's
      {R"(a.b)", "-", "a\rb a\nb axb"},                     // '.' takes neither CR nor LF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const std::regex standard(c.pattern, std::regex::icase);
    const vyr::testing::TextPattern pattern(c.pattern);
    EXPECT_EQ(std::regex_replace(c.text, standard, c.format), pattern.replace(c.text, c.format));
    EXPECT_EQ(std::regex_search(c.text, standard), pattern.search(c.text));
    EXPECT_EQ(std::regex_match(c.text, standard), pattern.match(c.text));
  }
  // A pattern PCRE2 does not compile (ECMAScript's "any character" class) is read by the
  // standard engine, for searches, whole matches and replacements alike.
  const vyr::testing::TextPattern any(R"(a[^]b)");
  EXPECT_TRUE(any.search("x a\nb"));
  EXPECT_FALSE(any.match("x a\nb"));
  EXPECT_EQ("x -", any.replace("x a\nb", "-"));
  // A whole-text match is a match of all of it, not of a part.
  EXPECT_TRUE(vyr::testing::TextPattern(R"(exec\s+\w+)").match("EXEC vyr_lock"));
  EXPECT_FALSE(vyr::testing::TextPattern(R"(exec\s+\w+)").match("EXEC vyr_lock 1"));
}

// A pattern read with its case kept, as the beds' statement forms are, gives the groups,
// places, prefix and suffix std::smatch gives, and steps over a text's matches as
// std::sregex_iterator does; both with and without case.
TEST(ModelPatterns, GroupsAndMatchesAsTheStandardEngineGivesThem) {
  struct Case {
    const char* pattern;
    const char* text;
    bool ignore_case;
  };
  const Case cases[] = {
      {R"(INSERT INTO (\w+)\.(\w+) \((.*)\))", "INSERT INTO u.t (a, b)", false},
      {R"(INSERT INTO (\w+)\.(\w+) \((.*)\))", "insert into u.t (a, b)", false},  // a keyword's case counts
      {R"(INSERT INTO (\w+)\.(\w+) \((.*)\))", "insert into u.t (a, b)", true},
      {R"(DROP TABLE (\w+)(?: (PURGE))?)", "DROP TABLE t", false},                // a group that took no part
      {R"(:(\d+))", "where a = :1 and b = :22 or c = :", false},
      {R"(x*)", "axxb", false},                                                  // empty matches stepped over
      {R"((a)|b)", "abab", false},
      {R"(\bVYR\.(\w+)\b)", "select * from vyr.layers, VYR.STATES", true},
      {R"(\(([^)]*)\)$)", "f(a) g(b)\n", false},                                 // $ only at the very end
      {R"(a.b)", "a\rb a\nb axb", false},
  };
  const auto same = [](const std::smatch& want, const vyr::testing::TextMatch& got) {
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(want[i].matched, got[i].matched);
      EXPECT_EQ(want.str(i), got.str(i));
      EXPECT_EQ(want[i].length(), got[i].length());
      if (want[i].matched) EXPECT_EQ(want.position(i), got.position(i));
    }
    EXPECT_EQ(want.prefix().str(), got.prefix().str());
    EXPECT_EQ(want.suffix().str(), got.suffix().str());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.text);
    const std::string text = c.text;
    const std::regex standard = c.ignore_case ? std::regex(c.pattern, std::regex::icase) : std::regex(c.pattern);
    const vyr::testing::TextPattern pattern(
        c.pattern, c.ignore_case ? vyr::testing::TextCase::ignored : vyr::testing::TextCase::kept);
    std::smatch want;
    vyr::testing::TextMatch got;
    ASSERT_EQ(std::regex_match(text, want, standard), vyr::testing::text_match(text, got, pattern));
    same(want, got);
    ASSERT_EQ(std::regex_search(text, want, standard), vyr::testing::text_search(text, got, pattern));
    same(want, got);
    EXPECT_EQ(std::regex_replace(text, standard, "<$&>"), vyr::testing::text_replace(text, pattern, "<$&>"));
    std::sregex_iterator w(text.begin(), text.end(), standard), w_end;
    vyr::testing::TextMatches g(text.begin(), text.end(), pattern), g_end;
    for (; w != w_end && g != g_end; ++w, ++g) same(*w, *g);
    EXPECT_TRUE(w == w_end && g == g_end) << "the two give different numbers of matches";
  }
  // A match keeps its own texts: the subject may go first.
  vyr::testing::TextMatch kept;
  {
    const std::string gone = "DROP TABLE t";
    ASSERT_TRUE(vyr::testing::text_match(gone, kept, vyr::testing::TextPattern(R"(DROP TABLE (\w+))")));
  }
  EXPECT_EQ("t", kept.str(1));
  EXPECT_EQ("", kept.prefix().str());
  EXPECT_EQ("", kept.suffix().str());
  EXPECT_TRUE(kept[7].str().empty() && !kept[7].matched);  // past the last group: none
  // A search's match and the matches stepped over keep the text before and after them,
  // read only after the subject is gone and the steps went on; a copy taken before a
  // step keeps its own.
  const vyr::testing::TextPattern pair(R"((\d+) (\d+))", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch found;
  std::vector<vyr::testing::TextMatch> stepped;
  std::vector<std::string> read_at_step;  // each step's suffix, read before the next step
  {
    const std::string gone = "POLYGON ((1 2, 30 4, 5 60, 1 2))";
    ASSERT_TRUE(vyr::testing::text_search(gone, found, pair));
    for (vyr::testing::TextMatches it(gone.begin(), gone.end(), pair), end; it != end; it++) {
      read_at_step.push_back(it->suffix().str());
      stepped.push_back(*it);
    }
  }
  EXPECT_EQ("POLYGON ((", found.prefix().str());
  EXPECT_EQ(", 30 4, 5 60, 1 2))", found.suffix().str());
  const struct {
    const char *prefix, *suffix;
  } steps[] = {{"POLYGON ((", ", 30 4, 5 60, 1 2))"}, {", ", ", 5 60, 1 2))"}, {", ", ", 1 2))"}, {", ", "))"}};
  ASSERT_EQ(std::size(steps), stepped.size());
  for (size_t i = 0; i < stepped.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(steps[i].prefix, stepped[i].prefix().str());
    EXPECT_EQ(steps[i].suffix, stepped[i].suffix().str());
    EXPECT_EQ(steps[i].suffix, read_at_step[i]);
  }
  // A failed search leaves no match behind, its texts before and after none either.
  EXPECT_FALSE(vyr::testing::text_search("no numbers", found, pair));
  EXPECT_TRUE(found.empty());
  EXPECT_FALSE(found.prefix().matched);
  EXPECT_FALSE(found.suffix().matched);
}

// The model sets long literals aside while its rewrites run (a tile's bytes, a long
// text): each comes back as it was, where the rewrites left its place, in every copy a
// rewrite made of it; short literals and the statement's words are rewritten as before.
TEST(ModelRewrites, LongLiteralsComeBackAsTheyWere) {
  vyr::testing::SqlDialect d;
  d.rewrites = {{R"((^|[^\w'])0x((?:[0-9A-Fa-f]{2})+)\b)", "$1X'$2'"},
                {R"(\bN'([^']*)')", "'$1'"},
                {R"(\bDUP\(('[^']*')\))", "$1 || $1"},
                {R"(\bxx\b)", "yy"}};
  vyr::testing::SqlModel model(d);
  const std::string hex(400, 'a'), text = "it's xx " + std::string(80, 'b') + " xx";
  const std::string quoted = "'it''s xx " + std::string(80, 'b') + " xx'";
  struct Case {
    std::string sql, expected;
  };
  const Case cases[] = {
      {"insert into t values (1, 0x" + hex + ", xx)", "insert into t values (1, X'" + hex + "', yy)"},
      {"insert into t values (0x0102, xx)", "insert into t values (X'0102', yy)"},
      {"select N" + quoted + ", xx", "select " + quoted + ", yy"},
      {"select DUP(" + quoted + ")", "select " + quoted + " || " + quoted},
      {"select 'xx', xx", "select 'yy', yy"},  // a short literal is the rewrites' to read, as before
      {"select 'not closed " + std::string(60, 'c'), "select 'not closed " + std::string(60, 'c')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql.substr(0, 60));
    EXPECT_EQ(c.expected, model.rewritten(c.sql));
  }
}

// The model keeps each schema in a database of its own; a view still reads the tables of
// other schemas, as a DBMS's view does: live (rows written after the view was made are
// read), with their columns' collations, after a snapshot is restored, and over the
// columns its source has when the view is made. Literals keep their text; a view of a
// table no schema holds is refused as naming no table.
TEST(ModelSchemas, AViewReadsTheTablesOfOtherSchemas) {
  vyr::testing::SqlDialect d;
  d.schemas = {"vyr", "editor1", "editor2"};
  vyr::testing::SqlModel model(d);
  ASSERT_EQ("", model.reset());
  for (const char* sql : {"CREATE TABLE vyr.states (state_id INT, name VARCHAR(8) COLLATE NOCASE)",
                          "INSERT INTO vyr.states VALUES (0, 'DEFAULT'), (1, 'other')",
                          "CREATE TABLE editor1.parcels (id INT, state_id INT)",
                          "INSERT INTO editor1.parcels VALUES (1, 0), (2, 1), (3, 0)",
                          "CREATE VIEW editor1.v AS SELECT p.id, 'vyr.states' AS label FROM editor1.parcels p JOIN "
                          "vyr.states s ON s.state_id = p.state_id WHERE s.name = 'default'"})
    ASSERT_EQ("", model.run(sql, "")) << sql;
  EXPECT_EQ("1,3", model.run("SELECT group_concat(id) FROM (SELECT id FROM editor1.v ORDER BY id)", ""));
  EXPECT_EQ("vyr.states", model.run("SELECT DISTINCT label FROM editor1.v", ""));
  ASSERT_EQ("", model.run("UPDATE vyr.states SET name = 'Default' WHERE state_id = 1", ""));
  EXPECT_EQ("1,2,3", model.run("SELECT group_concat(id) FROM (SELECT id FROM editor1.v ORDER BY id)", ""));
  vyr::testing::SqlModel::Snapshot taken;
  ASSERT_EQ("", model.snapshot(&taken));
  ASSERT_EQ("", model.restore(taken));
  EXPECT_EQ("3", model.run("SELECT count(*) FROM editor1.v", "")) << "after a restore";
  // Only the user's own table is listed in its schema.
  EXPECT_EQ("parcels", model.run("SELECT group_concat(name) FROM editor1.sqlite_master WHERE type = 'table' AND name "
                                 "NOT LIKE 'vyr!_model!_%' ESCAPE '!'",
                                 ""));
  // A column the source gained is read by the next view made over it.
  ASSERT_EQ("", model.run("ALTER TABLE vyr.states ADD COLUMN note VARCHAR(8)", ""));
  ASSERT_EQ("", model.run("UPDATE vyr.states SET note = 'n' || state_id", ""));
  ASSERT_EQ("", model.run("CREATE VIEW editor1.notes AS SELECT note FROM vyr.states", ""));
  EXPECT_EQ("n0,n1", model.run("SELECT group_concat(note) FROM (SELECT note FROM editor1.notes ORDER BY note)", ""));
  EXPECT_EQ("3", model.run("SELECT count(*) FROM editor1.v", "")) << "the first view, its proxy made again";
  ASSERT_EQ("", model.run("CREATE VIEW editor2.mine AS SELECT id FROM editor1.parcels WHERE id > 1", ""));
  EXPECT_EQ("2", model.run("SELECT count(*) FROM editor2.mine", ""));
  const std::string missing = model.run("CREATE VIEW editor1.w AS SELECT * FROM vyr.nosuch", "");
  EXPECT_EQ("ERROR: no such table: vyr.nosuch", missing);
  EXPECT_EQ("ERROR: no such table: editor1.w", model.run("SELECT * FROM editor1.w", ""));
}
