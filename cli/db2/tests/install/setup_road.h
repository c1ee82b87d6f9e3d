// The set-up driver's install run through the scripted driver: the fixture both DB2 builds'
// set-up tests share. A build's transcripts are in VYR_DB2_ROAD_DATA; its routines are
// made in the form its installation takes (catalog/db2_install_form.h).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/db2_install_form.h"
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

namespace db2test {

// "I": every group of routines dropped (a first install's drops refused as missing when
// `first`), created and (but for the internal ones) granted, in the creation order.
inline void expect_routines(vyr::odbc::ScriptedOdbc& odbc, bool first) {
  for (const vyr::db2::Db2RoutineGroup& g : vyr::db2::db_stored_procedure_groups()) {
    const std::string kind = !g.routines.empty() && g.routines.front().function ? "FUNCTION" : "PROCEDURE";
    const auto drop = [&](const std::string& what) {
      odbc.expect(("DROP " + what).c_str());
      if (first) odbc.fail("42704", -204, "an undefined name");
    };
    // Committed one by one, each routine is dropped just before it is made.
    if (!vyr::db2::kInstallCommitsEach)
      for (const auto& r : g.routines) drop(kind + " VYR." + std::string(r.resource));
    for (const char16_t* t : g.retired) drop("PROCEDURE VYR." + vyr::core::narrow(t));
    for (const auto& r : g.routines) {
      if (vyr::db2::kInstallCommitsEach) drop(kind + " VYR." + std::string(r.resource));
      odbc.expect(vyr::core::narrow(vyr::db2::db_routine_text(r.resource)).c_str());
      if (!r.internal)
        odbc.expect(("GRANT EXECUTE ON " + kind + " VYR." + std::string(r.resource) + " TO PUBLIC").c_str());
    }
  }
}

// The DBTUNE rows the install wrote: the values of each execution of the insert call in
// the install's transcript (keyword, parameter, text), ordered by keyword.
inline std::vector<std::vector<std::string>> installed_dbtune_rows() {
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
inline int no_groups(const std::string&, std::vector<std::string>* groups) {
  groups->clear();
  return 0;
}

class SetupRoad : public ::testing::Test {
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
  // The install from an empty database over setup_install.script: it succeeds with every
  // statement expected, each parsed by the grammar, and no unit of work taken back.
  void install() {
    std::string why;
    expect_open(false);
    ASSERT_TRUE(load("setup_install.script", &why)) << why;
    const int rc = run_setup();
    if (const char* dump = std::getenv("VYR_ROAD_DUMP"))
      std::ofstream(std::string(dump) + ".install") << scripted_db2().statements();
    ASSERT_EQ(rc, 0) << message_ << "\n" << scripted_db2().faults() << "\n" << logged();
    ASSERT_EQ(scripted_db2().faults(), "") << "the install";
    EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(scripted_db2().statements(), &why)) << why;
    // Each unit of work ended with its commit: nothing was taken back.
    EXPECT_EQ(scripted_db2().transactions().find("rollback"), std::string::npos) << scripted_db2().transactions();
    const std::string text = logged();
    for (const char* line : {"VERSION table created...", "STATE_LINEAGES table created...", "LAYER_STATS table created..."})
      EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  // The rerun over the installed instance (setup_rerun.script), which finds the release in
  // place: an upgrade with nothing to do. `changes` gets what it sent that could write
  // (a delete or update is left out when it touches no row).
  void rerun(std::string* changes) {
    std::string why;
    expect_open(true);
    std::set<std::string> touching_no_row;
    ASSERT_TRUE(load("setup_rerun.script", &why, &touching_no_row)) << why;
    const int rc = run_setup();
    if (const char* dump = std::getenv("VYR_ROAD_DUMP"))
      std::ofstream(std::string(dump) + ".rerun") << scripted_db2().statements();
    ASSERT_EQ(rc, 0) << message_ << "\n" << scripted_db2().faults() << "\n" << logged();
    EXPECT_EQ(scripted_db2().faults(), "") << "the rerun";
    EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(scripted_db2().statements(), &why)) << why;
    *changes = vyr::testing::rerun_changes(scripted_db2().statements(), touching_no_row);
    EXPECT_NE(logged().find("Upgrade Finish."), std::string::npos);
  }
  std::string home_, archive_url_, log_path_, message_;
  VYR_ERRLOG* log_ = nullptr;
  vyr::db2::Db2GroupLookup groups_before_ = nullptr;
};

}  // namespace db2test
