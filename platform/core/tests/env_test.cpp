/*
 * Checks path joining, home and temp directory lookup, path validation, setting variables from
 * UTF-16 text and the wait unit read from the environment. The environment belongs to the whole
 * process, so the EnvTest fixture saves and clears the variables that steer the lookups, and puts
 * them back afterwards. Each of its tests therefore starts with them unset and with a fresh
 * directory of its own. The C functions report a buffer that is too small as QO_ICU_CAPACITY.
 */
#include "vyr/core/env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "vyr/errors.h"

namespace {

TEST(Paths, PathcatJoinsWithExactlyOneSeparator) {
  struct Case {
    const char* path;
    const char* part;
    const char* want;
  };
  // Separators at the seam collapse into one, however many either side brings. An empty path gets
  // no separator, so "bin" stays relative, and an empty part leaves the path as it is, trailing
  // slash included.
  const Case cases[] = {
      {"/opt/vyr", "bin", "/opt/vyr/bin"},
      {"/opt/vyr/", "bin", "/opt/vyr/bin"},
      {"/opt/vyr//", "/bin", "/opt/vyr/bin"},
      {"/opt/vyr", "//etc/dbinit", "/opt/vyr/etc/dbinit"},
      {"/", "tmp", "/tmp"},
      {"", "bin", "bin"},
      {"rel", "", "rel"},
      {"/opt/vyr/", "", "/opt/vyr/"},
  };
  for (const auto& c : cases) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s", c.path);
    EXPECT_EQ(MUB_pathcat(buf, sizeof buf, c.part), 0) << c.path << " + " << c.part;
    EXPECT_STREQ(buf, c.want) << c.path << " + " << c.part;
    EXPECT_EQ(vyr::core::path_join(c.path, c.part), c.want);
  }
}

TEST(Paths, PathcatRefusesWhatDoesNotFit) {
  char buf[13] = "/opt/vyr";
  // The array has 13 bytes but only 12 are declared, so the refusal must come from the argument,
  // and it must leave the old path intact.
  EXPECT_EQ(MUB_pathcat(buf, 12, "bin"), QO_ICU_CAPACITY);  // "/opt/vyr/bin" needs 13 bytes
  EXPECT_STREQ(buf, "/opt/vyr");
  EXPECT_EQ(MUB_pathcat(buf, 13, "bin"), 0);
  EXPECT_STREQ(buf, "/opt/vyr/bin");
}

class EnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vyr_env_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    for (const char* v : {"DIZUVEV", "VYRTMP", "TMPDIR", "TEMP", "TMP"}) {
      const char* old = std::getenv(v);
      // The value is copied before unsetenv, as the pointer from getenv may not outlive a change
      // to the environment. nullopt keeps "was unset" apart from "was empty".
      saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
      unsetenv(v);
    }
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::system(("rm -rf " + dir_).c_str());
  }
  std::string dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(EnvTest, HomeComesFromDizuvev) {
  char home[256];
  EXPECT_NE(get_home_path(home, sizeof home), 0);
  // An empty variable must fail just like an unset one.
  setenv("DIZUVEV", "", 1);
  EXPECT_NE(get_home_path(home, sizeof home), 0);
  setenv("DIZUVEV", dir_.c_str(), 1);
  ASSERT_EQ(get_home_path(home, sizeof home), 0);
  EXPECT_EQ(home, dir_);
  EXPECT_EQ(get_home_path(home, 4), QO_ICU_CAPACITY);
  EXPECT_STREQ(MUB_getenv("DIZUVEV"), dir_.c_str());
  EXPECT_EQ(MUB_getenv("VYR_SURELY_UNSET_VARIABLE"), nullptr);
}

TEST_F(EnvTest, ValidatePathWantsAWritableDirectory) {
  std::string file = dir_ + "/plain";
  std::fclose(std::fopen(file.c_str(), "w"));
  std::string ro = dir_ + "/ro";
  // Read and search permission without write.
  mkdir(ro.c_str(), 0500);
  struct Case {
    std::string path;
    int32_t want;
  };
  const Case cases[] = {{dir_, 0}, {dir_ + "/", 0}, {dir_ + "/missing", -1}, {file, -1}, {"", -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(validate_path(c.path.c_str(), 1), c.want) << c.path;
    // Widening char by char is correct only because these paths are plain ASCII.
    std::u16string w(c.path.begin(), c.path.end());
    EXPECT_EQ(validate_pathW(w.c_str(), 1), c.want) << c.path;
  }
  if (geteuid() != 0) {  // root writes anywhere
    EXPECT_EQ(validate_path(ro.c_str(), 1), -1);
  }
  EXPECT_EQ(validate_path(nullptr, 1), -1);
}

// The order is VYRTMP, TMPDIR, TEMP, TMP, then "/tmp". The test sets the weakest variable first
// and alternates between a and b, so each step that adds a stronger usable one must change the
// answer.
TEST_F(EnvTest, TempPathTakesTheFirstUsableVariable) {
  std::string a = dir_ + "/a", b = dir_ + "/b";
  mkdir(a.c_str(), 0700);
  mkdir(b.c_str(), 0700);
  EXPECT_EQ(vyr::core::temp_path(), "/tmp");
  setenv("TMP", b.c_str(), 1);
  EXPECT_EQ(vyr::core::temp_path(), b);
  setenv("TEMP", a.c_str(), 1);
  EXPECT_EQ(vyr::core::temp_path(), a);
  setenv("VYRTMP", (dir_ + "/missing").c_str(), 1);  // unusable: skipped
  setenv("TMPDIR", b.c_str(), 1);
  EXPECT_EQ(vyr::core::temp_path(), b);
  setenv("VYRTMP", a.c_str(), 1);
  char out[256];
  ASSERT_EQ(MUB_get_temp_path(out, sizeof out), 0);
  EXPECT_EQ(out, a);
  EXPECT_EQ(MUB_get_temp_path(out, 3), QO_ICU_CAPACITY);
}

TEST_F(EnvTest, PutenvWSetsAndUnsets) {
  EXPECT_EQ(MUB_putenvW(u"VYR_TEST_VAR=gr\u00FC\u00DF"), 0);
  EXPECT_STREQ(MUB_getenv("VYR_TEST_VAR"), "gr\xC3\xBC\xC3\x9F");
  // Only the first '=' separates name and value, so the value here is "a=b".
  EXPECT_EQ(MUB_putenvW(u"VYR_TEST_VAR=a=b"), 0);
  EXPECT_STREQ(MUB_getenv("VYR_TEST_VAR"), "a=b");
  // An empty value removes the variable; it does not store an empty string.
  EXPECT_EQ(MUB_putenvW(u"VYR_TEST_VAR="), 0);
  EXPECT_EQ(MUB_getenv("VYR_TEST_VAR"), nullptr);
  EXPECT_EQ(MUB_putenvW(u"NOEQUALS"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(MUB_putenvW(u"=value"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(MUB_putenvW(nullptr), QO_INVALID_POINTER);
}

}  // namespace

// The unit of the engine's timed waits: a whole number of milliseconds 0 to 1,000 from
// VYR_WAIT_UNIT_MS, anything else the full second.
TEST(WaitUnit, IsAWholeNumberOfMillisecondsUpToASecond) {
  // The text must be digits from start to end: " 5" and "5x" fall back to 1000 and are not read as
  // 5. The last entry does not fit 32 bits and must not wrap into the range.
  const struct {
    const char* text;  // null: unset
    int32_t unit;
  } cases[] = {{nullptr, 1000}, {"", 1000},    {"0", 0},     {"1", 1},     {"250", 250}, {"1000", 1000},
               {"1001", 1000},  {"-1", 1000}, {"5x", 1000}, {" 5", 1000}, {"x", 1000},  {"99999999999", 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "unset");
    if (c.text)
      setenv("VYR_WAIT_UNIT_MS", c.text, 1);
    else
      unsetenv("VYR_WAIT_UNIT_MS");
    // The value changes within one process, so wait_unit_ms has to read the variable anew and
    // cannot keep its first answer.
    EXPECT_EQ(c.unit, vyr::core::wait_unit_ms());
  }
  // The last case leaves its text set, which later tests would otherwise see.
  unsetenv("VYR_WAIT_UNIT_MS");
}
