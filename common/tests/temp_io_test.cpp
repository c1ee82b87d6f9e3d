/*
 * Exercises temporary files in a real directory: their naming, mode, removal and errors. The
 * directory and the error slot are set once by the initialise call and used by each later open, so
 * that call has to come first.
 */
#include <vyr/common/temp_io.h>

#include <gtest/gtest.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vyr::core::widen;

// Gives each test a directory of its own. rmdir removes only an empty one, so a test has to delete
// the files it made.
class TempFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vyr_tempio_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(initialize_temporary_files(widen(dir_).c_str(), &err_), 0);
  }
  void TearDown() override { rmdir(dir_.c_str()); }
  std::string dir_;
  int32_t err_ = 0;
};

TEST_F(TempFiles, FilesArePrivateDistinctAndRemovedOnCleanup) {
  char* a = nullptr;
  char* b = nullptr;
  int32_t fa = -1, fb = -1;
  ASSERT_EQ(open_temporary_file(&a, &fa), 0);
  ASSERT_EQ(open_temporary_file(&b, &fb), 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_STRNE(a, b);
  EXPECT_EQ(std::string(a).rfind(dir_ + "/vyr", 0), 0u) << a;

  struct stat st {};
  ASSERT_EQ(fstat(fa, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  ASSERT_EQ(write(fa, "spool", 5), 5);
  ASSERT_EQ(lseek(fa, 0, SEEK_SET), 0);
  char back[6] = {};
  ASSERT_EQ(read(fa, back, 5), 5);
  EXPECT_STREQ(back, "spool");

  // The path is copied because cleanup takes a over; the test neither reads nor frees it
  // afterwards.
  std::string pa = a;
  cleanup_temporary_file(a, fa);
  EXPECT_NE(access(pa.c_str(), F_OK), 0);
  EXPECT_NE(fcntl(fa, F_GETFD), 0);  // closed

  // Without a path only the descriptor is closed: the file stays.
  std::string pb = b;
  cleanup_temporary_file(nullptr, fb);
  EXPECT_EQ(access(pb.c_str(), F_OK), 0);
  unlink(pb.c_str());
  // Cleanup was given no path, so this one is still the caller's to free.
  std::free(b);
}

TEST_F(TempFiles, MissingOrReadOnlyDirectoryGivesErrorAndErrno) {
  struct Case {
    std::string dir;
    // Mode 0 means the directory is not created at all; 0500 lets the owner list and enter it but
    // not write.
    int mode;
  } cases[] = {{dir_ + "/missing", 0}, {dir_ + "/ro", 0500}};
  for (const auto& c : cases) {
    if (c.mode) {
      ASSERT_EQ(mkdir(c.dir.c_str(), c.mode), 0);
    }
    if (c.mode && geteuid() == 0) {
      rmdir(c.dir.c_str());
      continue;  // root writes anywhere
    }
    err_ = 0;
    // Succeeds even for a missing directory; the error comes only when a file is opened.
    ASSERT_EQ(initialize_temporary_files(widen(c.dir).c_str(), &err_), 0);
    // Values no failed open should leave, so the reset to null and -1 is visible.
    char* p = reinterpret_cast<char*>(1);
    int32_t fd = 7;
    EXPECT_EQ(open_temporary_file(&p, &fd), QO_TEMP_FILE_ERROR) << c.dir;
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(err_, c.mode ? EACCES : ENOENT) << c.dir;
    if (c.mode) rmdir(c.dir.c_str());
  }
}

TEST(TempFilesSetup, DirectoryThatDoesNotFitIsRefused) {
  int32_t err = 0;
  std::u16string longdir(2000, u'd');
  EXPECT_EQ(initialize_temporary_files(longdir.c_str(), &err), QO_TEMP_FILE_ERROR);
  EXPECT_EQ(initialize_temporary_files(u"", &err), QO_TEMP_FILE_ERROR);
}

}  // namespace
