// Writes a coordinate-system file for the installation from PROJ's database:
//   make_gcspcs VERSION [CODE ...] > gcspcs.cref
// Without codes it writes every EPSG system from 2000 to 32767 that the projection
// library knows and whose definition fits the table.
//
//   make_gcspcs --seeds [--jobs N] [--work DIR] gcspcs.cref > gcspcs.seed
// writes the default spatial reference of every system of a coordinate-system file, so
// that the set-up need not ask the projection library for them (about 40 ms a system).
// With a folder DIR it works them out over an indexed copy of PROJ's database made there,
// in about half the time.
// N worker processes (default: the processors this process may run on) share the systems,
// a few at a time.
#include <proj.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "spatial_ref/pg_coordsys.h"
#include "spatial_ref/pg_sref_seed.h"
#include "vyr/common/progress.h"
#include "vyr/proj/rq.h"

// Every system of the file gets a default spatial reference whose text column holds
// 1,024 characters: a longer definition could be loaded but never referenced.
constexpr size_t kSpatialRefTextMax = 1024;

namespace {

// PROJ's database, as this process and its workers will open it. Without it every lookup
// fails and each system would be written as unknown to PROJ (or left out of the file) as
// if that were PROJ's answer: the step fails instead. Empty when it cannot be read.
std::string readable_proj_database() {
  PJ_CONTEXT* c = proj_context_create();
  const char* at = c ? proj_context_get_database_path(c) : nullptr;
  std::string path = at ? at : "";
  // A file that opens yet holds no systems is no database either.
  PJ* wgs84 = at ? proj_create_from_database(c, "EPSG", "4326", PJ_CATEGORY_CRS, 0, nullptr) : nullptr;
  if (!wgs84) path.clear();
  proj_destroy(wgs84);
  if (c) proj_context_destroy(c);
  if (path.empty()) {
    const char* searched = proj_info().searchpath;
    std::fprintf(stderr,
                 "make_gcspcs: PROJ's database (proj.db) cannot be read from its search path (%s); "
                 "set PROJ_DATA to the folder of a readable proj.db\n",
                 searched && *searched ? searched : "empty");
  }
  return path;
}

// PROJ's database has no index on the names PROJ looks systems up by: the alias names
// (reading a definition text maps the names of its dialect to the database's own) and the
// case-blind names of the system tables (identifying a text looks its name up). Each such
// lookup scans its table, and they were most of this tool's time. The workers read a
// private copy that has those indexes, in a folder of its own under WORK (the build's
// tree), removed when the seeds are written. It holds the same rows, so PROJ's queries
// find the same rows, and its lookups by name find them in the same order too (an index
// keeps the entries of one key in row order); the seeds' tests compare the tool's seeds
// with those worked out over PROJ's own database. A copy that cannot be made leaves PROJ
// its own database: slower, the same seeds.
class IndexedProjDatabase {
 public:
  IndexedProjDatabase(const std::string& source, const std::string& work) {
    const char* searched = proj_info().searchpath;
    const std::string search = searched ? searched : "";
    std::error_code ec;
    std::filesystem::create_directories(work, ec);
    std::string dir = work + "/proj.XXXXXX";
    if (search.empty() || ec || !mkdtemp(dir.data())) {
      std::fprintf(stderr, "make_gcspcs: no folder for an indexed copy of PROJ's database in %s: reading its own\n",
                   work.c_str());
      return;
    }
    dir_ = dir;
    const std::string copy = dir_ + "/proj.db";
    if (!std::filesystem::copy_file(source, copy, ec) || !add_indexes(copy)) {
      std::fprintf(stderr, "make_gcspcs: %s could not be copied and indexed in %s: reading it as it is\n",
                   source.c_str(), dir_.c_str());
      return;
    }
    // PROJ takes proj.db from the first folder of its search path that has one; grids and
    // its settings file still come from its own folders after this one.
    const std::string path = dir_ + ":" + search;
    setenv("PROJ_DATA", path.c_str(), 1);
    setenv("PROJ_LIB", path.c_str(), 1);  // the name PROJ before 9.1 reads
  }
  ~IndexedProjDatabase() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  IndexedProjDatabase(const IndexedProjDatabase&) = delete;
  IndexedProjDatabase& operator=(const IndexedProjDatabase&) = delete;

 private:
  static bool add_indexes(const std::string& file) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db,
                           "BEGIN;"
                           "CREATE INDEX gcspcs_alias_name ON alias_name(alt_name);"
                           "CREATE INDEX gcspcs_alias_name_nocase ON alias_name(alt_name COLLATE NOCASE);"
                           "CREATE INDEX gcspcs_projected_name ON projected_crs(name COLLATE NOCASE);"
                           "CREATE INDEX gcspcs_geodetic_name ON geodetic_crs(name COLLATE NOCASE);"
                           "CREATE INDEX gcspcs_compound_name ON compound_crs(name COLLATE NOCASE);"
                           "CREATE INDEX gcspcs_vertical_name ON vertical_crs(name COLLATE NOCASE);"
                           "COMMIT;",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    return sqlite3_close(db) == SQLITE_OK && ok;
  }

  std::string dir_;
};

int write_seeds(int argc, char** argv) {
  // A build pinned to some processors (taskset, a container's share) is not slowed by
  // workers for the others.
  cpu_set_t allowed;
  long jobs = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : sysconf(_SC_NPROCESSORS_ONLN);
  const char* file = nullptr;
  const char* work = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc)
      jobs = std::atol(argv[++i]);
    else if (std::strcmp(argv[i], "--work") == 0 && i + 1 < argc)
      work = argv[++i];
    else
      file = argv[i];
  }
  FILE* in = file ? std::fopen(file, "r") : nullptr;
  if (!in) {
    std::fprintf(stderr, "usage: %s --seeds [--jobs N] [--work DIR] GCSPCS_FILE\n", argv[0]);
    return 2;
  }
  std::string text;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
  std::fclose(in);
  std::vector<vyr::pg::CsysRecord> recs;
  int bad_line = 0;
  if (vyr::pg::db_coordsys_parse(text, &recs, &bad_line) != 0) {
    std::fprintf(stderr, "%s: line %d is malformed\n", file, bad_line);
    return 1;
  }
  recs.erase(std::remove_if(recs.begin(), recs.end(), [](const vyr::pg::CsysRecord& r) { return r.id == 0; }),
             recs.end());
  jobs = std::clamp<long>(jobs, 1, 64);
  const std::string proj_db = readable_proj_database();
  if (proj_db.empty()) return 1;
  std::optional<IndexedProjDatabase> indexed;
  if (work) indexed.emplace(proj_db, work);
  // The workers take the systems a few at a time from a counter they share, so that none
  // is left alone with a costly stretch of the file (contiguous shares left one worker
  // running on long after the others); each writes the seeds it worked out, with their
  // places, to a file of its own, and the parent puts them back in the file's order. The
  // counter of systems done shows on the console, since a cold build waits a minute or
  // more for this step.
  struct Counters {
    std::atomic<size_t> next;
    std::atomic<long> done;
  };
  void* shared = mmap(nullptr, sizeof(Counters), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return 1;
  auto* counters = new (shared) Counters{{0}, {0}};
  std::atomic<long>* done = &counters->done;
  constexpr size_t kTake = 8;
  std::vector<FILE*> parts;
  std::vector<pid_t> workers;
  for (long j = 0; j < jobs; ++j) {
    FILE* part = std::tmpfile();
    if (!part) return 1;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      for (;;) {
        const size_t from = counters->next.fetch_add(kTake, std::memory_order_relaxed);
        if (from >= recs.size()) break;
        const size_t to = std::min(recs.size(), from + kTake);
        for (size_t k = from; k < to; ++k) {
          vyr::pg::SrefSeed seed;
          if (vyr::pg::db_sref_seed_compute(recs[k].id, recs[k].definition, &seed) != 0) _exit(1);
          std::fprintf(part, "%zu ", k);
          std::fputs(vyr::pg::db_sref_seed_format(seed).c_str(), part);
          done->fetch_add(1, std::memory_order_relaxed);
        }
      }
      _exit(std::fflush(part) == 0 ? 0 : 1);
    }
    parts.push_back(part);
    workers.push_back(pid);
  }
  int failed = 0;
  vyr::common::StreamProgress progress([] { return stderr; }, std::chrono::seconds(5), 0);
  const char* step = "working out spatial-reference seeds";
  for (size_t waiting = workers.size(); waiting > 0;) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid > 0) {
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = 1;
      --waiting;
      continue;
    }
    if (pid < 0) {
      failed = 1;
      break;
    }
    progress.report(step, done->load(std::memory_order_relaxed), int64_t(recs.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  if (!failed) progress.report(step, int64_t(recs.size()), int64_t(recs.size()));
  munmap(shared, sizeof(Counters));
  if (failed) {
    std::fprintf(stderr, "a worker failed\n");
    return 1;
  }
  // Each line of a part: the system's place in the file, a space, its seed's line.
  std::vector<std::string> lines(recs.size());
  size_t placed = 0;
  for (FILE* part : parts) {
    std::rewind(part);
    std::string got;
    while ((n = std::fread(buf, 1, sizeof buf, part)) > 0) got.append(buf, n);
    std::fclose(part);
    for (size_t at = 0; at < got.size();) {
      const size_t space = got.find(' ', at), end = got.find('\n', at);
      const size_t k = space < end && end != std::string::npos ? std::strtoul(got.c_str() + at, nullptr, 10) : lines.size();
      if (k >= lines.size() || !lines[k].empty()) {
        std::fprintf(stderr, "a worker's seeds are malformed\n");
        return 1;
      }
      lines[k] = got.substr(space + 1, end + 1 - (space + 1));
      ++placed;
      at = end + 1;
    }
  }
  if (placed != recs.size()) {
    std::fprintf(stderr, "%zu of %zu seeds came back from the workers\n", placed, recs.size());
    return 1;
  }
  std::printf("%s\n", vyr::pg::kSrefSeedHeader);
  for (const std::string& line : lines) std::fputs(line.c_str(), stdout);
  std::fprintf(stderr, "%zu spatial reference seeds written\n", recs.size());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using vyr::pg::CsysRecord;
  if (argc >= 2 && std::strcmp(argv[1], "--seeds") == 0) return write_seeds(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s VERSION [CODE ...]\n", argv[0]);
    return 2;
  }
  if (readable_proj_database().empty()) return 1;
  std::vector<int32_t> codes;
  for (int i = 2; i < argc; ++i) codes.push_back(std::atoi(argv[i]));
  if (codes.empty())
    for (int32_t c = 2000; c <= 32767; ++c) codes.push_back(c);
  CsysRecord version;
  version.name = "version";
  version.organization = "TULO";
  version.description = argv[1];
  std::string out = vyr::pg::db_coordsys_format(version);
  if (out.empty()) {
    std::fprintf(stderr, "version text does not fit\n");
    return 1;
  }
  std::fputs(out.c_str(), stdout);
  int written = 0;
  static char text[RQ_TEXT_MAX], name[RQ_NAME_MAX];
  for (int32_t code : codes) {
    RqObject* cs = rq_factory_coordsys(code);
    if (!cs) continue;
    CsysRecord rec;
    rec.id = code;
    rec.organization = "EPSG";
    if (rq_coordsys_to_string(cs, text, sizeof text) > 0 && std::strlen(text) <= kSpatialRefTextMax &&
        rq_coordsys_name(cs, name, sizeof name) > 0) {
      rec.definition = text;
      rec.name = name;
      rec.description = name;
      for (char& c : rec.description)
        if (c == '_') c = ' ';
      std::string line = vyr::pg::db_coordsys_format(rec);
      if (!line.empty()) {
        std::fputs(line.c_str(), stdout);
        ++written;
      }
    }
    rq_coordsys_del(cs);
  }
  std::fprintf(stderr, "%d coordinate systems written\n", written);
  return 0;
}
