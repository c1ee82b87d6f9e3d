// Difference reads of the hand-built state tree of the shared model
// (vyr/testing/version_tree_model.h), kind by kind, through the same road the server's
// query set-up takes: the state records' lineage lists cut by the sublineage exports,
// the state select turned into the derived table of one table, and the rows it gives.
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
#include "vyr/testing/version_tree_model.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

using U = std::u16string;

std::string N(const U& t) { return vyr::core::narrow(t.c_str()); }

// Tests in this fixture talk to the database through db_ and call the server's C functions with
// inst_ as their instance. A failed ASSERT in SetUp keeps the test body from running, but TearDown
// still runs, so it may meet a half-filled fixture.
class DifferenceFilters : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testbed_configured());
    // The variable is taken out of the process environment before the instance is made, so a value
    // set in the shell that starts the tests has no part in them.
    unsetenv("VYRPRETTYSQL");
    db_ = std::make_unique<PqSession>(pq_conninfo(std::getenv("PGDATABASE")));
    ASSERT_TRUE(db_->ok()) << db_->error();
    inst_ = std::make_unique<DB_INSTANCE>();
    // The statements build on one another, so the first one with an unexpected value ends the
    // set-up and is printed as the failure message.
    for (const char* sql : vyr::testing::difference_tree_setup()) ASSERT_EQ(db_->value(sql), "") << sql;
  }
  void TearDown() override {
    // A state without ancestors leaves a null pointer here, which free accepts.
    for (uint8_t* l : lists_) std::free(l);
  }

  // The returned struct and lists_ hold the same list pointer. Copies of the struct share it too,
  // so none of them may free it, and they are usable only until TearDown.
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
    // Argument order picks the side: a against b gives the states only a has, while the next call
    // swaps them to get the states only b has.
    EXPECT_EQ(0, DB_state_sublineage_string(inst_.get(), &a, &b, nullptr, 8, &common, &ls, 0, 0));
    EXPECT_EQ(0, DB_state_sublineage_string(inst_.get(), &b, &a, nullptr, 8, &common, &lx, 1, 2));
    EXPECT_EQ(0, DB_state_past_sublineage_string(inst_.get(), &a, &b, nullptr, 8, &common, &lp));
    // A null text turns the kind into 17. Kind 9, for example, needs both ls and lx and is
    // replaced if either is null, kinds 6 and 7 look only at lx, and kind 14 needs ls and lp.
    if (!ls && kind >= 8 && kind <= 16) kind = 17;
    if (!lx && (kind == 6 || kind == 7 || kind == 9 || kind == 10)) kind = 17;
    if (!lp && kind == 14) kind = 17;
    std::vector<U> columns{u"lid", u"name", u"VYR_STATE_ID"};
    std::vector<const VYRWCHAR*> ptrs;
    // The pointers refer into the strings of columns, so that vector must not grow or change until
    // the select has been built.
    for (const U& c : columns) ptrs.push_back(c.c_str());
    DB_STATE_SELECT_TABLE t{};
    t.registration_id = 8;
    // The counts include the terminating null: two units for v, four for lid.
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
    // The texts are released before rc is looked at, so a refused select frees them as well.
    for (VYRWCHAR* text : {ls, lx, lp}) DB_state_list_string_free(inst_.get(), text);
    // A failure comes back as text, so the caller's comparison with the expected rows fails and
    // shows the code.
    if (rc != 0) return "rc " + std::to_string(rc);
    std::string out = db_->all_rows("SELECT lid || ':' || vyr_state_id FROM " + N(view) + " ORDER BY lid, vyr_state_id");
    std::string joined;
    std::istringstream in(out);
    // Lines become one blank-separated string, so rows 1:0 and 2:3 read as "1:0 2:3".
    for (std::string line; std::getline(in, line);) joined += (joined.empty() ? "" : " ") + line;
    return joined;
  }

  std::unique_ptr<PqSession> db_;
  std::unique_ptr<DB_INSTANCE> inst_;
  std::vector<uint8_t*> lists_;
};

TEST_F(DifferenceFilters, EveryKindReadsTheRowsThatChangedThatWay) {
  std::vector<DB_STATE_INFO> states;
  for (const auto& st : vyr::testing::difference_tree_states()) states.push_back(state(st.id, st.lineage_name, st.ancestors));
  // An id missing from the model falls back to the first state. The references stay valid because
  // states no longer grows once the cases run.
  auto by_id = [&](int64_t id) -> const DB_STATE_INFO& {
    for (const DB_STATE_INFO& s : states)
      if (s.state_id == id) return s;
    return states.front();
  };
  for (const auto& c : vyr::testing::difference_tree_cases()) {
    SCOPED_TRACE(std::string(c.what) + ", kind " + std::to_string(c.kind) + ", state " + std::to_string(c.a) +
                 " against " + std::to_string(c.b));
    EXPECT_EQ(read(c.kind, by_id(c.a), by_id(c.b)), c.rows);
  }
}

// Kind 14 is used because it depends on the source and past texts. The first case is a valid set
// that must give lot 9; the others spoil one text at a time, so a refusal can be traced to that
// text.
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
    // State 3 of lineage 1 is compared with state 5 of lineage 4, and the same ids serve all
    // cases, so only the texts differ between them.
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
