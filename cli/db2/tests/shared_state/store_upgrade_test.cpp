// The id upgrade of an older DB2 instance through the manager's conversion: its header,
// the admin-only whole-instance run, and a step it cannot take ending the run with that
// step's code and line.
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/env.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

class Db2Upgrade : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    path_ = vyr::core::temp_path() + "/db2_upgrade_" + std::to_string(::getpid()) + ".log";
    ::unlink(path_.c_str());
    ASSERT_EQ(MUB_errlog_open_path(path_.c_str(), "a+", &log_), 0);
  }
  void TearDown() override {
    MUB_errlog_close(log_);
    ::unlink(path_.c_str());
    db2test::Db2OpenTest::TearDown();
  }
  std::string logged() {
    MUB_errlog_close(log_);
    log_ = nullptr;
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  RELEASE_RECORD old_release() {
    RELEASE_RECORD r{};
    r.major = 9, r.minor = 3, r.bugfix = 1, r.release = 93001;
    return r;
  }
  std::string path_;
  VYR_ERRLOG* log_ = nullptr;
};

TEST_F(Db2Upgrade, AWholeInstanceUpgradeIsTheAdminsAlone) {
  open_as("EDITOR1", u"editor1");
  const RELEASE_RECORD old = old_release();
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(SM_convert(inst_, 1, &old, log_), QO_NO_PERMISSIONS);
  EXPECT_EQ(scripted_db2().statements(), before) << "refused before any statement";
  const std::string text = logged();
  // The header is the run's progress (INFO), the refusal its error.
  const std::pair<const char*, const char*> lines[] = {{"Upgrading instance to Wendal 10.3", " INFO ["},
                                                       {"Old Release:    9.3.1 (93001)", " INFO ["},
                                                       {"Upgrade Type:   instance", " INFO ["},
                                                       {"Upgrade must be run as 'vyr' user.", " ERROR ["}};
  for (const auto& [line, level] : lines) {
    const size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << line << " in:\n" << text;
    const size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    EXPECT_NE(text.substr(start, at - start).find(level), std::string::npos) << text.substr(start, at - start + 40);
  }
}

TEST_F(Db2Upgrade, AStepItCannotTakeEndsTheRunWithItsCode) {
  open_as("EDITOR1", u"editor1");
  const RELEASE_RECORD old = old_release();
  // The layer count refused by the DBMS: the schema's upgrade stops there, with its line.
  scripted_db2().expect("SELECT COUNT(*) FROM GISDB.VYR.LAYERS");
  scripted_db2().fail("42502", -551, "SQL0551N  \"EDITOR1\" does not have the required authorization");
  const int rc = SM_convert(inst_, 0, &old, log_);
  EXPECT_LT(rc, 0);
  const std::string text = logged();
  EXPECT_NE(text.find("Upgrade Type:   schema"), std::string::npos) << text;
  EXPECT_NE(text.find("Error " + std::to_string(rc) + " in getting layer count for instance."), std::string::npos)
      << text;
  EXPECT_EQ(text.find("About to start scan"), std::string::npos) << text;
}

}  // namespace
