// Environment variables, the installation home, paths and the temporary directory.
#include "vyr/core/env.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

std::mutex g_env_mutex;

int32_t copy_text(char* out, int32_t capacity, const std::string& s) {
  if (!out) return QO_INVALID_POINTER;
  if (capacity <= 0 || s.size() + 1 > size_t(capacity)) return QO_ICU_CAPACITY;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return 0;
}

}  // namespace

namespace vyr::core {

std::string path_join(std::string_view a, std::string_view b) {
  while (!b.empty() && b.front() == '/') b.remove_prefix(1);
  if (b.empty()) return std::string(a);
  while (a.size() > 1 && a.back() == '/') a.remove_suffix(1);
  std::string out(a);
  if (!out.empty() && out.back() != '/') out += '/';
  out += b;
  return out;
}

std::string temp_path() {
  for (const char* name : {"VYRTMP", "TMPDIR", "TEMP", "TMP"}) {
    const char* v = std::getenv(name);
    if (v && *v && validate_path(v, 1) == 0) return v;
  }
  return "/tmp";
}

int32_t wait_unit_ms() {
  const char* text = std::getenv("VYR_WAIT_UNIT_MS");
  if (!text || !*text) return 1000;
  const char* end = text + std::strlen(text);
  int32_t ms = -1;
  const auto [at, ec] = std::from_chars(text, end, ms);
  return ec == std::errc() && at == end && ms >= 0 && ms <= 1000 ? ms : 1000;
}

}  // namespace vyr::core

extern "C" {

const char* MUB_getenv(const char* name) {
  if (!name || !*name) return nullptr;
  return std::getenv(name);
}

int32_t MUB_putenvW(const VYRWCHAR* name_value) {
  if (!name_value) return QO_INVALID_POINTER;
  try {
    std::string text = vyr::core::utf16_to_utf8(name_value);
    size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return QO_INVALID_PARAM_VALUE;
    std::string name = text.substr(0, eq);
    std::string value = text.substr(eq + 1);
    std::lock_guard<std::mutex> lock(g_env_mutex);
    int rc = value.empty() ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), value.c_str(), 1);
    return rc == 0 ? 0 : QO_INVALID_PARAM_VALUE;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t MUB_pathcat(char* path, int32_t capacity, const char* part) {
  if (!path || !part) return QO_INVALID_POINTER;
  try {
    return copy_text(path, capacity, vyr::core::path_join(path, part));
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t get_home_path(char* home, int32_t capacity) {
  const char* v = MUB_getenv("DIZUVEV");
  if (!v || !*v) return QO_FAILURE;
  try {
    return copy_text(home, capacity, v);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t validate_path(const char* path, int32_t quiet) {
  const char* reason = nullptr;
  struct stat st {};
  if (!path || !*path) reason = "empty path";
  else if (::stat(path, &st) != 0) reason = "does not exist";
  else if (!S_ISDIR(st.st_mode)) reason = "is not a directory";
  else if (::access(path, W_OK | X_OK) != 0) reason = "is not writable";
  if (!reason) return 0;
  if (!quiet) MUB_print_vyrerr(nullptr, VYR_LOG_DIAG, "Path %s: %s\n", path ? path : "", reason);
  return -1;
}

int32_t validate_pathW(const VYRWCHAR* path, int32_t quiet) {
  if (!path) return validate_path(nullptr, quiet);
  try {
    return validate_path(vyr::core::utf16_to_utf8(path).c_str(), quiet);
  } catch (...) {
    return -1;
  }
}

int32_t MUB_get_temp_path(char* out, int32_t capacity) {
  try {
    return copy_text(out, capacity, vyr::core::temp_path());
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
