// vyrsetup as an administrator runs it: arguments, the password taken from the
// environment only, install and rerun on a database of the test bed, and the report.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "setup_home.h"
#include "systab_db.h"
#include "vyr_test_paths.h"

namespace vyr::pg::testing {
namespace {

struct Result {
  int exit_code = -1;
  std::string output;  // standard output and error together
};

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs vyrsetup with the arguments (each one shell-quoted) in the current environment.
Result vyrsetup(const std::vector<std::string>& args) {
  std::string out = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/vyrsetup_out_" +
                    std::to_string(getpid());
  std::string cmd = "'" + vyr_test_path(VYRSETUP_BIN) + "'";
  for (const std::string& a : args) cmd += " '" + a + "'";
  cmd += " >'" + out + "' 2>&1 </dev/null";
  Result r;
  int status = std::system(cmd.c_str());
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.output = read_file(out);
  std::remove(out.c_str());
  return r;
}

// The report line that starts with the label, "" when there is none.
std::string report_line(const std::string& output, const std::string& label) {
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("  " + label, 0) == 0) return line;
  return "";
}

TEST(VyrsetupArguments, MistakesStopBeforeAnyConnection) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{}, "usage: vyrsetup"},
      {{"repair", "--home", "/tmp"}, "unknown operation"},
      {{"install", "--home"}, "--home needs a value"},
      {{"install", "--home", "/tmp", "--database", "x", "--password=hunter2-on-the-line"}, "never from the command line"},
      {{"install", "--home", "/tmp", "--database", "x", "--password", "hunter2-on-the-line"}, "never from the command line"},
      {{"install", "--home", "/tmp", "--database", "x", "--bogus"}, "unknown argument"},
  };
  for (const Case& c : cases) {
    Result r = vyrsetup(c.args);
    SCOPED_TRACE(r.output);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.output.find(c.says), std::string::npos);
    EXPECT_EQ(r.output.find("hunter2"), std::string::npos);
  }
}

TEST(VyrsetupPg, InstallReportsTheInstanceAndARerunKeepsIt) {
  ScratchDb db;
  const char* real = std::getenv("PGPASSWORD");
  ASSERT_NE(real, nullptr);
  const std::string password = real;
  char tmpl[] = "/tmp/vyrsetup_home_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string home = tmpl;
  ASSERT_EQ(std::system(("'" + vyr_test_path(VYR_SOURCE_DIR) + "/scripts/make-home' '" + home + "' '" + vyr_test_path(VYR_BUILD_DIR) + "' >/dev/null").c_str()),
            0);
  // The small coordinate-system file of the tests keeps the run short.
  std::filesystem::copy_file(vyr_test_path(VYR_PG_TEST_DATA) + "/gcspcs.cref", home + "/etc/gcspcs.cref",
                             std::filesystem::copy_options::overwrite_existing);

  // The set-up password wins over libpq's own variable.
  setenv("VYR_SETUP_PASSWORD", password.c_str(), 1);
  setenv("PGPASSWORD", "not-the-password", 1);
  Result first = vyrsetup({"install", "--home", home, "--database", db.name(), "--yes"});
  Result report = vyrsetup({"report", "--home", home, "--database", db.name()});
  Result again = vyrsetup({"install", "--home", home, "--database", db.name(), "--yes"});
  setenv("PGPASSWORD", password.c_str(), 1);
  unsetenv("VYR_SETUP_PASSWORD");

  SCOPED_TRACE(first.output);
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_NE(report_line(first.output, "release").find("10.3.0 (103006)"), std::string::npos);
  EXPECT_NE(report_line(first.output, "status").find("1 (open)"), std::string::npos);
  EXPECT_NE(report_line(first.output, "system tables").find("all present"), std::string::npos);
  EXPECT_NE(report_line(first.output, "functions").find("current"), std::string::npos);
  EXPECT_EQ(report_line(first.output, "error log"), "  error log       " + home + "/log/vyrsetup.log");
  // The counts come from the database and stay the same through the rerun.
  std::string tables = report_line(first.output, "system tables");
  EXPECT_EQ(tables.find(" 0 tables"), std::string::npos);
  EXPECT_NE(tables.find("tables in schema vyr (the engine's and any made there since)"), std::string::npos);
  for (const Result* r : {&report, &again}) {
    EXPECT_EQ(report_line(r->output, "system tables"), tables);
    EXPECT_EQ(report_line(r->output, "functions"), report_line(first.output, "functions"));
    EXPECT_EQ(report_line(r->output, "release"), report_line(first.output, "release"));
  }
  // The rerun finds the release in place and says so.
  EXPECT_NE(again.output.find("already at an acceptable release"), std::string::npos);
  // Each run says what it does: the first loads the file's five systems, the rerun finds
  // them loaded and creates nothing; the engine goes by one name.
  EXPECT_NE(first.output.find("vyrsetup: loading 5 coordinate systems from " + home + "/etc/gcspcs.cref"),
            std::string::npos);
  EXPECT_NE(first.output.find("\nSuccessfully installed vyr.\n"), std::string::npos);
  EXPECT_NE(again.output.find("coordinate systems ("), std::string::npos);
  EXPECT_NE(again.output.find(") already loaded\n"), std::string::npos);
  for (const char* never : {"loading", "being created", "created...", "Wendal"})
    EXPECT_EQ(again.output.find(never), std::string::npos) << never;
  EXPECT_EQ(first.output.find("Wendal"), std::string::npos);

  std::filesystem::remove_all(home);
}

TEST(VyrsetupPg, RefusedConnectionReportsWithoutThePassword) {
  char tmpl[] = "/tmp/vyrsetup_home_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string home = tmpl;
  const std::string secret = "s3cret-Pw-7781";
  setenv("VYR_SETUP_PASSWORD", secret.c_str(), 1);
  Result r = vyrsetup({"install", "--home", home, "--database", "no_such_database_here", "--yes"});
  unsetenv("VYR_SETUP_PASSWORD");
  std::string log = read_file(home + "/log/vyrsetup.log");
  SCOPED_TRACE(r.output);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("install failed"), std::string::npos);
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(r.output.find(secret), std::string::npos);
  EXPECT_EQ(log.find(secret), std::string::npos);
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace vyr::pg::testing
