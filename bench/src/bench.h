// The benchmark's rows, its two sides and the pairs it reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vyrbench {

// One generated row: its id and its shape in plane units (a point, or a closed ring).
struct Row {
  int64_t id = 0;
  std::vector<double> xy;  // x0 y0 x1 y1 ...
};

// The plane extent of every generated shape, and the box a query asks for (~10 %).
constexpr double kPlaneMin = 0, kPlaneMax = 1000;
constexpr double kBoxMax = 316.2;

// Progress of a long step on standard error ("generating points: 300,000 / 1,000,000").
void progress(const char* what, int64_t done, int64_t total);

// Points (polygons false) or small rings; the same seed gives the same rows.
std::vector<Row> generate(int64_t count, bool polygons);
bool in_box(const Row& r);
// Point rows in system units round-trip exactly at two decimals.
constexpr double kUnitsPerPlane = 100;

// What both sides compute over the rows they loaded or fetched.
struct Checksum {
  int64_t count = 0;
  uint64_t ids = 0;     // sum of ids
  uint64_t shapes = 0;  // order-free sum of a hash of each shape at 1/100 of a unit
  void add(int64_t id, const std::vector<double>& xy);
  bool operator==(const Checksum& o) const { return count == o.count && ids == o.ids && shapes == o.shapes; }
  std::string text() const;
};
Checksum checksum_of(const std::vector<Row>& rows, bool box_only);

// Plain EWKB (little endian, no SRID) of a row's shape.
std::vector<uint8_t> ewkb(const Row& r, bool polygon);
// The coordinates of an EWKB point or single-ring polygon; false when it is neither.
bool from_ewkb(const uint8_t* p, size_t n, std::vector<double>* xy);

// One measured side: seconds and rows, or why it did not run.
struct Side {
  bool ran = false;
  std::string why;  // when not run
  double seconds = 0;
  int64_t rows = 0;
  Checksum sum;
  // Client work kept out of `seconds` and reported on its own (the query box's shape).
  double untimed = 0;
  double rate() const { return seconds > 0 ? double(rows) / seconds : 0; }
};

// ---- raw PostgreSQL ----
// Table `name` (objectid integer, shape geometry) with a primary key and a spatial index.
bool peer_make_table(const std::string& conninfo, const std::string& name, std::string* err);
Side peer_copy_load(const std::string& conninfo, const std::string& table, const std::vector<Row>& rows, bool polygons);
// COPY in binary into `table` of the rows (objectid, shape) of `source`, read out first.
Side peer_copy_of(const std::string& conninfo, const std::string& source, const std::string& table);
Side peer_cursor_fetch(const std::string& conninfo, const std::string& table);
// The same box as a streaming `COPY (SELECT ...) TO STDOUT` in binary, parsed as it comes;
// one_process: without parallel workers, as a cursor's query always runs.
Side peer_copy_to_fetch(const std::string& conninfo, const std::string& table, bool one_process = false);
// The parallel workers PostgreSQL plans for the box's SELECT over `table` (0: none, -1:
// the plan could not be read).
int peer_box_workers(const std::string& conninfo, const std::string& table);
Side peer_connect(const std::string& conninfo, int times);
// Stores the connecting role's password again, hashed as PostgreSQL hashes by default
// (a test bed may store it with fewer rounds). *verifier_head: the verifier's method and
// rounds ("SCRAM-SHA-256$4096").
bool peer_store_password_default(const std::string& conninfo, std::string* verifier_head, std::string* err);
// Count, ids and shapes of a table as read back with SQL.
bool peer_table_checksum(const std::string& conninfo, const std::string& table, Checksum* out, std::string* err);
std::string peer_exec(const std::string& conninfo, const std::string& sql);

// ---- ogr2ogr, the tool a user would load a GeoPackage with ----
bool ogr_available();
// Writes the rows of `table` into a GeoPackage (layer "rows", the ids as feature ids).
bool ogr_export(const std::string& database, const std::string& table, const std::string& gpkg, std::string* err);
// Appends the GeoPackage's rows to `table` (made by peer_make_table) with COPY.
Side ogr_load(const std::string& database, const std::string& gpkg, const std::string& table);

// ---- the engine through its server ----
struct Engine;
Engine* engine_open(const std::string& database, std::string* err);
void engine_close(Engine* e);
// Registers `table` (made by peer_make_table) as a layer of the connecting user.
bool engine_register_layer(Engine* e, const std::string& table, bool polygons, std::string* err);
// bulk: the session's autocommit interval set to 0 (no commits until the client's), as a
// bulk loader sets it; the array and value buffer sizes are the server's configuration.
Side engine_load(Engine* e, const std::string& table, const std::vector<Row>& rows, bool polygons, bool bulk = false);
// The box of about 10 % of the rows, fetched through the server with stream buffers, read
// in `state` (0: the stream's own, -2: the DEFAULT version's). The box's shape is the
// client's own work, made from the reference the query answered: the clock stops while it
// is built, and its time is the side's `untimed`.
Side engine_query(Engine* e, const std::string& table, int64_t state = 0);
// Registers `table` as versioned, makes a version of its own and deletes the rows `ids`
// in the version's edit state, which it answers.
bool engine_version_edit(Engine* e, const std::string& table, const std::vector<int64_t>& ids, int64_t* state,
                         std::string* err);
// new_program: a new server program for each session instead of a fork of the fork host.
Side engine_connect(Engine* e, int times, bool new_program = false);
// Server process's peak resident memory in kB of the last session, 0 when unknown.
int64_t engine_last_peak_kb(Engine* e);

// ---- floors: the least the engine's rules send, through raw libpq (floor.cpp) ----
// A load into `table` (made by peer_make_table): the first 100 rows a savepoint each, then
// the rows a batch of `batch` at a time in one binary COPY up to each commit, a commit every
// `commit_every` rows (0: at the end); `copy_per_batch`: a COPY per batch under its own
// savepoint, the COPYs up to the next commit started by one statement, each batch's answer
// read before the next batch goes, a commit of both connections every `commit_every` rows
// (0: one commit).
Side floor_load(const std::string& conninfo, const std::string& table, const std::vector<Row>& rows, bool polygons,
                int batch, int64_t commit_every, bool copy_per_batch = false);
// The engine's box read of `table` as one statement with binary results; through_cursor:
// through a cursor, its DECLARE and one FETCH of every row in one round trip (a cursor's
// query, as the engine's reads with the server cursor, never gets parallel workers).
Side floor_fetch(const std::string& conninfo, const std::string& table, bool through_cursor = false);
// The same over the DEFAULT version of the versioned `table` of `owner`.
Side floor_versioned_default(const std::string& conninfo, const std::string& owner, const std::string& table);
// One session's start: two logins one after the other and the statements the start asks
// for before its answer, a connection id drawn and a process row written under it (system
// name "vyrfloor"); "" or the error.
std::string floor_connect_once(const std::string& conninfo);
// Removes the process rows the connect floor wrote.
std::string floor_connect_clear(const std::string& conninfo);

}  // namespace vyrbench
