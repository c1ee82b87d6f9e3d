// DB2's save to base checked by the rows every version reads afterwards: the shared
// model's read tree (vyr/testing/version_tree_model.h) is built on the PostgreSQL test
// bed with the engine's states, versions and modified tables, the save's statements (DB2's
// versioned reads and its update from a correlated row) run there in one transaction,
// and each state's rows are read from its tables before and after. DB2 names the tables
// with the database first, a form the bed lacks: the database part is left out before a
// text runs, and the text as generated goes to the DB2 grammar.
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "pg_save_runner.h"
#include "pq.h"
#include "versioning/db2_save_to_base.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend/version_sql.h"
#include "vyr/cli/versioning/save_to_base.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/testing/version_tree_model.h"

namespace {

namespace pgt = vyr::pg::testing;
namespace model = vyr::testing;
using U = std::u16string;
using Heads = std::vector<std::pair<int64_t, int64_t>>;

// The save's statements on the bed with the database part left out.
std::string without_database(const std::string& sql) {
  std::string t = sql;
  for (size_t p = t.find("GISDB."); p != std::string::npos; p = t.find("GISDB.", p)) t.erase(p, 6);
  return t;
}

class Db2SaveToBaseOnPostgres : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pgt::testbed_configured());
    ASSERT_TRUE(pgt::ensure_process_database());
    open_as("VYR", u"vyr");
    unsetenv("VYRPRETTYSQL");
    conn_ = PQconnectdb(pgt::pq_conninfo(std::getenv("PGDATABASE")).c_str());
    ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
  }
  void TearDown() override {
    if (conn_) PQfinish(conn_);
    std::string why;
    if (!statements_.empty()) EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(statements_, &why)) << why;
    Db2OpenTest::TearDown();
  }
  void build_tree() {
    for (const char* sql : model::read_tree_setup()) ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    for (const char* sql : {"CREATE VIEW vyr.state_lineages AS SELECT * FROM vyr.vyr_state_lineages",
                            "CREATE TABLE vyr.states (state_id bigint, lineage_name bigint)",
                            "CREATE TABLE vyr.versions (state_id bigint)",
                            "CREATE TABLE vyr.mvtables_modified (state_id bigint, registration_id integer)"})
      ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
  }
  std::string rows(const std::string& sql) {
    std::string out = pgt::pq_all_rows(conn_, sql);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    for (char& c : out)
      if (c == '\n') c = ' ';
    return out;
  }
  // What each state reads, as "pid:name", from its tables.
  std::map<int64_t, std::string> views() {
    std::map<int64_t, std::string> out;
    for (const model::ReadTreeView& v : model::read_tree_views()) {
      std::string sql = model::read_tree_view_sql(v);
      for (const auto& [from, to] : {std::pair<std::string, std::string>{"SELECT b.pid, 0 AS s", "SELECT b.pid, b.name AS s"},
                                     {"SELECT a.pid, a.vyr_state_id", "SELECT a.pid, a.name"}})
        sql.replace(sql.find(from), from.size(), to);
      out[v.state] = rows(sql);
    }
    return out;
  }
  // Versions at the given states, the table marked modified in each; then the save of
  // `state` in one transaction: "" or the first failure.
  std::string save(int64_t state, int64_t lineage_name, const Heads& heads) {
    for (const auto& h : heads) {
      const std::string id = std::to_string(h.first);
      for (const std::string& sql : {"INSERT INTO vyr.states VALUES (" + id + "," + std::to_string(h.second) + ")",
                                     "INSERT INTO vyr.versions VALUES (" + id + ")",
                                     "INSERT INTO vyr.mvtables_modified VALUES (" + id + ", 7)"})
        EXPECT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    }
    DB_REGINFO reg{};
    reg.registration_id = 7;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"VYR");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"pid");
    vyr::cli::SaveTarget x;
    EXPECT_EQ(vyr::db2::db_save_target_names(inst_, reg, state, lineage_name, &x), 0);
    x.columns = {u"pid", u"name"};
    vyr::cli::testing::PgSaveRunner runner(conn_, without_database, &statements_);
    pgt::pq_first_value(conn_, "BEGIN");
    const int rc = vyr::db2::db_save_to_base_run(inst_, x, runner);
    pgt::pq_first_value(conn_, rc == 0 ? "COMMIT" : "ROLLBACK");
    return rc == 0 ? "" : runner.failure + " (" + std::to_string(rc) + ") after " + statements_;
  }
  PGconn* conn_ = nullptr;
  std::string statements_;
};

// The saved state's rows become the business table's; every other version reads what
// it read before; no adds row of the saved lineage is left.
TEST_F(Db2SaveToBaseOnPostgres, SavingToBaseKeepsWhatEveryOtherVersionReads) {
  struct Case {
    int64_t state, lineage_name;
    Heads heads;                   // the versions' states, the saved one among them
    const char* before = nullptr;  // a change of the tree first
  };
  const Case cases[] = {{3, 1, {{3, 1}, {4, 4}}}, {4, 4, {{3, 1}, {4, 4}}}, {2, 1, {{2, 1}, {3, 1}, {4, 4}}},
                        {4, 4, {{2, 1}, {3, 1}, {4, 4}}},
                        // Row 1, updated by the lineage, is no longer in the business table:
                        // the update reaches nothing and its new version is inserted.
                        {3, 1, {{3, 1}, {4, 4}}, "DELETE FROM vyr.parcels WHERE pid = 1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("save state " + std::to_string(c.state) + " among " + std::to_string(c.heads.size()) + " versions");
    build_tree();
    if (c.before) ASSERT_EQ(pgt::pq_first_value(conn_, c.before), "");
    const auto before = views();
    ASSERT_EQ(save(c.state, c.lineage_name, c.heads), "");
    EXPECT_EQ(rows("SELECT pid || ':' || name FROM vyr.parcels ORDER BY pid, name"), before.at(c.state));
    const auto after = views();
    for (const auto& h : c.heads)
      if (h.first != c.state) EXPECT_EQ(after.at(h.first), before.at(h.first)) << "state " << h.first;
    EXPECT_EQ(rows("SELECT count(*) FROM vyr.a7 WHERE vyr_state_id IN (SELECT lineage_id FROM vyr.vyr_state_lineages "
                   "WHERE lineage_name = " + std::to_string(c.lineage_name) + " AND lineage_id <= " +
                   std::to_string(c.state) + " AND lineage_id > 0)"),
              "0");
  }
}

}  // namespace
