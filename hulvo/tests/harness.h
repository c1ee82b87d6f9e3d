// Test harness: a server connection on a thread of the test (direct-connect mode) or as
// a host process, with the parent side of the hand-shake and a client.
#pragma once

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vyr/chan/channel.h>
#include <vyr/chan/parent.h>
#include <vyr/chan/stream_buffer.h>
#include <vyr/client/client.h>
#include <vyr/client/query.h>
#include <vyr/client/record.h>
#include <vyr/core/unpack.h>
#include <vyr/hulvo/hulvo.h>

#include "fake_backend.h"
#include "vyr_test_paths.h"

extern char** environ;

using vyr::client::Client;
using vyr::client::StartOutcome;
using vyr::client::StartParams;

// Thread result when S_hulvo_main returned (network failure) instead of ending the thread.
constexpr intptr_t kReturned = 1000;

inline std::string make_home() {
  char tmpl[] = "/tmp/hulvo_test_XXXXXX";
  char* d = mkdtemp(tmpl);
  return d ? d : "/tmp";
}

// A folder of its own for one case (a server's home, a temporary area), removed with
// everything in it when the case is done: test runs leave nothing in /tmp.
struct ScratchHome {
  std::string path = make_home();
  ScratchHome() = default;
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;
  ~ScratchHome() {
    std::error_code ignored;
    if (path != "/tmp") std::filesystem::remove_all(path, ignored);
  }
};

inline std::string read_file(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The client's side of an executed query's rows through buffers: the buffer, the block a
// row out of band arrives in, and the slots each row read from the buffer fills.
struct BufferedRows {
  SB_BUFFER* buffer = nullptr;
  vyr::client::RowBlock oob;
  std::vector<void*> values;
  std::vector<int32_t> lengths;
  std::vector<int16_t> ind;
  SB_ROW row;
  BufferedRows(Client& c, const std::vector<DB_COLUMN_DEF>& defs)
      : oob(defs), values(defs.size()), lengths(defs.size()), ind(defs.size()),
        row{int16_t(defs.size()), oob.defs.data(), values.data(), lengths.data(), ind.data()} {
    EXPECT_EQ(0, SB_init(SB_TYPE_TO_CLIENT, 0, 1 << 20, 100000, 0, c.channel(), &buffer));
  }
  ~BufferedRows() { SB_free(buffer); }
  BufferedRows(const BufferedRows&) = delete;
  BufferedRows& operator=(const BufferedRows&) = delete;
  // The next buffer of the stream's rows.
  int32_t fetch(Client& c, int32_t stream, vyr::client::FetchedBuffer* f) {
    return vyr::client::stream_fetch_buffer(c, stream, buffer, &oob.row, f);
  }
  // The next row of the buffer into values, lengths and ind.
  bool next_row() { return SB_get_row(buffer, &row) == 0; }
};

// One server connection run by S_hulvo_main on a thread, as a direct-connect client runs it.
struct ThreadServer {
  ScratchHome home_dir;  // first member: removed after the server has ended
  std::string home = home_dir.path;
  int parent_fds[2] = {-1, -1};
  int client_fds[2] = {-1, -1};
  VYR_CHANLSYS* sys = nullptr;
  VYR_CHANNEL* client_ch = nullptr;
  LO_CHANNEL* parent = nullptr;
  std::vector<std::string> args;
  std::vector<char*> argv;
  SVR_MAIN_ARGS main_args{};
  pthread_t thread{};
  bool running = false;
  bool shared_kind = false;
  std::string nls;  // start argument 3: database and client language

  static void* run(void* p) {
    S_hulvo_main(static_cast<SVR_MAIN_ARGS*>(p));
    return reinterpret_cast<void*>(kReturned);
  }

  // Starts the thread and sends the twelve parameters (kind and socket filled in here).
  void start(StartParams p, const std::string& user = "null=user") {
    EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, parent_fds));
    std::string shared = "0_x";
    if (p.kind == 1 || p.kind == 4) {
      EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, client_fds));
      if (p.kind == 1) p.client_socket = client_fds[0];
      if (p.kind == 4) shared = std::to_string(client_fds[0]) + "_shm";
      shared_kind = p.kind == 4;
    } else if (p.kind == 5) {
      // The host attaches its side before the server can write to it.
      EXPECT_EQ(0, CH_chanlsys_create(&sys));
      client();
    }
    if (p.home.empty()) p.home = home;
    std::string fd = std::to_string(parent_fds[0]);
    args = {"hulvo", "null=instance", "opaque", nls, user, shared, HULVO_THREADED_MARKER, fd, fd};
    for (auto& a : args) argv.push_back(a.data());
    main_args = SVR_MAIN_ARGS{9, argv.data(), sys};
    ASSERT_EQ(0, pthread_create(&thread, nullptr, run, &main_args));
    running = true;
    ASSERT_EQ(0, LO_open_handle(parent_fds[1], &parent));
    ASSERT_EQ(0, vyr::client::send_start_params(parent, p));
  }

  StartOutcome outcome() {
    StartOutcome o;
    EXPECT_EQ(0, vyr::client::read_start_outcome(parent, &o));
    return o;
  }

  // The client's channel once the ready report came (kinds 1 and 5).
  VYR_CHANNEL* client() {
    if (client_ch) return client_ch;
    if (sys) {
      EXPECT_EQ(0, CH_create(CH_KIND_MEMORY, -1, &client_ch));
      CH_set_client_or_server(client_ch, CH_SIDE_CLIENT);
      EXPECT_EQ(0, CH_CMEM_readjust_chanlsys(client_ch, sys));
    } else {
      client_fds[1] = vyr::client::recorded_client_socket(client_fds[1]);
      EXPECT_EQ(0, CH_create(shared_kind ? CH_KIND_SHARED : 1, client_fds[1], &client_ch));
      CH_set_client_or_server(client_ch, CH_SIDE_CLIENT);
    }
    return client_ch;
  }

  // The client takes the greeting and disconnects; the server ends with status 0.
  void greet_and_disconnect() {
    Client c(client());
    vyr::client::Hello h;
    ASSERT_EQ(0, c.hello(&h));
    ASSERT_EQ(0, c.disconnect());
    EXPECT_EQ(0, join());
  }

  // The client disconnects; the server ends with status 0.
  void disconnect_and_join() {
    ASSERT_EQ(0, Client(client()).disconnect());
    EXPECT_EQ(0, join());
  }

  // Waits for the server thread and answers its exit status.
  intptr_t join() {
    void* rv = nullptr;
    if (running) pthread_join(thread, &rv);
    running = false;
    return reinterpret_cast<intptr_t>(rv);
  }

  std::string log() const { return read_file(home + "/vyrdc_PostgreSQL.log"); }

  ~ThreadServer() {
    if (client_ch) CH_destroy(client_ch);
    if (client_fds[1] >= 0) close(client_fds[1]);
    if (running) {
      // Unblocks a server still waiting on its client.
      if (client_fds[1] >= 0) shutdown(client_fds[1], SHUT_RDWR);
      join();
    }
    if (parent) LO_close(parent);
    if (sys) CH_chanlsys_release(sys);
  }
};

// One server process started by the listener host (HULVO_HOST): parent channels by
// name, an inherited client socket, and the process's exit status.
struct HostServer {
  ScratchHome home_dir;  // first member: removed after the server has ended
  std::string home = home_dir.path;
  std::string dir;
  LO_CHANNEL* to_server = nullptr;    // the server reads this one (argument 8)
  LO_CHANNEL* from_server = nullptr;  // and writes this one (argument 7)
  int client_fds[2] = {-1, -1};
  VYR_CHANNEL* client_ch = nullptr;
  pid_t pid = -1;
  std::string instance = "inst1";    // start argument 1
  std::string nls;                   // start argument 3
  std::string user = "null=user";    // start argument 4
  // Start argument 6: a stop semaphore made here when the case names none, as a
  // listener would (the server opens it and reports when it is missing).
  std::string stop_name;
  sem_t* stop_sem = SEM_FAILED;

  std::string calls() const { return read_file(home + "/calls.log"); }

  // Starts the host with `settings` for the fake back-end; argc 9 unless told otherwise.
  void start(const std::string& settings, StartParams p, int argc = 9) {
    char d[512] = {};
    ASSERT_EQ(0, LO_make_private_dir(d, sizeof d));
    dir = d;
    std::string w = dir + "/from_server", r = dir + "/to_server";
    ASSERT_EQ(0, LO_listen(w.c_str(), &from_server));
    ASSERT_EQ(0, LO_listen(r.c_str(), &to_server));
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, client_fds));
    fcntl(client_fds[1], F_SETFD, FD_CLOEXEC);
    p.kind = 1;
    p.client_socket = client_fds[0];
    p.home = home;
    if (stop_name.empty()) {
      static std::atomic<int> made{0};
      stop_name = "/vyr_test_stop_" + std::to_string(getpid()) + "_" + std::to_string(made++);
      stop_sem = sem_open(stop_name.c_str(), O_CREAT | O_EXCL, 0600, 0);
      ASSERT_NE(SEM_FAILED, stop_sem) << stop_name;
    }

    // The listener's lock file, as the listener makes it before it starts a server (the
    // shared-state manager names it after the service), in a temporary directory of this
    // server's own.
    std::ofstream(dir + "/VYR_10.3_" + instance + "_dezor_shared_mutex").put('\n');

    const std::string host = vyr_test_path(HULVO_HOST);
    std::vector<std::string> args = {host, instance, "opaque", nls, user,
                                     "0_x", stop_name, w, r};
    args.resize(static_cast<size_t>(argc));
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_store = {"VYR_FAKE_BACKEND=" + settings,
                                          "VYR_FAKE_BACKEND_LOG=" + home + "/calls.log", "VYRTMP=" + dir};
    std::vector<char*> env;
    for (auto& e : env_store) env.push_back(e.data());
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "VYR_FAKE_BACKEND", 16) != 0 && std::strncmp(*e, "VYRTMP=", 7) != 0) env.push_back(*e);
    env.push_back(nullptr);
    ASSERT_EQ(0, posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv.data(), env.data()));
    close(client_fds[0]);
    client_fds[0] = -1;
    if (argc != 9) return;
    // A server that never attaches is stopped here: a case going on without its
    // channels would wait on its client socket for ever.
    for (LO_CHANNEL* ch : {from_server, to_server}) {
      int32_t rc = LO_accept(ch, 60000);
      if (rc != 0) {
        kill(pid, SIGKILL);
        wait_exit();
        FAIL() << "the server did not attach its parent channel: " << rc;
      }
    }
    ASSERT_EQ(0, vyr::client::send_start_params(to_server, p));
  }

  StartOutcome outcome() {
    StartOutcome o;
    EXPECT_EQ(0, vyr::client::read_start_outcome(from_server, &o));
    return o;
  }

  Client client() {
    if (!client_ch) {
      client_fds[1] = vyr::client::recorded_client_socket(client_fds[1]);
      EXPECT_EQ(0, CH_create(1, client_fds[1], &client_ch));
      CH_set_client_or_server(client_ch, CH_SIDE_CLIENT);
    }
    return Client(client_ch);
  }

  // The process's exit status, or -1 when it did not exit normally.
  int wait_exit() {
    int st = 0;
    if (pid > 0 && waitpid(pid, &st, 0) == pid) {
      pid = -1;
      return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    return -1;
  }

  ~HostServer() {
    if (client_ch) CH_destroy(client_ch);
    if (client_fds[1] >= 0) close(client_fds[1]);
    if (pid > 0) {
      kill(pid, SIGKILL);
      wait_exit();
    }
    if (to_server) LO_close(to_server);
    if (from_server) LO_close(from_server);
    if (stop_sem != SEM_FAILED) {
      sem_close(stop_sem);
      sem_unlink(stop_name.c_str());
    }
    if (!dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  }
};

inline std::string packed(const char* password) {
  char out[MUB_PACKED_MAX] = {};
  EXPECT_EQ(0, MUB_string_pack(password, 103006, out, sizeof out));
  return out;
}

// A started server that reported ready and greeted its client.
struct ReadyServer : ThreadServer {
  vyr::client::Hello hello;
  explicit ReadyServer(int32_t kind = 5, StartParams p = {}) {
    p.kind = kind;
    start(p);
    StartOutcome o = outcome();
    EXPECT_EQ(0, o.status);
    // A server that did not start sends no greeting: waiting for one would hang the case.
    if (o.status != 0) return;
    Client c(client());
    EXPECT_EQ(0, c.hello(&hello));
  }
  Client cl() { return Client(client()); }
};
