// The state-tree diagnosis and repair of the multiversioned tables over the scripted
// client: the branch points added to the version states, the orphan counts of every
// versioned table, the per-state checks of one state with the versions listed, a lock
// conflict skipped by the diagnosis and ending the repair, and a table repaired. The
// registry scan and the table locks are answered by a small model; every other
// statement is expected with its binds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "instance/ora_state_tree_tools.h"
#include "registry/ora_registration_scan.h"
#include "versioning/ora_mvdata_repair.h"
#include "versioning/ora_states.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace ora_state_tree_tables_test {

using testing::OraInstanceTest;

// Each case a tree (state, parent), the version states, and the branch points expected.
TEST(OraVersionlessStates, BranchPointsBelowRunsOfUnusedStates) {
  const struct {
    const char* what;
    std::vector<OraStateParent> tree;
    std::vector<int64_t> versions;
    std::vector<int64_t> expected;
  } cases[] = {
      {"every state a version's", {{0, 0}, {1, 0}, {2, 1}}, {1, 2}, {}},
      // 0 - 1 - 2 - 3 < (4 - 5, 6): 3 branches below the unused run 1, 2.
      {"a branch under a chain", {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 3}}, {5, 6}, {3}},
      // The same branch right under the base state: no run passed, nothing added.
      {"a branch under the base", {{0, 0}, {3, 0}, {4, 3}, {6, 3}}, {4, 6}, {}},
      // Unused leaves go with their chains: 7 - 8 is cut, so 3 has one child left.
      {"unused branches cut", {{0, 0}, {1, 0}, {3, 1}, {4, 3}, {7, 3}, {8, 7}}, {4, 9}, {}},
      // A branch point that is itself a version state is examined already.
      {"a version at the branch", {{0, 0}, {1, 0}, {3, 1}, {4, 3}, {6, 3}}, {3, 4, 6}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int64_t> out;
    OraStateParent invalid{};
    ASSERT_EQ(db_versionless_states(c.tree, c.versions, false, &out, &invalid), 0);
    EXPECT_EQ(out, c.expected);
  }
  std::vector<int64_t> out;
  OraStateParent invalid{};
  EXPECT_EQ(db_versionless_states({{0, 0}, {1, 0}, {5, 4}}, {1, 5}, false, &out, &invalid), QO_STATE_NOEXIST);
  EXPECT_EQ(invalid.state_id, 5);
  EXPECT_EQ(invalid.parent_id, 4);
}

struct Registration {
  const char* id;
  const char* table;
  const char* flags;
};

class OraStateTreeTablesTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
    inst.system_tables = 1;
    inst.vyr_id_in_effect = 31;
    inst.global_privileges = 2;  // SELECT ANY TABLE: the scan reads every registration
    inst.global_privileges_read = 1;
    report = std::tmpfile();
    script.model(
        [](const std::string& sql, std::vector<std::string>* columns) {
          if (sql.find("table_registry ORDER BY registration_id") != std::string::npos) {
            *columns = {"REGISTRATION_ID", "TABLE_NAME", "OWNER", "ROWID_COLUMN", "DESCRIPTION", "OBJECT_FLAGS",
                        "REGISTRATION_DATE", "CONFIG_KEYWORD", "MINIMUM_ID", "IMV_VIEW_NAME"};
            return true;
          }
          return sql.find("lock_util.add_table_lock") != std::string::npos ||
                 sql.find("lock_util.delete_table_lock") != std::string::npos;
        },
        [this](vyr::oci::ScriptedCall& c) { answer(c); });
  }
  void TearDown() override {
    EXPECT_EQ(script.faults(), "");
    script.discard();
    db_versioning_free(&inst);
    db_registration_scan_free(&inst);
    db_layer_cache_free(&inst);
    std::fclose(report);
    OraInstanceTest::TearDown();
  }
  void answer(vyr::oci::ScriptedCall& c) {
    if (c.describe_only) return;
    if (c.sql.find("table_registry") != std::string::npos) {
      for (const Registration& r : registrations)
        c.rows.push_back({r.id, r.table, "GIS", "OBJECTID", "<null>", r.flags, "1700000000", "<null>", "<null>",
                          "<null>"});
      return;
    }
    const std::string id = c.value(":registration_id");
    EXPECT_EQ(c.value(":vyr_id"), "31");
    const bool add = c.sql.find("add_table_lock") != std::string::npos;
    locks.push_back((add ? "lock " + c.value(":lock_type") + " " : std::string("unlock ")) + id);
    c.output(":sql_code", add && id == conflict ? "-20049" : "0");
  }
  void count(const std::string& sql, const char* n) {
    script.expect(sql.c_str());
    script.fetch_rows(100);
    script.row({n});
  }
  void orphan_counts(const char* id, const char* adds, const char* deletes) {
    const std::string a = std::string("GIS.A") + id, d = std::string("GIS.D") + id;
    count("SELECT COUNT (vyr_state_id) FROM " + a + " WHERE VYR_STATE_ID NOT IN (SELECT state_id FROM VYR.states)",
          adds);
    count("SELECT COUNT (DELETED_AT) FROM " + d + " WHERE DELETED_AT NOT IN (SELECT state_id FROM VYR.states) OR "
              "(VYR_STATE_ID NOT IN (SELECT state_id FROM VYR.states) AND VYR_STATE_ID <> -1)",
          deletes);
  }
  std::string lineage_query(int32_t kind) {
    DB_REGINFO r{};
    r.registration_id = 7;
    vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    VYRWCHAR* t = nullptr;
    EXPECT_EQ(S_build_lineage_query(&inst, &r, u"GIS.PARCELS", u"GIS.A7", u"GIS.D7", kind, nullptr, &t), 0);
    const std::string out = t ? vyr::core::narrow(t) : "";
    std::free(t);
    return out;
  }
  std::string report_text() {
    std::fflush(report);
    std::rewind(report);
    std::string out;
    for (int ch; (ch = std::fgetc(report)) != EOF;) out += char(ch);
    return out;
  }
  std::FILE* report = nullptr;
  std::vector<Registration> registrations;
  std::vector<std::string> locks;
  std::string conflict;  // the registration whose lock is refused
};

// No version text: only the orphan counts, for every versioned table; a table that is
// not versioned is passed over, a lock conflict is reported and skipped.
TEST_F(OraStateTreeTablesTest, TheDiagnosisCountsOrphansAndSkipsALockedTable) {
  registrations = {{"7", "PARCELS", "11"}, {"8", "ROADS", "3"}, {"9", "WELLS", "11"}, {"10", "LOTS", "11"}};
  conflict = "9";
  orphan_counts("7", "3", "0");
  orphan_counts("10", "0", "0");
  ASSERT_EQ(DB_instance_state_tree_diagnose_tables(&inst, nullptr, nullptr, report), 0);
  EXPECT_EQ(report_text(),
            "3 rows referencing nonexistent states found in GIS.A7 (GIS.PARCELS)\n"
            "Lock Conflict when attempting to examine GIS.WELLS\n"
            "Diagnose Tables: 2 multiversioned tables examined,\n"
            "                 1 multiversioned tables had orphaned, duplicate, missing or redundant rows.\n");
  EXPECT_EQ(locks, (std::vector<std::string>{"lock S 7", "unlock 7", "lock S 9", "lock S 10", "unlock 10"}));
  const std::string log = log_text();
  EXPECT_NE(log.find("Diagnose Tables: 3 rows referencing nonexistent states found in GIS.A7 (GIS.PARCELS)\n"),
            std::string::npos);
  EXPECT_NE(log.find("skipping table...\n"), std::string::npos);
}

// A table list naming no versioned table examines none; anyone but the administrator
// is refused before any statement.
TEST_F(OraStateTreeTablesTest, AListNamingNoVersionedTableExaminesNone) {
  registrations = {{"7", "PARCELS", "11"}};
  ASSERT_EQ(DB_instance_state_tree_diagnose_tables(&inst, u"gis.roads", nullptr, report), 0);
  EXPECT_EQ(report_text(),
            "Diagnose Tables: 0 multiversioned tables examined,\n"
            "                 0 multiversioned tables had orphaned, duplicate, missing or redundant rows.\n");
  EXPECT_TRUE(locks.empty());
  inst.current_user = u"GIS";
  EXPECT_EQ(DB_instance_state_tree_diagnose_tables(&inst, nullptr, nullptr, report), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_instance_state_tree_repair_tables(&inst, nullptr, nullptr, report), QO_NO_PERMISSIONS);
  EXPECT_TRUE(locks.empty());
}

// "State:9": the duplicate and redundant-delete queries run at that state, the state's
// lineage name bound; the fault is listed with the versions at the state, or as a
// versionless state when none is there. A missing state ends the run with -172.
TEST_F(OraStateTreeTablesTest, OneStateIsExaminedAndItsVersionsListed) {
  registrations = {{"7", "PARCELS", "11"}};
  script.expect(
      "SELECT /* TULO PLK_1 */ state_id,owner,creation_time,closing_time,lineage_name,parent_state_id FROM "
      "VYR.states WHERE state_id = :id");
  script.binds({":id 3/8=9"});
  script.row({"9", "EDITOR1", "2024-03-05 12:34:56", nullptr, "3", "5"});
  orphan_counts("7", "0", "0");
  script.expect(lineage_query(1).c_str());
  script.binds({":bind_value1 6/22=9; :bind_value2 6/22=3"});
  script.fetch_rows(100);
  script.row({"41", "2"});
  script.row({"42", "2"});
  script.expect(lineage_query(4).c_str());
  script.binds({":bind_value1 6/22=9; :bind_value2 6/22=3"});
  script.fetch_rows(100);
  script.row({"9", "41", "5"});
  script.expect(
      "SELECT name,owner,version_id,status,state_id,description,       parent_name,parent_owner,parent_version_id,"
      "       creation_time FROM   VYR.versions WHERE state_id = :w1");
  script.binds({":w1 3/8=9"});
  ASSERT_EQ(DB_instance_state_tree_diagnose_tables(&inst, nullptr, u"state: 9", report), 0);
  EXPECT_EQ(report_text(),
            "2 duplicate rows found in GIS.PARCELS\n"
            "1 redundant deletes entries found in GIS.D7 (GIS.PARCELS)\n"
            "   Versions:\n"
            "      Versionless State: 9\n"
            "Diagnose Tables: 1 multiversioned tables examined,\n"
            "                 1 multiversioned tables had orphaned, duplicate, missing or redundant rows.\n");
  EXPECT_NE(log_text().find("Diagnose Tables:      Versionless State: 9\n"), std::string::npos) << log_text();
  EXPECT_EQ(script.faults(), "");
  script.reset();
  db_versioning_free(&inst);  // the state read is prepared again

  script.expect(
      "SELECT /* TULO PLK_1 */ state_id,owner,creation_time,closing_time,lineage_name,parent_state_id FROM "
      "VYR.states WHERE state_id = :id");
  script.binds({":id 3/8=12"});
  EXPECT_EQ(DB_instance_state_tree_diagnose_tables(&inst, nullptr, u"State:12", report), QO_STATE_NOEXIST);
  EXPECT_NE(log_text().find("Diagnose Tables: State 12 not found.\n"), std::string::npos);
}

// "*": the version states, then the branch point between them that no version uses
// (0 - 1 - 2 - 3 < 4, 6 with versions at 4 and 6), read with its lineage name, joins
// the examined list (ascending); each state's queries run with that state's values;
// the table, named without its owner's case, is sound; the table is sound.
TEST_F(OraStateTreeTablesTest, EveryVersionStateAndTheBranchPointsBetween) {
  registrations = {{"7", "PARCELS", "11"}};
  script.expect(
      "SELECT DISTINCT v.state_id,s.lineage_name FROM   VYR.versions v,VYR.states s WHERE  v.state_id > 0 AND "
      "v.state_id = s.state_id ORDER BY v.state_id");
  script.fetch_rows(100);
  script.row({"4", "4"});
  script.row({"6", "6"});
  script.expect("SELECT count(*) FROM  VYR.states");
  script.row({"6"});
  script.expect("SELECT state_id,parent_state_id FROM VYR.states ORDER BY state_id");
  for (const auto& r : std::vector<std::vector<const char*>>{{"0", "0"}, {"1", "0"}, {"2", "1"}, {"3", "2"},
                                                               {"4", "3"}, {"6", "3"}})
    script.row(r);
  script.expect(
      "SELECT /* TULO PLK_11 */ state_id,owner,creation_time,closing_time,lineage_name,parent_state_id FROM "
      "VYR.states WHERE state_id IN (SELECT state_id FROM VYR.versions WHERE state_id = :id)");
  script.binds({":id 3/8=0"});
  script.expect(
      "SELECT /* TULO PLK_1 */ state_id,owner,creation_time,closing_time,lineage_name,parent_state_id FROM "
      "VYR.states WHERE state_id = :id");
  script.binds({":id 3/8=3"});
  script.row({"3", "EDITOR1", "2024-03-05 12:34:56", nullptr, "1", "2"});
  orphan_counts("7", "0", "0");
  script.expect(lineage_query(1).c_str());
  script.binds({":bind_value1 6/22=3; :bind_value2 6/22=1"});
  script.binds({":bind_value1 6/22=4; :bind_value2 6/22=4"});
  script.binds({":bind_value1 6/22=6; :bind_value2 6/22=6"});
  script.fetch_rows(100);
  script.expect(lineage_query(4).c_str());
  script.binds({":bind_value1 6/22=3; :bind_value2 6/22=1"});
  script.binds({":bind_value1 6/22=4; :bind_value2 6/22=4"});
  script.binds({":bind_value1 6/22=6; :bind_value2 6/22=6"});
  script.fetch_rows(100);
  ASSERT_EQ(DB_instance_state_tree_diagnose_tables(&inst, u"gis.parcels", u"*", report), 0);
  EXPECT_EQ(report_text(),
            "Diagnose Tables: 1 multiversioned tables examined,\n"
            "                 0 multiversioned tables had orphaned, duplicate, missing or redundant rows.\n");
}

// The repair locks each table exclusively and cleans it; a lock conflict ends the run
// with the tables repaired so far counted.
TEST_F(OraStateTreeTablesTest, TheRepairCleansATableAndStopsAtALockConflict) {
  registrations = {{"7", "PARCELS", "11"}, {"9", "WELLS", "11"}, {"10", "LOTS", "11"}};
  conflict = "9";
  script.expect("SELECT count(*) FROM  VYR.layers");
  script.row({"12"});
  count("SELECT COUNT(*) FROM GIS.A7 WHERE VYR_STATE_ID NOT IN (SELECT state_id FROM VYR.states)", "0");
  script.expect(
      "DELETE FROM GIS.D7 WHERE DELETED_AT NOT IN (SELECT state_id FROM VYR.states) OR (VYR_STATE_ID NOT IN (SELECT "
      "state_id FROM VYR.states) AND VYR_STATE_ID <> -1)");
  script.row_count(4);
  EXPECT_EQ(DB_instance_state_tree_repair_tables(&inst, nullptr, nullptr, report), QO_LOCK_CONFLICT);
  EXPECT_EQ(report_text(),
            "Successfully cleaned GIS.PARCELS\n"
            "  4 delete rows removed, 0 delete rows recreated.\n"
            "Lock Conflict when attempting to examine GIS.WELLS\n"
            "Repair Tables: 1 multiversioned tables examined, 1 multiversioned tables updated.\n");
  EXPECT_EQ(locks, (std::vector<std::string>{"lock E 7", "unlock 7", "lock E 9"}));
  EXPECT_NE(log_text().find("Exiting...\n"), std::string::npos);
}

// A table whose clean-up fails is reported with the counts reached and unlocked; the
// repair goes on with the next table (the failed one still counts as examined), and
// the result is the last unlock's.
TEST_F(OraStateTreeTablesTest, AFailedTableRepairIsReportedAndTheNextOneRuns) {
  registrations = {{"7", "PARCELS", "11"}, {"10", "LOTS", "11"}};
  script.expect("SELECT count(*) FROM  VYR.layers");
  script.row({"3"});
  count("SELECT COUNT(*) FROM GIS.A7 WHERE VYR_STATE_ID NOT IN (SELECT state_id FROM VYR.states)", "0");
  script.expect(
      "DELETE FROM GIS.D7 WHERE DELETED_AT NOT IN (SELECT state_id FROM VYR.states) OR (VYR_STATE_ID NOT IN (SELECT "
      "state_id FROM VYR.states) AND VYR_STATE_ID <> -1)");
  script.fail(60, "ORA-00060: deadlock detected while waiting for resource");
  count("SELECT COUNT(*) FROM GIS.A10 WHERE VYR_STATE_ID NOT IN (SELECT state_id FROM VYR.states)", "0");
  script.expect(
      "DELETE FROM GIS.D10 WHERE DELETED_AT NOT IN (SELECT state_id FROM VYR.states) OR (VYR_STATE_ID NOT IN (SELECT "
      "state_id FROM VYR.states) AND VYR_STATE_ID <> -1)");
  script.row_count(0);
  EXPECT_EQ(DB_instance_state_tree_repair_tables(&inst, nullptr, nullptr, report), 0);
  const std::string text = report_text();
  EXPECT_NE(text.find("Error -51 encountered when repairing GIS.PARCELS\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Nothing to fix for GIS.LOTS\n"
                      "Repair Tables: 2 multiversioned tables examined, 0 multiversioned tables updated.\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(locks, (std::vector<std::string>{"lock E 7", "unlock 7", "lock E 10", "unlock 10"}));
  EXPECT_NE(log_text().find("Repair Tables: Error -51 encountered when repairing GIS.PARCELS\n"), std::string::npos);
}

}  // namespace ora_state_tree_tables_test
}  // namespace vyr::ora
