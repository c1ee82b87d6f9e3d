// The error log: one line per message, written with a single append so that lines of
// several threads (and of several processes sharing the file) never mix.
#include "vyr/core/errlog.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

#include "vyr/core/env.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

struct VyrErrlog {
  int fd = -1;
  std::mutex mutex;
};

namespace {

std::mutex g_stderr_mutex;

bool write_all(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= size_t(w);
  }
  return true;
}

std::string timestamp() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  gmtime_r(&ts.tv_sec, &t);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, int(ts.tv_nsec / 1000000));
  return buf;
}

// Builds the whole line: timestamp, level, process and thread, message on one line.
std::string make_line(int32_t level, const char* format, va_list args) {
  std::u16string text;
  if (vyr::core::vwformat_append(text, format ? format : "", args) != 0) {
    text = u"(unprintable message: ";
    text += vyr::core::utf8_to_utf16(format ? format : "");
    text += u")";
  }
  std::string msg = vyr::core::utf16_to_utf8(text);
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r' || msg.back() == ' ')) msg.pop_back();
  size_t lead = msg.find_first_not_of("\r\n");
  msg.erase(0, lead == std::string::npos ? msg.size() : lead);
  for (char& c : msg)
    if (c == '\n' || c == '\r') c = ' ';
  std::string line = timestamp();
  line += level == VYR_LOG_ERROR ? " ERROR" : level == VYR_LOG_INFO ? " INFO" : " DIAG";
  line += " [pid " + std::to_string(::getpid()) + " tid " + std::to_string(long(::syscall(SYS_gettid))) + "] ";
  line += msg;
  line += '\n';
  return line;
}

void write_stderr(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_stderr_mutex);
  write_all(STDERR_FILENO, line.data(), line.size());
}

int open_flags(const char* mode) {
  if (!mode || !*mode) return -1;
  bool plus = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | O_APPEND;
    default: return -1;
  }
}

}  // namespace

extern "C" {

void MUB_print_vyrerr(VYR_ERRLOG* log, int32_t level, const char* format, ...) {
  try {
    va_list ap;
    va_start(ap, format);
    std::string line = make_line(level, format, ap);
    va_end(ap);
    if (log && log->fd >= 0) {
      std::lock_guard<std::mutex> lock(log->mutex);
      if (write_all(log->fd, line.data(), line.size())) return;
    }
    write_stderr(line);
  } catch (...) {
    // Printing an error must never become one.
  }
}

void MUB_print_debug(FILE* stream, const char* format, ...) {
  try {
    std::u16string text;
    va_list ap;
    va_start(ap, format);
    int32_t rc = vyr::core::vwformat_append(text, format ? format : "", ap);
    va_end(ap);
    if (rc != 0) return;
    std::string msg = vyr::core::utf16_to_utf8(text);
    FILE* out = stream ? stream : stderr;
    std::fwrite(msg.data(), 1, msg.size(), out);
    std::fflush(out);
  } catch (...) {
  }
}

int32_t MUB_errlog_open_path(const char* path, const char* mode, VYR_ERRLOG** log) {
  if (!path || !log) return QO_INVALID_POINTER;
  *log = nullptr;
  int flags = open_flags(mode);
  if (flags < 0) return QO_INVALID_PARAM_VALUE;
  int fd = ::open(path, flags | O_CLOEXEC, 0640);
  if (fd < 0) return errno ? -errno : QO_FAILURE;
  auto* l = new (std::nothrow) VyrErrlog;
  if (!l) {
    ::close(fd);
    return QO_OUT_OF_MEMORY;
  }
  l->fd = fd;
  *log = l;
  return 0;
}

int32_t MUB_errlog_open_io(const char* file_name, const char* mode, VYR_ERRLOG** log, char* path_out,
                           int32_t path_capacity) {
  if (!file_name || !log) return QO_INVALID_POINTER;
  *log = nullptr;
  // The name comes from an instance or DBMS name: keep it inside the home folder.
  if (!*file_name || std::strchr(file_name, '/') || std::strstr(file_name, "..")) return QO_INVALID_PARAM_VALUE;
  const char* home = MUB_getenv("DIZUVEV");
  if (!home || !*home) return QO_FAILURE;
  std::string path;
  try {
    path = vyr::core::path_join(home, file_name);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
  if (path_out) {
    if (path_capacity <= 0 || path.size() + 1 > size_t(path_capacity)) return QO_ICU_CAPACITY;
    std::memcpy(path_out, path.c_str(), path.size() + 1);
  }
  return MUB_errlog_open_path(path.c_str(), mode, log);
}

void MUB_errlog_close(VYR_ERRLOG* log) {
  if (!log) return;
  if (log->fd >= 0) ::close(log->fd);
  delete log;
}

}  // extern "C"
