// The messages between a program and a fork host (`hulvo_host --forks <fd>`): a host
// process that loaded the server library once and forks a server process for each
// session, so a connect pays no program start, library loading or relocation.
//
// Over one SOCK_SEQPACKET socket, one message per datagram:
// - to the host: ForkRequest, then the server's start arguments, each ended by a NUL;
//   the client socket travels as the one descriptor of the message (SCM_RIGHTS);
// - from the host: ForkNotice, `ready` once when it can take requests (its libraries
//   loaded and set up), `started` once for each request (in order), `ended` when a
//   forked server ends (its wait status, as waitpid gives it).
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vyr::client::forks {

struct ForkRequest {
  int32_t client_fd;  // the descriptor number the server is told to use for its client socket
  int32_t argc;
};

enum : int32_t { kStarted = 1, kEnded = 2, kReady = 3 };

struct ForkNotice {
  int32_t kind;
  int32_t pid;     // started: the server's process id, or -errno when fork failed
  int32_t status;  // ended: the wait status
};

// The largest request: the nine start arguments are short texts (paths, names).
constexpr size_t kMaxRequest = 8192;

// Sends one datagram with `fd` attached (none when fd < 0); 0, or -1.
inline int send_with_fd(int sock, const void* data, size_t n, int fd) {
  iovec io{const_cast<void*>(data), n};
  msghdr m{};
  m.msg_iov = &io;
  m.msg_iovlen = 1;
  alignas(cmsghdr) char ctl[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    m.msg_control = ctl;
    m.msg_controllen = sizeof ctl;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  }
  ssize_t w;
  do w = sendmsg(sock, &m, MSG_NOSIGNAL);
  while (w < 0 && errno == EINTR);
  return w == ssize_t(n) ? 0 : -1;
}

// Receives one datagram; its length (0 at the other side's end, -1 on failure) and the
// descriptor it carried in *fd (-1 when none).
inline ssize_t recv_with_fd(int sock, void* data, size_t n, int* fd) {
  iovec io{data, n};
  msghdr m{};
  m.msg_iov = &io;
  m.msg_iovlen = 1;
  alignas(cmsghdr) char ctl[CMSG_SPACE(sizeof(int))] = {};
  m.msg_control = ctl;
  m.msg_controllen = sizeof ctl;
  *fd = -1;
  ssize_t r;
  do r = recvmsg(sock, &m, MSG_CMSG_CLOEXEC);
  while (r < 0 && errno == EINTR);
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); r >= 0 && c; c = CMSG_NXTHDR(&m, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int)))
      std::memcpy(fd, CMSG_DATA(c), sizeof(int));
  return r;
}

}  // namespace vyr::client::forks
