// Child processes, auto-reset events and private directories: the POSIX forms of the
// process, event, wait and pipe services the engine's listener side uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vyr::os {

// Starts `path` with `argv` (argv[0] included) and the current environment; descriptors
// without close-on-exec are inherited. 0 with *pid set, or the errno of the failure.
int spawn(const std::string& path, const std::vector<std::string>& argv, int* pid);

// A descriptor that becomes readable when the process ends; -1 with errno on failure.
int pidfd_open(int pid);

// Exit state of a child: done is false while it runs. `code` is the exit status, or
// 128 + the signal number for a child ended by a signal. With `wait` the call blocks
// until the child ends. Reaps the child when it has ended. 0 or the errno.
int child_status(int pid, bool wait, bool* done, int* code, int* signal);

// Auto-reset event over an eventfd: set() wakes one wait (or a poll on fd()).
class Event {
 public:
  Event();
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void set();
  // Clears the event; true when it was set.
  bool reset();
  // Waits up to timeout_ms (-1: no limit) and clears the event; true when it was set.
  bool wait(int timeout_ms);

 private:
  int fd_;
};

// Creates a new directory "<base>/<prefix>XXXXXX" readable only by this user (0700).
// Empty on failure (errno set).
std::string make_private_dir(const std::string& base, const std::string& prefix);

// Creates a FIFO with mode 0600 and opens it for reading and writing (never blocks, and
// never sees end-of-file while this end is open), close-on-exec. -1 with errno on failure.
int make_fifo(const std::string& path);

}  // namespace vyr::os
