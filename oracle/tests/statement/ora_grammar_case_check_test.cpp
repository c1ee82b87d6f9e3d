// The grammar check of the texts each case sends: a text the Oracle grammar refuses fails
// the case that sent it, and neither the case beside it nor the program's end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ora_test_instance.h"

namespace {

using vyr::ora::testing::OraInstanceTest;

using GrammarCheckPlanted = OraInstanceTest;

// The text the environment names, else one the grammar takes: the program run again
// with a refused one is the check's own test below.
TEST_F(GrammarCheckPlanted, SendsTheTextItIsGiven) {
  const char* planted = std::getenv("VYR_ORA_PLANTED_TEXT");
  const std::string text = planted ? planted : "SELECT 1 FROM dual";
  script.expect(text.c_str());
  EXPECT_EQ(prepare(text.c_str()), 0);
}

TEST_F(GrammarCheckPlanted, SendsAnAcceptedText) {
  script.expect("SELECT dummy FROM dual");
  EXPECT_EQ(prepare("SELECT dummy FROM dual"), 0);
}

// The part of a run's output from one case's start to its verdict.
std::string case_output(const std::string& out, const std::string& name) {
  const size_t start = out.find("[ RUN      ] GrammarCheckPlanted." + name);
  if (start == std::string::npos) return "";
  size_t end = out.find("GrammarCheckPlanted." + name, start + 14);
  end = end == std::string::npos ? out.size() : out.find('\n', end);
  return out.substr(start, end - start);
}

TEST(GrammarCheckOfEachCase, ARefusedTextFailsTheCaseThatSentItAndNothingElse) {
  if (std::getenv("VYR_ORA_PLANTED_TEXT")) GTEST_SKIP() << "the run with a planted text";
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  const std::string command = std::string("VYR_ORA_PLANTED_TEXT='SELEC planted FROM dual' '") + self +
                              "' --gtest_filter='GrammarCheckPlanted.*' 2>&1";
  FILE* run = popen(command.c_str(), "r");
  ASSERT_NE(run, nullptr);
  std::string out;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, run)) > 0;) out.append(buffer, got);
  const int status = pclose(run);
  EXPECT_NE(status, 0) << out;

  const std::string planted = case_output(out, "SendsTheTextItIsGiven");
  EXPECT_NE(planted.find("rejected: SELEC planted FROM dual"), std::string::npos) << out;
  EXPECT_NE(planted.find("[  FAILED  ] GrammarCheckPlanted.SendsTheTextItIsGiven"), std::string::npos) << out;
  const std::string beside = case_output(out, "SendsAnAcceptedText");
  EXPECT_NE(beside.find("[       OK ] GrammarCheckPlanted.SendsAnAcceptedText"), std::string::npos) << out;
  EXPECT_EQ(beside.find("rejected"), std::string::npos) << out;
  // The refused text is reported once, by its case, not again at the program's end.
  EXPECT_EQ(out.find("sent outside any case"), std::string::npos) << out;
  EXPECT_EQ(out.find("rejected: SELEC planted"), out.rfind("rejected: SELEC planted")) << out;
  EXPECT_NE(out.find("1 FAILED TEST"), std::string::npos) << out;
}

}  // namespace
