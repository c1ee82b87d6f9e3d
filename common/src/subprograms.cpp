// Child-process control: the listener starts server processes with posix_spawn, watches
// them on one thread (pidfd + poll) and reports each end through the death callback. Each
// child gets a stop semaphore (mode 0600) and the paths of two FIFOs in a 0700 directory.
#include <vyr/common/subprograms.h>

#include <vyr/core/env.h>
#include <vyr/core/errlog.h>
#include <vyr/errors.h>
#include <vyr/os/process.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

enum WatcherState : int { kPaused = 1, kWatching = 2, kEnding = 3 };

struct Child {
  int pid = 0;
  int pidfd = -1;
  sem_t* sem = SEM_FAILED;
  std::string sem_name;
  bool terminated = false;
};

// Process-wide state of the listener side. The locks are never destroyed, so no thread can
// find one gone.
struct Listener {
  std::recursive_mutex table_mutex;  // child table; recursive: the death callback may call back in
  std::list<Child> children;
  SubProgramsDeathCallback callback = nullptr;

  std::mutex pause_mutex;
  std::condition_variable pause_cv;
  std::atomic<int> state{kWatching};
  bool paused_ack = false;
  vyr::os::Event* wake = nullptr;

  std::thread watcher;
  std::thread::id watcher_id;
  bool initialized = false;
  bool ended = false;
  int counter = 0;

  std::string dir;
  std::string fifo_c2s;  // the listener reads
  std::string fifo_s2c;  // the listener writes
  int fd_c2s = -1;
  int fd_s2c = -1;
};

// Never destroyed: a watcher still running at process exit must not meet a dead record.
Listener& L() {
  static Listener* l = new Listener();
  return *l;
}

std::recursive_mutex& stop_mutex() {
  static auto* m = new std::recursive_mutex();
  return *m;
}

// Failed system calls are logged and the operation goes on where it can.
void api_error(const char* call, int err, int line) {
  char text[1024];
  const char* msg = strerror_r(err, text, sizeof text);
  MUB_print_vyrerr(nullptr, VYR_LOG_ERROR, "%s: Error %d from %s on line %d:\n%s", "subprograms.cpp", err, call, line,
                   msg);
}

bool plain_program_name(const char* s) {
  if (!s || !*s) return false;
  for (; *s; ++s) {
    char c = *s;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  }
  return true;
}

void close_child(Child& c) {
  if (c.pidfd >= 0) close(c.pidfd);
  if (c.sem != SEM_FAILED) {
    sem_close(c.sem);
    sem_unlink(c.sem_name.c_str());
  }
  c.pidfd = -1;
  c.sem = SEM_FAILED;
}

// Exit code of a child that has ended or, with `still_running_ok`, of one that still runs.
int32_t exit_code_of(Child& c, bool* done) {
  int code = 0;
  int rc = vyr::os::child_status(c.pid, false, done, &code, nullptr);
  if (rc != 0) {
    *done = true;  // gone without a status (reaped elsewhere): nothing more to learn
    return -1;
  }
  if (!*done) return SUBPROGRAMS_STILL_ACTIVE;
  return c.terminated ? SUBPROGRAMS_TERMINATED_CODE : code;
}

thread_local bool t_in_callback = false;

void report(Child c, int32_t code) {
  Listener& l = L();
  if (l.callback) {
    t_in_callback = true;
    l.callback(c.pid, code);
    t_in_callback = false;
  }
  close_child(c);
}

// Takes one ended child out of the table (under the lock) and reports it.
void reap(int pid) {
  Listener& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.table_mutex);
  for (auto it = l.children.begin(); it != l.children.end(); ++it) {
    if (it->pid != pid) continue;
    bool done = false;
    int32_t code = exit_code_of(*it, &done);
    if (!done) return;
    Child c = *it;
    l.children.erase(it);  // out of the table before the callback, which may call back in
    report(c, code);
    return;
  }
}

void watcher_main() {
  Listener& l = L();
  for (;;) {
    int s = l.state.load();
    if (s == kEnding) return;
    if (s == kPaused) {
      std::unique_lock<std::mutex> lock(l.pause_mutex);
      l.paused_ack = true;
      l.pause_cv.notify_all();
      l.pause_cv.wait(lock, [&] { return l.state.load() != kPaused; });
      l.paused_ack = false;
      continue;
    }
    std::vector<pollfd> fds{{l.wake->fd(), POLLIN, 0}};
    std::vector<int> pids{0};
    {
      std::lock_guard<std::recursive_mutex> lock(l.table_mutex);
      for (const Child& c : l.children) {
        fds.push_back({c.pidfd, POLLIN, 0});
        pids.push_back(c.pid);
      }
    }
    int n = poll(fds.data(), fds.size(), 1000);
    if (n <= 0) continue;  // time-out or failed wait: look again
    if (fds[0].revents) l.wake->reset();
    if (l.state.load() != kWatching) continue;
    for (size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents) reap(pids[i]);
    }
  }
}

void pause_watcher() {
  Listener& l = L();
  std::unique_lock<std::mutex> lock(l.pause_mutex);
  if (l.state.load() == kEnding) return;
  if (l.state.load() != kPaused) {
    l.state.store(kPaused);
    l.wake->set();
  }
  // The watcher itself (inside the death callback) pauses when the callback returns.
  if (std::this_thread::get_id() == l.watcher_id) return;
  l.pause_cv.wait(lock, [&] { return l.paused_ack || l.state.load() == kEnding; });
}

void resume_watcher() {
  Listener& l = L();
  std::lock_guard<std::mutex> lock(l.pause_mutex);
  if (l.state.load() == kEnding || l.state.load() == kWatching) return;
  l.state.store(kWatching);
  l.pause_cv.notify_all();
}

std::vector<std::string> collect_args(va_list ap) {
  std::vector<std::string> args;
  for (const char* a = va_arg(ap, const char*); a; a = va_arg(ap, const char*)) args.emplace_back(a);
  return args;
}

int32_t start(int32_t mode, int32_t pipe_index, const char* program, int32_t* read_pipe, int32_t* write_pipe,
              const std::vector<std::string>& args) {
  Listener& l = L();
  if (read_pipe) *read_pipe = -1;
  if (write_pipe) *write_pipe = -1;
  if (!l.initialized || l.ended) return SUBPROGRAMS_WATCHER_ENDED;
  if (pipe_index != 0) return QO_INVALID_PARAM_VALUE;
  if (!program || !*program) return SUBPROGRAMS_START_FAILED;
  if (read_pipe) *read_pipe = l.fd_c2s;
  if (write_pipe) *write_pipe = l.fd_s2c;
  if (mode == 1) pause_watcher();

  char sem_name[64];
  std::snprintf(sem_name, sizeof sem_name, "/VYR_stop_semaphore_%d_%d", static_cast<int>(getpid()), l.counter);
  // Exclusive and owner-only: no other account can pre-create, open or release it.
  sem_t* sem = sem_open(sem_name, O_CREAT | O_EXCL, 0600, 0);
  if (sem == SEM_FAILED) api_error("sem_open", errno, __LINE__);

  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.emplace_back(sem_name);
  argv.push_back(l.fifo_c2s);
  argv.push_back(l.fifo_s2c);

  auto drop_sem = [&] {
    if (sem != SEM_FAILED) {
      sem_close(sem);
      sem_unlink(sem_name);
    }
  };
  int pid = 0;
  int rc = vyr::os::spawn(program, argv, &pid);
  if (rc != 0) {
    api_error("posix_spawn", rc, __LINE__);
    drop_sem();
    return SUBPROGRAMS_START_FAILED;
  }
  int pidfd = vyr::os::pidfd_open(pid);
  if (pidfd < 0) {
    // A child that cannot be watched is not left behind.
    api_error("pidfd_open", errno, __LINE__);
    kill(pid, SIGKILL);
    bool done = false;
    int code = 0;
    vyr::os::child_status(pid, true, &done, &code, nullptr);
    drop_sem();
    return SUBPROGRAMS_START_FAILED;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(l.table_mutex);
    Child c;
    c.pid = pid;
    c.pidfd = pidfd;
    c.sem = sem;
    c.sem_name = sem == SEM_FAILED ? std::string() : std::string(sem_name);
    l.children.push_back(c);
    ++l.counter;
  }
  l.wake->set();  // watch the new child from now on
  return pid;
}

template <typename Fn>
int32_t with_child(int32_t pid, Fn fn) {
  Listener& l = L();
  if (!l.initialized || l.ended) return QO_FAILURE;
  std::lock_guard<std::recursive_mutex> lock(l.table_mutex);
  for (Child& c : l.children) {
    if (c.pid == pid) return fn(c);
  }
  return SUBPROGRAMS_UNKNOWN_CHILD;
}

void stop_thread(sem_t* sem, SubProgramsStopCallback callback) {
  while (sem_wait(sem) != 0 && errno == EINTR) {
  }
  {
    // A stretch bracketed by SubPrograms_StopHandling finishes first.
    std::lock_guard<std::recursive_mutex> lock(stop_mutex());
  }
  sem_post(sem);
  sem_close(sem);
  if (callback) callback();
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace

extern "C" {

VYR_EXPORT int32_t SubPrograms_Initialize(void*, const char* name, SubProgramsDeathCallback callback) {
  Listener& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.table_mutex);
  if (l.initialized && !l.ended) return QO_FAILURE;
  if (!plain_program_name(name)) return QO_FAILURE;
  if (!l.wake) l.wake = new vyr::os::Event();  // lives for the process, like the locks
  if (!l.wake->ok()) return QO_FAILURE;
  l.wake->reset();
  l.callback = callback;
  l.children.clear();
  l.paused_ack = false;
  l.state.store(kWatching);
  l.counter = 1;

  char tmp[1024];
  if (MUB_get_temp_path(tmp, sizeof tmp) != 0) std::strcpy(tmp, "/tmp");
  std::string dir = vyr::os::make_private_dir(tmp, "vyr_listener_");
  if (dir.empty()) {
    api_error("mkdtemp", errno, __LINE__);
    return QO_FAILURE;
  }
  std::string c2s = dir + "/vyr_client_to_server_FIFO_" + name;
  std::string s2c = dir + "/vyr_server_to_client_FIFO_" + name;
  int fd_c2s = vyr::os::make_fifo(c2s);
  int fd_s2c = fd_c2s >= 0 ? vyr::os::make_fifo(s2c) : -1;
  if (fd_c2s < 0 || fd_s2c < 0) {
    api_error("mkfifo", errno, __LINE__);
    if (fd_c2s >= 0) close(fd_c2s);
    unlink(c2s.c_str());
    unlink(s2c.c_str());
    rmdir(dir.c_str());
    return QO_FAILURE;
  }
  try {
    l.watcher = std::thread(watcher_main);
  } catch (...) {
    close(fd_c2s);
    close(fd_s2c);
    unlink(c2s.c_str());
    unlink(s2c.c_str());
    rmdir(dir.c_str());
    return SUBPROGRAMS_START_FAILED;
  }
  l.watcher_id = l.watcher.get_id();
  l.dir = dir;
  l.fifo_c2s = c2s;
  l.fifo_s2c = s2c;
  l.fd_c2s = fd_c2s;
  l.fd_s2c = fd_s2c;
  l.initialized = true;
  l.ended = false;
  return 0;
}

VYR_EXPORT int32_t SubPrograms_StartProgram(int32_t mode, int32_t pipe_index, const char* program,
                                            int32_t* read_pipe, int32_t* write_pipe, void*, void* reserved2, ...) {
  try {
    va_list ap;
    va_start(ap, reserved2);
    std::vector<std::string> args = collect_args(ap);
    va_end(ap);
    return start(mode, pipe_index, program, read_pipe, write_pipe, args);
  } catch (...) {
    return SUBPROGRAMS_START_FAILED;
  }
}

VYR_EXPORT int32_t SubPrograms_StartProgramAsUser(int32_t, int32_t, const char*, int32_t* read_pipe,
                                                  int32_t* write_pipe, const char*, const char*, void*, void*, ...) {
  if (read_pipe) *read_pipe = -1;
  if (write_pipe) *write_pipe = -1;
  Listener& l = L();
  if (!l.initialized || l.ended) return SUBPROGRAMS_WATCHER_ENDED;
  return QO_INVALID_USER;
}

VYR_EXPORT int32_t SubPrograms_StopProgram(int32_t pid) {
  return with_child(pid, [](Child& c) {
    if (c.sem == SEM_FAILED || sem_post(c.sem) != 0) api_error("sem_post", c.sem == SEM_FAILED ? EBADF : errno, __LINE__);
    return 0;
  });
}

VYR_EXPORT int32_t SubPrograms_TerminateProgram(int32_t pid) {
  return with_child(pid, [](Child& c) {
    // The child is reaped only under this lock, so its pid cannot have been reused.
    if (kill(c.pid, SIGKILL) != 0) {
      api_error("kill", errno, __LINE__);
    } else {
      c.terminated = true;
    }
    return 0;
  });
}

VYR_EXPORT int32_t SubPrograms_ProgramAlive(int32_t pid) {
  Listener& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.table_mutex);
  if (!l.initialized) return 1;
  for (const Child& c : l.children) {
    if (c.pid == pid) return 1;
  }
  return 0;
}

VYR_EXPORT void SubPrograms_DeathHandling(int32_t flag) {
  Listener& l = L();
  if (!l.initialized || l.ended) return;
  if (flag) {
    resume_watcher();
  } else {
    pause_watcher();
  }
}

VYR_EXPORT void SubPrograms_End(void) {
  Listener& l = L();
  if (!l.initialized || l.ended) return;
  {
    std::lock_guard<std::mutex> lock(l.pause_mutex);
    l.state.store(kEnding);
    l.pause_cv.notify_all();
  }
  l.wake->set();
  // Join the watcher (outside the table lock, which it may be waiting for); from inside
  // the death callback it is this very thread, which ends when the callback returns.
  if (l.watcher.joinable()) {
    if (std::this_thread::get_id() == l.watcher_id) {
      l.watcher.detach();
    } else {
      l.watcher.join();
    }
  }
  std::lock_guard<std::recursive_mutex> lock(l.table_mutex);
  std::list<Child> left;
  left.swap(l.children);
  for (Child& c : left) {
    bool done = false;
    int32_t code = exit_code_of(c, &done);
    report(c, code);
  }
  if (l.fd_c2s >= 0) close(l.fd_c2s);
  if (l.fd_s2c >= 0) close(l.fd_s2c);
  l.fd_c2s = l.fd_s2c = -1;
  unlink(l.fifo_c2s.c_str());
  unlink(l.fifo_s2c.c_str());
  rmdir(l.dir.c_str());
  l.counter = 0;
  l.ended = true;
}

VYR_EXPORT void SubPrograms_SaveDeathHandling(void) {}

VYR_EXPORT void SubPrograms_OnStop(SubProgramsStopCallback callback, const char* stop_semaphore_name) {
  if (!stop_semaphore_name || !*stop_semaphore_name) return;
  sem_t* sem = sem_open(stop_semaphore_name, 0);
  if (sem == SEM_FAILED) {
    api_error("sem_open", errno, __LINE__);
    return;  // nothing to wait on: the process can still be ended by force
  }
  try {
    std::thread(stop_thread, sem, callback).detach();
  } catch (...) {
    api_error("std::thread", EAGAIN, __LINE__);
    sem_close(sem);
  }
}

VYR_EXPORT void SubPrograms_StopHandling(int32_t flag) {
  if (flag) {
    stop_mutex().unlock();
  } else {
    stop_mutex().lock();
  }
}

VYR_EXPORT void SubPrograms_ThreadExit(int32_t exit_code) {
  pthread_exit(reinterpret_cast<void*>(static_cast<intptr_t>(exit_code)));
}

}  // extern "C"
