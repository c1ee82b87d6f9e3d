// The back-end conformance suite's SQL Server: instances opened through the driver
// manager and the scripted ODBC driver, each open's session set-up scripted. The build
// keeps no shared state in the DBMS yet (its facts), so the cases on kept rows do not
// run here: each asserts what the DBMS decides (lock conflicts, the rows it keeps), which
// a driver that plays back this bed's script could only repeat. The driver's faults and
// statements the T-SQL grammar rejects fail the case.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mss_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/odbc/scripted.h"
#include "vyr/testing/backend_under_test.h"
#include "vyr_test_paths.h"

namespace {

class SqlServerBackendUnderTest : public vyr::testing::BackendUnderTest {
 public:
  bool SetUp(std::string* why) override {
    if (!manifest_read_) {
      *why = "the back-end's manifest could not be read";
      return false;
    }
    dir_ = msstest::make_temp_dir();
    setenv("DIZUVEV", dir_.c_str(), 1);
    odbc_ = std::make_unique<vyr::odbc::ScriptedOdbc>(msstest::odbc_dir(), msstest::registered_drivers());
    if (!odbc_->ok()) *why = odbc_->why();
    return odbc_->ok();
  }
  DB_INSTANCE* Connect() override { return open(u"vyr", "vyr", 0); }
  DB_INSTANCE* ConnectEditor(int32_t vyr_id) override {
    DB_INSTANCE* inst = open(u"editor1", "editor1", vyr_id);
    if (inst && running("LogFileExportsAnswerNotEnabledOutsideInitAndEnd")) {
      // The one lookup that reaches the DBMS: editor1 has made no log files yet.
      odbc_->expect(
          "SELECT logfile_name, logfile_id, logfile_data_id,             registration_id, flags, session_tag, "
          "column_name FROM gisdb.EDITOR1.VYR_logfiles WHERE logfile_name = ?");
      odbc_->fail("42S02", 208, "Invalid object name 'gisdb.EDITOR1.VYR_logfiles'.");
    }
    return inst;
  }
  void DisconnectAll() override {
    for (DB_INSTANCE* inst : instances_) DB_instance_close(inst);
    instances_.clear();
  }
  const std::set<std::string>& unsupported() const override { return unsupported_; }
  // No engine tables are read on SQL Server yet.
  int64_t CountRows(const std::string&, int32_t) override { return -1; }
  ~SqlServerBackendUnderTest() override {
    DisconnectAll();
    if (odbc_) {
      EXPECT_EQ(odbc_->faults(), "") << "the scripted driver saw faults";
      std::string why;
      EXPECT_TRUE(msstest::tsql_grammar_accepts(odbc_->statements(), dir_, &why)) << why;
    }
    odbc_.reset();
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

 private:
  static bool running(const char* test) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info && std::string(info->name()).find(test) != std::string::npos;
  }
  // An instance of the user, its session set-up scripted, initialised with the built-in
  // settings.
  DB_INSTANCE* open(const char16_t* user, const char* session_user, int32_t vyr_id) {
    msstest::Session s;
    s.user = session_user;
    msstest::script_session(*odbc_, s);
    msstest::script_read_only_check(*odbc_, s.database);
    DB_INSTANCE_HOOKS hooks;
    std::memset(&hooks, 0, sizeof hooks);
    std::memcpy(hooks.server_part, u"host1", sizeof u"host1");
    DB_INSTANCE* inst = nullptr;
    int rc = DB_instance_open(nullptr, nullptr, u"gisdb", user, u"secret", &hooks, 0, &inst, nullptr);
    if (inst) instances_.push_back(inst);
    configs_.push_back(std::make_unique<DB_SERVER_CONFIG>());
    if (rc == 0) rc = DB_instance_init(inst, configs_.back().get());
    EXPECT_EQ(rc, 0) << "the scripted instance did not open";
    if (rc != 0) return nullptr;
    if (vyr_id) inst->vyr_id = vyr_id;
    return inst;
  }

  bool manifest_read_ = false;
  std::set<std::string> unsupported_ =
      vyr::testing::read_unsupported_manifest(vyr_test_path(VYR_BACKEND_MANIFEST), &manifest_read_);
  std::string dir_;
  std::unique_ptr<vyr::odbc::ScriptedOdbc> odbc_;
  std::vector<DB_INSTANCE*> instances_;
  std::vector<std::unique_ptr<DB_SERVER_CONFIG>> configs_;
};

}  // namespace

std::unique_ptr<vyr::testing::BackendUnderTest> vyr::testing::make_backend_under_test() {
  return std::make_unique<SqlServerBackendUnderTest>();
}
