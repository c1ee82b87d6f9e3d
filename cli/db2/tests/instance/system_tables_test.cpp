// The installation's system-table driver on DB2: a stored release outside the range this
// library carries forward ends the run before any table is tested.
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/env.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

class Db2SystemTables : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("VYR", u"vyr");
    path_ = vyr::core::temp_path() + "/db2_systables_" + std::to_string(::getpid()) + ".log";
    ::unlink(path_.c_str());
    ASSERT_EQ(MUB_errlog_open_path(path_.c_str(), "a+", &log_), 0);
    kept_ = inst_->common.log;
    inst_->common.log = log_;
  }
  void TearDown() override {
    inst_->common.log = kept_;
    if (log_) MUB_errlog_close(log_);
    ::unlink(path_.c_str());
    db2test::Db2OpenTest::TearDown();
  }
  std::string logged() {
    inst_->common.log = kept_;
    MUB_errlog_close(log_);
    log_ = nullptr;
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string path_;
  VYR_ERRLOG* log_ = nullptr;
  VYR_ERRLOG* kept_ = nullptr;
};

TEST_F(Db2SystemTables, AReleaseOutsideTheCarriedRangeEndsTheRunBeforeAnyTable) {
  for (const char* stored : {"93000", "110000"}) {
    SCOPED_TRACE(stored);
    db2test::expect_release_row(scripted_db2(), stored);
    // Only the release read is expected: a table's test would be a fault of the script.
    EXPECT_EQ(DB_instance_system_tables_create(inst_, nullptr), QO_RELEASE_TABLE_INVALID);
    EXPECT_EQ(scripted_db2().faults(), "");
  }
  const std::string text = logged();
  EXPECT_NE(text.find("Previous VYR Server Release 10.3.0 is not compatible with the current Release 10.3.0."),
            std::string::npos)
      << text;
}

}  // namespace
