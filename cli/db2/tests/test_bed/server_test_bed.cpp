// The server suite's test bed on DB2, over the scripted ODBC driver. The server's
// start-up needs exports the build does not offer yet, so the manifest skips every case
// before the bed is asked for its statements.
#include <memory>
#include <string>

#include "vyr/testing/scripted_server_test_bed.h"
#include "vyr/types.h"
#include "vyr_test_paths.h"

namespace vyr::db2::server_bed {

class Db2ServerBed final : public vyr::testing::ScriptedServerTestBed {
 public:
  using ScriptedServerTestBed::ScriptedServerTestBed;

  bool InstallEngine(std::string* why) override { return manifest_read(why); }
  CaseStart StartCase(const std::string& suite_case, std::string* why) override {
    *why = "the DB2 bed holds no statements for " + suite_case;
    return CaseStart::kNotScripted;
  }
  bool EndCase(std::string*) override { return true; }

  std::string nls() const override { return "vyr"; }
  std::string server_part() const override { return ""; }
  std::string database() const override { return "VYR"; }

  RefusedRowRules refused_row_rules() const override {
    return {.error = "ERROR: the DB2 bed tells no rules of refused rows"};
  }
  std::vector<std::string> check_refusal_marks(const std::string&, const std::string&, const std::string&, int64_t,
                                               const std::string&) const override {
    return {};
  }
  BatchRefusals batch_refusals() const override {
    return {.error = "ERROR: the DB2 bed tells no refusals of the strict table"};
  }
  std::string narrow_text_sql(int32_t) const override { return ""; }
  std::string batch_refusal_mark(BatchFault, int64_t) const override { return ""; }
  int64_t server_sessions_after_wait(pid_t) override { return 0; }
  int32_t dbms_id() const override { return VYR_DBMS_DB2; }
};

}  // namespace vyr::db2::server_bed

std::unique_ptr<vyr::testing::ServerTestBed> vyr::testing::make_server_test_bed() {
  return std::make_unique<vyr::db2::server_bed::Db2ServerBed>(vyr_test_path(VYR_BACKEND_MANIFEST));
}
