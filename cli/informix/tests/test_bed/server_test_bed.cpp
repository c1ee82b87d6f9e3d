// The server suite's test bed on Informix. A server's start-up needs exports the build
// does not offer yet (its manifest), so every case is skipped before the bed is asked;
// the bed installs nothing and answers no statement.
#include <memory>
#include <set>
#include <string>

#include "vyr/testing/backend_manifest.h"
#include "vyr/testing/server_test_bed.h"
#include "vyr/types.h"
#include "vyr_test_paths.h"

namespace vyr::informix::server_bed {

class InformixServerBed final : public vyr::testing::ServerTestBed {
 public:
  bool InstallEngine(std::string*) override { return true; }
  CaseStart StartCase(const std::string& suite_case, std::string* why) override {
    *why = "the Informix bed holds no statements for " + suite_case;
    return CaseStart::kNotScripted;
  }
  bool EndCase(std::string*) override { return true; }
  std::string nls() const override { return ""; }
  std::string server_part() const override { return ""; }
  std::string database() const override { return "gisdb"; }
  std::string admin_user() const override { return "vyr"; }
  std::string password(const std::string&) const override { return "secret"; }
  std::string admin_sql(const std::string&) override { return kRefused; }
  std::string user_sql(const std::string&, const std::string&) override { return kRefused; }
  std::unique_ptr<vyr::testing::BedSession> open_session(const std::string&) override { return nullptr; }
  std::string make_table(const std::string&, const std::string&,
                         const std::vector<std::pair<std::string, std::string>>&) override {
    return kRefused;
  }
  int64_t count_rows(const std::string&, const std::string&) override { return -1; }
  RefusedRowRules refused_row_rules() const override { return {kRefused}; }
  std::vector<std::string> check_refusal_marks(const std::string&, const std::string&, const std::string&, int64_t,
                                               const std::string&) const override {
    return {};
  }
  BatchRefusals batch_refusals() const override { return {kRefused}; }
  std::string narrow_text_sql(int32_t) const override { return ""; }
  std::string batch_refusal_mark(BatchFault, int64_t) const override { return ""; }
  int64_t server_sessions_after_wait(pid_t) override { return -1; }
  bool engine_in_dbms() const override { return false; }
  int32_t dbms_id() const override { return VYR_DBMS_INFORMIX; }
  int32_t connection_properties() const override { return 0; }
  const std::set<std::string>& unsupported() const override { return unsupported_; }

 private:
  static constexpr const char* kRefused = "ERROR: the Informix bed runs no statements";
  bool manifest_read_ = false;
  std::set<std::string> unsupported_ =
      vyr::testing::read_unsupported_manifest(vyr_test_path(VYR_BACKEND_MANIFEST), &manifest_read_);
};

}  // namespace vyr::informix::server_bed

std::unique_ptr<vyr::testing::ServerTestBed> vyr::testing::make_server_test_bed() {
  return std::make_unique<vyr::informix::server_bed::InformixServerBed>();
}
