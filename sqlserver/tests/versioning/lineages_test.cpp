// STATE_LINEAGES from the state tree: the rows of each leaf's path to state 0, a broken
// tree refused before anything changes, a table of new states given its base row, and
// an older table put back with its key when the new one fails.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "catalog/mss_procedures.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;

class MssLineages : public Scripted {
 protected:
  std::string create_text() {
    return vyr::core::narrow(vyr::sqlserver::db_sql_object_text(
        inst_, "VYR_state_lineages", {{"index_text", u"WITH FILLFACTOR = 75"}, {"table_text", u""}}));
  }
  void expect_tree(const std::vector<std::pair<const char*, const char*>>& states) {
    odbc_.expect("SELECT count(*) FROM gisdb.vyr.VYR_states");
    odbc_.row({std::to_string(states.size()).c_str()});
    odbc_.expect("SELECT state_id, parent_state_id FROM gisdb.vyr.VYR_states ORDER BY state_id");
    odbc_.column("state_id", SQL_BIGINT, 19, 0, false);
    odbc_.column("parent_state_id", SQL_BIGINT, 19, 0, false);
    for (const auto& [id, parent] : states) odbc_.row({id, parent});
  }
};

constexpr const char* kInsert = "INSERT INTO gisdb.vyr.VYR_state_lineages (lineage_name, lineage_id) VALUES (?, ?)";
constexpr const char* kIndex =
    "CREATE INDEX lineage_id_idx2 ON gisdb.vyr.VYR_state_lineages (lineage_id) WITH FILLFACTOR = 75";
constexpr const char* kTrigger =
    "CREATE TRIGGER vyr_lineage_delete ON gisdb.vyr.VYR_states FOR DELETE AS      DELETE FROM "
    "gisdb.vyr.VYR_state_lineages WHERE lineage_id IN (SELECT state_id FROM deleted)";

// States 0 -> 1 -> 2 and 0 -> 3: (3,3) (3,0) (2,2) (2,1) (2,0) and (0,0).
TEST_F(MssLineages, RowsOfEachLeafsPath) {
  open_ready();
  expect_tree({{"0", "0"}, {"1", "0"}, {"2", "1"}, {"3", "0"}});
  odbc_.expect("DROP TRIGGER vyr.vyr_lineage_delete");
  odbc_.expect(create_text().c_str());
  odbc_.expect("GRANT SELECT ON vyr.VYR_state_lineages TO PUBLIC");
  odbc_.expect(kInsert);
  odbc_.binds({"3", "3"});
  odbc_.binds({"3", "0"});
  odbc_.binds({"2", "2"});
  odbc_.binds({"2", "1"});
  odbc_.binds({"2", "0"});
  odbc_.binds({"0", "0"});
  odbc_.expect(kIndex);
  odbc_.expect(kTrigger);
  ASSERT_EQ(DB_instance_lineages_table_create(inst_, nullptr, 0, 0), 0);
  const std::vector<std::string> lines = msstest::bound_values(odbc_);
  EXPECT_EQ(lines, std::vector<std::string>({"1=3;2=3;", "1=3;2=0;", "1=2;2=2;", "1=2;2=1;", "1=2;2=0;", "1=0;2=0;"}))
      << odbc_.params_log();
}

// 1,300 leaves under state 0 give 2,601 rows: sent 250 a time, committed after 2,500
// rows and at the end (besides the commits of the table, its grant, its index and its
// trigger): the first slice's commit leaves the transaction open for the second's.
TEST_F(MssLineages, ManyRowsInArraysAndSlices) {
  open_ready();
  std::vector<std::string> ids = {"0"};
  for (int i = 1; i <= 1300; ++i) ids.push_back(std::to_string(i));
  std::vector<std::pair<const char*, const char*>> states;
  for (const std::string& id : ids) states.push_back({id.c_str(), "0"});
  expect_tree(states);
  odbc_.expect("DROP TRIGGER vyr.vyr_lineage_delete");
  odbc_.expect(create_text().c_str());
  odbc_.expect("GRANT SELECT ON vyr.VYR_state_lineages TO PUBLIC");
  odbc_.expect(kInsert);
  // each state's lineage from the newest down: itself, then the root; the root's own last
  for (int i = 1300; i >= 1; --i) {
    odbc_.binds({std::to_string(i), std::to_string(i)});
    odbc_.binds({std::to_string(i), "0"});
  }
  odbc_.binds({"0", "0"});
  odbc_.expect(kIndex);
  odbc_.expect(kTrigger);
  const int commits = odbc_.counts().commits;
  ASSERT_EQ(DB_instance_lineages_table_create(inst_, nullptr, 0, 0), 0);
  EXPECT_EQ(odbc_.counts().commits - commits, 6) << "the table, its grant, two slices, the index and the trigger";
  const std::vector<std::string> lines = msstest::bound_values(odbc_);
  ASSERT_EQ(lines.size(), 2601u);
  EXPECT_EQ(lines.front(), "1=1300;2=1300;");
  EXPECT_EQ(lines.back(), "1=0;2=0;");
}

// A state whose parent is missing: -172 and the message naming both, nothing dropped.
TEST_F(MssLineages, ABrokenTreeChangesNothing) {
  open_ready();
  expect_tree({{"0", "0"}, {"1", "0"}, {"5", "4"}});
  EXPECT_EQ(DB_instance_lineages_table_create(inst_, nullptr, 0, 0), QO_STATE_NOEXIST);
  EXPECT_NE(log_text().find("State ID 5's parent state ID 4 not found, please contact TULO support."),
            std::string::npos)
      << log_text();
}

// An older table is set aside; when the new one cannot be filled it goes, the older one
// comes back with its key and the older trigger.
TEST_F(MssLineages, AFailedConversionPutsTheOlderTableBack) {
  open_ready();
  expect_tree({{"0", "0"}, {"1", "0"}});
  odbc_.expect("ALTER TABLE gisdb.vyr.VYR_state_lineages DROP CONSTRAINT state_lineages_pk");
  odbc_.expect("EXECUTE sp_rename 'vyr.VYR_state_lineages', 'VYR_state_lineages_old'");
  odbc_.expect("DROP TRIGGER vyr.vyr_lineage_delete");
  odbc_.expect(create_text().c_str());
  odbc_.expect("GRANT SELECT ON vyr.VYR_state_lineages TO PUBLIC");
  odbc_.expect(kInsert);
  odbc_.binds({"1", "1"});
  odbc_.binds({"1", "0"});
  odbc_.binds({"0", "0"});
  odbc_.fail("HY000", 9002, "The transaction log for database 'gisdb' is full.");
  odbc_.expect("DROP TABLE gisdb.vyr.VYR_state_lineages");
  odbc_.expect("EXECUTE sp_rename 'vyr.VYR_state_lineages_old', 'VYR_state_lineages'");
  odbc_.expect(
      "ALTER TABLE gisdb.vyr.VYR_state_lineages ADD CONSTRAINT state_lineages_pk PRIMARY KEY CLUSTERED (state_id, "
      "lineage_id)");
  odbc_.expect(
      "CREATE TRIGGER vyr_lineage_delete ON gisdb.vyr.VYR_states FOR DELETE AS      DELETE FROM "
      "gisdb.vyr.VYR_state_lineages WHERE state_id IN (SELECT state_id FROM deleted); DELETE FROM "
      "gisdb.vyr.VYR_state_lineages WHERE lineage_id IN (SELECT state_id FROM deleted)");
  EXPECT_NE(DB_instance_lineages_table_create(inst_, nullptr, 1, 0), 0);
}

// States made in the same run: no tree walked, no trigger dropped; the exists check then
// gives the table its base row.
TEST_F(MssLineages, NewStatesGetTheBaseRow) {
  open_ready();
  odbc_.expect("SELECT count(*) FROM gisdb.vyr.VYR_states");
  odbc_.row({"1"});
  odbc_.expect(create_text().c_str());
  odbc_.expect("GRANT SELECT ON vyr.VYR_state_lineages TO PUBLIC");
  odbc_.expect(kIndex);
  odbc_.expect(
      "SELECT count(*),max(lineage_name) FROM gisdb.vyr.VYR_state_lineages WHERE  lineage_name = 0 AND lineage_id = 0");
  odbc_.row({"0", nullptr});
  odbc_.expect(
      "INSERT INTO gisdb.vyr.VYR_state_lineages SELECT state_id,state_id FROM gisdb.vyr.VYR_states WHERE  state_id "
      "= 0");
  odbc_.expect(
      "SELECT count(*) FROM gisdb.sys.indexes WHERE object_id = OBJECT_ID('gisdb.vyr.VYR_state_lineages') AND name = "
      "'lineage_id_idx2'");
  odbc_.row({"1"});
  odbc_.expect(kTrigger);
  EXPECT_EQ(DB_instance_lineages_table_create(inst_, nullptr, 0, 1), 0);
}

}  // namespace
