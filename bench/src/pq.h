// The small libpq helpers the raw PostgreSQL sides share (peer.cpp, floor.cpp).
#pragma once

#include <arpa/inet.h>
#include <libpq-fe.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench.h"

namespace vyrbench {

using Clock = std::chrono::steady_clock;
inline double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Conn {
  PGconn* c;
  explicit Conn(const std::string& info) : c(PQconnectdb(info.c_str())) {}
  ~Conn() { PQfinish(c); }
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  bool ok() const { return PQstatus(c) == CONNECTION_OK; }
  std::string error() const { return PQerrorMessage(c); }
};

// A command's or a query's answer, or a pipeline's sync.
inline bool good(PGresult* r) {
  const ExecStatusType s = PQresultStatus(r);
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_PIPELINE_SYNC;
}

// Runs a command; "" or the error.
inline std::string run(PGconn* c, const std::string& sql) {
  PGresult* r = PQexec(c, sql.c_str());
  std::string e = good(r) ? "" : PQresultErrorMessage(r);
  PQclear(r);
  return e;
}

inline void put16(std::string* b, uint16_t v) {
  v = htons(v);
  b->append(reinterpret_cast<const char*>(&v), 2);
}
inline void put32(std::string* b, uint32_t v) {
  v = htonl(v);
  b->append(reinterpret_cast<const char*>(&v), 4);
}

// Binary COPY data: its header, then per row (objectid, shape as EWKB).
inline void copy_header(std::string* b) {
  b->append("PGCOPY\n\377\r\n\0", 11);
  put32(b, 0);
  put32(b, 0);
}
inline void copy_row(std::string* b, const Row& r, bool polygon) {
  const std::vector<uint8_t> g = ewkb(r, polygon);
  put16(b, 2);
  put32(b, 4);
  put32(b, uint32_t(r.id));
  put32(b, uint32_t(g.size()));
  b->append(reinterpret_cast<const char*>(g.data()), g.size());
}

}  // namespace vyrbench
