// A client's connection the way the listener makes one, for programs around the engine
// (the demo, the benchmarks): the listener's shared state of an instance held by the
// program, and one server process per session started as tools/hulvo_host with the
// parent side of the hand-shake over named channels and an inherited client socket.
// The program links the back-end whose exports the listener's side calls.
#pragma once

#include <semaphore.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <vyr/backend_api.h>
#include <vyr/client/client.h>
#include <vyr/core/errlog.h>

namespace vyr::client {

// Where the instance's database is and who logs in (the admin role for the listener).
struct HostTarget {
  std::string host_program;  // the hulvo_host build of the back-end
  std::string port;          // PostgreSQL's, on 127.0.0.1
  std::string database;
  std::string user, password;
  std::string home;          // the server's installation home (its error log goes there)
  // Sessions are forks of one fork host (hulvo_host --forks) started when the instance
  // opens, instead of a new program each: no program start, library loading and
  // relocation per session.
  bool forks = false;
};

class ForkHost;

class HostSession {
 public:
  ~HostSession();
  Client client() const { return Client(ch_); }
  pid_t pid() const { return pid_; }
  // Peak resident memory of the server process so far, in kB (0 when unknown).
  int64_t peak_kb() const;
  // Disconnects and waits for the process; its exit status (0 for a clean end).
  int disconnect();
  // The client side goes away without a word (its channel and socket closed); waits up
  // to `wait_ms` for the process to end by itself. Its exit status, -1 for an end by a
  // signal, -2 when it was still running (then it is killed).
  int drop_client(int wait_ms);
  // Waits up to `wait_ms` (-1: no bound) for the process to end by itself, killing
  // nothing: its exit status, -1 for an end by a signal, -2 while it still runs.
  int wait_end(int wait_ms) { return wait_exit(wait_ms); }
  // The signal that ended the process, once it was seen ending by one (0 otherwise).
  int end_signal() const { return end_signal_; }

 private:
  friend class HostInstance;
  LO_CHANNEL* to_server_ = nullptr;
  LO_CHANNEL* from_server_ = nullptr;
  int client_fd_ = -1;
  VYR_CHANNEL* ch_ = nullptr;
  pid_t pid_ = -1;
  int end_signal_ = 0;
  // The fork host the process is a fork of (null: a child of this program).
  std::shared_ptr<ForkHost> forks_;
  // The stop semaphore the server opens at start-up; removed when the session ends.
  std::string stop_name_;
  sem_t* stop_ = SEM_FAILED;
  // The private folder of the parent channels' names; removed when the session ends.
  std::string channel_dir_;
  // Waits up to wait_ms (-1: no bound) for the process's end; its exit status, -1 for an
  // end by a signal, -2 when it is still running.
  int wait_exit(int wait_ms = -1);
};

class HostInstance {
 public:
  // The listener's side of the instance installed in target.database; null with the
  // reason in *err.
  // The engine's tables and functions put into target.database through the back-end's
  // exports (coordinate systems left out): what a test or benchmark database needs.
  // 0, or the failing code with the reason in *err.
  static int32_t install(const HostTarget& target, VYR_ERRLOG* log, std::string* err);
  static std::unique_ptr<HostInstance> open(const HostTarget& target, VYR_ERRLOG* log, std::string* err);
  ~HostInstance();
  // A server process for `user` that reported ready and greeted its client, release
  // set; null with the reason in *err.
  std::unique_ptr<HostSession> start(const std::string& user, const std::string& password, std::string* err);
  // Held while a server process is spawned with its end of the client socket; starts
  // from several threads take it themselves. A program that starts other processes
  // meanwhile holds it too, so that they inherit no client socket (a socket a stranger
  // holds never reports its server's end).
  static std::mutex& spawn_mutex();

 private:
  HostTarget t_;
  std::string service_;
  std::u16string wdb_;
  DB_SERVER_CONFIG config_{};
  DB_INSTANCE* inst_ = nullptr;
  SM_HANDLE* sm_ = nullptr;
  std::shared_ptr<ForkHost> forks_;
};

}  // namespace vyr::client
