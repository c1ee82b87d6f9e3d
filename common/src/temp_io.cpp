// Temporary files: created with mkstemp (exclusive, mode 0600) so that no other user can
// pre-place a link under the name or read what is spooled.
#include <vyr/common/temp_io.h>

#include <vyr/errors.h>

#include <unicode/ustring.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t kMaxDir = 1023;

std::mutex g_mutex;
std::string g_directory;
int32_t* g_error_number = nullptr;

void store_error(int err) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_error_number) *g_error_number = err;
}

}  // namespace

extern "C" {

VYR_EXPORT int32_t initialize_temporary_files(const VYRWCHAR* directory, int32_t* error_number) {
  char dir[kMaxDir + 1];
  int32_t len = 0;
  UErrorCode st = U_ZERO_ERROR;
  if (directory)
    u_strToUTF8(dir, sizeof dir, &len, reinterpret_cast<const UChar*>(directory), -1, &st);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_error_number = error_number;
  if (!directory || U_FAILURE(st) || st == U_STRING_NOT_TERMINATED_WARNING || len == 0) {
    return QO_TEMP_FILE_ERROR;
  }
  g_directory.assign(dir, len);
  return 0;
}

VYR_EXPORT int32_t open_temporary_file(char** path, int32_t* descriptor) {
  if (path) *path = nullptr;
  if (descriptor) *descriptor = -1;
  if (!path || !descriptor) return QO_INVALID_POINTER;
  std::string name;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    name = g_directory;
  }
  if (name.empty()) {
    store_error(EINVAL);
    return QO_TEMP_FILE_ERROR;
  }
  if (name.back() != '/') name += '/';
  name += "vyrXXXXXX";
  char* buf = strdup(name.c_str());
  if (!buf) {
    store_error(ENOMEM);
    return QO_TEMP_FILE_ERROR;
  }
  int fd = mkostemp(buf, O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    store_error(err);
    char text[256];
    std::fprintf(stderr, "OPEN: %s\n", strerror_r(err, text, sizeof text));
    std::free(buf);
    return QO_TEMP_FILE_ERROR;
  }
  *path = buf;
  *descriptor = fd;
  return 0;
}

VYR_EXPORT void cleanup_temporary_file(char* path, int32_t descriptor) {
  if (descriptor >= 0) close(descriptor);
  if (path) {
    unlink(path);
    std::free(path);
  }
}

}  // extern "C"
