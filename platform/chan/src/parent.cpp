// Parent channel over private Unix-domain sockets.
#include <vyr/chan/parent.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <vyr/chan/channel.h>
#include <vyr/errors.h>

#include "channel_impl.h"

using namespace vyr::chan;

struct LO_CHANNEL {
  int fd = -1;
  bool listening = false;
  std::string path;  // socket file a listener removes at close
  VYR_CHANNEL* ch = nullptr;
};

namespace {

// The directory holding a socket must be ours and closed to everyone else.
bool dir_is_private(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  struct stat st;
  return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

bool make_addr(const char* path, sockaddr_un& a) {
  std::memset(&a, 0, sizeof a);
  a.sun_family = AF_UNIX;
  size_t n = std::strlen(path);
  if (n == 0 || n >= sizeof a.sun_path) return false;
  std::memcpy(a.sun_path, path, n);
  return true;
}

bool peer_is_same_user(int fd) {
  struct ucred cred;
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid();
}

int32_t attach(LO_CHANNEL* lo) {
  VYR_CHANNEL* ch = nullptr;
  int32_t rc = CH_create(CH_KIND_SHARED, lo->fd, &ch);
  if (rc) return rc;
  ch->scrub = true;
  lo->ch = ch;
  return 0;
}

int32_t connect_one(const char* name, LO_CHANNEL** out) {
  *out = nullptr;
  if (!name || !dir_is_private(name)) return QO_SECURITY_DESCRIPTOR;
  sockaddr_un a;
  if (!make_addr(name, a)) return QO_NET_FAILURE;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return QO_NET_FAILURE;
  int r;
  do r = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  while (r != 0 && errno == EINTR);
  if (r != 0) {
    close(fd);
    return QO_NET_FAILURE;
  }
  if (!peer_is_same_user(fd)) {
    close(fd);
    return QO_INVALID_USER;
  }
  LO_CHANNEL* lo = new (std::nothrow) LO_CHANNEL;
  if (!lo) {
    close(fd);
    return QO_CORE_OUT_OF_MEMORY;
  }
  lo->fd = fd;
  int32_t rc = attach(lo);
  if (rc) {
    LO_close(lo);
    return rc;
  }
  *out = lo;
  return 0;
}

bool ready(LO_CHANNEL* lo) { return lo && lo->ch && !lo->listening; }

// Values go out at once: the parent waits for each of them.
int32_t sent(LO_CHANNEL* lo, int32_t rc) { return rc ? rc : CH_flush(lo->ch); }

}  // namespace

extern "C" {

int32_t LO_make_private_dir(char* dir, int32_t cap) {
  if (!dir || cap <= 0) return QO_INVALID_PARAM_VALUE;
  const char* base = nullptr;
  for (const char* v : {"VYRTMP", "TMPDIR", "TEMP", "TMP"})
    if ((base = std::getenv(v)) && *base) break;
  if (!base || !*base) base = "/tmp";
  std::string tmpl = std::string(base) + "/vyrlo.XXXXXX";
  if (tmpl.size() + 1 > size_t(cap)) return QO_INVALID_PARAM_VALUE;
  std::memcpy(dir, tmpl.c_str(), tmpl.size() + 1);
  if (!mkdtemp(dir)) {  // mkdtemp makes it 0700
    dir[0] = 0;
    return QO_TEMP_FILE_ERROR;
  }
  return 0;
}

int32_t LO_listen(const char* path, LO_CHANNEL** out) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  if (!path || !dir_is_private(path)) return QO_SECURITY_DESCRIPTOR;
  sockaddr_un a;
  if (!make_addr(path, a)) return QO_NET_FAILURE;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return QO_NET_FAILURE;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return QO_NET_FAILURE;
  }
  LO_CHANNEL* lo = new (std::nothrow) LO_CHANNEL;
  if (!lo) {
    close(fd);
    unlink(path);
    return QO_CORE_OUT_OF_MEMORY;
  }
  lo->fd = fd;
  lo->listening = true;
  lo->path = path;
  *out = lo;
  return 0;
}

int32_t LO_accept(LO_CHANNEL* lo, int32_t timeout_ms) {
  if (!lo || !lo->listening) return QO_NET_FAILURE;
  struct pollfd p = {lo->fd, POLLIN, 0};
  int r;
  do r = poll(&p, 1, timeout_ms);
  while (r < 0 && errno == EINTR);
  if (r == 0) return QO_NET_TIMEOUT;
  if (r < 0) return QO_NET_FAILURE;
  int fd = accept4(lo->fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return QO_NET_FAILURE;
  if (!peer_is_same_user(fd)) {
    close(fd);
    return QO_INVALID_USER;
  }
  close(lo->fd);
  lo->fd = fd;
  lo->listening = false;
  // One server per channel: the name is not needed once connected.
  unlink(lo->path.c_str());
  lo->path.clear();
  return attach(lo);
}

int32_t LO_open_client(const char* write_name, const char* read_name, LO_CHANNEL** write_ch,
                       LO_CHANNEL** read_ch) {
  if (!write_ch || !read_ch) return QO_INVALID_POINTER;
  *write_ch = *read_ch = nullptr;
  LO_CHANNEL* w = nullptr;
  LO_CHANNEL* r = nullptr;
  int32_t rc = connect_one(write_name, &w);
  if (rc == 0) rc = connect_one(read_name, &r);
  if (rc) {
    LO_close(w);
    return rc;
  }
  *write_ch = w;
  *read_ch = r;
  return 0;
}

int32_t LO_open_handle(int64_t handle, LO_CHANNEL** out) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  if (handle < 0 || handle > INT32_MAX) return QO_NET_FAILURE;
  LO_CHANNEL* lo = new (std::nothrow) LO_CHANNEL;
  if (!lo) return QO_CORE_OUT_OF_MEMORY;
  lo->fd = int(handle);
  int32_t rc = attach(lo);
  if (rc) {
    lo->fd = -1;  // not ours when refused
    LO_close(lo);
    return rc;
  }
  *out = lo;
  return 0;
}

void LO_close(LO_CHANNEL* lo) {
  if (!lo) return;
  if (lo->ch) {
    lo->ch->scrub_read_buffer();
    CH_destroy(lo->ch);
  }
  if (lo->fd >= 0) close(lo->fd);
  if (!lo->path.empty()) unlink(lo->path.c_str());
  delete lo;
}

int32_t LO_read_long(LO_CHANNEL* lo, int32_t* v) {
  return ready(lo) ? CH_read_long(lo->ch, v) : QO_NET_FAILURE;
}

int32_t LO_write_long(LO_CHANNEL* lo, int32_t v) {
  return ready(lo) ? sent(lo, CH_write_long(lo->ch, v)) : QO_NET_FAILURE;
}

int32_t LO_read_string(LO_CHANNEL* lo, char* buf, int32_t bound) {
  if (!ready(lo)) return QO_NET_FAILURE;
  int32_t rc = CH_read_string(lo->ch, buf, bound);
  lo->ch->scrub_read_buffer();  // a password may have passed through it
  return rc;
}

int32_t LO_write_string(LO_CHANNEL* lo, const char* s) {
  return ready(lo) ? sent(lo, CH_write_string(lo->ch, s)) : QO_NET_FAILURE;
}

int32_t LO_read_nstring(LO_CHANNEL* lo, VYRWCHAR* buf, int32_t bound) {
  if (!ready(lo)) return QO_NET_FAILURE;
  int32_t rc = CH_read_safe_string(lo->ch, buf, bound);
  lo->ch->scrub_read_buffer();
  return rc;
}

int32_t LO_write_nstring(LO_CHANNEL* lo, const VYRWCHAR* s) {
  return ready(lo) ? sent(lo, CH_write_nstring(lo->ch, s)) : QO_NET_FAILURE;
}

}  // extern "C"
