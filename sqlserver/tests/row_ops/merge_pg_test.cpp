// A merge's statements checked by the rows the new state then sees (and the CAD rows of a
// layer's side table it copies with them): the shared model's
// read tree (vyr/testing/version_tree_model.h) is built on the PostgreSQL test bed, the
// merge's three statements run there (plain SQL apart from the names), and the new
// state's versioned read, as the SQL Server generator writes it, gives its rows.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../mss_scripted.h"
#include "connection/mss_instance.h"
#include "pq.h"
#include "row_ops/mss_row_ops.h"
#include "stream/mss_version_sql.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/lineage_list.h"
#include "vyr/testing/version_tree_model.h"

namespace {

using U = std::u16string;
namespace pgt = vyr::pg::testing;

class MssMergeOnPostgres : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pgt::testbed_configured());
    ASSERT_TRUE(pgt::ensure_process_database());
    db_name_ = std::getenv("PGDATABASE");
    conn_ = PQconnectdb(pgt::pq_conninfo(db_name_).c_str());
    ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
    inst_ = std::make_unique<DB_INSTANCE>();
    const U db = msstest::W(db_name_);
    for (VYRWCHAR* field : {inst_->admin_database, inst_->current_database}) std::copy(db.begin(), db.end(), field);
    std::copy_n(u"vyr", 3, inst_->admin_schema);
    dir_ = msstest::make_temp_dir();
  }
  void TearDown() override {
    if (conn_) PQfinish(conn_);
    std::string why;
    EXPECT_TRUE(msstest::tsql_grammar_accepts(statements_, dir_, &why)) << why;
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string run(const std::string& sql) {
    statements_ += sql + "\n";
    return pgt::pq_first_value(conn_, sql.c_str());
  }
  // The rows "pid:state" the state sees, sorted.
  std::string view(int64_t state, int64_t lineage_name) {
    const U lineage = vyr::sqlserver::db_delta_lineage_literal(inst_.get(), lineage_name, state);
    std::vector<U> columns = {u"pid", u"name", u"VYR_STATE_ID"};
    std::vector<const VYRWCHAR*> ptrs;
    for (const U& c : columns) ptrs.push_back(c.c_str());
    DB_STATE_SELECT_TABLE t{};
    t.registration_id = 7;
    std::copy_n(u"v", 2, t.alias);
    std::copy_n(u"pid", 4, t.rowid_column);
    t.column_count = int16_t(ptrs.size());
    t.columns = ptrs.data();
    DB_STATE_SELECT ss{};
    ss.filter_type = 2;
    ss.table_count = 1;
    ss.tables = &t;
    ss.state_id = state;
    ss.lineage_name = lineage_name;
    ss.lineage_text = lineage.c_str();
    VYRWCHAR* text = nullptr;
    int64_t uses = 0;
    const U table = msstest::W(db_name_ + ".vyr.parcels");
    EXPECT_EQ(vyr::sqlserver::db_state_select_generate_sql(inst_.get(), nullptr, &ss, table.c_str(), 0, 0, false,
                                                           nullptr, &text, &uses),
              0);
    const std::string derived = text ? msstest::N(text) : "";
    std::free(text);
    PGresult* r = PQexec(conn_, ("SELECT pid || ':' || vyr_state_id FROM " + derived + " ORDER BY pid").c_str());
    std::string out;
    if (PQresultStatus(r) != PGRES_TUPLES_OK) out = std::string("error: ") + PQresultErrorMessage(r);
    for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i)
      out += (i ? " " : "") + std::string(PQgetvalue(r, i, 0));
    PQclear(r);
    return out;
  }
  std::string db_name_, dir_, statements_;
  PGconn* conn_ = nullptr;
  std::unique_ptr<DB_INSTANCE> inst_;
};

// State 4's changes merged into a new state 5 after state 3, and states 2 and 3 merged
// into a new state 6 after state 4: the new state sees its parent's rows with the
// source's inserts, updates and deletes laid over them (the source winning where both
// changed a row), and rows the source added and deleted again stay away. The CAD side
// table gains a row of the new state for each row version copied, and no other. A copy
// another version's save kept in the source (and a row it hid there) is no change of the
// source's: the merge leaves the target's own versions of those rows alone.
TEST_F(MssMergeOnPostgres, NewStateSeesTheSourcesChanges) {
  struct Case {
    const char* why;
    int64_t target, lineage_name;
    const char *target_lineage, *sources, *base_lineage;
    const char* parent_rows;
    const char* rows;
    const char* planted = nullptr;
  } cases[] = {
      {"state 4 into 5 after 3", 5, 1, "0,1,2,3,5", "4", "0,1,2,3", "1:3 2:3 3:0 4:0 5:3 12:3",
       "1:5 2:3 3:5 11:5 12:3"},
      {"states 2 and 3 into 6 after 4", 6, 4, "0,1,4,6", "2,3", "0,1,4", "1:4 2:0 3:4 10:1 11:4",
       "1:6 2:6 3:4 5:6 11:4 12:6"},
      {"state 4 into 5 after 3, 4 holding a kept copy of row 2 and 12 hidden", 5, 1, "0,1,2,3,5", "4", "0,1,2,3",
       "1:3 2:3 3:0 4:0 5:3 12:3", "1:5 2:3 3:5 11:5 12:3",
       "INSERT INTO vyr.a7 VALUES (2,'kept 2',4); INSERT INTO vyr.d7 VALUES (-1,2,4),(0,2,4),(-1,12,4),(0,12,4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (const char* sql : vyr::testing::read_tree_setup()) ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    ASSERT_EQ(run("INSERT INTO vyr.vyr_state_lineages VALUES (1,5),(4,6)"), "");
    if (c.planted) ASSERT_EQ(run(c.planted), "");
    EXPECT_EQ(view(c.target, c.lineage_name), c.parent_rows) << "before the merge, the parent's rows";
    vyr::sqlserver::MssDeltaNames n;
    n.business = msstest::W(db_name_ + ".vyr.parcels");
    n.adds = msstest::W(db_name_ + ".vyr.a7");
    n.deletes = msstest::W(db_name_ + ".vyr.d7");
    n.rowid = u"pid";
    // A layer's CAD side table: one CAD row for each row version, state 0 for the base.
    ASSERT_EQ(run("CREATE TABLE vyr.g7 (geometry_id integer, cad text, vyr_state_id bigint)"), "");
    ASSERT_EQ(run("INSERT INTO vyr.g7 SELECT pid, 'cad ' || name, 0 FROM vyr.parcels UNION ALL "
                  "SELECT pid, 'cad ' || name, vyr_state_id FROM vyr.a7"),
              "");
    const std::vector<U> merge =
        vyr::sqlserver::db_merge_statements(n, u"pid,name,", c.target, msstest::W(c.target_lineage),
                                            msstest::W(c.sources), msstest::W(c.base_lineage),
                                            msstest::W(db_name_ + ".vyr.g7"));
    ASSERT_EQ(merge.size(), 3u);
    for (const U& sql : merge) EXPECT_EQ(run(msstest::N(sql.c_str())), "") << msstest::N(sql.c_str());
    EXPECT_EQ(view(c.target, c.lineage_name), c.rows);
    // The new state's CAD rows are exactly those of the row versions it took.
    const std::string in_state = std::to_string(c.target);
    EXPECT_EQ(run("SELECT string_agg(geometry_id || ':' || cad, ' ' ORDER BY geometry_id) FROM vyr.g7 WHERE "
                  "vyr_state_id = " + in_state),
              run("SELECT string_agg(pid || ':cad ' || name, ' ' ORDER BY pid) FROM vyr.a7 WHERE vyr_state_id = " +
                  in_state));
    EXPECT_NE(run("SELECT count(*) FROM vyr.g7 WHERE vyr_state_id = " + in_state), "0");
  }
}

}  // namespace
