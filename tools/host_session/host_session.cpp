#include <vyr/client/host_session.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include <vyr/chan/channel.h>
#include <vyr/chan/parent.h>
#include <vyr/client/host_forks.h>
#include <vyr/client/record.h>
#include <vyr/core/unpack.h>
#include <vyr/errors.h>

extern char** environ;

namespace vyr::client {
namespace {

constexpr int32_t kClientRelease = 103006;
// A bound for a server that never starts, not a start-up budget: an instrumented
// server on a loaded machine can take well over ten seconds to attach.
constexpr int32_t kAcceptMs = 60000;

std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

DB_INSTANCE_HOOKS hooks_of(const std::u16string& wdb, const std::string& port) {
  DB_INSTANCE_HOOKS hooks;
  std::memset(&hooks, 0, sizeof hooks);
  hooks.default_database = wdb.c_str();
  std::u16string server = W("127.0.0.1," + port);
  std::memcpy(hooks.server_part, server.c_str(), (server.size() + 1) * sizeof(VYRWCHAR));
  return hooks;
}

int exit_status(int wait_status) { return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1; }

// Session logs of programs that have ended, kept in an instance home (its log folder and
// its top, where releases before the folder wrote them).
constexpr size_t kEndedSessionLogsKept = 10;

// The ended programs' session logs beyond the newest kept ones go; a live program's (its
// process id still runs) and any other file stay.
void prune_session_logs(const std::string& home) {
  namespace fs = std::filesystem;
  static const std::string prefix = "vyr_vyrhost_", suffix = ".log";
  std::vector<std::pair<fs::file_time_type, fs::path>> ended;
  for (const fs::path& dir : {fs::path(home) / "log", fs::path(home)}) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        continue;
      const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
      if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = pid_t(std::stol(digits));
      if (pid <= 0 || pid == getpid() || kill(pid, 0) == 0 || errno == EPERM) continue;
      std::error_code tc;
      const fs::file_time_type at = fs::last_write_time(it->path(), tc);
      if (!tc && it->is_regular_file(tc)) ended.push_back({at, it->path()});
    }
  }
  if (ended.size() <= kEndedSessionLogsKept) return;
  std::sort(ended.begin(), ended.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = kEndedSessionLogsKept; i < ended.size(); ++i) {
    std::error_code rc;
    fs::remove(ended[i].second, rc);
  }
}

}  // namespace

// The program's side of a fork host: requests go out under the spawn mutex, one at a
// time; a reader thread takes the host's notices, so that any session can wait for its
// own server's end.
class ForkHost {
 public:
  // Called with the spawn mutex held.
  static std::shared_ptr<ForkHost> start(const std::string& program, std::string* err) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) return *err = "no socket for the fork host", nullptr;
    fcntl(sv[0], F_SETFD, FD_CLOEXEC);
    std::shared_ptr<ForkHost> h(new ForkHost());
    h->sock_ = sv[0];
    std::string fd = std::to_string(sv[1]);
    std::vector<std::string> args = {program, "--forks", fd};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The host binds its symbols itself at its start (it starts again with them bound).
    const int rc = posix_spawn(&h->pid_, program.c_str(), nullptr, nullptr, argv.data(), environ);
    close(sv[1]);
    if (rc != 0) return h->pid_ = -1, *err = "cannot start the fork host " + program, nullptr;
    h->reader_ = std::thread([p = h.get()] { p->read_notices(); });
    // Its start (loading and setting up the libraries) is over before the first session
    // is asked for, so that a session's start does not wait on it.
    std::unique_lock<std::mutex> l(h->mu_);
    h->cv_.wait_for(l, std::chrono::milliseconds(kAcceptMs), [&] { return h->ready_ || h->gone_; });
    if (!h->ready_) return *err = "the fork host did not start " + program, nullptr;
    return h;
  }

  ~ForkHost() {
    // The host ends at the end of its socket; the servers it forked run on.
    shutdown(sock_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    close(sock_);
    int st = 0;
    if (pid_ > 0) waitpid(pid_, &st, 0);
  }

  // A server process forked with `args` and `client_fd` as its client socket; its id, or
  // -1 with the reason in *err. Called with the spawn mutex held.
  pid_t fork_server(const std::vector<std::string>& args, int client_fd, std::string* err) {
    std::string msg(sizeof(forks::ForkRequest), '\0');
    const forks::ForkRequest rq{client_fd, int32_t(args.size())};
    std::memcpy(msg.data(), &rq, sizeof rq);
    for (const auto& a : args) msg += a, msg += '\0';
    if (msg.size() > forks::kMaxRequest) return *err = "the start arguments are too long", -1;
    if (forks::send_with_fd(sock_, msg.data(), msg.size(), client_fd) != 0)
      return *err = "the fork host took no request", -1;
    std::unique_lock<std::mutex> l(mu_);
    cv_.wait(l, [&] { return !started_.empty() || gone_; });
    if (started_.empty()) return *err = "the fork host ended", -1;
    const int32_t pid = started_.front();
    started_.pop_front();
    if (pid <= 0) return *err = "the fork host did not fork (" + std::to_string(-pid) + ")", -1;
    return pid;
  }

  // The wait status of `pid` once it ended, within wait_ms (-1: no bound); false when it
  // has not ended (or the host went away first).
  bool wait(pid_t pid, int wait_ms, int* status) {
    std::unique_lock<std::mutex> l(mu_);
    auto ended = [&] { return ended_.count(pid) != 0 || gone_; };
    if (wait_ms < 0)
      cv_.wait(l, ended);
    else
      cv_.wait_for(l, std::chrono::milliseconds(wait_ms), ended);
    auto it = ended_.find(pid);
    if (it == ended_.end()) return false;
    *status = it->second;
    ended_.erase(it);
    return true;
  }

 private:
  ForkHost() = default;

  void read_notices() {
    for (;;) {
      forks::ForkNotice n{};
      int fd = -1;
      const ssize_t r = forks::recv_with_fd(sock_, &n, sizeof n, &fd);
      if (fd >= 0) close(fd);
      std::lock_guard<std::mutex> l(mu_);
      if (r != ssize_t(sizeof n)) {
        gone_ = true;
        cv_.notify_all();
        return;
      }
      if (n.kind == forks::kStarted) started_.push_back(n.pid);
      if (n.kind == forks::kEnded) ended_[n.pid] = n.status;
      if (n.kind == forks::kReady) ready_ = true;
      cv_.notify_all();
    }
  }

  int sock_ = -1;
  pid_t pid_ = -1;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<int32_t> started_;
  std::map<pid_t, int> ended_;
  bool ready_ = false;
  bool gone_ = false;
};

int32_t HostInstance::install(const HostTarget& t, VYR_ERRLOG* log, std::string* err) {
  std::u16string wdb = W(t.database), user = W(t.user), pw = W(t.password);
  DB_INSTANCE_HOOKS hooks = hooks_of(wdb, t.port);
  hooks.admin_mode = 1;
  DB_INSTANCE* setup = nullptr;
  int32_t rc = DB_instance_open("setup", u"vyr", wdb.c_str(), user.c_str(), pw.c_str(), &hooks, 0, &setup, log);
  if (rc == 0) rc = DB_instance_system_tables_create(setup, nullptr);
  if (rc == 0) rc = DB_instance_shared_memory_create(setup, nullptr);
  if (rc == 0 && DB_instance_logfile_pool_tables_exist(setup, 0) == QO_TABLE_NOEXIST)
    rc = DB_instance_logfile_pool_tables_create(setup, nullptr, 0);
  if (rc == 0 && DB_instance_dbtune_table_exists(setup) == QO_TABLE_NOEXIST)
    rc = DB_instance_dbtune_table_create(setup, nullptr);
  if (rc == 0 && DB_instance_svr_config_table_exists(setup) == QO_TABLE_NOEXIST) {
    rc = DB_instance_svr_config_tables_create(setup, nullptr);
    SERVER_CONFIG_PROPERTY failed;
    // On an empty table the migration writes every parameter with its default.
    if (rc == 0) rc = DB_svr_config_table_migrate(setup, &failed);
  }
  if (rc == 0) rc = DB_instance_stored_procedures_create(setup, nullptr);
  if (setup) DB_instance_close(setup);
  if (rc != 0) *err = "the engine was not installed in database " + t.database + " (" + std::to_string(rc) + ")";
  return rc;
}

HostSession::~HostSession() {
  if (ch_) CH_destroy(ch_);
  if (client_fd_ >= 0) close(client_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    wait_exit();
  }
  if (to_server_) LO_close(to_server_);
  if (from_server_) LO_close(from_server_);
  if (stop_ != SEM_FAILED) {
    sem_close(stop_);
    sem_unlink(stop_name_.c_str());
  }
  // Empty by now: the channels removed their names when they connected or closed.
  if (!channel_dir_.empty()) rmdir(channel_dir_.c_str());
}

int HostSession::wait_exit(int wait_ms) {
  if (pid_ <= 0) return -1;
  int st = 0;
  if (forks_) {
    if (!forks_->wait(pid_, wait_ms, &st)) return wait_ms < 0 ? -1 : -2;
  } else if (wait_ms < 0) {
    if (waitpid(pid_, &st, 0) != pid_) return -1;
  } else {
    for (int waited = 0;; waited += 10) {
      const pid_t r = waitpid(pid_, &st, WNOHANG);
      if (r == pid_) break;
      if (r < 0) return -1;
      if (waited >= wait_ms) return -2;
      usleep(10000);
    }
  }
  pid_ = -1;
  end_signal_ = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
  return exit_status(st);
}

int64_t HostSession::peak_kb() const {
  std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
  return 0;
}

int HostSession::disconnect() {
  if (client().disconnect() != 0) return -1;
  return wait_exit();
}

int HostSession::drop_client(int wait_ms) {
  if (ch_) CH_destroy(ch_);
  ch_ = nullptr;
  if (client_fd_ >= 0) close(client_fd_);
  client_fd_ = -1;
  const int st = wait_exit(wait_ms);
  if (st != -2 && pid_ <= 0) return st;
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    wait_exit();
  }
  return -2;
}

std::mutex& HostInstance::spawn_mutex() {
  static std::mutex m;
  return m;
}

std::unique_ptr<HostInstance> HostInstance::open(const HostTarget& target, VYR_ERRLOG* log, std::string* err) {
  std::unique_ptr<HostInstance> h(new HostInstance());
  h->t_ = target;
  h->service_ = "vyrhost_" + std::to_string(getpid());
  // Each program run's sessions log to one file named for it: old runs' files are bounded.
  if (!target.home.empty()) prune_session_logs(target.home);
  h->wdb_ = W(target.database);
  DB_INSTANCE_HOOKS hooks = hooks_of(h->wdb_, target.port);
  std::u16string user = W(target.user), pw = W(target.password);
  int rc = DB_instance_open(h->service_.c_str(), u"vyr", h->wdb_.c_str(), user.c_str(), pw.c_str(), &hooks, 0,
                            &h->inst_, log);
  if (rc == 0) rc = DB_server_config_read(h->inst_, 0, &h->config_);
  if (rc == 0) rc = DB_instance_init(h->inst_, &h->config_);
  if (rc == 0) rc = SM_master_create(h->inst_, h->service_.c_str(), &h->config_, nullptr, &h->sm_, log);
  // The instance is held for the program's whole run with nothing to do: its sessions
  // wait outside a transaction, or they would hold back the database's vacuum.
  if (rc == 0) rc = DB_trans_def_commit_end(h->inst_);
  if (rc != 0) {
    *err = "the instance in database " + target.database + " did not open (" + std::to_string(rc) + ")";
    return nullptr;
  }
  if (target.forks) {
    std::lock_guard<std::mutex> spawning(spawn_mutex());
    if (!(h->forks_ = ForkHost::start(target.host_program, err))) return nullptr;
  }
  return h;
}

HostInstance::~HostInstance() {
  if (sm_) SM_master_destroy(sm_);
  if (inst_) DB_instance_close(inst_);
}

std::unique_ptr<HostSession> HostInstance::start(const std::string& user, const std::string& password,
                                                 std::string* err) {
  std::unique_ptr<HostSession> s(new HostSession());
  char d[512] = {};
  if (LO_make_private_dir(d, sizeof d) != 0) return *err = "no private folder for the parent channels", nullptr;
  s->channel_dir_ = d;
  std::string w = std::string(d) + "/from_server", r = std::string(d) + "/to_server";
  if (LO_listen(w.c_str(), &s->from_server_) != 0 || LO_listen(r.c_str(), &s->to_server_) != 0)
    return *err = "the parent channels did not open", nullptr;
  std::unique_lock<std::mutex> spawning(spawn_mutex());
  int fds[2];
  // A fork host is handed the server's end over its socket: no process inherits it.
  if (socketpair(AF_UNIX, SOCK_STREAM | (forks_ ? SOCK_CLOEXEC : 0), 0, fds) != 0)
    return *err = "no client socket", nullptr;
  s->client_fd_ = fds[1];
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  // Made first, as a listener makes it: the server opens it to learn when to stop.
  static std::atomic<int> made{0};
  s->stop_name_ = "/vyr_host_stop_" + std::to_string(getpid()) + "_" + std::to_string(made++);
  s->stop_ = sem_open(s->stop_name_.c_str(), O_CREAT | O_EXCL, 0600, 0);
  if (s->stop_ == SEM_FAILED && errno == EEXIST) {
    // The name carries this process's id: it was left by an ended process that had the
    // same id (killed before it could remove it), never by a live one.
    sem_unlink(s->stop_name_.c_str());
    s->stop_ = sem_open(s->stop_name_.c_str(), O_CREAT | O_EXCL, 0600, 0);
  }
  if (s->stop_ == SEM_FAILED) return *err = "no stop semaphore " + s->stop_name_, nullptr;
  std::string nls = "127.0.0.1," + t_.port + "^" + t_.database;
  std::vector<std::string> args = {t_.host_program, service_, "opaque", nls, user, "0_x", s->stop_name_, w, r};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (forks_) {
    s->forks_ = forks_;
    s->pid_ = forks_->fork_server(args, fds[0], err);
    close(fds[0]);
    if (s->pid_ < 0) return nullptr;
  } else {
    int rc = posix_spawn(&s->pid_, t_.host_program.c_str(), nullptr, nullptr, argv.data(), environ);
    close(fds[0]);
    if (rc != 0) return *err = "cannot start " + t_.host_program, nullptr;
  }
  spawning.unlock();
  if (LO_accept(s->from_server_, kAcceptMs) != 0 || LO_accept(s->to_server_, kAcceptMs) != 0)
    return *err = "the server did not open its parent channels", nullptr;
  StartParams p;
  char packed[MUB_PACKED_MAX] = {};
  if (MUB_string_pack(password.c_str(), kClientRelease, packed, sizeof packed) != 0)
    return *err = "the password does not pack", nullptr;
  p.password = packed;
  p.kind = 1;
  p.client_socket = fds[0];
  p.home = t_.home;
  if (send_start_params(s->to_server_, p) != 0) return *err = "the start parameters were not sent", nullptr;
  StartOutcome o;
  if (read_start_outcome(s->from_server_, &o) != 0 || o.status != 0)
    return *err = "the server did not start (" + std::to_string(o.status) + ") " + o.message + " " + o.text, nullptr;
  s->client_fd_ = recorded_client_socket(s->client_fd_);
  if (CH_create(1, s->client_fd_, &s->ch_) != 0) return *err = "no client channel", nullptr;
  CH_set_client_or_server(s->ch_, CH_SIDE_CLIENT);
  Client c(s->ch_);
  Hello hello;
  if (c.hello(&hello) != 0 || c.client_release_set(kClientRelease) != 0)
    return *err = "the server sent no greeting", nullptr;
  return s;
}

}  // namespace vyr::client
