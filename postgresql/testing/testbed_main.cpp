// main() of every test program that runs against the PostgreSQL test bed. Each process
// (under ctest: each test suite) works in a database of its own, copied from the test
// bed's database, so suites run in parallel without seeing each other's tables, and
// nothing connects to the test bed's database itself, which stays free to be copied.
// The copy is made before the first case starts unless its suite works on template
// copies of its own (see set_suite_wants_process_database), and on demand after that.
// Each also gets a temporary directory of its own, where the engine keeps its lock files
// by service name: parallel suites naming the same service never share one.
#include <unistd.h>

#include <filesystem>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "pq.h"

using namespace vyr::pg::testing;

namespace {

class ProcessDatabase : public ::testing::EmptyTestEventListener {
  void OnTestSuiteStart(const ::testing::TestSuite&) override { set_suite_wants_process_database(true); }
  void OnTestStart(const ::testing::TestInfo&) override {
    if (suite_wants_process_database()) ensure_process_database();
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // ctest passes this: the run's templates are shared by all its processes. An argument
  // rather than only a variable, as the test list's environment holds one variable.
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--vyr-shared-templates") setenv("VYR_PG_SHARED_TEMPLATES", "1", 1);
  bool own = false;
  // A child started by a test (a death test, say) keeps its parent's database.
  if (!GTEST_FLAG_GET(list_tests) && testbed_configured() && !std::getenv("VYR_PG_BASE_DATABASE")) {
    std::string base = std::getenv("PGDATABASE");
    std::string name = "vyrproc_" + std::to_string(getpid());
    set_process_database(name);
    own = true;
    setenv("VYR_PG_BASE_DATABASE", base.c_str(), 1);
    setenv("PGDATABASE", name.c_str(), 1);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessDatabase);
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
  if (own) drop_process_database();
  if (!tmp.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
  }
  return rc;
}
