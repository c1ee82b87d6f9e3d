// The set-up driver's install against the SQL Server build through the scripted driver:
// every step's statements in order from an empty database (the transcript in
// data/setup_install.script), then a second run over the answers of the installed
// instance (data/setup_rerun.script) that writes nothing. The install's home has no
// dbtune.vyr, so the install writes DBTUNE's built-in keywords with their defaults; the
// rerun reads those rows back and finds nothing to complete.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "vyr_test_paths.h"
#include "procedure_script.h"
#include "setup_transcript.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/common/setup.h"

namespace {

using msstest::Scripted;

// The stored procedures' transcript of the installer's own tests, for an instance of
// the admin database gisdb and owner vyr.
void expect_procedures(vyr::odbc::ScriptedOdbc& odbc, bool single_database) {
  auto inst = std::make_unique<DB_INSTANCE>();
  vyr::core::wcopy(inst->admin_database, MSS_NAME_LEN, u"gisdb");
  vyr::core::wcopy(inst->admin_schema, MSS_NAME_LEN, u"vyr");
  inst->single_database = single_database ? 1 : 0;
  msstest::script_run(odbc, inst.get(), -1);
}

// The transcript (vyr/testing's form) with SQL Server's own steps: "I [single database]"
// every stored procedure's drop, create and grant; "D" the DBTUNE rows given (the
// install's, ordered by keyword) as its rows.
bool load_script(vyr::odbc::ScriptedOdbc& odbc, const std::string& path, std::string* why,
                 std::set<std::string>* touching_no_row = nullptr,
                 const std::vector<std::vector<std::string>>* dbtune_rows = nullptr) {
  vyr::testing::TranscriptReading reading;
  reading.touching_no_row = touching_no_row;
  reading.own_step = [&](char kind, const std::string& rest, std::string* own) {
    if (kind == 'I') {
      expect_procedures(odbc, rest == "single database");
      return true;
    }
    if (kind != 'D') return false;
    if (!dbtune_rows) {
      *own = "no DBTUNE rows to give";
      return false;
    }
    for (const std::vector<std::string>& r : *dbtune_rows) odbc.row({r[0].c_str(), r[1].c_str(), r[2].c_str()});
    return true;
  };
  return vyr::testing::load_transcript(odbc, path, why, reading);
}

// The DBTUNE rows a run wrote: the executions of the insert call, whose three values are
// a keyword, one of DBTUNE's parameter names and its text.
std::vector<std::vector<std::string>> dbtune_rows_written(const vyr::odbc::ScriptedOdbc& odbc) {
  std::set<std::string> parameters;
  VYRWCHAR** names = nullptr;
  int32_t count = 0;
  if (DB_dbtune_get_parameters(nullptr, &names, &count) == 0) {
    for (int32_t i = 0; i < count; ++i) {
      parameters.insert(msstest::N(names[i]));
      std::free(names[i]);
    }
    std::free(names);
  }
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : msstest::bound_values(odbc)) {
    if (line.rfind("1=", 0) != 0) continue;
    const size_t two = line.find(";2="), three = line.find(";3=");
    if (two == std::string::npos || three == std::string::npos || line.back() != ';' ||
        line.find(";4=") != std::string::npos)
      continue;
    std::vector<std::string> r{line.substr(2, two - 2), line.substr(two + 3, three - two - 3),
                               line.substr(three + 3, line.size() - three - 4)};
    if (parameters.count(r[1])) rows.push_back(std::move(r));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
  return rows;
}

class MssSetupRoad : public Scripted {
 protected:
  int run_setup() {
    VYRWCHAR* msg = nullptr;
    int rc = DB_wendal_setup(u"host1", u"host1", "sqlserver", u"gisdb", u"", u"vyr", u"secret", nullptr,
                             VYR_SETUP_INSTALL, 0, log_, &msg);
    if (msg) message_ = msstest::N(msg);
    std::free(msg);
    return rc;
  }
  std::string message_;
};

TEST_F(MssSetupRoad, InstallThenARerunThatWritesNothing) {
  std::string why;
  msstest::Session fresh;
  fresh.user = "vyr";
  fresh.admin_schema_found = false;
  expect_session(fresh);
  expect_read_only_check();
  ASSERT_TRUE(load_script(odbc_, vyr_test_path(VYR_ROAD_DATA) + "/setup_install.script", &why)) << why;
  // The transcript's clock answers once; the DEFAULT version's stamp, read later, is that
  // answer plus the machine's seconds since: the install starts early in a second, so
  // that both stamps fall in the second measured.
  msstest::now_early_in_a_second();
  const int installed_rc = run_setup();
  if (const char* dump = std::getenv("VYR_ROAD_DUMP")) std::ofstream(std::string(dump) + ".install") << odbc_.statements();
  ASSERT_EQ(installed_rc, 0) << message_ << "\n" << log_text();
  ASSERT_EQ(odbc_.faults(), "") << "the install";
  EXPECT_TRUE(msstest::tsql_grammar_accepts(odbc_.statements(), dir_, &why)) << why;
  // An install writes DBTUNE whole: every built-in keyword, DEFAULTS with its parameters.
  const std::vector<std::vector<std::string>> dbtune = dbtune_rows_written(odbc_);
  std::set<std::string> keywords;
  for (const auto& r : dbtune) keywords.insert(r[0]);
  EXPECT_TRUE(keywords.count("DEFAULTS") && keywords.count("LOGFILE_DEFAULTS") && keywords.count("DATA_DICTIONARY"))
      << dbtune.size() << " rows";
  EXPECT_GT(dbtune.size(), 100u);

  // The rerun finds the release in place: an upgrade that has nothing to do.
  odbc_.reset();
  msstest::Session installed;
  installed.user = "vyr";
  expect_session(installed);
  std::set<std::string> touching_no_row;
  ASSERT_TRUE(load_script(odbc_, vyr_test_path(VYR_ROAD_DATA) + "/setup_rerun.script", &why, &touching_no_row, &dbtune)) << why;
  EXPECT_EQ(run_setup(), 0) << message_ << "\n" << log_text();
  if (const char* dump = std::getenv("VYR_ROAD_DUMP")) std::ofstream(std::string(dump) + ".rerun") << odbc_.statements();
  // Nothing is created, altered, granted or inserted; a delete or update is there only
  // when it touches no row.
  EXPECT_EQ(vyr::testing::rerun_changes(odbc_.statements(), touching_no_row), "");
  // Nor does any procedure call write a row: DBTUNE is complete as the install left it.
  EXPECT_TRUE(dbtune_rows_written(odbc_).empty()) << odbc_.params_log();
}

}  // namespace
