// The raw PostgreSQL side: COPY in binary, a binary cursor fetching EWKB, a streaming
// COPY out of the same rows, a plain authenticated connection, and ogr2ogr's load from a
// GeoPackage where the tool is installed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bench.h"
#include "pq.h"

namespace vyrbench {
namespace {

// Fetches (objectid, EWKB) rows of `select` through a binary cursor into a checksum.
Side fetch(const std::string& conninfo, const std::string& select) {
  Side s;
  Conn c(conninfo);
  if (!c.ok()) {
    s.why = c.error();
    return s;
  }
  // The clock starts once the connection is up, so login time is not part of the result.
  auto t = Clock::now();
  // A cursor declared without WITH HOLD lives only inside a transaction, so BEGIN has to come
  // before DECLARE. Each later step runs only while e is empty, so the first error is the one
  // reported.
  std::string e = run(c.c, "BEGIN");
  if (e.empty()) e = run(c.c, "DECLARE vyrbench_c BINARY CURSOR FOR " + select);
  std::vector<double> xy;
  while (e.empty()) {
    // Batches keep the client's memory bounded. The end shows as an empty batch, not a short one:
    // 25,000 rows take fetches of 10,000, 10,000, 5,000 and then 0.
    PGresult* r = PQexec(c.c, "FETCH FORWARD 10000 FROM vyrbench_c");
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      e = PQresultErrorMessage(r);
      PQclear(r);
      break;
    }
    int n = PQntuples(r);
    for (int i = 0; i < n; ++i) {
      uint32_t id;
      // A binary cursor delivers the integer as four raw bytes in network order. memcpy avoids
      // assuming that the buffer is aligned, and ntohl below turns the bytes into host order.
      std::memcpy(&id, PQgetvalue(r, i, 0), 4);
      const auto* g = reinterpret_cast<const uint8_t*>(PQgetvalue(r, i, 1));
      if (!from_ewkb(g, size_t(PQgetlength(r, i, 1)), &xy)) e = "a shape that is neither a point nor a ring";
      s.sum.add(int64_t(ntohl(id)), xy);
    }
    PQclear(r);
    if (n == 0) break;
  }
  if (e.empty()) e = run(c.c, "COMMIT");
  s.seconds = since(t);
  s.rows = s.sum.count;
  s.ran = e.empty();
  s.why = e;
  return s;
}

}  // namespace

// Returns an empty string on success and the error text otherwise. Each call opens its own
// connection, so a SET in one call does not carry over to the next.
std::string peer_exec(const std::string& conninfo, const std::string& sql) {
  Conn c(conninfo);
  if (!c.ok()) return c.error();
  return run(c.c, sql);
}

bool peer_make_table(const std::string& conninfo, const std::string& name, std::string* err) {
  // With "bench.parcels" this gives "parcels" and an index named parcels_sx. Without a dot, find
  // returns npos and adding 1 wraps to 0, so the whole name is kept.
  const std::string base = name.substr(name.find('.') + 1);  // the index goes in the table's schema
  *err = peer_exec(conninfo, "CREATE TABLE " + name + " (objectid integer NOT NULL PRIMARY KEY, shape geometry); "
                             "CREATE INDEX " + base + "_sx ON " + name + " USING gist (shape)");
  return err->empty();
}

// Encoding the rows is inside the timed part here, whereas peer_copy_of prepares its bytes before
// starting the clock.
Side peer_copy_load(const std::string& conninfo, const std::string& table, const std::vector<Row>& rows,
                    bool polygons) {
  Side s;
  Conn c(conninfo);
  if (!c.ok()) {
    s.why = c.error();
    return s;
  }
  auto t = Clock::now();
  PGresult* r = PQexec(c.c, ("COPY " + table + " (objectid, shape) FROM STDIN WITH (FORMAT binary)").c_str());
  bool in = PQresultStatus(r) == PGRES_COPY_IN;
  PQclear(r);
  if (!in) {
    s.why = c.error();
    return s;
  }
  std::string buf;
  copy_header(&buf);
  for (size_t i = 0; i < rows.size(); ++i) {
    copy_row(&buf, rows[i], polygons);
    // The buffer is sent once it passes 1,048,576 bytes, and after the last row whatever its size,
    // so no tail is left behind.
    if (buf.size() > (1 << 20) || i + 1 == rows.size()) {
      // The trailer of the binary format is a 16-bit field count of -1, which is 0xFFFF. It must
      // follow the last row, so it joins the final buffer.
      if (i + 1 == rows.size()) put16(&buf, 0xFFFF);
      if (PQputCopyData(c.c, buf.data(), int(buf.size())) != 1) {
        s.why = c.error();
        return s;
      }
      buf.clear();
    }
    progress(("COPY into " + table).c_str(), int64_t(i + 1), int64_t(rows.size()));
  }
  if (PQputCopyEnd(c.c, nullptr) != 1) {
    s.why = c.error();
    return s;
  }
  // Sending the end of the data does not mean the rows were accepted. Constraint and format errors
  // arrive with this result, so success is decided here and the clock stops after it.
  r = PQgetResult(c.c);
  s.ran = PQresultStatus(r) == PGRES_COMMAND_OK;
  if (!s.ran) s.why = PQresultErrorMessage(r);
  PQclear(r);
  while ((r = PQgetResult(c.c))) PQclear(r);
  s.seconds = since(t);
  s.rows = int64_t(rows.size());
  return s;
}

// Reads the source into memory and replays the same bytes into the target over one connection. The
// header and trailer from the server are kept, so the client encodes nothing and the timed part is
// the load alone.
Side peer_copy_of(const std::string& conninfo, const std::string& source, const std::string& table) {
  Side s;
  Conn c(conninfo);
  if (!c.ok()) {
    s.why = c.error();
    return s;
  }
  // The rows as the source holds them, in COPY's binary form, before the clock starts.
  std::string data;
  // The columns the main job's load writes: the id, the country's code and the shape.
  PGresult* r = PQexec(c.c, ("COPY (SELECT objectid, a3, shape FROM " + source + " ORDER BY objectid) TO STDOUT WITH "
                             "(FORMAT binary)").c_str());
  const bool out = PQresultStatus(r) == PGRES_COPY_OUT;
  PQclear(r);
  if (!out) {
    s.why = c.error();
    return s;
  }
  char* chunk = nullptr;
  int n = 0;
  // The last argument 0 makes the call block until a whole message is there. A positive return is
  // its length, and each chunk belongs to the caller and must be freed.
  while ((n = PQgetCopyData(c.c, &chunk, 0)) > 0) {
    data.append(chunk, size_t(n));
    PQfreemem(chunk);
  }
  while ((r = PQgetResult(c.c))) PQclear(r);
  auto t = Clock::now();
  r = PQexec(c.c, ("COPY " + table + " (objectid, a3, shape) FROM STDIN WITH (FORMAT binary)").c_str());
  const bool in = PQresultStatus(r) == PGRES_COPY_IN;
  PQclear(r);
  if (!in || PQputCopyData(c.c, data.data(), int(data.size())) != 1 || PQputCopyEnd(c.c, nullptr) != 1) {
    s.why = c.error();
    return s;
  }
  r = PQgetResult(c.c);
  s.ran = PQresultStatus(r) == PGRES_COMMAND_OK;
  // The row count comes from the server's command tag, not from counting on the client.
  if (s.ran) s.rows = std::atoll(PQcmdTuples(r));
  else s.why = PQresultErrorMessage(r);
  PQclear(r);
  while ((r = PQgetResult(c.c))) PQclear(r);
  s.seconds = since(t);
  return s;
}

namespace {
// The one select shared by the cursor, the COPY and the EXPLAIN, so that they all ask for the same
// rows. The && operator compares bounding boxes, which lets a gist index on shape serve it, and %g
// keeps six significant digits of each bound.
std::string box_select(const std::string& table) {
  char box[160];
  std::snprintf(box, sizeof box, "ST_MakeEnvelope(%g, %g, %g, %g)", kPlaneMin, kPlaneMin, kBoxMax, kBoxMax);
  return "SELECT objectid, ST_AsEWKB(shape) FROM " + table + " WHERE shape && " + box;
}

// Reads a big-endian 32-bit value at any offset. Fields in the COPY stream follow shapes of
// varying length and so have no alignment.
uint32_t get32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return ntohl(v);
}
}  // namespace

Side peer_cursor_fetch(const std::string& conninfo, const std::string& table) {
  return fetch(conninfo, box_select(table));
}

// Returns -1 if the connection or the EXPLAIN fails, 0 if the plan has no parallel workers, and
// otherwise the number planned. It plans the plain select, as peer_copy_to_fetch runs it;
// PostgreSQL does not use parallel workers for a query behind DECLARE CURSOR.
int peer_box_workers(const std::string& conninfo, const std::string& table) {
  Conn c(conninfo);
  if (!c.ok()) return -1;
  PGresult* r = PQexec(c.c, ("EXPLAIN " + box_select(table)).c_str());
  int workers = PQresultStatus(r) == PGRES_TUPLES_OK ? 0 : -1;
  // sizeof counts the terminating zero, hence the - 1 below: the text is 17 characters, so for
  // "Workers Planned: 2" atoi starts at the 2. The loop stops at the first plan line that gives a
  // nonzero count.
  static const char kWorkers[] = "Workers Planned: ";
  for (int i = 0; workers == 0 && i < PQntuples(r); ++i)
    if (const char* at = std::strstr(PQgetvalue(r, i, 0), kWorkers)) workers = std::atoi(at + sizeof kWorkers - 1);
  PQclear(r);
  return workers;
}

Side peer_copy_to_fetch(const std::string& conninfo, const std::string& table, bool one_process) {
  Side s;
  Conn c(conninfo);
  if (!c.ok()) {
    s.why = c.error();
    return s;
  }
  // The setting belongs to this session and is made before the clock starts. An empty string from
  // run means success and leaves why empty, which the parsing loop below relies on.
  if (one_process && !(s.why = run(c.c, "SET max_parallel_workers_per_gather = 0")).empty()) return s;
  auto t = Clock::now();
  PGresult* r = PQexec(c.c, ("COPY (" + box_select(table) + ") TO STDOUT WITH (FORMAT binary)").c_str());
  const bool out = PQresultStatus(r) == PGRES_COPY_OUT;
  PQclear(r);
  if (!out) {
    s.why = c.error();
    return s;
  }
  // The stream is parsed as it comes: the header, then per row a field count (-1 ends),
  // each field a length and its bytes. A message may end anywhere, so bytes left over
  // wait for the next one.
  std::string pending;
  // Offset of the first byte not yet parsed. It moves only past a complete header, row or trailer,
  // so a break for lack of bytes leaves the unit to be read again from its start when more has
  // arrived.
  size_t at = 0;
  bool header = false, ended = false;
  std::vector<double> xy;
  char* chunk = nullptr;
  int n = 0;
  while (s.why.empty() && (n = PQgetCopyData(c.c, &chunk, 0)) > 0) {
    pending.append(chunk, size_t(n));
    PQfreemem(chunk);
    for (;;) {
      const size_t left = pending.size() - at;
      const char* p = pending.data() + at;
      if (!header) {
        // The fixed header is 19 bytes: an 11-byte signature, 4 bytes of flags and the 4-byte
        // length of an extension, read at offset 15. The extension is skipped whatever its length.
        if (left < 19) break;
        const size_t ext = get32(p + 15);
        if (left < 19 + ext) break;
        at += 19 + ext, header = true;
        continue;
      }
      if (left < 2) break;
      // The casts to uint8_t stop a negative char from spreading its sign bits into the other
      // byte. Bytes FF FF become 65535 and then -1, the trailer.
      const int16_t fields = int16_t(uint16_t(uint8_t(p[0]) << 8 | uint8_t(p[1])));
      if (fields == -1) {
        ended = true, at += 2;
        break;
      }
      if (fields != 2) {
        s.why = "a row of " + std::to_string(fields) + " fields";
        break;
      }
      // Ten bytes cover the field count, the id's length and the id itself; fourteen add the
      // shape's length. The id's length is checked first, because the later offsets hold only for
      // a 4-byte id.
      if (left < 10) break;
      const uint32_t id_len = get32(p + 2);
      if (id_len != 4 || left < 14) {
        if (id_len != 4) s.why = "an id that is not 4 bytes";
        break;
      }
      // A NULL field would carry length -1, but the box condition in box_select already leaves out
      // rows with a NULL shape. A 21-byte point makes a row of 14 + 21 = 35 bytes.
      const uint32_t g_len = get32(p + 10);
      if (left < 14 + size_t(g_len)) break;
      if (!from_ewkb(reinterpret_cast<const uint8_t*>(p + 14), g_len, &xy)) {
        s.why = "a shape that is neither a point nor a ring";
        break;
      }
      s.sum.add(int64_t(get32(p + 6)), xy);
      at += 14 + size_t(g_len);
    }
    // Parsed bytes are dropped only after more than 65,536 have gathered, which saves moving the
    // remainder to the front after every message. The offset must return to 0 together with the
    // erase.
    if (at > (1 << 16)) pending.erase(0, at), at = 0;
  }
  if (n == -2 && s.why.empty()) s.why = c.error();
  while ((r = PQgetResult(c.c))) {
    if (PQresultStatus(r) != PGRES_COMMAND_OK && s.why.empty()) s.why = PQresultErrorMessage(r);
    PQclear(r);
  }
  // The trailer is what tells a complete stream from one cut off between two rows, where the bytes
  // received would still parse cleanly.
  if (s.why.empty() && !ended) s.why = "the stream ended without its trailer";
  s.seconds = since(t);
  s.rows = s.sum.count;
  s.ran = s.why.empty();
  return s;
}

namespace {
// Runs a program with its arguments (no shell), its output dropped; its exit status, or -1.
int run_program(const std::vector<std::string>& argv) {
  std::vector<char*> a;
  // posix_spawnp wants pointers to non-const char. They point into argv's strings, which outlive
  // the call, and the list must end with a null pointer.
  for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Only descriptor 1 is redirected, so what the program writes to standard error still appears.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // posix_spawnp returns the error number itself. A program that is not found may show up here or
  // as a child that exits with 127, so callers should compare with 0 only.
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by a signal has no exit status and counts as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

bool ogr_available() { return run_program({"ogr2ogr", "--version"}) == 0; }

// Only the database name is passed on, so host, user and password come from libpq's environment
// and defaults, not from a conninfo string. err is written only on failure.
bool ogr_export(const std::string& database, const std::string& table, const std::string& gpkg, std::string* err) {
  unlink(gpkg.c_str());
  // The ids as the file's feature ids, so that a load that keeps them gives the same rows.
  const int rc = run_program({"ogr2ogr", "-f", "GPKG", gpkg, "PG:dbname=" + database, table, "-nln", "rows",
                              "-preserve_fid", "-lco", "FID=objectid", "-lco", "SPATIAL_INDEX=NO"});
  if (rc != 0) *err = "ogr2ogr's export to a GeoPackage exited with " + std::to_string(rc);
  return rc == 0;
}

// The time covers the whole process, including its start and its reading of the GeoPackage. The
// row count and checksum are not filled in here; peer_table_checksum can read them from the table.
Side ogr_load(const std::string& database, const std::string& gpkg, const std::string& table) {
  Side s;
  auto t = Clock::now();
  // Into the existing table (its primary key takes the file's feature ids), through COPY
  // as a user would run it for speed.
  const int rc = run_program({"ogr2ogr", "-append", "-f", "PostgreSQL", "PG:dbname=" + database, gpkg, "rows",
                              "-nln", table, "-preserve_fid", "--config", "PG_USE_COPY", "YES"});
  s.seconds = since(t);
  s.ran = rc == 0;
  if (!s.ran) s.why = "ogr2ogr exited with " + std::to_string(rc);
  return s;
}

bool peer_table_checksum(const std::string& conninfo, const std::string& table, Checksum* out, std::string* err) {
  Side s = fetch(conninfo, "SELECT objectid, ST_AsEWKB(shape) FROM " + table);
  *out = s.sum;
  *err = s.why;
  return s.ran;
}

// Each round times the connection, the login and one small query. The time is taken before c is
// destroyed, so closing is not counted, and the first failure ends the run.
Side peer_connect(const std::string& conninfo, int times) {
  Side s;
  std::vector<double> each;
  for (int i = 0; i < times; ++i) {
    auto t = Clock::now();
    Conn c(conninfo);
    if (!c.ok()) {
      s.why = c.error();
      return s;
    }
    std::string e = run(c.c, "SELECT 1");
    if (!e.empty()) {
      s.why = e;
      return s;
    }
    each.push_back(since(t));
  }
  std::sort(each.begin(), each.end());
  s.ran = !each.empty();
  // For an even count this takes the upper of the two middle values: four times give index 2, the
  // third smallest. With no rounds at all, ran is false and the time is 0.
  s.seconds = s.ran ? each[each.size() / 2] : 0;  // the median
  s.rows = 1;
  return s;
}

// Stores the connection's own password again as a SCRAM verifier, so the same password keeps
// working. verifier_head receives the part before the first colon, the method and iteration count,
// without the salt or keys.
bool peer_store_password_default(const std::string& conninfo, std::string* verifier_head, std::string* err) {
  Conn c(conninfo);
  if (!c.ok()) return *err = c.error(), false;
  const char* user = PQuser(c.c);
  const char* password = PQpass(c.c);
  if (!user || !password) return *err = "no user or password to store", false;
  // The client library hashes as the server would by default; the verifier, not the
  // password, goes into the statement.
  char* verifier = PQencryptPasswordConn(c.c, password, user, "scram-sha-256");
  if (!verifier) return *err = c.error(), false;
  const std::string v = verifier;
  PQfreemem(verifier);
  *verifier_head = v.substr(0, v.find(':'));
  // Both functions return the value with its quotes included, so the statement adds none. Each
  // returns null on failure, and PQfreemem accepts null, so both can be freed on either path.
  char* role = PQescapeIdentifier(c.c, user, std::strlen(user));
  char* literal = PQescapeLiteral(c.c, v.c_str(), v.size());
  if (role && literal) *err = run(c.c, std::string("ALTER ROLE ") + role + " PASSWORD " + literal);
  else *err = c.error();
  PQfreemem(role);
  PQfreemem(literal);
  return err->empty();
}

}  // namespace vyrbench
