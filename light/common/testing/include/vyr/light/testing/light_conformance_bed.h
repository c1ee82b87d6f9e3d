// The conformance suite's bed of a light build over the scripted ODBC driver: the
// driver's faults fail the case.
#pragma once

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vyr/light/light_instance.h"
#include "vyr/light/testing/light_bed.h"
#include "vyr/testing/backend_under_test.h"

namespace lighttest {

// The conformance suite's instances: opened in direct-connect mode as the user, the
// session scripted, the built-in settings taken.
class LightBackendUnderTest : public vyr::testing::BackendUnderTest {
 public:
  LightBackendUnderTest(LightBed bed, SessionScript session, const std::string& manifest)
      : bed_(std::move(bed)), session_(std::move(session)) {
    // A constructor can't return a failure, so the outcome is kept in manifest_read_ and SetUp
    // reports it.
    unsupported_ = vyr::testing::read_unsupported_manifest(manifest, &manifest_read_);
  }
  bool SetUp(std::string* why) override {
    if (!manifest_read_) {
      *why = "the back-end's manifest could not be read";
      return false;
    }
    if (!folder_.make(bed_.folder_prefix)) {
      *why = "no folder for the driver's files";
      return false;
    }
    odbc_ = std::make_unique<vyr::odbc::ScriptedOdbc>(folder_.path, bed_.driver_names);
    if (!odbc_->ok()) *why = odbc_->why();
    return odbc_->ok();
  }
  DB_INSTANCE* Connect() override { return open(u"vyr", "VYR", 0); }
  DB_INSTANCE* ConnectEditor(int32_t vyr_id) override { return open(u"editor1", "EDITOR1", vyr_id); }
  void DisconnectAll() override {
    // The log is ended while the instance is still open. Clearing the list afterwards lets the
    // destructor call this again without closing an instance twice.
    for (DB_INSTANCE* inst : instances_) {
      DB_log_end(inst);
      DB_instance_close(inst);
    }
    instances_.clear();
  }
  const std::set<std::string>& unsupported() const override { return unsupported_; }
  // The engine keeps no tables of its own in a light build.
  int64_t CountRows(const std::string&, int32_t) override { return -1; }
  ~LightBackendUnderTest() override {
    // Closing comes first because it still needs the driver, and so that faults seen during the
    // closes are counted below. The driver is null when SetUp failed before making it or never
    // ran.
    DisconnectAll();
    if (odbc_) {
      EXPECT_EQ(odbc_->faults(), "") << "the scripted driver saw faults";
    }
    odbc_.reset();
  }

 private:
  DB_INSTANCE* open(const char16_t* user, const char* session_user, int32_t vyr_id) {
    // The session's answers must be in place before the open, which already talks to the driver.
    session_(*odbc_, session_user);
    DB_INSTANCE_HOOKS hooks;
    std::memset(&hooks, 0, sizeof hooks);
    DB_INSTANCE* inst = nullptr;
    int rc = DB_instance_open(nullptr, nullptr, u"VYRSCRIPT", user, u"secret", &hooks, 1, &inst, nullptr);
    // Recorded before rc is looked at, so an instance whose open or set-up failed is still closed
    // by DisconnectAll.
    if (inst) instances_.push_back(inst);
    // Held by pointer, the configuration keeps its address when a later connect grows the vector,
    // and it outlives the instances closed in the destructor.
    configs_.push_back(std::make_unique<DB_SERVER_CONFIG>());
    // Each step runs only if those before it worked, so rc holds the first failure.
    if (rc == 0) rc = DB_server_config_read(inst, 1, configs_.back().get());
    if (rc == 0) rc = DB_instance_init(inst, configs_.back().get());
    EXPECT_EQ(rc, 0) << "the scripted instance did not open";
    if (rc != 0) return nullptr;
    // Zero, as Connect passes, keeps the id the instance already has; set after the init so that
    // the init can't overwrite it.
    if (vyr_id) inst->vyr_id = vyr_id;
    return inst;
  }

  LightBed bed_;
  SessionScript session_;
  bool manifest_read_ = false;
  std::set<std::string> unsupported_;
  BedFolder folder_;
  std::unique_ptr<vyr::odbc::ScriptedOdbc> odbc_;
  std::vector<DB_INSTANCE*> instances_;
  std::vector<std::unique_ptr<DB_SERVER_CONFIG>> configs_;
};

}  // namespace lighttest
