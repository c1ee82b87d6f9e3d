// The table checks and repairs of the state-tree tool checked by what every state sees:
// the shared model's read tree (vyr/testing/version_tree_model.h) is built on the
// PostgreSQL test bed, a delete entry is lost, and the check texts as this back-end
// writes them (plain SQL apart from the names) find the duplicates, give the entries the
// repair writes back, and find the redundant entries the repair then removes. After the
// repair every state sees exactly the model's rows again.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "../pg_model_bed.h"
#include "maintenance/mss_state_tree_tools.h"
#include "pq.h"
#include "vyr/testing/version_tree_model.h"

namespace {

using U = std::u16string;
namespace pgt = vyr::pg::testing;

class MssStateTreeTablesOnPostgres : public msstest::PgModelBed {
 protected:
  vyr::sqlserver::MssDeltaNames names() {
    vyr::sqlserver::MssDeltaNames n;
    n.business = msstest::W(db_name_ + ".vyr.parcels");
    n.adds = msstest::W(db_name_ + ".vyr.a7");
    n.deletes = msstest::W(db_name_ + ".vyr.d7");
    n.rowid = u"pid";
    return n;
  }
  // The kind's text at a state, its markers taking (lineage name, state) pairs.
  std::string query(int kind, const vyr::testing::ReadTreeView& at, const U* ids = nullptr) {
    const std::string text = msstest::N(vyr::sqlserver::db_state_tree_query_build(inst_.get(), names(), kind, ids).c_str());
    statements_ += text + "\n";
    return vyr::testing::with_lineage_pairs(text, at);
  }
  // Every row of the query, its columns joined by ":", rows by blanks.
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
  std::string view(const vyr::testing::ReadTreeView& v) { return first_column(vyr::testing::read_tree_view_sql(v)); }
  void expect_model_views(const char* when) {
    for (const vyr::testing::ReadTreeView& v : vyr::testing::read_tree_views())
      EXPECT_EQ(view(v), v.rows) << when << ", state " << v.state;
  }
};

TEST_F(MssStateTreeTablesOnPostgres, ALostDeleteEntryIsFoundAndWrittenBackWithoutChangingAnyView) {
  for (const char* sql : vyr::testing::read_tree_setup()) ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
  expect_model_views("the model's tree");
  for (const auto& v : vyr::testing::read_tree_views()) {
    for (int kind : {1, 3}) EXPECT_EQ(rows(query(kind, v)), "") << "no duplicates at " << v.state;
    EXPECT_EQ(rows(query(4, v)), "") << "no redundant entries at " << v.state;
  }
  const std::string original = rows("SELECT * FROM vyr.d7 ORDER BY 1, 2, 3");

  // The base copy of row 1 loses its deletion at state 1 (where row 1 was updated):
  // every state but the base sees row 1 twice.
  ASSERT_EQ(pgt::pq_first_value(conn_, "DELETE FROM vyr.d7 WHERE vyr_state_id = 0 AND vyr_deletes_row_id = 1"), "");
  std::set<std::tuple<int64_t, int64_t, int64_t>> entries;  // row, copy's state, deleted at
  for (const auto& v : vyr::testing::read_tree_views()) {
    for (int kind : {1, 3}) EXPECT_EQ(rows(query(kind, v)), v.state == 0 ? "" : "1:2") << "kind " << kind << " at " << v.state;
    if (v.state == 0) continue;
    // The copies the state sees, newest first: the older of two gets deleted at the
    // newer's state.
    const U ids = u"1";
    const std::string copies = rows(query(2, v, &ids));
    EXPECT_EQ(copies, "1:" + std::to_string(v.state == 2 ? 1 : v.state) + " 1:0") << v.state;
    entries.insert({1, 0, v.state == 2 ? 1 : v.state});
  }
  ASSERT_EQ(entries.size(), 3u);  // deleted at 1, 3 and 4: state 2 shares state 1's
  for (const auto& [row, copy, at] : entries)
    ASSERT_EQ(pgt::pq_first_value(conn_, "INSERT INTO vyr.d7 VALUES (" + std::to_string(copy) + "," +
                                             std::to_string(row) + "," + std::to_string(at) + ")"),
              "");
  expect_model_views("after the entries written back");

  // The entries at 3 and 4 repeat the one at 1 in their lineages: the redundant check
  // finds exactly those, and removing them changes no view either.
  std::set<std::string> redundant;
  for (const auto& v : vyr::testing::read_tree_views()) {
    const std::string found = rows(query(4, v));
    if (!found.empty()) redundant.insert(found);
    ASSERT_EQ(found.find("error"), std::string::npos) << found;
    const std::string sql = "DELETE FROM vyr.d7 WHERE (deleted_at, vyr_deletes_row_id, vyr_state_id) IN (" +
                            query(4, v) + ")";
    ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
  }
  EXPECT_EQ(redundant, (std::set<std::string>{"3:1:0", "4:1:0"}));
  expect_model_views("after the redundant entries went");
  EXPECT_EQ(rows("SELECT * FROM vyr.d7 ORDER BY 1, 2, 3"), original);
}

// State 2 is gone from the states table but lineage 1 still lists it, so state 3 sees
// its rows; state 9 is gone from both. The repair's removal takes the rows of 9 only
// (a save's mark on a copy of 9 among them, not the one on a copy of 3: state -1 is no
// state gone), and no state's view changes.
TEST_F(MssStateTreeTablesOnPostgres, RowsOfAStateALineageStillHoldsStay) {
  for (const char* sql : vyr::testing::read_tree_setup()) ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
  for (const char* sql : {"CREATE TABLE vyr.vyr_states (state_id bigint)",
                          "INSERT INTO vyr.vyr_states VALUES (0),(1),(3),(4)",
                          "INSERT INTO vyr.a7 VALUES (20,'lost 20',9)", "INSERT INTO vyr.d7 VALUES (0,3,9),(9,20,9),(-1,20,9),(-1,4,3)"})
    ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
  const std::string adds = rows("SELECT * FROM vyr.a7 WHERE vyr_state_id <> 9 ORDER BY 1, 2, 3");
  const std::string deletes = rows("SELECT * FROM vyr.d7 WHERE deleted_at <> 9 ORDER BY 1, 2, 3");
  expect_model_views("with the rows of state 9");
  for (const U& sql : vyr::sqlserver::db_state_tree_unread_rows_deletes(inst_.get(), names())) {
    const std::string text = msstest::N(sql.c_str());
    statements_ += text + "\n";
    ASSERT_EQ(pgt::pq_first_value(conn_, text), "") << text;
  }
  EXPECT_EQ(rows("SELECT * FROM vyr.a7 ORDER BY 1, 2, 3"), adds);
  EXPECT_EQ(rows("SELECT * FROM vyr.d7 ORDER BY 1, 2, 3"), deletes);
  expect_model_views("after the repair's removal");
}

}  // namespace
