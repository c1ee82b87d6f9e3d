// Getting the client: an inherited socket, an in-process channel, or a port of the
// server's own on which it accepts exactly one client from the expected address.
#include "server/svr_comm.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <vyr/core/errlog.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>

#include "server/svr_parent.h"

namespace {

// Logs the text and hands control to the owner's fail callback, which must not return: the code
// after it is marked unreachable, so a callback that came back would be undefined behaviour.
// Callers therefore need no error path after it.
[[noreturn]] void report_fail(SVR_HANDLE* h, const ParentReport& r, const char* what) {
  MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "%s", what);
  r.fail(r.ctx);
  __builtin_unreachable();
}

void write_user(SVR_HANDLE* h, const ParentReport& r, const VYRWCHAR* user) {
  if (parent_write_nstring(r.parent, user) != 0)
    report_fail(h, r, "Error Writing converted username to Parent\n");
}

// An absent or empty node counts as local too. The same answer drives both the bind address in
// open_listener and the peer test in peer_allowed, so the two must keep agreeing.
bool is_loopback_name(const char* node) {
  return !node || !*node || std::strcmp(node, "localhost") == 0 ||
         std::strcmp(node, "127.0.0.1") == 0 || std::strcmp(node, "::1") == 0;
}

// Whether the peer's address is one of the addresses of the client node the parent named.
bool peer_allowed(const sockaddr_storage& peer, const char* node) {
  // Loopback test for either family. For IPv4 the top byte of the host-order address must be 127,
  // as 0x7F000001 >> 24 gives. Over IPv6 either the loopback address itself or a mapped IPv4
  // address whose thirteenth byte is 127 passes.
  auto is_loop = [&] {
    if (peer.ss_family == AF_INET)
      return (ntohl(reinterpret_cast<const sockaddr_in&>(peer).sin_addr.s_addr) >> 24) == 127;
    const in6_addr& a = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
    return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
  };
  if (is_loopback_name(node)) return is_loop();
  // The family stays unspecified, so the name may resolve to IPv4 and IPv6 addresses, and a match
  // with one of them is enough. A name that does not resolve refuses the peer.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(node, nullptr, &hints, &list) != 0) return false;
  bool ok = false;
  for (addrinfo* ai = list; ai && !ok; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET) {
      in_addr want = reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr;
      if (peer.ss_family == AF_INET) {
        ok = reinterpret_cast<const sockaddr_in&>(peer).sin_addr.s_addr == want.s_addr;
      } else if (peer.ss_family == AF_INET6) {
        // On the dual-stack listener an IPv4 client shows up as a mapped IPv6 address. Its last
        // four bytes, 12 to 15, hold the IPv4 address in network order, which is also how the
        // resolved address is stored, so the bytes compare directly.
        const in6_addr& a = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
        ok = IN6_IS_ADDR_V4MAPPED(&a) && std::memcmp(&a.s6_addr[12], &want, 4) == 0;
      }
    } else if (ai->ai_family == AF_INET6 && peer.ss_family == AF_INET6) {
      ok = std::memcmp(&reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr,
                       &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr, 16) == 0;
    }
  }
  freeaddrinfo(list);
  return ok;
}

// Listening socket: loopback only when the client is local, else any address; IPv6
// first, then IPv4.
int open_listener(SVR_HANDLE* h, const char** failed) {
  bool local = is_loopback_name(h->client_node);
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    // The zeroed address leaves the port at 0, so bind picks a free one; listen_accept reads it
    // back with getsockname.
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = local ? in6addr_loopback : in6addr_any;
    // Switching V6ONLY off lets the any-address socket take IPv4 clients as well. The result is
    // not checked, and a failed bind falls through to the IPv4 socket.
    int off = 0;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    ::close(fd);
  }
  fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *failed = "SOCKET";
    return -1;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(local ? INADDR_LOOPBACK : INADDR_ANY);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    *failed = "BIND";
    // close may change errno, and the caller prints errno as the reason for the bind failure, so
    // the value is kept across the call.
    int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// Binds, listens, reports the port and the user name to the parent, then waits for the one client.
// Failures up to listen are reported to the parent here; later ones only reach the caller, because
// the parent already has its ready report. On success the listener is closed and h->client_socket
// owns the accepted socket.
int32_t listen_accept(SVR_HANDLE* h, const ParentReport& r) {
  const char* failed = nullptr;
  int fd = open_listener(h, &failed);
  if (fd < 0) {
    std::fprintf(stderr, "%s: errno = %d\n", failed, errno);
    parent_report_status(h, r, QO_NET_FAILURE, 0, 0);
    return QO_NET_FAILURE;
  }
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
  int32_t port = bound.ss_family == AF_INET6
                     ? ntohs(reinterpret_cast<sockaddr_in6&>(bound).sin6_port)
                     : ntohs(reinterpret_cast<sockaddr_in&>(bound).sin_port);
  if (listen(fd, 2) != 0) {
    std::fprintf(stderr, "%s: errno = %d\n", "LISTEN", errno);
    ::close(fd);
    parent_report_status(h, r, QO_NET_FAILURE, 0, 0);
    return QO_NET_FAILURE;
  }
  // The socket must already be listening here, since the client may connect as soon as the parent
  // passes the port on.
  parent_report_status(h, r, 0, port, 0);
  write_user(h, r, h->user_name);

  // One client within the time-out; peers from elsewhere are closed and waiting goes on.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(h->accept_timeout);
  for (;;) {
    // The remaining time is worked out afresh on every pass, so signals and refused peers cannot
    // stretch the wait. The cast drops fractions: 0.4 ms left becomes 0 and ends as a time-out.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      ::close(fd);
      return QO_NET_TIMEOUT;
    }
    pollfd p{fd, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::fprintf(stderr, "%s: errno = %d\n", "SELECT", errno);
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Errno = %d\n", errno);
      ::close(fd);
      return QO_NET_FAILURE;
    }
    if (n == 0) continue;
    sockaddr_storage peer{};
    socklen_t plen = sizeof peer;
    int c = accept4(fd, reinterpret_cast<sockaddr*>(&peer), &plen, SOCK_CLOEXEC);
    if (c < 0) {
      // An interrupted call or a client that gave up before being accepted does not end the wait;
      // other accept errors do.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      std::fprintf(stderr, "%s: errno = %d\n", "ACCEPT", errno);
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Errno = %d\n", errno);
      ::close(fd);
      return QO_NET_FAILURE;
    }
    if (!peer_allowed(peer, h->client_node)) {
      ::close(c);
      continue;
    }
    ::close(fd);
    h->client_socket = c;
    return 0;
  }
}

}  // namespace

// Writes a sequence whose length depends on the status: 0 sends status, two ports and the pid;
// QO_PASSWORD_EXPIRES puts the days until expiry after the status; another status is sent alone. A
// failed write does not return to the caller.
void parent_report_status(SVR_HANDLE* h, const ParentReport& r, int32_t status, int32_t port1,
                          int32_t port2) {
  if (parent_write_long(r.parent, status) != 0)
    report_fail(h, r, "Error Writing Status to Parent\n");
  if (status == QO_PASSWORD_EXPIRES && parent_write_long(r.parent, h->expiry_days) != 0)
    report_fail(h, r, "Error Writing password exiration days to Parent\n");
  if (status != 0 && status != QO_PASSWORD_EXPIRES) return;
  if (parent_write_long(r.parent, port1) != 0 || parent_write_long(r.parent, port2) != 0)
    report_fail(h, r, "Error Writing Port ID to Parent\n");
  if (parent_write_long(r.parent, static_cast<int32_t>(getpid())) != 0)
    report_fail(h, r, "Error Writing PID to Parent\n");
}

// Chooses by connection kind. Shared and in-memory kinds have no socket yet and report zero ports,
// an inherited socket reports -1 as its first port, and the remaining kinds listen for the client.
// On success the status report goes out first and the user name follows it.
int32_t client_connect(SVR_HANDLE* h, const ParentReport& r) {
  if (h->conn_kind == SVR_CONN_SHARED || h->conn_kind == SVR_CONN_MEMORY) {
    h->client_socket = -1;
    parent_report_status(h, r, h->password_expiring ? QO_PASSWORD_EXPIRES : 0, 0, 0);
    write_user(h, r, h->user_name);
    return 0;
  }
  if (h->conn_kind == SVR_CONN_INHERITED) {
    int64_t socket = h->client_socket;
    parent_report_status(h, r, 0, -1, 0);
    // An empty user name is sent as the same placeholder that start-up accepts for "no user" in
    // its fourth argument.
    write_user(h, r, h->user_name[0] ? h->user_name : u"null=user");
    h->client_socket = socket;
    // Waits until the listener has handed the socket over and released the mutex.
    if (h->sm_handle && SM_shared_mutex_lock(h->sm_handle) == 0) SM_shared_mutex_unlock(h->sm_handle);
    return 0;
  }
  h->client_socket = -1;  // start parameter 6 names no socket of this kind
  int32_t rc = listen_accept(h, r);
  if (rc != 0 && h->client_socket >= 0) {
    ::close(static_cast<int>(h->client_socket));
    h->client_socket = -1;
  }
  return rc;
}
