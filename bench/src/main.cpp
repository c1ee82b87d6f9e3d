// vyrbench: each pair measures the engine through its server and raw PostgreSQL in one
// run on the same rows, checks that both sides saw the same rows, and prints the ratio
// against its goal (the goals are the constants below main's helpers; README and
// docs/benchmarks.md state the same).
//
//   vyrbench [--quick] [--connect] [--sizes N,N...] [--out FILE] [--command TEXT]
//   vyrbench --copy-of TABLE
//
// Beside each goal's pair a floor (floor.cpp) runs in turns with the goal's peer: the least
// the engine's rules send through raw libpq; the run's table of floors says which goals
// they show out of reach.
//
// --connect runs only the connect pairs (both paths, both hashings) and their floors.
// --copy-of times only a COPY of the rows (objectid, a3, shape) of TABLE of PGDATABASE into a
// table of the same shape (the peer of a load made elsewhere, such as the main job's).
//
// Reads the PG* variables of a server with PostGIS; works in a database of its own copied
// from PGDATABASE and drops it at the end. Exit status 1 when a side failed or two sides
// saw different rows; a pair the engine cannot run yet is reported, not failed.
#include <sched.h>
#include <spawn.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench.h"

using namespace vyrbench;

namespace {

struct Options {
  bool quick = false;
  bool connect_only = false;  // the connect pairs alone, for measuring start-up changes
  std::vector<int64_t> sizes = {10000, 100000, 1000000};
  std::string out, command;
  std::string copy_of;
};

int parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--quick") {
      o->quick = true;
      o->sizes = {2000};
    } else if (a == "--connect") {
      o->connect_only = true;
    } else if (a == "--sizes" && i + 1 < argc) {
      o->sizes.clear();
      std::stringstream s(argv[++i]);
      std::string n;
      while (std::getline(s, n, ',')) {
        long long v = std::atoll(n.c_str());
        if (v <= 0) return 2;
        o->sizes.push_back(v);
      }
    } else if (a == "--out" && i + 1 < argc) {
      o->out = argv[++i];
    } else if (a == "--command" && i + 1 < argc) {
      o->command = argv[++i];
    } else if (a == "--copy-of" && i + 1 < argc) {
      o->copy_of = argv[++i];
    } else {
      return 2;
    }
  }
  return o->sizes.empty() ? 2 : 0;
}

struct Line {
  std::string pair, size, peer, engine, ratio, target, verdict;
  // A second peer where the pair has one (ogr2ogr for loads, COPY TO for fetches).
  std::string other = "-", other_ratio = "-", other_target = "-", other_verdict;
  bool graded = true;  // false: reported, no goal at this size
};

Line line(std::string pair, std::string size, std::string peer, std::string engine, std::string target) {
  Line l;
  l.pair = std::move(pair), l.size = std::move(size), l.peer = std::move(peer), l.engine = std::move(engine);
  l.target = std::move(target);
  return l;
}

std::string fmt(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

std::string rate_text(const Side& s) {
  if (!s.ran) return "not measured: " + s.why;
  return fmt("%.0f rows/s", s.rate()) + fmt(" (%.3f s)", s.seconds);
}

// The second peer of a rate pair: its name, its run, and the least ratio the engine must
// reach against it (below 0: reported, no goal at this size).
struct Other {
  std::string name;
  Side side;
  double target = -1;
};

class Report {
 public:
  // Rate pairs: the engine's rows per second over the peer's, at least `target` (below 0:
  // reported, no goal at this size).
  void rate(const std::string& pair, int64_t n, const Side& peer, const Side& engine, double target,
            const Other* other = nullptr) {
    Line l = line(pair, std::to_string(n), rate_text(peer), rate_text(engine),
                  target < 0 ? "none at this size" : fmt(">= %.2f", target));
    l.graded = target >= 0;
    if (other) {
      l.other = other->name + ": " + rate_text(other->side);
      if (other->side.ran && engine.ran) {
        const double r = engine.rate() / other->side.rate();
        l.other_ratio = fmt("%.2f", r);
        l.other_target = other->target < 0 ? "none at this size" : fmt(">= %.2f", other->target);
        if (other->target >= 0) l.other_verdict = r >= other->target ? "met" : "missed";
      }
    }
    finish(&l, peer, engine, peer.ran && engine.ran ? engine.rate() / peer.rate() : 0, engine.rate() / peer.rate() >= target);
  }
  // Time pairs: the engine's time over the base side's, at most `target`. The base is
  // raw PostgreSQL, or the engine itself where the pair compares two engine reads.
  void time(const std::string& pair, const std::string& size, const Side& peer, const Side& engine, double target,
            bool peer_is_postgres = true) {
    Line l = line(pair, size, peer.ran ? fmt("%.4f s", peer.seconds) : "not measured: " + peer.why,
                  engine.ran ? fmt("%.4f s", engine.seconds) : "not measured: " + engine.why, fmt("<= %.1f", target));
    finish(&l, peer, engine, peer.ran && engine.ran ? engine.seconds / peer.seconds : 0,
           engine.seconds <= target * peer.seconds, peer_is_postgres);
  }
  // The server's peak resident memory of a pair, under `limit_mb`.
  void memory(const std::string& what, int64_t kb, int64_t limit_mb) {
    const bool met = kb < limit_mb * 1024;
    note("Server peak resident memory while " + what + ": " + std::to_string(kb / 1024) + " MB; target under " +
         std::to_string(limit_mb) + " MB: " + (met ? "met" : "missed") + ".");
    std::printf("peak memory while %s: %lld MB (%s)\n", what.c_str(), (long long)(kb / 1024), met ? "met" : "missed");
    missed_ += met ? 0 : 1;
  }
  // A floor against the peer of the goal it bounds: its ratio, and whether the goal is
  // out of its reach (rate: the floor's rate over the peer's below `target`; time: the
  // floor's time over the base's above `target`). Not counted among the missed goals.
  void floor(const std::string& goal, const std::string& size, const Side& peer, const Side& fl, double target,
             bool rate) {
    std::string ratio = "-", shows = "not measured: " + (fl.ran ? peer.why : fl.why);
    if (peer.ran && fl.ran) {
      const double r = rate ? fl.rate() / peer.rate() : fl.seconds / peer.seconds;
      ratio = fmt("%.2f", r);
      const bool reach = rate ? r >= target : r <= target;
      shows = target < 0 ? "no goal at this size" : reach ? "within reach: the rest is the engine's own" : "out of reach";
    }
    const std::string peer_text = !peer.ran ? "not measured" : rate ? rate_text(peer) : fmt("%.4f s", peer.seconds);
    const std::string floor_text = !fl.ran ? "not measured" : rate ? rate_text(fl) : fmt("%.4f s", fl.seconds);
    floors_.push_back("| " + goal + " | " + size + " | " + peer_text + " | " + floor_text + " | " + ratio + " | " +
                      (target < 0 ? std::string("-") : fmt(rate ? ">= %.2f" : "<= %.2f", target)) + " | " + shows + " |");
    std::printf("floor: %-44s %8s  %s  floor %s  %s  %s\n", goal.c_str(), size.c_str(), peer_text.c_str(),
                floor_text.c_str(), ratio.c_str(), shows.c_str());
    std::fflush(stdout);
  }
  void note(const std::string& n) { notes_.push_back(n); }
  void fail(const std::string& why) {
    std::fprintf(stderr, "vyrbench: %s\n", why.c_str());
    failed_ = true;
  }
  bool failed() const { return failed_; }
  int missed() const { return missed_; }

  std::string table() const {
    std::string t =
        "| pair | rows | PostgreSQL (DEFAULT) | engine (version) | ratio | target | | second peer | ratio | target | "
        "|\n|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (const Line& l : lines_)
      t += "| " + l.pair + " | " + l.size + " | " + l.peer + " | " + l.engine + " | " + l.ratio + " | " + l.target +
           " | " + l.verdict + " | " + l.other + " | " + l.other_ratio + " | " + l.other_target + " | " +
           l.other_verdict + " |\n";
    for (const std::string& n : notes_) t += "\n" + n + "\n";
    if (!floors_.empty()) {
      t += "\nFloors (`bench/src/floor.cpp`: the least the engine's rules send, through raw libpq, in turns with the "
           "goal's peer):\n\n| goal | rows | peer | floor | floor's ratio | goal | the floor shows the goal |\n"
           "|---|---|---|---|---|---|---|\n";
      for (const std::string& f : floors_) t += f + "\n";
    }
    char sum[160];
    std::snprintf(sum, sizeof sum, "\nGoals missed in this run: %d (of the table's verdicts and the memory notes).\n",
                  missed_);
    return t + sum;
  }

 private:
  void finish(Line* l, const Side& peer, const Side& engine, double ratio, bool met, bool peer_required = true) {
    if (!peer.ran && (peer_required || engine.ran)) fail(l->pair + ": the PostgreSQL side failed: " + peer.why);
    if (peer.ran && engine.ran) {
      l->ratio = fmt("%.2f", ratio);
      if (l->graded) {
        l->verdict = met ? "met" : "missed";
        missed_ += met ? 0 : 1;
      }
    }
    missed_ += l->other_verdict == "missed" ? 1 : 0;
    std::printf("%-28s %8s  %s %s  %s %s  %s %s %s", l->pair.c_str(), l->size.c_str(),
                peer_required ? "PostgreSQL" : "base", l->peer.c_str(), peer_required ? "engine" : "read",
                l->engine.c_str(), l->ratio.c_str(), l->target.c_str(), l->verdict.c_str());
    if (l->other != "-")
      std::printf("  | %s %s %s %s", l->other.c_str(), l->other_ratio.c_str(), l->other_target.c_str(),
                  l->other_verdict.c_str());
    std::printf("\n");
    std::fflush(stdout);
    lines_.push_back(*l);
  }
  std::vector<Line> lines_;
  std::vector<std::string> notes_;
  std::vector<std::string> floors_;
  bool failed_ = false;
  int missed_ = 0;
};

// The goals each pair is graded against, by the order of magnitude of its rows (a box
// of 9,745 rows is one of 10^4, of 986 one of 10^3).
bool at_least_order(int64_t rows, int64_t power) { return double(rows) >= double(power) / std::sqrt(10.0); }
// Loads against COPY: at the defaults from 10^4 rows, with a bulk loader's settings from
// 10^5 (below, a load's fixed cost is most of it); against ogr2ogr with the bulk settings
// at every size, at the defaults reported.
double load_goal(bool bulk, int64_t rows) {
  return bulk ? (at_least_order(rows, 100000) ? 0.85 : -1) : (at_least_order(rows, 10000) ? 0.7 : -1);
}
// Against the binary cursor: a goal from 10^3 rows (a box of fewer is its fixed cost alone).
double fetch_goal(int64_t rows) { return at_least_order(rows, 10000) ? 0.9 : at_least_order(rows, 1000) ? 0.8 : -1; }
// Against the streaming COPY out: reported at every size, a goal from 10^4 rows.
double stream_goal(int64_t rows) { return at_least_order(rows, 10000) ? 0.7 : -1; }
constexpr double kVersionedGoal = 1.2;        // versioned read over the DEFAULT read
constexpr double kVersionedDefaultGoal = 1.3;  // DEFAULT of the versioned table over the plain fetch
// Connects: with the password hashed as PostgreSQL hashes by default, and with the test
// bed's cheap hashing (where the engine's second login weighs more against one libpq login).
constexpr double kConnectForkGoal = 2.5, kConnectProgramGoal = 3.0;
constexpr double kConnectCheapForkGoal = 3.5, kConnectCheapProgramGoal = 4.5;
constexpr double kOgrGoal = 1.0;
constexpr int64_t kMemoryGoalMb = 64;
// Loads are single shots: three of each side in turns, the median, up to this many rows;
// above it one each (a load of minutes is not at the mercy of one hiccup).
constexpr int64_t kShotsUpTo = 1000000;

// The run of median time; a failed run when any failed.
Side median(std::vector<Side> runs) {
  for (const Side& r : runs)
    if (!r.ran) return r;
  std::sort(runs.begin(), runs.end(), [](const Side& a, const Side& b) { return a.seconds < b.seconds; });
  return runs[runs.size() / 2];
}

// Both sides and the generated rows agree, or the run fails.
void same_rows(Report* rep, const std::string& what, const Checksum& expected, const Checksum& got) {
  if (!(expected == got)) rep->fail(what + ": expected " + expected.text() + ", got " + got.text());
}

std::string machine() {
  struct sysinfo si {};
  sysinfo(&si);
  char b[160];
  std::snprintf(b, sizeof b, "%ld cores, %.1f GB memory", sysconf(_SC_NPROCESSORS_ONLN),
                double(si.totalram) * si.mem_unit / (1024.0 * 1024 * 1024));
  std::string out = b;
  // A run held to some cores (taskset) says which: the figures hold for those.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) < sysconf(_SC_NPROCESSORS_ONLN)) {
    std::string list;
    for (int i = 0; i < CPU_SETSIZE; ++i)
      if (CPU_ISSET(i, &set)) list += (list.empty() ? "" : ",") + std::to_string(i);
    out += ", measured on " + std::to_string(CPU_COUNT(&set)) + " reserved cores (" + list + ")";
  }
  return out;
}

// The one-minute load average: on a machine shared with other work it says how far the
// figures of a run can be trusted.
double load_average() {
  double one = -1;
  return getloadavg(&one, 1) == 1 ? one : -1;
}

// Sets the three durability settings of the server (as its superuser over the test bed's
// local socket) on, or back to the test bed's own; "" or the error.
std::string set_durable(bool on) {
  const char* dir = std::getenv("VYR_PG_SOCKET_DIR");
  if (!dir) return "no local socket of the test bed (VYR_PG_SOCKET_DIR)";
  const std::string su = std::string("host=") + dir + " user=postgres dbname=postgres";
  for (const char* name : {"fsync", "synchronous_commit", "full_page_writes"}) {
    const std::string e = peer_exec(su, on ? std::string("ALTER SYSTEM SET ") + name + " = on"
                                           : std::string("ALTER SYSTEM RESET ") + name);
    if (!e.empty()) return e;
  }
  if (std::string e = peer_exec(su, "SELECT pg_reload_conf()"); !e.empty()) return e;
  // The reload is signalled, not waited for: new sessions see it once it is read.
  usleep(500000);
  return "";
}

// A bulk loader's server configuration (MAXARRAYSIZE 250, the most a stream takes, and
// ATTRBUFSIZE 60,000), as an administrator sets it, or the installed defaults back; ""
// or the error. Sessions read the configuration at their start.
std::string set_bulk_config(const std::string& info, bool bulk) {
  const std::string rows = bulk ? "250" : "100", bytes = bulk ? "60000" : "50000";
  return peer_exec(info,
                   "DO $bulk$BEGIN "
                   "UPDATE vyr.vyr_server_config SET num_prop_value = " + rows + " WHERE prop_name = 'MAXARRAYSIZE'; "
                   "IF NOT FOUND THEN RAISE EXCEPTION 'no MAXARRAYSIZE row'; END IF; "
                   "UPDATE vyr.vyr_server_config SET num_prop_value = " + bytes + " WHERE prop_name = 'ATTRBUFSIZE'; "
                   "IF NOT FOUND THEN RAISE EXCEPTION 'no ATTRBUFSIZE row'; END IF; END$bulk$");
}

// The points' load pair at n rows with the server durable: three shots a side in turns.
void durable_load(Report* rep, const std::string& info, Engine* engine, const std::string& user, int64_t n) {
  Side peer, eng;
  std::string err = set_durable(true);
  if (!err.empty()) {
    peer.why = eng.why = err;
  } else {
    const std::string peer_t = "peer_durable_" + std::to_string(n), eng_t = "eng_durable_" + std::to_string(n);
    std::vector<Row> rows = generate(n, false);
    const Checksum all = checksum_of(rows, false);
    const bool peer_made = peer_make_table(info, peer_t, &err);
    std::string eng_why = peer_made ? "" : err;
    if (!engine) eng_why = "no engine instance";
    else if (!peer_make_table(info, user + "." + eng_t, &err) || !engine_register_layer(engine, eng_t, false, &err))
      eng_why = err;
    std::vector<Side> peers, engines;
    for (int k = 0; k < 3; ++k) {
      for (int turn = 0; turn < 2; ++turn) {
        const bool peer_turn = (turn == 0) == (k % 2 == 0);
        const std::string table = peer_turn ? peer_t : user + "." + eng_t;
        Side one;
        if (!peer_made || (!peer_turn && !eng_why.empty())) one.why = peer_made ? eng_why : err;
        else if (k > 0 && !(one.why = peer_exec(info, "TRUNCATE " + table)).empty()) {
        } else one = peer_turn ? peer_copy_load(info, peer_t, rows, false) : engine_load(engine, eng_t, rows, false);
        Checksum got;
        if (one.ran && peer_table_checksum(info, table, &got, &err))
          same_rows(rep, std::string("durable load points (") + (peer_turn ? "PostgreSQL" : "engine") + ")", all, got);
        (peer_turn ? peers : engines).push_back(one);
      }
    }
    peer = median(peers), eng = median(engines);
    peer_exec(info, "DROP TABLE IF EXISTS " + peer_t);
    if (std::string e = set_durable(false); !e.empty()) rep->fail("the test bed's settings back: " + e);
  }
  rep->rate("load points, durable (fsync, synchronous commits, full pages)", n, peer, eng, load_goal(false, n));
}

// The connect floor, `times` sessions in turns with as many peer connects: in this process
// (the floor of a forked session) and as a program of its own each (of a new server
// program), against the peer's median `pc` measured just before.
void connect_floors(Report* rep, const std::string& info, const Side& pc, int times, const std::string& hashing,
                    double fork_goal, double program_goal) {
  std::vector<double> in_process, program, peer;
  std::string why;
  for (int i = 0; i < times && why.empty(); ++i) {
    const Side p = peer_connect(info, 1);
    if (!p.ran) why = p.why;
    peer.push_back(p.seconds);
    auto t = std::chrono::steady_clock::now();
    if (why.empty() && !(why = floor_connect_once(info)).empty()) break;
    in_process.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
    t = std::chrono::steady_clock::now();
    const std::string prog = VYR_FLOOR_PROGRAM;
    char* args[] = {const_cast<char*>(prog.c_str()), const_cast<char*>(info.c_str()), nullptr};
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, prog.c_str(), nullptr, nullptr, args, environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      why = "the floor program " + prog + " failed";
      break;
    }
    program.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
  }
  // A floor that does not run what the start-up asks for is the harness's fault.
  if (!why.empty()) rep->fail("the connect floor: " + why);
  // Its sessions' process rows go as a session's end takes its own, after the clock.
  if (std::string e = floor_connect_clear(info); !e.empty()) rep->fail("the connect floor's process rows: " + e);
  auto median_of = [&](std::vector<double> v) {
    Side s;
    s.why = why;
    if (!why.empty() || v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.seconds = v[v.size() / 2], s.rows = 1, s.ran = true;
    return s;
  };
  // The peer's connects taken in these turns; the pair's own median where they failed.
  const Side base = peer.empty() || !why.empty() ? pc : median_of(peer);
  rep->floor("connect, " + hashing + ", forked", "-", base, median_of(in_process), fork_goal, false);
  rep->floor("connect, " + hashing + ", a new program each", "-", base, median_of(program), program_goal, false);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (parse(argc, argv, &o) != 0) {
    std::fprintf(stderr, "usage: vyrbench [--quick] [--connect] [--sizes N,N...] [--out FILE] [--command TEXT] | --copy-of TABLE\n");
    return 2;
  }
  const char* base = std::getenv("PGDATABASE");
  if (!base || !std::getenv("PGPORT")) {
    std::fprintf(stderr, "vyrbench: set the PG* variables of a PostgreSQL server with PostGIS\n");
    return 2;
  }
  if (!o.copy_of.empty()) {
    const std::string table = "vyrbench_copy_of_" + std::to_string(getpid());
    std::string err;
    Side s;
    if (peer_make_table("", table, &err) && (err = peer_exec("", "ALTER TABLE " + table + " ADD COLUMN a3 text")).empty())
      s = peer_copy_of("", o.copy_of, table);
    else s.why = err;
    peer_exec("", "DROP TABLE IF EXISTS " + table);
    if (!s.ran) {
      std::fprintf(stderr, "vyrbench: copy of %s: %s\n", o.copy_of.c_str(), s.why.c_str());
      return 1;
    }
    std::printf("copy of %s: %lld rows in %.4f s\n", o.copy_of.c_str(), (long long)s.rows, s.seconds);
    return 0;
  }
  const std::string db = "vyrbench_" + std::to_string(getpid());
  if (std::string e = peer_exec("dbname=postgres", "CREATE DATABASE " + db + " TEMPLATE " + base); !e.empty()) {
    std::fprintf(stderr, "vyrbench: %s", e.c_str());
    return 1;
  }
  const std::string info = "dbname=" + db;
  const double load_at_start = load_average();
  Report rep;
  std::string err;
  Engine* engine = engine_open(db, &err);
  if (!engine) rep.fail("engine: " + err);

  const std::string user = std::getenv("PGUSER") ? std::getenv("PGUSER") : "";
  const bool ogr = !o.quick && !o.connect_only && ogr_available();
  if (!o.quick && !o.connect_only && !ogr) rep.note("ogr2ogr is not installed (`scripts/deps --bench` installs it): its column is empty.");
  const std::string gpkg = "/tmp/vyrbench_" + std::to_string(getpid()) + ".gpkg";

  for (int64_t n : o.connect_only ? std::vector<int64_t>{} : o.sizes) {
    for (bool polygons : {false, true}) {
      const int64_t count = polygons ? (n / 10 > 0 ? n / 10 : 1) : n;
      const std::string kind = polygons ? "polygons" : "points";
      const std::string peer_t = "peer_" + kind + "_" + std::to_string(count);
      const std::string eng_t = "eng_" + kind + "_" + std::to_string(count);
      const std::string ogr_t = "ogr_" + kind + "_" + std::to_string(count);
      std::vector<Row> rows = generate(count, polygons);
      const Checksum all = checksum_of(rows, false), box = checksum_of(rows, true);

      // Load: COPY in binary against the server's buffered inserts, same table shape and
      // index, the engine at the defaults and with a bulk loader's settings; three shots a
      // side in turns (the first side rotates), the median.
      const int shots = o.quick || count > kShotsUpTo ? 1 : 3;
      std::vector<Side> peer_loads, engine_loads, bulk_loads, floor_loads, floor_bulk_loads, floor_batch_loads;
      bool peer_made = peer_make_table(info, peer_t, &err);
      const std::string peer_err = err;
      // The loads' floors, at the defaults (batches of MAXARRAYSIZE 100, a commit every
      // AUTOCOMMIT 1,000 rows) and with the bulk settings (250, the most a stream takes,
      // and one commit), into a table of the peer's shape.
      const std::string floor_t = "floor_" + kind + "_" + std::to_string(count);
      const bool floor_made = peer_make_table(info, floor_t, &err);
      const std::string floor_err = floor_made ? "" : err;
      std::string eng_why;
      if (!engine) eng_why = "no engine instance";
      else if (!peer_make_table(info, user + "." + eng_t, &err)) eng_why = err;
      else if (!engine_register_layer(engine, eng_t, polygons, &err)) eng_why = err;
      int64_t load_peak_kb = 0, bulk_peak_kb = 0;
      for (int k = 0; k < shots; ++k) {
        for (int turn = 0; turn < 6; ++turn) {
          // 0: COPY, 1: the engine at the defaults, 2: bulk settings, 3 and 4: their floors,
          // 5: the bulk settings' floor with a COPY per batch
          const int side = (turn + k) % 6;
          Checksum got;
          if (side >= 3) {
            // At the defaults a COPY per batch with the interval's commits; with the bulk
            // settings both forms, one COPY and a COPY per batch.
            const bool bulk = side >= 4, per_batch = side != 4;
            Side f;
            if (!floor_made) f.why = floor_err;
            else if (!(f.why = peer_exec(info, "TRUNCATE " + floor_t)).empty()) {
            } else f = floor_load(info, floor_t, rows, polygons, bulk ? 250 : 100, bulk ? 0 : 1000, per_batch);
            if (f.ran && peer_table_checksum(info, floor_t, &got, &err))
              same_rows(&rep,
                        "load " + kind +
                            (!bulk ? " (floor)" : per_batch ? " (floor, a COPY per batch)" : " (floor, bulk settings)"),
                        all, got);
            (!bulk ? floor_loads : per_batch ? floor_batch_loads : floor_bulk_loads).push_back(f);
            continue;
          }
          if (side == 0) {
            Side p;
            if (!peer_made) p.why = peer_err;
            else if (k > 0 && !(p.why = peer_exec(info, "TRUNCATE " + peer_t)).empty()) {
            } else p = peer_copy_load(info, peer_t, rows, polygons);
            if (p.ran && peer_table_checksum(info, peer_t, &got, &err)) same_rows(&rep, "load " + kind + " (PostgreSQL)", all, got);
            peer_loads.push_back(p);
            continue;
          }
          const bool bulk = side == 2;
          Side e;
          if (!eng_why.empty()) e.why = eng_why;
          else if (!(e.why = peer_exec(info, "TRUNCATE " + user + "." + eng_t)).empty()) {
          } else if (bulk && !(e.why = set_bulk_config(info, true)).empty()) {
          } else {
            e = engine_load(engine, eng_t, rows, polygons, bulk);
            if (bulk) {
              if (std::string back = set_bulk_config(info, false); !back.empty()) rep.fail("server configuration back: " + back);
            }
          }
          if (e.ran && peer_table_checksum(info, user + "." + eng_t, &got, &err))
            same_rows(&rep, "load " + kind + (bulk ? " (engine, bulk settings)" : " (engine)"), all, got);
          int64_t& peak = bulk ? bulk_peak_kb : load_peak_kb;
          if (e.ran) peak = std::max(peak, engine_last_peak_kb(engine));
          (bulk ? bulk_loads : engine_loads).push_back(e);
        }
      }
      Side peer = median(peer_loads), eng = median(engine_loads), bulk_eng = median(bulk_loads);
      if (floor_made) peer_exec(info, "DROP TABLE IF EXISTS " + floor_t);

      // Query fetch: ~10 % of the rows by a bounding box, against a binary cursor and a
      // streaming COPY out. A single fetch of a few thousand rows is at the mercy of one
      // hiccup of a shared machine: the median of three, taken in turns (the first side
      // alternates), every fetch checked (one in a quick run, which only shows that the
      // pair runs).
      std::vector<Side> peer_fetches, stream_fetches, engine_fetches, floor_fetches, serial_fetches, cursor_floors;
      int64_t peak_kb = 0;
      // A COPY TO's SELECT may run as a parallel plan, which a cursor's never does (the
      // binary cursor and the engine read through one): the same COPY TO without workers
      // runs in the peer's turns too, for a note below the table when the plan, before
      // or after the turns (the table's statistics may come meanwhile), had workers.
      int workers = peer_made ? peer_box_workers(info, peer_t) : 0;
      for (int k = 0; k < (o.quick ? 1 : 3); ++k) {
        for (int turn = 0; turn < 2; ++turn) {
          if ((turn == 0) == (k % 2 == 0)) {
            peer_fetches.push_back(peer_cursor_fetch(info, peer_t));
            if (peer_fetches.back().ran) same_rows(&rep, "query " + kind + " (PostgreSQL)", box, peer_fetches.back().sum);
            stream_fetches.push_back(peer_copy_to_fetch(info, peer_t));
            if (stream_fetches.back().ran) same_rows(&rep, "query " + kind + " (COPY TO)", box, stream_fetches.back().sum);
            serial_fetches.push_back(peer_copy_to_fetch(info, peer_t, true));
            if (serial_fetches.back().ran)
              same_rows(&rep, "query " + kind + " (COPY TO without workers)", box, serial_fetches.back().sum);
            continue;
          }
          if (!eng.ran) {
            Side none;
            none.why = "the engine's layer was not loaded";
            engine_fetches.push_back(none);
            continue;
          }
          engine_fetches.push_back(engine_query(engine, eng_t));
          if (engine_fetches.back().ran) same_rows(&rep, "query " + kind + " (engine)", box, engine_fetches.back().sum);
          peak_kb = std::max<int64_t>(peak_kb, engine_last_peak_kb(engine));
          floor_fetches.push_back(floor_fetch(info, user + "." + eng_t));
          if (floor_fetches.back().ran) same_rows(&rep, "query " + kind + " (floor)", box, floor_fetches.back().sum);
          cursor_floors.push_back(floor_fetch(info, user + "." + eng_t, true));
          if (cursor_floors.back().ran)
            same_rows(&rep, "query " + kind + " (floor through a cursor)", box, cursor_floors.back().sum);
        }
      }
      Side pq = median(peer_fetches), eq = median(engine_fetches);
      if (!engine_fetches.empty() && engine_fetches.front().ran) {
        std::vector<double> box_ms;
        for (const Side& f : engine_fetches) box_ms.push_back(f.untimed * 1000);
        const double first = box_ms.front();
        std::sort(box_ms.begin(), box_ms.end());
        rep.note("Query fetch " + kind + " at " + std::to_string(box.count) + " rows: the client's box shape, made " +
                 "from the reference the query answered, took " + fmt("%.2f ms", first) + " at the first fetch " +
                 "and " + fmt("%.2f ms", box_ms[box_ms.size() / 2]) + " as the median, outside the timed window.");
      }
      Other stream{"COPY TO", median(stream_fetches), stream_goal(box.count)};
      if (peer_made) workers = std::max(workers, peer_box_workers(info, peer_t));
      if (workers > 0) {
        const Side one = median(serial_fetches);
        std::string line = "Query fetch " + kind + " at " + std::to_string(box.count) +
                           " rows: PostgreSQL planned the COPY TO's SELECT with " + std::to_string(workers) +
                           " parallel workers, which no cursor's query gets; the same COPY TO without them";
        if (one.ran && one.seconds > 0 && eq.ran && eq.seconds > 0)
          line += " (max_parallel_workers_per_gather 0), in the same turns: " +
                  fmt("%.0f rows/s", double(one.rows) / one.seconds) + fmt(" (%.3f s), the engine at ", one.seconds) +
                  fmt("%.2f of it.", one.seconds / eq.seconds);
        else
          line += ": not measured (" + (one.ran ? eq.why : one.why) + ").";
        rep.note(line);
      }

      // Versioned read: the same box in a version with 1 % of the rows edited (every 100th
      // row deleted in the version's state), against the box read in DEFAULT; and the
      // DEFAULT read of the now versioned table against the plain fetch before it.
      std::vector<int64_t> edited;
      Checksum box_in_version;
      for (const Row& r : rows) {
        if (r.id % 100 == 0) edited.push_back(r.id);
        else if (in_box(r)) box_in_version.add(r.id, r.xy);
      }
      Side vd, vv;
      std::vector<Side> floor_plain, floor_default;
      int64_t state = 0;
      if (!eng.ran) {
        vd.why = vv.why = "the engine's layer was not loaded";
      } else if (!engine_version_edit(engine, eng_t, edited, &state, &err)) {
        vd.why = vv.why = err;
        rep.fail("versioned read " + kind + ": " + err);
      } else {
        // One read of each is at the mercy of a single hiccup: the median of three, taken
        // in turns (the first alternates), every read checked.
        std::vector<Side> in_default, in_version;
        for (int k = 0; k < 3; ++k) {
          for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (k % 2 == 0)) {
              in_default.push_back(engine_query(engine, eng_t, -2));
              if (in_default.back().ran) same_rows(&rep, "versioned read " + kind + " (DEFAULT)", box, in_default.back().sum);
              {
                // The DEFAULT read's floor against the plain read's floor, in turns.
                const bool plain_first = k % 2 == 0;
                for (int f = 0; f < 2; ++f) {
                  if ((f == 0) == plain_first) {
                    floor_plain.push_back(floor_fetch(info, user + "." + eng_t));
                    if (floor_plain.back().ran) same_rows(&rep, "versioned read " + kind + " (floor, plain)", box, floor_plain.back().sum);
                  } else {
                    floor_default.push_back(floor_versioned_default(info, user, user + "." + eng_t));
                    if (floor_default.back().ran)
                      same_rows(&rep, "versioned read " + kind + " (floor, DEFAULT)", box, floor_default.back().sum);
                  }
                }
              }
            } else {
              in_version.push_back(engine_query(engine, eng_t, state));
              if (in_version.back().ran)
                same_rows(&rep, "versioned read " + kind + " (version)", box_in_version, in_version.back().sum);
            }
          }
        }
        vd = median(in_default), vv = median(in_version);
      }
      // Last, as it needs the most room: the peer's table goes once the file is written.
      auto drop_peer = [&] {
        if (!o.quick) peer_exec(info, "DROP TABLE IF EXISTS " + peer_t);
      };
      // The tool a user would load a GeoPackage of the same rows with, into a table of
      // the same shape; the file is written from the loaded rows before the clock runs.
      Other ogr_side{"ogr2ogr", {}, kOgrGoal};
      if (!ogr) ogr_side.side.why = "ogr2ogr is not installed";
      else if (!peer.ran) ogr_side.side.why = "no rows to export";
      else if (ogr_export(db, peer_t, gpkg, &err) && (drop_peer(), peer_make_table(info, ogr_t, &err))) {
        std::vector<Side> loads;
        for (int k = 0; k < shots; ++k) {
          Side g;
          if (k > 0 && !(g.why = peer_exec(info, "TRUNCATE " + ogr_t)).empty()) {
          } else g = ogr_load(db, gpkg, ogr_t);
          g.rows = count;
          Checksum got;
          if (g.ran && peer_table_checksum(info, ogr_t, &got, &err)) same_rows(&rep, "load " + kind + " (ogr2ogr)", all, got);
          loads.push_back(g);
        }
        ogr_side.side = median(loads);
        peer_exec(info, "DROP TABLE IF EXISTS " + ogr_t);
      } else {
        ogr_side.side.why = err;
      }
      unlink(gpkg.c_str());
      drop_peer();

      // The pairs in the table's order.
      Other ogr_defaults = ogr_side;
      ogr_defaults.target = -1;  // reported; the goal is the bulk settings'
      rep.rate("load " + kind, count, peer, eng, load_goal(false, count), &ogr_defaults);
      if (load_peak_kb > 0) rep.memory("loading " + std::to_string(count) + " " + kind, load_peak_kb, kMemoryGoalMb);
      rep.rate("load " + kind + ", bulk settings", count, peer, bulk_eng, load_goal(true, count), &ogr_side);
      if (bulk_peak_kb > 0)
        rep.memory("loading " + std::to_string(count) + " " + kind + " with bulk settings", bulk_peak_kb, kMemoryGoalMb);
      rep.rate("query fetch " + kind, box.count, pq, eq, fetch_goal(box.count), &stream);
      if (eq.ran && peak_kb > 0) rep.memory("streaming " + std::to_string(box.count) + " " + kind, peak_kb, kMemoryGoalMb);
      rep.time("versioned read " + kind, std::to_string(box.count), vd, vv, kVersionedGoal, false);
      rep.time("versioned table's DEFAULT read " + kind + " (base: the plain fetch)", std::to_string(box.count), eq, vd,
               kVersionedDefaultGoal, false);
      {
        const Side fl = median(floor_loads), fb = median(floor_bulk_loads), ff = median(floor_fetches);
        rep.floor("load " + kind + " vs COPY, defaults", std::to_string(count), peer, fl, load_goal(false, count), true);
        rep.floor("load " + kind + " vs COPY, bulk settings", std::to_string(count), peer, fb, load_goal(true, count), true);
        rep.floor("load " + kind + " vs COPY, bulk settings, a COPY per batch", std::to_string(count), peer,
                  median(floor_batch_loads), load_goal(true, count), true);
        rep.floor("load " + kind + " vs ogr2ogr, bulk settings", std::to_string(count), ogr_side.side, fb, kOgrGoal, true);
        rep.floor("query fetch " + kind + " vs the binary cursor", std::to_string(box.count), pq, ff,
                  fetch_goal(box.count), true);
        rep.floor("query fetch " + kind + " vs COPY TO", std::to_string(box.count), stream.side, ff,
                  stream_goal(box.count), true);
        // With the server cursor switched off the server holds the whole result: the floor
        // of a read that keeps the memory goal goes through a cursor.
        rep.floor("query fetch " + kind + " vs COPY TO, through a cursor", std::to_string(box.count), stream.side,
                  median(cursor_floors), stream_goal(box.count), true);
        if (!floor_plain.empty())
          rep.floor("versioned table's DEFAULT read " + kind + " vs the plain read", std::to_string(box.count),
                    median(floor_plain), median(floor_default), kVersionedDefaultGoal, false);
      }
    }
  }
  // The test bed runs without fsync, synchronous commits and full pages, which favours
  // the side with more commits: the points' load pair again, durable (at 10^5 points, or
  // the largest size below).
  if (!o.quick && !o.connect_only) {
    int64_t durable_n = 0;
    for (int64_t n : o.sizes)
      if (n <= 100000) durable_n = std::max(durable_n, n);
    if (durable_n == 0) rep.note("Durable load pair: not measured in a run of sizes above 10^5 only.");
    else durable_load(&rep, info, engine, user, durable_n);
  }
  // Connect: start-up to the first request answered.
  Side pc = peer_connect(info, o.quick ? 3 : 21), ec;
  if (engine) ec = engine_connect(engine, o.quick ? 3 : 21);
  else ec.why = "no engine instance";
  rep.time("connect (median)", "-", pc, ec, kConnectCheapForkGoal);
  if (!ec.ran && engine) rep.fail("engine connect: " + ec.why);
  // The path of a listener without a fork host: the program's start, its libraries'
  // loading and binding in every session.
  Side en;
  if (engine) en = engine_connect(engine, o.quick ? 3 : 21, true);
  else en.why = "no engine instance";
  rep.time("connect, a new program each", "-", pc, en, kConnectCheapProgramGoal);
  if (!en.ran && engine) rep.fail("engine connect, a new program each: " + en.why);
  connect_floors(&rep, info, pc, o.quick ? 3 : 21, "cheap hashing", kConnectCheapForkGoal,
                 kConnectCheapProgramGoal);
  // Again with the password hashed as PostgreSQL does by default: each login costs what it
  // costs on a real server, for both sides. Not in a quick run: that runs on the test
  // bed every test shares, whose cheap hashing the other tests rely on.
  std::string rounds;
  if (!o.quick && !peer_store_password_default(info, &rounds, &err)) {
    rep.fail("storing the password with default hashing: " + err);
  } else if (!o.quick) {
    Side pd = peer_connect(info, 21), ed;
    if (engine) ed = engine_connect(engine, 21);
    else ed.why = "no engine instance";
    rep.time("connect, default hashing", "-", pd, ed, kConnectForkGoal);
    if (!ed.ran && engine) rep.fail("engine connect, default hashing: " + ed.why);
    Side edn;
    if (engine) edn = engine_connect(engine, 21, true);
    else edn.why = "no engine instance";
    rep.time("connect, default hashing, a new program each", "-", pd, edn, kConnectProgramGoal);
    connect_floors(&rep, info, pd, 21, "default hashing", kConnectForkGoal, kConnectProgramGoal);
    if (!edn.ran && engine) rep.fail("engine connect, default hashing, a new program each: " + edn.why);
    rep.note("Connect, default hashing: the role's password stored as " + rounds + " (rounds after the \"$\").");
  }

  engine_close(engine);
  peer_exec("dbname=postgres", "DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");

  if (!o.out.empty()) {
    char when[64];
    std::time_t t = std::time(nullptr);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", std::gmtime(&t));
    std::ofstream f(o.out);
    char load[96];
    std::snprintf(load, sizeof load, "load average %.1f at the start, %.1f at the end", load_at_start, load_average());
    f << "## Run of " << when << "\n\nMachine: " << machine() << ", " << load << ". Command: `"
      << (o.command.empty() ? "vyrbench" : o.command) << "`.\n\n" << rep.table();
  }
  std::printf("vyrbench: %s\n", rep.failed() ? "FAILED (see above)" : "every measured pair ran on the same rows");
  return rep.failed() ? 1 : 0;
}
