// The back-end conformance suite's SAP HANA: instances opened in direct-connect mode
// through the driver manager and the scripted ODBC driver, each open's session query
// scripted. A light build keeps no shared state in the DBMS (its facts), so the cases
// on kept rows do not run here; the driver's faults fail the case.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/hn_instance.h"
#include "vyr/backend_api.h"
#include "vyr/odbc/scripted.h"
#include "vyr/testing/backend_under_test.h"
#include "vyr_test_paths.h"

namespace {

class HanaBackendUnderTest : public vyr::testing::BackendUnderTest {
 public:
  bool SetUp(std::string* why) override {
    if (!manifest_read_) {
      *why = "the back-end's manifest could not be read";
      return false;
    }
    char tmpl[] = "/tmp/vyrhnbut_XXXXXX";
    if (!mkdtemp(tmpl)) {
      *why = "no folder for the driver's files";
      return false;
    }
    dir_ = tmpl;
    odbc_ = std::make_unique<vyr::odbc::ScriptedOdbc>(dir_, std::vector<std::string>{"HDBODBC32"});
    if (!odbc_->ok()) *why = odbc_->why();
    return odbc_->ok();
  }
  DB_INSTANCE* Connect() override { return open(u"vyr", "VYR", 0); }
  DB_INSTANCE* ConnectEditor(int32_t vyr_id) override { return open(u"editor1", "EDITOR1", vyr_id); }
  void DisconnectAll() override {
    for (DB_INSTANCE* inst : instances_) {
      DB_log_end(inst);
      DB_instance_close(inst);
    }
    instances_.clear();
  }
  const std::set<std::string>& unsupported() const override { return unsupported_; }
  // The engine keeps no tables of its own in a light build.
  int64_t CountRows(const std::string&, int32_t) override { return -1; }
  ~HanaBackendUnderTest() override {
    DisconnectAll();
    if (odbc_) {
      EXPECT_EQ(odbc_->faults(), "") << "the scripted driver saw faults";
    }
    odbc_.reset();
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

 private:
  // An instance of the user, its session query scripted, the built-in settings taken.
  DB_INSTANCE* open(const char16_t* user, const char* session_user, int32_t vyr_id) {
    odbc_->info(18, "2.00.045.00");  // SQL_DBMS_VER
    odbc_->info(16, "HXE");          // SQL_DATABASE_NAME
    odbc_->expect("SELECT CURRENT_USER FROM DUMMY");
    odbc_->row({session_user});
    DB_INSTANCE_HOOKS hooks;
    std::memset(&hooks, 0, sizeof hooks);
    DB_INSTANCE* inst = nullptr;
    int rc = DB_instance_open(nullptr, nullptr, u"VYRSCRIPT", user, u"secret", &hooks, 1, &inst, nullptr);
    if (inst) instances_.push_back(inst);
    configs_.push_back(std::make_unique<DB_SERVER_CONFIG>());
    if (rc == 0) rc = DB_server_config_read(inst, 1, configs_.back().get());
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
  return std::make_unique<HanaBackendUnderTest>();
}
