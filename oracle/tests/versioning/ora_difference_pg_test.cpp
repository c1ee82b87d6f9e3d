// Oracle's difference and change reads checked by the rows they select: the shared
// model's difference tree (vyr/testing/version_tree_model.h) is built on the PostgreSQL
// test bed, and every kind runs there for every pair of the model's states, with the
// lineage texts inline and bound (the named binds given as the bed's numbered markers).
// Oracle's outer joins ("(+)") have no form the bed runs: each such join of a SELECT is
// written as the LEFT JOIN it means before the text runs, and the text as generated goes
// to the Oracle grammar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "ora_outer_joins.h"
#include "pq.h"
#include "versioning/ora_version_query.h"
#include "versioning/ora_versioned_query.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/lineage_list.h"
#include "vyr/core/wstring.h"
#include "vyr/testing/version_tree_model.h"

namespace vyr::ora {
namespace ora_difference_pg_test {

using testing::OraInstanceTest;
using U = std::u16string;
namespace pgt = vyr::pg::testing;
namespace model = vyr::testing;

using namespace vyr::ora::testing::outer_joins;

TEST(OraOuterJoinRewrite, OuterJoinsBecomeLeftJoinsOnTheirConditions) {
  EXPECT_EQ(rewrite("SELECT x FROM t a, (SELECT 1 FROM u) d, v b WHERE a.k = d.k(+) AND a.s <= d.s(+) AND "
                    "d.s IS NULL AND a.k = b.k"),
            "SELECT x FROM t a CROSS JOIN v b LEFT JOIN (SELECT 1 FROM u) d ON a.k = d.k AND a.s <= d.s "
            "WHERE d.s IS NULL AND a.k = b.k ");
  // Inside a subquery, and each branch of a union on its own.
  EXPECT_EQ(rewrite("SELECT a FROM t WHERE a IN (SELECT k FROM u p, w q WHERE p.k = q.k(+)) UNION ALL SELECT a FROM t"),
            "SELECT a FROM t WHERE a IN (SELECT k FROM u p LEFT JOIN w q ON p.k = q.k WHERE  ) UNION ALL SELECT a FROM t");
}

// ---------------------------------------------------------------------------------

// The server's registration lookup: LOTS is registered, no layer.
int32_t registration_of(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  out->registration_id = 8;
  return 0;
}

class OraDifferenceOnPostgres : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.common.hooks.registration_by_name_hook = registration_of;
    ASSERT_TRUE(pgt::testbed_configured());
    ASSERT_TRUE(pgt::ensure_process_database());
    unsetenv("VYRPRETTYSQL");
    conn_ = PQconnectdb(pgt::pq_conninfo(std::getenv("PGDATABASE")).c_str());
    ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
    for (const char* sql : model::difference_tree_setup()) ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    ASSERT_EQ(pgt::pq_first_value(conn_, "CREATE VIEW vyr.state_lineages AS SELECT * FROM vyr.vyr_state_lineages"),
              "");
    for (const U& c : columns_) ptrs_.push_back(c.c_str());
    entry_.registration_id = 8;
    vyr::core::wcopy(entry_.alias, DB_STATE_SELECT_ALIAS_LEN, u"V__8");
    vyr::core::wcopy(entry_.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"LID");
    entry_.column_count = int16_t(ptrs_.size());
    entry_.columns = ptrs_.data();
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
    if (conn_) PQfinish(conn_);
    if (!statements_.empty()) {
      std::string why;
      EXPECT_TRUE(testing::oracle_grammar_accepts(statements_, &why)) << why;
    }
    OraInstanceTest::TearDown();
  }

  static U take(VYRWCHAR* t) {
    U out = t ? U(t) : U();
    std::free(t);
    return out;
  }

  // The texts of a against b as the server's state selection asks for them: inline, or
  // bound as a stream binds them.
  struct Texts {
    U source, difference, source_part, difference_part, past;
  };
  Texts texts(const DB_STATE_INFO& a, const DB_STATE_INFO& b, bool bound) {
    Texts t;
    VYRWCHAR* x = nullptr;
    EXPECT_EQ(DB_state_lineage_string(&inst, &a, nullptr, 0, &x, bound, 0, 4), 0);
    t.source = take(x);
    EXPECT_EQ(DB_state_lineage_string(&inst, &b, nullptr, 0, &x, bound, 1, 5), 0);
    t.difference = take(x);
    int64_t common = -1;
    EXPECT_EQ(DB_state_sublineage_string(&inst, &a, &b, nullptr, 0, &common, &x, 0, bound ? 0 : 1), 0);
    t.source_part = take(x);
    EXPECT_EQ(DB_state_sublineage_string(&inst, &b, &a, nullptr, 0, &common, &x, 0, bound ? 2 : 1), 0);
    t.difference_part = take(x);
    EXPECT_EQ(DB_state_past_sublineage_string(&inst, &a, &b, nullptr, 0, nullptr, &x), 0);
    t.past = take(x);
    return t;
  }

  // The rows "lid:state" of a derived table, sorted; its named binds as numbered markers.
  std::string rows(const std::string& view, const std::vector<std::pair<std::string, std::string>>& binds) {
    statements_ += "SELECT * FROM " + view + "\n";
    std::string sql = "SELECT lid || ':' || vyr_state_id FROM " + rewrite(strip_comments(view)) +
                      " ORDER BY lid, vyr_state_id";
    std::vector<std::string> values;
    for (const auto& [name, value] : binds) {
      if (sql.find(name) == std::string::npos) continue;
      const std::string marker = "$" + std::to_string(values.size() + 1);
      for (size_t at = sql.find(name); at != std::string::npos; at = sql.find(name, at + marker.size()))
        sql.replace(at, name.size(), marker);
      values.push_back(value);
    }
    if (sql.find(" :") != std::string::npos) return "an unbound marker in " + sql;
    std::vector<const char*> ptrs;
    for (const std::string& v : values) ptrs.push_back(v.c_str());
    PGresult* r = PQexecParams(conn_, sql.c_str(), int(ptrs.size()), nullptr, ptrs.data(), nullptr, nullptr, 0);
    std::string out;
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      out = std::string("error: ") + PQresultErrorMessage(r) + sql;
    } else {
      for (int i = 0; i < PQntuples(r); ++i) out += (i ? " " : "") + std::string(PQgetvalue(r, i, 0));
    }
    PQclear(r);
    return out;
  }

  PGconn* conn_ = nullptr;
  std::vector<U> columns_{u"LID", u"NAME", u"VYR_STATE_ID"};
  std::vector<const VYRWCHAR*> ptrs_;
  DB_STATE_SELECT_TABLE entry_{};
  std::map<int64_t, DB_STATE_INFO> states_;
  std::string statements_;
};

// The model's rows that a log file keeps: "lid:state" entries whose lid is listed.
std::string kept(const std::string& rows, const std::vector<int>& keys) {
  std::string out;
  size_t from = 0;
  while (from < rows.size()) {
    size_t end = rows.find(' ', from);
    if (end == std::string::npos) end = rows.size();
    const std::string entry = rows.substr(from, end - from);
    const int id = std::stoi(entry.substr(0, entry.find(':')));
    for (int k : keys)
      if (k == id) out += (out.empty() ? "" : " ") + entry;
    from = end + 1;
  }
  return out;
}

// Every kind of every pair the model lists reads the rows the model gives, with the
// lineage texts inline and bound, and restricted by a log file of the table to the
// rows it lists (each once, though the log file lists one twice; a log file of another
// table restricts nothing); a kind whose part is empty is read as kind 17, as the
// server does.
TEST_F(OraDifferenceOnPostgres, EveryKindReadsTheModelsRows) {
  for (const char* sql : {"CREATE TABLE vyr.vyr_logfile_data (logfile_data_id integer, vyr_row_id integer)",
                          "INSERT INTO vyr.vyr_logfile_data VALUES (31,1),(31,3),(31,6),(31,8),(31,9),(31,20),"
                          "(31,22),(31,31),(31,31),(31,2),(32,4),(32,5),(32,7),(32,10),(32,21),(32,23),(32,30)"})
    ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
  DB_LOGFILE_INFO log{};
  log.data_id = 31;
  log.flags = DB_LOG_ROWID;
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"VYR.SEL1");
  vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"LID");
  const std::vector<int> listed{1, 2, 3, 6, 8, 9, 20, 22, 31};
  enum Restriction { kNone, kLogFile, kOtherTable };
  // The texts inline, bound, or as the query road's generator writes them from the
  // server's (its own bound texts, the pair's common ancestors the instance's).
  enum Form { kInline, kBound, kHook };
  for (const auto& c : model::difference_tree_cases()) {
    for (int form : {kInline, kBound, kHook}) {
      const bool bound = form == kBound;
      for (Restriction r : {kNone, kLogFile, kOtherTable}) {
        if (form == kHook && r != kNone) continue;
        SCOPED_TRACE(std::string(c.what) + ": kind " + std::to_string(c.kind) + " of " + std::to_string(c.a) +
                     " against " + std::to_string(c.b) +
                     (form == kHook ? ", the stream's" : bound ? ", bound" : ", inline") +
                     (r == kLogFile ? ", log file" : r == kOtherTable ? ", another table's log file" : ""));
        const DB_STATE_INFO& a = states_.at(c.a);
        const DB_STATE_INFO& b = states_.at(c.b);
        const Texts t = texts(a, b, form != kInline);  // the server asks for the bound forms
        auto text = [](const U& u) { return u.empty() ? nullptr : u.c_str(); };
        DB_STATE_SELECT ss{};
        ss.filter_type = c.kind;
        ss.table_count = 1;
        ss.tables = &entry_;
        ss.state_id = a.state_id;
        ss.lineage_name = a.lineage_name;
        ss.lineage_text = text(t.source);
        ss.difference_state_id = b.state_id;
        ss.difference_lineage_name = b.lineage_name;
        ss.difference_lineage_text = text(t.difference);
        ss.source_only_text = text(t.source_part);
        ss.difference_only_text = text(t.difference_part);
        ss.past_text = text(t.past);
        log.registration_id = r == kOtherTable ? 9 : 8;
        ss.log = r == kNone ? nullptr : &log;
        const int32_t k = c.kind;
        if ((!ss.source_only_text && k >= 8 && k <= 16) ||
            (!ss.difference_only_text && (k == 6 || k == 7 || k == 9 || k == 10)) || (!ss.past_text && k == 14))
          ss.filter_type = 17;
        OraVersionedRead read;
        read.stream = true;
        std::string view;
        if (form == kHook) {
          std::u16string made;
          int32_t binds = 0;
          ASSERT_EQ(db_query_versioned_table(&inst, &ss, nullptr, u"VYR.LOTS", 0, nullptr, &made, &binds), 0);
          view = vyr::core::narrow(made.c_str());
          EXPECT_EQ(binds != 0, ss.filter_type != 17) << view;
          EXPECT_EQ(view.find("SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 1"), std::string::npos)
              << "every lineage bound: " << view;
        } else {
          VYRWCHAR* out = nullptr;
          ASSERT_EQ(
              db_state_select_generate_sql(&inst, &read, &ss, nullptr, u"VYR.LOTS", u"VYR", 0, 0, &out, 0, nullptr), 0);
          view = vyr::core::narrow(out);
          std::free(out);
        }
        EXPECT_EQ(read.lf_data_id_bound, r == kLogFile);
        EXPECT_EQ(view.find(" LF"), r == kLogFile ? view.find(" LF") : std::string::npos) << view;
        // The ancestors the texts' cuts left in the instance.
        const int64_t common = inst.source_common_ancestor, diff_common = inst.diff_common_ancestor;
        EXPECT_EQ(rows(view, {{":source_lineage_name", std::to_string(a.lineage_name)},
                              {":source_state_id", std::to_string(a.state_id)},
                              {":source_common_ancestor", std::to_string(common)},
                              {":diff_lineage_name", std::to_string(b.lineage_name)},
                              {":diff_state_id", std::to_string(b.state_id)},
                              {":diff_common_ancestor", std::to_string(diff_common)},
                              {":lf_data_id", "31"}}),
                  r == kLogFile ? kept(c.rows, listed) : std::string(c.rows))
            << view;
      }
    }
  }
}

}  // namespace ora_difference_pg_test
}  // namespace vyr::ora
