// A test over one instance opened through the scripted driver: every statement it sent
// read by the DB2 grammar and no fault of the driver's left when it ends.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_grammar_check.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"

namespace db2test {

class Db2OpenTest : public ::testing::Test {
 protected:
  // Opens as `login`, whom DB2 names `user`.
  void open_as(const char* user, const char16_t* login) {
    ASSERT_TRUE(scripted_db2().ok()) << scripted_db2().why();
    scripted_db2().reset();
    script_open(scripted_db2(), user);
    ASSERT_EQ(DB_instance_open(nullptr, nullptr, u"GISDB", login, u"pw", nullptr, 1, &inst_, nullptr), 0);
    autonomous_ = scripted_db2().last_connection();
    primary_ = autonomous_ - 1;
    // A layer a case caches stays current for the whole case: without the server's stamps
    // the cache stamps a row with the clock's second, and a case crossing one would read
    // its layer again.
    inst_->common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  }
  void TearDown() override {
    DB_instance_close(inst_);
    std::string why;
    EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(scripted_db2().statements(), &why)) << why;
    EXPECT_EQ(scripted_db2().faults(), "");
  }
  DB_INSTANCE* inst_ = nullptr;
  int primary_ = 0, autonomous_ = 0;
};

}  // namespace db2test
