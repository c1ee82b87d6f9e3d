// The set-up driver's install against the DB2 build through the scripted driver: every
// step's statements in order from an empty database (data/setup_install.script): the
// system tables in one unit of work, the catalogue sequences and the shared-state
// tables, the functions with the session global variables and the Java archive, DBTUNE
// and SERVER_CONFIG, every routine in its creation order; then a second run over the
// answers of the installed instance (data/setup_rerun.script), an upgrade that finds
// every step current and writes nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db2_grammar_check.h"
#include "db2_scripted.h"
#include "instance/db2_routine_groups.h"
#include "instance/db2_routines.h"
#include "statement/db2_grantees.h"
#include "setup_transcript.h"
#include "vyr/backend_api.h"
#include "vyr/common/setup.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr_test_paths.h"


namespace {

using db2test::scripted_db2;

// "I": every group of routines dropped (a first install's drops refused as missing when
// `first`), created and (but for the internal ones) granted, in the creation order.
void expect_routines(vyr::odbc::ScriptedOdbc& odbc, bool first) {
  for (const vyr::db2::Db2RoutineGroup& g : vyr::db2::db_stored_procedure_groups()) {
    const std::string kind = !g.routines.empty() && g.routines.front().function ? "FUNCTION" : "PROCEDURE";
    for (const auto& r : g.routines) {
      odbc.expect(("DROP " + kind + " VYR." + std::string(r.resource)).c_str());
      if (first) odbc.fail("42704", -204, "an undefined name");
    }
    for (const char16_t* t : g.retired) {
      odbc.expect(("DROP PROCEDURE VYR." + vyr::core::narrow(t)).c_str());
      if (first) odbc.fail("42704", -204, "an undefined name");
    }
    for (const auto& r : g.routines) {
      odbc.expect(vyr::core::narrow(vyr::db2::db_routine_text(r.resource)).c_str());
      if (!r.internal)
        odbc.expect(("GRANT EXECUTE ON " + kind + " VYR." + std::string(r.resource) + " TO PUBLIC").c_str());
    }
  }
}

// The DBTUNE rows the install wrote: the values of each execution of the insert call in
// the install's transcript (keyword, parameter, text), ordered by keyword.
std::vector<std::vector<std::string>> installed_dbtune_rows() {
  std::ifstream in(vyr_test_path(VYR_DB2_ROAD_DATA) + "/setup_install.script");
  std::vector<std::vector<std::string>> rows;
  bool insert = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("E ", 0) == 0) insert = line == "E call VYR.vyr_insert_dbtune (?,?,?,?,?)";
    if (!insert || line.rfind("B ", 0) != 0) continue;
    std::vector<std::string> f = vyr::testing::split(line.substr(2), '|');
    rows.push_back({f.at(0), f.at(1), f.at(2)});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
  return rows;
}

// The set-up's user VYR belongs to no operating-system group of this machine.
int no_groups(const std::string&, std::vector<std::string>* groups) {
  groups->clear();
  return 0;
}

class Db2SetupRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scripted_db2().ok()) << scripted_db2().why();
    groups_before_ = vyr::db2::db_group_lookup_set(no_groups);
    char tmpl[] = "/tmp/vyrdb2road_XXXXXX";
    home_ = mkdtemp(tmpl) ? tmpl : "";
    ASSERT_FALSE(home_.empty());
    setenv("DIZUVEV", home_.c_str(), 1);
    // The Java archive of the installation (any bytes: DB2 reads it, the back-end only
    // names it).
    ASSERT_EQ(std::system(("mkdir -p " + home_ + "/lib").c_str()), 0);
    const std::string jar = home_ + "/lib/vyr103db2.jar";
    std::ofstream(jar) << "PK fixture";
    chmod(jar.c_str(), 0644);
    char real[PATH_MAX];
    ASSERT_NE(realpath(jar.c_str(), real), nullptr);
    archive_url_ = std::string("file:") + real;
    log_path_ = home_ + "/vyr_db2.log";
    ASSERT_EQ(MUB_errlog_open_path(log_path_.c_str(), "a+", &log_), 0);
  }
  void TearDown() override {
    vyr::db2::db_group_lookup_set(groups_before_);
    if (log_) MUB_errlog_close(log_);
    unsetenv("DIZUVEV");
    std::system(("rm -rf " + home_).c_str());
  }
  // The open of the set-up's connection: `installed` finds the engine's LAYERS table.
  void expect_open(bool installed) {
    scripted_db2().reset();
    db2test::script_open(scripted_db2(), "VYR");
    if (!installed) scripted_db2().fail_prepare("42S02", -204, "LAYERS is an undefined name");
  }
  // The transcript `name`, or (with `refused`) its lines up to the first statement that
  // begins so, which DB2 refuses, and nothing after it.
  bool load(const char* name, std::string* why, std::set<std::string>* touching_no_row = nullptr,
            const std::string& refused = "") {
    std::string path = name[0] == '/' ? std::string(name) : vyr_test_path(VYR_DB2_ROAD_DATA) + "/" + name;
    if (!refused.empty()) {
      std::ifstream in(path);
      path = home_ + "/refused.script";
      std::ofstream out(path);
      std::string line;
      while (std::getline(in, line) && line.rfind("E " + refused, 0) != 0) out << line << "\n";
      if (line.empty()) {
        *why = "no statement begins with " + refused;
        return false;
      }
      out << line << "\n";
      // Its values, then the refusal.
      while (std::getline(in, line) && line.rfind("B ", 0) == 0) out << line << "\n";
      out << "F 42502|-551|VYR does not have the privilege\n";
    }
    vyr::testing::TranscriptReading reading;
    reading.touching_no_row = touching_no_row;
    char suffix[DB_REV_LEN] = {}, date[DB_REV_LEN] = {}, build[DB_REV_LEN] = {}, release[DB_REV_LEN] = {};
    DB_dbms_get_rev(suffix, date, build, release);
    reading.values = {{"archive", archive_url_}, {"functions_revision", std::string("Revision: 27, Date: ") + date}};
    reading.own_step = [](char kind, const std::string& rest, std::string*) {
      if (kind == 'D') {
        for (const std::vector<std::string>& r : installed_dbtune_rows())
          scripted_db2().row({r[0].c_str(), r[1].c_str(), r[2].c_str()});
        return true;
      }
      if (kind != 'I') return false;
      expect_routines(scripted_db2(), rest == "first");
      return true;
    };
    return vyr::testing::load_transcript(scripted_db2(), path, why, reading);
  }
  int run_setup() {
    VYRWCHAR* msg = nullptr;
    const int rc = DB_wendal_setup(u"", u"", "db2", u"GISDB", u"", u"vyr", u"pw", nullptr, VYR_SETUP_INSTALL, 0,
                                   log_, &msg);
    if (msg) message_ = vyr::core::narrow(msg);
    std::free(msg);
    return rc;
  }
  std::string logged() {
    std::ifstream in(log_path_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string home_, archive_url_, log_path_, message_;
  VYR_ERRLOG* log_ = nullptr;
  vyr::db2::Db2GroupLookup groups_before_ = nullptr;
};

TEST_F(Db2SetupRoad, AnInstallFromAnEmptyDatabaseRunsEveryStepInOrder) {
  std::string why;
  expect_open(false);
  ASSERT_TRUE(load("setup_install.script", &why)) << why;
  const int installed_rc = run_setup();
  if (const char* dump = std::getenv("VYR_ROAD_DUMP")) std::ofstream(std::string(dump) + ".install") << scripted_db2().statements();
  ASSERT_EQ(installed_rc, 0) << message_ << "\n" << scripted_db2().faults() << "\n" << logged();
  ASSERT_EQ(scripted_db2().faults(), "") << "the install";
  EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(scripted_db2().statements(), &why)) << why;
  // Each unit of work ended with its commit: nothing was taken back.
  EXPECT_EQ(scripted_db2().transactions().find("rollback"), std::string::npos) << scripted_db2().transactions();
  const std::string text = logged();
  for (const char* line : {"VERSION table created...", "STATE_LINEAGES table created...", "LAYER_STATS table created..."})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(Db2SetupRoad, ARerunOverTheInstalledInstanceWritesNothing) {
  std::string why;
  // The rerun finds the release in place: an upgrade that has nothing to do.
  expect_open(true);
  std::set<std::string> touching_no_row;
  ASSERT_TRUE(load("setup_rerun.script", &why, &touching_no_row)) << why;
  const int rerun_rc = run_setup();
  if (const char* dump = std::getenv("VYR_ROAD_DUMP")) std::ofstream(std::string(dump) + ".rerun") << scripted_db2().statements();
  ASSERT_EQ(rerun_rc, 0) << message_ << "\n" << scripted_db2().faults() << "\n" << logged();
  EXPECT_EQ(scripted_db2().faults(), "") << "the rerun";
  EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(scripted_db2().statements(), &why)) << why;
  // Nothing is created, altered or inserted; a delete or update is there only when it
  // touches no row. The one grant is the release table's probe granting its SELECT to
  // PUBLIC again, which a grant already held leaves as it was.
  EXPECT_EQ(vyr::testing::rerun_changes(scripted_db2().statements(), touching_no_row),
            "GRANT SELECT ON GISDB.VYR.VERSION TO PUBLIC\n");
  // The conversion read the registrations to their end.
  EXPECT_NE(logged().find("About to start scan of TABLES_REGISTRY."), std::string::npos);
  EXPECT_NE(logged().find("Upgrade Finish."), std::string::npos);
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
