// Test helpers of the light back-ends: a private directory with the scripted ODBC driver
// registered (also under the driver names a build's connect string uses), an error log
// to read back, and the instance under test.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/scripted.h"

namespace lighttest {

inline std::string N(const VYRWCHAR* s) {
  std::string out;
  for (; s && *s; ++s) out += static_cast<char>(*s);
  return out;
}

inline std::u16string W(const std::string& s) {
  std::u16string out;
  for (unsigned char c : s) out += static_cast<char16_t>(c);
  return out;
}

class ScriptedBase : public ::testing::Test {
 protected:
  explicit ScriptedBase(const std::vector<std::string>& driver_names)
      : dir_(make_dir()), odbc_(driver_dir(), driver_names) {}
  ~ScriptedBase() override {
    if (inst_) DB_instance_close(inst_);
    if (log_) MUB_errlog_close(log_);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // The driver is ready and the log is open.
  void set_up_log() {
    ASSERT_TRUE(odbc_.ok()) << odbc_.why();
    log_path_ = dir_ + "/vyr_light.log";
    ASSERT_EQ(MUB_errlog_open_path(log_path_.c_str(), "a+", &log_), 0);
  }
  void TearDown() override { EXPECT_EQ(odbc_.faults(), "") << "the scripted driver saw faults"; }

  std::string log_text() {
    std::ifstream in(log_path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  size_t count_in_log(const std::string& what) { return count_in_log_since(0, what); }
  // The log's length so far, and the count of `what` in what was written after such a
  // point: a check of one call reads that call's lines, not the whole log again.
  size_t log_size() {
    std::ifstream in(log_path_, std::ios::binary | std::ios::ate);
    return in ? static_cast<size_t>(in.tellg()) : 0;
  }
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

  // An open of the instance under test as the user editor1.
  int open(const char16_t* server = u"VYRSCRIPT", const char16_t* password = u"secret", int direct = 1) {
    DB_INSTANCE_HOOKS hooks;
    std::memset(&hooks, 0, sizeof hooks);
    return DB_instance_open(nullptr, nullptr, server, u"editor1", password, &hooks, direct, &inst_, log_);
  }
  // The driver manager reads driver names from the first folder it was given in a
  // process: every test of a program registers the driver in the same one, removed at
  // the program's end.
  static const std::string& driver_dir() {
    static const std::string dir = [] {
      std::string d = make_dir();
      static std::string removed;
      removed = d;
      std::atexit([] { std::system(("rm -rf '" + removed + "'").c_str()); });
      return d;
    }();
    return dir;
  }

  static std::string make_dir() {
    char tmpl[] = "/tmp/vyrlight_XXXXXX";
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

}  // namespace lighttest
