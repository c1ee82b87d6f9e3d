// Floors: the least a side that keeps the engine's rules sends to PostgreSQL, through raw
// libpq, with no server and no client of the engine in between. Each floor is timed in
// turns with the peer of the goal it bounds; a floor below its goal shows the goal out of
// reach, one above it shows the gap as the engine's own work. docs/benchmarks.md says
// what each statement is for.
#include <arpa/inet.h>
#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <unistd.h>

#include "bench.h"
#include "pq.h"

namespace vyrbench {
namespace {

// The answers of a pipeline up to its sync, each handed to `each` (which says what is wrong
// with it, "" for nothing); "" or the first error.
std::string drain_each(PGconn* c, const std::function<std::string(PGresult*)>& each) {
  std::string e;
  for (;;) {
    PGresult* r = PQgetResult(c);
    if (!r) {  // between two statements' answers, or the connection is gone
      if (PQstatus(c) != CONNECTION_OK) return e.empty() ? std::string(PQerrorMessage(c)) : e;
      continue;
    }
    const ExecStatusType s = PQresultStatus(r);
    if (e.empty()) e = good(r) ? each(r) : PQresultErrorMessage(r);
    PQclear(r);
    if (s == PGRES_PIPELINE_SYNC) return e;
  }
}

// Every answer of a pipeline up to its sync; "" or the first error.
std::string drain(PGconn* c) {
  return drain_each(c, [](PGresult*) { return std::string(); });
}

// Rows [from, to) as one binary COPY whose data goes a batch at a time: each batch is
// flushed to the database as it is made, and an error the database sent meanwhile (a
// failing row ends the COPY at once) is seen by the next batch's send, as the engine
// answers a failing row with the call after its batch.
// `before`: statements that go in the same round trip ahead of the COPY.
std::string copy_rows(PGconn* c, const std::string& before, const std::string& table, const std::vector<Row>& rows,
                      size_t from, size_t to, int batch, bool polygons) {
  PGresult* r = PQexec(c, (before + "COPY " + table + " (objectid, shape) FROM STDIN WITH (FORMAT binary)").c_str());
  const bool in = PQresultStatus(r) == PGRES_COPY_IN;
  std::string e = in ? "" : PQresultErrorMessage(r);
  PQclear(r);
  if (!in) return e;
  std::string buf;
  copy_header(&buf);
  bool sent = true;
  for (size_t i = from; i < to && sent; ++i) {
    copy_row(&buf, rows[i], polygons);
    if ((i + 1 - from) % size_t(batch) == 0 || i + 1 == to) {
      if (i + 1 == to) put16(&buf, 0xFFFF);
      sent = PQconsumeInput(c) == 1 && PQputCopyData(c, buf.data(), int(buf.size())) == 1 && PQflush(c) == 0;
      buf.clear();
    }
  }
  if (sent) sent = PQputCopyEnd(c, nullptr) == 1;
  if (!sent) e = PQerrorMessage(c);
  while ((r = PQgetResult(c))) {
    if (!good(r) && PQresultStatus(r) != PGRES_COPY_IN) e = PQresultErrorMessage(r);
    PQclear(r);
  }
  return e;
}

// The batches' COPYs up to the next commit in one statement, each under a savepoint of
// its own (the one before released in the same statement), so the database goes from one
// batch's COPY to the next without waiting for the client; "" or the error.
std::string copy_span_start(PGconn* c, size_t batches, const std::string& table) {
  const std::string copy =
      "SAVEPOINT floor_batch; COPY " + table + " (objectid, shape) FROM STDIN WITH (FORMAT binary)";
  std::string sql = copy;
  for (size_t i = 1; i < batches; ++i) sql += "; RELEASE SAVEPOINT floor_batch; " + copy;
  return PQsendQuery(c, sql.c_str()) == 1 ? "" : PQerrorMessage(c);
}

// The span's next batch: the answers before its COPY read (the batch before's among them)
// until the COPY is open, then its rows and their end; "" or the first error.
std::string copy_span_batch(PGconn* c, const std::string& data) {
  std::string e;
  bool in = false;
  while (PGresult* r = PQgetResult(c)) {
    if (PQresultStatus(r) == PGRES_COPY_IN) in = true;
    else if (e.empty() && !good(r)) e = PQresultErrorMessage(r);
    PQclear(r);
    if (in) break;
  }
  if (!in) return e.empty() ? "no COPY" : e;
  if (PQputCopyData(c, data.data(), int(data.size())) != 1 || PQputCopyEnd(c, nullptr) != 1 || PQflush(c) != 0)
    return PQerrorMessage(c);
  return "";
}

// The answer of the COPY sent last: "" or its error.
std::string copy_batch_answer(PGconn* c) {
  std::string e;
  while (PGresult* r = PQgetResult(c)) {
    if (e.empty() && !good(r)) e = PQresultErrorMessage(r);
    PQclear(r);
  }
  return e;
}

// The rows (objectid, EWKB) of a binary result into a checksum; the result is cleared.
Side sum_rows(PGresult* r, Clock::time_point t) {
  Side s;
  if (PQresultStatus(r) != PGRES_TUPLES_OK) {
    s.why = PQresultErrorMessage(r);
    PQclear(r);
    return s;
  }
  std::vector<double> xy;
  for (int i = 0, n = PQntuples(r); i < n && s.why.empty(); ++i) {
    uint32_t id;
    std::memcpy(&id, PQgetvalue(r, i, 0), 4);
    if (!from_ewkb(reinterpret_cast<const uint8_t*>(PQgetvalue(r, i, 1)), size_t(PQgetlength(r, i, 1)), &xy))
      s.why = "a shape that is neither a point nor a ring";
    s.sum.add(int64_t(ntohl(id)), xy);
  }
  PQclear(r);
  s.seconds = since(t);
  s.rows = s.sum.count;
  s.ran = s.why.empty();
  return s;
}

// Rows of a one-statement read with binary results.
Side read_rows(PGconn* c, const std::string& sql, const std::vector<std::string>& params, Clock::time_point t) {
  std::vector<const char*> values;
  for (const std::string& p : params) values.push_back(p.c_str());
  return sum_rows(PQexecParams(c, sql.c_str(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 1), t);
}

// The same read through a cursor, all of it in one round trip: BEGIN, the DECLARE, one
// FETCH of every row and the COMMIT in one pipeline.
Side read_rows_by_cursor(PGconn* c, const std::string& sql, const std::vector<std::string>& params,
                         Clock::time_point t) {
  Side s;
  std::vector<const char*> values;
  for (const std::string& p : params) values.push_back(p.c_str());
  const std::string declare = "DECLARE vyrfloor_c BINARY CURSOR FOR " + sql;
  auto send = [&](const char* text, int n, const char* const* v) {
    return PQsendQueryParams(c, text, n, nullptr, v, nullptr, nullptr, 1) == 1;
  };
  if (PQenterPipelineMode(c) != 1 || !send("BEGIN", 0, nullptr) ||
      !send(declare.c_str(), int(values.size()), values.data()) || !send("FETCH FORWARD ALL FROM vyrfloor_c", 0, nullptr) ||
      !send("COMMIT", 0, nullptr) || PQpipelineSync(c) != 1)
    return s.why = PQerrorMessage(c), s;
  PGresult* rows = nullptr;
  std::string e;
  for (;;) {
    PGresult* r = PQgetResult(c);
    if (!r) {
      if (PQstatus(c) != CONNECTION_OK) return s.why = PQerrorMessage(c), s;
      continue;
    }
    const ExecStatusType st = PQresultStatus(r);
    if (e.empty() && !good(r)) e = PQresultErrorMessage(r);
    if (st == PGRES_TUPLES_OK && !rows) rows = r;
    else PQclear(r);
    if (st == PGRES_PIPELINE_SYNC) break;
  }
  PQexitPipelineMode(c);
  if (!e.empty() || !rows) {
    if (rows) PQclear(rows);
    return s.why = e.empty() ? "no rows answered" : e, s;
  }
  return sum_rows(rows, t);
}

// The query box as the engine's client sends it: a ring's EWKB, as bytea's text form.
std::string box_ewkb() {
  Row box;
  box.xy = {kPlaneMin, kPlaneMin, kPlaneMin, kBoxMax, kBoxMax, kBoxMax, kBoxMax, kPlaneMin, kPlaneMin, kPlaneMin};
  static const char hex[] = "0123456789abcdef";
  std::string t = "\\x";
  for (uint8_t b : ewkb(box, true)) t += hex[b >> 4], t += hex[b & 15];
  return t;
}

// The engine's select list and box filter over a table or a versioned view of it, the box
// in the column's srid.
std::string box_read(const std::string& from, const std::string& shape, const std::string& srid, int box_param) {
  return "SELECT objectid, public.st_asewkb(public.ST_setSRID(" + shape + ",0)) AS shape FROM " + from + " WHERE " +
         shape + " OPERATOR(public.&&) public.ST_setSRID(public.ST_GeomFromEWKB($" + std::to_string(box_param) +
         "), " + srid + ")";
}

// The layer's srid, which the catalogue facts a query starts from hold; "" when unknown.
std::string srid_of(PGconn* c, const std::string& table, Side* s) {
  PGresult* r = PQexec(c, ("SELECT ST_SRID(shape) FROM " + table + " LIMIT 1").c_str());
  std::string srid;
  if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) srid = PQgetvalue(r, 0, 0);
  else s->why = PQresultStatus(r) == PGRES_TUPLES_OK ? "no rows in " + table : PQresultErrorMessage(r);
  PQclear(r);
  return srid;
}

}  // namespace

Side floor_load(const std::string& conninfo, const std::string& table, const std::vector<Row>& rows, bool polygons,
                int batch, int64_t commit_every, bool copy_per_batch) {
  Side s;
  Conn c(conninfo);
  // The session's bookkeeping connection, open before the load as the engine's is.
  const bool interval = copy_per_batch && commit_every > 0;
  std::unique_ptr<Conn> second_conn(interval ? new Conn(conninfo) : nullptr);
  if (!c.ok() || (second_conn && !second_conn->ok())) {
    s.why = c.ok() ? second_conn->error() : c.error();
    return s;
  }
  if (second_conn) {
    s.why = run(second_conn->c, "BEGIN");
    if (!s.why.empty()) return s;
  }
  const auto t = Clock::now();
  // The shot's time and rows, with its error if a step failed.
  auto finish = [&](const std::string& error) {
    s.seconds = since(t);
    s.rows = int64_t(rows.size());
    s.ran = error.empty();
    s.why = error;
    return s;
  };
  // The user's transaction; the first 100 rows one savepoint, execution and release each
  // (a failing one among them is undone alone), all on their way at once.
  std::string e = run(c.c, "BEGIN");
  const std::string insert = "INSERT INTO " + table + " (objectid, shape) VALUES ($1, $2)";
  if (e.empty()) {
    PGresult* r = PQprepare(c.c, "floor_insert", insert.c_str(), 2, nullptr);
    if (!good(r)) e = PQresultErrorMessage(r);
    PQclear(r);
  }
  const size_t first = std::min<size_t>(100, rows.size());
  if (e.empty() && PQenterPipelineMode(c.c) != 1) e = c.error();
  if (e.empty()) {
    for (size_t i = 0; i < first; ++i) {
      const std::string id = [&] {
        std::string b;
        put32(&b, uint32_t(rows[i].id));
        return b;
      }();
      const std::vector<uint8_t> g = ewkb(rows[i], polygons);
      const char* values[] = {id.data(), reinterpret_cast<const char*>(g.data())};
      const int lengths[] = {4, int(g.size())}, formats[] = {1, 1};
      PQsendQueryParams(c.c, "SAVEPOINT floor_row", 0, nullptr, nullptr, nullptr, nullptr, 0);
      PQsendQueryPrepared(c.c, "floor_insert", 2, values, lengths, formats, 0);
      PQsendQueryParams(c.c, "RELEASE SAVEPOINT floor_row", 0, nullptr, nullptr, nullptr, nullptr, 0);
    }
    PQpipelineSync(c.c);
    e = drain(c.c);
    if (PQexitPipelineMode(c.c) != 1 && e.empty()) e = c.error();
  }
  // Then the rest in batches (a failing row takes the transaction back and is answered
  // by the batch after it), as one COPY up to each commit, a commit every `commit_every`
  // rows (0: once, at the end) in the round trip of the next COPY's start.
  if (copy_per_batch) {
    // A COPY per batch under its own savepoint, the COPYs up to the next commit (at most
    // 16) started by one statement; each batch made while the database inserts the one
    // before, whose answer is read before the batch goes. A commit every
    // `commit_every` rows (0: once, at the end): once its last batch is in, the primary's
    // `COMMIT; BEGIN` (which ends the savepoint too), its answer the answer of the call
    // that commits; then the bookkeeping connection's, sent without waiting (it holds
    // nothing) and read before its next one.
    PGconn* second = interval ? second_conn->c : nullptr;
    constexpr size_t kMostBatches = 16;
    bool sent = false, second_out = false;
    size_t left_in_span = 0;
    int64_t since_commit = int64_t(first);
    auto commit_second = [&] {
      if (second_out && e.empty()) e = copy_batch_answer(second);
      if (e.empty() && PQsendQuery(second, "COMMIT; BEGIN") != 1) e = PQerrorMessage(second);
      second_out = e.empty();
    };
    for (size_t at = first; e.empty() && at < rows.size();) {
      size_t to = std::min(rows.size(), at + size_t(batch));
      if (commit_every > 0) to = std::min(to, at + size_t(commit_every - since_commit));
      std::string data;
      copy_header(&data);
      for (size_t i = at; i < to; ++i) copy_row(&data, rows[i], polygons);
      if (left_in_span == 0) {
        if (sent) e = copy_batch_answer(c.c);
        const size_t until = commit_every > 0 ? std::min(rows.size(), at + size_t(commit_every - since_commit))
                                              : rows.size();
        left_in_span = std::min(kMostBatches, (until - at + size_t(batch) - 1) / size_t(batch));
        if (e.empty()) e = copy_span_start(c.c, left_in_span, table);
      }
      if (e.empty()) e = copy_span_batch(c.c, data);
      sent = true;
      --left_in_span;
      since_commit += int64_t(to - at);
      at = to;
      if (e.empty() && commit_every > 0 && since_commit >= commit_every) {
        e = copy_batch_answer(c.c);
        if (e.empty()) e = run(c.c, "COMMIT; BEGIN");
        commit_second();
        sent = false, left_in_span = 0, since_commit = 0;
      }
      progress(("floor inserts into " + table).c_str(), int64_t(at), int64_t(rows.size()));
    }
    if (e.empty() && sent) e = copy_batch_answer(c.c);
    if (e.empty()) e = run(c.c, "COMMIT");
    if (interval) commit_second();
    if (second_out && e.empty()) e = copy_batch_answer(second);
    return finish(e);
  }
  int64_t since_commit = int64_t(first);
  std::string before;
  for (size_t at = first; e.empty() && at < rows.size();) {
    const size_t to = commit_every > 0 ? std::min(rows.size(), at + size_t(commit_every - since_commit)) : rows.size();
    e = copy_rows(c.c, before, table, rows, at, to, batch, polygons);
    since_commit += int64_t(to - at);
    at = to;
    before.clear();
    if (commit_every > 0 && since_commit >= commit_every) before = "COMMIT; BEGIN; ", since_commit = 0;
    progress(("floor inserts into " + table).c_str(), int64_t(at), int64_t(rows.size()));
  }
  if (e.empty()) e = run(c.c, "COMMIT");
  return finish(e);
}

// A connection whose back-end has not yet touched the table, as a new session's primary.
// The facts the read needs are read before, on a connection of their own: they stand for
// what a session knows from a shared, checked snapshot of the catalogue.
Side floor_fetch(const std::string& conninfo, const std::string& table, bool through_cursor) {
  Side s;
  std::string srid;
  {
    Conn facts(conninfo);
    if (!facts.ok()) return s.why = facts.error(), s;
    if ((srid = srid_of(facts.c, table, &s)).empty()) return s;
  }
  // A cursor planned for all its rows, as the engine's session sets it at its login.
  Conn c(through_cursor ? conninfo + " options='-c cursor_tuple_fraction=1.0'" : conninfo);
  if (!c.ok()) return s.why = c.error(), s;
  const std::string sql = box_read(table, "shape", srid, 1);
  return through_cursor ? read_rows_by_cursor(c.c, sql, {box_ewkb()}, Clock::now())
                        : read_rows(c.c, sql, {box_ewkb()}, Clock::now());
}

Side floor_versioned_default(const std::string& conninfo, const std::string& owner, const std::string& table) {
  Side s;
  Conn facts(conninfo);
  if (!facts.ok()) return s.why = facts.error(), s;
  // What the session's open and the query's catalogue facts know before the read: the
  // table's adds and deletes tables and DEFAULT's state and lineage.
  PGresult* r = PQexec(facts.c, ("SELECT (SELECT registration_id FROM " + owner + ".vyr_table_registry WHERE table_name = '" +
                             table.substr(table.find('.') + 1) + "'), s.lineage_name, s.state_id FROM " + owner + ".vyr_versions v JOIN " + owner +
                             ".vyr_states s ON s.state_id = v.state_id WHERE v.name = 'DEFAULT'")
                                .c_str());
  if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1 || PQgetisnull(r, 0, 0)) {
    s.why = PQresultStatus(r) == PGRES_TUPLES_OK ? "no registration or no DEFAULT version" : PQresultErrorMessage(r);
    PQclear(r);
    return s;
  }
  const std::string reg = PQgetvalue(r, 0, 0), lineage = PQgetvalue(r, 0, 1), state = PQgetvalue(r, 0, 2);
  PQclear(r);
  const std::string srid = srid_of(facts.c, table, &s);
  if (srid.empty()) return s;
  Conn c(conninfo);
  if (!c.ok()) return s.why = c.error(), s;
  const std::string adds = owner + ".a" + reg, deletes = owner + ".d" + reg, lineages = owner + ".vyr_state_lineages";
  // The base table's rows not deleted in DEFAULT's lineage and the rows added there: the
  // engine's view of a versioned table, one statement.
  const std::string view =
      "(SELECT b.objectid, b.shape FROM " + table + " b WHERE (b.objectid IS NULL OR b.objectid NOT IN (SELECT "
      "vyr_deletes_row_id FROM " + deletes + ", " + lineages + " l WHERE vyr_state_id = 0 AND deleted_at = l.lineage_id "
      "AND l.lineage_name = $1 AND l.lineage_id <= $2)) UNION ALL SELECT a.objectid, a.shape FROM " + adds + " a INNER "
      "JOIN " + lineages + " l ON a.vyr_state_id = l.lineage_id WHERE (a.objectid, a.vyr_state_id) NOT IN (SELECT "
      "vyr_deletes_row_id, vyr_state_id FROM " + deletes + ", " + lineages + " l WHERE deleted_at = l.lineage_id AND "
      "l.lineage_name = $1 AND l.lineage_id <= $2) AND (l.lineage_name = $1 AND l.lineage_id <= $2)) v";
  return read_rows(c.c, box_read(view, "v.shape", srid, 3), {lineage, state, box_ewkb()}, Clock::now());
}

namespace {

bool send(PGconn* c, const std::string& sql, const std::vector<std::string>& params = {}) {
  std::vector<const char*> values;
  for (const std::string& p : params) values.push_back(p.c_str());
  return PQsendQueryParams(c, sql.c_str(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0) == 1;
}

// Drives a login begun with PQconnectStart to its end.
bool login_finish(PGconn* c) {
  PostgresPollingStatusType st = PGRES_POLLING_WRITING;
  while (st != PGRES_POLLING_OK && st != PGRES_POLLING_FAILED && PQstatus(c) != CONNECTION_BAD) {
    pollfd p{PQsocket(c), short(st == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    if (::poll(&p, 1, -1) < 0 && errno != EINTR) return false;
    st = PQconnectPoll(c);
  }
  return PQstatus(c) == CONNECTION_OK;
}

}  // namespace

std::string floor_connect_once(const std::string& conninfo) {
  // The secondary's socket is connected while the primary logs in (begun once the
  // primary's first packet is out), its login goes on only once the primary is in (a
  // refused password is sent once). The primary's string and cursor settings come with
  // its login.
  struct Pending {
    PGconn* c;
    ~Pending() { PQfinish(c); }
  } primary{PQconnectStart(
      (conninfo + " options='-c standard_conforming_strings=on -c cursor_tuple_fraction=1.0'").c_str())},
      secondary{nullptr};
  if (!primary.c) return "no memory for a connection";
  // One loop drives both: the primary to its end, the secondary up to its connected socket.
  PostgresPollingStatusType st = PGRES_POLLING_WRITING, st2 = PGRES_POLLING_WRITING;
  while (st != PGRES_POLLING_OK && st != PGRES_POLLING_FAILED && PQstatus(primary.c) != CONNECTION_BAD) {
    if (!secondary.c && st == PGRES_POLLING_READING && !(secondary.c = PQconnectStart(conninfo.c_str())))
      return "no memory for a connection";
    const bool both = secondary.c && PQstatus(secondary.c) == CONNECTION_STARTED && st2 != PGRES_POLLING_FAILED;
    pollfd p[2] = {{PQsocket(primary.c), short(st == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0},
                   {both ? PQsocket(secondary.c) : -1, POLLOUT, 0}};
    if (::poll(p, both ? 2 : 1, -1) < 0 && errno != EINTR) return "poll";
    if (p[0].revents) st = PQconnectPoll(primary.c);
    if (both && p[1].revents) st2 = PQconnectPoll(secondary.c);
  }
  if (!secondary.c && !(secondary.c = PQconnectStart(conninfo.c_str()))) return "no memory for a connection";
  if (PQstatus(primary.c) != CONNECTION_OK) return PQerrorMessage(primary.c);
  if (PQstatus(secondary.c) == CONNECTION_BAD) return PQerrorMessage(secondary.c);
  // What the open asks before it answers, in one pipeline that runs while the secondary
  // logs in: the search path (a database the engine is installed in has its schema on
  // it), the transaction, the layers table's probe, the superuser and read-only checks,
  // the spatial types' ids, PostGIS's version and the instance's status.
  bool sent = PQenterPipelineMode(primary.c) == 1;
  for (const char* sql :
       {"SHOW SEARCH_PATH", "BEGIN", "select count(*) from vyr.vyr_layers",
        "Select count(rolname) From pg_catalog.pg_roles where rolsuper = true and rolname = lower(current_user)",
        "SHOW transaction_read_only",
        "select t.typname::text, t.OID from pg_type t where t.typname in ('st_geometry', 'st_geomcollection', "
        "'st_point', 'st_multipoint', 'st_linestring', 'st_multilinestring', 'st_polygon', 'st_multipolygon', "
        "'geometry', 'st_raster')",
        "SELECT extversion FROM pg_catalog.pg_extension WHERE extname = 'postgis'",
        "SELECT num_prop_value FROM vyr.vyr_server_config WHERE prop_name = 'STATUS'"})
    sent = sent && send(primary.c, sql);
  sent = sent && PQpipelineSync(primary.c) == 1;
  if (!sent) return PQerrorMessage(primary.c);
  // The second login, after the first, with the same credentials.
  if (!login_finish(secondary.c)) return PQerrorMessage(secondary.c);
  // A paused instance refuses the session before its configuration is read.
  std::string e = drain_each(primary.c, [](PGresult* r) -> std::string {
    if (PQresultStatus(r) != PGRES_TUPLES_OK || PQnfields(r) != 1 || std::strcmp(PQfname(r, 0), "num_prop_value") != 0)
      return "";
    return PQntuples(r) == 1 && std::strcmp(PQgetvalue(r, 0, 0), "1") == 0 ? "" : "the instance is not open";
  });
  if (!e.empty()) return e;
  // The secondary: its transaction and the server configuration, which its reader
  // commits. The primary meanwhile: the layer count (the layer cache's size, read with the
  // configuration), the session's user, the log files' probe (a dead session's temporary
  // log files are purged at the start; without the catalogue there is nothing to purge),
  // and the open's transaction committed.
  sent = PQenterPipelineMode(secondary.c) == 1;
  for (const char* sql : {"BEGIN", "SELECT prop_name, char_prop_value, num_prop_value FROM vyr.vyr_server_config",
                          "COMMIT", "BEGIN"})
    sent = sent && send(secondary.c, sql);
  sent = sent && PQpipelineSync(secondary.c) == 1;
  for (const char* sql : {"SELECT count(*) FROM vyr.vyr_layers", "Select USER",
                          "SELECT CASE WHEN pg_catalog.to_regclass('vyr.vyr_logfiles') IS NULL THEN 0 ELSE 1 END AS logfiles",
                          "COMMIT", "BEGIN"})
    sent = sent && send(primary.c, sql);
  sent = sent && PQpipelineSync(primary.c) == 1;
  if (!sent) return PQerrorMessage(primary.c) + std::string(PQerrorMessage(secondary.c));
  if (!(e = drain(secondary.c)).empty()) return e;
  // The shared state's open and attach, after the configuration: a connection id from
  // the connection-id generator and the process row under it (one statement, the row
  // needing the id), committed; then the row read back, found by its back-end.
  const std::string pid = std::to_string(getpid());
  sent = send(secondary.c,
              "SELECT g.o_sql_code, CASE WHEN g.o_sql_code = 0 THEN vyr.VYR_pinfo_def_insert(((g.o_base_id - 1) % "
              "2147483647 + 1)::integer, $1::integer, 'N', $2, $3, 'Y') END FROM vyr.VYR_get_primary_oid(12, 1) g",
              {pid, "vyrfloor", "localhost"}) &&
         send(secondary.c, "COMMIT") && send(secondary.c, "BEGIN") &&
         send(secondary.c,
              "SELECT vyr_id, server_id, EXTRACT(EPOCH FROM start_time AT TIME ZONE 'UTC')::bigint, rcount, wcount, "
              "opcount, numlocks, fb_partial, fb_count, fb_fcount, fb_kbytes, owner, direct_connect, sysname, nodename, "
              "xdr_needed FROM vyr.vyr_process_information WHERE spid = pg_backend_pid()") &&
         PQpipelineSync(secondary.c) == 1;
  if (!sent) return PQerrorMessage(secondary.c);
  bool drawn = false, found = false;
  e = drain_each(secondary.c, [&](PGresult* r) -> std::string {
    if (PQresultStatus(r) != PGRES_TUPLES_OK) return "";
    if (PQnfields(r) == 2) {
      drawn = PQntuples(r) == 1 && std::strcmp(PQgetvalue(r, 0, 0), "0") == 0 && std::strcmp(PQgetvalue(r, 0, 1), "0") == 0;
      return drawn ? "" : "no connection id or no process row";
    }
    found = PQntuples(r) == 1;
    return found ? "" : "the process row is not there";
  });
  const std::string e2 = drain_each(primary.c, [](PGresult* r) -> std::string {
    if (PQresultStatus(r) != PGRES_TUPLES_OK || std::strcmp(PQfname(r, 0), "logfiles") != 0) return "";
    return std::strcmp(PQgetvalue(r, 0, 0), "0") == 0 ? "" : "a log files' catalogue: the floor has no purge";
  });
  if (e.empty()) e = e2;
  if (e.empty() && !(drawn && found)) e = "the draw or the read-back did not answer";
  return e;
}

std::string floor_connect_clear(const std::string& conninfo) {
  Conn c(conninfo);
  if (!c.ok()) return c.error();
  std::string e = run(
      c.c, "SELECT count(vyr.VYR_pinfo_def_delete(vyr_id)) FROM vyr.vyr_process_information WHERE sysname = 'vyrfloor'");
  if (!e.empty()) return e;
  PGresult* r = PQexec(c.c, "SELECT count(*) FROM vyr.vyr_process_information WHERE sysname = 'vyrfloor'");
  if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1) e = PQresultErrorMessage(r);
  else if (std::strcmp(PQgetvalue(r, 0, 0), "0") != 0) e = std::string(PQgetvalue(r, 0, 0)) + " rows left";
  PQclear(r);
  return e;
}

}  // namespace vyrbench
