// A bounded soak of concurrent versioned editing through the server on PostgreSQL.
//
// Clients, each a server process started the way the listener starts one, edit one
// multiversioned point layer at once: every client in a version of its own, the savers
// (every fourth client, the administrator) saving their edits to the base table that
// DEFAULT reads. Each runs a seeded mix of inserts, updates (moving points too) and
// deletes in user transactions, queries with a spatial filter, state changes and layer,
// table and object locks and keyset tables held across requests, and records what it saw
// committed. Meanwhile server processes are killed in the middle of a transaction,
// clients drop their connection in the middle of a request, and (full run) PostgreSQL is
// restarted once. Every session's end is judged (a lost connection the soak did not
// cause, or a server ending by a signal it did not send, is a fault), and the run ends
// with an orderly disconnect of every server, each of which must exit 0 and leave
// nothing. Then, from a connection of its own, the soak checks that every committed edit
// (text and point) is in its version (and in the base table after a save), that nothing
// uncommitted is, that no lock, process row or keyset table is left after the purge,
// that no server held more state locks than its open states need, that no request hung,
// and that every client that lost its server got the lost-connection code and connected
// again. Every check prints what it compared; one that compared nothing fails.
//
// Each client owns the base rows whose id modulo the client count is its number and the
// rows it inserts, so what a version should show is known exactly.
#include <semaphore.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <libpq-fe.h>
#include <vyr/chan/stream_buffer.h>
#include <vyr/client/catalog.h>
#include <vyr/client/edit.h>
#include <vyr/client/host_session.h>
#include <vyr/client/query.h>
#include <vyr/client/table.h>
#include <vyr/client/version.h>
#include <vyr/errors.h>
#include <vyr/layer_record.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

namespace vc = vyr::client;

namespace {

using Clock = std::chrono::steady_clock;

// The difference kind a stream is given for a copy of rows between its states, and the
// kinds of a read of the rows a state inserted (or restored), gave new versions and
// deleted against another.
constexpr int32_t kCopyDifferenceKind = 11;
constexpr int32_t kDiffInserted = 8, kDiffUpdated = 9, kDiffDeleted = 10;

struct Options {
  int clients = 4;
  int seconds = 60;
  long max_requests = 100000;
  unsigned seed = 42;
  int features = 2000;
  int kill_every_ms = 5000;
  int drop_every_ms = 7000;
  int request_deadline_s = 60;
  std::string host_program;
  std::string restart_command;  // empty: no PostgreSQL restart
  // Reads of a version's state through the query stream with a spatial filter: left out
  // until the server reads a state through it (it reads the base table meanwhile).
  bool versioned_queries = true;
  // The rows a reconcile copies: the client's own record of what it changed, instead of
  // the difference reads of a query stream between its state and DEFAULT's.
  bool changed_rows_from_record = false;
  // Reconciles by the clients that save to base too (--no-savers-reconcile leaves them out).
  bool savers_reconcile = true;
  bool keep_database = false;
  bool verbose = false;
  // Faults planted to show that the checks see them (tests of the soak itself): a server
  // that aborts once in the middle of the run; an update that stores another point than
  // the one its client records; a session of the soak's own that locks the layer's
  // table half way through and stays idle in its transaction to the end.
  bool plant_abort = false;
  bool plant_wrong_point = false;
  bool plant_hang = false;
};

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// ---- SQL on a connection of the soak's own ----

std::string conninfo(const std::string& db, const std::string& user, const std::string& password) {
  return "host=127.0.0.1 port=" + env_or("PGPORT", "5432") + " dbname=" + db + " user=" + user + " password=" +
         password + " connect_timeout=10";
}

// The first value of the first row, "" for none, "ERROR: ..." on a failure.
std::string sql1(const std::string& info, const std::string& text) {
  PGconn* c = PQconnectdb(info.c_str());
  std::string out;
  if (PQstatus(c) != CONNECTION_OK) {
    out = std::string("ERROR: ") + PQerrorMessage(c);
  } else {
    PGresult* r = PQexec(c, text.c_str());
    ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) out = std::string("ERROR: ") + PQresultErrorMessage(r);
    else if (PQntuples(r) > 0 && PQnfields(r) > 0) out = PQgetvalue(r, 0, 0);
    PQclear(r);
  }
  PQfinish(c);
  return out;
}

// Rows of two columns (id, text); false on a failure.
bool sql_pairs(const std::string& info, const std::string& text, std::map<int64_t, std::string>* out,
               int* duplicates = nullptr) {
  out->clear();
  PGconn* c = PQconnectdb(info.c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(c, text.c_str());
    ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    for (int i = 0; ok && i < PQntuples(r); ++i) {
      int64_t id = std::atoll(PQgetvalue(r, i, 0));
      if (out->count(id) && duplicates) ++*duplicates;
      (*out)[id] = PQgetvalue(r, i, 1);
    }
    PQclear(r);
  }
  PQfinish(c);
  return ok;
}

// Rows of two columns (id, text) of several queries read in one snapshot; false on a
// failure.
bool sql_pairs_snapshot(const std::string& info, const std::vector<std::string>& texts,
                        std::vector<std::map<int64_t, std::string>>* out) {
  out->assign(texts.size(), {});
  PGconn* c = PQconnectdb(info.c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  auto run = [&](const std::string& text, std::map<int64_t, std::string>* rows) {
    PGresult* r = PQexec(c, text.c_str());
    ExecStatusType st = PQresultStatus(r);
    ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    for (int i = 0; ok && rows && i < PQntuples(r); ++i) (*rows)[std::atoll(PQgetvalue(r, i, 0))] = PQgetvalue(r, i, 1);
    PQclear(r);
  };
  if (ok) run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", nullptr);
  for (size_t i = 0; ok && i < texts.size(); ++i) run(texts[i], &(*out)[i]);
  if (ok) run("COMMIT", nullptr);
  PQfinish(c);
  return ok;
}

// ---- what every client and the fault injector share ----

struct Slot {
  pid_t pid = -1;        // the client's current server process
  bool in_trans = false; // a user transaction is open
  bool drop = false;     // the injector asks for a drop in the middle of a request
  bool killed = false;   // the injector killed the server: the next failure must be -10
  bool hung = false;     // killed for a request past its deadline (a failure already)
  int64_t busy_since_ms = 0;
};

struct Counters {
  std::atomic<long> requests{0}, edits_committed{0}, batches_committed{0}, batches_rolled_back{0},
      in_doubt_resolved{0}, kills{0}, drops{0}, restarts{0}, lost_code_ok{0}, killed_ends{0}, reconnects{0},
      dbms_errors{0}, queries{0}, saves{0}, state_changes{0}, reconciles{0}, lock_requests{0}, lock_conflicts{0},
      keysets{0}, planted{0}, planted_aborts{0}, planted_hangs{0};
  // The comparisons made during the run, each with the faults it found (and the rows it
  // compared where it compares rows).
  std::atomic<long> query_checks{0}, query_faults{0}, query_rows{0}, difference_checks{0}, difference_faults{0},
      difference_rows{0}, reconcile_checks{0}, reconcile_faults{0}, reconcile_rows{0}, save_checks{0},
      save_faults{0}, save_rows{0}, settle_faults{0};
  // How sessions ended: each end is judged (the way the connection went, the process's
  // exit), and the faults among them counted.
  std::atomic<long> ends_lost{0}, ends_restart{0}, ends_dropped{0}, ends_orderly{0}, end_faults{0},
      orderly_faults{0}, loss_faults{0};
};

// What the sampler saw of the lock and process tables during the run: the most rows at
// once, and the most state locks one server held.
struct Peaks {
  std::atomic<long> samples{0}, process_rows{0}, layer_locks{0}, state_locks{0}, table_locks{0}, object_locks{0},
      keysets{0}, sessions{0}, state_locks_one_server{0};
};

struct Shared {
  Options opt;
  std::unique_ptr<vc::HostInstance> instance;
  std::string db, admin_pw, editor_pw;
  // The run's own folder in TMPDIR (the engine's temporary files, the shared mutex and
  // the parent channels go there: VYRTMP names it) and in it the servers' home (their
  // error logs). Removed at every end of the run but --keep's.
  std::string scratch, home;
  // The planted blocker's session, until the hang it causes is seen (under blocker_mu).
  std::mutex blocker_mu;
  PGconn* blocker = nullptr;
  std::string table = "soak_parcels";
  std::string adds, deletes;
  std::mutex slots_mu;  // the slots
  std::vector<Slot> slots;
  std::mutex failures_mu;
  std::vector<std::string> failures;
  // The servers that ended with the run's last disconnects (under failures_mu): server
  // process id and connection id.
  std::vector<std::pair<pid_t, std::string>> orderly_at_end;
  Counters n;
  Peaks peak;
  // PostgreSQL restarts begun: a session started before the last one may lose its
  // connection to it.
  std::atomic<int> restarts_begun{0};
  // Per client, the saves it started and ended: odd while one is under way. A reconcile
  // compares DEFAULT's rows only of the savers whose count stayed even and unchanged.
  std::unique_ptr<std::atomic<long>[]> save_marks;
  Clock::time_point end;
  std::atomic<bool> stop{false};
  // The end of the run and the checks after it: when it began (0: not yet), and whether
  // the checks are done.
  std::atomic<int64_t> checks_since_ms{0};
  std::atomic<bool> checked{false};

  int64_t now_ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
  }
  void fail(const std::string& what) {
    std::lock_guard<std::mutex> g(failures_mu);
    if (failures.size() < 200) failures.push_back(what);
  }
  bool over() {
    return stop || Clock::now() >= end || n.requests >= opt.max_requests;
  }
  std::string admin_info() const { return conninfo(db, "vyr", admin_pw); }
  // Seconds since the clients started.
  double elapsed() const { return std::chrono::duration<double>(Clock::now() - (end - std::chrono::seconds(opt.seconds))).count(); }
};

// Base row i: its text and its point (system units; plane = system / 100 - 1000).
std::string base_text(int64_t id) { return "b" + std::to_string(id); }
int64_t base_x(int64_t id) { return 100000 + (id % 100) * 10; }
int64_t base_y(int64_t id) { return 100000 + (id / 100) * 10; }

// The client whose row this is: the writer its text names, else the base row's owner.
int owner_of(int64_t id, const std::string& text, int clients) {
  if (text.size() > 1 && text[0] == 'c') return std::atoi(text.c_str() + 1);
  return int((id - 1) % clients);
}

struct Row {
  std::string text;
  int64_t x = 0, y = 0;
};

// A row as the checks compare it: its text and its stored point (system units), so that
// a point stored elsewhere than committed shows as much as a wrong text.
std::string row_value(const Row& r) { return r.text + " @" + std::to_string(r.x) + "," + std::to_string(r.y); }
// The same from the table's columns (of the rows named `alias`).
std::string value_sql(const std::string& alias) {
  std::string a = alias.empty() ? "" : alias + ".";
  return a + "descr || ' @' || round((ST_X(" + a + "shape) + 1000) * 100)::bigint || ',' || round((ST_Y(" + a +
         "shape) + 1000) * 100)::bigint";
}

// The rows a state's lineage sees: base rows no delete of the lineage hides, and the
// lineage's adds rows no delete of the lineage replaced.
std::string lineage_view(const Shared& sh, int64_t state, const std::string& id_filter) {
  std::string lineage = "SELECT l.lineage_id FROM vyr.vyr_state_lineages l, vyr.vyr_states s WHERE s.state_id = " +
                        std::to_string(state) + " AND l.lineage_name = s.lineage_name AND l.lineage_id <= s.state_id";
  std::string t = "editor1." + sh.table, a = "editor1." + sh.adds, d = "editor1." + sh.deletes;
  return "SELECT objectid, v FROM (SELECT b.objectid, " + value_sql("b") + " v FROM " + t +
         " b WHERE NOT EXISTS (SELECT 1 FROM " + d +
         " x WHERE x.vyr_deletes_row_id = b.objectid AND x.vyr_state_id = 0 AND x.deleted_at IN (" + lineage +
         ")) UNION ALL SELECT a.objectid, " + value_sql("a") + " v FROM " + a + " a WHERE a.vyr_state_id IN (" + lineage +
         ") AND NOT EXISTS (SELECT 1 FROM " + d +
         " x WHERE x.vyr_deletes_row_id = a.objectid AND x.vyr_state_id = a.vyr_state_id AND x.deleted_at IN (" +
         lineage + "))) v WHERE " + id_filter;
}

// ---- one client ----

class SoakClient {
 public:
  SoakClient(Shared& sh, int index)
      : sh_(sh), i_(index), rng_(sh.opt.seed * 1000003u + unsigned(index)), saver_(index % 4 == 3) {
    user_ = saver_ ? "vyr" : (index % 2 ? "editor2" : "editor1");
    password_ = saver_ ? sh.admin_pw : sh.editor_pw;
    version_ = "soak" + std::to_string(index);
    for (int64_t id = 1; id <= sh.opt.features; ++id)
      if ((id - 1) % sh.opt.clients == index) model_[id] = Row{base_text(id), base_x(id), base_y(id)};
  }

  void run() {
    while (!sh_.over()) {
      if (!session_ && !connect()) continue;
      step();
    }
    // The run ends with an orderly disconnect of every server still connected.
    at_end_ = true;
    if (session_) end_session(End::orderly);
    if (in_doubt_) settle();
  }

  // What the checks after the run found for this client.
  struct Outcome {
    bool version_read = false, version_ok = false;  // its version as it committed it
    long version_rows = 0;
    bool base_read = false, base_ok = true;  // DEFAULT as its last save left it (savers)
    long base_rows = 0;
    bool reconnect_owed = false;  // lost a session long before the end and never came back
  };

  // The checks of this client's rows once every client has stopped: its version's rows,
  // text and point, against what it saw committed; a saver's rows in the base table
  // against its last save.
  Outcome check() {
    Outcome o;
    std::string mine = own_filter();
    std::string state = sql1(sh_.admin_info(), "SELECT state_id FROM vyr.vyr_versions WHERE name = '" + version_ +
                                                   "' AND owner = '" + user_ + "'");
    std::map<int64_t, std::string> seen;
    int dup = 0;
    if (state.empty() && committed_ == 0) {
      o.version_read = o.version_ok = true;  // it never got as far as its version: nothing of its own to find
    } else if (state.empty() || state.rfind("ERROR", 0) == 0 ||
               !sql_pairs(sh_.admin_info(), lineage_view(sh_, std::atoll(state.c_str()), mine), &seen, &dup)) {
      sh_.fail(name() + ": its version cannot be read (" + state + ")");
    } else if (std::string diff = compare(seen, model_); !diff.empty() || dup) {
      o.version_read = true, o.version_rows = long(std::max(seen.size(), model_.size()));
      sh_.fail(name() + ": the version differs from what was committed: " + diff + " duplicates " +
               std::to_string(dup));
    } else {
      o.version_read = o.version_ok = true, o.version_rows = long(model_.size());
    }
    if (saver_ && saves_ok_ > 0) {
      std::map<int64_t, std::string> base;
      if (!sql_pairs(sh_.admin_info(), "SELECT objectid, " + value_sql("v") + " FROM editor1." + sh_.table + " v WHERE " + mine, &base,
                     &dup)) {
        o.base_ok = false;
        sh_.fail(name() + ": the base table cannot be read");
      } else if (!base_known_) {
        o.base_read = o.base_ok = true;  // the last save's outcome was not seen: nothing to compare with
      } else if (std::string diff = compare(base, saved_); !diff.empty()) {
        o.base_read = true, o.base_ok = false, o.base_rows = long(std::max(base.size(), saved_.size()));
        sh_.fail(name() + ": DEFAULT differs from the last save: " + diff);
      } else {
        o.base_read = o.base_ok = true, o.base_rows = long(saved_.size());
      }
    }
    // A session lost in the last deadline's span may have had no time to come back.
    if (awaiting_reconnect_ && sh_.end - lost_at_ > std::chrono::seconds(sh_.opt.request_deadline_s)) {
      o.reconnect_owed = true;
      sh_.fail(name() + ": lost its server " +
               std::to_string(std::chrono::duration<double>(sh_.end - lost_at_).count()) +
               " s before the end and never connected again");
    }
    return o;
  }

  bool saver() const { return saver_; }
  long reconnects_after_loss() const { return reconnects_after_loss_; }

  long committed_edits() const { return committed_; }

 private:
  using Batch = std::vector<std::pair<int64_t, std::optional<Row>>>;  // id -> new row, none: deleted

  std::string name() const { return "client " + std::to_string(i_) + " (" + user_ + ")"; }

  std::string own_filter() const {
    std::string f = "((objectid BETWEEN 1 AND " + std::to_string(sh_.opt.features) + " AND (objectid - 1) % " +
                    std::to_string(sh_.opt.clients) + " = " + std::to_string(i_) + ")";
    for (auto& r : ranges_)
      f += " OR objectid BETWEEN " + std::to_string(r.first) + " AND " + std::to_string(r.first + r.second - 1);
    return f + ")";
  }

  static std::string compare(const std::map<int64_t, std::string>& seen, const std::map<int64_t, Row>& want) {
    std::string out;
    int n = 0;
    for (auto& w : want) {
      auto it = seen.find(w.first);
      if (it == seen.end()) out += (n++ < 5 ? " missing " + std::to_string(w.first) : "");
      else if (it->second != row_value(w.second))
        out += (n++ < 5 ? " " + std::to_string(w.first) + " is '" + it->second + "' not '" + row_value(w.second) + "'" : "");
    }
    for (auto& s : seen)
      if (!want.count(s.first)) out += (n++ < 5 ? " extra " + std::to_string(s.first) : "");
    return n ? std::to_string(n) + " rows:" + out : "";
  }

  bool in_trans() {
    std::lock_guard<std::mutex> g(sh_.slots_mu);
    return sh_.slots[i_].in_trans;
  }
  void set_in_trans(bool v) {
    std::lock_guard<std::mutex> g(sh_.slots_mu);
    sh_.slots[i_].in_trans = v;
  }

  // One request (or a few that belong together) under the hang watch.
  template <class F>
  int32_t call(F f) {
    ++sh_.n.requests;
    {
      std::lock_guard<std::mutex> g(sh_.slots_mu);
      sh_.slots[i_].busy_since_ms = sh_.now_ms();
    }
    int32_t rc = f();
    std::lock_guard<std::mutex> g(sh_.slots_mu);
    sh_.slots[i_].busy_since_ms = 0;
    return rc;
  }

  // How a session ends: an orderly disconnect, or a connection lost because the soak
  // killed its server, because PostgreSQL restarted under it, or for no cause of the
  // soak's (a fault).
  enum class End { orderly, killed, restart, lost, dropped };

  // A failed request: the session is given up. Answers false.
  bool lost(int32_t rc, const char* what) {
    if (rc != QO_NET_FAILURE && !server_killed()) {
      // An answer of the engine: the session ends in order.
      ++sh_.n.dbms_errors;
      note(rc, what);
      end_session(End::orderly);
    } else {
      end_session(loss(rc, what));
    }
    return false;
  }

  bool server_killed() {
    std::lock_guard<std::mutex> g(sh_.slots_mu);
    return sh_.slots[i_].killed || sh_.slots[i_].hung;
  }

  // Why the connection went: a killed server must have answered the lost-connection
  // code; a lost connection the soak did not cause is a fault.
  End loss(int32_t rc, const char* what) {
    bool killed, hung;
    {
      std::lock_guard<std::mutex> g(sh_.slots_mu);
      killed = sh_.slots[i_].killed, hung = sh_.slots[i_].hung;
      sh_.slots[i_].killed = sh_.slots[i_].hung = false;
    }
    if (hung) return End::killed;  // the hang is reported already
    if (killed) {
      if (rc == QO_NET_FAILURE) ++sh_.n.lost_code_ok;
      else sh_.fail(name() + ": its server was killed, yet " + what + " answered " + std::to_string(rc));
      return End::killed;
    }
    if (session_epoch_ < sh_.restarts_begun) return End::restart;
    ++sh_.n.loss_faults;
    sh_.fail(name() + ": " + what + " lost the connection to server " + std::to_string(session_ ? session_->pid() : -1) +
             ", which the soak neither killed nor dropped (" + std::to_string(rc) + ")");
    return End::lost;
  }

  // An engine's answer other than the lost connection, with its extended error (the
  // edit stream's when it has one), when the run is verbose.
  void keep_stream_error(vc::Client& c) {
    if (sh_.opt.verbose && c.stream_ext_error_get(edit_stream_, &kept_) != 0) kept_ = vc::XErr{};
  }
  void note(int32_t rc, const char* what) {
    if (!sh_.opt.verbose || !session_) return;
    vc::XErr e = kept_;
    kept_ = vc::XErr{};
    vc::Client c = session_->client();
    if (e.code == 0 && (c.stream_ext_error_get(edit_stream_, &e) != 0 || e.code == 0))
      if (c.ext_error_get(&e) != 0) e = vc::XErr{};
    std::fprintf(stderr, "vyrsoak: %.1f s: %s: %s answered %d (%d %s %s)\n", sh_.elapsed(), name().c_str(), what, rc,
                 e.dbms_code,
                 std::string(e.message.begin(), e.message.end()).c_str(),
                 std::string(e.text.begin(), e.text.end()).c_str());
  }

  // Ends the session and judges how its server went: after an orderly disconnect it must
  // exit 0 by itself; after a lost connection it must end by itself (or, killed, by the
  // soak's SIGKILL), never by a signal the soak did not send.
  void end_session(End how) {
    {
      std::lock_guard<std::mutex> g(sh_.slots_mu);
      sh_.slots[i_].pid = -1;
      sh_.slots[i_].in_trans = false;
    }
    holds_layer_ = holds_table_ = false;
    held_object_ = 0;
    keyset_.clear();
    if (!session_) return;
    if (!sh_.over()) awaiting_reconnect_ = true, lost_at_ = Clock::now();
    const pid_t pid = session_->pid();
    const std::string server = name() + ": server " + std::to_string(pid);
    const int wait_ms = sh_.opt.request_deadline_s * 1000;
    if (how == End::dropped) {  // ended and judged by the drop
      session_.reset();
      return;
    }
    if (how == End::orderly) {
      std::string vyr_id;
      if (at_end_)
        vyr_id = sql1(sh_.admin_info(), "SELECT vyr_id FROM vyr.vyr_process_information WHERE server_id = " +
                                            std::to_string(pid));
      int32_t rc = call([&] { return session_->client().disconnect(); });
      if (rc == 0) {
        ++sh_.n.ends_orderly;
        int st = session_->wait_end(wait_ms);
        if (st != 0) {
          ++sh_.n.orderly_faults;
          sh_.fail(server + " " +
                   (st == -2 ? "still ran " + std::to_string(wait_ms / 1000) + " s after its disconnect"
                    : st == -1 ? "ended by signal " + std::to_string(session_->end_signal()) + " after its disconnect"
                               : "exited " + std::to_string(st) + " after its disconnect"));
        } else if (at_end_) {
          std::lock_guard<std::mutex> g(sh_.failures_mu);
          sh_.orderly_at_end.emplace_back(pid, vyr_id);
        }
        session_.reset();  // kills a server still running
        return;
      }
      how = loss(rc, "disconnect");
    }
    if (how == End::restart) ++sh_.n.ends_restart;
    else ++sh_.n.ends_lost;
    const int st = session_->drop_client(wait_ms);
    const int sig = session_->end_signal();
    if (how == End::killed) {
      if (sig == SIGKILL) ++sh_.n.killed_ends;
      else ++sh_.n.end_faults, sh_.fail(server + " was killed, yet ended " + exit_text(st, sig));
    } else if (st == -2 || sig != 0) {
      ++sh_.n.end_faults;
      sh_.fail(server + ", its connection lost, ended " + exit_text(st, sig));
    }
    session_.reset();
  }

  static std::string exit_text(int st, int sig) {
    if (st == -2) return "not at all (killed by the soak after the wait)";
    if (sig) return "by signal " + std::to_string(sig) + ", which the soak did not send";
    return "with status " + std::to_string(st);
  }

  bool connect() {
    std::string err;
    std::unique_ptr<vc::HostSession> s;
    // Read before the start: a restart waits for a start under way, never the reverse.
    const int epoch = sh_.restarts_begun;
    s = sh_.instance->start(user_, password_, &err);
    if (s) {
      std::lock_guard<std::mutex> g(sh_.slots_mu);
      sh_.slots[i_].pid = s->pid();
      sh_.slots[i_].killed = sh_.slots[i_].hung = false;
    }
    if (!s) {
      if (++failed_starts_ > 200) sh_.fail(name() + ": no new connection: " + err);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return false;
    }
    session_ = std::move(s);
    session_epoch_ = epoch;
    if (had_session_) ++sh_.n.reconnects;
    if (awaiting_reconnect_) ++reconnects_after_loss_, awaiting_reconnect_ = false;
    had_session_ = true;
    failed_starts_ = 0;
    vc::Client c = session_->client();
    // A former server of this client may be gone with its locks: the purge frees them.
    call([&] { return c.call(SVR_REQ_PROCESS_PURGE_UNUSED); });
    if (in_doubt_ && !settle()) return false;
    DB_VERSION_INFO v{};
    int32_t rc = call([&] { return vc::version_get_by_name(c, W(version_), &v); });
    if (rc == QO_VERSION_NOEXIST) {
      DB_VERSION_INFO want{};
      std::memcpy(want.tag, "VeR", 4);
      std::u16string n = W(version_), p = u"DEFAULT", o = u"vyr";
      n.copy(want.name, n.size());
      p.copy(want.parent_name, p.size());
      o.copy(want.parent_owner, o.size());
      want.status = 1;
      rc = call([&] { return vc::version_create(c, want, 1, &v); });
    }
    if (rc != 0) return lost(rc, "the version read");
    if (!new_state(v)) return false;
    int32_t created[5] = {};
    if ((rc = call([&] { return c.stream_create(created); })) != 0) return lost(rc, "stream create");
    edit_stream_ = created[0];
    if ((rc = call([&] { return c.stream_create(created); })) != 0) return lost(rc, "stream create");
    query_stream_ = created[0];
    for (int32_t s : {edit_stream_, query_stream_})
      if ((rc = call([&] { return vc::stream_query_state(c, s, state_, 0, 0); })) != 0)
        return lost(rc, "stream state");
    return true;
  }

  // A new edit state under the version's, and the version moved onto it. Retried while a
  // lost server's automatic lock on the former state waits for the purge.
  bool new_state(DB_VERSION_INFO v) {
    vc::Client c = session_->client();
    DB_STATE_INFO st{};
    int32_t rc = 0;
    for (int attempt = 0;; ++attempt) {
      rc = call([&] { return vc::state_new_edit(c, v.state_id, &st); });
      if (rc != QO_AUTO_STATE_LOCK_CONFLICT && rc != QO_LOCK_CONFLICT) break;
      if (attempt >= 50 || sh_.over()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      call([&] { return c.call(SVR_REQ_PROCESS_PURGE_UNUSED); });
    }
    if (rc != 0) return lost(rc, "new edit state");
    vc::state_free(&st);
    if ((rc = call([&] { return c.call(SVR_REQ_TRANS_USER_COMMIT); })) != 0) return lost(rc, "state commit");
    if ((rc = call([&] { return vc::version_change_state(c, v, st.state_id); })) != 0)
      return lost(rc, "version change");
    state_ = st.state_id;
    return true;
  }

  void step() {
    std::uniform_int_distribution<int> pick(0, 99);
    int p = pick(rng_);
    if (p < 66) batch();
    else if (p < 78 && sh_.opt.versioned_queries) query();
    else if (p < 82) locks();
    else if (p < 87) state_change();
    else if (p < 90 && (!saver_ || sh_.opt.savers_reconcile)) reconcile();
    else if (p < 90) state_change();
    else if (saver_) save();
    else batch();
  }

  // A layer area lock, a table lock, an object lock or a keyset table: taken and held
  // across steps (and across a kill, until the purge), or let go. The areas and objects
  // are few and clients take exclusive kinds too, so they conflict.
  void locks() {
    vc::Client c = session_->client();
    const std::u16string t = table();
    std::uniform_int_distribution<int> pick(0, 3), edge(0, 8), one_in(0, 3);
    int32_t rc = 0;
    ++sh_.n.lock_requests;
    switch (pick(rng_)) {
      case 0:
        if (holds_layer_) {
          if ((rc = call([&] { return c.layer_lock_delete(t, u"shape"); })) == 0) holds_layer_ = false;
        } else {
          const double x = edge(rng_), y = edge(rng_), area[4] = {x, y, x + 2, y + 2};
          // Mostly shared: update locks conflict with every overlapping lock.
          const int32_t type = one_in(rng_) == 0 ? 1 : 2;
          rc = call([&] { return c.layer_lock_area(SVR_REQ_LAYER_LOCK_ADD_AREA, t, u"shape", type, area); });
          if (rc == 0) holds_layer_ = true;
        }
        break;
      case 1:
        if (holds_table_) {
          if ((rc = call([&] { return c.table_lock_delete(t); })) == 0) holds_table_ = false;
        } else {
          const int32_t mode = one_in(rng_) == 0 ? 2 : 1;
          if ((rc = call([&] { return c.table_lock_add(t, mode); })) == 0) holds_table_ = true;
        }
        break;
      case 2: {
        SVR_OBJECT_LOCK l{};
        l.object_type = 1, l.application_id = 7001;
        if (held_object_) {
          l.object_id = held_object_;
          if ((rc = call([&] { return c.object_lock_delete(l); })) == 0) held_object_ = 0;
        } else {
          l.object_id = 1 + edge(rng_) % 5;
          const int16_t kind = one_in(rng_) == 0 ? 1 : 0;
          if ((rc = call([&] { return c.object_lock_add(l, kind); })) == 0) held_object_ = l.object_id;
        }
        break;
      }
      default:
        if (!keyset_.empty()) {
          rc = call([&] {
            int32_t r1 = vc::keysettable_delete_keyset(c, keyset_id_);
            return r1 ? r1 : vc::keysettable_remove(c, keyset_);
          });
          if (rc == 0) keyset_.clear();
        } else {
          std::u16string made;
          rc = call([&] {
            int32_t r1 = vc::keysettable_create(c, &made);
            return r1 ? r1 : vc::keysettable_get_keyset_id(c, &keyset_id_);
          });
          if (rc == 0) keyset_ = made, ++sh_.n.keysets;
        }
    }
    if (rc == QO_LOCK_CONFLICT) ++sh_.n.lock_conflicts;
    else if (rc == QO_NET_FAILURE) lost(rc, "lock");
    else if (rc != 0) engine_answer(rc, "lock");
  }

  // An id for a new row, from a range the server hands out.
  bool next_id(int64_t* id) {
    if (next_ >= range_end_) {
      int64_t start = 0, count = 0;
      vc::Client c = session_->client();
      int32_t rc = call([&] {
        return c.registration_get_rowid_range_by_name(table(), 100, &start, &count);
      });
      if (rc != 0 || count <= 0) return lost(rc ? rc : QO_FAILURE, "row-id range");
      ranges_.emplace_back(start, count);
      next_ = start, range_end_ = start + count;
    }
    *id = next_++;
    return true;
  }

  // The current row of an id: the batch's change, else the committed one.
  const Row* current(const Batch& b, int64_t id) const {
    for (auto it = b.rbegin(); it != b.rend(); ++it)
      if (it->first == id) return it->second ? &*it->second : nullptr;
    auto m = model_.find(id);
    return m == model_.end() ? nullptr : &m->second;
  }

  int64_t some_live_id(const Batch& b) {
    if (model_.empty()) return 0;
    for (int tries = 0; tries < 20; ++tries) {
      auto it = model_.begin();
      std::advance(it, std::uniform_int_distribution<size_t>(0, model_.size() - 1)(rng_));
      if (current(b, it->first) && it->first != planted_id_) return it->first;
    }
    return 0;
  }

  // Writes the start of a request and goes away before its arguments are complete.
  void drop_mid_request() {
    vc::Client c = session_->client();
    CH_write_command(c.channel(), SVR_REQ_STREAM_EXECUTE_DELETE);
    CH_write_long(c.channel(), edit_stream_);
    CH_flush(c.channel());
    pid_t pid = session_->pid();
    int st = session_->drop_client(sh_.opt.request_deadline_s * 1000);
    ++sh_.n.drops;
    ++sh_.n.ends_dropped;
    if (st < 0) {
      ++sh_.n.end_faults;
      sh_.fail(name() + ": server " + std::to_string(pid) + " ended " + exit_text(st, session_->end_signal()) +
               " after its client went away");
    }
    end_session(End::dropped);
  }

  void batch() {
    if (planted_id_ && sh_.n.planted == 0) planted_id_ = 0;  // its batch did not commit: planted again
    vc::Client c = session_->client();
    int32_t rc = call([&] { return c.call(SVR_REQ_TRANS_USER_START); });
    if (rc != 0) return (void)lost(rc, "transaction start");
    set_in_trans(true);
    Batch b;
    std::uniform_int_distribution<int> count(1, 5), kind(0, 9), coord(0, 99);
    const int edits = count(rng_);
    for (int e = 0; e < edits; ++e) {
      bool drop;
      {
        std::lock_guard<std::mutex> g(sh_.slots_mu);
        // A killed server cannot be dropped: the next request finds it gone.
        drop = sh_.slots[i_].drop && !sh_.slots[i_].killed;
        sh_.slots[i_].drop = false;
        if (drop) sh_.slots[i_].in_trans = false;  // nor is a server being dropped killed
      }
      if (drop) {
        ++sh_.n.batches_rolled_back;
        return drop_mid_request();
      }
      int k = kind(rng_);
      int64_t id = k < 4 ? 0 : some_live_id(b);
      std::string text = "c" + std::to_string(i_) + "e" + std::to_string(serial_++);
      if (id == 0) {
        if (!next_id(&id)) return;
        Row r{text, 100000 + coord(rng_) * 10, 100000 + coord(rng_) * 10};
        vc::EditColumns cols;
        rc = call([&] {
          int32_t r1 = vc::stream_insert_table(c, edit_stream_, table(), {u"objectid", u"descr", u"shape"}, &cols);
          if (r1 != 0) return r1;
          vc::EditRow row(cols.defs.size());
          for (size_t i = 0; i < cols.defs.size(); ++i) {
            if (cols.defs[i].type == DB_CT_SHAPE) row[i] = vc::EditValue::of_bytes(vc::point_shape_bytes(r.x, r.y));
            else if (cols.defs[i].type == DB_CT_STRING || cols.defs[i].type == DB_CT_NSTRING)
              row[i] = vc::EditValue::of_text(W(r.text));
            else row[i] = vc::EditValue::of(id);
          }
          r1 = vc::stream_insert_row(c, edit_stream_, cols.defs, row);
          if (r1 != 0) keep_stream_error(c);
          int32_t r2 = c.call(SVR_REQ_STREAM_CLOSE, {edit_stream_, 0});
          return r1 ? r1 : r2;
        });
        if (rc != 0) return fail_batch(rc, "insert");
        b.emplace_back(id, r);
      } else if (k < 8) {
        Row r = *current(b, id);
        r.text = text;
        // Every other update moves the point too.
        const bool move = k < 6;
        if (move) r.x = 100000 + coord(rng_) * 10, r.y = 100000 + coord(rng_) * 10;
        int64_t stored_x = r.x;
        if (move && sh_.opt.plant_wrong_point && i_ == 0 && sh_.n.planted == 0 && planted_id_ == 0) {
          // The planted fault: another point than recorded, on a row no later edit touches.
          stored_x = r.x == 100000 ? r.x + 10 : r.x - 10;
          planted_id_ = id;
          if (sh_.opt.verbose)
            std::fprintf(stderr, "vyrsoak: %.1f s: %s: row %lld planted with x %lld, recorded %lld\n", sh_.elapsed(),
                         name().c_str(), static_cast<long long>(id), static_cast<long long>(stored_x),
                         static_cast<long long>(r.x));
        }
        std::vector<std::u16string> names = {u"descr"};
        if (move) names.push_back(u"shape");
        vc::EditColumns cols;
        rc = call([&] {
          int32_t r1 = vc::stream_update_table(c, edit_stream_, table(), names,
                                               W("objectid = " + std::to_string(id)), &cols);
          if (r1 != 0) return r1;
          vc::EditRow row(cols.defs.size());
          for (size_t i = 0; i < cols.defs.size(); ++i)
            row[i] = cols.defs[i].type == DB_CT_SHAPE ? vc::EditValue::of_bytes(vc::point_shape_bytes(stored_x, r.y))
                                                      : vc::EditValue::of_text(W(text));
          r1 = vc::stream_execute_update(c, edit_stream_, true, {}, cols.defs, row);
          if (r1 != 0) keep_stream_error(c);
          int32_t r2 = c.call(SVR_REQ_STREAM_CLOSE, {edit_stream_, 0});
          return r1 ? r1 : r2;
        });
        if (rc != 0) return fail_batch(rc, "update");
        b.emplace_back(id, r);
      } else {
        rc = call([&] { return vc::stream_delete_by_ids(c, edit_stream_, table(), {id}); });
        if (rc != 0) return fail_batch(rc, "delete");
        b.emplace_back(id, std::nullopt);
      }
    }
    if (std::uniform_int_distribution<int>(0, 9)(rng_) == 0) {
      rc = call([&] { return c.call(SVR_REQ_TRANS_USER_ROLLBACK); });
      set_in_trans(false);
      ++sh_.n.batches_rolled_back;
      if (rc != 0) lost(rc, "rollback");
      return;
    }
    rc = call([&] { return c.call(SVR_REQ_TRANS_USER_COMMIT); });
    set_in_trans(false);
    if (rc == 0) return apply(b);
    // Whether the commit happened is not known: settled before anything else.
    in_doubt_ = true;
    doubt_ = b;
    doubt_state_ = state_;
    lost(rc, "commit");
  }

  void fail_batch(int32_t rc, const char* what) {
    ++sh_.n.batches_rolled_back;
    if (rc == QO_NET_FAILURE) return (void)lost(rc, what);
    // An answer of the engine (a deadlock, a DBMS error): the batch is rolled back.
    ++sh_.n.dbms_errors;
    note(rc, what);
    vc::Client c = session_->client();
    int32_t r = call([&] { return c.call(SVR_REQ_TRANS_USER_ROLLBACK); });
    set_in_trans(false);
    if (r != 0) lost(r, "rollback");
  }

  void apply(const Batch& b) {
    if (planted_id_ && sh_.n.planted == 0)
      for (auto& e : b)
        if (e.first == planted_id_) ++sh_.n.planted;
    for (auto& e : b) {
      if (e.second) model_[e.first] = *e.second;
      else model_.erase(e.first);
      changed_.insert(e.first);
    }
    committed_ += long(b.size());
    sh_.n.edits_committed += long(b.size());
    ++sh_.n.batches_committed;
  }

  // A commit whose answer was lost: the batch is in the version whole or not at all,
  // read from a connection of the client's own.
  bool settle() {
    std::set<int64_t> ids;
    for (auto& e : doubt_) ids.insert(e.first);
    std::string list;
    for (int64_t id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
    std::map<int64_t, std::string> seen;
    bool read = false;
    for (int attempt = 0; attempt < 100 && !read; ++attempt) {
      read = sql_pairs(sh_.admin_info(), lineage_view(sh_, doubt_state_, "objectid IN (" + list + ")"), &seen);
      if (!read) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    if (!read) {
      ++sh_.n.settle_faults, sh_.fail(name() + ": an unanswered commit could not be settled");
      in_doubt_ = false;
      doubt_.clear();
      return false;
    }
    std::map<int64_t, Row> before, after;
    for (int64_t id : ids) {
      if (auto m = model_.find(id); m != model_.end()) before[id] = m->second;
      if (const Row* r = current(doubt_, id)) after[id] = *r;
    }
    if (compare(seen, after).empty()) apply(doubt_);
    else if (!compare(seen, before).empty())
      ++sh_.n.settle_faults, sh_.fail(name() + ": an unanswered commit is there in part: " + compare(seen, after));
    ++sh_.n.in_doubt_resolved;
    in_doubt_ = false;
    doubt_.clear();
    return true;
  }

  // Points of this client in a random rectangle, read through the server in the
  // version's state, against what it committed.
  void query() {
    vc::Client c = session_->client();
    std::uniform_int_distribution<int> edge(0, 80);
    // Points sit on multiples of 0.1 plane units; the rectangle's sides fall between them
    // (its width too is a multiple of 0.1: a side on a point would count that point in).
    double x0 = edge(rng_) / 10.0 + 0.05, y0 = edge(rng_) / 10.0 + 0.05, w = 1.0 + (edge(rng_) / 4) / 10.0;
    const double env[4] = {x0, y0, x0 + w, y0 + w};
    std::u16string t = table();
    const VYRWCHAR* tables[] = {t.c_str()};
    const VYRWCHAR* cols[] = {u"objectid", u"shape"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = cols;
    vc::ColumnInfo info;
    std::set<int64_t> got;
    ++sh_.n.queries;
    int32_t rc = call([&] { return vc::stream_query(c, SVR_REQ_STREAM_QUERY, query_stream_, qi, &info); });
    if (rc == QO_OPERATION_NOT_AVAILABLE) {
      sh_.fail(name() + ": a query in a version's state is not available; run with --no-versioned-queries");
      sh_.stop = true;
      return;
    }
    if (rc != 0 || info.shapes.empty()) return (void)lost(rc ? rc : QO_FAILURE, "query");
    KxShape filter = nullptr;
    rc = KxShapeCreate(&info.shapes[0].primary.ref, &filter);
    if (rc == 0) rc = KxShapeGenerateRectangle(env, filter);
    if (rc == 0) rc = MUB_feature_compress(filter, KX_TYPE_AREA_FLAG);
    if (rc != 0) {
      if (filter) KxShapeFree(filter);
      sh_.fail(name() + ": no filter shape (" + std::to_string(rc) + ")");
      return;
    }
    QO_FILTER f{};
    t.copy(f.table, t.size());
    std::memcpy(f.column, u"shape", 12);
    f.filter_kind = QO_FILTER_KIND_SHAPE, f.shape = filter, f.truth = 1, f.method = 0;
    rc = call([&] {
      int32_t r1 = vc::stream_set_spatial_constraints(c, query_stream_, 0, 0, 1, &f);
      if (r1 == 0) r1 = vc::stream_execute(c, query_stream_);
      if (r1 != 0) return r1;
      SB_BUFFER* buf = nullptr;
      if (SB_init(SB_TYPE_TO_CLIENT, 0, 1 << 20, 100000, 0, c.channel(), &buf) != 0) return int32_t(QO_OUT_OF_MEMORY);
      vc::RowBlock oob(info.defs);
      size_t n = info.defs.size();
      std::vector<void*> values(n);
      std::vector<int32_t> lengths(n);
      std::vector<int16_t> ind(n);
      SB_ROW row{int16_t(n), info.defs.data(), values.data(), lengths.data(), ind.data()};
      for (int guard = 0; guard < 10000; ++guard) {
        vc::FetchedBuffer fb;
        r1 = vc::stream_fetch_buffer(c, query_stream_, buf, &oob.row, &fb);
        if (r1 == 0) r1 = fb.error;
        if (r1 != 0) break;
        while (SB_get_row(buf, &row) == 0) got.insert(*static_cast<int32_t*>(values[0]));
        if (fb.last) break;
      }
      SB_free(buf);
      int32_t r2 = vyr::client::stream_set_spatial_constraints(c, query_stream_, 3, 0, 0, nullptr);
      int32_t r3 = c.call(SVR_REQ_STREAM_CLOSE, {query_stream_, 0});
      return r1 ? r1 : r2 ? r2 : r3;
    });
    KxShapeFree(filter);
    if (rc != 0) return (void)lost(rc, "query");
    // Plane to system units: (plane + 1000) * 100.
    auto inside = [&](const Row& r) {
      double x = r.x / 100.0 - 1000, y = r.y / 100.0 - 1000;
      return x > env[0] && x < env[2] && y > env[1] && y < env[3];
    };
    std::set<int64_t> want, mine;
    for (auto& m : model_)
      if (inside(m.second)) want.insert(m.first);
    for (int64_t id : got)
      if (owns(id)) mine.insert(id);
    ++sh_.n.query_checks;
    sh_.n.query_rows += long(want.size());
    if (want != mine) ++sh_.n.query_faults;
    if (want != mine)
      sh_.fail(name() + ": the query saw " + std::to_string(mine.size()) + " of its rows, it committed " +
               std::to_string(want.size()) + " there");
  }

  bool owns(int64_t id) const {
    if (id >= 1 && id <= sh_.opt.features) return (id - 1) % sh_.opt.clients == i_;
    for (auto& r : ranges_)
      if (id >= r.first && id < r.first + r.second) return true;
    return false;
  }

  void state_change() {
    vc::Client c = session_->client();
    DB_VERSION_INFO v{};
    int32_t rc = call([&] { return vc::version_get_by_name(c, W(version_), &v); });
    if (rc != 0) return (void)lost(rc, "version read");
    if (!new_state(v)) return;
    for (int32_t s : {edit_stream_, query_stream_})
      if ((rc = call([&] { return vc::stream_query_state(c, s, state_, 0, 0); })) != 0)
        return (void)lost(rc, "stream state");
    ++sh_.n.state_changes;
  }

  void save() {
    vc::Client c = session_->client();
    ++sh_.save_marks[i_];
    const auto started = Clock::now();
    int32_t rc = call([&] { return vc::state_save_to_base(c, state_, 1); });
    ++sh_.save_marks[i_];
    ++sh_.n.saves;
    if (sh_.opt.verbose)
      std::fprintf(stderr, "vyrsoak: %.1f s: %s: save to base answered %d after %.1f s\n", sh_.elapsed(),
                   name().c_str(), rc, std::chrono::duration<double>(Clock::now() - started).count());
    if (rc == 0) {
      saved_ = model_;
      base_known_ = true;
      ++saves_ok_;
      changed_.clear();  // DEFAULT reads them from the base table now
      check_saved();
      return;
    }
    base_known_ = false;
    if (rc == QO_NET_FAILURE) return (void)lost(rc, "save to base");
    ++sh_.n.dbms_errors;
    note(rc, "save to base");
  }

  // Right after a save no other client writes this client's rows to the base table:
  // they must be exactly what it committed. The first difference is reported with the
  // delta rows of the rows concerned when the run is verbose.
  void check_saved() {
    std::map<int64_t, std::string> base;
    if (!sql_pairs(sh_.admin_info(), "SELECT objectid, " + value_sql("v") + " FROM editor1." + sh_.table + " v WHERE " + own_filter(),
                   &base))
      return;  // PostgreSQL may be restarting
    ++sh_.n.save_checks;
    sh_.n.save_rows += long(model_.size());
    std::string diff = compare(base, model_);
    if (!diff.empty()) ++sh_.n.save_faults;
    if (diff.empty() || save_fault_seen_) return;
    save_fault_seen_ = true;
    sh_.fail(name() + ": right after its save to base of state " + std::to_string(state_) +
             " DEFAULT differs from the version: " + diff);
    if (!sh_.opt.verbose) return;
    std::string ids;
    for (auto& b : base)
      if (!model_.count(b.first) || row_value(model_.at(b.first)) != b.second) ids += (ids.empty() ? "" : ",") + std::to_string(b.first);
    for (auto& m : model_)
      if (!base.count(m.first)) ids += (ids.empty() ? "" : ",") + std::to_string(m.first);
    std::fprintf(stderr, "vyrsoak: %s: deletes rows: %s\nvyrsoak: %s: adds rows: %s\n", name().c_str(),
                 sql1(sh_.admin_info(), "SELECT string_agg(vyr_deletes_row_id || ':' || vyr_state_id || '@' || deleted_at, "
                                        "' ' ORDER BY vyr_deletes_row_id, deleted_at) FROM editor1." + sh_.deletes +
                                        " WHERE vyr_deletes_row_id IN (" + ids + ")").c_str(),
                 name().c_str(),
                 sql1(sh_.admin_info(), "SELECT string_agg(objectid || ':' || descr || '@' || vyr_state_id, ' ' ORDER "
                                        "BY objectid, vyr_state_id) FROM editor1." + sh_.adds +
                                        " WHERE objectid IN (" + ids + ")").c_str());
  }

  // Brings DEFAULT's committed edits under the version: a new state under DEFAULT's
  // current one takes a copy of every row the version changed (read as the differences
  // of its state against DEFAULT's, or from the client's own record of its edits), and
  // the version moves onto it. Then the version must show its own rows as committed and
  // every other row as DEFAULT shows it.
  void reconcile() {
    vc::Client c = session_->client();
    DB_VERSION_INFO def{}, v{};
    int32_t rc = call([&] { return vc::version_get_by_name(c, u"vyr.DEFAULT", &def); });
    if (rc == 0) rc = call([&] { return vc::version_get_by_name(c, W(version_), &v); });
    if (rc != 0) return (void)lost(rc, "version read");
    std::vector<int64_t> ids(changed_.begin(), changed_.end());
    if (!sh_.opt.changed_rows_from_record) {
      std::set<int64_t> differ;
      if (!read_differences(def.state_id, &differ)) return;
      ids.assign(differ.begin(), differ.end());
    }
    std::vector<long> marks_before = save_marks();
    DB_STATE_INFO st{};
    rc = call([&] { return vc::state_new_edit(c, def.state_id, &st); });
    vc::state_free(&st);
    if (rc == QO_AUTO_STATE_LOCK_CONFLICT || rc == QO_LOCK_CONFLICT) return (void)engine_answer(rc, "reconcile state");
    if (rc != 0) return (void)lost(rc, "reconcile state");
    rc = call([&] { return vc::stream_query_state(c, edit_stream_, st.state_id, state_, kCopyDifferenceKind); });
    if (rc == 0 && !ids.empty()) rc = call([&] { return vc::stream_copy_state_rows(c, edit_stream_, table(), ids); });
    if (rc == 0) rc = call([&] { return c.call(SVR_REQ_TRANS_USER_COMMIT); });
    if (rc != 0) {
      if (rc == QO_NET_FAILURE) return (void)lost(rc, "reconcile copy");
      // The version stays on its state; the new one is left unused.
      engine_answer(rc, "reconcile copy");
      call([&] { return c.call(SVR_REQ_TRANS_USER_ROLLBACK); });
      rc = call([&] { return vc::stream_query_state(c, edit_stream_, state_, 0, 0); });
      if (rc != 0) lost(rc, "stream state");
      return;
    }
    // Whether the version moved is not known when the answer is lost: the next
    // connection starts from whichever state it has, and nothing is compared.
    if ((rc = call([&] { return vc::version_change_state(c, v, st.state_id); })) != 0) {
      if (rc == QO_NET_FAILURE) return (void)lost(rc, "reconcile version change");
      engine_answer(rc, "reconcile version change");
      rc = call([&] { return vc::stream_query_state(c, edit_stream_, state_, 0, 0); });
      if (rc != 0) lost(rc, "stream state");
      return;
    }
    const int64_t left = state_;
    state_ = st.state_id;
    for (int32_t s : {edit_stream_, query_stream_})
      if ((rc = call([&] { return vc::stream_query_state(c, s, state_, 0, 0); })) != 0)
        return (void)lost(rc, "stream state");
    // The state the version left is done with: closed, it lets its lock go.
    if ((rc = call([&] { return vc::state_close(c, left); })) != 0) {
      if (rc == QO_NET_FAILURE) return (void)lost(rc, "close of the state left");
      engine_answer(rc, "close of the state left");
    }
    ++sh_.n.reconciles;
    check_reconciled(marks_before);
  }

  // The rows of this client that the version's state inserted, updated or deleted
  // against DEFAULT's state, by difference reads of the query stream, checked against
  // the client's record: a row it did not change since its edits last reached DEFAULT
  // cannot differ, and one whose committed version is not DEFAULT's must. (Other
  // clients' rows differ too where a save kept their old versions in this version's
  // view; they are not this version's changes.) False when the session was lost.
  bool read_differences(int64_t default_state, std::set<int64_t>* out) {
    vc::Client c = session_->client();
    std::u16string t = table();
    const VYRWCHAR* tables[] = {t.c_str()};
    const VYRWCHAR* cols[] = {u"objectid"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 1, qi.columns = cols;
    // Inserted here, new versions of rows, deleted here.
    for (int32_t kind : {kDiffInserted, kDiffUpdated, kDiffDeleted}) {
      std::set<int64_t> got;
      int32_t rc = call([&] {
        int32_t r1 = vc::stream_query_state(c, query_stream_, state_, default_state, kind);
        vc::ColumnInfo info;
        if (r1 == 0) r1 = vc::stream_query(c, SVR_REQ_STREAM_QUERY, query_stream_, qi, &info);
        if (r1 == 0) r1 = vc::stream_execute(c, query_stream_);
        if (r1 != 0) return r1;
        SB_BUFFER* buf = nullptr;
        if (SB_init(SB_TYPE_TO_CLIENT, 0, 1 << 20, 100000, 0, c.channel(), &buf) != 0) return int32_t(QO_OUT_OF_MEMORY);
        vc::RowBlock oob(info.defs);
        size_t n = info.defs.size();
        std::vector<void*> values(n);
        std::vector<int32_t> lengths(n);
        std::vector<int16_t> ind(n);
        SB_ROW row{int16_t(n), info.defs.data(), values.data(), lengths.data(), ind.data()};
        for (int guard = 0; guard < 10000; ++guard) {
          vc::FetchedBuffer fb;
          r1 = vc::stream_fetch_buffer(c, query_stream_, buf, &oob.row, &fb);
          if (r1 == 0) r1 = fb.error;
          if (r1 != 0) break;
          while (SB_get_row(buf, &row) == 0) got.insert(*static_cast<int32_t*>(values[0]));
          if (fb.last) break;
        }
        SB_free(buf);
        int32_t r2 = c.call(SVR_REQ_STREAM_CLOSE, {query_stream_, 0});
        // The stream reads the version's state again.
        int32_t r3 = vc::stream_query_state(c, query_stream_, state_, 0, 0);
        return r1 ? r1 : r2 ? r2 : r3;
      });
      if (rc != 0) return lost(rc, "difference read");
      for (int64_t id : got)
        if (owns(id)) out->insert(id);
    }
    ++sh_.n.difference_checks;
    sh_.n.difference_rows += long(out->size());
    std::string wrong;
    int n = 0;
    for (int64_t id : *out)
      if (!changed_.count(id) && n++ < 5) wrong += " " + std::to_string(id) + " (not changed)";
    // DEFAULT's version of a row of this client is known unless a save's outcome is not.
    if (!saver_ || base_known_) {
      for (int64_t id : changed_) {
        auto m = model_.find(id);
        const Row* d = nullptr;
        Row original{base_text(id), base_x(id), base_y(id)};
        if (saver_ && saves_ok_ > 0) {
          auto s = saved_.find(id);
          if (s != saved_.end()) d = &s->second;
        } else if (id <= sh_.opt.features) {
          d = &original;
        }
        bool same = (m == model_.end() && !d) || (m != model_.end() && d && row_value(m->second) == row_value(*d));
        if (!same && !out->count(id) && n++ < 5) wrong += " " + std::to_string(id) + " (not found)";
      }
    }
    if (n) {
      ++sh_.n.difference_faults;
      sh_.fail(name() + ": the difference reads against DEFAULT disagree with what it changed in " +
               std::to_string(n) + " rows:" + wrong);
    }
    return true;
  }

  std::vector<long> save_marks() const {
    std::vector<long> m(size_t(sh_.opt.clients));
    for (int i = 0; i < sh_.opt.clients; ++i) m[size_t(i)] = sh_.save_marks[i];
    return m;
  }

  // The version's rows against DEFAULT's (the base table) in one snapshot: its own as it
  // committed them, every other client's as DEFAULT has them, save those of a saver
  // whose save was under way or ended meanwhile (a save keeps the old rows in view of
  // the versions it finds).
  void check_reconciled(const std::vector<long>& marks_before) {
    std::vector<std::map<int64_t, std::string>> got;
    std::vector<std::string> reads = {lineage_view(sh_, state_, "true"),
                                      "SELECT objectid, " + value_sql("") + " FROM editor1." + sh_.table};
    if (!sql_pairs_snapshot(sh_.admin_info(), reads, &got)) return;  // PostgreSQL may be restarting
    std::vector<long> marks_after = save_marks();
    ++sh_.n.reconcile_checks;
    sh_.n.reconcile_rows += long(got[0].size());
    const std::map<int64_t, std::string>& version = got[0];
    const std::map<int64_t, std::string>& base = got[1];
    std::string out;
    int n = 0;
    auto differs = [&](int64_t id, const std::string* in_version, const std::string* in_base) {
      int owner = owner_of(id, in_version ? *in_version : *in_base, sh_.opt.clients);
      std::string want;
      if (owner == i_) {
        auto m = model_.find(id);
        if (m != model_.end() && in_version && *in_version == row_value(m->second)) return;
        if (m == model_.end() && !in_version) return;
        want = m == model_.end() ? "none" : row_value(m->second);
      } else {
        size_t o = size_t(owner);
        if (o < marks_before.size() && (marks_before[o] % 2 || marks_before[o] != marks_after[o])) return;
        if (in_version && in_base && *in_version == *in_base) return;
        want = in_base ? "DEFAULT's " + *in_base : "none as in DEFAULT";
      }
      if (n++ < 5) out += " " + std::to_string(id) + " is " + (in_version ? *in_version : "none") + " not " + want;
    };
    for (auto& r : version) {
      auto b = base.find(r.first);
      differs(r.first, &r.second, b == base.end() ? nullptr : &b->second);
    }
    for (auto& r : base)
      if (!version.count(r.first)) differs(r.first, nullptr, &r.second);
    // Own rows the version lost altogether.
    for (auto& m : model_)
      if (!version.count(m.first) && !base.count(m.first)) {
        std::string committed = row_value(m.second);
        differs(m.first, nullptr, &committed);
      }
    if (n) {
      ++sh_.n.reconcile_faults;
      sh_.fail(name() + ": after a reconcile onto DEFAULT the version differs in " + std::to_string(n) + " rows:" + out);
    }
  }

  // An answer of the engine other than the lost connection: counted, the session kept.
  bool engine_answer(int32_t rc, const char* what) {
    ++sh_.n.dbms_errors;
    note(rc, what);
    return false;
  }

  std::u16string table() const { return W("editor1." + sh_.table); }

  Shared& sh_;
  const int i_;
  std::mt19937 rng_;
  const bool saver_;
  std::string user_, password_, version_;
  std::unique_ptr<vc::HostSession> session_;
  vc::XErr kept_;  // a stream's error read before the stream closed
  bool had_session_ = false;
  int failed_starts_ = 0;
  int32_t edit_stream_ = 0, query_stream_ = 0;
  int64_t state_ = 0;
  std::map<int64_t, Row> model_, saved_;
  // Rows the version changed since its edits last reached DEFAULT (by a save): what a
  // reconcile copies.
  std::set<int64_t> changed_;
  std::vector<std::pair<int64_t, int64_t>> ranges_;
  int64_t next_ = 0, range_end_ = 0;
  long serial_ = 0, committed_ = 0;
  bool in_doubt_ = false;
  Batch doubt_;
  int64_t doubt_state_ = 0;
  bool base_known_ = true;
  int saves_ok_ = 0;
  bool save_fault_seen_ = false;
  int64_t planted_id_ = 0;  // the row of the planted wrong point, until its batch commits
  int session_epoch_ = 0;   // the restarts begun before the session started
  bool at_end_ = false;     // the run is over: the last disconnect
  // A session ended while the run went on: the client must connect again.
  bool awaiting_reconnect_ = false;
  Clock::time_point lost_at_;
  long reconnects_after_loss_ = 0;
  // Locks and the keyset table the session holds across steps.
  bool holds_layer_ = false, holds_table_ = false;
  int32_t held_object_ = 0, keyset_id_ = 0;
  std::u16string keyset_;
};

// ---- set-up ----

bool setup(Shared& sh, std::string* err) {
  const std::string admin = sh.admin_info();
  const std::string editor = conninfo(sh.db, "editor1", sh.editor_pw);
  auto must = [&](const std::string& info, const std::string& text) {
    std::string r = sql1(info, text);
    if (r.rfind("ERROR", 0) == 0) *err = text.substr(0, 80) + ": " + r;
    return r;
  };
  vc::HostTarget t;
  t.host_program = sh.opt.host_program;
  t.port = env_or("PGPORT", "5432");
  t.database = sh.db;
  t.user = "vyr";
  t.password = sh.admin_pw;
  t.home = sh.home;
  if (vc::HostInstance::install(t, nullptr, err) != 0) return false;
  // editor1's point layer: plane 0..10 is system 100000..101000.
  must(editor, "CREATE TABLE editor1." + sh.table + " (objectid integer NOT NULL, descr varchar(40), shape geometry)");
  must(editor, "GRANT USAGE ON SCHEMA editor1 TO vyr, editor2");
  std::string srid = must(admin, "INSERT INTO public.vyr_spatial_references (falsex, falsey, xyunits, falsez, zunits, "
                                 "falsem, munits, srtext) VALUES (-1000, -1000, 100, -100000, 10000, -100000, 10000, "
                                 "'UNKNOWN') RETURNING srid");
  must(admin, "INSERT INTO vyr.vyr_layers (layer_id, description, database_name, owner, schema, table_name, "
              "spatial_column, eflags, layer_mask, minx, miny, maxx, maxy, cdate, srid, base_layer_id, gsize1, "
              "gsize2, gsize3, minimum_id) VALUES (5, 'soak', current_database(), 'editor1', 'editor1', '" +
                  sh.table + "', 'shape', " + std::to_string(QO_STORAGE_GEOMETRY_TYPE | KX_TYPE_POINT_FLAG) +
                  ", 0, 0, 0, 10, 10, 1700000000, " + srid + ", 0, -2, 0, 0, " +
                  std::to_string(sh.opt.features + 1) + ")");
  if (!err->empty()) return false;
  sh.instance = vc::HostInstance::open(t, nullptr, err);
  if (!sh.instance) return false;

  // The features loaded through the server, then the table multiversioned.
  auto s = sh.instance->start("editor1", sh.editor_pw, err);
  if (!s) return false;
  vc::Client c = s->client();
  // Registered through the server, which makes the table's row-id generator.
  DB_REGINFO reg{};
  std::memcpy(reg.tag, "ReG", 4);
  std::u16string tn = W(sh.table), rc_name = u"objectid";
  tn.copy(reg.table_name, tn.size());
  rc_name.copy(reg.rowid_column, rc_name.size());
  reg.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_LAYER;
  reg.minimum_id = sh.opt.features + 1;
  int32_t created[5] = {};
  vc::EditColumns cols;
  int32_t rc = c.registration_create(reg);
  if (rc != 0) return *err = "the table was not registered (" + std::to_string(rc) + ")", false;
  rc = c.stream_create(created);
  if (rc == 0) rc = vc::stream_insert_table(c, created[0], W(sh.table), {u"objectid", u"descr", u"shape"}, &cols);
  if (rc == 0) rc = vc::stream_set_buffering(c, created[0], 1);
  std::vector<vc::EditRow> rows;
  for (int64_t i = 1; rc == 0 && i <= sh.opt.features; ++i) {
    vc::EditRow r(cols.defs.size());
    for (size_t k = 0; k < cols.defs.size(); ++k) {
      if (cols.defs[k].type == DB_CT_SHAPE) r[k] = vc::EditValue::of_bytes(vc::point_shape_bytes(base_x(i), base_y(i)));
      else if (cols.defs[k].type == DB_CT_STRING || cols.defs[k].type == DB_CT_NSTRING)
        r[k] = vc::EditValue::of_text(W(base_text(i)));
      else r[k] = vc::EditValue::of(i);
    }
    rows.push_back(std::move(r));
    if (rows.size() == 200 && i < sh.opt.features) {
      rc = vc::stream_insert_buffer(c, created[0], cols.defs, rows);
      rows.clear();
    }
  }
  if (rc == 0) rc = vc::stream_flush(c, created[0], true, cols.defs, rows);
  if (rc == 0) rc = c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1});
  if (rc == 0) rc = c.registration_get_by_name(W(sh.table), &reg);
  if (rc == 0) {
    reg.object_flags |= DB_REG_MULTIVERSION;
    rc = c.registration_alter(reg);
  }
  // The other users edit it with the owner's grant, which reaches its version tables and
  // its row-id generator.
  for (const char16_t* grantee : {u"editor2", u"vyr"})
    if (rc == 0)
      rc = vc::table_grant_access(c, W("editor1." + sh.table), QO_PRIV_SELECT | QO_PRIV_UPDATE | QO_PRIV_INSERT | QO_PRIV_DELETE, 0,
                                  grantee);
  if (rc != 0) {
    vc::XErr e;
    c.ext_error_get(&e);
    *err = std::string(e.message.begin(), e.message.end()) + " " + std::string(e.text.begin(), e.text.end()) + ": ";
  }
  if (rc == 0) rc = s->disconnect();
  if (rc != 0) return *err += "the layer was not loaded, multiversioned and granted (" + std::to_string(rc) + ")", false;
  sh.adds = "a" + std::to_string(reg.registration_id);
  sh.deletes = "d" + std::to_string(reg.registration_id);
  if (must(admin, "SELECT count(*) FROM editor1." + sh.table) != std::to_string(sh.opt.features))
    *err += " the base table does not hold the features";
  return err->empty();
}

// ---- faults ----

void inject_faults(Shared& sh) {
  std::mt19937 rng(sh.opt.seed);
  auto next_kill = Clock::now() + std::chrono::milliseconds(sh.opt.kill_every_ms);
  auto next_drop = Clock::now() + std::chrono::milliseconds(sh.opt.drop_every_ms);
  auto restart_at = Clock::now() + (sh.end - Clock::now()) / 2;
  bool restarted = sh.opt.restart_command.empty();
  // The planted crash: a third into the run, once.
  auto abort_at = Clock::now() + (sh.end - Clock::now()) / 3;
  bool aborted = !sh.opt.plant_abort;
  // The planted blocker: three fifths into the run, after the restart (which would end
  // its session), held until the hang watch reports the hang it causes. Taken again until
  // the lock is held: a plant that failed to go in would let the run pass.
  auto block_at = Clock::now() + (sh.end - Clock::now()) * 3 / 5;
  bool blocked = !sh.opt.plant_hang;
  while (!sh.over()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto now = Clock::now();
    if (!blocked && restarted && now >= block_at) {
      PGconn* c = PQconnectdb(sh.admin_info().c_str());
      PGresult* r = PQexec(c, ("BEGIN; LOCK TABLE editor1." + sh.table + " IN ACCESS EXCLUSIVE MODE").c_str());
      const bool held = PQresultStatus(r) == PGRES_COMMAND_OK;
      PQclear(r);
      if (held) {
        blocked = true;
        ++sh.n.planted_hangs;
        std::lock_guard<std::mutex> g(sh.blocker_mu);
        sh.blocker = c;
        if (sh.opt.verbose) std::fprintf(stderr, "vyrsoak: %.1f s: the layer's table locked\n", sh.elapsed());
      } else {
        PQfinish(c);
      }
    }
    {
      std::lock_guard<std::mutex> g(sh.slots_mu);
      // An interval of 0 injects none of that fault.
      if (sh.opt.kill_every_ms > 0 && now >= next_kill) {
        // A server in the middle of a user transaction, when one is.
        std::vector<size_t> busy;
        for (size_t i = 0; i < sh.slots.size(); ++i)
          if (sh.slots[i].pid > 0 && sh.slots[i].in_trans && !sh.slots[i].killed) busy.push_back(i);
        if (!busy.empty()) {
          Slot& s = sh.slots[busy[std::uniform_int_distribution<size_t>(0, busy.size() - 1)(rng)]];
          kill(s.pid, SIGKILL);
          s.killed = true;
          ++sh.n.kills;
          if (sh.opt.verbose) std::fprintf(stderr, "vyrsoak: %.1f s: server %d killed\n", sh.elapsed(), int(s.pid));
          next_kill = now + std::chrono::milliseconds(sh.opt.kill_every_ms);
        }
      }
      if (!aborted && now >= abort_at) {
        // Not marked killed: to the client and to the judge of its end it is a crash.
        for (Slot& s : sh.slots)
          if (s.pid > 0 && !s.killed && !s.hung) {
            kill(s.pid, SIGABRT);
            aborted = true;
            ++sh.n.planted_aborts;
            if (sh.opt.verbose) std::fprintf(stderr, "vyrsoak: %.1f s: server %d aborts\n", sh.elapsed(), int(s.pid));
            break;
          }
      }
      if (sh.opt.drop_every_ms > 0 && now >= next_drop) {
        sh.slots[std::uniform_int_distribution<size_t>(0, sh.slots.size() - 1)(rng)].drop = true;
        next_drop = now + std::chrono::milliseconds(sh.opt.drop_every_ms);
      }
      if (!restarted && now >= restart_at) {
        // With no server being spawned: the command's processes inherit no client socket.
        std::lock_guard<std::mutex> spawning(vc::HostInstance::spawn_mutex());
        restarted = true;
        ++sh.restarts_begun;
        if (sh.opt.verbose) std::fprintf(stderr, "vyrsoak: %.1f s: PostgreSQL restarts\n", sh.elapsed());
        int st = std::system(sh.opt.restart_command.c_str());
        if (sh.opt.verbose) std::fprintf(stderr, "vyrsoak: %.1f s: PostgreSQL restarted\n", sh.elapsed());
        if (st != 0) sh.fail("the PostgreSQL restart failed (" + std::to_string(st) + ")");
        ++sh.n.restarts;
      }
    }
  }
}

// ---- the end of the run ----

// What a run leaves outside its database, gone at every end of it: the stop semaphores
// of its sessions, its folder (the servers' home, the shared mutex, the parent
// channels) and the database (both kept with --keep). Once, whichever end comes first.
void clean_up(Shared& sh) {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  const std::string prefix = "sem.vyr_host_stop_" + std::to_string(getpid()) + "_";
  std::error_code ec;
  std::filesystem::directory_iterator it("/dev/shm", ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) == 0) sem_unlink(("/" + name.substr(4)).c_str());
  }
  if (sh.opt.keep_database) return;
  // Tried again while a server that was starting still connects.
  for (int attempt = 0; attempt < 10; ++attempt) {
    const std::string r =
        sql1(conninfo("postgres", "vyr", sh.admin_pw), "DROP DATABASE IF EXISTS " + sh.db + " WITH (FORCE)");
    if (r.rfind("ERROR", 0) != 0) break;
    if (attempt == 9) std::fprintf(stderr, "vyrsoak: database %s not dropped: %s\n", sh.db.c_str(), r.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  if (!sh.scratch.empty()) std::filesystem::remove_all(sh.scratch, ec);
}

volatile sig_atomic_t g_stop_signal = 0;
extern "C" void note_stop_signal(int sig) { g_stop_signal = sig; }
// The run a stop signal ends; null once the run has cleaned up after itself.
std::mutex g_stop_mu;
Shared* g_run = nullptr;

// An interrupt or a termination ends the run at once, its servers killed and its
// leftovers cleaned up. A handler, not a blocked mask: the servers and the restart
// command inherit no changed signal handling.
void watch_stop_signals(Shared& sh) {
  g_run = &sh;
  struct sigaction a {};
  a.sa_handler = note_stop_signal;
  sigemptyset(&a.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &a, nullptr);
  std::thread([] {
    while (!g_stop_signal) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard<std::mutex> g(g_stop_mu);
    std::fprintf(stderr, "vyrsoak: FAIL stopped by signal %d\n", int(g_stop_signal));
    if (Shared* run = g_run) {
      run->stop = true;  // no client starts a server again
      if (run->slots_mu.try_lock()) {
        for (Slot& s : run->slots)
          if (s.pid > 0) kill(s.pid, SIGKILL);
        run->slots_mu.unlock();
      }
      clean_up(*run);
    }
    std::fflush(nullptr);
    std::_Exit(1);
  }).detach();
}

// The run is over and cleaned up: a stop signal from now on only ends the process.
void stop_watching_signals() {
  std::lock_guard<std::mutex> g(g_stop_mu);
  g_run = nullptr;
}

// ---- the hang watch ----

// The run's database sessions as the soak's own connection sees them: state, wait,
// blockers, locks and statement, one line each. What a hang report shows.
std::string sessions_report(Shared& sh) {
  const std::string sql =
      "SELECT a.pid, concat_ws(' | ', a.usename || ' ' || coalesce(a.application_name, ''), a.state, "
      "a.wait_event_type || ':' || a.wait_event, 'since ' || a.backend_start::time(0), "
      "'transaction since ' || a.xact_start::time(0), 'port ' || a.client_port, "
      "'blocked by ' || nullif(pg_blocking_pids(a.pid)::text, '{}'), "
      "(SELECT 'locks ' || string_agg(l.locktype || ' ' || l.mode || CASE WHEN l.granted THEN '' ELSE ' WAITING' END "
      "|| coalesce(' ' || l.relation::regclass::text, '') || CASE WHEN l.locktype = 'advisory' THEN ' ' || l.classid "
      "|| ':' || l.objid || ':' || l.objsubid ELSE '' END, ', ') FROM pg_locks l WHERE l.pid = a.pid AND l.locktype "
      "NOT IN ('virtualxid', 'transactionid')), left(regexp_replace(a.query, '\\s+', ' ', 'g'), 400)) "
      "FROM pg_stat_activity a WHERE a.datname = current_database() AND a.pid <> pg_backend_pid()";
  std::map<int64_t, std::string> rows, own;
  if (!sql_pairs(sh.admin_info(), sql, &rows)) return " (the sessions cannot be read)";
  // The editors' sessions show their state and statement only to their own user.
  for (const char* editor : {"editor1", "editor2"})
    if (sql_pairs(conninfo(sh.db, editor, sh.editor_pw), sql + " AND a.usename = current_user", &own))
      for (auto& r : own) rows[r.first] = r.second;
  std::string out;
  for (auto& r : rows) out += "\n    session " + std::to_string(r.first) + ": " + r.second;
  return out.empty() ? " (no sessions)" : out;
}

// From the clients' start until the checks after the run are done, the run's own
// last requests included. A request past its deadline is a hang: reported with what the
// database's sessions wait on, its server killed so that its client goes on. The clients'
// last steps and the checks after the run, if they outlast their deadline, end the soak
// with a failure, not the test command's timeout.
void watch_hangs(Shared& sh) {
  const int64_t deadline_ms = sh.opt.request_deadline_s * 1000L;
  // The final reads wait for the sessions of ended servers to go, a few seconds at most.
  const int64_t checks_deadline_ms = std::max<int64_t>(4 * deadline_ms, 60000);
  while (!sh.checked) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    struct Hung {
      size_t client;
      pid_t pid;
      int64_t since;
    };
    std::vector<Hung> hung;
    {
      std::lock_guard<std::mutex> g(sh.slots_mu);
      for (size_t i = 0; i < sh.slots.size(); ++i) {
        Slot& s = sh.slots[i];
        if (s.busy_since_ms && sh.now_ms() - s.busy_since_ms > deadline_ms && s.pid > 0)
          hung.push_back({i, s.pid, s.busy_since_ms});
      }
    }
    for (const Hung& h : hung) {
      // Read while the request still waits, before its server goes.
      const std::string report = sessions_report(sh);
      std::lock_guard<std::mutex> g(sh.slots_mu);
      Slot& s = sh.slots[h.client];
      if (s.pid != h.pid || s.busy_since_ms != h.since) continue;  // answered meanwhile
      sh.fail("client " + std::to_string(h.client) + ": a request hung for " +
              std::to_string(sh.opt.request_deadline_s) + " s (server " + std::to_string(h.pid) + "); the sessions:" +
              report);
      kill(s.pid, SIGKILL);
      s.hung = true;
      s.busy_since_ms = 0;
      // The planted hang is seen: its blocker goes, and the run ends as it would.
      std::lock_guard<std::mutex> b(sh.blocker_mu);
      if (sh.blocker) PQfinish(sh.blocker);
      sh.blocker = nullptr;
    }
    const int64_t since = sh.checks_since_ms;
    if (since && !sh.checked && sh.now_ms() - since > checks_deadline_ms) {
      std::fprintf(stderr, "vyrsoak: FAIL the run's end and its checks hung for %lld s; the sessions:%s\n",
                   static_cast<long long>(checks_deadline_ms / 1000), sessions_report(sh).c_str());
      {
        std::lock_guard<std::mutex> g(sh.slots_mu);
        for (Slot& s : sh.slots)
          if (s.pid > 0) kill(s.pid, SIGKILL);
      }
      {
        std::lock_guard<std::mutex> g(sh.failures_mu);
        for (const std::string& f : sh.failures) std::fprintf(stderr, "vyrsoak: FAIL %s\n", f.c_str());
      }
      clean_up(sh);
      std::fflush(nullptr);
      std::_Exit(1);
    }
  }
}

// ---- what the lock tables hold during the run ----

// Samples the lock and process tables a few times a second from a connection of its
// own until the run is over, keeping the most rows seen at once (what the checks after
// the purge compare their zero with) and the most state locks one server held.
void sample_locks(Shared& sh) {
  const std::string sql =
      "SELECT (SELECT count(*) FROM vyr.vyr_process_information), (SELECT count(*) FROM vyr.vyr_layer_locks), "
      "(SELECT count(*) FROM vyr.vyr_state_locks), (SELECT count(*) FROM vyr.vyr_table_locks), "
      "(SELECT count(*) FROM vyr.vyr_object_locks), "
      "(SELECT count(*) FROM pg_tables WHERE tablename LIKE 'keyset\\_%'), "
      "(SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND application_name LIKE "
      "'Wendal(sv=%'), "
      "(SELECT coalesce(max(n), 0) FROM (SELECT count(*) n FROM vyr.vyr_state_locks GROUP BY vyr_id) s)";
  std::atomic<long>* into[] = {&sh.peak.process_rows, &sh.peak.layer_locks, &sh.peak.state_locks,
                               &sh.peak.table_locks, &sh.peak.object_locks, &sh.peak.keysets,
                               &sh.peak.sessions, &sh.peak.state_locks_one_server};
  PGconn* c = nullptr;
  while (!sh.over()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!c || PQstatus(c) != CONNECTION_OK) {
      if (c) PQfinish(c);
      c = PQconnectdb(sh.admin_info().c_str());
      if (PQstatus(c) != CONNECTION_OK) continue;  // PostgreSQL may be restarting
    }
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) {
      ++sh.peak.samples;
      for (int i = 0; i < 8; ++i) {
        long v = std::atol(PQgetvalue(r, 0, i));
        if (v > *into[i]) *into[i] = v;
      }
    }
    PQclear(r);
  }
  if (c) PQfinish(c);
}

// ---- the checks after the run ----

// The checks, each printed with what it compared; a check that compared nothing fails.
struct Checks {
  int passed = 0, total = 0;
  void add(const std::string& name, long compared, const std::string& what, bool ok) {
    ++total;
    const bool pass = ok && compared > 0;
    if (pass) ++passed;
    std::printf("vyrsoak: check %s: %s: %s\n", name.c_str(), what.c_str(),
                pass ? "passed" : compared > 0 ? "FAILED" : "FAILED (nothing compared)");
  }
};

std::string num(long v) { return std::to_string(v); }

// What each table of the shared state holds of a set of connections (all: empty list).
struct Leftover {
  const char* what;
  std::atomic<long>* peak;
  std::string sql;  // counts the rows; "%ids%" stands for the connection ids
};

std::vector<Leftover> leftovers(Shared& sh) {
  return {
      {"process rows", &sh.peak.process_rows, "SELECT count(*) FROM vyr.vyr_process_information WHERE %ids%"},
      {"layer locks", &sh.peak.layer_locks, "SELECT count(*) FROM vyr.vyr_layer_locks WHERE %ids%"},
      {"state locks", &sh.peak.state_locks, "SELECT count(*) FROM vyr.vyr_state_locks WHERE %ids%"},
      {"table locks", &sh.peak.table_locks, "SELECT count(*) FROM vyr.vyr_table_locks WHERE %ids%"},
      {"object locks", &sh.peak.object_locks, "SELECT count(*) FROM vyr.vyr_object_locks WHERE %ids%"},
  };
}

std::string with_ids(std::string sql, const std::string& ids) {
  const std::string cond = ids.empty() ? "true" : "vyr_id IN (" + ids + ")";
  return sql.replace(sql.find("%ids%"), 5, cond);
}

// A count that must fall to zero, read again while the sessions of ended servers go.
std::string settle_to_zero(Shared& sh, const std::string& sql) {
  std::string n;
  for (int i = 0; i < 100; ++i) {
    n = sql1(sh.admin_info(), sql);
    if (n == "0") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return n;
}

// The servers that ended with the run's last, orderly disconnects: each exited 0 (judged
// at its end) and left nothing of its own, before any purge.
void check_orderly_exits(Shared& sh, Checks* checks) {
  std::string ids, bad;
  long servers = long(sh.orderly_at_end.size()), nameless = 0;
  std::string sessions = "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND (false";
  for (auto& e : sh.orderly_at_end) {
    if (e.second.empty() || e.second.rfind("ERROR", 0) == 0) ++nameless;
    else ids += (ids.empty() ? "" : ",") + e.second;
    sessions += " OR application_name LIKE 'Wendal(sv=" + std::to_string(e.first) + ";%'";
  }
  sessions += ")";
  if (nameless) sh.fail(std::to_string(nameless) + " servers had no process row before their last disconnect");
  long rows = 0;
  for (const Leftover& l : leftovers(sh)) {
    if (ids.empty()) break;
    std::string n = sql1(sh.admin_info(), with_ids(l.sql, ids));
    if (n != "0") bad += std::string(" ") + l.what + " " + n;
    ++rows;
  }
  std::string n = settle_to_zero(sh, sessions);
  if (n != "0") bad += " sessions " + n;
  if (!bad.empty()) sh.fail("servers that ended in order left:" + bad);
  checks->add("orderly exits", servers,
              num(servers) + " servers disconnected at the end, each exited 0 and left no process row, lock or "
              "session (" + num(rows) + " tables and the sessions read)",
              bad.empty() && nameless == 0 && sh.n.orderly_faults == 0);
}

// The purge from a connection of the soak's own (it frees what the killed servers
// held), then nothing of any connection stays; each count compared with the most the
// run held at once, so a count the mix never raised compares nothing.
void check_leftovers(Shared& sh, Checks* checks) {
  std::string err;
  std::unique_ptr<vc::HostSession> s = sh.instance->start("vyr", sh.admin_pw, &err);
  if (!s) {
    sh.fail("the checking connection did not start: " + err);
    checks->add("purge", 1, "the checking connection did not start", false);
  } else {
    vc::Client c = s->client();
    int32_t rc = c.call(SVR_REQ_PROCESS_PURGE_UNUSED);
    int32_t drc = s->disconnect();
    if (rc != 0 || drc != 0) sh.fail("purge " + std::to_string(rc) + ", disconnect " + std::to_string(drc));
    checks->add("purge", 1, "purge answered " + num(rc) + ", its server exited " + num(drc), rc == 0 && drc == 0);
  }
  s.reset();
  std::vector<Leftover> left = leftovers(sh);
  left.push_back({"keyset tables", &sh.peak.keysets,
                  "SELECT count(*) FROM pg_tables WHERE tablename LIKE 'keyset\\_%' AND %ids%"});
  left.push_back({"server sessions", &sh.peak.sessions,
                  "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                  "application_name LIKE 'Wendal(sv=%' AND application_name NOT LIKE 'Wendal(sv=" +
                      std::to_string(getpid()) + ";%' AND %ids%"});
  for (const Leftover& l : left) {
    std::string n = settle_to_zero(sh, with_ids(l.sql, ""));
    if (n != "0")
      sh.fail(std::string(l.what) + " left after the purge: " + n + " (" +
              sql1(sh.admin_info(), "SELECT string_agg(application_name || ' ' || state || ' ' || left(query, 60), "
                                    "'; ') FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
                                    "pg_backend_pid()") + ")");
    checks->add(std::string(l.what) + " left", *l.peak,
                num(*l.peak) + " at most during the run (" + num(sh.peak.samples) + " samples), " +
                    (n.empty() ? "?" : n) + " after the purge",
                n == "0");
  }
}

void usage() {
  std::fprintf(stderr,
               "usage: vyrsoak --host PROGRAM [--clients N] [--seconds S] [--requests N] [--seed N]\n"
               "               [--features N] [--kill-every MS] [--drop-every MS] [--deadline S]\n"
               "               [--restart COMMAND] [--no-versioned-queries] [--changed-rows-from-record]\n"
               "               [--no-savers-reconcile] [--plant-abort] [--plant-wrong-point] [--plant-hang]\n"
               "               [--keep] [--verbose]\n"
               "An interval of 0 injects none of that fault; --keep keeps the database and the servers' home.\n"
               "--plant-abort, --plant-wrong-point and --plant-hang plant a fault the checks must find (a server\n"
               "aborting once, an update storing another point than its client records, a lock held on the\n"
               "layer's table until the hang is seen): the run must fail.\n"
               "The PG* variables name the test bed; VYR_PG_EDITOR_PASSWORD the editors' password.\n");
}

}  // namespace

int main(int argc, char** argv) {
  Shared sh;
  Options& o = sh.opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--host") o.host_program = next();
    else if (a == "--clients") o.clients = std::atoi(next().c_str());
    else if (a == "--seconds") o.seconds = std::atoi(next().c_str());
    else if (a == "--requests") o.max_requests = std::atol(next().c_str());
    else if (a == "--seed") o.seed = unsigned(std::atol(next().c_str()));
    else if (a == "--features") o.features = std::atoi(next().c_str());
    else if (a == "--kill-every") o.kill_every_ms = std::atoi(next().c_str());
    else if (a == "--drop-every") o.drop_every_ms = std::atoi(next().c_str());
    else if (a == "--deadline") o.request_deadline_s = std::atoi(next().c_str());
    else if (a == "--restart") o.restart_command = next();
    else if (a == "--versioned-queries") o.versioned_queries = true;
    else if (a == "--no-versioned-queries") o.versioned_queries = false;
    else if (a == "--changed-rows-from-record") o.changed_rows_from_record = true;
    else if (a == "--savers-reconcile") o.savers_reconcile = true;
    else if (a == "--no-savers-reconcile") o.savers_reconcile = false;
    else if (a == "--keep") o.keep_database = true;
    else if (a == "--plant-abort") o.plant_abort = true;
    else if (a == "--plant-wrong-point") o.plant_wrong_point = true;
    else if (a == "--plant-hang") o.plant_hang = true;
    else if (a == "--verbose") o.verbose = true;
    else {
      usage();
      return 2;
    }
  }
  if (o.host_program.empty() || o.clients < 1 || o.seconds < 1 || o.features < o.clients) {
    usage();
    return 2;
  }
  // Loopback only: the engine's servers and PostgreSQL.
  const std::string pghost = env_or("PGHOST", "127.0.0.1");
  if (pghost != "127.0.0.1" && pghost != "localhost" && pghost != "::1") {
    std::fprintf(stderr, "vyrsoak: PGHOST must be a loopback address\n");
    return 2;
  }
  sh.admin_pw = env_or("PGPASSWORD", "vyr");
  sh.editor_pw = env_or("VYR_PG_EDITOR_PASSWORD", "editor");
  // A database of its own, copied from the test bed's (which nothing else connects to).
  sh.db = "vyrproc_soak_" + std::to_string(getpid());
  const std::string maint = conninfo("postgres", "vyr", sh.admin_pw);
  std::string r = sql1(maint, "CREATE DATABASE " + sh.db + " TEMPLATE " + env_or("PGDATABASE", "vyrtest") +
                                  " OWNER vyr");
  if (!r.empty()) {
    std::fprintf(stderr, "vyrsoak: %s\n", r.c_str());
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);  // a lost server shows as a failed write
  watch_stop_signals(sh);
  // The run's folder, in TMPDIR; the engine's temporary files (VYRTMP) and the servers'
  // home go there.
  const char* tmp = std::getenv("TMPDIR");
  std::string scratch = std::string(tmp && *tmp ? tmp : "/tmp") + "/vyrsoak_XXXXXX";
  if (!mkdtemp(scratch.data())) {
    std::fprintf(stderr, "vyrsoak: no folder %s\n", scratch.c_str());
    clean_up(sh);
    stop_watching_signals();
    return 1;
  }
  sh.scratch = scratch;
  sh.home = scratch + "/home";
  std::error_code made;
  std::filesystem::create_directory(sh.home, made);
  setenv("VYRTMP", scratch.c_str(), 1);
  auto t0 = Clock::now();
  std::string err;
  int status = 0;
  if (!setup(sh, &err)) {
    std::fprintf(stderr, "vyrsoak: set-up failed: %s\n", err.c_str());
    status = 1;
  } else {
    std::printf("vyrsoak: %d features loaded in %.1f s; %d clients for %d s\n", o.features,
                std::chrono::duration<double>(Clock::now() - t0).count(), o.clients, o.seconds);
    std::fflush(stdout);
    sh.slots.resize(size_t(o.clients));
    sh.save_marks = std::make_unique<std::atomic<long>[]>(size_t(o.clients));
    sh.end = Clock::now() + std::chrono::seconds(o.seconds);
    std::vector<std::unique_ptr<SoakClient>> clients;
    for (int i = 0; i < o.clients; ++i) clients.push_back(std::make_unique<SoakClient>(sh, i));
    std::vector<std::thread> threads;
    for (auto& c : clients) threads.emplace_back([&c] { c->run(); });
    std::thread sampler([&sh] { sample_locks(sh); });
    std::thread watch([&sh] { watch_hangs(sh); });
    inject_faults(sh);
    // The clients' last steps (their own reads too) and the checks, under one deadline.
    sh.checks_since_ms = sh.now_ms();
    for (auto& t : threads) t.join();
    sampler.join();

    Checks checks;
    // Before any purge: the run's last servers ended in order and left nothing.
    check_orderly_exits(sh, &checks);
    check_leftovers(sh, &checks);
    long rows = 0, base_rows = 0, savers = 0, read = 0, base_read = 0, owed = 0, lost_sessions = 0;
    bool versions_ok = true, bases_ok = true;
    for (auto& c : clients) {
      SoakClient::Outcome o = c->check();
      rows += o.version_rows, base_rows += o.base_rows;
      read += o.version_read, versions_ok &= o.version_ok;
      if (c->saver()) ++savers;
      base_read += o.base_read;
      bases_ok &= o.base_ok;
      owed += o.reconnect_owed;
      lost_sessions += c->reconnects_after_loss() + o.reconnect_owed;
    }
    checks.add("versions as committed", rows,
               num(read) + " of " + num(o.clients) + " clients' versions read, " + num(rows) +
                   " rows compared, text and point",
               versions_ok && read == o.clients);
    if (savers > 0)
      checks.add("DEFAULT as saved", base_rows,
                 num(base_read) + " of " + num(savers) + " savers' rows in the base table read, " + num(base_rows) +
                     " rows compared against the last save",
                 bases_ok);
    if (o.versioned_queries)
      checks.add("queries in versions", sh.n.query_checks,
                 num(sh.n.query_checks) + " queries, " + num(sh.n.query_rows) + " committed rows in their rectangles, " +
                     num(sh.n.query_faults) + " that saw others",
                 sh.n.query_faults == 0);
    if (!o.changed_rows_from_record)
      checks.add("difference reads", sh.n.difference_checks,
                 num(sh.n.difference_checks) + " reads against DEFAULT, " + num(sh.n.difference_rows) +
                     " of the reader's rows found, " + num(sh.n.difference_faults) + " disagreeing with its record",
                 sh.n.difference_faults == 0);
    checks.add("after reconciles", sh.n.reconcile_checks,
               num(sh.n.reconcile_checks) + " versions read after their reconcile, " + num(sh.n.reconcile_rows) +
                   " rows compared with their own and DEFAULT's, " + num(sh.n.reconcile_faults) + " differing",
               sh.n.reconcile_faults == 0);
    if (savers > 0)
      checks.add("right after saves", sh.n.save_checks,
               num(sh.n.save_checks) + " base tables read right after a save, " + num(sh.n.save_rows) +
                   " rows compared, " + num(sh.n.save_faults) + " differing",
               sh.n.save_faults == 0);
    // A kill can land on a commit: its client settles whether the batch is there.
    if (o.kill_every_ms > 0)
      checks.add("killed servers", sh.n.kills,
                 num(sh.n.kills) + " killed, " + num(sh.n.lost_code_ok) +
                     " clients answered the lost-connection code, " + num(sh.n.killed_ends) +
                     " ended by the SIGKILL, " + num(sh.n.in_doubt_resolved) +
                     " unanswered commits settled whole or not at all, " + num(sh.n.settle_faults) + " in part or unread",
                 sh.n.lost_code_ok == sh.n.kills && sh.n.killed_ends >= sh.n.kills && sh.n.settle_faults == 0);
    const long ends = sh.n.ends_lost + sh.n.ends_restart + sh.n.ends_dropped + sh.n.ends_orderly;
    checks.add("server ends", ends,
               num(ends) + " sessions ended (" + num(sh.n.ends_orderly) + " disconnected, " + num(sh.n.ends_dropped) +
                   " dropped, " + num(sh.n.ends_lost) + " lost their server, " + num(sh.n.ends_restart) +
                   " to the restart), " + num(sh.n.loss_faults) + " connections lost for no cause of the soak's, " +
                   num(sh.n.end_faults + sh.n.orderly_faults) + " servers ending other than they must",
               sh.n.loss_faults == 0 && sh.n.end_faults == 0 && sh.n.orderly_faults == 0);
    if (o.kill_every_ms > 0 || o.drop_every_ms > 0 || lost_sessions > 0)
      checks.add("reconnects", lost_sessions,
               num(lost_sessions - owed) + " of " + num(lost_sessions) +
                   " sessions that ended during the run followed by a new one of their client",
               owed == 0);
    // Each server holds the exclusive lock of its open edit state (two during a
    // reconcile) and automatic locks of one request.
    const long bound = 4;
    checks.add("state locks per server", sh.peak.samples,
               "at most " + num(sh.peak.state_locks_one_server) + " held by one server (bound " + num(bound) + ") in " +
                   num(sh.peak.samples) + " samples, " + num(sh.peak.state_locks) + " by all at once",
               sh.peak.state_locks_one_server <= bound);
    sh.checked = true;
    watch.join();
    checks.add("no request hung", sh.n.requests,
               num(sh.n.requests) + " requests, none past the " + num(o.request_deadline_s) + " s deadline",
               std::none_of(sh.failures.begin(), sh.failures.end(),
                            [](const std::string& f) { return f.find("a request hung") != std::string::npos; }));
    const int passed = checks.passed, total = checks.total;
    for (const std::string& f : sh.failures) std::fprintf(stderr, "vyrsoak: FAIL %s\n", f.c_str());
    if (!sh.failures.empty() || passed != total) status = 1;
    std::printf("vyrsoak: requests %ld, batches committed %ld, rolled back %ld, unanswered commits settled %ld, "
                "queries %ld, state changes %ld, saves %ld, reconciles %ld, lock requests %ld (%ld conflicts), keyset tables %ld, "
                "engine errors %ld, reconnects %ld\n",
                long(sh.n.requests), long(sh.n.batches_committed), long(sh.n.batches_rolled_back),
                long(sh.n.in_doubt_resolved), long(sh.n.queries), long(sh.n.state_changes), long(sh.n.saves), long(sh.n.reconciles),
                long(sh.n.lock_requests), long(sh.n.lock_conflicts), long(sh.n.keysets), long(sh.n.dbms_errors),
                long(sh.n.reconnects));
    std::printf("vyrsoak: clients %d, edits committed %ld, faults injected %ld (servers killed %ld, connections "
                "dropped %ld, PostgreSQL restarts %ld), checks passed %d/%d%s\n",
                o.clients, long(sh.n.edits_committed), long(sh.n.kills + sh.n.drops + sh.n.restarts),
                long(sh.n.kills), long(sh.n.drops), long(sh.n.restarts), passed, total,
                o.versioned_queries ? "" : " (queries in versions left out)");
    if (o.plant_abort || o.plant_wrong_point || o.plant_hang)
      std::printf("vyrsoak: faults planted: %ld servers aborted, %ld wrong points committed, %ld table locks held\n",
                  long(sh.n.planted_aborts), long(sh.n.planted), long(sh.n.planted_hangs));
  }
  sh.instance.reset();
  {
    std::lock_guard<std::mutex> b(sh.blocker_mu);
    if (sh.blocker) PQfinish(sh.blocker);
    sh.blocker = nullptr;
  }
  // Kept with the database, for a look at the servers' logs; gone otherwise.
  if (o.keep_database)
    std::printf("vyrsoak: database %s and the servers' home %s kept\n", sh.db.c_str(), sh.home.c_str());
  clean_up(sh);
  stop_watching_signals();
  return status;
}
