// DB2's state changes checked by the rows they leave: the statements of the fold into
// the business table, the trim into a parent and the merge of changes run on the
// PostgreSQL test bed over the shared model's read tree (vyr/testing/version_tree_model.h),
// the scripted driver handing each statement to the bed. DB2 forms the bed lacks are
// rewritten first (the database part of a name left out, a VALUES list of numbers
// written as rows); every text as generated goes to the DB2 grammar.
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "pq.h"
#include "versioning/db2_state_changes.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/backend/state_rows.h"
#include "vyr/core/wstring.h"
#include "vyr/odbc/scripted_model.h"
#include "vyr/testing/version_tree_model.h"

namespace {

namespace pgt = vyr::pg::testing;
namespace model = vyr::testing;

// "(VALUES 1,2,3)" as the bed writes a list of one-column rows: "(VALUES (1),(2),(3))".
std::string values_as_rows(std::string sql) {
  for (size_t at = sql.find("(VALUES "); at != std::string::npos; at = sql.find("(VALUES ", at + 1)) {
    const size_t end = sql.find(')', at);
    std::string list = sql.substr(at + 8, end - at - 8), rows;
    size_t from = 0;
    while (from <= list.size()) {
      const size_t comma = list.find(',', from);
      rows += (rows.empty() ? "(" : ",(") + list.substr(from, comma == std::string::npos ? std::string::npos : comma - from) + ")";
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    sql.replace(at + 8, end - at - 8, rows);
  }
  return sql;
}

// Every statement the driver's script does not hold, run on the bed.
class OnTheBed final : public vyr::odbc::ScriptedModel {
 public:
  explicit OnTheBed(PGconn* c) : c_(c) {}
  vyr::odbc::ScriptedAnswer prepare(const std::string& sql) override {
    vyr::odbc::ScriptedAnswer a;
    a.known = true;
    const std::string text = bed_form(sql);
    if (text.rfind("SELECT", 0) == 0) {
      PGresult* r = PQexec(c_, ("SELECT * FROM (" + text + ") q LIMIT 0").c_str());
      for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQnfields(r); ++i) {
        vyr::odbc::ScriptedColumnDesc d;
        d.name = PQfname(r, i);
        for (char& ch : d.name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        d.sql_type = 12;
        d.size = 64;
        a.columns.push_back(d);
      }
      PQclear(r);
    }
    return a;
  }
  vyr::odbc::ScriptedAnswer execute(const std::string& sql, const std::vector<vyr::odbc::ScriptedValue>&,
                                    const std::string&) override {
    vyr::odbc::ScriptedAnswer a = prepare(sql);
    const std::string text = bed_form(sql);
    texts += sql + "\n";
    PGresult* r = PQexec(c_, text.rfind("SELECT", 0) == 0 ? (text + " LIMIT 0").c_str() : text.c_str());
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
      a.fails = true;
      a.sqlstate = "42601";
      a.native = -104;
      a.message = PQresultErrorMessage(r);
      failures += text + ": " + a.message;
    } else if (st == PGRES_COMMAND_OK) {
      a.row_count = std::atol(PQcmdTuples(r));
      a.no_data = a.row_count == 0;
    }
    PQclear(r);
    return a;
  }
  std::string texts, failures;

 private:
  static std::string bed_form(std::string sql) {
    for (size_t p = sql.find("GISDB."); p != std::string::npos; p = sql.find("GISDB.", p)) sql.erase(p, 6);
    return values_as_rows(sql);
  }
  PGconn* c_;
};

class Db2StateChangesOnPostgres : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pgt::testbed_configured());
    ASSERT_TRUE(pgt::ensure_process_database());
    open_as("VYR", u"vyr");
    unsetenv("VYRPRETTYSQL");
    conn_ = PQconnectdb(pgt::pq_conninfo(std::getenv("PGDATABASE")).c_str());
    ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
    for (const char* sql : model::read_tree_setup()) ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    ASSERT_EQ(pgt::pq_first_value(conn_, "CREATE VIEW vyr.state_lineages AS SELECT * FROM vyr.vyr_state_lineages"),
              "");
    bed_ = std::make_unique<OnTheBed>(conn_);
    db2test::scripted_db2().model(bed_.get());
    reg_.registration_id = 7;
    reg_.object_flags = DB_REG_MULTIVERSION | DB_REG_ROWID_MANAGED | DB_REG_ROWID_COLUMN;
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"VYR");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"PID");
  }
  void TearDown() override {
    db2test::scripted_db2().model(nullptr);
    std::string why;
    if (bed_) {
      EXPECT_EQ(bed_->failures, "");
      EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(bed_->texts, &why)) << why;
    }
    if (conn_) PQfinish(conn_);
    Db2OpenTest::TearDown();
  }
  // What a state of the read tree sees now, "pid:state" sorted.
  std::string view(int64_t state, int64_t lineage_name) {
    model::ReadTreeView v{state, lineage_name, {}, ""};
    std::string out = pgt::pq_all_rows(conn_, model::read_tree_view_sql(v));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    for (char& ch : out)
      if (ch == '\n') ch = ' ';
    return out;
  }
  std::string names() {
    std::string out = pgt::pq_all_rows(conn_, "SELECT pid || '=' || name FROM vyr.parcels ORDER BY pid, name");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    for (char& ch : out)
      if (ch == '\n') ch = ' ';
    return out;
  }
  PGconn* conn_ = nullptr;
  std::unique_ptr<OnTheBed> bed_;
  DB_REGINFO reg_{};
};

// Lineage 1 folded up to state 3: the business table holds what state 3 saw, each row in
// the version state 3 saw (an added row deleted within the fold stays out, a row deleted
// and restored comes back once), and the folded states' adds rows are gone.
TEST_F(Db2StateChangesOnPostgres, TheFoldMakesAStatesViewTheBase) {
  const std::string before = view(3, 1);
  ASSERT_EQ(before, "1:3 2:3 3:0 4:0 5:3 12:3");
  ASSERT_EQ(DB_registered_table_make_state_base(inst_, &reg_, 3, 0, u"1,2,3", u"1,2"), 0);
  EXPECT_EQ(names(), "1=v3 1 2=back 2 3=base 3 4=base 4 5=v3 5 12=new 12");
  EXPECT_EQ(view(0, 1), "1:0 2:0 3:0 4:0 5:0 12:0");
  EXPECT_EQ(pgt::pq_first_value(conn_, "SELECT count(*) FROM vyr.a7 WHERE vyr_state_id IN (1,2,3)"), "0");
}

// State 3 trimmed into its parent 2 (state 2's only child): state 2 then sees what
// state 3 saw, each row now in state 2; a row added and deleted within state 3 stays
// gone (the kept versions are matched by row id and their own state); state 4, on the
// other branch, sees what it saw.
TEST_F(Db2StateChangesOnPostgres, TheTrimMovesTheKeptStateIntoItsParent) {
  ASSERT_EQ(pgt::pq_first_value(conn_, "INSERT INTO vyr.a7 VALUES (13,'gone 13',3)"), "");
  ASSERT_EQ(pgt::pq_first_value(conn_, "INSERT INTO vyr.d7 VALUES (3,13,3)"), "");
  ASSERT_EQ(view(3, 1), "1:3 2:3 3:0 4:0 5:3 12:3");
  const std::string four = view(4, 4);
  int32_t first = 0;
  ASSERT_EQ(vyr::db2::db_registered_table_trim_state(inst_, &reg_, 2, u"3", u"3", &first, false), 0);
  EXPECT_EQ(view(2, 1), "1:2 2:2 3:0 4:0 5:2 12:2");
  EXPECT_EQ(view(4, 4), four);
  EXPECT_EQ(pgt::pq_first_value(conn_, "SELECT count(*) FROM vyr.a7 WHERE vyr_state_id = 3 OR pid = 13"), "0");
  EXPECT_EQ(pgt::pq_first_value(conn_, "SELECT count(*) FROM vyr.d7 WHERE vyr_state_id = 3 OR deleted_at = 3"), "0");
}

// State 4's own changes merged into a new state 5 under state 3: state 5 sees state 3's
// view with state 4's edits over it (its updates and insert as rows of state 5, its
// deletes hiding the versions state 3 saw), and state 3 still sees what it saw.
TEST_F(Db2StateChangesOnPostgres, AMergeGivesTheNewStateTheSourcesChanges) {
  ASSERT_EQ(pgt::pq_first_value(conn_, "INSERT INTO vyr.vyr_state_lineages VALUES (1,5)"), "");
  const std::string three = view(3, 1);
  ASSERT_EQ(DB_registered_table_copy_changes(inst_, &reg_, 5, 0, u"0,1,2,3", u"4", u"0,1,2,3"), 0);
  EXPECT_EQ(view(5, 1), "1:5 2:3 3:5 11:5 12:3");
  EXPECT_EQ(view(3, 1), three);
}

// A table made single-versioned at a state: the business table then holds exactly the
// rows that state saw, each in the version it saw, on either branch of the tree.
TEST_F(Db2StateChangesOnPostgres, SingleVersionLeavesTheStatesViewInTheBusinessTable) {
  const struct {
    int64_t state, lineage_name;
    const char* names;
  } cases[] = {
      {3, 1, "1=v3 1 2=back 2 3=base 3 4=base 4 5=v3 5 12=new 12"},
      {4, 4, "1=v4 1 2=base 2 3=v4 3 10=new 10 11=new 11"},
      {0, 1, "1=base 1 2=base 2 3=base 3 4=base 4 5=base 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    for (const char* sql : model::read_tree_setup()) ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    ASSERT_EQ(pgt::pq_first_value(conn_, "CREATE VIEW vyr.state_lineages AS SELECT * FROM vyr.vyr_state_lineages"),
              "");
    ASSERT_EQ(DB_registered_table_make_single_version(inst_, &reg_, c.state, c.lineage_name), 0);
    EXPECT_EQ(names(), c.names);
  }
}

}  // namespace
