// The scripted ODBC driver's array, data-at-execution, rowset and piecewise-read answers
// against a real driver: the same ODBC calls run through the driver manager on psqlODBC
// (the PostgreSQL test bed) and on the scripted driver, and what the caller observes
// must be the same.
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "pq.h"
#include "vyr/odbc/scripted.h"

namespace {

namespace pgt = vyr::pg::testing;

// What a caller of the driver sees.
struct Observed {
  std::vector<std::string> asked;  // per SQLParamData asking: "row <r>"
  SQLULEN processed = 0;
  std::vector<std::string> pieces;  // per SQLGetData: "<rc>/<indicator>/<bytes>"
  std::vector<SQLULEN> rowsets;     // rows fetched per SQLFetch
  std::vector<std::string> ids;     // ids of the rowsets, in order
  std::string failure;
};

std::string rc_name(SQLRETURN rc) {
  switch (rc) {
    case SQL_SUCCESS: return "ok";
    case SQL_SUCCESS_WITH_INFO: return "more";
    case SQL_NO_DATA: return "end";
    case SQL_NEED_DATA: return "need";
    default: return "error" + std::to_string(rc);
  }
}

std::string diagnostic(SQLSMALLINT type, SQLHANDLE h) {
  SQLCHAR state[6] = {}, message[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRecA(type, h, 1, state, &native, message, sizeof message, &length);
  return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(message);
}

SQLRETURN run(SQLHSTMT st, const char* sql) {
  SQLRETURN rc = SQLPrepareA(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS);
  return SQL_SUCCEEDED(rc) ? SQLExecute(st) : rc;
}

const char* const kInsert = "INSERT INTO calibration (id, doc) VALUES (?, ?)";
const char* const kReadDoc = "SELECT doc FROM calibration WHERE id = 1";
const char* const kReadIds = "SELECT id FROM calibration ORDER BY id";
const std::string kFirstDoc = "0123456789abcdefghijKLMNO";  // 25 bytes

// The calls: three rows in one row-wise array, the long value sent at execution (NULL in
// row 2); the first long value read back in pieces of 10 bytes; five ids read in rowsets
// of two.
Observed exercise(SQLHDBC dbc) {
  Observed seen;
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st))) {
    seen.failure = "no statement";
    return seen;
  }
  struct Row {
    SQLINTEGER id;
    SQLLEN id_indicator;
    SQLPOINTER doc;
    SQLLEN doc_indicator;
  };
  const std::string docs[] = {kFirstDoc, "", "third"};
  Row rows[3] = {};
  for (int r = 0; r < 3; ++r) {
    rows[r].id = r + 1;
    rows[r].doc_indicator = r == 1 ? SQL_NULL_DATA : SQL_LEN_DATA_AT_EXEC(SQLLEN(docs[r].size()));
  }
  SQLPrepareA(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kInsert)), SQL_NTS);
  SQLSetStmtAttr(st, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0);
  SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0);
  SQLSetStmtAttr(st, SQL_ATTR_PARAMS_PROCESSED_PTR, &seen.processed, 0);
  SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &rows[0].id, 0, &rows[0].id_indicator);
  SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 100, 0, &rows[0].doc, 0,
                   &rows[0].doc_indicator);
  SQLRETURN rc = SQLExecute(st);
  while (rc == SQL_NEED_DATA) {
    SQLPOINTER token = nullptr;
    rc = SQLParamData(st, &token);
    if (rc != SQL_NEED_DATA) break;
    // The token is the bound address as given; the row being sent is the one the
    // processed-rows counter has reached.
    const auto offset = static_cast<const char*>(token) - reinterpret_cast<const char*>(&rows[0].doc);
    const long row = long(seen.processed) - 1;
    seen.asked.push_back("row " + std::to_string(row) + " token " + std::to_string(offset));
    if (row < 0 || row > 2) break;
    const std::string& v = docs[row];
    // in two puts, as a caller sends a long value
    const size_t half = v.size() / 2;
    SQLPutData(st, const_cast<char*>(v.data()), SQLLEN(half));
    SQLPutData(st, const_cast<char*>(v.data() + half), SQLLEN(v.size() - half));
  }
  if (!SQL_SUCCEEDED(rc)) {
    seen.failure = "array insert: " + rc_name(rc) + " " + diagnostic(SQL_HANDLE_STMT, st);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return seen;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);

  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  rc = run(st, kReadDoc);
  if (SQL_SUCCEEDED(rc)) rc = SQLFetch(st);
  for (int call = 0; SQL_SUCCEEDED(rc) && call < 6; ++call) {
    char piece[10];
    SQLLEN indicator = 0;
    rc = SQLGetData(st, 1, SQL_C_BINARY, piece, sizeof piece, &indicator);
    const SQLLEN bytes = rc == SQL_SUCCESS_WITH_INFO ? SQLLEN(sizeof piece) : rc == SQL_SUCCESS ? indicator : 0;
    seen.pieces.push_back(rc_name(rc) + "/" + (rc == SQL_NO_DATA ? "-" : std::to_string(indicator)) + "/" +
                          (bytes > 0 ? std::string(piece, size_t(bytes)) : ""));
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);

  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  SQLINTEGER ids[2] = {};
  SQLLEN indicators[2] = {};
  SQLULEN fetched = 0;
  SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(2), 0);
  SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  rc = run(st, kReadIds);
  SQLBindCol(st, 1, SQL_C_SLONG, ids, sizeof(SQLINTEGER), indicators);
  while (SQL_SUCCEEDED(rc)) {
    rc = SQLFetch(st);
    if (!SQL_SUCCEEDED(rc)) break;
    seen.rowsets.push_back(fetched);
    for (SQLULEN i = 0; i < fetched; ++i) seen.ids.push_back(std::to_string(ids[i]));
  }
  if (rc != SQL_NO_DATA) seen.failure = "rowsets: " + rc_name(rc) + " " + diagnostic(SQL_HANDLE_STMT, st);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return seen;
}

struct Connection {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  std::string why;
  explicit Connection(const std::string& text) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLRETURN rc = SQLDriverConnectA(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                                     SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) why = "connect: " + diagnostic(SQL_HANDLE_DBC, dbc);
  }
  ~Connection() {
    if (why.empty()) SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
};

// The psqlODBC run, with the table made and two more ids added for the rowsets.
Observed on_psqlodbc(std::string* skip) {
  struct stat st;
  if (stat(VYR_PSQLODBC_DRIVER, &st) != 0) {
    *skip = "psqlODBC (Debian odbc-postgresql) is not installed: scripts/deps";
    return {};
  }
  if (!pgt::ensure_process_database()) {
    *skip = "no database of this process on the test bed";
    return {};
  }
  const char* host = std::getenv("PGHOST");
  const char* port = std::getenv("PGPORT");
  Connection c(std::string("Driver=") + VYR_PSQLODBC_DRIVER + ";Servername=" + (host ? host : "localhost") +
               ";Port=" + (port ? port : "5432") + ";Database=" + std::getenv("PGDATABASE") + ";UID=editor1;PWD={" +
               pgt::role_password("editor1") + "};ByteaAsLongVarBinary=1;Protocol=7.4-2");
  Observed seen;
  if (!c.why.empty()) {
    seen.failure = c.why;
    return seen;
  }
  SQLHSTMT h = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &h);
  run(h, "DROP TABLE IF EXISTS calibration");
  SQLFreeStmt(h, SQL_CLOSE);
  SQLRETURN rc = run(h, "CREATE TABLE calibration (id integer, doc bytea)");
  if (SQL_SUCCEEDED(rc)) rc = run(h, "INSERT INTO calibration (id) VALUES (4), (5)");
  if (!SQL_SUCCEEDED(rc)) seen.failure = "set-up: " + diagnostic(SQL_HANDLE_STMT, h);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  if (!seen.failure.empty()) return seen;
  seen = exercise(c.dbc);
  SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &h);
  run(h, "DROP TABLE calibration");
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  return seen;
}

std::string scripted_dir() {
  char tmpl[] = "/tmp/vyrcal_XXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? d : "/tmp";
}

TEST(OdbcCalibration, ScriptedDriverAnswersArraysAndPiecesAsPsqlodbc) {
  // The scripted driver's ini folder first: the driver manager keeps the folder it read
  // first in a process.
  const std::string dir = scripted_dir();
  vyr::odbc::ScriptedOdbc odbc(dir);
  ASSERT_TRUE(odbc.ok()) << odbc.why();
  std::string skip;
  const Observed real = on_psqlodbc(&skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_EQ(real.failure, "");
  odbc.expect(kInsert);
  // Each row of the parameter array, its long value sent in pieces at execution.
  odbc.binds({"1", kFirstDoc});
  odbc.binds({"2", "<null>"});
  odbc.binds({"3", "third"});
  odbc.expect(kReadDoc);
  odbc.column("doc", SQL_LONGVARBINARY, 0, 0, true);
  odbc.row({kFirstDoc.c_str()});
  odbc.expect(kReadIds);
  odbc.column("id", SQL_INTEGER, 10, 0, true);
  for (const char* id : {"1", "2", "3", "4", "5"}) odbc.row({id});
  Observed scripted;
  {
    Connection c("DRIVER=VyrScripted");
    ASSERT_EQ(c.why, "");
    scripted = exercise(c.dbc);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  ASSERT_EQ(scripted.failure, "");
  EXPECT_EQ(odbc.faults(), "");

  // the rows asked for, in order; the NULL row is not asked for
  EXPECT_EQ(real.asked, (std::vector<std::string>{"row 0 token 0", "row 2 token 0"}));
  EXPECT_EQ(scripted.asked, real.asked);
  EXPECT_EQ(real.processed, 3u);
  EXPECT_EQ(scripted.processed, real.processed);
  // what the scripted driver received is what the real one stored
  EXPECT_NE(odbc.params_log().find("1=1;2=" + kFirstDoc + ";\n1=2;2=<null>;\n1=3;2=third;\n"), std::string::npos)
      << odbc.params_log();
  EXPECT_EQ(scripted.pieces, real.pieces);
  EXPECT_EQ(real.pieces.front(), "more/25/0123456789");
  EXPECT_EQ(scripted.rowsets, real.rowsets);
  EXPECT_EQ(real.rowsets, (std::vector<SQLULEN>{2, 2, 1}));
  EXPECT_EQ(scripted.ids, real.ids);
}

}  // namespace
