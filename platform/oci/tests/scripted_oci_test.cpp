// The scripted Oracle client: what a test of the back-end relies on it to check and to
// answer, through the OCI calls the back-end makes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "vyr/core/wstring.h"
#include "vyr/oci/oci.h"
#include "vyr/oci/scripted.h"

namespace {

using vyr::oci::ScriptedOci;

// Widens a literal to UTF-16. Callers pass size() * 2 as the length, because the OCI calls here
// take text lengths in bytes: "svc" is 3 units and goes out as 6.
std::u16string w(const char* s) { return vyr::core::widen(s); }

// Holds one environment and one error, server, service and statement handle for a test. The OCI
// calls take no script argument, yet what a test tells `script` decides how they answer, so the
// two sides share state behind both interfaces. A test usually connects, names what it expects,
// then prepares and executes on the shared statement and reads back the faults.
class ScriptedOciTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts from an empty script before the first OCI call, so nothing named earlier can answer
    // or fault this test's calls.
    script.discard();
    // Both character sets are UTF-16, which is why the helpers hand over char16_t buffers cast to
    // OraText and count them in bytes.
    ASSERT_EQ(OCIEnvNlsCreate(&env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr, OCI_UTF16ID,
                              OCI_UTF16ID),
              OCI_SUCCESS);
    alloc(&err, OCI_HTYPE_ERROR);
    alloc(&srv, OCI_HTYPE_SERVER);
    alloc(&svc, OCI_HTYPE_SVCCTX);
    alloc(&stmt, OCI_HTYPE_STMT);
    // Taken after the fixture's own handles are allocated, so a test compares against this number
    // and need not know how many the fixture holds.
    handles_at_start = script.counts().handles;
  }
  void TearDown() override {
    // Frees the statement and the sessions before the service context and server they work
    // through, and the environment last, since the others were allocated from it.
    OCIHandleFree(stmt, OCI_HTYPE_STMT);
    for (OCISession* s : sessions) OCIHandleFree(s, OCI_HTYPE_SESSION);
    OCIHandleFree(svc, OCI_HTYPE_SVCCTX);
    OCIHandleFree(srv, OCI_HTYPE_SERVER);
    OCIHandleFree(err, OCI_HTYPE_ERROR);
    OCIHandleFree(env, OCI_HTYPE_ENV);
    // Comes last and acts as the closing check: reset() fails the test if an expectation or fault
    // is still unchecked. That is why several tests can end without looking at faults().
    script.reset();
  }
  // Returns void because ASSERT_EQ needs it. A failed allocation ends this helper and not the test
  // that called it, so the caller runs on with a null handle and a recorded failure.
  template <class H>
  void alloc(H** h, ub4 type) {
    ASSERT_EQ(OCIHandleAlloc(env, reinterpret_cast<void**>(h), type, 0, nullptr), OCI_SUCCESS);
  }
  // The widened text is a local and is gone once this returns, so nothing may rely on the caller's
  // buffer after the attribute is set.
  sword text_attr(void* h, ub4 type, const char* v, ub4 attr) {
    std::u16string t = w(v);
    return OCIAttrSet(h, type, t.data(), ub4(t.size() * 2), attr, err);
  }
  // Attaches the server and hangs it on the service context, whatever the attach answered. The
  // attach's own code is what comes back, so a test can script a failure and still go on to use
  // `svc`.
  sword attach(const char* dblink = "svc") {
    std::u16string d = w(dblink);
    sword rc = OCIServerAttach(srv, err, reinterpret_cast<const OraText*>(d.data()), sb4(d.size() * 2), OCI_DEFAULT);
    OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
    return rc;
  }
  // Begins a further session on the same service context; the newest one is what later statements
  // and script.session() refer to. A null password leaves the attribute unset, as the proxy login
  // needs, and `proxy` names the session to go through.
  sword begin(const char* user, const char* password, ub4 cred = OCI_CRED_RDBMS, OCISession* proxy = nullptr) {
    OCISession* s = nullptr;
    alloc(&s, OCI_HTYPE_SESSION);
    // Kept before the login is tried, so a refused session's handle is freed in TearDown too. The
    // index is the order of begin() calls: sessions[0] is the one connect() made.
    sessions.push_back(s);
    text_attr(s, OCI_HTYPE_SESSION, user, OCI_ATTR_USERNAME);
    if (password) text_attr(s, OCI_HTYPE_SESSION, password, OCI_ATTR_PASSWORD);
    if (proxy) OCIAttrSet(s, OCI_HTYPE_SESSION, proxy, 0, OCI_ATTR_PROXY_CREDENTIALS, err);
    return OCISessionBegin(svc, err, s, cred, OCI_DEFAULT);
  }
  // The ordinary start of a test. An ASSERT failing in here returns to the test body, which then
  // continues without a session.
  void connect() {
    ASSERT_EQ(attach(), OCI_SUCCESS);
    ASSERT_EQ(begin("vyr", "secret"), OCI_SUCCESS);
  }
  // Prepares on the one shared statement, so a new text replaces the former one and its binds have
  // to be made again. A text that neither the script, a model nor an absent object covers is
  // refused here, before any execution.
  sword prepare(const char* sql) {
    std::u16string t = w(sql);
    return OCIStmtPrepare(stmt, err, reinterpret_cast<const OraText*>(t.data()), ub4(t.size() * 2), OCI_NTV_SYNTAX,
                          OCI_DEFAULT);
  }
  // Binds a scalar, or the first element of a tightly packed array, and drops the bind handle.
  // Tests that need the handle afterwards, for skips, pieces or objects, or that bind a PL/SQL
  // table, call OCIBindByName or OCIBindByPos themselves.
  sword bind_name(const char* name, void* v, sb4 size, ub2 dty, sb2* ind = nullptr, ub2* alen = nullptr) {
    OCIBind* b = nullptr;
    std::u16string n = w(name);
    return OCIBindByName(stmt, &b, err, reinterpret_cast<const OraText*>(n.data()), sb4(n.size() * 2), v, size, dty,
                         ind, alen, nullptr, 0, nullptr, OCI_DEFAULT);
  }
  // For DML and blocks `iters` is the number of rows or runs. For a query it is the number of rows
  // fetched during the execute, so 0 leaves them all to OCIStmtFetch and 1 needs the defines in
  // place beforehand.
  sword execute(ub4 iters, ub4 mode = OCI_DEFAULT) {
    return OCIStmtExecute(svc, stmt, err, iters, 0, nullptr, nullptr, mode);
  }
  // The error handle's record: code and text.
  std::pair<int, std::string> error() {
    sb4 code = 0;
    char16_t buf[512] = {};
    // Record 1 is the first on the handle. With no record the pair is {0, ""}, so a test comparing
    // the code fails plainly. The size is passed in bytes, 1024 for the 512 units.
    if (OCIErrorGet(err, 1, nullptr, &code, reinterpret_cast<OraText*>(buf), sizeof buf, OCI_HTYPE_ERROR) !=
        OCI_SUCCESS)
      return {0, ""};
    return {code, vyr::core::narrow(buf)};
  }

  ScriptedOci script;
  OCIEnv* env = nullptr;
  OCIError* err = nullptr;
  OCIServer* srv = nullptr;
  OCISvcCtx* svc = nullptr;
  OCIStmt* stmt = nullptr;
  std::vector<OCISession*> sessions;
  // The handle count at the end of SetUp, the base for tests that watch it move.
  int handles_at_start = 0;
};

// Shows the notation used for binds throughout: name or #position, type/size, then the value. An
// SQLT_INT of 4 bytes holding 7 under :a reads ":a 3/4=7", and a NULL double at position 3 reads
// "#3 4/8=<null>".
TEST_F(ScriptedOciTest, BindsAreCheckedByNameOrPositionWithTypeSizeAndValue) {
  connect();
  script.expect("UPDATE t SET a = :a, b = :b WHERE c = :c");
  script.binds({":a 3/4=7", ":B 5/12=abc", "#3 <null>"});  // a wrong line: the fault is checked below
  script.row_count(2);
  ASSERT_EQ(prepare("UPDATE t SET a = :a, b = :b WHERE c = :c"), OCI_SUCCESS);
  int32_t a = 7;
  std::u16string b = w("abc");
  // Pads "abc" with NULs to 6 units so the buffer really has the 12 bytes the bind states.
  // SQLT_STR ends at the first NUL, so the value still reads as abc.
  b.resize(6);
  // An indicator of -1 makes the bind NULL, and the 0 in `c` is then not shown.
  sb2 null = -1;
  double c = 0;
  ASSERT_EQ(bind_name(":a", &a, 4, SQLT_INT), OCI_SUCCESS);
  ASSERT_EQ(bind_name(":B", b.data(), 12, SQLT_STR), OCI_SUCCESS);
  OCIBind* pb = nullptr;
  ASSERT_EQ(OCIBindByPos(stmt, &pb, err, 3, &c, 8, SQLT_FLT, &null, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  // The bind mismatch does not fail the execution. It is recorded as a fault, so the back-end
  // under test runs on and the difference shows up afterwards.
  ASSERT_EQ(execute(1), OCI_SUCCESS);
  // The log has a line for the execution, with the binds in the order they were made and the names
  // spelled as the caller spelled them.
  EXPECT_EQ(script.params_log(), ":a 3/4=7; :B 5/12=abc; #3 4/8=<null>\n");
  ub4 rows = 0;
  ASSERT_EQ(OCIAttrGet(stmt, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, err), OCI_SUCCESS);
  EXPECT_EQ(rows, 2u);
  // Naming the fault is what lets the test pass; left alone it would fail in TearDown. The list
  // given to binds() is shown joined with "; ", so one call stands for one row's binds.
  script.discard({"binds of \"UPDATE t SET a = :a, b = :b WHERE c = :c\": :a 3/4=7; :B 5/12=abc; #3 4/8=<null>\n"
                  "  expected: :a 3/4=7; :B 5/12=abc; #3 <null>"});
}

TEST_F(ScriptedOciTest, AnUnboundPlaceholderFailsWithOra1008AndIsAFault) {
  connect();
  // A colon inside a literal, a comment or ":=" is no placeholder.
  script.expect("BEGIN :x := ':y'; /* :z */ END;");
  // Of the colons in this text just the first starts a placeholder: := is an assignment, ':y' a
  // literal and :z lies in a comment. The script therefore reports :X alone, in upper case.
  ASSERT_EQ(prepare("BEGIN :x := ':y'; /* :z */ END;"), OCI_SUCCESS);
  EXPECT_EQ(execute(1), OCI_ERROR);
  EXPECT_EQ(error().first, 1008);
  script.discard({"placeholder :X of \"BEGIN :x := ':y'; /* :z */ END;\" not bound"});
  // A name the text does not hold is refused as Oracle refuses it.
  script.expect("SELECT 1 FROM dual");
  ASSERT_EQ(prepare("SELECT 1 FROM dual"), OCI_SUCCESS);
  int v = 0;
  // The refused bind answers ORA-1036 and leaves no fault, or TearDown would fail the test. The
  // statement counts as used once prepared, so never executing it is no fault either.
  EXPECT_EQ(bind_name(":nope", &v, 4, SQLT_INT), OCI_ERROR);
  EXPECT_EQ(error().first, 1036);
}

// Binds by position count a SQL statement's every placeholder, a repeated name once per
// occurrence, and a PL/SQL block's names once each, as Oracle counts them.
TEST_F(ScriptedOciTest, PositionsCountEveryOccurrenceInSqlAndEachNameInABlock) {
  connect();
  // The first text has :1, :n and :n again, which makes 3 positions. The second has :n, :m and :n,
  // but a block counts names, which makes 2.
  const struct {
    const char* sql;
    ub4 positions;
  } cases[] = {{"UPDATE t SET a = :1 WHERE b = :n AND c IN (SELECT c FROM u WHERE b = :n)", 3},
               {"BEGIN p (:n, :m, :n); END;", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    script.expect(c.sql);
    std::vector<std::string> bound;
    // The value expected at a position is the position itself, as in "#2 3/4=2", so a value
    // landing in the wrong place would show.
    for (ub4 pos = 1; pos <= c.positions; ++pos) bound.push_back("#" + std::to_string(pos) + " 3/4=" + std::to_string(pos));
    script.binds(bound);
    ASSERT_EQ(prepare(c.sql), OCI_SUCCESS);
    int32_t v[4] = {1, 2, 3, 4};
    for (ub4 pos = 1; pos <= c.positions; ++pos) {
      OCIBind* b = nullptr;
      ASSERT_EQ(OCIBindByPos(stmt, &b, err, pos, &v[pos - 1], 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr,
                             OCI_DEFAULT),
                OCI_SUCCESS);
    }
    OCIBind* past = nullptr;
    // One past the last position must be refused, which proves the count from above. The execution
    // after it still succeeds, so the failed bind leaves the good ones intact.
    EXPECT_EQ(OCIBindByPos(stmt, &past, err, c.positions + 1, &v[3], 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr,
                           OCI_DEFAULT),
              OCI_ERROR);
    EXPECT_EQ(error().first, 1036);
    EXPECT_EQ(execute(1), OCI_SUCCESS);
    EXPECT_EQ(script.faults(), "");
    script.discard();
  }
  // A SQL statement with a position left unbound fails as Oracle fails it.
  const char* sql = "SELECT 1 FROM t WHERE a = :n OR b = :n";
  script.expect(sql);
  ASSERT_EQ(prepare(sql), OCI_SUCCESS);
  int32_t v = 1;
  OCIBind* b = nullptr;
  // Fills position 1 alone. The second :n is a position of its own and stays empty, so the
  // execution fails with ORA-1008 although the name has been bound once.
  ASSERT_EQ(OCIBindByPos(stmt, &b, err, 1, &v, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  EXPECT_EQ(execute(1), OCI_ERROR);
  EXPECT_EQ(error().first, 1008);
  script.discard({"placeholder :N of \"SELECT 1 FROM t WHERE a = :n OR b = :n\" not bound"});
}

// Values and indicators lie interleaved in a struct, as a caller with row records would have them,
// and the client must step from row to row by the skip it is given.
TEST_F(ScriptedOciTest, ArrayExecutionBindsEveryRowAtItsSkip) {
  connect();
  script.expect("INSERT INTO t VALUES (:1)");
  // States that one execution carries three rows. The three binds() calls that follow then
  // describe rows of that execution, in order, not three executions.
  script.iterations(3);
  script.binds({"#1 3/4=10"});
  script.binds({"#1 3/4=<null>"});
  script.binds({"#1 3/4=30"});
  ASSERT_EQ(prepare("INSERT INTO t VALUES (:1)"), OCI_SUCCESS);
  struct Row {
    int32_t v;
    sb2 ind;
  } rows[3] = {{10, 0}, {20, -1}, {30, 0}};
  // The bind points at the first row's members. Row i is read at those addresses plus i times
  // sizeof(Row); the second row holds 20 with indicator -1, so it must show as <null>.
  OCIBind* b = nullptr;
  ASSERT_EQ(OCIBindByPos(stmt, &b, err, 1, &rows[0].v, 4, SQLT_INT, &rows[0].ind, nullptr, nullptr, 0, nullptr,
                         OCI_DEFAULT),
            OCI_SUCCESS);
  // Without these skips the next value would be sought 4 bytes on, inside the same struct. The two
  // zeros belong to the length and return code arrays, which this bind does not have.
  ASSERT_EQ(OCIBindArrayOfStruct(b, err, sizeof(Row), sizeof(Row), 0, 0), OCI_SUCCESS);
  ASSERT_EQ(execute(3), OCI_SUCCESS);
  EXPECT_EQ(script.faults(), "");
}

// An answer to an array execution sees every row's values by key, whatever order the
// binds were made in (a NULL as "<null>"), and `bound` holds the first row's.
TEST_F(ScriptedOciTest, AnAnswerSeesEveryRowOfAnArrayExecutionByKey) {
  connect();
  const char* sql = "INSERT INTO t (z, a, m) VALUES (:zeta, :alpha, :mid)";
  script.expect(sql);
  script.iterations(3);
  script.binds({":zeta 3/4=1; :alpha 3/4=10; :mid 3/4=7"});
  script.binds({":zeta 3/4=2; :alpha 3/4=<null>; :mid 3/4=8"});
  script.binds({":zeta 3/4=3; :alpha 3/4=30; :mid 3/4=9"});
  std::vector<std::map<std::string, std::string>> rows_seen;
  std::map<std::string, std::string> first_seen;
  // Runs during the execute, so both maps are copied out and compared once it has returned.
  script.answer([&](vyr::oci::ScriptedCall& c) {
    rows_seen = c.bound_rows;
    first_seen = c.bound;
  });
  ASSERT_EQ(prepare(sql), OCI_SUCCESS);
  // Plain arrays need no skip: the element size alone leads from one row to the next. The 20 in
  // `alpha` is masked by its indicator and must be seen as "<null>".
  int32_t zeta[3] = {1, 2, 3}, alpha[3] = {10, 20, 30}, mid[3] = {7, 8, 9};
  sb2 alpha_null[3] = {0, -1, 0};
  ASSERT_EQ(bind_name(":zeta", zeta, 4, SQLT_INT), OCI_SUCCESS);
  ASSERT_EQ(bind_name(":alpha", alpha, 4, SQLT_INT, alpha_null), OCI_SUCCESS);
  ASSERT_EQ(bind_name(":mid", mid, 4, SQLT_INT), OCI_SUCCESS);
  ASSERT_EQ(execute(3), OCI_SUCCESS);
  // The keys are in upper case although the binds were made in lower case, so code that looks into
  // the maps directly has to use ":ALPHA" and not ":alpha".
  const std::vector<std::map<std::string, std::string>> want = {
      {{":ALPHA", "10"}, {":MID", "7"}, {":ZETA", "1"}},
      {{":ALPHA", "<null>"}, {":MID", "8"}, {":ZETA", "2"}},
      {{":ALPHA", "30"}, {":MID", "9"}, {":ZETA", "3"}},
  };
  EXPECT_EQ(rows_seen, want);
  EXPECT_EQ(first_seen, want[0]);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(ScriptedOciTest, APlsqlTableShowsTheElementsInUseAndAnAbsentObjectFailsAsTheDbmsDoes) {
  connect();
  script.expect("BEGIN FORALL i IN 1 .. :n INSERT INTO t VALUES (:v(i)); END;");
  // The 8 in ":v 3/8=[5,7]" is the size of one element. The array has room for 4 and `used` says
  // 2, so 9 and 11 must not appear.
  script.binds({":n 3/4=2; :v 3/8=[5,7]"});
  ASSERT_EQ(prepare("BEGIN FORALL i IN 1 .. :n INSERT INTO t VALUES (:v(i)); END;"), OCI_SUCCESS);
  int32_t n = 2;
  int64_t v[4] = {5, 7, 9, 11};
  ub4 used = 2;
  ASSERT_EQ(bind_name(":n", &n, 4, SQLT_INT), OCI_SUCCESS);
  OCIBind* b = nullptr;
  const std::u16string name = w(":v");
  // Called directly because bind_name() always passes a table size of 0. Here 4 is the capacity
  // and `used` the number of elements in use.
  ASSERT_EQ(OCIBindByName(stmt, &b, err, reinterpret_cast<const OraText*>(name.data()), sb4(name.size() * 2), v, 8,
                          SQLT_INT, nullptr, nullptr, nullptr, 4, &used, OCI_DEFAULT),
            OCI_SUCCESS);
  ASSERT_EQ(execute(1), OCI_SUCCESS);
  EXPECT_EQ(script.faults(), "");

  // Unnamed statements on an absent object answer its error, others stay faults.
  script.absent_object("SELECT x FROM gone", 942, "table or view does not exist");
  // The text is longer than the one registered, so the match does not need the whole statement.
  // Preparing and binding succeed; the error comes at the execution, and binds made to such a
  // statement are no fault.
  ASSERT_EQ(prepare("SELECT x FROM gone WHERE y = :y"), OCI_SUCCESS);
  ASSERT_EQ(bind_name(":y", &n, 4, SQLT_INT), OCI_SUCCESS);
  EXPECT_EQ(execute(1), OCI_ERROR);
  EXPECT_EQ(error().first, 942);
  EXPECT_EQ(script.faults(), "");
  // A text with no expectation and no absent object behind it already fails at the prepare.
  EXPECT_NE(prepare("SELECT x FROM here"), OCI_SUCCESS);
  script.discard({"unexpected statement: SELECT x FROM here"});
  EXPECT_NE(prepare("SELECT x FROM gone"), OCI_SUCCESS) << "discard forgets absent objects";
  script.discard({"unexpected statement: SELECT x FROM gone"});
}

// A model answers the statements it accepts at every execution, with the rows and OUT
// values of that execution; others stay faults; discard forgets it.
TEST_F(ScriptedOciTest, AModelAnswersEachExecutionOfTheStatementsItAccepts) {
  connect();
  std::vector<std::string> kept;
  // A model has two parts. The first decides from the text whether it answers and names the
  // columns of a query; the second runs at each execution and supplies rows or OUT values. No
  // expect() is needed for the texts it accepts.
  script.model(
      [](const std::string& sql, std::vector<std::string>* columns) {
        // rfind(text, 0) == 0 is a test for a prefix, so whatever follows these words is accepted
        // as well.
        if (sql.rfind("SELECT name FROM kept", 0) == 0) {
          *columns = {"NAME"};
          return true;
        }
        // A block is accepted without naming columns, since it answers through its OUT binds.
        return sql.rfind("BEGIN keep", 0) == 0;
      },
      [&](vyr::oci::ScriptedCall& c) {
        if (c.sql.rfind("BEGIN", 0) == 0) {
          // value() and output() take a bind's name in either case: ":V" finds the bind made as
          // ":v".
          kept.push_back(c.value(":V"));
          c.output(":N", std::to_string(kept.size()));
          return;
        }
        for (const std::string& k : kept) c.rows.push_back({k});
        // The text "<null>" in a row stands for NULL. It gives the query a last row beyond the
        // kept names.
        c.rows.push_back({"<null>"});
      });
  int32_t n = 0;
  char16_t v[8] = u"a";
  ASSERT_EQ(prepare("BEGIN keep(:v, :n); END;"), OCI_SUCCESS);
  ASSERT_EQ(bind_name(":v", v, 16, SQLT_STR), OCI_SUCCESS);
  ASSERT_EQ(bind_name(":n", &n, 4, SQLT_INT), OCI_SUCCESS);
  ASSERT_EQ(execute(1), OCI_SUCCESS);
  EXPECT_EQ(n, 1);
  // Changes the bound buffer without binding again. The second execution must read the memory
  // afresh and see b, and its OUT value must be 2.
  v[0] = u'b';
  ASSERT_EQ(execute(1), OCI_SUCCESS);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(kept, (std::vector<std::string>{"a", "b"}));

  ASSERT_EQ(prepare("SELECT name FROM kept"), OCI_SUCCESS);
  // Executes without fetching; the column count is known from here on, and the define can still be
  // made before the first fetch.
  ASSERT_EQ(execute(0), OCI_SUCCESS);
  ub4 cols = 0;
  ASSERT_EQ(OCIAttrGet(stmt, OCI_HTYPE_STMT, &cols, nullptr, OCI_ATTR_PARAM_COUNT, err), OCI_SUCCESS);
  EXPECT_EQ(cols, 1u);
  char16_t name[8] = {};
  sb2 ind = 0;
  OCIDefine* d = nullptr;
  ASSERT_EQ(OCIDefineByPos(stmt, &d, err, 1, name, 16, SQLT_STR, &ind, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  ASSERT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"a");
  ASSERT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"b");
  // The third row is the NULL one, so the fetch succeeds and just the indicator tells. The fourth
  // fetch finds nothing: a, b and the NULL make three rows.
  ASSERT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(ind, -1);
  EXPECT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_NO_DATA);
  EXPECT_EQ(script.faults(), "");
  EXPECT_NE(prepare("SELECT other FROM kept"), OCI_SUCCESS);
  script.discard({"unexpected statement: SELECT other FROM kept"});
  // The same text was accepted at the start of the test. It is refused now because the discard()
  // before it dropped the model along with the fault.
  EXPECT_NE(prepare("BEGIN keep(:v, :n); END;"), OCI_SUCCESS) << "discard forgets the model";
  script.discard({"unexpected statement: BEGIN keep(:v, :n); END;"});
}

TEST_F(ScriptedOciTest, FetchWritesDefinesAndEndsWithNoData) {
  connect();
  script.expect("SELECT id, name FROM t");
  script.column("ID", SQLT_NUM, 22, 10, 0, false);
  script.column("NAME", SQLT_CHR, 30);
  // Defines are written like binds, with the position first: "2 5/8" is column 2 fetched as
  // SQLT_STR into 8 bytes. They are compared with the OCIDefineByPos calls further down.
  script.defines({"1 3/4", "2 5/8"});
  script.fetch_rows(1);
  script.row({"1", "abc"});
  script.row({"2", "abcdef"});  // cut to three units and a NUL
  script.row({"3", nullptr});
  ASSERT_EQ(prepare("SELECT id, name FROM t"), OCI_SUCCESS);
  ASSERT_EQ(execute(0), OCI_SUCCESS);
  ub4 cols = 0;
  ASSERT_EQ(OCIAttrGet(stmt, OCI_HTYPE_STMT, &cols, nullptr, OCI_ATTR_PARAM_COUNT, err), OCI_SUCCESS);
  EXPECT_EQ(cols, 2u);
  int32_t id = 0;
  // Four units, that is 8 bytes, hold three characters and the NUL. "abc" fits exactly and
  // "abcdef" does not.
  char16_t name[4] = {};
  sb2 ind[2] = {};
  ub2 rcode[2] = {};
  OCIDefine* d = nullptr;
  ASSERT_EQ(OCIDefineByPos(stmt, &d, err, 1, &id, 4, SQLT_INT, &ind[0], nullptr, &rcode[0], OCI_DEFAULT), OCI_SUCCESS);
  d = nullptr;
  ASSERT_EQ(OCIDefineByPos(stmt, &d, err, 2, name, 8, SQLT_STR, &ind[1], nullptr, &rcode[1], OCI_DEFAULT), OCI_SUCCESS);

  ASSERT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(std::u16string(name), u"abc");
  // A cut value is a warning, not an error: the call reports ORA-24345 and the cut column's return
  // code is 1406. The other column's code stays 0, so a caller can tell which one was cut.
  EXPECT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS_WITH_INFO);
  EXPECT_EQ(error().first, 24345);
  EXPECT_EQ(rcode[1], 1406);
  EXPECT_EQ(std::u16string(name), u"abc");
  EXPECT_EQ(rcode[0], 0);
  // A NULL is no warning when the define has an indicator: the fetch succeeds plainly, the
  // indicator is -1 and the return code 1405.
  ASSERT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(ind[1], -1);
  EXPECT_EQ(rcode[1], 1405);
  EXPECT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_NO_DATA);
  ub4 rows = 0;
  OCIAttrGet(stmt, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, err);
  // Counts the rows fetched so far. The last call, which found none, adds nothing.
  EXPECT_EQ(rows, 3u);
}

// Covers queries that fetch during the execute, where the result of the fetch becomes the result
// of the execution.
TEST_F(ScriptedOciTest, AQueryExecutedForOneRowWithoutOneAnswersNoData) {
  connect();
  script.expect("SELECT 1 FROM dual WHERE 1 = 0");
  ASSERT_EQ(prepare("SELECT 1 FROM dual WHERE 1 = 0"), OCI_SUCCESS);
  // One row is asked for and the script has none, so the execution itself answers OCI_NO_DATA
  // rather than success followed by an empty fetch.
  EXPECT_EQ(execute(1), OCI_NO_DATA);
  // Exact fetch with more rows than asked for is ORA-1422.
  script.expect("SELECT x FROM t");
  script.row({"1"});
  script.row({"2"});
  ASSERT_EQ(prepare("SELECT x FROM t"), OCI_SUCCESS);
  int32_t x = 0;
  OCIDefine* d = nullptr;
  // The define has to precede the execute, because the row is written during that call.
  OCIDefineByPos(stmt, &d, err, 1, &x, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  // Two rows are scripted and one is asked for. OCI_EXACT_FETCH turns the surplus into ORA-1422.
  EXPECT_EQ(execute(1, OCI_EXACT_FETCH), OCI_ERROR);
  EXPECT_EQ(error().first, 1422);
}

TEST_F(ScriptedOciTest, ANullIntoADefineWithoutIndicatorIsOra1405) {
  connect();
  script.expect("SELECT x FROM t");
  script.row({nullptr});
  ASSERT_EQ(prepare("SELECT x FROM t"), OCI_SUCCESS);
  int32_t x = 0;
  OCIDefine* d = nullptr;
  // No indicator is given, so the client has nowhere to report the NULL and the row fails with
  // ORA-1405. With an indicator the same row would be fetched.
  OCIDefineByPos(stmt, &d, err, 1, &x, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  EXPECT_EQ(execute(1), OCI_ERROR);
  EXPECT_EQ(error().first, 1405);
}

// A model's columns describe as the types they name: the national forms as national
// text, a number with its precision and scale, a column that takes no NULL as such.
TEST_F(ScriptedOciTest, AModelsColumnsDescribeAsTheTypesTheyName) {
  connect();
  // One column as a model writes it, with the attributes its describe must give. Precision is
  // compared for numbers alone, and scale for numbers and timestamps; in other cases those two
  // members are not read.
  struct Case {
    const char* column;
    ub2 type, size;
    bool national;
    ub1 nullable;
    sb2 precision;
    sb1 scale;
  } cases[] = {
      {"GUID CHAR(38)", SQLT_AFC, 38, false, 1, 0, 0},
      {"NOTES CLOB", SQLT_CLOB, 4000, false, 1, 0, 0},
      {"MEMO NCLOB", SQLT_CLOB, 4000, true, 1, 0, 0},
      {"TITLE NVARCHAR2(30)", SQLT_CHR, 30, true, 1, 0, 0},
      {"AMOUNT NUMBER(15,4) NOT NULL", SQLT_NUM, 22, false, 0, 15, 4},
      // A timestamp's scale is the digits of its second's fraction.
      {"OPENED TIMESTAMP(3) NOT NULL", SQLT_TIMESTAMP, 11, false, 0, 0, 3},
      {"CLOSED TIMESTAMP", SQLT_TIMESTAMP, 11, false, 1, 0, 6},
      // An object type named with its schema.
      {"IMG VYR.ST_RASTER", SQLT_NTY, 8, false, 1, 0, 0},
  };
  std::vector<std::string> columns;
  for (const Case& k : cases) columns.push_back(k.column);
  // The column list is filled in before the text is judged. The return value alone decides whether
  // the model takes the statement.
  script.model(
      [&columns](const std::string& sql, std::vector<std::string>* out) {
        *out = columns;
        return sql == "SELECT * FROM typed";
      },
      [](vyr::oci::ScriptedCall&) {});
  ASSERT_EQ(prepare("SELECT * FROM typed"), OCI_SUCCESS);
  // Describing is enough to make the parameters available, so no rows or defines are needed.
  ASSERT_EQ(execute(0, OCI_DESCRIBE_ONLY), OCI_SUCCESS);
  for (ub4 i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    SCOPED_TRACE(k.column);
    OCIParam* p = nullptr;
    // Parameters are numbered from 1, hence i + 1.
    ASSERT_EQ(OCIParamGet(stmt, OCI_HTYPE_STMT, err, reinterpret_cast<void**>(&p), i + 1), OCI_SUCCESS);
    ub2 type = 0, size = 0;
    // Starts from values no case expects, so an attribute the client leaves unwritten cannot pass
    // for a right answer. A NOT NULL column, for one, must turn the 9 into 0.
    ub1 form = 9, nullable = 9;
    sb2 precision = -1;
    sb1 scale = -1;
    OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, err);
    OCIAttrGet(p, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, err);
    OCIAttrGet(p, OCI_DTYPE_PARAM, &form, nullptr, OCI_ATTR_CHARSET_FORM, err);
    OCIAttrGet(p, OCI_DTYPE_PARAM, &nullable, nullptr, OCI_ATTR_IS_NULL, err);
    EXPECT_EQ(type, k.type);
    EXPECT_EQ(size, k.size);
    EXPECT_EQ(form == SQLCS_NCHAR, k.national);
    EXPECT_EQ(nullable, k.nullable);
    if (k.type == SQLT_NUM) {
      OCIAttrGet(p, OCI_DTYPE_PARAM, &precision, nullptr, OCI_ATTR_PRECISION, err);
      EXPECT_EQ(precision, k.precision);
    }
    // For "CLOSED TIMESTAMP", which names no digits, the scale must come back as 6; "OPENED
    // TIMESTAMP(3)" gives 3.
    if (k.type == SQLT_NUM || k.type == SQLT_TIMESTAMP) {
      OCIAttrGet(p, OCI_DTYPE_PARAM, &scale, nullptr, OCI_ATTR_SCALE, err);
      EXPECT_EQ(scale, k.scale);
    }
    if (k.type == SQLT_NTY) {
      std::string named;
      // Schema and type name are two attributes. Each comes as a pointer with a length in bytes,
      // so it is halved for the units, and the parts are joined with a dot to "VYR.ST_RASTER".
      for (ub4 attribute : {ub4(OCI_ATTR_SCHEMA_NAME), ub4(OCI_ATTR_TYPE_NAME)}) {
        const char16_t* text = nullptr;
        ub4 bytes = 0;
        ASSERT_EQ(OCIAttrGet(p, OCI_DTYPE_PARAM, &text, &bytes, attribute, err), OCI_SUCCESS);
        named += (named.empty() ? "" : ".") + vyr::core::narrow(std::u16string(text, bytes / 2));
      }
      EXPECT_EQ(named, "VYR.ST_RASTER");
    }
  }
  EXPECT_EQ(script.faults(), "");
}

TEST_F(ScriptedOciTest, DescribeOnlyDescribesWithoutRunning) {
  connect();
  script.expect("SELECT name FROM t");
  script.column("NAME", SQLT_CHR, 64, 0, 0, false);
  ASSERT_EQ(prepare("SELECT name FROM t"), OCI_SUCCESS);
  ASSERT_EQ(execute(0, OCI_DESCRIBE_ONLY), OCI_SUCCESS);
  // A describe leaves the execution count at 0, so tests can tell a back-end that asks for columns
  // from one that runs the query.
  EXPECT_EQ(script.counts().executes, 0);
  OCIParam* p = nullptr;
  ASSERT_EQ(OCIParamGet(stmt, OCI_HTYPE_STMT, err, reinterpret_cast<void**>(&p), 1), OCI_SUCCESS);
  ub2 type = 0, size = 0;
  ub1 nullable = 9;
  const char16_t* name = nullptr;
  ub4 name_len = 0;
  OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, err);
  OCIAttrGet(p, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, err);
  OCIAttrGet(p, OCI_DTYPE_PARAM, &nullable, nullptr, OCI_ATTR_IS_NULL, err);
  // Text attributes hand out a pointer into the client's own memory, not a copy into a buffer. The
  // length is in bytes, 8 for NAME, and no terminator is relied on.
  OCIAttrGet(p, OCI_DTYPE_PARAM, &name, &name_len, OCI_ATTR_NAME, err);
  EXPECT_EQ(type, SQLT_CHR);
  EXPECT_EQ(size, 64);
  EXPECT_EQ(nullable, 0);
  EXPECT_EQ(std::u16string(name, name_len / 2), u"NAME");
  // The query has one column, so asking for the second is an error. A loop over the parameters can
  // end on it.
  EXPECT_EQ(OCIParamGet(stmt, OCI_HTYPE_STMT, err, reinterpret_cast<void**>(&p), 2), OCI_ERROR);
  // An UPDATE says what it is.
  script.expect("UPDATE t SET a = 1");
  ASSERT_EQ(prepare("UPDATE t SET a = 1"), OCI_SUCCESS);
  ub2 kind = 0;
  // The kind of statement is known from the prepare; nothing has been executed at this point.
  OCIAttrGet(stmt, OCI_HTYPE_STMT, &kind, nullptr, OCI_ATTR_STMT_TYPE, err);
  EXPECT_EQ(kind, OCI_STMT_UPDATE);
}

TEST_F(ScriptedOciTest, ErrorsAndWarningsAreOraRecordsOnTheErrorHandle) {
  connect();
  script.expect("DROP TABLE gone");
  // fail() and warn() belong to the expect() named just before them, so their order in the script
  // matters.
  script.fail(942, "table or view does not exist");
  script.expect("INSERT INTO t VALUES (1)");
  script.warn(24347, "Warning of a NULL column in an aggregate function");
  ASSERT_EQ(prepare("DROP TABLE gone"), OCI_SUCCESS);
  EXPECT_EQ(execute(1), OCI_ERROR);
  // The text is built the way Oracle writes it: the code is padded to five digits, so 942 becomes
  // ORA-00942, and a newline ends the message.
  EXPECT_EQ(error(), std::make_pair(942, std::string("ORA-00942: table or view does not exist\n")));
  ASSERT_EQ(prepare("INSERT INTO t VALUES (1)"), OCI_SUCCESS);
  EXPECT_EQ(execute(1), OCI_SUCCESS_WITH_INFO);
  EXPECT_EQ(error().first, 24347);
  // A message longer than the buffer is cut and terminated.
  char16_t small[8];
  sb4 code = 0;
  // The size is 16 bytes, thus 8 units: seven characters, "ORA-243", and the NUL. The same record
  // was read just before by error(), so reading does not use it up.
  ASSERT_EQ(OCIErrorGet(err, 1, nullptr, &code, reinterpret_cast<OraText*>(small), sizeof small, OCI_HTYPE_ERROR),
            OCI_SUCCESS);
  EXPECT_EQ(std::u16string(small), u"ORA-243");
}

// Follows one session through each way its transaction can end and compares the state after each
// step, then the whole log at the end.
TEST_F(ScriptedOciTest, TransactionsDdlCommitsImplicitlyAndAlterSessionDoesNot) {
  connect();
  const std::string n = std::to_string(script.last_session());
  for (const char* sql : {"INSERT INTO t VALUES (1)", "ALTER SESSION SET CURRENT_SCHEMA = ed1", "CREATE TABLE u (a INT)",
                          "UPDATE t SET a = 2", "DELETE FROM t"})
    script.expect(sql);
  ASSERT_EQ(prepare("INSERT INTO t VALUES (1)"), OCI_SUCCESS);
  ASSERT_EQ(execute(1), OCI_SUCCESS);
  EXPECT_NE(script.session().find("transaction=open"), std::string::npos);
  ASSERT_EQ(prepare("ALTER SESSION SET CURRENT_SCHEMA = ed1"), OCI_SUCCESS);
  ASSERT_EQ(execute(1), OCI_SUCCESS);
  // ALTER SESSION changes the schema, shown in upper case, and leaves the insert's transaction
  // open. Were it treated as DDL, the log would gain a second ddl-commit.
  EXPECT_EQ(script.session(), "session=" + n + ";user=VYR;schema=ED1;proxy=;transaction=open");
  ASSERT_EQ(prepare("CREATE TABLE u (a INT)"), OCI_SUCCESS);
  ASSERT_EQ(execute(1), OCI_SUCCESS);
  EXPECT_NE(script.session().find("transaction=none"), std::string::npos);
  ASSERT_EQ(prepare("UPDATE t SET a = 2"), OCI_SUCCESS);
  // The commit comes with the execution, and the log shows it as an ordinary "commit".
  ASSERT_EQ(execute(1, OCI_COMMIT_ON_SUCCESS), OCI_SUCCESS);
  ASSERT_EQ(prepare("DELETE FROM t"), OCI_SUCCESS);
  ASSERT_EQ(execute(1), OCI_SUCCESS);
  ASSERT_EQ(OCITransRollback(svc, err, OCI_DEFAULT), OCI_SUCCESS);
  script.end_fails_next(1, 3135, "connection lost contact");
  // A failed commit is not logged. The log therefore ends with the rollback.
  EXPECT_EQ(OCITransCommit(svc, err, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(error().first, 3135);
  EXPECT_EQ(script.transactions(), "ddl-commit " + n + ";commit " + n + ";rollback " + n + ";");
}

// A block that runs DDL text commits as the DDL does; an autonomous one commits only its
// own work, and a block of plain statements nothing.
TEST_F(ScriptedOciTest, TransactionsABlocksDdlCommitsUnlessTheBlockIsAutonomous) {
  connect();
  const std::string n = std::to_string(script.last_session());
  // A block and whether it ends the open transaction. The second case has a leading blank and
  // lower case inside the literal, so the DDL word must be found regardless of both.
  struct Case {
    const char* block;
    bool commits;
  } cases[] = {
      {"BEGIN EXECUTE IMMEDIATE 'CREATE SEQUENCE s1'; END;", true},
      {"DECLARE x INTEGER; BEGIN EXECUTE IMMEDIATE ' drop sequence s1'; END;", true},
      {"DECLARE PRAGMA AUTONOMOUS_TRANSACTION; BEGIN EXECUTE IMMEDIATE 'CREATE SEQUENCE s1'; END;", false},
      {"BEGIN EXECUTE IMMEDIATE 'ALTER SESSION SET CURRENT_SCHEMA = ed1'; END;", false},
      {"BEGIN EXECUTE IMMEDIATE 'UPDATE t SET a = 1'; END;", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    script.expect("INSERT INTO t VALUES (1)");
    script.expect(c.block);
    // An open transaction is needed first; without one a commit by the block would have nothing to
    // end and the cases could not be told apart.
    ASSERT_EQ(prepare("INSERT INTO t VALUES (1)"), OCI_SUCCESS);
    ASSERT_EQ(execute(1), OCI_SUCCESS);
    // The log grows over the whole test, so the part added by the block is cut out by remembering
    // what stood before it.
    const std::string before = script.transactions();
    ASSERT_EQ(prepare(c.block), OCI_SUCCESS);
    ASSERT_EQ(execute(1), OCI_SUCCESS);
    EXPECT_EQ(script.transactions().substr(before.size()), c.commits ? "ddl-commit " + n + ";" : "");
    EXPECT_NE(script.session().find(c.commits ? "transaction=none" : "transaction=open"), std::string::npos);
    // Ends what the blocks that do not commit leave open, so the next case starts alike.
    ASSERT_EQ(OCITransRollback(svc, err, OCI_DEFAULT), OCI_SUCCESS);
  }
  EXPECT_EQ(script.faults(), "");
}

// A model is told of each end of a transaction the log names, a failed one not; a
// discard forgets whom to tell.
TEST_F(ScriptedOciTest, EveryEndOfATransactionIsToldToWhoAsked) {
  connect();
  const int n = script.last_session();
  std::string told;
  // Called with the session's number and true for a commit, false for a rollback. The implicit
  // commit of DDL is told as a commit like the others, where the log calls it "ddl-commit".
  script.transaction_ends([&](int session, bool commit) {
    told += (commit ? "commit " : "rollback ") + std::to_string(session) + ";";
  });
  for (const char* sql : {"INSERT INTO t VALUES (1)", "CREATE TABLE u (a INT)", "UPDATE t SET a = 2"}) script.expect(sql);
  ASSERT_EQ(prepare("INSERT INTO t VALUES (1)"), OCI_SUCCESS);
  ASSERT_EQ(execute(1), OCI_SUCCESS);
  EXPECT_EQ(told, "") << "a change keeps its transaction open";
  ASSERT_EQ(prepare("CREATE TABLE u (a INT)"), OCI_SUCCESS);
  ASSERT_EQ(execute(1), OCI_SUCCESS);
  ASSERT_EQ(prepare("UPDATE t SET a = 2"), OCI_SUCCESS);
  ASSERT_EQ(execute(1, OCI_COMMIT_ON_SUCCESS), OCI_SUCCESS);
  ASSERT_EQ(OCITransRollback(svc, err, OCI_DEFAULT), OCI_SUCCESS);
  // Makes the next commit fail. It must reach neither the log nor this listener, or a model would
  // keep changes the caller was told had failed.
  script.end_fails_next(1, 3135, "connection lost contact");
  EXPECT_EQ(OCITransCommit(svc, err, OCI_DEFAULT), OCI_ERROR);
  const std::string s = std::to_string(n);
  EXPECT_EQ(told, "commit " + s + ";commit " + s + ";rollback " + s + ";");
  // Drops the listener and leaves the session alone: the commit after it succeeds, and `told`
  // stays as it was.
  script.discard();
  ASSERT_EQ(OCITransCommit(svc, err, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(told, "commit " + s + ";commit " + s + ";rollback " + s + ";");
}

// Session numbers rise by one with each login, so first, first + 1 and first + 2 are the original,
// the proxy and the reconnected session.
TEST_F(ScriptedOciTest, ANewSessionStartsEmptyAndALostOneAnswersItsError) {
  connect();
  const int first = script.last_session();
  script.expect("ALTER SESSION SET CURRENT_SCHEMA = ed1");
  script.expect("INSERT INTO t VALUES (1)");
  script.expect("SELECT 1 FROM dual");
  ASSERT_EQ(prepare("ALTER SESSION SET CURRENT_SCHEMA = ed1"), OCI_SUCCESS);
  ASSERT_EQ(execute(1), OCI_SUCCESS);
  ASSERT_EQ(prepare("INSERT INTO t VALUES (1)"), OCI_SUCCESS);
  ASSERT_EQ(execute(1), OCI_SUCCESS);
  // A proxy session through the first: its own user, the proxy named.
  ASSERT_EQ(begin("ed2", nullptr, OCI_CRED_PROXY, sessions[0]), OCI_SUCCESS);
  // The insert left the first session's transaction open, and the new one still shows none:
  // transaction and schema belong to a session. The schema starts as the user's own name, not the
  // ED1 set before.
  EXPECT_EQ(script.session(), "session=" + std::to_string(first + 1) + ";user=ED2;schema=ED2;proxy=VYR;transaction=none");
  EXPECT_EQ(script.last_credentials(), OCI_CRED_PROXY);
  // Takes effect at once: the statement and the commit that follow both fail. The prepare in
  // between still succeeds, as the loss shows up at the first call that needs the server.
  script.lose_session(first + 1, 3113, "end-of-file on communication channel");
  ASSERT_EQ(prepare("SELECT 1 FROM dual"), OCI_SUCCESS);
  EXPECT_EQ(execute(1), OCI_ERROR);
  EXPECT_EQ(error().first, 3113);
  EXPECT_EQ(OCITransCommit(svc, err, OCI_DEFAULT), OCI_ERROR);
  // A lost session keeps its number and user, while its schema and proxy are emptied.
  EXPECT_EQ(script.session(), "session=" + std::to_string(first + 1) + ";user=ED2;schema=;proxy=;transaction=none");
  // The reconnect: a fresh session, nothing of the old one's state.
  ASSERT_EQ(begin("vyr", "secret"), OCI_SUCCESS);
  EXPECT_EQ(script.session(), "session=" + std::to_string(first + 2) + ";user=VYR;schema=VYR;proxy=;transaction=none");
}

// Attaches without connect(), because the first login has to be the one that fails.
TEST_F(ScriptedOciTest, SessionBeginAnswersScriptedErrorsAndWarnings) {
  ASSERT_EQ(attach("db1"), OCI_SUCCESS);
  EXPECT_EQ(script.last_dblink(), "db1");
  script.session_fails_next(1, 1017, "invalid username/password; logon denied");
  EXPECT_EQ(begin("vyr", "bad"), OCI_ERROR);
  EXPECT_EQ(error().first, 1017);
  EXPECT_EQ(script.last_password(), "bad");
  script.session_warns_next(28002, "the password will expire within 7 days");
  // A warning still begins the session. The count of 1 below shows this: the refused login is not
  // in it.
  EXPECT_EQ(begin("vyr", "good"), OCI_SUCCESS_WITH_INFO);
  EXPECT_EQ(error(), std::make_pair(28002, std::string("ORA-28002: the password will expire within 7 days\n")));
  EXPECT_EQ(script.counts().sessions, 1);
  // Detached first, so that the next attach is a fresh attempt which the scripted failure can
  // answer.
  ASSERT_EQ(OCIServerDetach(srv, err, OCI_DEFAULT), OCI_SUCCESS);
  script.attach_fails_next(1, 12514, "listener does not currently know of service");
  EXPECT_EQ(attach(), OCI_ERROR);
  EXPECT_EQ(error().first, 12514);
  // Without an attached server nothing runs.
  EXPECT_EQ(OCITransCommit(svc, err, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(error().first, 3114);
}

TEST_F(ScriptedOciTest, OutputsOfABlockAreWrittenIntoTheirBinds) {
  connect();
  const char* sql = "BEGIN p(:id); :sql_code := 0; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; "
                    ":error_string := SQLERRM; END;";
  script.expect(sql);
  // These are the values going in. ":error_string 1/16=" is empty because `len` is 0 at the call,
  // whatever the 16 bytes hold.
  script.binds({":id 3/4=5", ":sql_code 3/4=0", ":error_string 1/16="});
  script.output(":sql_code", "-20096");
  script.output(":error_string", "ORA-20096: x");
  ASSERT_EQ(prepare(sql), OCI_SUCCESS);
  int32_t id = 5, code = 0;
  char16_t text[8] = {};
  ub2 len = 0;
  ASSERT_EQ(bind_name(":id", &id, 4, SQLT_INT), OCI_SUCCESS);
  ASSERT_EQ(bind_name(":sql_code", &code, 4, SQLT_INT), OCI_SUCCESS);
  // `len` works both ways: it gives the length going in and receives the length coming out.
  // SQLT_CHR has no terminator, so the text can be read by this length alone.
  ASSERT_EQ(bind_name(":error_string", text, 16, SQLT_CHR, nullptr, &len), OCI_SUCCESS);
  ASSERT_EQ(execute(1), OCI_SUCCESS);
  EXPECT_EQ(code, -20096);
  EXPECT_EQ(len, 16);  // cut to the buffer, as the caller's returned length shows
  // "ORA-20096: x" has 12 characters and the buffer 8 units, so the text ends after "ORA-2009".
  EXPECT_EQ(std::u16string(text, len / 2), u"ORA-2009");
}

TEST_F(ScriptedOciTest, WhatATestLeavesUncheckedIsAFault) {
  connect();
  script.expect("SELECT 1 FROM dual");
  script.expect("SELECT 2 FROM dual");
  // A refused prepare uses up no expectation. Both named statements are thus reported as never
  // prepared, beside the unexpected one.
  EXPECT_EQ(prepare("SELECT 3 FROM dual"), OCI_ERROR);
  script.discard({"unexpected statement: SELECT 3 FROM dual\n  expected: SELECT 1 FROM dual",
                  "expected statement never prepared: SELECT 1 FROM dual",
                  "expected statement never prepared: SELECT 2 FROM dual"});
  // With no iterations() call, two binds() calls mean two executions. The test runs one, so the
  // second set is left over and becomes the fault.
  script.expect("INSERT INTO t VALUES (:1)");
  script.binds({"#1 3/4=1"});
  script.binds({"#1 3/4=2"});
  ASSERT_EQ(prepare("INSERT INTO t VALUES (:1)"), OCI_SUCCESS);
  int32_t v = 1;
  OCIBind* b = nullptr;
  OCIBindByPos(stmt, &b, err, 1, &v, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
  ASSERT_EQ(execute(1), OCI_SUCCESS);
  script.discard({"binds of \"INSERT INTO t VALUES (:1)\" never executed: #1 3/4=2"});
}

// A fault the test drops unnamed fails it; discard() passes the faults a test names, and
// fails a named one the client never saw, or one it saw that no text names.
TEST_F(ScriptedOciTest, ADiscardFailsTheTestOnAFaultItDoesNotName) {
  // Leaves two faults at once by naming two statements that are never prepared, so the checks
  // below can name one, both or neither.
  const auto fault = [this] {
    script.expect("SELECT 1 FROM dual");
    script.expect("SELECT 2 FROM dual");
  };
  fault();
  // The macro wants exactly one non-fatal failure, so the leftovers must be reported together in
  // one message. The faults are dropped all the same, as the empty faults() after it shows.
  EXPECT_NONFATAL_FAILURE(script.discard(), "expected statement never prepared: SELECT 2 FROM dual");
  EXPECT_EQ(script.faults(), "");
  fault();
  EXPECT_NONFATAL_FAILURE(script.reset(), "drops what the test left unchecked");
  fault();
  // Matching is by part of the text. The named fault passes and the other is reported.
  EXPECT_NONFATAL_FAILURE(script.discard({"never prepared: SELECT 1 FROM dual"}),
                          "left unchecked:\nexpected statement never prepared: SELECT 2 FROM dual");
  fault();
  // Both real faults are named, so what fails is the third text, which matches nothing. A test
  // therefore cannot keep naming a fault that no longer occurs.
  EXPECT_NONFATAL_FAILURE(script.discard({"SELECT 1 FROM dual", "SELECT 2 FROM dual", "SELECT 3 FROM dual"}),
                          "saw none of the faults the test expects:\n  SELECT 3 FROM dual");
  fault();
  script.discard({"never prepared: SELECT 1 FROM dual", "never prepared: SELECT 2 FROM dual"});
  EXPECT_EQ(script.faults(), "");
  // With nothing left over, a discard() without names passes.
  script.discard();
}

TEST_F(ScriptedOciTest, HandlesAreCountedAndASecondFreeIsRefused) {
  OCIStmt* s = nullptr;
  alloc(&s, OCI_HTYPE_STMT);
  EXPECT_EQ(script.counts().handles, handles_at_start + 1);
  EXPECT_EQ(OCIHandleFree(s, OCI_HTYPE_STMT), OCI_SUCCESS);
  EXPECT_EQ(script.counts().handles, handles_at_start);
  EXPECT_EQ(OCIHandleFree(nullptr, OCI_HTYPE_STMT), OCI_INVALID_HANDLE);
  // A null statement is answered by the return code itself, OCI_INVALID_HANDLE, and not by
  // OCI_ERROR.
  EXPECT_EQ(OCIStmtExecute(svc, nullptr, err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_INVALID_HANDLE);
}

}  // namespace

namespace {

// The scripted client's checks of pieces, dynamic binds and objects: each misuse a
// back-end could make is a fault the test sees.
TEST_F(ScriptedOciTest, PiecesDynamicBindsAndObjectsAreCheckedAsTheyAreHanded) {
  connect();
  const OCIType* geometry = script.type("MDSYS.SDO_GEOMETRY");
  EXPECT_EQ(script.type("MDSYS.SDO_GEOMETRY"), geometry);  // one descriptor a name
  // A misuse in one row. `run` makes the calls after the prepare. The cases name no binds in the
  // script, so those that execute with a bind also expect a "not named in the script" fault.
  struct Case {
    const char* what;
    const char* sql;
    std::vector<std::string> pieces;     // the script's list
    bool returns;                        // the script returns a value into :id
    std::function<void()> run;
    std::vector<std::string> faults;     // each held by a fault, which each holds one
  } cases[] = {
      {"a first piece handed as the next", "UPDATE t SET l = :l", {":l next 2=a"}, false,
       [this] {
         OCIBind* b = nullptr;
         std::u16string n = u":l", v = u"a";
         OCIBindByName(stmt, &b, err, reinterpret_cast<const OraText*>(n.data()), 4, nullptr, 100, SQLT_LNG,
                       nullptr, nullptr, nullptr, 0, nullptr, OCI_DATA_AT_EXEC);
         // With OCI_DATA_AT_EXEC and no piece set yet, the execution stops and asks for data. Each
         // later execute call hands over the piece set just before it.
         ASSERT_EQ(execute(1), OCI_NEED_DATA);
         // The length of a piece is in bytes: 2 for the single unit a. The same piece is handed
         // twice, first as next and then as last, so the bound value ends up as aa.
         ub4 alen = 2;
         OCIStmtSetPieceInfo(b, OCI_HTYPE_BIND, err, v.data(), &alen, OCI_NEXT_PIECE, nullptr, nullptr);
         execute(1);
         OCIStmtSetPieceInfo(b, OCI_HTYPE_BIND, err, v.data(), &alen, OCI_LAST_PIECE, nullptr, nullptr);
         execute(1);
       },
       {"piece next of :l handed as piece 1", "piece of \"UPDATE t SET l = :l\" not named in the script: :l last 2=a",
        "binds of \"UPDATE t SET l = :l\" not named in the script: :l 8/100=aa"}},
      {"a piece the script does not name", "UPDATE t SET l = :l", {}, false,
       [this] {
         OCIBind* b = nullptr;
         std::u16string n = u":l", v = u"abc";
         OCIBindByName(stmt, &b, err, reinterpret_cast<const OraText*>(n.data()), 4, nullptr, 100, SQLT_LNG,
                       nullptr, nullptr, nullptr, 0, nullptr, OCI_DATA_AT_EXEC);
         ub4 alen = 6;
         // Set before the first execute, a single whole piece is taken at once, so the call
         // succeeds without asking for data.
         OCIStmtSetPieceInfo(b, OCI_HTYPE_BIND, err, v.data(), &alen, OCI_ONE_PIECE, nullptr, nullptr);
         EXPECT_EQ(execute(1), OCI_SUCCESS);
       },
       {"piece of \"UPDATE t SET l = :l\" not named in the script: :l one 6=abc",
        "binds of \"UPDATE t SET l = :l\" not named in the script: :l 8/100=abc"}},
      {"piece information asked with none wanted", "UPDATE t SET l = 1", {}, false,
       [this] {
         void* h = nullptr;
         ub4 type = 0;
         // The statement has no bind at all, so no execution is waiting for a piece and the
         // question is an error as well as a fault.
         EXPECT_EQ(OCIStmtGetPieceInfo(stmt, err, &h, &type, nullptr, nullptr, nullptr, nullptr), OCI_ERROR);
       },
       {"with no piece wanted"}},
      {"pieces named and never handed", "UPDATE t SET l = 1", {":l one 2=a"}, false, [] {},
       {"pieces of \"UPDATE t SET l = 1\" never handed: :l one 2=a"}},
      {"an object of another type", "UPDATE t SET g = :g", {}, false,
       [this] {
         OCIBind* b = nullptr;
         std::u16string n = u":g";
         void* doc = script.object("SYS.XMLTYPE", "<a/>");
         OCIBindByName(stmt, &b, err, reinterpret_cast<const OraText*>(n.data()), 4, nullptr, 0, SQLT_NTY,
                       nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
         // The object is given by the address of its pointer, so `doc` has to live until the
         // execute. The descriptor names another type than the object was made with, which is the
         // misuse under test.
         OCIBindObject(b, err, script.type("MDSYS.SDO_GEOMETRY"), &doc, nullptr, nullptr, nullptr);
         execute(1);
       },
       {"an object of type SYS.XMLTYPE bound as MDSYS.SDO_GEOMETRY",
        "binds of \"UPDATE t SET g = :g\" not named in the script: :g 108/0=SYS.XMLTYPE(<a/>)"}},
      {"an object bind without its type", "UPDATE t SET g = :g", {}, false,
       [this] {
         OCIBind* b = nullptr;
         std::u16string n = u":g";
         OCIBindByName(stmt, &b, err, reinterpret_cast<const OraText*>(n.data()), 4, nullptr, 0, SQLT_NTY,
                       nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
         // OCIBindObject was never called, so the bind has no type descriptor and the log can show
         // just a placeholder text for the value.
         execute(1);
       },
       {"an object bind of :g without its type",
        "binds of \"UPDATE t SET g = :g\" not named in the script: :g 108/0=<object without its type>"}},
      {"values returned into a bind without an out-callback", "UPDATE t SET a = 1 RETURNING id INTO :id", {}, true,
       [this] {
         int64_t id = 0;
         // A plain bind where a RETURNING clause needs one with callbacks. The value the script
         // holds cannot be handed out, so it is also reported as never returned, and :id is logged
         // with its initial 0.
         bind_name(":id", &id, 8, SQLT_INT);
         execute(1);
       },
       {"values returned into :ID, which has no out-callback", "not named in the script: :id 3/8=0",
        "values to return into :ID of \"UPDATE t SET a = 1 RETURNING id INTO :id\" never returned"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect(c.sql);
    script.pieces(c.pieces);
    if (c.returns) script.returning(":id", {"1"});
    ASSERT_EQ(prepare(c.sql), OCI_SUCCESS);
    c.run();
    // Checks both directions: a fault not in the list fails, and so does a text in the list that
    // no fault holds. It also clears the script for the next case.
    script.discard(c.faults);
  }
}

}  // namespace

namespace {

// Pipes and user locks are the instance's: what one session leaves another sees, and a
// session that ends lets its locks and its package state go.
TEST_F(ScriptedOciTest, PipesAndUserLocksAreSharedBySessionsAndGoWithTheirHolder) {
  connect();
  const int a = script.last_session();
  // The second login leaves the first session alive; the script's calls below choose between them
  // by number.
  ASSERT_EQ(begin("ed1", "x"), OCI_SUCCESS);
  const int b = script.last_session();
  // Pipes belong to no session, so the test empties them before it counts messages.
  script.pipes_clear();
  // The answers follow from the table: 0 is granted or released, 1 is held by the other session, 4
  // is a request by the present holder or a release by someone who does not hold it. `holder` is
  // who has the lock after the step, 0 for nobody.
  struct Step {
    int session;
    bool request;
    int answer, holder;
  } steps[] = {{a, true, 0, a},  {b, true, 1, a},  {a, true, 4, a},
               {b, false, 4, a}, {a, false, 0, 0}, {b, true, 0, b}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.session) + (s.request ? " request" : " release"));
    EXPECT_EQ(s.request ? script.lock_request(s.session, "VYR_Conversion_ID#5") : script.lock_release(s.session, "VYR_Conversion_ID#5"),
              s.answer);
    EXPECT_EQ(script.lock_holder("VYR_Conversion_ID#5"), s.holder);
  }
  // A second lock, held by `a`, which must survive the end of `b`.
  EXPECT_EQ(script.lock_request(a, "other"), 0);
  script.package_set(b, "vyr_id", "12");
  script.package_set(a, "vyr_id", "11");
  // Both sessions set the same name, `a` last, and `b` still reads its own 12: package state is
  // kept by session.
  EXPECT_EQ(script.package_get(b, "vyr_id"), "12");

  script.pipe_send("Wendal_IdPipe7", {"100", "32"});
  script.pipe_send("Wendal_IdPipe7", {"200", "5"});
  // sessions[1] is the handle of the second login, that is `b`. Its lock and package value must
  // go, and those of `a` must stay.
  ASSERT_EQ(OCISessionEnd(svc, err, sessions[1], OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(script.lock_holder("VYR_Conversion_ID#5"), 0);
  EXPECT_EQ(script.lock_holder("other"), a);
  EXPECT_EQ(script.package_get(b, "vyr_id"), "");
  EXPECT_EQ(script.package_get(a, "vyr_id"), "11");
  // A lost session lets go as one that ended.
  script.lose_session(a, 3113, "end-of-file on communication channel");
  EXPECT_EQ(script.lock_holder("other"), 0);
  EXPECT_EQ(script.package_get(a, "vyr_id"), "");

  // Messages outlive their sender, oldest first.
  std::vector<std::string> m;
  EXPECT_EQ(script.pipe_messages("Wendal_IdPipe7"), 2u);
  ASSERT_TRUE(script.pipe_receive("Wendal_IdPipe7", &m));
  EXPECT_EQ(m, (std::vector<std::string>{"100", "32"}));
  ASSERT_TRUE(script.pipe_receive("Wendal_IdPipe7", &m));
  EXPECT_EQ(m, (std::vector<std::string>{"200", "5"}));
  // An emptied pipe and one never sent to answer alike, with false.
  EXPECT_FALSE(script.pipe_receive("Wendal_IdPipe7", &m));
  EXPECT_FALSE(script.pipe_receive("Wendal_IdPipe8", &m));
  script.discard();
}

// A package's answer sees what each execution bound and gives its OUT values, over
// those the script named.
TEST_F(ScriptedOciTest, APackageAnswersEachExecutionFromWhatItBound) {
  connect();
  const int session = script.last_session();
  script.pipes_clear();
  script.pipe_send("P1", {"100", "32"});
  const char* sql = "BEGIN :pipe_result := receive(:pipe_name); :id_start := 0; :sql_code := 0; END;";
  script.expect(sql);
  // Two equal sets for two executions. They hold the values going in, so the test must put the OUT
  // variables back before it runs the block again.
  script.binds({":pipe_name 5/8=P1; :pipe_result 3/4=-1; :id_start 3/4=0; :sql_code 3/4=0"});
  script.binds({":pipe_name 5/8=P1; :pipe_result 3/4=-1; :id_start 3/4=0; :sql_code 3/4=0"});
  // Overridden on purpose: the answer below gives 0 for the same bind, and `code` must end as 0
  // and not 7.
  script.output(":sql_code", "7");
  int seen_session = 0;
  script.answer([&](vyr::oci::ScriptedCall& c) {
    seen_session = c.session;
    std::vector<std::string> m;
    // Receiving takes the message off the pipe, so the first execution gets 100 and the second
    // finds none.
    const bool got = script.pipe_receive(c.value(":pipe_name"), &m);
    c.output(":pipe_result", got ? "0" : "1");
    // On the second execution no value is given for this bind, and the variable keeps what the
    // caller put there.
    if (got) c.output(":id_start", m[0]);
    c.output(":sql_code", "0");
  });
  ASSERT_EQ(prepare(sql), OCI_SUCCESS);
  std::u16string pipe = w("P1");
  pipe.resize(4);
  int32_t result = -1, start = 0, code = 0;
  ASSERT_EQ(bind_name(":pipe_name", pipe.data(), 8, SQLT_STR), OCI_SUCCESS);
  ASSERT_EQ(bind_name(":pipe_result", &result, 4, SQLT_INT), OCI_SUCCESS);
  ASSERT_EQ(bind_name(":id_start", &start, 4, SQLT_INT), OCI_SUCCESS);
  ASSERT_EQ(bind_name(":sql_code", &code, 4, SQLT_INT), OCI_SUCCESS);
  ASSERT_EQ(execute(1), OCI_SUCCESS);
  EXPECT_EQ(seen_session, session);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(start, 100);
  EXPECT_EQ(code, 0);
  // The first execution wrote 0 and 100 into these. Without the reset the second set of binds,
  // which expects -1 and 0, would not match.
  result = -1;
  start = 0;
  ASSERT_EQ(execute(1), OCI_SUCCESS);
  EXPECT_EQ(result, 1);  // the pipe is empty now
  EXPECT_EQ(start, 0);
  EXPECT_EQ(script.faults(), "");
}

// Only the n-th execution fails: a describe before it is no execution.
TEST_F(ScriptedOciTest, NthExecutionFailureSparesTheDescribe) {
  connect();
  script.expect("SELECT 1 FROM DUAL");
  script.column("1", SQLT_NUM, 22);
  script.row({"1"});
  // The number counts executions from 1, so the describe that follows must pass and the first real
  // execute must fail.
  script.fail_execution(1, 1013, "user requested cancel of current operation");
  ASSERT_EQ(prepare("SELECT 1 FROM DUAL"), OCI_SUCCESS);
  EXPECT_EQ(execute(0, OCI_DESCRIBE_ONLY), OCI_SUCCESS);
  EXPECT_EQ(execute(0), OCI_ERROR);
  EXPECT_EQ(script.faults(), "");
}

// A LOB define: each fetched row's locator holds the row's value, a NULL sets the
// indicator; the reads answer the value.
TEST_F(ScriptedOciTest, LobDefineFillsTheRowsLocators) {
  connect();
  script.expect("SELECT note FROM t");
  script.column("NOTE", SQLT_CLOB, 4000);
  script.row({"abc"});
  script.row({nullptr});
  ASSERT_EQ(prepare("SELECT note FROM t"), OCI_SUCCESS);
  OCILobLocator* locators[2] = {};
  for (auto*& l : locators)
    ASSERT_EQ(OCIDescriptorAlloc(env, reinterpret_cast<void**>(&l), OCI_DTYPE_LOB, 0, nullptr), OCI_SUCCESS);
  // 5 is neither 0 nor -1, so an indicator that was not written shows.
  sb2 ind[2] = {5, 5};
  OCIDefine* d = nullptr;
  // The define's target is the array of locator pointers, and its size is that of one pointer, not
  // of the text. Each row takes the next element.
  ASSERT_EQ(OCIDefineByPos(stmt, &d, err, 1, locators, sizeof(OCILobLocator*), SQLT_CLOB, ind, nullptr, nullptr,
                           OCI_DEFAULT),
            OCI_SUCCESS);
  // Fetches both rows in the execute: the first locator gets abc, and the second row is reported
  // through its indicator.
  EXPECT_EQ(execute(2), OCI_SUCCESS);
  EXPECT_EQ(ind[0], 0);
  EXPECT_EQ(ind[1], -1);
  char16_t text[8] = {};
  // For a CLOB the amount is asked for in characters, with the byte count left at 0. The buffer
  // size is still given in bytes.
  uint64_t bytes = 0, chars = 3;
  ASSERT_EQ(OCILobRead2(svc, err, locators[0], &bytes, &chars, 1, text, sizeof text, OCI_ONE_PIECE, nullptr, nullptr,
                        0, 0),
            OCI_SUCCESS);
  EXPECT_EQ(chars, 3u);
  EXPECT_EQ(std::u16string(text, 3), u"abc");
  // TearDown frees handles and knows nothing of these descriptors, so the test that allocated them
  // frees them.
  for (auto* l : locators) OCIDescriptorFree(l, OCI_DTYPE_LOB);
  EXPECT_EQ(script.faults(), "");
}

// A model's BLOB column: each row's bytes, zero bytes among them, are its locator's
// value; "<null>" a NULL.
TEST_F(ScriptedOciTest, AModelsBlobColumnHoldsEachRowsBytes) {
  connect();
  // The length is given because the second byte is zero; built from the literal alone, the string
  // would stop after a.
  const std::string bytes("a\0b\xff", 4);
  script.model(
      [](const std::string& sql, std::vector<std::string>* columns) {
        *columns = {"DOC BLOB"};
        return sql == "SELECT doc FROM docs";
      },
      [&bytes](vyr::oci::ScriptedCall& c) {
        c.rows.push_back({bytes});
        c.rows.push_back({"<null>"});
      });
  ASSERT_EQ(prepare("SELECT doc FROM docs"), OCI_SUCCESS);
  OCILobLocator* locators[2] = {};
  for (auto*& l : locators)
    ASSERT_EQ(OCIDescriptorAlloc(env, reinterpret_cast<void**>(&l), OCI_DTYPE_LOB, 0, nullptr), OCI_SUCCESS);
  sb2 ind[2] = {5, 5};
  OCIDefine* d = nullptr;
  ASSERT_EQ(OCIDefineByPos(stmt, &d, err, 1, locators, sizeof(OCILobLocator*), SQLT_BLOB, ind, nullptr, nullptr,
                           OCI_DEFAULT),
            OCI_SUCCESS);
  EXPECT_EQ(execute(2), OCI_SUCCESS);
  EXPECT_EQ(ind[0], 0);
  EXPECT_EQ(ind[1], -1);
  uint8_t read[8] = {};
  // For a BLOB the amount is in bytes and the character count is 0, the reverse of the CLOB read.
  uint64_t got = 4, chars = 0;
  ASSERT_EQ(OCILobRead2(svc, err, locators[0], &got, &chars, 1, read, sizeof read, OCI_ONE_PIECE, nullptr, nullptr,
                        0, 0),
            OCI_SUCCESS);
  EXPECT_EQ(got, 4u);
  // Compared over all 4 bytes by length, so the zero byte and the 0xff after it are checked as
  // well.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read), 4), bytes);
  for (auto* l : locators) OCIDescriptorFree(l, OCI_DTYPE_LOB);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
