// A test program's folders in /tmp go when it ends, also after a case that stopped early;
// a child it forks leaves them to the program when it exits.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "vyr/testing/program_temp_dir.h"

namespace {

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Runs `body` in a child that ends through exit(), as a test program does, and answers
// its exit status.
template <typename Body>
int in_child(Body body) {
  const pid_t child = fork();
  if (child == 0) std::exit(body());
  int status = -1;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProgramTempDir, FoldersGoWhenTheProgramEndsAndOnlyThen) {
  // The child writes its folders' names where the parent reads them after it ended.
  const std::string note = vyr::testing::program_temp_dir("vyrtempcheck_");
  ASSERT_FALSE(note.empty());
  EXPECT_EQ(in_child([&] {
              const std::string a = vyr::testing::program_temp_dir("vyrtempcheck_");
              const std::string b = vyr::testing::program_temp_dir("vyrtempcheck_");
              if (a.empty() || b.empty() || a == b) return 2;
              std::FILE* f = std::fopen((note + "/made").c_str(), "w");
              if (!f) return 3;
              std::fprintf(f, "%s\n%s\n", a.c_str(), b.c_str());
              std::fclose(f);
              // A file inside goes with its folder.
              if (std::FILE* inner = std::fopen((a + "/odbcinst.ini").c_str(), "w")) std::fclose(inner);
              // A grandchild that exits leaves them: they are its parent's.
              const pid_t grandchild = fork();
              if (grandchild == 0) std::exit(0);
              waitpid(grandchild, nullptr, 0);
              return exists(a) && exists(b) ? 0 : 4;
            }),
            0);
  char a[512] = {}, b[512] = {};
  std::FILE* f = std::fopen((note + "/made").c_str(), "r");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fscanf(f, "%511s %511s", a, b), 2);
  std::fclose(f);
  EXPECT_FALSE(exists(a)) << a;
  EXPECT_FALSE(exists(b)) << b;
  EXPECT_TRUE(exists(note)) << "the program's own folder stays while it runs";
}

}  // namespace
