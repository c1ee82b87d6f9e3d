/*
 * Writes messages through the error log functions and reads the file back to check its lines. The
 * fixture points DIZUVEV at a fresh directory, because MUB_errlog_open_io places a bare file name
 * in that home, while MUB_errlog_open_path takes a full path. A log is opened, written to, closed
 * and only then read. A message becomes one line with time, level, process and thread in front,
 * whereas MUB_print_debug adds nothing.
 */
#include "vyr/core/errlog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "vyr/errors.h"

namespace {

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  // Blank lines are kept, so the line counts in the tests also catch stray newlines.
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

bool ends_with(const std::string& s, const std::string& tail) {
  // The size test comes first because the unsigned subtraction would wrap for a tail longer than
  // s.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class ErrlogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vyr_log_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const char* old = std::getenv("DIZUVEV");
    // Stays empty if the variable was unset, which tells TearDown to unset it again.
    if (old) old_home_ = old;
    setenv("DIZUVEV", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (old_home_.empty()) {
      unsetenv("DIZUVEV");
    } else {
      setenv("DIZUVEV", old_home_.c_str(), 1);
    }
    std::system(("rm -rf " + dir_).c_str());
  }
  std::string dir_, old_home_;
};

TEST_F(ErrlogTest, OneReadableLinePerMessage) {
  VYR_ERRLOG* log = nullptr;
  char path[512];
  ASSERT_EQ(MUB_errlog_open_io("vyr_inst1.log", "a+", &log, path, sizeof path), 0);
  EXPECT_EQ(std::string(path), dir_ + "/vyr_inst1.log");
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "VYR DBMS Error: %d  %U\n", -51, u"t\u00E4ble missing");
  // Line breaks at either end are dropped and the inner one becomes a space, so this stays one
  // line: "line one line two".
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "\nline one\nline two\r\n\n");
  // An unknown directive must not lose the message: the log keeps the text as written, where
  // MUB_wsprintf would refuse it.
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "bad directive %q kept readable");
  MUB_print_vyrerr(log, VYR_LOG_INFO, "LAYERS table created...\n");
  MUB_errlog_close(log);

  auto lines = read_lines(path);
  ASSERT_EQ(lines.size(), 4u);
  const std::regex head(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (ERROR|DIAG|INFO) \[pid \d+ tid \d+\] )");
  for (const auto& l : lines) EXPECT_TRUE(std::regex_search(l, head)) << l;
  EXPECT_NE(lines[0].find(" ERROR "), std::string::npos);
  // The literal is split after \xA4 because the 'b' of "ble" would otherwise be read as another
  // hex digit.
  EXPECT_NE(lines[0].find("VYR DBMS Error: -51  t\xC3\xA4" "ble missing"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" DIAG "), std::string::npos);
  EXPECT_TRUE(ends_with(lines[1], "] line one line two")) << lines[1];
  EXPECT_NE(lines[2].find("bad directive %q"), std::string::npos);
  EXPECT_NE(lines[3].find(" INFO [pid "), std::string::npos) << lines[3];
  EXPECT_TRUE(ends_with(lines[3], "] LAYERS table created...")) << lines[3];

  // Reopening appends.
  ASSERT_EQ(MUB_errlog_open_io("vyr_inst1.log", "a+", &log, nullptr, 0), 0);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "again");
  MUB_errlog_close(log);
  EXPECT_EQ(read_lines(path).size(), 5u);
}

TEST_F(ErrlogTest, ThreadsNeverInterleaveLines) {
  VYR_ERRLOG* log = nullptr;
  std::string path = dir_ + "/vyrdc_postgresql.log";
  ASSERT_EQ(MUB_errlog_open_path(path.c_str(), "a+", &log), 0);
  const std::string payload(3000, 'p');  // longer than a stdio buffer
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) MUB_print_vyrerr(log, VYR_LOG_DIAG, "T%d #%d %s END", t, i, payload.c_str());
    });
  // The log and the payload are shared by reference, so the threads must finish before the log is
  // closed.
  for (auto& th : threads) th.join();
  MUB_errlog_close(log);
  auto lines = read_lines(path);
  // 8 threads with 50 messages each; a torn message would change the count or break the payload.
  ASSERT_EQ(lines.size(), 400u);
  for (const auto& l : lines) {
    ASSERT_TRUE(ends_with(l, " END")) << l.substr(0, 80);
    ASSERT_NE(l.find(payload), std::string::npos);
  }
}

TEST_F(ErrlogTest, OpenRefusals) {
  // A non-null start value, so the null check below proves that a refused open clears the pointer.
  VYR_ERRLOG* log = reinterpret_cast<VYR_ERRLOG*>(1);
  char small[8];
  // The name must be a plain file name; a directory part is refused, whether it leads out of the
  // home or below it.
  EXPECT_EQ(MUB_errlog_open_io("../escape.log", "a+", &log, nullptr, 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(log, nullptr);
  EXPECT_EQ(MUB_errlog_open_io("sub/x.log", "a+", &log, nullptr, 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(MUB_errlog_open_io("x.log", "r", &log, nullptr, 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(MUB_errlog_open_io("x.log", "a+", &log, small, sizeof small), QO_ICU_CAPACITY);
  // Here the system's own error comes back, as a negated errno.
  EXPECT_EQ(MUB_errlog_open_path((dir_ + "/no/such/dir.log").c_str(), "a+", &log), -ENOENT);
  // Without the variable there is no home to place the file in.
  unsetenv("DIZUVEV");
  EXPECT_EQ(MUB_errlog_open_io("x.log", "a+", &log, nullptr, 0), QO_FAILURE);
  EXPECT_EQ(log, nullptr);
  MUB_errlog_close(nullptr);
}

TEST(ErrlogNull, NullLogGoesToStandardError) {
  testing::internal::CaptureStderr();
  MUB_print_vyrerr(nullptr, VYR_LOG_ERROR, "to stderr %s", "ok");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ERROR"), std::string::npos);
  // The message has no newline of its own; the log adds it.
  EXPECT_NE(err.find("to stderr ok\n"), std::string::npos);
}

TEST(PrintDebug, WritesTheMessageAsItStands) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  MUB_print_debug(f, "x=%d %U\n", 3, u"\u00FF");
  // open_memstream guarantees buf and len only after a flush or close, and the buffer is then the
  // caller's to free.
  std::fclose(f);
  EXPECT_EQ(std::string(buf, len), "x=3 \xC3\xBF\n");
  std::free(buf);
}

}  // namespace
