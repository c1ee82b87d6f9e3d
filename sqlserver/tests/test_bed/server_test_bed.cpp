// The server suite's test bed on SQL Server, over the scripted ODBC driver: no DBMS runs
// here, and the server's statements on SQL Server are not scripted yet, so every case
// that reaches the bed is reported as not scripted (skipped); the cases whose exports the
// manifest lists are skipped before they reach it.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <vyr/backend_api.h>
#include <vyr/errors.h>

#include "vyr/odbc/scripted.h"
#include "vyr/testing/scripted_server_test_bed.h"
#include "vyr_test_paths.h"

// A namespace of its own: the suite's files share a translation unit with this one.
namespace vyr::sqlserver::server_bed {

class SqlServerServerTestBed : public vyr::testing::ScriptedServerTestBed {
 public:
  SqlServerServerTestBed() : ScriptedServerTestBed(vyr_test_path(VYR_BACKEND_MANIFEST)) {}

  bool InstallEngine(std::string* why) override { return manifest_read(why); }
  CaseStart StartCase(const std::string& suite_case, std::string* why) override {
    *why = "the scripted SQL Server bed holds no statements for " + suite_case;
    return CaseStart::kNotScripted;
  }
  bool EndCase(std::string*) override { return true; }

  std::string nls() const override { return "host1"; }
  std::string server_part() const override { return "host1"; }
  std::string database() const override { return "gisdb"; }

  int64_t server_sessions_after_wait(pid_t) override { return 0; }
  int32_t dbms_id() const override { return VYR_DBMS_SQLSERVER; }
};

}  // namespace vyr::sqlserver::server_bed

std::unique_ptr<vyr::testing::ServerTestBed> vyr::testing::make_server_test_bed() {
  return std::make_unique<vyr::sqlserver::server_bed::SqlServerServerTestBed>();
}
