// DB2's versioned SELECT checked by the rows it selects: the shared model's read tree
// (vyr/testing/version_tree_model.h) is built on the PostgreSQL test bed, and the
// derived table of a version runs there for every state of the tree, its lineage
// literal and in marker form (the markers given the state's values). DB2 names the
// adds and deletes tables with the database first, a form the bed lacks: the database
// part is left out before the text runs, and the text as generated goes to the DB2
// grammar.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "pq.h"
#include "stream/db2_version_sql.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/wstring.h"
#include "vyr/testing/version_tree_model.h"

namespace {

namespace pgt = vyr::pg::testing;
namespace model = vyr::testing;

class Db2VersionReadOnPostgres : public db2test::Db2OpenTest {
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
  // The rows "pid:state" the derived table selects, sorted, space-separated.
  std::string rows(const std::string& derived, const model::ReadTreeView& at) {
    queries_ += "SELECT * FROM " + derived + "\n";
    std::string text = model::with_lineage_pairs(derived, at);
    for (size_t p = text.find("GISDB."); p != std::string::npos; p = text.find("GISDB.", p)) text.erase(p, 6);
    std::string out = pgt::pq_all_rows(conn_, "SELECT pid || ':' || vyr_state_id FROM " + text +
                                                  " ORDER BY pid, vyr_state_id");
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
      EXPECT_EQ(rows(derived, v), v.rows) << derived;
    }
  }
}

}  // namespace
