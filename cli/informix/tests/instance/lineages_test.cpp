// The state-lineage table on Informix: a rebuild writes the rows the state routines keep
// (each state's own lineage name over its path), so that every state of the reference
// model's trees reads the states it read before; in parameter arrays of 250 rows; a
// failure after the CREATE drops the table again; the check puts back a missing root row
// and index.
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/testing/version_tree_model.h"

namespace {

constexpr const char* kStatesRead =
    "SELECT state_id, parent_state_id, lineage_name FROM VYRSCRIPT:vyr.states ORDER BY state_id";
constexpr const char* kCreate =
    "CREATE TABLE VYRSCRIPT:vyr.state_lineages   (lineage_name    BIGINT NOT NULL,   lineage_id      BIGINT NOT "
    "NULL,   PRIMARY KEY (lineage_name,lineage_id)    CONSTRAINT lineage_pks ) ";
constexpr const char* kGrant = "GRANT SELECT ON VYRSCRIPT:vyr.state_lineages TO PUBLIC";
constexpr const char* kInsert = "INSERT INTO vyr.state_lineages (lineage_name,         lineage_id) VALUES (?,?)";
constexpr const char* kIndex = "CREATE INDEX lineage_id_idx ON state_lineages ( lineage_id ) ";
constexpr const char* kCheck =
    "SELECT count(*),max(lineage_name) FROM  VYRSCRIPT:vyr.state_lineages WHERE  lineage_name = 0 AND lineage_id = 0";
constexpr const char* kIndexLookup =
    "SELECT  COUNT(*) FROM systables tab, sysindexes idx WHERE tab.tabid = idx.tabid AND idxname = LOWER(?) AND "
    "tabname = LOWER(?) ";

struct State {
  int64_t id, parent, name;
};

class InformixLineages : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    odbc_.reset();
    st_ = std::make_unique<DB_SYSTAB_STORAGE_CONFIG>();
  }
  void expect(const char* sql, int connection = 0) {
    odbc_.expect(sql);
    odbc_.on_connection(connection ? connection : first_);
  }
  void expect_states(const std::vector<State>& states) {
    expect(kStatesRead);
    for (const char* c : {"state_id", "parent_state_id", "lineage_name"}) odbc_.column(c, SQL_BIGINT, 19, 0, false);
    for (const State& s : states)
      odbc_.row({std::to_string(s.id).c_str(), std::to_string(s.parent).c_str(), std::to_string(s.name).c_str()});
  }
  void expect_rows(const std::vector<std::pair<int64_t, int64_t>>& rows) {
    for (const auto& [name, id] : rows) odbc_.binds({std::to_string(name), std::to_string(id)});
  }
  std::string commits(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "commit " + std::to_string(first_) + ";";
    return out;
  }
  std::unique_ptr<DB_SYSTAB_STORAGE_CONFIG> st_;
};

TEST_F(InformixLineages, ARebuildNamesEachStatesPathAfterItsOwnLineage) {
  // 0 -> 1 -> {2, 3}: 1 and 2 keep the lineage 0 they were made in, 3 started lineage 3.
  // Naming each lineage after its leaf would leave state 2 with (0, 0) alone.
  expect_states({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 3}});
  expect(kCreate);
  expect(kGrant);
  expect(kInsert);
  expect_rows({{0, 0}, {0, 1}, {0, 2}, {3, 0}, {3, 1}, {3, 3}});
  expect(kIndex);
  ASSERT_EQ(DB_instance_lineages_table_create(inst_, st_.get(), 0, 0), 0);
  EXPECT_EQ(odbc_.transactions(), commits(3)) << "the rows commit with the index";
  odbc_.reset();

  // The base state alone, with a DBTUNE clause for the table.
  st_->state = DB_SYSTAB_STORAGE_FILLED;
  vyr::core::wcopy(st_->text[DB_SYSTAB_STATE_LINEAGES_TABLE], DB_SYSTAB_STORAGE_TEXT_LEN, u"LOCK MODE ROW");
  expect_states({{0, 0, 0}});
  expect((std::string(kCreate) + "LOCK MODE ROW").c_str());
  expect(kGrant);
  expect(kInsert);
  expect_rows({{0, 0}});
  expect(kIndex);
  ASSERT_EQ(DB_instance_lineages_table_create(inst_, st_.get(), 0, 0), 0);
}

// The lineage rows a model tree's setup writes, as the state routines left them.
std::set<std::pair<int64_t, int64_t>> model_lineage_rows(const std::vector<const char*>& setup) {
  std::set<std::pair<int64_t, int64_t>> rows;
  const std::regex pair("\\((\\d+),(\\d+)\\)");
  for (const std::string statement : setup) {
    if (statement.rfind("INSERT INTO vyr.vyr_state_lineages", 0) != 0) continue;
    for (auto it = std::sregex_iterator(statement.begin(), statement.end(), pair); it != std::sregex_iterator(); ++it)
      rows.insert({std::stoll((*it)[1]), std::stoll((*it)[2])});
  }
  return rows;
}

// The states a state reads: its lineage's ids up to itself.
std::set<int64_t> read_states(const std::set<std::pair<int64_t, int64_t>>& rows, int64_t state, int64_t name) {
  std::set<int64_t> out;
  for (const auto& [n, id] : rows)
    if (n == name && id <= state) out.insert(id);
  return out;
}

TEST_F(InformixLineages, EveryStateOfTheModelsTreesReadsWhatItReadBeforeARebuild) {
  // Each tree's states with their parents and the lineage names the routines gave them.
  struct Tree {
    const char* what;
    std::vector<State> states;
    std::set<std::pair<int64_t, int64_t>> before;
    // (state, lineage name, ancestors) of the states the model reads.
    std::vector<std::tuple<int64_t, int64_t, std::vector<int64_t>>> views;
  };
  std::vector<Tree> trees;
  {
    Tree t{"the read tree", {{0, 0, 1}, {1, 0, 1}, {2, 1, 1}, {3, 2, 1}, {4, 1, 4}},
           model_lineage_rows(vyr::testing::read_tree_setup()), {}};
    for (const auto& v : vyr::testing::read_tree_views()) t.views.emplace_back(v.state, v.lineage_name, v.ancestors);
    trees.push_back(t);
  }
  {
    Tree t{"the difference tree", {{0, 0, 0}, {1, 0, 1}, {2, 1, 1}, {3, 2, 1}, {4, 1, 4}, {5, 4, 4}},
           model_lineage_rows(vyr::testing::difference_tree_setup()), {}};
    for (const auto& v : vyr::testing::difference_tree_states()) t.views.emplace_back(v.id, v.lineage_name, v.ancestors);
    trees.push_back(t);
  }
  for (const Tree& t : trees) {
    SCOPED_TRACE(t.what);
    ASSERT_FALSE(t.before.empty());
    // The rows the routines wrote and the base row, in the order the rebuild writes them.
    std::set<std::pair<int64_t, int64_t>> written = t.before;
    written.insert({0, 0});
    expect_states(t.states);
    expect(kCreate);
    expect(kGrant);
    expect(kInsert);
    expect_rows(std::vector<std::pair<int64_t, int64_t>>(written.begin(), written.end()));
    expect(kIndex);
    ASSERT_EQ(DB_instance_lineages_table_create(inst_, st_.get(), 0, 0), 0);
    // The rows as bound, read back: each state reads its own path, as before.
    std::set<std::pair<int64_t, int64_t>> after;
    std::istringstream log(odbc_.params_log());
    for (std::string line; std::getline(log, line);) {
      std::smatch m;
      if (std::regex_match(line, m, std::regex("1=(\\d+);2=(\\d+);")))
        after.insert({std::stoll(m[1]), std::stoll(m[2])});
    }
    for (const auto& [state, name, ancestors] : t.views) {
      std::set<int64_t> path(ancestors.begin(), ancestors.end());
      path.insert(state);
      EXPECT_EQ(read_states(t.before, state, name), path) << "state " << state << " in the model";
      EXPECT_EQ(read_states(after, state, name), path) << "state " << state << " after the rebuild";
    }
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
}

TEST_F(InformixLineages, SixHundredRowsGoInArraysOf250And250And100) {
  std::vector<State> chain;
  std::vector<std::pair<int64_t, int64_t>> rows;
  for (int64_t i = 0; i < 600; ++i) {
    chain.push_back({i, i ? i - 1 : 0, 0});
    rows.push_back({0, i});
  }
  expect_states(chain);
  expect(kCreate);
  expect(kGrant);
  expect(kInsert);
  expect_rows(rows);
  expect(kIndex);
  odbc_.take_stmt_attrs();
  ASSERT_EQ(DB_instance_lineages_table_create(inst_, st_.get(), 0, 0), 0);
  const std::string attrs = odbc_.take_stmt_attrs();
  std::vector<std::string> sizes;
  for (size_t at = attrs.find("22="); at != std::string::npos; at = attrs.find("22=", at + 1))
    if (at == 0 || attrs[at - 1] == ';') sizes.push_back(attrs.substr(at + 3, attrs.find(';', at) - at - 3));
  EXPECT_EQ(sizes, (std::vector<std::string>{"250", "250", "100"})) << attrs;
}

TEST_F(InformixLineages, AFailureAfterTheCreateDropsTheTableAgain) {
  std::vector<State> chain;
  std::vector<std::pair<int64_t, int64_t>> rows;
  for (int64_t i = 0; i < 300; ++i) {
    chain.push_back({i, i ? i - 1 : 0, 0});
    rows.push_back({0, i});
  }
  expect_states(chain);
  expect(kCreate);
  expect(kGrant);
  expect(kInsert);
  expect_rows(std::vector<std::pair<int64_t, int64_t>>(rows.begin(), rows.begin() + 250));
  odbc_.next_execution();
  odbc_.fail("23000", -268, "Unique constraint (vyr.lineage_pks) violated.");
  expect_rows(std::vector<std::pair<int64_t, int64_t>>(rows.begin() + 250, rows.end()));
  expect("DROP TABLE state_lineages");
  EXPECT_EQ(DB_instance_lineages_table_create(inst_, st_.get(), 0, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -268) << "the undo keeps the failure's error";
  odbc_.reset();

  expect_states({{0, 0, 0}});
  expect(kCreate);
  expect(kGrant);
  odbc_.fail("42000", -273, "No permission.");
  expect("DROP TABLE state_lineages");
  EXPECT_EQ(DB_instance_lineages_table_create(inst_, st_.get(), 0, 0), QO_NO_PERMISSIONS);
  odbc_.reset();

  // A tree whose state names a parent not read before it creates nothing.
  expect_states({{0, 0, 0}, {1, 0, 0}, {3, 2, 3}});
  EXPECT_EQ(DB_instance_lineages_table_create(inst_, st_.get(), 0, 0), QO_STATE_NOEXIST);
  EXPECT_NE(log_text().find("State ID 3's parent state ID 2 not found"), std::string::npos);
}

TEST_F(InformixLineages, TheCheckPutsBackTheRootRowAndTheIndex) {
  const char* root =
      "INSERT INTO VYRSCRIPT:vyr.state_lineages SELECT state_id,state_id FROM   VYRSCRIPT:vyr.states WHERE  "
      "state_id = 0";
  expect(kCheck);
  odbc_.row({"0", nullptr});
  expect(root);
  expect(kIndexLookup, first_ + 1);
  odbc_.binds({"LINEAGE_ID_IDX", "STATE_LINEAGES"});
  odbc_.row({"0"});
  expect(kIndex);
  expect("DROP TRIGGER VYR_LINEAGE_DELETE");
  odbc_.fail("HY000", -634, "Object not found.");
  EXPECT_EQ(DB_instance_lineages_table_exists(inst_), 0);
  odbc_.reset();

  expect(kCheck);
  odbc_.row({"1", "0"});
  expect(kIndexLookup, first_ + 1);
  odbc_.binds({"LINEAGE_ID_IDX", "STATE_LINEAGES"});
  odbc_.row({"1"});
  expect("DROP TRIGGER VYR_LINEAGE_DELETE");
  EXPECT_EQ(DB_instance_lineages_table_exists(inst_), 0);
  odbc_.reset();

  expect(kCheck);
  odbc_.fail_prepare("S0002", -206, "The specified table (state_lineages) is not in the database.");
  EXPECT_EQ(DB_instance_lineages_table_exists(inst_), QO_TABLE_NOEXIST);

  // A new instance's table: the root row and the index through the check.
  expect(kCreate);
  expect(kGrant);
  expect(kCheck);
  expect(root);
  expect(kIndexLookup, first_ + 1);
  odbc_.binds({"LINEAGE_ID_IDX", "STATE_LINEAGES"});
  odbc_.row({"0"});
  expect(kIndex);
  expect("DROP TRIGGER VYR_LINEAGE_DELETE");
  EXPECT_EQ(DB_instance_lineages_table_create(inst_, st_.get(), 0, 1), 0);
}

}  // namespace
