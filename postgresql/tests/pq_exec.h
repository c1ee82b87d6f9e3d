// One text on a connection of its own (libpq only, usable by any test).
#pragma once

#include <string>

#include <libpq-fe.h>

namespace vyr::pg::testing {

// Runs the text on a new connection made from `conninfo` (the PG* variables fill what it
// leaves out): the first value of the first row, "" when there is none, or the error
// text prefixed with "ERROR:".
inline std::string pq_exec(const std::string& conninfo, const std::string& sql) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  std::string out;
  if (PQstatus(c) != CONNECTION_OK) {
    out = std::string("ERROR:") + PQerrorMessage(c);
  } else {
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) == PGRES_FATAL_ERROR) out = std::string("ERROR:") + PQresultErrorMessage(r);
    else if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
    PQclear(r);
  }
  PQfinish(c);
  return out;
}

}  // namespace vyr::pg::testing
