// A test over one instance opened through the scripted driver: every statement it sent
// read by the DB2 grammar and no fault of the driver's left when it ends.
#pragma once

#include <ctime>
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
  // The registry's stamp moved after a registered table's columns changed: the clock
  // (an instance reads it once, then follows its own) and the stamp's procedure on the
  // autonomous connection.
  void expect_registry_stamp() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char now[40];
    std::strftime(now, sizeof now, "%Y-%m-%d %H:%M:%S.000000", &local);
    scripted_db2().standing("SELECT CURRENT TIMESTAMP FROM SYSIBM.SYSDUMMY1");
    scripted_db2().column("1", SQL_TYPE_TIMESTAMP, 26, 6, false);
    scripted_db2().row({now});
    scripted_db2().expect("call VYR.vyr_upd_lastMod (?,?,?,?,?) ");
    scripted_db2().on_connection(autonomous_);
    scripted_db2().binds({"TABLE_REGISTRY", "<now>", "<out>", "<out>", "<out>"});
    scripted_db2().output(3, now);
    scripted_db2().output(4, "0");
  }
  DB_INSTANCE* inst_ = nullptr;
  int primary_ = 0, autonomous_ = 0;
};

}  // namespace db2test
