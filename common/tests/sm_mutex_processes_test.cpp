// The service mutex between processes, as a listener and its servers use it: a server
// that opens it before the listener made it gets -109, and a holder that dies (killed,
// never unlocking) releases it to the server waiting for it.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <vyr/backend_api.h>
#include <vyr/errors.h>

#include "../sm/sm_internal.h"

namespace {

using vyr::sm::mutex_close;
using vyr::sm::mutex_create;
using vyr::sm::mutex_open;

TEST(SmMutexProcesses, OpenedBeforeItsCreationItIsRefusedAndADeadHolderReleasesTheWaiter) {
  const std::string service = "two_processes_" + std::to_string(::getpid());
  SM_HANDLE early{};
  EXPECT_EQ(mutex_open(&early, service.c_str()), QO_SHARED_MUTEX) << "no listener made it yet";
  EXPECT_EQ(early.mutex, nullptr);

  SM_HANDLE listener{};
  ASSERT_EQ(mutex_create(&listener, service.c_str()), 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // The holding server: takes the mutex, says so and waits to be killed.
    ::close(ready[0]);
    SM_HANDLE h{};
    if (mutex_open(&h, service.c_str()) != 0 || SM_shared_mutex_lock(&h) != 0) ::_exit(1);
    const char held = 'h';
    if (::write(ready[1], &held, 1) != 1) ::_exit(2);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } reaper{holder};
  pollfd p{ready[0], POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1) << "the holder never said it held the mutex";
  char said = 0;
  ASSERT_EQ(::read(ready[0], &said, 1), 1) << "the holder ended before it held the mutex";
  ::close(ready[0]);

  SM_HANDLE waiter{};
  ASSERT_EQ(mutex_open(&waiter, service.c_str()), 0);
  std::atomic<bool> got{false};
  std::thread waiting([&] {
    if (SM_shared_mutex_lock(&waiter) == 0) got = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(got) << "the waiter took the mutex while the other process held it";

  ::kill(holder, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  reaper.pid = 0;
  EXPECT_TRUE(WIFSIGNALED(status)) << "the holder ended by itself";
  for (int i = 0; i < 100 && !got; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (!got) {
    ADD_FAILURE() << "the dead holder's mutex was never released";
    waiting.detach();
    return;
  }
  waiting.join();
  EXPECT_EQ(SM_shared_mutex_unlock(&waiter), 0);
  mutex_close(&waiter, false);
  mutex_close(&listener, true);
}

}  // namespace
