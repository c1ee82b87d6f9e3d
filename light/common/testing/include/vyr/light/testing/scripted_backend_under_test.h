// The back-end conformance suite's light build: instances opened in direct-connect mode
// through the driver manager and the scripted ODBC driver, each open's session
// statements scripted by the build. A light build keeps no shared state in the DBMS
// (its facts), so the cases on kept rows do not run; the driver's faults fail the case.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vyr/backend_api.h"
#include "vyr/odbc/scripted.h"
#include "vyr/testing/backend_under_test.h"

namespace lighttest {

// Scripts the statements of one open whose session user is `user`.
using OpenScript = std::function<void(vyr::odbc::ScriptedOdbc&, const char* user)>;
// Gives an open instance the connection id of the shared-state open (the build's own
// record).
using SetVyrId = void (*)(DB_INSTANCE* inst, int32_t vyr_id);

class ScriptedLightBackendUnderTest : public vyr::testing::BackendUnderTest {
 public:
  ScriptedLightBackendUnderTest(const std::string& manifest_path, std::vector<std::string> driver_names,
                                OpenScript script_open, SetVyrId set_vyr_id)
      : unsupported_(vyr::testing::read_unsupported_manifest(manifest_path, &manifest_read_)),
        driver_names_(std::move(driver_names)),
        script_open_(std::move(script_open)),
        set_vyr_id_(set_vyr_id) {}
  bool SetUp(std::string* why) override {
    if (!manifest_read_) {
      *why = "the back-end's manifest could not be read";
      return false;
    }
    char tmpl[] = "/tmp/vyrlightbut_XXXXXX";
    if (!mkdtemp(tmpl)) {
      *why = "no folder for the driver's files";
      return false;
    }
    dir_ = tmpl;
    odbc_ = std::make_unique<vyr::odbc::ScriptedOdbc>(dir_, driver_names_);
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
  ~ScriptedLightBackendUnderTest() override {
    DisconnectAll();
    if (odbc_) {
      EXPECT_EQ(odbc_->faults(), "") << "the scripted driver saw faults";
    }
    odbc_.reset();
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

 private:
  // An instance of the user, its session scripted, the built-in settings taken.
  DB_INSTANCE* open(const char16_t* user, const char* session_user, int32_t vyr_id) {
    script_open_(*odbc_, session_user);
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
    if (vyr_id) set_vyr_id_(inst, vyr_id);
    if (running("ASelectListDescribesItsColumns")) script_parcels_describes();
    if (running("ATableDescribesItsColumns")) {
      odbc_->expect("SELECT * FROM editor1.parcels");
      odbc_->column("OBJECTID", SQL_INTEGER, 10, 0, false);
      odbc_->column("CODE", SQL_INTEGER, 10, 0, true);
      // The standard's state and SAP HANA's code for a table that is not there.
      odbc_->expect("SELECT * FROM editor1.no_such_table");
      odbc_->fail_prepare("42S02", 259, "invalid table name: NO_SUCH_TABLE");
    }
    return inst;
  }

  static bool running(const char* test) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info && std::string(info->name()).find(test) != std::string::npos;
  }
  // editor1.parcels (objectid INTEGER NOT NULL, code INTEGER) as the driver describes it;
  // the missing column is the standard's state for it.
  void script_parcels_describes() {
    odbc_->expect("SELECT objectid, code FROM editor1.parcels");
    odbc_->column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_->column("CODE", SQL_INTEGER, 10, 0, true);
    odbc_->expect("SELECT code, objectid FROM editor1.parcels WHERE objectid > 5");
    odbc_->column("CODE", SQL_INTEGER, 10, 0, true);
    odbc_->column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_->expect("DELETE FROM editor1.parcels WHERE code = 5");
    odbc_->expect("SELECT no_such_column FROM editor1.parcels");
    odbc_->fail_prepare("42S22", 0, "column NO_SUCH_COLUMN does not exist");
  }

  bool manifest_read_ = false;
  std::set<std::string> unsupported_;
  std::vector<std::string> driver_names_;
  OpenScript script_open_;
  SetVyrId set_vyr_id_;
  std::string dir_;
  std::unique_ptr<vyr::odbc::ScriptedOdbc> odbc_;
  std::vector<DB_INSTANCE*> instances_;
  std::vector<std::unique_ptr<DB_SERVER_CONFIG>> configs_;
};

}  // namespace lighttest
