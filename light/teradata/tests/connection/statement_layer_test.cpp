// The statement layer's common cases over ODBC as the Teradata back-end uses it (its
// dialect and SQLSTATE map), through the real driver manager and the scripted driver:
// each case's texts are expected exactly, with Teradata's answers, and the values each
// execution received and the commits, rollbacks and autocommit switches are checked.
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

#include "sql_statement_conformance.h"
#include "connection/td_dialect.h"
#include "connection/td_instance.h"
#include "vyr/odbc/odbc_statement.h"
#include "vyr/odbc/scripted.h"

namespace {

using vyr::testing::ExpectedError;

// The dialect's texts are UTF-16, while the scripted driver takes narrow strings.
std::string U(const std::u16string& s) { return vyr::core::narrow(s); }

std::string make_dir() {
  // mkdtemp writes the directory's name over the X characters, so the template has to be a
  // writable array and not a string literal. The returned std::string holds its own copy of it.
  char tmpl[] = "/tmp/vyrtdsl_XXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? d : "/tmp";
}

// What a case must leave behind in the driver besides its statements.
struct Outcome {
  std::string params;      // the driver's params_log; empty: not checked
  int commits = -1;        // -1: not checked
  int rollbacks = -1;
  int autocommit_off = -1;
  int autocommit_on = -1;
  // The creation of the probe table counts as one execution, so a case that runs nothing else
  // expects 1.
  int executes = -1;
};

// One bed serves one common case at a time. SetUp queues the statements the case is going to send
// and connects, the case then works through connection(), and Faults compares what the driver saw
// with the script and its Outcome.
class ScriptedBed final : public vyr::testing::StatementBed {
 public:
  ScriptedBed() : dir_(make_dir()), odbc_(dir_) {}
  ~ScriptedBed() override {
    // The connection goes first, while the driver's directory is still there.
    connection_.reset();
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  bool SetUp(const std::string& test_case, std::string* why) override {
    if (!odbc_.ok()) {
      *why = odbc_.why();
      return false;
    }
    odbc_.reset();
    // Each script is queued behind the creation of the probe table, the first statement of a case.
    // This is why the scripts do not list it themselves.
    odbc_.expect(U(vyr::testing::probe_create(d())).c_str());
    auto script = scripts().find(test_case);
    // A common case without an entry in scripts() fails here by name, so a new case needs its
    // script added below.
    if (script == scripts().end()) {
      *why = "no script for " + test_case;
      return false;
    }
    // Running the script only queues expectations and returns the Outcome. It has to come before
    // the case sends its statements.
    outcome_ = script->second(*this);
    vyr::common::SqlError error;
    int rc = vyr::odbc::OdbcConnection::connect(u"DSN=VYRSCRIPT", d(), &vyr::teradata::sqlstate_rules(), &connection_,
                                                &error);
    if (rc != 0) {
      *why = "connect: " + vyr::core::narrow(error.message);
      return false;
    }
    return true;
  }
  vyr::common::SqlConnection& connection() override { return *connection_; }

  // An empty result means that everything matched. Each mismatch adds its own text, so one run
  // reports all of them together.
  std::string Faults() override {
    std::string out = odbc_.faults();
    if (!outcome_.params.empty() && odbc_.params_log() != outcome_.params)
      out += "values received:\n" + odbc_.params_log() + "expected:\n" + outcome_.params;
    const vyr::odbc::ScriptedCounts c = odbc_.counts();
    auto check = [&out](const char* what, int want, int got) {
      // A negative expectation skips the check, but 0 is a real one: the unique violation case
      // uses it to demand that no rollback happened.
      if (want >= 0 && want != got)
        out += std::string(what) + ": " + std::to_string(got) + ", expected " + std::to_string(want) + "\n";
    };
    check("commits", outcome_.commits, c.commits);
    check("rollbacks", outcome_.rollbacks, c.rollbacks);
    check("autocommit off", outcome_.autocommit_off, c.autocommit_off);
    check("autocommit on", outcome_.autocommit_on, c.autocommit_on);
    check("executes", outcome_.executes, c.executes);
    return out;
  }

  // Teradata's answers: its unique-key error is a DBMS error to its map.
  ExpectedError unique_violation() const override {
    // SQLSTATE and number must agree with the failure scripted for the unique violation case
    // below, and the message there starts with this text.
    return {"23505", 2801, QO_DB_IO_ERROR, u"Duplicate unique prime key error"};
  }
  ExpectedError syntax_error() const override { return {"42000", 3706, QO_SQL_SYNTAX_ERROR, u"Syntax error"}; }

 private:
  using Script = std::function<Outcome(ScriptedBed&)>;
  // The same dialect builds the expected texts and is given to the connection, so both sides are
  // worded alike.
  static const vyr::common::SqlDialect& d() { return vyr::teradata::td_sql_dialect(); }

  // The statements of the probe table as Teradata answers them, each with the values
  // of its executions.
  void insert(const std::vector<std::vector<std::string>>& executions, long rows = 1) {
    // One expected text with several lists of values stands for a statement prepared once and
    // executed once for each list.
    odbc_.expect(U(vyr::testing::probe_insert(d())).c_str());
    for (const auto& values : executions) odbc_.binds(values);
    odbc_.row_count(rows);
  }
  // The values of the common cases' plain insert of one id.
  static std::vector<std::string> plain_row(int id) { return {std::to_string(id), "x", "<null>", "<null>", "<null>"}; }
  void select_columns() {
    odbc_.column("ID", SQL_INTEGER, 10, 0, false);
    odbc_.column("LABEL", SQL_WVARCHAR, 40, 0, true);
    odbc_.column("AMOUNT", SQL_FLOAT, 15, 0, true);
    odbc_.column("BIG", SQL_BIGINT, 19, 0, true);
    odbc_.column("DATA", SQL_LONGVARBINARY, 2097088000, 0, true);
  }
  // A null id scripts a select that receives no values, as when it is only described. An empty row
  // scripts a result that has columns but no rows.
  void select(const char* id, const std::vector<const char*>& row) {
    odbc_.expect(U(vyr::testing::probe_select(d())).c_str());
    if (id) odbc_.binds({id});
    select_columns();
    if (!row.empty()) odbc_.row(row);
  }
  void count(const char* n) {
    odbc_.expect(U(vyr::testing::probe_count(d())).c_str());
    odbc_.column("Count(*)", SQL_INTEGER, 10, 0, false);
    odbc_.row({n});
  }

  // The keys are the names of the common cases, exactly as SetUp receives them. The map is built
  // once, on first use, and its scripts work on whichever bed they are given.
  static const std::map<std::string, Script>& scripts() {
    static const std::map<std::string, Script> all = {
        {"MarkersBoundByTheirOwnNumberInAnyOrder",
         [](ScriptedBed& b) {
           // 9007199254740993 is 2^53 + 1, which a double cannot hold: a detour through one would
           // come back as 9007199254740992.
           b.insert({{"7", "Z\xc3\xbcrich \xe2\x9c\x93", "-2.5", "9007199254740993", "<null>"},
                     {"8", "second", "-2.5", "9007199254740993", "<null>"}});
           b.select("7", {"7", "Z\xc3\xbcrich \xe2\x9c\x93", "-2.5", "9007199254740993", nullptr});
           b.select("8", {"8", "second", "-2.5", "9007199254740993", nullptr});
           Outcome o;
           // The log has one line for each execution, with number=value; for each marker. A
           // statement without markers leaves an empty line, which is where the leading newline
           // comes from.
           o.params =
               "\n"  // the table's creation
               "1=7;2=Z\xc3\xbcrich \xe2\x9c\x93;3=-2.5;4=9007199254740993;5=<null>;\n"
               "1=8;2=second;3=-2.5;4=9007199254740993;5=<null>;\n"
               "1=7;\n"
               "1=8;\n";
           return o;
         }},
        {"NullsComeBackAsNullAndLeaveTheOutputAlone",
         [](ScriptedBed& b) {
           b.insert({{"1", "<null>", "<null>", "<null>", "<null>"}});
           b.select("1", {"1", nullptr, nullptr, nullptr, nullptr});
           Outcome o;
           o.params = "\n1=1;2=<null>;3=<null>;4=<null>;5=<null>;\n1=1;\n";
           return o;
         }},
        {"LongValuesGoAndComeInPieces",
         [](ScriptedBed& b) {
           static std::vector<std::string> values;  // the rows' texts outlive the script calls
           // The vector is static, so rows left by an earlier run of this script have to go first.
           values.clear();
           const std::string value = vyr::testing::probe_long_value(2500);
           Outcome o;
           o.params = "\n";
           int id = 0;
           for (const vyr::testing::LongValueCase& c : vyr::testing::long_value_cases()) {
             // The pieces of a case are summed to get the length of its value: pieces of 1000 and
             // 1500 bytes would expect the first 2500 bytes of the long text.
             size_t total = 0;
             for (size_t n : c.put) total += n;
             values.push_back(std::to_string(++id));
             values.push_back(value.substr(0, total));
           }
           // Ids sit at the even places and their values right behind them. This second loop
           // starts only when the vector is complete, because growing it could move the strings
           // and leave the pointers taken by c_str() dangling.
           for (size_t i = 0; i < values.size(); i += 2) {
             b.insert({{values[i], "long", "<null>", "<null>", values[i + 1]}});
             b.select(values[i].c_str(), {values[i].c_str(), "long", nullptr, nullptr, values[i + 1].c_str()});
             o.params += "1=" + values[i] + ";2=long;3=<null>;4=<null>;5=" + values[i + 1] + ";\n1=" + values[i] + ";\n";
           }
           return o;
         }},
        {"PiecesPutAfterAnExecutionStartANewValue",
         [](ScriptedBed& b) {
           // The second execution must receive "de" alone. If the pieces were added to the
           // previous value, the driver would see "abcde".
           b.insert({{"100", "long", "<null>", "<null>", "abc"}, {"101", "long", "<null>", "<null>", "de"}});
           b.select("101", {"101", "long", nullptr, nullptr, "de"});
           Outcome o;
           o.params =
               "\n"
               "1=100;2=long;3=<null>;4=<null>;5=abc;\n"
               "1=101;2=long;3=<null>;4=<null>;5=de;\n"
               "1=101;\n";
           return o;
         }},
        {"DescribeGivesNamesAndClientTypes",
         [](ScriptedBed& b) {
           b.select(nullptr, {});  // described, never run: it binds nothing
           b.odbc_.expect(U(vyr::testing::probe_insert(d())).c_str());
           Outcome o;
           o.executes = 1;  // the creation only: describing runs nothing
           return o;
         }},
        {"RollbackLeavesNothingAndCommitKeeps",
         [](ScriptedBed& b) {
           // These are the row counts after each of the four inserts. The first and third add
           // nothing and the second and fourth add one each, in line with the two rollbacks and
           // two commits expected below.
           const char* counts[] = {"0", "1", "1", "2"};
           int id = 0;
           for (const char* n : counts) {
             b.insert({plain_row(++id)});
             b.count(n);
           }
           Outcome o;
           o.commits = 2;
           o.rollbacks = 2;
           // begin switches autocommit off and the end of its transaction on again.
           o.autocommit_off = 3;
           o.autocommit_on = 3;
           return o;
         }},
        {"UniqueViolationFillsTheErrorRecordAndLosesNothingElse",
         [](ScriptedBed& b) {
           b.insert({plain_row(1)});
           b.insert({plain_row(2)});
           // Id 1 is inserted a second time. Its values are still checked, since the driver
           // receives them before it refuses the row.
           b.odbc_.expect(U(vyr::testing::probe_insert(d())).c_str());
           b.odbc_.binds(plain_row(1));
           b.odbc_.fail("23505", 2801, "Duplicate unique prime key error in EDITOR1.vyr_stmt_probe.");
           // Both earlier rows are still there after the failed insert.
           b.count("2");
           Outcome o;
           o.commits = 1;
           o.rollbacks = 0;
           o.autocommit_off = 1;
           o.autocommit_on = 1;
           return o;
         }},
        {"SyntaxErrorFillsTheErrorRecord",
         [](ScriptedBed& b) {
           b.odbc_.expect(U(vyr::testing::probe_syntax_error(d())).c_str());
           // The failure comes from the prepare, so no values are scripted. The count after it
           // shows that the connection can still be used.
           b.odbc_.fail_prepare("42000", 3706,
                                "Syntax error: expected something between the beginning of the request and the "
                                "word 'SELEC'.");
           b.count("0");
           return Outcome{};
         }},
        {"FetchPastTheEndKeepsSayingNoMoreRows",
         [](ScriptedBed& b) {
           b.insert({plain_row(1)});
           b.insert({plain_row(2)});
           b.odbc_.expect(U(vyr::testing::probe_ids(d())).c_str());
           b.odbc_.column("ID", SQL_INTEGER, 10, 0, false);
           b.odbc_.row({"1"});
           b.odbc_.row({"2"});
           // The second query finds no row at all, so its very first fetch is already past the
           // end.
           b.select("99", {});
           return Outcome{};
         }},
        {"UnboundMarkerIsRefusedBeforeAnythingIsSent",
         [](ScriptedBed& b) {
           // No values are listed because the insert is prepared but must not be executed. The
           // count of 0 confirms that no row arrived.
           b.odbc_.expect(U(vyr::testing::probe_insert(d())).c_str());
           b.count("0");
           Outcome o;
           o.executes = 2;  // the creation and the count: the insert never went out
           return o;
         }},
    };
    return all;
  }

  std::string dir_;
  // Members are built in the order they are declared, so dir_ has to stand before odbc_, which is
  // constructed from it.
  vyr::odbc::ScriptedOdbc odbc_;
  std::unique_ptr<vyr::odbc::OdbcConnection> connection_;
  Outcome outcome_;
};

std::unique_ptr<vyr::testing::StatementBed> make_scripted_bed() { return std::make_unique<ScriptedBed>(); }

}  // namespace

using vyr::testing::SqlStatementConformance;
// The parameter is the address of the factory, not a bed, so no bed is built while the tests are
// being registered.
INSTANTIATE_TEST_SUITE_P(ScriptedTeradata, SqlStatementConformance, ::testing::Values(&make_scripted_bed));
