/*
 * Runs the services against the real system, with shell and sleep children, an eventfd and a
 * directory under /tmp. Child tests wait for the end through a pidfd or a blocking child_status,
 * so none relies on a fixed delay. The last test removes the FIFO and directory it made.
 */
#include <vyr/os/process.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(OsProcess, ExitCodesAndSignals) {
  struct Case {
    std::vector<std::string> argv;
    int code;
    int signal;
  } cases[] = {
      {{"sh", "-c", "exit 3"}, 3, 0},
      {{"sh", "-c", "exit 0"}, 0, 0},
      {{"sh", "-c", "kill -TERM $$"}, 128 + SIGTERM, SIGTERM},
  };
  for (const auto& c : cases) {
    int pid = 0;
    ASSERT_EQ(vyr::os::spawn("/bin/sh", c.argv, &pid), 0);
    int fd = vyr::os::pidfd_open(pid);
    ASSERT_GE(fd, 0);
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);  // readable once the child has ended
    bool done = false;
    int code = -1, sig = -1;
    // No blocking needed: the poll above showed that the child has ended. This call also reaps it.
    ASSERT_EQ(vyr::os::child_status(pid, false, &done, &code, &sig), 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(sig, c.signal);
    close(fd);
  }
  int pid = 0;
  EXPECT_EQ(vyr::os::spawn("/no/such/program", {"x"}, &pid), ENOENT);
}

TEST(OsProcess, RunningChildIsNotDoneUntilKilled) {
  int pid = 0;
  ASSERT_EQ(vyr::os::spawn("/bin/sleep", {"sleep", "30"}, &pid), 0);
  // Starts true so the check below proves that child_status cleared it.
  bool done = true;
  int code = 0;
  ASSERT_EQ(vyr::os::child_status(pid, false, &done, &code, nullptr), 0);
  EXPECT_FALSE(done);
  kill(pid, SIGKILL);
  // Blocks because the child may still be ending when kill returns.
  ASSERT_EQ(vyr::os::child_status(pid, true, &done, &code, nullptr), 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(code, 128 + SIGKILL);
}

TEST(OsEvent, AutoResetAndPollable) {
  vyr::os::Event e;
  ASSERT_TRUE(e.ok());
  EXPECT_FALSE(e.wait(0));
  e.set();
  // The second set raises the counter to 2, yet a single wait takes it back to 0.
  e.set();
  EXPECT_TRUE(e.wait(0));
  EXPECT_FALSE(e.wait(0));  // one wait clears it
  e.set();
  pollfd p{e.fd(), POLLIN, 0};
  // poll leaves the counter alone, so reset() still finds the event set.
  EXPECT_EQ(poll(&p, 1, 0), 1);
  EXPECT_TRUE(e.reset());
  EXPECT_FALSE(e.reset());
}

TEST(OsPrivate, DirectoryAndFifoAreOwnerOnly) {
  std::string dir = vyr::os::make_private_dir("/tmp", "vyr_os_");
  ASSERT_FALSE(dir.empty());
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string fifo = dir + "/f";
  int fd = vyr::os::make_fifo(fifo);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // One descriptor serves as both ends, so the bytes come back without a peer.
  ASSERT_EQ(write(fd, "ab", 2), 2);
  char buf[2];
  ASSERT_EQ(read(fd, buf, 2), 2);
  EXPECT_EQ(vyr::os::make_fifo(fifo), -1);  // never reuses an existing name
  close(fd);
  // rmdir removes only an empty directory, so the FIFO goes first.
  unlink(fifo.c_str());
  rmdir(dir.c_str());
}

}  // namespace
