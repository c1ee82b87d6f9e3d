// main() of every test program that runs against the PostgreSQL test bed. Each process
// (under ctest: each test case) works in a database of its own, copied from the test
// bed's database, so cases run in parallel without seeing each other's tables, and
// nothing connects to the test bed's database itself, which stays free to be copied.
// Each also gets a temporary directory of its own, where the engine keeps its lock files
// by service name: parallel cases naming the same service never share one.
#include <unistd.h>

#include <filesystem>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "pq.h"

using namespace vyr::pg::testing;

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string own;
  // A child started by a test (a death test, say) keeps its parent's database.
  if (!GTEST_FLAG_GET(list_tests) && testbed_configured() && !std::getenv("VYR_PG_BASE_DATABASE")) {
    std::string base = std::getenv("PGDATABASE");
    own = "vyrproc_" + std::to_string(getpid());
    admin_exec("DROP DATABASE IF EXISTS " + own + " WITH (FORCE)");
    std::string r = copy_database(own, base);
    if (!r.empty()) {
      std::fprintf(stderr, "cannot make the test's own database from %s: %s\n", base.c_str(), r.c_str());
      return 1;
    }
    setenv("VYR_PG_BASE_DATABASE", base.c_str(), 1);
    setenv("PGDATABASE", own.c_str(), 1);
  }
  std::string tmp;
  if (!GTEST_FLAG_GET(list_tests) && !std::getenv("VYR_PG_TEST_TMP")) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vyrtest.XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      tmp = pattern;
      setenv("VYR_PG_TEST_TMP", tmp.c_str(), 1);
      setenv("VYRTMP", tmp.c_str(), 1);
    }
  }
  int rc = RUN_ALL_TESTS();
  if (!own.empty()) admin_exec("DROP DATABASE IF EXISTS " + own + " WITH (FORCE)");
  if (!tmp.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
  }
  return rc;
}
