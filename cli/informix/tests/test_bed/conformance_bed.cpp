// The back-end conformance suite's Informix: instances opened through the driver manager
// and the scripted ODBC driver under the Informix driver name, both connections' set-up
// and the user's read scripted. The driver's faults and values bound other than the
// script decided on fail the case.
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/odbc/scripted.h"
#include "vyr/testing/backend_under_test.h"
#include "vyr_test_paths.h"

namespace {

class InformixBackendUnderTest : public vyr::testing::BackendUnderTest {
 public:
  bool SetUp(std::string* why) override {
    if (!manifest_read_) {
      *why = "the back-end's manifest could not be read";
      return false;
    }
    odbc_ = std::make_unique<vyr::odbc::ScriptedOdbc>(ifxtest::odbc_dir(), ifxtest::registered_drivers());
    if (!odbc_->ok()) {
      *why = odbc_->why();
      return false;
    }
    return true;
  }
  DB_INSTANCE* Connect() override { return open(u"vyr", "vyr"); }
  DB_INSTANCE* ConnectEditor(int32_t) override { return open(u"editor1", "editor1"); }
  void DisconnectAll() override {
    for (DB_INSTANCE* inst : instances_) DB_instance_close(inst);
    instances_.clear();
  }
  const std::set<std::string>& unsupported() const override { return unsupported_; }
  // The bed keeps no rows of the engine's tables.
  int64_t CountRows(const std::string&, int32_t) override { return -1; }
  ~InformixBackendUnderTest() override {
    DisconnectAll();
    if (odbc_) EXPECT_EQ(odbc_->faults(), "") << "the scripted driver saw faults";
  }

 private:
  DB_INSTANCE* open(const char16_t* user, const char* dbms_user) {
    ifxtest::script_open(*odbc_, odbc_->last_connection() + 1, dbms_user);
    DB_INSTANCE_HOOKS hooks;
    std::memset(&hooks, 0, sizeof hooks);
    hooks.default_database = u"gisdb";
    DB_INSTANCE* inst = nullptr;
    int rc = DB_instance_open(nullptr, nullptr, u"DATABASE=gisdb", user, u"secret", &hooks, 0, &inst, nullptr);
    if (inst) instances_.push_back(inst);
    configs_.push_back(std::make_unique<DB_SERVER_CONFIG>());
    configs_.back()->layer_cache_size = 10;
    if (rc == 0) rc = DB_instance_init(inst, configs_.back().get());
    EXPECT_EQ(rc, 0) << "the scripted instance did not open";
    return rc == 0 ? inst : nullptr;
  }

  bool manifest_read_ = false;
  std::set<std::string> unsupported_ =
      vyr::testing::read_unsupported_manifest(vyr_test_path(VYR_BACKEND_MANIFEST), &manifest_read_);
  std::unique_ptr<vyr::odbc::ScriptedOdbc> odbc_;
  std::vector<DB_INSTANCE*> instances_;
  std::vector<std::unique_ptr<DB_SERVER_CONFIG>> configs_;
};

}  // namespace

std::unique_ptr<vyr::testing::BackendUnderTest> vyr::testing::make_backend_under_test() {
  return std::make_unique<InformixBackendUnderTest>();
}
