/*
 * Wraps Linux process, event and pipe calls behind small functions. A child started by spawn can
 * be watched through a pidfd in poll, and child_status then collects its exit state; that works
 * once per child, since collecting reaps it. Event keeps its whole state in an eventfd counter.
 */
#include <vyr/os/process.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vyr::os {

int spawn(const std::string& path, const std::vector<std::string>& argv, int* pid) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The child starts with default signal handling and an empty signal mask, whatever the
  // listener ignores or blocks.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t p = 0;
  // posix_spawn returns the error number itself, so rc goes to the caller without a look at errno.
  int rc = posix_spawn(&p, path.c_str(), nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc == 0 && pid) *pid = p;
  return rc;
}

int pidfd_open(int pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

int child_status(int pid, bool wait, bool* done, int* code, int* signal) {
  *done = false;
  *code = 0;
  if (signal) *signal = 0;
  // Zeroed because waitid with WNOHANG also returns 0 for a running child; si_pid still being 0
  // marks that case.
  siginfo_t info{};
  int rc;
  do {
    rc = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | (wait ? 0 : WNOHANG));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return errno;
  if (info.si_pid == 0) return 0;  // still running
  *done = true;
  if (info.si_code == CLD_EXITED) {
    *code = info.si_status;
  } else {
    // si_status is the signal number here: SIGKILL (9) gives code 137.
    if (signal) *signal = info.si_status;
    *code = 128 + info.si_status;
  }
  return 0;
}

Event::Event() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Event::~Event() {
  if (fd_ >= 0) close(fd_);
}

void Event::set() {
  uint64_t one = 1;
  while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool Event::reset() {
  uint64_t v = 0;
  // The read takes the whole counter and zeroes it, so several set() calls before it count as one.
  // At zero the non-blocking read fails at once, giving false.
  return read(fd_, &v, sizeof v) == static_cast<ssize_t>(sizeof v);
}

bool Event::wait(int timeout_ms) {
  pollfd p{fd_, POLLIN, 0};
  int rc;
  do {
    rc = poll(&p, 1, timeout_ms);
  } while (rc < 0 && errno == EINTR);
  // Another waiter may empty the counter between poll and read; reset() then returns false.
  return rc > 0 && reset();
}

std::string make_private_dir(const std::string& base, const std::string& prefix) {
  std::string tmpl = base;
  if (tmpl.empty() || tmpl.back() != '/') tmpl += '/';
  tmpl += prefix + "XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) return {};
  return buf.data();
}

int make_fifo(const std::string& path) {
  if (mkfifo(path.c_str(), 0600) != 0) return -1;
  return open(path.c_str(), O_RDWR | O_CLOEXEC);
}

}  // namespace vyr::os
