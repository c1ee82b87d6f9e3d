// Feeds one client's bytes to a server connection run on a thread over the fake back-end,
// as a hostile client would send them. The first byte picks the client release the
// session reports before the bytes (none: the bytes report their own), the second the
// connection kind and the state of the fake back-end; the rest goes to the server as it
// stands, and then the client's side closes. Used by the libFuzzer target and by the
// table of inputs it found: whatever the bytes, the server must end, without a crash, a
// hang, a leak or a sanitizer report.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <vyr/chan/channel.h>
#include <vyr/chan/parent.h>
#include <vyr/client/client.h>
#include <vyr/hulvo/hulvo.h>
#include <vyr/request_codes.h>

#include "fake_backend.h"

namespace request_feed {

// Client releases a session may report: none, before 64-bit state ids, before 64-bit
// row ids, and the current one.
constexpr int32_t kReleases[] = {0, 89099, 89311, 103006};

// States of the fake back-end a session may meet: settings as the server tests make them.
struct World {
  const char* name;
  std::vector<std::pair<const char*, const char*>> settings;
};

inline const std::vector<World>& worlds() {
  static const std::vector<World> w = {
      {"plain", {}},
      {"admin", {{"admin", "1"}, {"current_user", "vyr"}}},
      {"read-only", {{"readonly", "1"}}},
      // A registered, layered table of another user.
      {"other's table",
       {{"current_user", "editor1"}, {"registration_id", "5"}, {"registration_owner", "editor2"},
        {"registration_rowid_column", "objectid"}, {"registration_flags", "8"}, {"layer_id", "12"},
        {"layer_owner", "editor2"}, {"layer_table", "parcels"}, {"layer_column", "shape"},
        {"query_columns", "objectid:2,shape:8"}, {"query_rows", "3"}}},
      // The caller's own versioned table, with states and a version.
      {"own versioned table",
       {{"current_user", "editor1"}, {"registration_id", "5"}, {"registration_owner", "editor1"},
        {"registration_rowid_column", "objectid"}, {"registration_flags", "8"}, {"layer_id", "12"},
        {"layer_owner", "editor1"}, {"layer_table", "parcels"}, {"layer_column", "shape"},
        {"query_columns", "objectid:2,shape:8"}, {"query_rows", "3"}, {"default_state", "42"},
        {"state_42", "3"}, {"state_12", "4/0/3"}, {"versions", "editor1.work/12"},
        {"version_status", "1"}}},
      // Automatic locking and row locks.
      {"locking",
       {{"current_user", "editor1"}, {"registration_id", "5"}, {"registration_owner", "editor1"},
        {"row_locking", "1"}, {"stateautolocking", "1"}, {"default_state", "7"}}},
      // The caller's table with a raster column (objectid, img): a raster value of an
      // inserted row reaches its bands and tiles.
      {"own raster column",
       {{"current_user", "editor1"}, {"registration_id", "5"}, {"registration_owner", "editor1"},
        {"registration_rowid_column", "objectid"}, {"column_types", "2,9"},
        {"DB_rastercolumn_get_info_by_id", "0"}, {"DB_raster_def_insert", "0"}, {"DB_raster_get_max_id", "0"},
        {"DB_rasterband_def_insert", "0"}, {"DB_rasterband_get_max_id", "0"}, {"DB_stream_set_rastercolumn_id", "0"}}},
  };
  return w;
}

struct Outcome {
  int32_t start_status = -10;  // the start-up outcome the parent read
  intptr_t server_end = 0;     // the server thread's exit status (kSessionReturned: returned)
  size_t reply_bytes = 0;      // what the server sent its client
  std::vector<uint8_t> reply_head;  // its first bytes (up to kReplyHeadBytes)
};

constexpr size_t kReplyHeadBytes = 4096;

// Thread result when S_hulvo_main returned instead of ending the thread.
constexpr intptr_t kSessionReturned = 1000;

namespace detail {

inline void* run_server(void* p) {
  S_hulvo_main(static_cast<SVR_MAIN_ARGS*>(p));
  return reinterpret_cast<void*>(kSessionReturned);
}

// Sends `data` and reads what comes back until the server closes the socket.
inline size_t exchange(int fd, const uint8_t* data, size_t size, std::vector<uint8_t>* head) {
  size_t sent = 0, got = 0;
  bool write_open = true;
  if (size == 0) {
    shutdown(fd, SHUT_WR);
    write_open = false;
  }
  std::vector<uint8_t> buf(65536);
  for (;;) {
    pollfd p{fd, static_cast<short>(POLLIN | (write_open ? POLLOUT : 0)), 0};
    if (poll(&p, 1, -1) < 0) continue;
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t r = recv(fd, buf.data(), buf.size(), 0);
      if (r <= 0) break;  // the server has ended
      size_t keep = std::min(size_t(r), head->size() < kReplyHeadBytes ? kReplyHeadBytes - head->size() : 0);
      head->insert(head->end(), buf.data(), buf.data() + keep);
      got += size_t(r);
    }
    if (write_open && (p.revents & POLLOUT)) {
      ssize_t w = send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (w > 0) sent += size_t(w);
      if (w < 0 && errno != EAGAIN && errno != EINTR) sent = size;
      if (sent == size) {
        shutdown(fd, SHUT_WR);
        write_open = false;
      }
    }
  }
  return got;
}

}  // namespace detail

// Runs one session over `data`; `home` is the server's home folder (its error log goes
// there and is removed first).
// `extra`: settings of the fake back-end made after the world's.
inline Outcome feed(const uint8_t* data, size_t size, const std::string& home,
                    const std::vector<std::pair<const char*, const char*>>& extra = {}) {
  Outcome out;
  uint8_t release_pick = size > 0 ? data[0] : 0;
  uint8_t setup = size > 1 ? data[1] : 0;
  const uint8_t* rest = data + (size > 2 ? 2 : size);
  size_t rest_size = size > 2 ? size - 2 : 0;
  int32_t release = kReleases[release_pick % (sizeof kReleases / sizeof kReleases[0])];
  bool shared_kind = setup & 1;
  const World& world = worlds()[(setup >> 1) % worlds().size()];

  std::error_code ignored;
  for (const auto& e : std::filesystem::directory_iterator(home, ignored))
    std::filesystem::remove_all(e.path(), ignored);
  fake_be_reset();
  fake_be_set("temp", home.c_str());
  for (const auto& [name, value] : world.settings) fake_be_set(name, value);
  for (const auto& [name, value] : extra) fake_be_set(name, value);

  int parent_fds[2], client_fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, parent_fds) != 0) return out;
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, client_fds) != 0) {
    close(parent_fds[0]);
    close(parent_fds[1]);
    return out;
  }
  std::string fd = std::to_string(parent_fds[0]);
  std::string shared = shared_kind ? std::to_string(client_fds[0]) + "_shm" : "0_x";
  std::vector<std::string> args = {"hulvo", "null=instance", "opaque", "", "null=user",
                                   shared, HULVO_THREADED_MARKER, fd, fd};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  SVR_MAIN_ARGS main_args{9, argv.data(), nullptr};
  pthread_t thread;
  if (pthread_create(&thread, nullptr, detail::run_server, &main_args) != 0) return out;

  LO_CHANNEL* parent = nullptr;
  if (LO_open_handle(parent_fds[1], &parent) == 0) {
    vyr::client::StartParams p;
    p.kind = shared_kind ? 4 : 1;
    if (!shared_kind) p.client_socket = client_fds[0];
    p.home = home;
    vyr::client::StartOutcome o;
    if (vyr::client::send_start_params(parent, p) == 0 && vyr::client::read_start_outcome(parent, &o) == 0)
      out.start_status = o.status;
  }
  if (out.start_status == 0) {
    VYR_CHANNEL* ch = nullptr;
    if (release != 0 && CH_create(1, client_fds[1], &ch) == 0) {
      CH_set_client_or_server(ch, CH_SIDE_CLIENT);
      CH_write_command(ch, SVR_REQ_CLIENT_RELEASE_SET);
      CH_write_long(ch, release);
      CH_flush(ch);
      CH_destroy(ch);
    }
    out.reply_bytes = detail::exchange(client_fds[1], rest, rest_size, &out.reply_head);
  } else {
    // The server did not come up: it ends without its client.
    shutdown(client_fds[1], SHUT_RDWR);
  }
  void* rv = nullptr;
  pthread_join(thread, &rv);
  out.server_end = reinterpret_cast<intptr_t>(rv);
  if (parent) LO_close(parent);
  close(parent_fds[1]);
  close(client_fds[1]);
  // The server closes the descriptors it was given as it ends, unless it ended before
  // it took them; nothing else opened one since.
  for (int given : {parent_fds[0], client_fds[0]})
    if (fcntl(given, F_GETFD) != -1) close(given);
  return out;
}

}  // namespace request_feed
