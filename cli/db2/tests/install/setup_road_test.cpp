// The set-up driver's install against the DB2 build through the scripted driver: every
// step's statements in order from an empty database (data/setup_install.script): the
// system tables in one unit of work, the catalogue sequences and the shared-state
// tables, the functions with the session global variables and the Java archive, DBTUNE
// and SERVER_CONFIG, every routine in its creation order; then a second run over the
// answers of the installed instance (data/setup_rerun.script), an upgrade that finds
// every step current and writes nothing.
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "db2_grammar_check.h"
#include "install/setup_road.h"

namespace {

using db2test::scripted_db2;
using Db2SetupRoad = db2test::SetupRoad;

TEST_F(Db2SetupRoad, AnInstallFromAnEmptyDatabaseRunsEveryStepInOrder) { install(); }

TEST_F(Db2SetupRoad, ARerunOverTheInstalledInstanceWritesNothing) {
  std::string changes;
  ASSERT_NO_FATAL_FAILURE(rerun(&changes));
  // Nothing is created, altered or inserted. The one grant is the release table's probe
  // granting its SELECT to PUBLIC again, which a grant already held leaves as it was.
  EXPECT_EQ(changes, "GRANT SELECT ON GISDB.VYR.VERSION TO PUBLIC\n");
  // The conversion read the registrations to their end.
  EXPECT_NE(logged().find("About to start scan of TABLES_REGISTRY."), std::string::npos);
}

// The rerun over an instance of an older release that lacks COLUMN_REGISTRY but has a
// registered table: the new registry gets the table's rows from its description, and the
// conversion reads the registration (DBADM was read once for the connection).
std::string registered_rerun(const std::string& home) {
  const char* dbadm =
      "E  SELECT COUNT ( * )  FROM SYSCAT.DBAUTH  WHERE DBADMAUTH = 'Y'  AND (GRANTEE IN ( 'PUBLIC' , 'VYR' ) OR   "
      "GRANTEE IN   (SELECT rl.rolename   FROM SYSCAT.ROLEAUTH rl   WHERE rl.GRANTEE = ?) )";
  const std::string scan =
      "E SELECT registration_id,database_name,       table_name,owner,rowid_column,       description,object_flags,"
      "registration_date,       config_keyword,minimum_id,imv_view_name FROM GISDB.VYR.TABLE_REGISTRY ORDER BY "
      "registration_id";
  const std::string registration = "R 3|GISDB|PARCELS|EDITOR1|OBJECTID|~|1|1700000000|~|1|~";
  const std::string fill = std::string(
      // probed by the upgrade and again by the creation's own check
      "E SELECT * FROM GISDB.VYR.COLUMN_REGISTRY\n"
      "P 42S02|-204|COLUMN_REGISTRY is an undefined name\n"
      "E SELECT * FROM GISDB.VYR.COLUMN_REGISTRY\n"
      "P 42S02|-204|COLUMN_REGISTRY is an undefined name\n"
      "E CREATE TABLE GISDB.VYR.COLUMN_REGISTRY (database_name VARCHAR(32) NOT NULL, table_name VARCHAR(128) NOT NULL, "
      "owner VARCHAR(32) NOT NULL, column_name VARCHAR(32) NOT NULL, vyr_type INTEGER NOT NULL, column_size INTEGER, "
      "decimal_digits INTEGER, description VARCHAR(65), object_flags INTEGER NOT NULL, object_id INTEGER, CONSTRAINT "
      "colregistry_pk PRIMARY KEY (database_name, table_name, owner, column_name))  ORGANIZE BY ROW \n"
      "E GRANT SELECT ON GISDB.VYR.COLUMN_REGISTRY TO PUBLIC\n"
      "E SELECT COUNT(*) FROM GISDB.VYR.TABLE_REGISTRY\nC 1|-5|19\nR 1\n") +
      dbadm + "\nC 1|-5|19\nB VYR\nR 1\n" + scan +
      "\nC REGISTRATION_ID|4|10\nC DATABASE_NAME|12|32\nC TABLE_NAME|12|160\nC OWNER|12|32\nC ROWID_COLUMN|12|32\n"
      "C DESCRIPTION|12|64\nC OBJECT_FLAGS|4|10\nC REGISTRATION_DATE|4|10\nC CONFIG_KEYWORD|12|32\n"
      "C MINIMUM_ID|-5|19\nC IMV_VIEW_NAME|12|160\n" + registration +
      "\nE SELECT * FROM GISDB.EDITOR1.PARCELS\nC OBJECTID|4|10\nC NAME|12|40\n"
      "E INSERT INTO GISDB.VYR.COLUMN_REGISTRY   (database_name, table_name, owner, column_name,   vyr_type, "
      "column_size, decimal_digits, description,   object_flags, object_id)  VALUES (?,?,?,?,?,?,?,?,?,?)\n"
      "B GISDB|PARCELS|EDITOR1|OBJECTID|2|10|~|~|5|~\nB GISDB|PARCELS|EDITOR1|NAME|5|40|~|~|4|~\n";
  std::ifstream in(vyr_test_path(VYR_DB2_ROAD_DATA) + "/setup_rerun.script");
  const std::string path = home + "/registered_rerun.script";
  std::ofstream out(path);
  int skip = 0;
  bool in_scan = false;
  for (std::string line; std::getline(in, line);) {
    if (skip > 0) {
      --skip;
      continue;
    }
    if (line == "E SELECT * FROM GISDB.VYR.COLUMN_REGISTRY") {
      out << fill;
      skip = 2;  // the upgrade's UPDATE of a registry in place and its row count
      continue;
    }
    if (line == dbadm) {
      skip = 3;
      continue;
    }
    if (line == scan) in_scan = true;
    out << line << "\n";
    if (in_scan && line == "C IMV_VIEW_NAME|12|160") {
      out << registration << "\n";
      in_scan = false;
    }
  }
  return path;
}

TEST_F(Db2SetupRoad, ARerunOverRegisteredTablesFillsANewColumnRegistryAndConvertsThem) {
  std::string why;
  expect_open(true);
  ASSERT_TRUE(load(registered_rerun(home_).c_str(), &why)) << why;
  const int rc = run_setup();
  ASSERT_EQ(rc, 0) << message_ << "\n" << scripted_db2().faults() << "\n" << logged();
  EXPECT_EQ(scripted_db2().faults(), "");
  EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(scripted_db2().statements(), &why)) << why;
  EXPECT_NE(logged().find("Scan found EDITOR1.PARCELS (3)"), std::string::npos) << logged();
}

// A refusal at a step of the install ends the run with that step's code, the step's unit
// of work taken back and nothing sent after it (the script holds nothing more). DBTUNE
// and SERVER_CONFIG wait in the procedures' unit of work: a refusal while they are made
// takes back both of this run's.
TEST_F(Db2SetupRoad, ARefusedStepEndsTheInstallWithItsCodeAndTakesItsUnitBack) {
  const struct {
    const char* refused;
    int code;
    bool after_dbtune;  // refused once DBTUNE's CREATE was sent
  } cases[] = {
      {"CREATE TABLE GISDB.VYR.LAYERS", QO_FAILURE, false},
      {"CREATE FUNCTION VYR.vyr_v_not_default", QO_FUNCTION_MISSING, false},
      {"INSERT INTO DB2GSE.GSE_AUTHORIZATION", QO_SETUP_PROCEDURES_FAILED, true},
      {"GRANT SELECT ON GISDB.VYR.DBTUNE", QO_SETUP_CREATE_FAILED, true},
      {"GRANT SELECT ON GISDB.VYR.SERVER_CONFIG", QO_SETUP_CREATE_FAILED, true},
  };
  // The primary's commits before its rollback: the same for every refusal once DBTUNE's
  // CREATE was sent, so nothing commits DBTUNE or SERVER_CONFIG before the procedures do.
  std::set<size_t> commits_before_dbtune_rollback;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    std::string why;
    expect_open(false);
    ASSERT_TRUE(load("setup_install.script", &why, nullptr, c.refused)) << why;
    EXPECT_EQ(run_setup(), c.code) << logged();
    EXPECT_EQ(scripted_db2().faults(), "");
    // The primary's last end before the close's commits is that rollback: the close
    // commits nothing the run left half-made (a DBTUNE made before SERVER_CONFIG failed).
    const std::string ends = scripted_db2().transactions();
    std::smatch last;
    ASSERT_TRUE(std::regex_search(ends, last, std::regex("rollback (\\d+);commit \\1;commit \\d+;$"))) << ends;
    const std::string before = ends.substr(0, size_t(last.position(0)));
    size_t commits = 0;
    for (size_t at = 0; (at = before.find("commit " + last[1].str() + ";", at)) != std::string::npos; ++at) ++commits;
    if (c.after_dbtune) commits_before_dbtune_rollback.insert(commits);
  }
  EXPECT_EQ(commits_before_dbtune_rollback.size(), 1u);
}

}  // namespace
