// The versioning catalogue's diagnosis and repair: refused for a user who is not the
// instance's administrator, with nothing sent and nothing reported; a clean catalogue
// gives the three all-clear lines; the repair moves a version of a missing state to its
// parent version's state and the admin's DEFAULT version to state 0, then removes the
// lineage and modified-table rows of missing states.
#include <cstdio>
#include <string>

#include "../mss_scripted.h"
#include "report_scripted.h"
#include "../versioning/version_rows.h"
#include "vyr/backend/registry.h"

namespace {

using msstest::Scripted;

class MssStateTreeMetadata : public msstest::ScriptedWithReport {
 protected:
  void expect_pairs(const char* sql, const char* a, const char* b, std::vector<std::vector<const char*>> rows = {}) {
    odbc_.expect(sql);
    odbc_.column(a, SQL_BIGINT, 19, 0, false);
    odbc_.column(b, SQL_BIGINT, 19, 0, false);
    for (const auto& r : rows) odbc_.row(r);
  }
  void expect_version(const char* id, std::vector<const char*> row) {
    odbc_.expect(
        "SELECT name, owner, version_id, status, state_id, description, parent_name, parent_owner, parent_version_id, "
        "creation_time FROM gisdb.vyr.VYR_versions WITH (READCOMMITTED) WHERE version_id = ?");
    msstest::version_columns(odbc_);
    odbc_.row(row);
    (void)id;
  }
};

constexpr const char* kVersionsOfMissing =
    "SELECT version_id,state_id FROM gisdb.vyr.VYR_versions WHERE state_id NOT IN (SELECT state_id FROM "
    "gisdb.vyr.VYR_states)";
constexpr const char* kStatesWithoutParent =
    "SELECT state_id,parent_state_id FROM gisdb.vyr.VYR_states WHERE parent_state_id NOT IN (SELECT state_id FROM "
    "gisdb.vyr.VYR_states)";

TEST_F(MssStateTreeMetadata, OnlyTheAdministrator) {
  open_ready();
  inst_->single_database = 0;
  inst_->administrator = 0;
  EXPECT_EQ(DB_instance_state_tree_diagnose_metadata(inst_, report_), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_instance_state_tree_repair_metadata(inst_, report_), QO_NO_PERMISSIONS);
  EXPECT_EQ(report_text(), "");
}

TEST_F(MssStateTreeMetadata, ACleanCatalogueGivesTheAllClearLines) {
  open_ready();
  inst_->administrator = 1;
  expect_pairs(kVersionsOfMissing, "version_id", "state_id");
  expect_pairs(kStatesWithoutParent, "state_id", "parent_state_id");
  expect_pairs(
      "SELECT lineage_id,lineage_name FROM gisdb.vyr.VYR_state_lineages WHERE lineage_id NOT IN (SELECT state_id "
      "FROM gisdb.vyr.VYR_states)",
      "lineage_id", "lineage_name");
  expect_pairs(
      "SELECT state_id,registration_id FROM gisdb.vyr.VYR_mvtables_modified WHERE state_id NOT IN (SELECT state_id "
      "FROM gisdb.vyr.VYR_states)",
      "state_id", "registration_id");
  EXPECT_EQ(DB_instance_state_tree_diagnose_metadata(inst_, report_), 0);
  EXPECT_EQ(report_text(),
            "All versions reference valid states.\n\nAll states have valid parent ids.\n\nAll lineage entries have "
            "valid state ids.\n\n\n");
}

TEST_F(MssStateTreeMetadata, RepairMovesVersionsAndRemovesRowsOfMissingStates) {
  open_ready();
  inst_->administrator = 1;
  expect_pairs(kVersionsOfMissing, "version_id", "state_id", {{"7", "40"}, {"1", "40"}});
  // version 7 (editor1.work) moves to its parent's state 12
  expect_version("7", {"work", "editor1", "7", "1", "40", "", "DEFAULT", "vyr", "1", "2026-01-01 10:00:00"});
  odbc_.binds({"7"});
  expect_version("1", {"DEFAULT", "vyr", "1", "1", "12", "", nullptr, nullptr, nullptr, "2026-01-01 10:00:00"});
  odbc_.binds({"1"});
  odbc_.expect("{ call gisdb.vyr.VYR_versions_def_change_state (?, ?, ?, ?) }");
  odbc_.binds({"12", "work", "editor1", "40"});
  odbc_.row_count(1);
  // the admin's DEFAULT version moves to state 0
  expect_version("1", {"DEFAULT", "vyr", "1", "1", "40", "", nullptr, nullptr, nullptr, "2026-01-01 10:00:00"});
  odbc_.binds({"1"});
  odbc_.expect("{ call gisdb.vyr.VYR_versions_def_change_state (?, ?, ?, ?) }");
  odbc_.binds({"0", "DEFAULT", "vyr", "40"});
  odbc_.row_count(1);
  expect_pairs(kStatesWithoutParent, "state_id", "parent_state_id", {{"44", "43"}});
  odbc_.expect("DELETE FROM gisdb.vyr.VYR_state_lineages WHERE lineage_id NOT IN (SELECT state_id FROM "
               "gisdb.vyr.VYR_states)");
  odbc_.row_count(3);
  odbc_.expect("DELETE FROM gisdb.vyr.VYR_mvtables_modified WHERE state_id NOT IN (SELECT state_id FROM "
               "gisdb.vyr.VYR_states)");
  odbc_.row_count(2);
  EXPECT_EQ(DB_instance_state_tree_repair_metadata(inst_, report_), 0);
  EXPECT_EQ(report_text(),
            "Repaired version editor1.work's state from 40 to 12.\n"
            "Repaired version vyr.DEFAULT's state from 40 to 0.\n"
            "State 44 has a parent id of 43, which is invalid -- contact TULO support.\n"
            "3 lineage entries with invalid state ids removed.\n"
            "2 mvtables modified rows with invalid state ids removed.\n");
  EXPECT_EQ(msstest::bound_values(odbc_).at(2), "1=12;2=work;3=editor1;4=40;");
  EXPECT_NE(log_text().find("Repair Metadata: Repaired version editor1.work's state from 40 to 12."), std::string::npos);
}

}  // namespace
