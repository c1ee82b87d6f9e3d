// The server suite's test bed on SQL Server, over the scripted ODBC driver: no DBMS runs
// here, so each case the bed runs has the statements its server sends scripted, with
// their answers (test_bed/mss_bed_scripts.h), and the driver's faults (a statement not
// scripted, a scripted one never sent, a text the T-SQL grammar rejects) fail the case.
// A case without a script is not run; the cases whose exports the manifest lists are
// skipped before they reach the bed.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <vyr/backend_api.h>
#include <vyr/errors.h>

#include "mss_session_script.h"
#include "test_bed/mss_bed_scripts.h"
#include "vyr/odbc/scripted.h"
#include "vyr/testing/scripted_server_test_bed.h"
#include "vyr_test_paths.h"

// A namespace of its own: the suite's files share a translation unit with this one.
namespace vyr::sqlserver::server_bed {

class SqlServerServerTestBed : public vyr::testing::ScriptedServerTestBed {
 public:
  SqlServerServerTestBed() : ScriptedServerTestBed(vyr_test_path(VYR_BACKEND_MANIFEST)) {}
  ~SqlServerServerTestBed() override {
    odbc_.reset();
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  bool InstallEngine(std::string* why) override {
    if (!manifest_read(why)) return false;
    // The engine's objects are the script's answers: the driver is all there is to set up.
    dir_ = msstest::make_temp_dir();
    odbc_ = std::make_unique<vyr::odbc::ScriptedOdbc>(msstest::odbc_dir(), msstest::registered_drivers());
    if (!odbc_->ok()) *why = odbc_->why();
    return odbc_->ok();
  }
  CaseStart StartCase(const std::string& suite_case, std::string* why) override {
    auto script = mssbed::scripts().find(suite_case);
    if (script == mssbed::scripts().end()) {
      *why = "the scripted SQL Server bed holds no statements for " + suite_case;
      return CaseStart::kNotScripted;
    }
    // The case before reported what it left at its end (EndCase).
    odbc_->discard();
    mssbed::running_driver() = odbc_.get();
    mssbed::Bed bed{*odbc_};
    script->second(bed);
    return CaseStart::kReady;
  }
  bool EndCase(std::string* why) override {
    *why = odbc_->faults();
    if (!why->empty())
      *why += "the statements sent:\n" + odbc_->statements() + "the values bound:\n" + odbc_->params_log();
    std::string grammar;
    if (!msstest::tsql_grammar_accepts(odbc_->statements(), dir_, &grammar)) *why += grammar;
    return why->empty();
  }

  // Start argument 3: the database.
  std::string nls() const override { return "gisdb"; }
  std::string server_part() const override { return "host1"; }
  std::string database() const override { return "gisdb"; }

  // The connections the driver still holds open: the server's, once it ended, none.
  int64_t server_sessions_after_wait(pid_t) override {
    const vyr::odbc::ScriptedCounts c = odbc_->counts();
    return c.connects + c.driver_connects - c.disconnects;
  }
  int32_t dbms_id() const override { return VYR_DBMS_SQLSERVER; }

 private:
  std::string dir_;
  std::unique_ptr<vyr::odbc::ScriptedOdbc> odbc_;
};

}  // namespace vyr::sqlserver::server_bed

std::unique_ptr<vyr::testing::ServerTestBed> vyr::testing::make_server_test_bed() {
  return std::make_unique<vyr::sqlserver::server_bed::SqlServerServerTestBed>();
}
