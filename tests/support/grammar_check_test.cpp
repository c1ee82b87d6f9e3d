// The grammar checks' harness over the T-SQL check: what the programs ask is answered by
// the run's one node, and stays as strict as a node per check was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "vyr_grammar_check.h"

namespace {

using vyr::testing::NodeGrammar;

// The kept texts and the server under this process's own name: the run's T-SQL server
// and kept texts stay apart from these cases.
const std::string& kept_prefix() {
  static const std::string prefix = "grammar-test-" + std::to_string(getpid()) + "-accepted";
  return prefix;
}

NodeGrammar tsql(const char* modules_env = "VYR_TSQL_GRAMMAR_DIR") {
  return NodeGrammar{"T-SQL",           VYR_TSQL_CHECK,    VYR_TSQL_GAPS,         modules_env,
                     ".cache/vyr/tsql-grammar", "node-sql-parser", kept_prefix().c_str()};
}

std::string server_name(const NodeGrammar& g) {
  return vyr::testing::grammar_server_name(g, vyr::testing::grammar_node_path(g),
                                           vyr::testing::grammar_server_script(g));
}

// The pid of the server listening under the grammar's name, or -1.
pid_t server_pid(const NodeGrammar& g) {
  const int fd = vyr::testing::grammar_server_connect(server_name(g));
  if (fd < 0) return -1;
  ucred peer{};
  socklen_t size = sizeof peer;
  const pid_t pid = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 ? peer.pid : -1;
  ::close(fd);
  return pid;
}

size_t kept_lines(const NodeGrammar& g) {
  const std::string text =
      vyr::testing::grammar_file_text(vyr::testing::grammar_accepted_file(g, vyr::testing::grammar_node_path(g)));
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

class GrammarCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vyrgrammar_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::remove(accepted().c_str());
  }
  void TearDown() override {
    std::remove(accepted().c_str());
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string accepted() const {
    const NodeGrammar g = tsql();
    return vyr::testing::grammar_accepted_file(g, vyr::testing::grammar_node_path(g));
  }
  std::string dir_;
};

TEST_F(GrammarCheck, AcceptedTextsPassAndAreKeptThroughTheServer) {
  const NodeGrammar g = tsql();
  std::string why;
  EXPECT_TRUE(vyr::testing::node_grammar_accepts(g, "SELECT 1\nSELECT a FROM dbo.t WHERE b = ?\n", dir_, &why))
      << why;
  EXPECT_EQ(kept_lines(g), 2u);
  // The server that answered is still there for the next program.
  EXPECT_GT(server_pid(g), 0);
  // A text kept is not asked again; a new one is, by the same server.
  const pid_t before = server_pid(g);
  EXPECT_TRUE(vyr::testing::node_grammar_accepts(g, "SELECT 1\nDELETE FROM dbo.t WHERE b = ?\n", dir_, &why)) << why;
  EXPECT_EQ(kept_lines(g), 3u);
  EXPECT_EQ(server_pid(g), before);
}

TEST_F(GrammarCheck, ARejectedTextFailsEachTimeAndNothingOfItsSetIsKept) {
  const NodeGrammar g = tsql();
  for (int round = 0; round < 2; ++round) {
    std::string why;
    EXPECT_FALSE(vyr::testing::node_grammar_accepts(g, "SELECT 1\nSELECT a FROM\n", dir_, &why));
    EXPECT_NE(why.find("rejected: SELECT a FROM"), std::string::npos) << why;
    EXPECT_EQ(why.find("rejected: SELECT 1"), std::string::npos) << why;
    EXPECT_EQ(kept_lines(g), 0u);
  }
}

TEST_F(GrammarCheck, AServerGoneIsStartedAgain) {
  const NodeGrammar g = tsql();
  std::string why;
  ASSERT_TRUE(vyr::testing::node_grammar_accepts(g, "SELECT 2\n", dir_, &why)) << why;
  const pid_t first = server_pid(g);
  ASSERT_GT(first, 0);
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  ::waitpid(first, nullptr, 0);  // this program started it
  EXPECT_LT(server_pid(g), 0);
  EXPECT_TRUE(vyr::testing::node_grammar_accepts(g, "SELECT 3\n", dir_, &why)) << why;
  EXPECT_FALSE(vyr::testing::node_grammar_accepts(g, "SELECT 4 FROM\n", dir_, &why));
  EXPECT_NE(why.find("rejected: SELECT 4 FROM"), std::string::npos) << why;
  const pid_t second = server_pid(g);
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
}

TEST_F(GrammarCheck, AMissingGrammarFailsAndSaysSo) {
  ASSERT_EQ(::setenv("VYR_GRAMMAR_TEST_MODULES", dir_.c_str(), 1), 0);
  const NodeGrammar g = tsql("VYR_GRAMMAR_TEST_MODULES");
  std::string why;
  EXPECT_FALSE(vyr::testing::node_grammar_accepts(g, "SELECT 1\n", dir_, &why));
  EXPECT_NE(why.find("node-sql-parser is not installed"), std::string::npos) << why;
  EXPECT_LT(server_pid(g), 0);
  ::unsetenv("VYR_GRAMMAR_TEST_MODULES");
}

}  // namespace
