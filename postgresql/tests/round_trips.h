// Round trips a call makes on one connection, from libpq's protocol trace: the runs of
// messages the client sends between answers.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <libpq-fe.h>

namespace vyr::pg::testing {

template <typename F>
size_t round_trips(PGconn* conn, F call) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  if (!f) return 0;
  PQtrace(conn, f);
  PQsetTraceFlags(conn, PQTRACE_SUPPRESS_TIMESTAMPS);
  call();
  PQuntrace(conn);
  std::fclose(f);
  size_t runs = 0;
  bool sending = false;
  for (const char* line = buf; line && *line;) {
    const char* end = std::strchr(line, '\n');
    // A line of neither side continues a message whose text holds a line break.
    if (std::strncmp(line, "F\t", 2) == 0) {
      if (!sending) ++runs;
      sending = true;
    } else if (std::strncmp(line, "B\t", 2) == 0) {
      sending = false;
    }
    if (!end) break;
    line = end + 1;
  }
  std::free(buf);
  return runs;
}

}  // namespace vyr::pg::testing
