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
#include "vyr/testing/server_test_bed.h"
#include "vyr_test_paths.h"

// A namespace of its own: the suite's files share a translation unit with this one.
namespace vyr::sqlserver::server_bed {

// No DBMS to connect to here.
class NoSession : public vyr::testing::BedSession {
 public:
  bool ok() const override { return false; }
  std::string error() const override { return "no sessions on the scripted bed"; }
  std::string sql(const std::string&) override { return "ERROR: no plain SQL on the scripted bed"; }
};

class SqlServerServerTestBed : public vyr::testing::ServerTestBed {
 public:
  SqlServerServerTestBed() {
    unsupported_ = vyr::testing::read_unsupported_manifest(vyr_test_path(VYR_BACKEND_MANIFEST), &manifest_read_);
  }

  bool InstallEngine(std::string* why) override {
    if (!manifest_read_) *why = "the back-end's manifest could not be read";
    return manifest_read_;
  }
  CaseStart StartCase(const std::string& suite_case, std::string* why) override {
    *why = "the scripted SQL Server bed holds no statements for " + suite_case;
    return CaseStart::kNotScripted;
  }
  bool EndCase(std::string*) override { return true; }

  std::string nls() const override { return "host1"; }
  std::string server_part() const override { return "host1"; }
  std::string database() const override { return "gisdb"; }
  std::string admin_user() const override { return "vyr"; }
  std::string password(const std::string& user) const override { return user + "-secret"; }

  std::string admin_sql(const std::string&) override { return "ERROR: no plain SQL on the scripted bed"; }
  std::string user_sql(const std::string&, const std::string&) override {
    return "ERROR: no plain SQL on the scripted bed";
  }
  std::unique_ptr<vyr::testing::BedSession> open_session(const std::string&) override {
    return std::make_unique<NoSession>();
  }
  std::string make_table(const std::string&, const std::string&,
                         const std::vector<std::pair<std::string, std::string>>&) override {
    return "ERROR: no tables on the scripted bed";
  }
  int64_t count_rows(const std::string&, const std::string&) override { return -1; }
  int64_t server_sessions_after_wait(pid_t) override { return 0; }

  bool engine_in_dbms() const override { return false; }
  int32_t dbms_id() const override { return VYR_DBMS_SQLSERVER; }
  int32_t connection_properties() const override { return 0; }
  const std::set<std::string>& unsupported() const override { return unsupported_; }

 private:
  std::set<std::string> unsupported_;
  bool manifest_read_ = false;
};

}  // namespace vyr::sqlserver::server_bed

std::unique_ptr<vyr::testing::ServerTestBed> vyr::testing::make_server_test_bed() {
  return std::make_unique<vyr::sqlserver::server_bed::SqlServerServerTestBed>();
}
