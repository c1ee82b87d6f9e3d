// Test helpers of the SAP HANA back-end: a private directory with the scripted ODBC
// driver registered (also as the "HDBODBC32" driver the connect string names), an error
// log to read back, and instances opened through the real driver manager.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "connection/hn_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/scripted.h"

namespace hntest {

inline std::string N(const VYRWCHAR* s) {
  std::string out;
  for (; s && *s; ++s) out += static_cast<char>(*s);
  return out;
}

constexpr const char* kUserSql = "SELECT CURRENT_USER FROM DUMMY";

class Scripted : public ::testing::Test {
 protected:
  Scripted() : dir_(make_dir()), odbc_(dir_, {"HDBODBC32"}) {}
  ~Scripted() override {
    if (inst_) DB_instance_close(inst_);
    if (log_) MUB_errlog_close(log_);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  void SetUp() override {
    ASSERT_TRUE(odbc_.ok()) << odbc_.why();
    unsetenv("TDDBTRACELEVEL");
    unsetenv("TDSQLTRACEFILE");
    log_path_ = dir_ + "/vyr_hana.log";
    ASSERT_EQ(MUB_errlog_open_path(log_path_.c_str(), "a+", &log_), 0);
  }
  void TearDown() override { EXPECT_EQ(odbc_.faults(), "") << "the scripted driver saw faults"; }

  // The one session query of an open, answered as a HANA session would.
  void expect_session(const char* user = "EDITOR1", const char* version = "2.00.045.00") {
    odbc_.info(18, version);  // SQL_DBMS_VER
    odbc_.info(17, "HDB");    // SQL_DBMS_NAME
    odbc_.info(16, "HXE");    // SQL_DATABASE_NAME
    odbc_.expect(kUserSql);
    odbc_.row({user});
  }

  int open(const char16_t* server = u"VYRSCRIPT", const char16_t* password = u"secret", int direct = 1,
           const char16_t* user = u"editor1") {
    DB_INSTANCE_HOOKS hooks;
    std::memset(&hooks, 0, sizeof hooks);
    return DB_instance_open(nullptr, nullptr, server, user, password, &hooks, direct, &inst_, log_);
  }

  // Opens with the session scripted and the built-in settings taken.
  void open_ready() {
    expect_session();
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(DB_server_config_read(inst_, 1, &config_), 0);
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
  }

  void close() {
    DB_instance_close(inst_);
    inst_ = nullptr;
  }

  std::string log_text() {
    std::ifstream in(log_path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  size_t log_size() {
    std::ifstream in(log_path_, std::ios::binary | std::ios::ate);
    return in ? static_cast<size_t>(in.tellg()) : 0;
  }
  // The count of `what` in what the log got after the given length.
  size_t count_in_log_since(size_t offset, const std::string& what) {
    std::ifstream in(log_path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string t = ss.str();
    size_t n = 0;
    for (size_t p = t.find(what); p != std::string::npos; p = t.find(what, p + 1)) ++n;
    return n;
  }

  static std::string make_dir() {
    char tmpl[] = "/tmp/vyrhn_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "/tmp";
  }

  std::string dir_;
  vyr::odbc::ScriptedOdbc odbc_;
  std::string log_path_;
  VYR_ERRLOG* log_ = nullptr;
  DB_INSTANCE* inst_ = nullptr;
  DB_SERVER_CONFIG config_{};
};

}  // namespace hntest
