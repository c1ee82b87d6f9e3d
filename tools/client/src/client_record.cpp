#include <vyr/client/record.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace vyr::client {

namespace {

bool send_all(int fd, const char* data, ssize_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, data, static_cast<size_t>(n), MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= w;
  }
  return true;
}

// Passes bytes both ways until both sides have ended; each end of a direction is passed
// on as a half close, so the server still sees its client leave.
void relay(int client, int server, FILE* out) {
  bool open[2] = {true, true};  // client to server, server to client
  char buf[65536];
  while (open[0] || open[1]) {
    pollfd p[2] = {{client, static_cast<short>(open[0] ? POLLIN : 0), 0},
                   {server, static_cast<short>(open[1] ? POLLIN : 0), 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int d = 0; d < 2; ++d) {
      if (!open[d] || !(p[d].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      int from = d == 0 ? client : server, to = d == 0 ? server : client;
      ssize_t r = ::recv(from, buf, sizeof buf, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r > 0 && send_all(to, buf, r)) {
        if (d == 0) std::fwrite(buf, 1, static_cast<size_t>(r), out);
        continue;
      }
      ::shutdown(to, SHUT_WR);
      open[d] = false;
    }
  }
  std::fclose(out);
  ::close(client);
  ::close(server);
}

}  // namespace

int recorded_client_socket(int fd) {
  const char* dir = std::getenv("VYR_CLIENT_RECORD");
  if (!dir || !*dir) return fd;
  static std::atomic<int> sessions{0};
  std::string path = std::string(dir) + "/" + std::to_string(getpid()) + "-" + std::to_string(sessions++) + ".bin";
  FILE* out = std::fopen(path.c_str(), "wb");
  int pair[2];
  // Close-on-exec: a server process spawned later must not hold the relay's ends.
  if (!out || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    if (out) std::fclose(out);
    return fd;
  }
  std::thread(relay, pair[1], fd, out).detach();
  return pair[0];
}

}  // namespace vyr::client
