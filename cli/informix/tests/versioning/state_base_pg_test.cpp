// A lineage segment merged into the base table, and chosen rows restored from a lineage,
// by Informix's statements, checked by the rows each state reads: the shared model's read
// tree (vyr/testing/version_tree_model.h) is built on the PostgreSQL test bed and the
// statements run there once Informix's name forms are rewritten ("<database>:'owner'.a7"
// to "owner.a7"); the directives are comments to PostgreSQL.
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/ifx_instance.h"
#include "pg_save_runner.h"
#include "pq.h"
#include "versioning/ifx_lineage_texts.h"
#include "versioning/ifx_restore_rows.h"
#include "versioning/ifx_save_to_base.h"
#include "versioning/ifx_state_base.h"
#include "versioning/ifx_trim_states.h"
#include "versioning/ifx_version_sql.h"
#include "vyr/cli/versioning/state_trim.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/testing/version_tree_model.h"

namespace {

namespace ifx = vyr::informix;
namespace pgt = vyr::pg::testing;

std::string merge_replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// A state's rows with the states of the merged segment read as the base's.
std::string as_base(std::string rows, int64_t high) {
  for (int64_t s = 1; s <= high; ++s)
    rows = merge_replace_all(rows + " ", ":" + std::to_string(s) + " ", ":0 ");
  while (!rows.empty() && rows.back() == ' ') rows.pop_back();
  return rows;
}

class IfxStateBaseOnPostgres : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pgt::testbed_configured());
    unsetenv("VYRPRETTYSQL");
    ASSERT_TRUE(pgt::ensure_process_database());
    conn_ = PQconnectdb(pgt::pq_conninfo(std::getenv("PGDATABASE")).c_str());
    ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
    inst_ = std::make_unique<DB_INSTANCE>();
    vyr::core::wcopy(inst_->current_database, vyr::odbc::kCliNameLen, u"IFXDB");
    vyr::core::wcopy(inst_->current_user, IFX_NAME_LEN, u"vyr");
    for (const char* sql : vyr::testing::read_tree_setup()) ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    ASSERT_EQ(pgt::pq_first_value(conn_, "CREATE VIEW vyr.state_lineages AS SELECT * FROM vyr.vyr_state_lineages"), "");
  }
  void TearDown() override {
    if (inst_) ifx::db_version_sql_free(inst_.get());
    if (conn_) PQfinish(conn_);
  }
  static DB_REGINFO parcels() {
    DB_REGINFO r{};
    r.registration_id = 7;
    vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"IFXDB");
    vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"vyr");
    vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
    vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"pid");
    return r;
  }
  void run(const std::u16string& informix) {
    const std::string sql =
        merge_replace_all(merge_replace_all(vyr::core::narrow(informix), "IFXDB:", ""), "'vyr'.", "vyr.");
    ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
  }
  // The segment of lineage 1 from the base up to `high` merged by the back-end's texts.
  void merge(int64_t high) {
    VYRWCHAR* segment = nullptr;
    ASSERT_EQ(ifx::db_lineage_text(inst_.get(), ifx::LineageBounds{int64_t(1), high, int64_t(0), true, true}, &segment),
              0);
    std::vector<std::u16string> steps;
    const int rc = ifx::db_state_base_statements(inst_.get(), parcels(), high, segment, u"a.pid,a.name", &steps);
    std::free(segment);
    ASSERT_EQ(rc, 0);
    for (size_t i = 0; i < 5; ++i) run(steps[i]);
  }
  // The rows of a query on one line, blank between them.
  std::string rows(const std::string& sql) {
    std::string out = pgt::pq_all_rows(conn_, sql);
    for (char& c : out)
      if (c == '\n') c = ' ';
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
  std::string rows_of(const vyr::testing::ReadTreeView& v) { return rows(vyr::testing::read_tree_view_sql(v)); }
  PGconn* conn_ = nullptr;
  std::unique_ptr<DB_INSTANCE> inst_;
};

// State 1, where the tree branches, made the base: the base reads what state 1 read, and
// every state after it on either branch reads its rows as before.
TEST_F(IfxStateBaseOnPostgres, EveryStateReadsItsRowsAfterTheMerge) {
  const auto& views = vyr::testing::read_tree_views();
  merge(1);
  for (const auto& v : views) {
    const std::string expected = as_base(v.state == 0 ? views[1].rows : v.rows, 1);
    EXPECT_EQ(rows_of(v), expected) << "state " << v.state;
  }
}

// The whole of lineage 1 made the base: a base row deleted in state 2 and put back in
// state 3 keeps state 3's version; rows added and deleted again in the segment stay out.
TEST_F(IfxStateBaseOnPostgres, ARowDeletedAndPutBackKeepsItsLastVersion) {
  merge(3);
  EXPECT_EQ(rows("SELECT pid || ':' || name FROM vyr.parcels ORDER BY pid"),
            "1:v3 1 2:back 2 3:base 3 4:base 4 5:v3 5 12:new 12");
  EXPECT_EQ(pgt::pq_first_value(conn_, "SELECT count(*) FROM vyr.a7 WHERE vyr_state_id <= 3"), "0");
  EXPECT_EQ(pgt::pq_first_value(conn_, "SELECT count(*) FROM vyr.d7 WHERE deleted_at <= 3"), "0");
}

// Rows 1, 2, 3, 5 and 12 restored in the leaf state 3 from its lineage: each row state 3
// changed reads as state 2 left it (row 2 deleted again, row 12 gone), row 3 that the
// lineage never touched stays as it was, and the other states read what they read.
TEST_F(IfxStateBaseOnPostgres, RestoredRowsReadAsBeforeTheStatesOwnChanges) {
  const auto& views = vyr::testing::read_tree_views();
  VYRWCHAR* lineage = nullptr;
  ASSERT_EQ(ifx::db_lineage_text(inst_.get(), ifx::LineageBounds{int64_t(1), int64_t(3), "", false}, &lineage), 0);
  const std::u16string m = lineage;
  std::free(lineage);
  for (const std::u16string& sql : ifx::db_restore_statements(inst_.get(), parcels(), u"t41_7",
                                                             u"SELECT unnest(ARRAY[1,2,3,5,12])", m))
    run(sql);
  for (const auto& v : views) {
    const char* expected = v.state == 3 ? views[2].rows : v.rows;
    EXPECT_EQ(rows_of(v), expected) << "state " << v.state;
  }
}

// State 2 trimmed onto state 3 (the stretch of lineage 1 from 2 on), the lineage then
// without state 2 as the state procedure leaves it: state 3 reads what it read, and so
// do the states beside the stretch.
TEST_F(IfxStateBaseOnPostgres, ATrimKeepsWhatTheHighStateAndTheOthersRead) {
  const auto& views = vyr::testing::read_tree_views();
  VYRWCHAR* stretch = nullptr;
  ASSERT_EQ(ifx::db_lineage_text(inst_.get(), ifx::LineageBounds{int64_t(1), int64_t(3), int64_t(2), true, true},
                                 &stretch),
            0);
  const std::u16string kept = stretch;
  std::free(stretch);
  for (const vyr::cli::TrimStatement& step :
       vyr::cli::db_trim_state_statements(ifx::db_trim_kept_adds_update, u"IFXDB:'vyr'.a7", u"IFXDB:'vyr'.d7", u"pid",
                                          kept, u"2", u"3", false))
    run(step.sql);
  run(u"DELETE FROM vyr.vyr_state_lineages WHERE lineage_id = 2");
  for (const auto& v : views) {
    if (v.state == 2) continue;
    EXPECT_EQ(rows_of(v), v.rows) << "state " << v.state;
  }
  EXPECT_EQ(pgt::pq_first_value(conn_, "SELECT count(*) FROM vyr.a7 WHERE vyr_state_id = 2"), "0");
  EXPECT_EQ(pgt::pq_first_value(conn_, "SELECT count(*) FROM vyr.d7 WHERE vyr_state_id = 2 OR deleted_at = 2"), "0");
}

// A lineage saved to the base through the CLI builds' save with Informix's versioned
// reads, versions at the states given (the table marked modified in each).
class IfxSaveToBaseOnPostgres : public IfxStateBaseOnPostgres {
 protected:
  void SetUp() override {
    IfxStateBaseOnPostgres::SetUp();
    engine_tables();
  }
  // The engine's states, versions and modified tables beside the tree.
  void engine_tables() {
    for (const char* sql : {"CREATE TABLE vyr.states (state_id bigint, lineage_name bigint)",
                            "CREATE TABLE vyr.versions (state_id bigint)",
                            "CREATE TABLE vyr.mvtables_modified (state_id bigint, registration_id integer)"})
      ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
  }
  // What each state reads, as "pid:name", from its tables.
  std::map<int64_t, std::string> views() {
    std::map<int64_t, std::string> out;
    for (const vyr::testing::ReadTreeView& v : vyr::testing::read_tree_views()) {
      std::string sql = vyr::testing::read_tree_view_sql(v);
      sql = merge_replace_all(sql, "SELECT b.pid, 0 AS s", "SELECT b.pid, b.name AS s");
      sql = merge_replace_all(sql, "SELECT a.pid, a.vyr_state_id", "SELECT a.pid, a.name");
      out[v.state] = rows(sql);
    }
    return out;
  }
  // The save of `state` in one transaction: "" or the first failure.
  std::string save(int64_t state, int64_t lineage_name, const std::vector<std::pair<int64_t, int64_t>>& heads) {
    for (const auto& [id, name] : heads)
      for (const std::string& sql : {"INSERT INTO vyr.states VALUES (" + std::to_string(id) + "," + std::to_string(name) + ")",
                                     "INSERT INTO vyr.versions VALUES (" + std::to_string(id) + ")",
                                     "INSERT INTO vyr.mvtables_modified VALUES (" + std::to_string(id) + ", 7)"})
        EXPECT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    vyr::cli::SaveTarget x;
    EXPECT_EQ(ifx::db_save_target_names(inst_.get(), parcels(), state, lineage_name, &x), 0);
    x.columns = {u"pid", u"name"};
    vyr::cli::testing::PgSaveRunner runner(conn_, [](const std::string& sql) {
      return merge_replace_all(merge_replace_all(sql, "IFXDB:", ""), "'vyr'.", "vyr.");
    });
    pgt::pq_first_value(conn_, "BEGIN");
    const int rc = ifx::db_save_to_base_run(inst_.get(), x, runner);
    pgt::pq_first_value(conn_, rc == 0 ? "COMMIT" : "ROLLBACK");
    return rc == 0 ? "" : runner.failure + " (" + std::to_string(rc) + ")";
  }
};

// The saved state's rows become the business table's, every other version reads what it
// read before, and no delta row of the saved lineage is left; a row the lineage updated
// that is gone from the business table comes back as its new version.
TEST_F(IfxSaveToBaseOnPostgres, SavingToBaseKeepsWhatEveryOtherVersionReads) {
  struct Case {
    int64_t state, lineage_name;
    std::vector<std::pair<int64_t, int64_t>> heads;  // the versions' states, the saved one among them
    const char* before = nullptr;                     // a change of the tree first
  };
  const Case cases[] = {{3, 1, {{3, 1}, {4, 4}}},
                        {4, 4, {{3, 1}, {4, 4}}},
                        {2, 1, {{2, 1}, {3, 1}, {4, 4}}},
                        {4, 4, {{2, 1}, {3, 1}, {4, 4}}},
                        {3, 1, {{3, 1}, {4, 4}}, "DELETE FROM vyr.parcels WHERE pid = 1"}};
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE("save state " + std::to_string(c.state) + " among " + std::to_string(c.heads.size()) + " versions");
    if (!first) {
      // The tree again from the start.
      for (const char* sql : vyr::testing::read_tree_setup()) ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
      ASSERT_EQ(pgt::pq_first_value(conn_, "CREATE VIEW vyr.state_lineages AS SELECT * FROM vyr.vyr_state_lineages"),
                "");
      engine_tables();
    }
    first = false;
    if (c.before) ASSERT_EQ(pgt::pq_first_value(conn_, c.before), "");
    const auto before = views();
    ASSERT_EQ(save(c.state, c.lineage_name, c.heads), "");
    EXPECT_EQ(rows("SELECT pid || ':' || name FROM vyr.parcels ORDER BY pid, name"), before.at(c.state));
    const auto after = views();
    for (const auto& h : c.heads)
      if (h.first != c.state) EXPECT_EQ(after.at(h.first), before.at(h.first)) << "state " << h.first;
    const std::string own = " IN (SELECT lineage_id FROM vyr.vyr_state_lineages WHERE lineage_name = " +
                            std::to_string(c.lineage_name) + " AND lineage_id <= " + std::to_string(c.state) +
                            " AND lineage_id > 0)";
    EXPECT_EQ(rows("SELECT count(*) FROM vyr.a7 WHERE vyr_state_id" + own), "0");
    EXPECT_EQ(rows("SELECT count(*) FROM vyr.d7 WHERE deleted_at" + own), "0");
  }
}

}  // namespace
