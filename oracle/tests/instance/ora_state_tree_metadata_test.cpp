// The state-tree diagnosis and repair of the versioning catalogue over the scripted
// client: a sound catalogue left as it is, each fault found and repaired, and failures
// midway (a failed version move, a failed delete). Version and registration reads are
// answered by a small model of the two tables; every other statement is expected.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "versioning/ora_states.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace ora_state_tree_metadata_test {

using testing::OraInstanceTest;

// Runs the metadata diagnosis and repair against queued catalogue queries and compares the report
// file, the log and the order of reads. Fault lists and deletes are queued per test, while single
// version reads, registration reads and version moves go to a model backed by the versions map. A
// move changes that map, so a later read in the same run sees the new state. The model logs its
// calls in reads, which lets a test check what was looked up, in which order, and what was never
// touched.
const char kVersionsAtMissingStates[] =
    "SELECT version_id,state_id FROM   VYR.versions WHERE  state_id NOT IN   (SELECT state_id FROM VYR.states)";
const char kStatesWithMissingParents[] =
    "SELECT state_id,parent_state_id FROM   VYR.states WHERE  parent_state_id NOT IN   (SELECT state_id FROM "
    "VYR.states)";
// The lineage_id column is what has to match a state. A row of 9 and 3 is therefore reported as
// lineage 3 with a state id of 9.
const char kLineagesOfMissingStates[] =
    "SELECT lineage_id,lineage_name FROM   VYR.state_lineages WHERE  lineage_id NOT IN   (SELECT state_id FROM "
    "VYR.states)";
const char kModifiedOfMissingStates[] =
    "SELECT state_id,registration_id FROM   VYR.mvtables_modified WHERE  state_id NOT IN   (SELECT state_id FROM "
    "VYR.states)";
// The condition is the same as in kLineagesOfMissingStates, so the repair removes the rows that
// the diagnosis lists. kDeleteModified pairs with kModifiedOfMissingStates in the same way.
const char kDeleteLineages[] =
    "DELETE FROM VYR.state_lineages WHERE  lineage_id NOT IN   (SELECT state_id FROM VYR.states)";
const char kDeleteModified[] =
    "DELETE FROM VYR.mvtables_modified WHERE  state_id NOT IN   (SELECT state_id FROM VYR.states)";
// The block catches its own exceptions and hands the code back in :sql_code, so a refused move
// looks like a successful execution with a nonzero output. The model compares the whole text, so
// one changed space here would leave the move unanswered.
const std::string kChangeState =
    "BEGIN /* Wendal plsql */ VYR.version_util.change_version_state(:name,:old_state_id,:new_state_id); :sql_code := "
    "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";

// One row of the model's versions table. The parent is the id of another version, a key of the
// versions map, and not a state id.
struct Version {
  std::string name, owner;
  int64_t state, parent;
};

class OraStateTreeMetadataTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    // The administrator's schema and the current user are set to the same name, which lets the
    // calls through; the last test changes the user to get the refusal.
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
    inst.system_tables = 1;
    report = std::tmpfile();
    // The first function tells which statements the model takes over and names the columns where
    // it has to; the second answers them. What the first one turns down must have been queued by
    // the test.
    script.model(
        [](const std::string& sql, std::vector<std::string>* columns) {
          if (sql.find("FROM  VYR.table_registry WHERE registration_id = :id") != std::string::npos) {
            *columns = {"REGISTRATION_ID", "TABLE_NAME", "OWNER", "ROWID_COLUMN", "DESCRIPTION", "OBJECT_FLAGS",
                        "REGISTRATION_DATE", "CONFIG_KEYWORD", "MINIMUM_ID", "IMV_VIEW_NAME"};
            return true;
          }
          // The match needs the version_id condition, so the query for versions at missing states,
          // which reads the same table, still goes to the queue.
          return sql.find("FROM VYR.versions WHERE version_id = :version_id") != std::string::npos ||
                 sql == kChangeState;
        },
        [this](vyr::oci::ScriptedCall& c) { answer(c); });
  }
  // The check for faults runs here for each test, including those that do not ask for it
  // themselves, and it comes before the script is discarded.
  void TearDown() override {
    EXPECT_EQ(script.faults(), "");
    script.discard();
    db_versioning_free(&inst);
    std::fclose(report);
    OraInstanceTest::TearDown();
  }
  void answer(vyr::oci::ScriptedCall& c) {
    // A describe call is neither answered nor logged, so reads holds executions alone.
    if (c.describe_only) return;
    if (c.sql == kChangeState) {
      // The procedure's move, seen by the reads that follow it.
      const std::string name = c.value(":name");
      // Logged before the refusal is decided, so an attempted move shows up in reads even when it
      // fails.
      reads.push_back("move " + name + " " + c.value(":old_state_id") + "->" + c.value(":new_state_id"));
      // The procedure's -20126 reaches the report as -126, as the last test shows. The return
      // below leaves the version at its old state.
      c.output(":sql_code", name == refused ? "-20126" : "0");
      if (name == refused) return;
      for (auto& v : versions)
        if (v.second.owner + "." + v.second.name == name) v.second.state = std::stoll(c.value(":new_state_id"));
    } else if (c.sql.find("VYR.versions") != std::string::npos) {
      const std::string id = c.value(":version_id");
      reads.push_back("version " + id);
      auto v = versions.find(std::stoi(id));
      if (v == versions.end()) {
        // An unknown version is an error, whereas an unknown registration further down simply
        // gives no row. The diagnosis reports this one as error -126.
        c.error = 1403;
        c.error_message = "ORA-01403: no data found";
        return;
      }
      // The values go by position: the fifth is the current state from the map and the ninth the
      // parent's version id, which the repair follows.
      c.rows.push_back({v->second.name, v->second.owner, id, "1", std::to_string(v->second.state), "<null>",
                        "<null>", "<null>", std::to_string(v->second.parent), "2024-03-05 12:34:56"});
    } else {
      const std::string id = c.value(":id");
      reads.push_back("registration " + id);
      if (id == "7")
        c.rows.push_back({"7", "PARCELS", "GIS", "OBJECTID", "<null>", "8", "1700000000", "<null>", "<null>", "<null>"});
    }
  }
  // Queues one catalogue query with its rows, fetched in batches of 100. An empty list means that
  // the query finds no fault.
  void rows(const char* sql, const std::vector<std::vector<const char*>>& values) {
    script.expect(sql);
    script.fetch_rows(100);
    for (const auto& r : values) script.row(r);
  }
  // The flush and the rewind are needed to switch the stream from writing to reading. The text is
  // read from the start of the file, so a second run into the same file would return both reports.
  std::string report_text() {
    std::fflush(report);
    std::rewind(report);
    std::string out;
    // The character is kept in an int so that EOF stays distinct from a byte of value 255.
    for (int ch; (ch = std::fgetc(report)) != EOF;) out += char(ch);
    return out;
  }
  std::FILE* report = nullptr;
  // Keyed by version id. An id that a query lists but the map lacks plays a version that can no
  // longer be read.
  std::map<int, Version> versions;
  std::vector<std::string> reads;
  // Written as owner and name joined by a dot, the form in which the move binds :name.
  std::string refused;  // the version whose move the procedure refuses
};

TEST_F(OraStateTreeMetadataTest, ASoundCatalogueIsReportedAndLeftAsItIs) {
  rows(kVersionsAtMissingStates, {});
  rows(kStatesWithMissingParents, {});
  rows(kLineagesOfMissingStates, {});
  // An empty result here adds no sentence of its own, just a newline, which is why the expected
  // report ends with three of them.
  rows(kModifiedOfMissingStates, {});
  ASSERT_EQ(DB_instance_state_tree_diagnose_metadata(&inst, report), 0);
  EXPECT_EQ(report_text(),
            "All versions reference valid states.\n\nAll states have valid parent ids.\n\n"
            "All lineage entries have valid state ids.\n\n\n");
  EXPECT_NE(log_text().find("Diagnose Metadata: All lineage entries have valid state ids.\n"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // The repair of a sound catalogue changes nothing: the deletes find no row.
  rows(kVersionsAtMissingStates, {});
  rows(kStatesWithMissingParents, {});
  script.expect(kDeleteLineages);
  script.row_count(0);
  script.expect(kDeleteModified);
  script.row_count(0);
  // A fresh file separates the repair's report from the diagnosis text already read above.
  std::fclose(report);
  report = std::tmpfile();
  ASSERT_EQ(DB_instance_state_tree_repair_metadata(&inst, report), 0);
  EXPECT_EQ(report_text(),
            "All versions already reference valid states.\nAll states have valid parent ids.\n"
            "0 lineage entries with invalid state ids removed.\n"
            "0 mvtables modified rows with invalid state ids removed.\n");
  // With no version listed, the repair reads no version and attempts no move.
  EXPECT_TRUE(reads.empty());
}

TEST_F(OraStateTreeMetadataTest, TheDiagnosisNamesEveryFault) {
  // Version 5 can be read and version 6 cannot, though both are listed at state 9. Table 7 is
  // known to the model and table 8 is not. The run reports the two failed lookups and still
  // returns 0.
  versions[5] = {"work", "GIS", 9, 1};
  rows(kVersionsAtMissingStates, {{"5", "9"}, {"6", "9"}});
  rows(kStatesWithMissingParents, {{"12", "11"}});
  rows(kLineagesOfMissingStates, {{"9", "3"}});
  rows(kModifiedOfMissingStates, {{"9", "7"}, {"9", "8"}});
  ASSERT_EQ(DB_instance_state_tree_diagnose_metadata(&inst, report), 0);
  EXPECT_EQ(report_text(),
            "Version GIS.work references state 9, which does not exist.\n"
            "Error -126 when trying to read version 6 associated with missing state 9\n\n"
            "State 12 has a parent id of 11, which is invalid.\n\n"
            "Lineage entry for lineage 3 has a state id of 9, which is invalid.\n\n"
            "Table GIS.PARCELS was reported modified in non-existing state 9\n"
            "Modification entry found for nonexistant table and state (8,9)\n\n");
  EXPECT_EQ(reads, (std::vector<std::string>{"version 5", "version 6", "registration 7", "registration 8"}));
  const std::string log = log_text();
  EXPECT_NE(log.find("Diagnose Metadata: Version GIS.work references state 9, which does not exist.\n"),
            std::string::npos);
  EXPECT_NE(log.find("Diagnose Metadata: Modification entry found for nonexistant table and state (8,9)\n"),
            std::string::npos);
}

// The default version goes to the base state; a child follows its parent moved earlier
// in the run (the parent is read again); a version whose parent is gone, or at a lost
// state itself, is reported and left as it is.
TEST_F(OraStateTreeMetadataTest, TheRepairMovesVersionsAndRemovesDeadRows) {
  // State 9 is lost, and version 1 goes to 0. Version 5 has 1 as its parent and takes over its 0,
  // then version 6 takes 0 from version 5. Version 7 names parent 40, which does not exist, and
  // the parent of version 4 is version 8, itself at lost state 9.
  versions[1] = {"DEFAULT", "VYR", 9, 0};
  versions[5] = {"work", "GIS", 9, 1};
  versions[6] = {"other", "GIS", 10, 5};
  versions[7] = {"lost", "GIS", 10, 40};
  versions[4] = {"stale", "GIS", 10, 8};
  versions[8] = {"held", "GIS", 9, 1};
  // The repair works in the order of this list, not by id: 6 comes after its parent 5 and so finds
  // it already moved. Version 3 is missing from the map and gives the "Unable to fetch" line.
  rows(kVersionsAtMissingStates, {{"1", "9"}, {"5", "9"}, {"6", "10"}, {"7", "10"}, {"4", "10"}, {"3", "9"}});
  // A state without a valid parent is reported but not changed, so no statement follows for it.
  rows(kStatesWithMissingParents, {{"12", "11"}});
  script.expect(kDeleteLineages);
  script.row_count(2);
  script.expect(kDeleteModified);
  script.row_count(1);
  ASSERT_EQ(DB_instance_state_tree_repair_metadata(&inst, report), 0);
  EXPECT_EQ(report_text(),
            "Repaired version VYR.DEFAULT's state from 9 to 0.\n"
            "Repaired version GIS.work's state from 9 to 0.\n"
            "Repaired version GIS.other's state from 10 to 0.\n"
            "Version GIS.lost references state 10, which does not exist, nor does its parent version exist.\n"
            "Version GIS.stale references state 10, which does not exist, nor does its parent version have a valid "
            "state id\n"
            "Unable to fetch version description for version 3.\n"
            "State 12 has a parent id of 11, which is invalid -- contact TULO support.\n"
            "2 lineage entries with invalid state ids removed.\n"
            "1 mvtables modified rows with invalid state ids removed.\n");
  // Version 1 is read twice, once for itself and once as the parent of 5. The second read is what
  // gives the new state 0 instead of the old 9.
  EXPECT_EQ(reads, (std::vector<std::string>{"version 1", "move VYR.DEFAULT 9->0", "version 5", "version 1",
                                             "move GIS.work 9->0", "version 6", "version 5", "move GIS.other 10->0",
                                             "version 7", "version 40", "version 4", "version 8", "version 3"}));
  EXPECT_EQ(versions[8].state, 9) << "a version the query did not list stays where it is";
  EXPECT_NE(log_text().find("Repair Metadata: Repaired version GIS.work's state from 9 to 0.\n"), std::string::npos);
}

// A refused move ends the version loop and the later steps still run; a failed delete
// ends the repair with its error, the lines written so far kept; the default version
// at the base state itself is reported and not moved; anyone but the administrator is
// refused before any statement.
TEST_F(OraStateTreeMetadataTest, FailuresMidwayKeepWhatWasWritten) {
  // The default version is listed as being at missing state 0, the very state it would be moved
  // to. That gives the "No base state" line, and the loop goes on to version 5.
  versions[1] = {"DEFAULT", "VYR", 0, 0};
  // Version 5 would take state 3 from this parent, hence the attempted change from 9 to 3.
  versions[2] = {"base", "GIS", 3, 1};
  versions[5] = {"work", "GIS", 9, 2};
  versions[6] = {"other", "GIS", 9, 2};
  refused = "GIS.work";
  rows(kVersionsAtMissingStates, {{"1", "0"}, {"5", "9"}, {"6", "9"}});
  rows(kStatesWithMissingParents, {});
  script.expect(kDeleteLineages);
  // The failed delete ends the repair with QO_DB_IO_ERROR, so the delete on mvtables_modified is
  // not queued.
  script.fail(60, "ORA-00060: deadlock detected while waiting for resource");
  EXPECT_EQ(DB_instance_state_tree_repair_metadata(&inst, report), QO_DB_IO_ERROR);
  const std::string text = report_text();
  // Searching backwards from position 0 can match at the start alone, so this tests a prefix and
  // leaves open what the report says afterwards.
  EXPECT_EQ(text.rfind("No base state id found!  Contact TULO support.\n"
                       "Unable to repair version GIS.work's state: attempted a change from 9 to 3, but failed with "
                       "-126.\n"
                       "All states have valid parent ids.\n"
                       "S_execute_sql (\"" + std::string(kDeleteLineages) + "\") Execute Immediate error (60).\n"
                       "Unable to remove state lineage rows with invalid state ids\n",
                       0),
            0u)
      << text;
  // Version 6 does not appear: the refused move of version 5 ended the loop before it was read.
  EXPECT_EQ(reads, (std::vector<std::string>{"version 1", "version 5", "version 2", "move GIS.work 9->3"}));
  EXPECT_EQ(versions[6].state, 9);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  inst.current_user = u"GIS";
  EXPECT_EQ(DB_instance_state_tree_diagnose_metadata(&inst, report), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_instance_state_tree_repair_metadata(&inst, report), QO_NO_PERMISSIONS);
  // The script was reset above, so an empty list shows that the two refused calls sent nothing.
  EXPECT_EQ(script.statements(), "");
}

}  // namespace ora_state_tree_metadata_test
}  // namespace vyr::ora
