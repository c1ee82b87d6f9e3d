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

#include <sql.h>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_working_logs.h"
#include "pq.h"
#include "versioning/db2_state_changes.h"
#include "vyr/backend/logfile.h"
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

// Every statement the driver's script does not hold, run on the bed with its markers'
// values written in.
class OnTheBed final : public vyr::odbc::ScriptedModel {
 public:
  explicit OnTheBed(PGconn* c) : c_(c) {}
  vyr::odbc::ScriptedAnswer prepare(const std::string& sql) override {
    vyr::odbc::ScriptedAnswer a;
    a.known = true;
    const std::string text = bed_form(sql, nullptr);
    if (text.rfind("SELECT", 0) == 0) {
      PGresult* r = PQexec(c_, ("SELECT * FROM (" + text + ") q LIMIT 0").c_str());
      for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQnfields(r); ++i) {
        vyr::odbc::ScriptedColumnDesc d;
        d.name = PQfname(r, i);
        for (char& ch : d.name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        const Oid type = PQftype(r, i);
        d.sql_type = type == 20 ? SQL_BIGINT : type == 23 || type == 21 ? SQL_INTEGER : SQL_VARCHAR;
        d.size = d.sql_type == SQL_VARCHAR ? 64 : 19;
        a.columns.push_back(d);
      }
      PQclear(r);
    }
    return a;
  }
  vyr::odbc::ScriptedAnswer execute(const std::string& sql, const std::vector<vyr::odbc::ScriptedValue>& values,
                                    const std::string&) override {
    vyr::odbc::ScriptedAnswer a = prepare(sql);
    const std::string text = bed_form(sql, &values);
    texts += sql + "\n";
    PGresult* r = PQexec(c_, text.c_str());
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
      a.fails = true;
      a.sqlstate = "42601";
      a.native = -104;
      a.message = PQresultErrorMessage(r);
      failures += text + ": " + a.message;
    } else if (st == PGRES_TUPLES_OK) {
      for (int row = 0; row < PQntuples(r); ++row) {
        std::vector<std::string> values_of_row;
        std::vector<bool> nulls;
        for (int col = 0; col < PQnfields(r); ++col) {
          values_of_row.push_back(PQgetvalue(r, row, col));
          nulls.push_back(PQgetisnull(r, row, col) != 0);
        }
        a.rows.push_back(values_of_row);
        a.nulls.push_back(nulls);
      }
    } else {
      a.row_count = std::atol(PQcmdTuples(r));
      a.no_data = a.row_count == 0 && text.rfind("DROP", 0) != 0 && text.rfind("CREATE", 0) != 0;
    }
    PQclear(r);
    return a;
  }
  std::string texts, failures;

 private:
  // The text as the bed takes it: the database part of names left out, VALUES lists as
  // rows, the connection's session table a temporary table of its own, and each marker
  // the literal of its value (NULL while only described).
  static std::string bed_form(std::string sql, const std::vector<vyr::odbc::ScriptedValue>* values) {
    for (size_t p = sql.find("GISDB."); p != std::string::npos; p = sql.find("GISDB.", p)) sql.erase(p, 6);
    for (size_t p = sql.find("SESSION."); p != std::string::npos; p = sql.find("SESSION.", p)) sql.erase(p, 8);
    const std::string declare = "DECLARE GLOBAL TEMPORARY TABLE ";
    if (sql.rfind(declare, 0) == 0) {
      const size_t name_end = sql.find(' ', declare.size());
      const std::string name = sql.substr(declare.size(), name_end - declare.size());
      const size_t query_end = sql.rfind(") DEFINITION ONLY");
      sql = "DROP TABLE IF EXISTS " + name + "; CREATE TEMP TABLE " + name + sql.substr(name_end, query_end + 1 - name_end) +
            " WITH NO DATA";
    }
    std::string out;
    size_t next = 0;
    for (char ch : values_as_rows(sql)) {
      if (ch != '?') {
        out += ch;
        continue;
      }
      if (!values || next >= values->size() || (*values)[next].null) out += "NULL";
      else out += "'" + (*values)[next].bytes + "'";
      ++next;
    }
    return out;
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

// The state whose version of a row each state of the read tree sees: 0 for a base row,
// the lineage's state for an added or updated one, -22 for a row the lineage deleted or
// never had.
TEST_F(Db2StateChangesOnPostgres, TheRowStateIsTheStateOfTheVersionTheLineageSees) {
  const struct {
    int64_t state, lineage_name, row;
    int rc;
    int64_t found;
  } cases[] = {
      {3, 1, 1, 0, 3},  {3, 1, 3, 0, 0},  {3, 1, 2, 0, 3}, {3, 1, 10, QO_ROW_NOEXIST, -1},
      {3, 1, 12, 0, 3}, {4, 4, 1, 0, 4},  {4, 4, 10, 0, 1}, {4, 4, 4, QO_ROW_NOEXIST, -1},
      {2, 1, 2, QO_ROW_NOEXIST, -1}, {0, 1, 5, 0, 0}, {1, 1, 99, QO_ROW_NOEXIST, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + "/" + std::to_string(c.row));
    DB_LINEAGE_SUBQUERY l{};
    l.lineage_name = c.lineage_name;
    l.high_id = c.state;
    int64_t found = -1;
    EXPECT_EQ(DB_registered_table_get_row_state(inst_, nullptr, &reg_, 0, nullptr, &l, &l, c.row, &found, nullptr,
                                                nullptr, nullptr),
              c.rc);
    EXPECT_EQ(found, c.found);
  }
}

// Listed rows moved between states on the bed: their ids in a log file of the owner's
// shared data table, which the bed holds too.
class Db2StateRowsOnPostgres : public Db2StateChangesOnPostgres {
 protected:
  void SetUp() override {
    Db2StateChangesOnPostgres::SetUp();
    if (HasFatalFailure()) return;
    inst_->vyr_id = 17;
    inst_->max_standalone_logs = 0;
    inst_->allow_session_logfile = 0;
    inst_->hold_logpool_tables = 0;
    ASSERT_EQ(DB_log_init(inst_), 0);
    logs_.set_autonomous(autonomous_);
    ASSERT_EQ(pgt::pq_first_value(conn_, "CREATE TABLE vyr.vyr_logfile_data (logfile_data_id integer, vyr_row_id bigint)"),
              "");
  }
  void TearDown() override {
    logs_.expect_end();
    DB_log_end(inst_);
    Db2StateChangesOnPostgres::TearDown();
  }
  // The ids of log file `n` (data id `id`), on the bed and as the script writes them.
  std::vector<int64_t> listed(int n, const char* id, const std::vector<int64_t>& ids) {
    std::vector<std::string> texts;
    for (int64_t v : ids) {
      texts.push_back(std::to_string(v));
      EXPECT_EQ(pgt::pq_first_value(conn_, "INSERT INTO vyr.vyr_logfile_data VALUES (" + std::string(id) + "," +
                                               texts.back() + ")"),
                "");
    }
    logs_.expect_made(n, id, texts);
    return ids;
  }
  db2test::WorkingLogScript logs_{"VYR", "7"};
};

// State 3's own edits of rows 1, 2 and 12 taken back: it sees them as state 2 left them
// (1 in state 1's version, 2 and 12 gone), its other rows as before.
TEST_F(Db2StateRowsOnPostgres, RestoreLeavesTheRowsAsTheParentsLeftThem) {
  const std::vector<int64_t> ids = listed(0, "7", {1, 2, 12});
  logs_.expect_deleted(0, "7");
  ASSERT_EQ(DB_registered_table_restore_rows(inst_, &reg_, 3, ids.data(), int32_t(ids.size())), 0);
  EXPECT_EQ(view(3, 1), "1:1 3:0 4:0 5:3");
}

// The latest edit of rows 1, 5 and 3 anywhere in state 3's lineage taken back: 1 shows
// state 1's version again, 5 the base row (its update and the delete of the base row
// are one edit of state 3), 3 was never edited; state 4's edits of the same rows stay.
TEST_F(Db2StateRowsOnPostgres, LineageRestoreShowsTheVersionBeforeTheLatestEdit) {
  const std::string four = view(4, 4);
  const std::vector<int64_t> ids = listed(0, "7", {1, 5, 3});
  logs_.expect_deleted(0, "7");
  ASSERT_EQ(DB_registered_table_restore_rows_from_lineage_by_rowid(inst_, &reg_, 3, 1, ids.data(), int64_t(ids.size())),
            0);
  EXPECT_EQ(view(3, 1), "1:1 2:3 3:0 4:0 5:0 12:3");
  EXPECT_EQ(view(4, 4), four);
}

// Rows 1, 3 and 4 copied from state 4 into state 3: the rows state 4 sees (1 and 3) take
// its versions in state 3, the row it deleted (4) is left as state 3 had it, and the
// other rows of state 3 stay.
TEST_F(Db2StateRowsOnPostgres, CopyGivesTheTargetTheSourcesVersions) {
  const std::string four = view(4, 4);
  const std::vector<int64_t> ids = listed(0, "7", {1, 3, 4});
  logs_.expect_made(1, "8", {});
  ASSERT_EQ(pgt::pq_first_value(conn_, "INSERT INTO vyr.vyr_logfile_data VALUES (8,1),(8,3)"), "");
  logs_.expect_ids("8", {"1", "3"});
  logs_.expect_deleted(0, "7");
  logs_.expect_deleted(1, "8");
  ASSERT_EQ(DB_registered_table_copy_state_rows(inst_, &reg_, 4, nullptr, 4, 3, nullptr, 1, ids.data(),
                                                int64_t(ids.size())),
            0);
  EXPECT_EQ(view(3, 1), "1:3 2:3 3:3 4:0 5:3 12:3");
  EXPECT_EQ(pgt::pq_first_value(conn_, "SELECT string_agg(pid || '=' || name, ' ' ORDER BY pid) FROM vyr.a7 WHERE "
                                       "vyr_state_id = 3 AND pid IN (1,3)"),
            "1=v4 1 3=v4 3");
  EXPECT_EQ(view(4, 4), four);
}

}  // namespace
