// The state-tree repair's texts checked by what every state sees: the shared model's read
// tree (vyr/testing/version_tree_model.h) is built on the PostgreSQL test bed and the
// texts run there with Informix's name forms rewritten ("<database>:'owner'.a7" as
// "owner.a7", the lineage table under the bed's name). A lost delete entry shows as the
// same duplicate row in both forms of the duplicate-row query, the rows a log file holds
// are the model's rows of those ids, and the redundant entries found are exactly the
// ones whose removal changes no view.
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
    std::string out;
    bool name = true;
    for (char ch : on_bed(vyr::core::narrow(sql))) {
      if (ch != '?') {
        out += ch;
        continue;
      }
      out += std::to_string(name ? at.lineage_name : at.state);
      name = !name;
    }
    return out;
  }
  std::string rows(const std::string& sql) {
    PGresult* r = PQexec(conn_, sql.c_str());
    std::string out;
    if (PQresultStatus(r) != PGRES_TUPLES_OK) out = std::string("error: ") + PQresultErrorMessage(r);
    for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i) {
      out += i ? " " : "";
      for (int c = 0; c < PQnfields(r); ++c) out += (c ? ":" : "") + std::string(PQgetvalue(r, i, c));
    }
    PQclear(r);
    return out;
  }
  // What the state sees, "pid:state" sorted, as the model writes it.
  std::string view(const ReadTreeView& v) {
    const std::string lineage = "SELECT lineage_id FROM vyr.vyr_state_lineages WHERE lineage_name = " +
                                std::to_string(v.lineage_name) + " AND lineage_id <= " + std::to_string(v.state);
    return rows(
        "SELECT pid || ':' || s FROM (SELECT b.pid, 0 AS s FROM vyr.parcels b WHERE NOT EXISTS (SELECT 1 FROM vyr.d7 d "
        "WHERE d.vyr_deletes_row_id = b.pid AND d.vyr_state_id = 0 AND d.deleted_at IN (" +
        lineage + ")) UNION ALL SELECT a.pid, a.vyr_state_id FROM vyr.a7 a WHERE a.vyr_state_id IN (" + lineage +
        ") AND NOT EXISTS (SELECT 1 FROM vyr.d7 d WHERE d.vyr_deletes_row_id = a.pid AND d.vyr_state_id = "
        "a.vyr_state_id AND d.deleted_at IN (" +
        lineage + "))) v ORDER BY pid, s");
  }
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
