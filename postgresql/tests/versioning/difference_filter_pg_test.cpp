// Difference reads of a hand-built state tree, kind by kind, through the same road the
// server's query set-up takes: the state records' lineage lists cut by the sublineage
// exports, the state select turned into the derived table of one table, and the rows it
// gives. The rows each kind must give are written down here from the edits below.
//
// vyr.lots (registration 8), base rows 1..10.
//   state 1 (the common ancestor, lineages 1 and 4): update 8; delete 9; insert 20 to 23
//   source side, lineage 1 (0, 1, 2, 3):
//     state 2: update 3, 4, 5, 20, 10; delete 6, 8 (its version of state 1); insert 30, 31, 32
//     state 3: update 3 again, 31, 22; delete 7, 10 (its version of state 2), 32; add 9
//              again (a restore)
//   difference side, lineage 4 (0, 1, 4, 5):
//     state 4: update 1, 4; delete 2, 5
//     state 5: update 6, 21; delete 20, 8, 23; insert 40
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/pg_text.h"
#include "versioning/pg_version_sql.h"
#include "versioning/pg_versioning_util.h"
#include "pq.h"
#include "vyr/backend/state_tree.h"
#include "vyr/errors.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

using U = std::u16string;

std::string N(const U& t) { return vyr::core::narrow(t.c_str()); }

class DifferenceFilters : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testbed_configured());
    unsetenv("VYRPRETTYSQL");
    db_ = std::make_unique<PqSession>(pq_conninfo(std::getenv("PGDATABASE")));
    ASSERT_TRUE(db_->ok()) << db_->error();
    inst_ = std::make_unique<DB_INSTANCE>();
    const char* setup[] = {
        // The process's database is shared by the suite's cases: each builds its own.
        "DROP SCHEMA IF EXISTS vyr CASCADE",
        "CREATE SCHEMA vyr",
        "CREATE TABLE vyr.vyr_state_lineages (lineage_name bigint, lineage_id bigint)",
        "INSERT INTO vyr.vyr_state_lineages VALUES (0,0),(1,0),(1,1),(1,2),(1,3),(4,0),(4,1),(4,4),(4,5)",
        "CREATE TABLE vyr.lots (lid integer, name text)",
        "INSERT INTO vyr.lots SELECT g, 'base ' || g FROM generate_series(1,10) g",
        "CREATE TABLE vyr.a8 (lid integer, name text, vyr_state_id bigint)",
        "INSERT INTO vyr.a8 VALUES (8,'c8',1),(20,'c20',1),(21,'c21',1),(22,'c22',1),(23,'c23',1),"
        "(3,'s3',2),(4,'s4',2),(5,'s5',2),(20,'s20',2),(30,'s30',2),(31,'s31',2),(10,'s10',2),(32,'s32',2),"
        "(3,'s3b',3),(31,'s31b',3),(22,'s22',3),(9,'s9',3),"
        "(1,'d1',4),(4,'d4',4),(6,'d6',5),(21,'d21',5),(40,'d40',5)",
        "CREATE TABLE vyr.d8 (vyr_state_id bigint, vyr_deletes_row_id integer, deleted_at bigint)",
        "INSERT INTO vyr.d8 VALUES (0,8,1),(0,9,1),"
        "(0,3,2),(0,4,2),(0,5,2),(1,20,2),(0,6,2),(1,8,2),(0,10,2),"
        "(2,3,3),(2,31,3),(1,22,3),(0,7,3),(2,10,3),(2,32,3),"
        "(0,1,4),(0,4,4),(0,2,4),(0,5,4),"
        "(0,6,5),(1,21,5),(1,20,5),(1,8,5),(1,23,5)",
    };
    for (const char* sql : setup) ASSERT_EQ(db_->value(sql), "") << sql;
  }
  void TearDown() override {
    for (uint8_t* l : lists_) std::free(l);
  }

  DB_STATE_INFO state(int64_t id, int64_t lineage_name, std::vector<int64_t> ancestors) {
    DB_STATE_INFO s{};
    s.state_id = id;
    s.lineage_name = lineage_name;
    s.lineage_count = int32_t(ancestors.size());
    if (!ancestors.empty()) db_lineage_encode(ancestors.data(), s.lineage_count, &s.lineage_list);
    lists_.push_back(s.lineage_list);
    return s;
  }

  // "lid:state" of every row the kind reads of state a against state b, sorted; the
  // texts are made as the server makes them, and a kind whose text is missing reads
  // nothing (the kind that returns no rows).
  std::string read(int32_t kind, const DB_STATE_INFO& a, const DB_STATE_INFO& b) {
    VYRWCHAR *ls = nullptr, *lx = nullptr, *lp = nullptr;
    int64_t common = 0;
    EXPECT_EQ(0, DB_state_sublineage_string(inst_.get(), &a, &b, nullptr, 8, &common, &ls, 0, 0));
    EXPECT_EQ(0, DB_state_sublineage_string(inst_.get(), &b, &a, nullptr, 8, &common, &lx, 1, 2));
    EXPECT_EQ(0, DB_state_past_sublineage_string(inst_.get(), &a, &b, nullptr, 8, &common, &lp));
    if (!ls && kind >= 8 && kind <= 16) kind = 17;
    if (!lx && (kind == 6 || kind == 7 || kind == 9 || kind == 10)) kind = 17;
    if (!lp && kind == 14) kind = 17;
    std::vector<U> columns{u"lid", u"name", u"VYR_STATE_ID"};
    std::vector<const VYRWCHAR*> ptrs;
    for (const U& c : columns) ptrs.push_back(c.c_str());
    DB_STATE_SELECT_TABLE t{};
    t.registration_id = 8;
    std::copy_n(u"v", 2, t.alias);
    std::copy_n(u"lid", 4, t.rowid_column);
    t.column_count = int16_t(ptrs.size());
    t.columns = ptrs.data();
    DB_STATE_SELECT ss{};
    ss.filter_type = kind;
    ss.table_count = 1;
    ss.tables = &t;
    ss.state_id = a.state_id;
    ss.lineage_name = a.lineage_name;
    ss.difference_state_id = b.state_id;
    ss.difference_lineage_name = b.lineage_name;
    ss.source_only_text = ls;
    ss.difference_only_text = lx;
    ss.past_text = lp;
    U view;
    int rc = db_state_select_table_sql(inst_.get(), &ss, u"vyr.lots", 0, nullptr, &view, nullptr);
    for (VYRWCHAR* text : {ls, lx, lp}) DB_state_list_string_free(inst_.get(), text);
    if (rc != 0) return "rc " + std::to_string(rc);
    std::string out = db_->all_rows("SELECT lid || ':' || vyr_state_id FROM " + N(view) + " ORDER BY lid, vyr_state_id");
    std::string joined;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) joined += (joined.empty() ? "" : " ") + line;
    return joined;
  }

  std::unique_ptr<PqSession> db_;
  std::unique_ptr<DB_INSTANCE> inst_;
  std::vector<uint8_t*> lists_;
};

TEST_F(DifferenceFilters, EveryKindReadsTheRowsThatChangedThatWay) {
  const DB_STATE_INFO s3 = state(3, 1, {0, 1, 2}), s5 = state(5, 4, {0, 1, 4}), s1 = state(1, 1, {0}),
                      s0 = state(0, 0, {});
  // Each state's own view, for reading the cases: 3 sees 1:0 2:0 3:3 4:2 5:2 9:3 20:2
  // 21:1 22:3 23:1 30:2 31:3; 5 sees 1:4 3:0 4:4 6:5 7:0 10:0 21:5 22:1 40:5; 1 sees
  // 1..7:0 8:1 10:0 20:1 21:1 22:1 23:1; 0 sees 1..10:0.
  struct Case {
    const char* what;
    int32_t kind;
    const DB_STATE_INFO *a, *b;
    const char* rows;
  } cases[] = {
      {"unchanged here, updated there (a base row and a row of the ancestor)", 6, &s3, &s5, "1:0 21:1"},
      {"unchanged here, deleted there (a base row and a row of the ancestor)", 7, &s3, &s5, "2:0 23:1"},
      {"updated here, unchanged there", 8, &s3, &s5, "3:3 22:3"},
      {"updated on both sides", 9, &s3, &s5, "4:2"},
      {"updated here, deleted there", 10, &s3, &s5, "5:2 20:2"},
      {"inserted here, in the version the state sees", 11, &s3, &s5, "30:2 31:3"},
      // 31, inserted on this side and updated there again, is an insert only.
      {"new versions of rows", 12, &s3, &s5, "3:3 4:2 5:2 20:2 22:3"},
      // Deletes: base rows (6, 7), a row the ancestor updated (8), a base row updated on
      // this side first (10); 32, inserted and deleted on this side, never existed there.
      {"deleted here, in their last version", 13, &s3, &s5, "6:0 7:0 8:1 10:2"},
      {"restored here", 14, &s3, &s5, "9:3"},
      {"inserted or restored here", 15, &s3, &s5, "9:3 30:2 31:3"},
      {"the kind that cannot differ", 17, &s3, &s5, ""},
      // The other way round.
      {"unchanged there, updated here", 6, &s5, &s3, "3:0 22:1"},
      {"unchanged there, deleted here", 7, &s5, &s3, "7:0 10:0"},
      {"updated there, unchanged here", 8, &s5, &s3, "1:4 21:5"},
      {"updated on both sides, the other's version", 9, &s5, &s3, "4:4"},
      {"updated there, deleted here", 10, &s5, &s3, "6:5"},
      {"inserted there", 11, &s5, &s3, "40:5"},
      {"new versions of rows there", 12, &s5, &s3, "1:4 4:4 6:5 21:5"},
      {"deleted there", 13, &s5, &s3, "2:0 5:0 8:1 20:1 23:1"},
      {"nothing restored there", 14, &s5, &s3, ""},
      // The common ancestor against a descendant: it has no part of its own.
      {"the ancestor's rows the descendant updated", 6, &s1, &s5, "1:0 4:0 6:0 21:1"},
      {"the ancestor's rows the descendant deleted", 7, &s1, &s5, "2:0 5:0 8:1 20:1 23:1"},
      {"the ancestor inserted nothing since itself", 11, &s1, &s5, ""},
      {"the ancestor deleted nothing since itself", 13, &s1, &s5, ""},
      // A descendant against its ancestor: the ancestor has no part of its own.
      {"rows updated since the ancestor", 8, &s3, &s1, "3:3 4:2 5:2 20:2 22:3"},
      {"nothing changed on the ancestor's side", 6, &s3, &s1, ""},
      {"rows deleted since the ancestor", 13, &s3, &s1, "6:0 7:0 8:1 10:2"},
      {"rows of the ancestor updated since it", 12, &s3, &s1, "3:3 4:2 5:2 20:2 22:3"},
      // A state against the base state: everything since the base is its own.
      {"base rows updated since the base", 8, &s3, &s0, "3:3 4:2 5:2 9:3"},
      {"rows inserted since the base, as the state sees them", 11, &s3, &s0, "20:2 21:1 22:3 23:1 30:2 31:3"},
      {"base rows deleted since the base, in their last version", 13, &s3, &s0, "6:0 7:0 8:1 10:2"},
      {"base rows with new versions; rows inserted since the base are not updates", 12, &s3, &s0, "3:3 4:2 5:2 9:3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", kind " + std::to_string(c.kind) + ", state " +
                 std::to_string(c.a->state_id) + " against " + std::to_string(c.b->state_id));
    EXPECT_EQ(read(c.kind, *c.a, *c.b), c.rows);
  }
}

TEST_F(DifferenceFilters, TextsThatAreNoStateListsAreRefused) {
  std::vector<U> columns{u"lid", u"VYR_STATE_ID"};
  std::vector<const VYRWCHAR*> ptrs{columns[0].c_str(), columns[1].c_str()};
  DB_STATE_SELECT_TABLE t{};
  t.registration_id = 8;
  std::copy_n(u"v", 2, t.alias);
  std::copy_n(u"lid", 4, t.rowid_column);
  t.column_count = 2;
  t.columns = ptrs.data();
  struct Case {
    const char16_t *ls, *lx, *lp;
    int rc;
  } cases[] = {
      {u"2,3", u"4,5", u"0,1", 0},
      {u"2) OR (1=1", u"4,5", u"0,1", QO_SQL_SYNTAX_ERROR},
      {u"2,3", u"SELECT lineage_id FROM vyr.vyr_state_lineages", u"0,1", QO_SQL_SYNTAX_ERROR},
      {u"2,3", u"4,5", u"0;DROP TABLE vyr.lots", QO_SQL_SYNTAX_ERROR},
      {u"", u"4,5", u"0,1", QO_SQL_SYNTAX_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(N(c.ls) + " | " + N(c.lx) + " | " + N(c.lp));
    DB_STATE_SELECT ss{};
    ss.filter_type = 14;
    ss.table_count = 1;
    ss.tables = &t;
    ss.state_id = 3, ss.lineage_name = 1, ss.difference_state_id = 5, ss.difference_lineage_name = 4;
    ss.source_only_text = c.ls, ss.difference_only_text = c.lx, ss.past_text = c.lp;
    U view;
    EXPECT_EQ(db_state_select_table_sql(inst_.get(), &ss, u"vyr.lots", 0, nullptr, &view, nullptr), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(db_->all_rows("SELECT lid FROM " + N(view)), "9\n");
    }
    else EXPECT_TRUE(view.empty());
  }
}

}  // namespace
