// Round trips a call makes on one connection, from libpq's protocol trace: the runs of
// messages the client sends between answers, each run's lines as the trace gives them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <libpq-fe.h>

namespace vyr::pg::testing {

// The runs of a trace libpq wrote without timestamps.
inline std::vector<std::string> runs_in(const char* trace) {
  std::vector<std::string> runs;
  bool sending = false;
  for (const char* line = trace; line && *line;) {
    const char* end = std::strchr(line, '\n');
    const std::string text(line, end ? size_t(end - line) : std::strlen(line));
    // A line of neither side continues a message whose text holds a line break.
    if (text.rfind("F\t", 0) == 0) {
      if (!sending) runs.emplace_back();
      sending = true;
    } else if (text.rfind("B\t", 0) == 0) {
      sending = false;
    }
    if (sending) runs.back() += text + "\n";
    if (!end) break;
    line = end + 1;
  }
  return runs;
}

template <typename F>
std::vector<std::string> sent_runs(PGconn* conn, F call) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  if (!f) return {};
  PQtrace(conn, f);
  PQsetTraceFlags(conn, PQTRACE_SUPPRESS_TIMESTAMPS);
  call();
  PQuntrace(conn);
  std::fclose(f);
  std::vector<std::string> runs = runs_in(buf);
  std::free(buf);
  return runs;
}

template <typename F>
size_t round_trips(PGconn* conn, F call) {
  return sent_runs(conn, call).size();
}

// The Syncs a call sends on one connection: the extended-protocol round trips it waits
// on (a simple query sends none).
template <typename F>
size_t syncs_sent(PGconn* conn, F call) {
  size_t syncs = 0;
  for (const std::string& run : sent_runs(conn, call))
    for (size_t at = run.find("\tSync"); at != std::string::npos; at = run.find("\tSync", at + 1)) ++syncs;
  return syncs;
}

}  // namespace vyr::pg::testing
