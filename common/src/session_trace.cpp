#include "vyr/common/session_trace.h"

#include <cerrno>
#include <cstdlib>

int db_session_trace_level(const char* value) {
  if (!value) return 0;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(value, &end, 10);
  if (end == value || errno != 0 || v < 0) return 1;
  return v > 2 ? 2 : int(v);
}
