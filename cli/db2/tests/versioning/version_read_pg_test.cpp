// DB2's versioned SELECT checked by the rows it selects: the shared model's read tree
// (vyr/testing/version_tree_model.h) is built on the PostgreSQL test bed, and the
// derived table of a version runs there for every state of the tree, its lineage
// literal and in marker form (the markers given the state's values). DB2 names the
// adds and deletes tables with the database first, a form the bed lacks: the database
// part is left out before the text runs, and the text as generated goes to the DB2
// grammar.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "connection/db2_param_groups.h"
#include "db2_open_fixture.h"
#include "pq.h"
#include "stream/db2_version_sql.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/lineage_list.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/wstring.h"
#include "vyr/testing/version_tree_model.h"

namespace {

namespace pgt = vyr::pg::testing;
namespace model = vyr::testing;

class Db2VersionReadOnPostgres : public db2test::Db2OpenTest {
 protected:
  // The instance over the scripted driver, and a tree built on the test bed with the
  // lineages table under the name DB2's texts give it.
  void open_bed(const std::vector<const char*>& setup) {
    ASSERT_TRUE(pgt::testbed_configured());
    ASSERT_TRUE(pgt::ensure_process_database());
    open_as("VYR", u"vyr");
    unsetenv("VYRPRETTYSQL");
    conn_ = PQconnectdb(pgt::pq_conninfo(std::getenv("PGDATABASE")).c_str());
    ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
    for (const char* sql : setup) ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    ASSERT_EQ(pgt::pq_first_value(conn_, "CREATE VIEW vyr.state_lineages AS SELECT * FROM vyr.vyr_state_lineages"),
              "");
  }
  void SetUp() override {
    open_bed(model::read_tree_setup());
    vyr::core::wcopy(entry_.alias, DB_STATE_SELECT_ALIAS_LEN, u"V7");
    vyr::core::wcopy(entry_.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"pid");
    entry_.registration_id = 7;
    entry_.column_count = 3;
    entry_.columns = columns_;
  }
  void TearDown() override {
    if (conn_) PQfinish(conn_);
    std::string why;
    if (!queries_.empty()) EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(queries_, &why)) << why;
    Db2OpenTest::TearDown();
  }
  // The rows "<id>:state" the derived table selects, sorted, space-separated (the text
  // as generated goes to the grammar).
  std::string rows_of(const std::string& derived, const std::string& runs, const char* id) {
    queries_ += "SELECT * FROM " + derived + "\n";
    std::string text = runs;
    for (size_t p = text.find("GISDB."); p != std::string::npos; p = text.find("GISDB.", p)) text.erase(p, 6);
    std::string out = pgt::pq_all_rows(conn_, std::string("SELECT ") + id + " || ':' || vyr_state_id FROM " + text +
                                                  " ORDER BY " + id + ", vyr_state_id");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    for (char& c : out)
      if (c == '\n') c = ' ';
    return out;
  }
  const VYRWCHAR* columns_[3] = {u"pid", u"name", u"VYR_STATE_ID"};
  DB_STATE_SELECT_TABLE entry_{};
  PGconn* conn_ = nullptr;
  std::string queries_;
};

TEST_F(Db2VersionReadOnPostgres, EveryStateSeesItsVersionLiteralAndBound) {
  for (const model::ReadTreeView& v : model::read_tree_views()) {
    for (bool bound : {false, true}) {
      SCOPED_TRACE("state " + std::to_string(v.state) + (bound ? " bound" : " literal"));
      const std::u16string lineage =
          bound ? std::u16string(u"SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = ? AND "
                                 u"l.lineage_id <= ?")
                : u"SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = " +
                      vyr::core::widen(std::to_string(v.lineage_name)) + u" AND l.lineage_id <= " +
                      vyr::core::widen(std::to_string(v.state));
      DB_STATE_SELECT select{};
      select.filter_type = 2;
      select.lineage_name = v.lineage_name;
      select.state_id = v.state;
      select.lineage_text = lineage.c_str();
      select.table_count = 1;
      select.tables = &entry_;
      SQL_STRING s;
      db_sql_string_init(&s);
      ASSERT_EQ(vyr::db2::db_state_select_generate_sql(inst_, nullptr, select, nullptr, u"VYR.PARCELS", nullptr, 0,
                                                       &s),
                0);
      const std::string derived = vyr::core::narrow(s.text);
      db_sql_string_free(&s);
      EXPECT_EQ(derived.find('?') != std::string::npos, bound) << derived;
      EXPECT_EQ(rows_of(derived, model::with_lineage_pairs(derived, v), "pid"), v.rows) << derived;
    }
  }
}

// The difference, restore and insert kinds on the model's difference tree: each kind of
// each pair of states selects the model's rows, from the lineage texts the connection
// writes (a kind whose part is empty read as kind 17, as the server does).
class Db2DifferenceOnPostgres : public Db2VersionReadOnPostgres {
 protected:
  void SetUp() override {
    open_bed(model::difference_tree_setup());
    vyr::core::wcopy(entry_.alias, DB_STATE_SELECT_ALIAS_LEN, u"V8");
    vyr::core::wcopy(entry_.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"lid");
    entry_.registration_id = 8;
    entry_.column_count = 3;
    entry_.columns = lot_columns_;
    for (const auto& st : model::difference_tree_states()) {
      DB_STATE_INFO s{};
      s.state_id = st.id;
      s.lineage_name = st.lineage_name;
      s.lineage_count = int32_t(st.ancestors.size());
      vyr::common::db_lineage_encode(st.ancestors.data(), s.lineage_count, &s.lineage_list);
      states_[st.id] = s;
    }
  }
  void TearDown() override {
    for (auto& [id, s] : states_) std::free(s.lineage_list);
    Db2VersionReadOnPostgres::TearDown();
  }
  static std::u16string take(VYRWCHAR* t) {
    std::u16string out = t ? std::u16string(t) : std::u16string();
    std::free(t);
    return out;
  }
  const VYRWCHAR* lot_columns_[3] = {u"lid", u"name", u"VYR_STATE_ID"};
  std::map<int64_t, DB_STATE_INFO> states_;
};

TEST_F(Db2DifferenceOnPostgres, EveryKindReadsTheModelsRows) {
  for (const auto& c : model::difference_tree_cases()) {
    SCOPED_TRACE(std::string(c.what) + ": kind " + std::to_string(c.kind) + " of " + std::to_string(c.a) +
                 " against " + std::to_string(c.b));
    const DB_STATE_INFO& a = states_.at(c.a);
    const DB_STATE_INFO& b = states_.at(c.b);
    VYRWCHAR* x = nullptr;
    ASSERT_EQ(DB_state_lineage_string(inst_, &a, nullptr, 0, &x, 0, 0, 4), 0);
    const std::u16string source = take(x);
    ASSERT_EQ(DB_state_lineage_string(inst_, &b, nullptr, 0, &x, 0, 0, 5), 0);
    const std::u16string difference = take(x);
    int64_t common = -1;
    ASSERT_EQ(DB_state_sublineage_string(inst_, &a, &b, nullptr, 0, &common, &x, 0, 0), 0);
    const std::u16string source_part = take(x);
    ASSERT_EQ(DB_state_sublineage_string(inst_, &b, &a, nullptr, 0, &common, &x, 0, 2), 0);
    const std::u16string difference_part = take(x);
    ASSERT_EQ(DB_state_past_sublineage_string(inst_, &a, &b, nullptr, 0, &common, &x), 0);
    const std::u16string past = take(x);
    auto text = [](const std::u16string& u) { return u.empty() ? nullptr : u.c_str(); };
    DB_STATE_SELECT ss{};
    ss.filter_type = c.kind;
    ss.table_count = 1;
    ss.tables = &entry_;
    ss.state_id = a.state_id;
    ss.lineage_name = a.lineage_name;
    ss.lineage_text = text(source);
    ss.difference_state_id = b.state_id;
    ss.difference_lineage_name = b.lineage_name;
    ss.difference_lineage_text = text(difference);
    ss.source_only_text = text(source_part);
    ss.difference_only_text = text(difference_part);
    ss.past_text = text(past);
    const int32_t k = c.kind;
    if ((!ss.source_only_text && k >= 8 && k <= 16) ||
        (!ss.difference_only_text && (k == 6 || k == 7 || k == 9 || k == 10)) || (!ss.past_text && k == 14))
      ss.filter_type = 17;
    SQL_STRING s;
    db_sql_string_init(&s);
    ASSERT_EQ(vyr::db2::db_state_select_generate_sql(inst_, nullptr, ss, nullptr, u"VYR.LOTS", nullptr, 0, &s), 0);
    const std::string derived = vyr::core::narrow(s.text);
    db_sql_string_free(&s);
    EXPECT_EQ(rows_of(derived, derived, "lid"), c.rows) << derived;
    // Bound lineages: every marker written has its group, in the text's order.
    ASSERT_EQ(DB_state_lineage_string(inst_, &a, nullptr, 0, &x, 1, 0, 4), 0);
    const std::u16string bound_source = take(x);
    ASSERT_EQ(DB_state_lineage_string(inst_, &b, nullptr, 0, &x, 1, 0, 5), 0);
    const std::u16string bound_difference = take(x);
    ss.lineage_text = text(bound_source);
    ss.difference_lineage_text = text(bound_difference);
    db_sql_string_init(&s);
    ASSERT_EQ(vyr::db2::db_state_select_generate_sql(inst_, nullptr, ss, nullptr, u"VYR.LOTS", nullptr, 0, &s), 0);
    const std::string bound = vyr::core::narrow(s.text);
    db_sql_string_free(&s);
    EXPECT_EQ(int32_t(std::count(bound.begin(), bound.end(), '?')),
              vyr::db2::db_param_list_count_params(inst_->param_groups, 8))
        << bound;
  }
}

}  // namespace
