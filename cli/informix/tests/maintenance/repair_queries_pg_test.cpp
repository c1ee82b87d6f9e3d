// The state-tree repair's texts checked by what every state sees: the shared model's read
// tree (vyr/testing/version_tree_model.h) is built on the PostgreSQL test bed and the
// texts run there with Informix's name forms rewritten ("<database>:'owner'.a7" as
// "owner.a7", the lineage table under the bed's name). A lost delete entry shows as the
// same duplicate row in both forms of the duplicate-row query, the rows a log file holds
// are the model's rows of those ids, and the redundant entries found are exactly the
// ones whose removal changes no view.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "maintenance/ifx_repair_queries.h"
#include "pq.h"
#include "vyr/core/wstring.h"
#include "vyr/testing/version_tree_model.h"

namespace {

namespace pgt = vyr::pg::testing;
using vyr::testing::ReadTreeView;

// Informix's names as the bed has them; hints and directives stay the comments they are.
std::string on_bed(const std::string& text) {
  std::string s = std::regex_replace(text, std::regex("[A-Za-z0-9_]+:'([A-Za-z0-9_]+)'\\."), "$1.");
  s = std::regex_replace(s, std::regex("[A-Za-z0-9_]+:([A-Za-z0-9_]+)_"), "vyr.$1_");
  s = std::regex_replace(s, std::regex("\\bVYR\\."), "vyr.");
  return std::regex_replace(s, std::regex("\\bvyr\\.state_lineages\\b"), "vyr.vyr_state_lineages");
}

class InformixRepairQueriesOnPostgres : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pgt::testbed_configured());
    unsetenv("VYRPRETTYSQL");
    ASSERT_TRUE(pgt::ensure_process_database());
    conn_ = PQconnectdb(pgt::pq_conninfo(std::getenv("PGDATABASE")).c_str());
    ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
    inst_ = std::make_unique<DB_INSTANCE>();
    registration_.registration_id = 7;
    std::copy_n(u"pid", 4, registration_.rowid_column);
    for (const char* sql : vyr::testing::read_tree_setup()) ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    // The shared log-file data table (found through the search path, as the bare name
    // is) and a log file's own table.
    for (const char* sql : {"CREATE TABLE vyr.vyr_logfile_data (logfile_data_id integer, vyr_row_id integer)",
                            "INSERT INTO vyr.vyr_logfile_data VALUES (12,1),(12,3),(12,10),(12,3),(13,2)",
                            "CREATE TABLE vyr.vyr_lf_own (vyr_row_id integer)",
                            "INSERT INTO vyr.vyr_lf_own VALUES (2),(5),(11)", "SET search_path TO vyr, public"})
      ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
  }
  void TearDown() override {
    if (conn_) PQfinish(conn_);
  }

  // The kind's text on the bed at a state, its markers taking (lineage name, state) pairs.
  std::string query(int kind, const ReadTreeView& at, const DB_LOGFILE_INFO* log = nullptr) {
    std::u16string sql;
    EXPECT_EQ(vyr::informix::S_build_repair_query(inst_.get(), registration_, u"VYRTEST:'vyr'.parcels",
                                                  u"VYRTEST:'vyr'.a7", u"VYRTEST:'vyr'.d7", kind, log, &sql),
              0);
    return vyr::testing::with_lineage_pairs(on_bed(vyr::core::narrow(sql)), at);
  }
  // Every row of the query, its columns joined by ":", rows by blanks.
  std::string rows(const std::string& sql) {
    std::string all = pgt::pq_all_rows(conn_, sql);
    if (all.rfind("ERROR:", 0) == 0) return "error: " + all;
    std::replace(all.begin(), all.end(), '|', ':');
    std::replace(all.begin(), all.end(), '\n', ' ');
    return all.empty() ? all : all.substr(0, all.size() - 1);
  }
  std::string view(const ReadTreeView& v) { return rows(vyr::testing::read_tree_view_sql(v)); }
  void expect_model_views(const char* when) {
    for (const ReadTreeView& v : vyr::testing::read_tree_views()) EXPECT_EQ(view(v), v.rows) << when << ", state " << v.state;
  }

  PGconn* conn_ = nullptr;
  std::unique_ptr<DB_INSTANCE> inst_;
  DB_REGINFO registration_{};
};

// The model's rows of a state whose row id is among `ids`, in the model's order.
std::string model_rows_of(const ReadTreeView& v, const std::set<int>& ids) {
  std::istringstream in(v.rows);
  std::string item, out;
  while (in >> item)
    if (ids.count(std::stoi(item.substr(0, item.find(':'))))) out += (out.empty() ? "" : " ") + item;
  return out;
}

TEST_F(InformixRepairQueriesOnPostgres, BothDuplicateFormsFindTheLostDeleteAndTheRedundantEntriesAreThoseItRepeats) {
  expect_model_views("the model's tree");
  for (const ReadTreeView& v : vyr::testing::read_tree_views()) {
    for (int kind : {1, 3}) EXPECT_EQ(rows(query(kind, v)), "") << "no duplicates at " << v.state;
    EXPECT_EQ(rows(query(4, v)), "") << "no redundant entries at " << v.state;
  }
  const std::string original = rows("SELECT * FROM vyr.d7 ORDER BY 1, 2, 3");

  // The base copy of row 1 loses its deletion at state 1: every state but the base sees
  // row 1 twice, and both forms say so.
  ASSERT_EQ(pgt::pq_first_value(conn_, "DELETE FROM vyr.d7 WHERE vyr_state_id = 0 AND vyr_deletes_row_id = 1"), "");
  for (const ReadTreeView& v : vyr::testing::read_tree_views())
    for (int kind : {1, 3}) EXPECT_EQ(rows(query(kind, v)), v.state == 0 ? "" : "1:2") << kind << " at " << v.state;

  // Written back where each state's newer copy was made, the entries at 3 and 4 repeat
  // the one at 1 in their lineages: kind 4 finds exactly those, and their removal
  // changes no view.
  ASSERT_EQ(pgt::pq_first_value(conn_, "INSERT INTO vyr.d7 VALUES (0,1,1),(0,1,3),(0,1,4)"), "");
  expect_model_views("after the entries written back");
  std::set<std::string> redundant;
  for (const ReadTreeView& v : vyr::testing::read_tree_views()) {
    const std::string found = rows(query(4, v));
    ASSERT_EQ(found.find("error"), std::string::npos) << found;
    if (!found.empty()) redundant.insert(found);
    const std::string sql = "DELETE FROM vyr.d7 WHERE (deleted_at, vyr_deletes_row_id, vyr_state_id) IN (" +
                            query(4, v) + ")";
    ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
  }
  EXPECT_EQ(redundant, (std::set<std::string>{"3:1:0", "4:1:0"}));
  expect_model_views("after the redundant entries went");
  EXPECT_EQ(rows("SELECT * FROM vyr.d7 ORDER BY 1, 2, 3"), original);
}

TEST_F(InformixRepairQueriesOnPostgres, ALogFilesRowsAreTheModelsRowsOfItsIds) {
  struct Case {
    const char* what;
    int32_t flags, data_id;
    bool own_table;
    std::set<int> ids;
  };
  const Case cases[] = {
      {"the shared data table, by data id", 0, 12, false, {1, 3, 10}},
      {"its own table, every row", DB_LOG_STANDALONE, 0, true, {2, 5, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_LOGFILE_INFO log{};
    log.flags = c.flags;
    log.data_id = c.data_id;
    if (c.own_table) {
      std::copy_n(u"VYRTEST", 7, log.data_db);
      std::copy_n(u"vyr", 3, log.data_owner);
      std::copy_n(u"lf_own", 6, log.data_table);
    }
    for (const ReadTreeView& v : vyr::testing::read_tree_views())
      EXPECT_EQ(rows(query(2, v, &log)), model_rows_of(v, c.ids)) << "state " << v.state;
  }
}

}  // namespace
