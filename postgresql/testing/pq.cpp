#include "pq.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

namespace vyr::pg::testing {

namespace {

const char* env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

// Quotes a connection-text value.
std::string conninfo_value(const std::string& v) {
  std::string out = "'";
  for (char ch : v) {
    if (ch == '\'' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "'";
}

std::string error_text(const PGresult* r, PGconn* c, const PqStyle& style) {
  if (style.primary_message) {
    const char* m = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
    return std::string("ERROR:") + (m ? m : PQerrorMessage(c));
  }
  return std::string("ERROR:") + PQresultErrorMessage(r);
}

}  // namespace

std::string role_password(const std::string& user) {
  if (user == env_or("PGUSER", "vyr")) return env_or("PGPASSWORD", "");
  return env_or("VYR_PG_EDITOR_PASSWORD", "editor");
}

std::string pq_conninfo(const std::string& db, const std::string& user) {
  // Empty: the process's own database, which must exist before anyone connects to it.
  if (db.empty()) ensure_process_database();
  std::string ci;
  // The database text may carry further connection keywords of its own.
  if (!db.empty()) ci = "dbname=" + db;
  if (!user.empty()) ci += " user=" + conninfo_value(user) + " password=" + conninfo_value(role_password(user));
  return ci;
}

std::string pq_first_value(PGconn* c, const std::string& sql, PqStyle style) {
  PGresult* r = PQexec(c, sql.c_str());
  std::string out;
  ExecStatusType st = PQresultStatus(r);
  if (st == PGRES_FATAL_ERROR || st == PGRES_BAD_RESPONSE) out = error_text(r, c, style);
  else if (st == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0)
    out = PQgetisnull(r, 0, 0) ? style.null_text : PQgetvalue(r, 0, 0);
  PQclear(r);
  return out;
}

std::string pq_all_rows(PGconn* c, const std::string& sql) {
  PGresult* r = PQexec(c, sql.c_str());
  std::string out;
  ExecStatusType st = PQresultStatus(r);
  if (st == PGRES_TUPLES_OK) {
    for (int i = 0; i < PQntuples(r); ++i) {
      for (int j = 0; j < PQnfields(r); ++j) out += (j ? "|" : "") + std::string(PQgetvalue(r, i, j));
      out += "\n";
    }
  } else if (st != PGRES_COMMAND_OK) {
    out = std::string("ERROR:") + PQresultErrorMessage(r);
  }
  PQclear(r);
  return out;
}

std::string pq_exec(const std::string& conninfo, const std::string& sql) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  std::string out;
  if (PQstatus(c) != CONNECTION_OK) {
    out = std::string("ERROR:") + PQerrorMessage(c);
  } else {
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    out = pq_first_value(c, sql);
  }
  PQfinish(c);
  return out;
}

PqSession::PqSession(const std::string& conninfo, PqStyle style) : style_(style) {
  conn_ = PQconnectdb(conninfo.c_str());
  if (conn_) PQsetNoticeReceiver(conn_, &PqSession::receive, this);
}

PqSession::~PqSession() { PQfinish(conn_); }

bool PqSession::ok() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

std::string PqSession::error() const { return conn_ ? PQerrorMessage(conn_) : "out of memory"; }

std::string PqSession::value(const std::string& sql) {
  notices_.clear();
  return pq_first_value(conn_, sql, style_);
}

std::string PqSession::all_rows(const std::string& sql) {
  notices_.clear();
  return pq_all_rows(conn_, sql);
}

void PqSession::receive(void* self, const PGresult* r) {
  const char* m = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
  static_cast<PqSession*>(self)->notices_.push_back(m ? m : "");
}

bool testbed_configured() {
  for (const char* v : {"PGHOST", "PGPORT", "PGDATABASE", "PGUSER", "PGPASSWORD"})
    if (!std::getenv(v)) return false;
  return true;
}

std::string testbed_base_database() {
  if (const char* base = std::getenv("VYR_PG_BASE_DATABASE")) return base;
  return env_or("PGDATABASE", "vyrtest");
}

std::string unique_db_name(const char* stem) {
  static std::atomic<int> counter{0};
  return std::string(stem) + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

namespace {

std::mutex admin_mutex;
PGconn* admin_conn = nullptr;
pid_t admin_conn_pid = 0;

// The admin's session on the maintenance database, opened once per process. Nothing
// copies or drops that database, so holding it open is harmless. A child process (a
// death test's) shares its parent's socket and so opens one of its own.
PGconn* admin_maintenance_conn() {
  if (admin_conn && admin_conn_pid == getpid() && PQstatus(admin_conn) == CONNECTION_OK) return admin_conn;
  // The parent's connection is left alone: finishing it would end the parent's session.
  if (admin_conn && admin_conn_pid == getpid()) PQfinish(admin_conn);
  admin_conn = PQconnectdb(pq_conninfo("postgres").c_str());
  admin_conn_pid = getpid();
  if (PQstatus(admin_conn) == CONNECTION_OK) PQsetNoticeProcessor(admin_conn, [](void*, const char*) {}, nullptr);
  return admin_conn;
}

// The admin's and the roles' sessions on databases this process made (scratch copies,
// its own database), kept between calls: a connection costs the server a backend's
// start and end, several times a statement's cost. Databases other processes copy (the
// test bed's, the shared templates) never get one: a held session would stop their
// copies. Named by their application, so a count of a database's sessions can leave
// them out.
struct HeldSession {
  std::mutex busy;
  PGconn* conn = nullptr;
  pid_t pid = 0;
};
std::mutex held_mutex;
std::map<std::string, std::unique_ptr<HeldSession>>* held = nullptr;  // left to the exit
std::set<std::string>* made_here = nullptr;
pid_t made_here_pid = 0;

void forget_session(HeldSession& h) {
  // A child's copy of its parent's session is left alone (see above).
  if (h.conn && h.pid == getpid()) PQfinish(h.conn);
  h.conn = nullptr;
}

}  // namespace

// Before a database is copied, renamed or dropped: its template or itself must have no
// sessions, so every held one is closed first.
void close_held_sessions() {
  std::lock_guard<std::mutex> g(held_mutex);
  if (!held) return;
  for (auto& e : *held) {
    std::lock_guard<std::mutex> b(e.second->busy);
    forget_session(*e.second);
  }
}

namespace {

bool made_by_this_process(const std::string& db) {
  std::lock_guard<std::mutex> g(held_mutex);
  return made_here && made_here_pid == getpid() && made_here->count(db) > 0;
}

void note_made_here(const std::string& db) {
  std::lock_guard<std::mutex> g(held_mutex);
  if (!made_here || made_here_pid != getpid()) {
    made_here = new std::set<std::string>();  // a child's own list; the parent's is its parent's
    made_here_pid = getpid();
  }
  made_here->insert(db);
}

std::string upper(const std::string& sql) {
  std::string up;
  for (char ch : sql) up += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return up;
}

bool mentions_database(const std::string& sql) { return upper(sql).find("DATABASE") != std::string::npos; }

// A text after which a held session would no longer be what a new one is: a database's
// or a role's settings (read when a session starts), its right to connect, its password.
bool changes_new_sessions(const std::string& sql) {
  const std::string up = upper(sql);
  for (const char* w : {"ALTER DATABASE", "ON DATABASE", "ALTER SYSTEM", "ALTER ROLE", "ALTER USER", "DROP ROLE",
                        "DROP USER", "DROP OWNED", "REASSIGN"})
    if (up.find(w) != std::string::npos) return true;
  return false;
}

// An idle session has nothing to say: anything to read is the server's end of it (a
// backend ended by another session), and it is opened anew.
bool idle_session_spoke(PGconn* c) {
  pollfd p{PQsocket(c), POLLIN, 0};
  return ::poll(&p, 1, 0) != 0;
}

std::string held_exec(const std::string& sql, const std::string& db, const std::string& user = "") {
  const std::string conninfo = pq_conninfo(db, user);
  HeldSession* h = nullptr;
  {
    std::lock_guard<std::mutex> g(held_mutex);
    if (!held) held = new std::map<std::string, std::unique_ptr<HeldSession>>();
    auto& slot = (*held)[db + '\n' + user];
    if (!slot) slot.reset(new HeldSession());
    h = slot.get();
  }
  // Another thread is using it: a session of its own, as before.
  std::unique_lock<std::mutex> b(h->busy, std::try_to_lock);
  if (!b.owns_lock()) return pq_exec(conninfo, sql);
  if (h->conn && (h->pid != getpid() || PQstatus(h->conn) != CONNECTION_OK || idle_session_spoke(h->conn)))
    forget_session(*h);
  if (!h->conn) {
    h->conn = PQconnectdb((conninfo + " application_name=" + kHeldApplication).c_str());
    h->pid = getpid();
    if (PQstatus(h->conn) != CONNECTION_OK) {
      std::string out = std::string("ERROR:") + PQerrorMessage(h->conn);
      forget_session(*h);
      return out;
    }
    PQsetNoticeProcessor(h->conn, [](void*, const char*) {}, nullptr);
  }
  std::string out = pq_first_value(h->conn, sql);
  // The next text starts as on a new session: settings, temporary tables and advisory
  // locks of this one go. A text that left a transaction open or broke the session
  // ends it, as closing a one-off session would.
  if (PQstatus(h->conn) != CONNECTION_OK || PQtransactionStatus(h->conn) != PQTRANS_IDLE ||
      pq_first_value(h->conn, "DISCARD ALL").rfind("ERROR:", 0) == 0)
    forget_session(*h);
  if (changes_new_sessions(sql)) {
    forget_session(*h);
    b.unlock();
    close_held_sessions();
  }
  return out;
}

}  // namespace

std::string give_drawn_id(const std::string& db, const std::string& login, int kind, int64_t id) {
  return admin_exec("INSERT INTO vyr.vyr_id_draws (id_type, id, owner, spid, start_time) SELECT " +
                        std::to_string(kind) + ", " + std::to_string(id) + ", '" + login +
                        "', pid, backend_start AT TIME ZONE 'UTC' FROM pg_catalog.pg_stat_activity "
                        "WHERE pid = pg_catalog.pg_backend_pid() ON CONFLICT (id_type, id) DO UPDATE SET owner = "
                        "EXCLUDED.owner, spid = EXCLUDED.spid, start_time = EXCLUDED.start_time",
                    db);
}

std::string user_exec(const std::string& db, const std::string& user, const std::string& sql) {
  if (made_by_this_process(db)) return held_exec(sql, db, user);
  return pq_exec(pq_conninfo(db, user), sql);
}

std::string admin_exec(const std::string& sql, const std::string& db) {
  if (db != "postgres") {
    if (made_by_this_process(db)) return held_exec(sql, db);
    return pq_exec(pq_conninfo(db), sql);
  }
  if (mentions_database(sql)) close_held_sessions();
  std::lock_guard<std::mutex> g(admin_mutex);
  PGconn* c = admin_maintenance_conn();
  if (PQstatus(c) != CONNECTION_OK) return std::string("ERROR:") + PQerrorMessage(c);
  // Not run again when the session breaks under it: the text may have taken effect. A
  // session the server ended is opened anew by the next call.
  return pq_first_value(c, sql);
}

namespace {

std::string process_db;
pid_t process_db_pid = 0;
bool process_db_made = false;
bool suite_wants_db = true;

}  // namespace

void set_process_database(const std::string& name) {
  process_db = name;
  process_db_pid = getpid();
  process_db_made = false;
}

bool ensure_process_database() {
  if (process_db.empty() || process_db_made || process_db_pid != getpid()) return true;
  const char* base = std::getenv("VYR_PG_BASE_DATABASE");
  std::string from = base ? base : "vyrtest";
  // A process of an earlier run may have had the same number.
  admin_exec("DROP DATABASE IF EXISTS " + process_db + " WITH (FORCE)");
  std::string r = copy_database(process_db, from);
  if (!r.empty()) {
    std::fprintf(stderr, "cannot make the test's own database from %s: %s\n", from.c_str(), r.c_str());
    return false;
  }
  process_db_made = true;
  return true;
}

void drop_process_database() {
  // Also when only a child process made it.
  if (process_db.empty() || process_db_pid != getpid()) return;
  admin_exec("DROP DATABASE IF EXISTS " + process_db + " WITH (FORCE)");
  process_db_made = false;
}

void set_suite_wants_process_database(bool wanted) { suite_wants_db = wanted; }
bool suite_wants_process_database() { return suite_wants_db; }

// A file copy costs two checkpoints, which are cheap on the test bed (no fsync); the
// default copy through the WAL takes about twice as long for these small databases.
std::string copy_database(const std::string& name, const std::string& from) {
  std::string r = admin_exec("CREATE DATABASE " + name + " TEMPLATE " + from + " OWNER vyr STRATEGY FILE_COPY");
  if (r.empty()) note_made_here(name);
  return r;
}

ScratchDb::ScratchDb(const std::string& from) {
  EXPECT_TRUE(testbed_configured()) << "PG* variables of the test bed are not set";
  if (from.empty()) ensure_process_database();
  std::string tpl = from.empty() ? env_or("PGDATABASE", "vyrtest") : from;
  name_ = unique_db_name("vyrsys");
  std::string r = copy_database(name_, tpl);
  EXPECT_EQ(r, "") << "cannot create a scratch database from " << tpl;
}

ScratchDb::~ScratchDb() {
  std::string r = admin_exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  // FORCE cannot end another role's session; a plain drop waits a few seconds for one
  // that is already closing.
  if (!r.empty()) r = admin_exec("DROP DATABASE IF EXISTS " + name_);
  EXPECT_EQ(r, "") << "cannot drop the scratch database " << name_ << ": a session on it is still open";
}

namespace {

std::mutex templates_mutex;
std::vector<std::string>* own_templates = nullptr;

void drop_own_templates() {
  std::lock_guard<std::mutex> g(templates_mutex);
  if (!own_templates) return;
  for (const std::string& db : *own_templates) admin_exec("DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
}

}  // namespace

std::string shared_template(const std::string& key, TemplateBuilder build) {
  set_suite_wants_process_database(false);
  const bool shared = std::getenv("VYR_PG_SHARED_TEMPLATES") != nullptr;
  const std::string name = shared ? "vyrtpl_" + key : unique_db_name(("vyrtpl_" + key).c_str());
  // One builder at a time per template, across processes: an advisory lock on a session
  // to the maintenance database, held until the template is complete or has failed.
  PqSession lock(pq_conninfo("postgres"));
  if (!lock.ok()) {
    ADD_FAILURE() << "cannot reach the test bed: " << lock.error();
    return "";
  }
  std::string lock_key = "hashtext('vyr template " + key + "')";
  if (lock.value("SELECT pg_advisory_lock(" + lock_key + ")").rfind("ERROR:", 0) == 0) {
    ADD_FAILURE() << "cannot take the template lock";
    return "";
  }
  std::string out;
  if (shared && lock.value("SELECT 1 FROM pg_database WHERE datname = '" + name + "'") == "1") {
    out = name;
  } else {
    // Built under another name and renamed when complete, so a failed or killed build
    // never leaves a template that looks usable.
    std::string part = unique_db_name(("vyrtpl_part_" + key).c_str());
    std::string r = copy_database(part, testbed_base_database());
    EXPECT_EQ(r, "") << "cannot create a template database";
    if (r.empty() && build(part)) {
      r = admin_exec("ALTER DATABASE " + part + " RENAME TO " + name);
      EXPECT_EQ(r, "") << "cannot rename the template database";
      if (r.empty()) out = name;
    }
    if (out.empty()) {
      admin_exec("DROP DATABASE IF EXISTS " + part + " WITH (FORCE)");
    } else if (!shared) {
      std::lock_guard<std::mutex> g(templates_mutex);
      if (!own_templates) {
        own_templates = new std::vector<std::string>();
        std::atexit(drop_own_templates);
      }
      own_templates->push_back(name);
    }
  }
  lock.value("SELECT pg_advisory_unlock(" + lock_key + ")");
  return out;
}

std::string drop_test_database(PqSession& s, const std::string& db, int* ended) {
  *ended = 0;
  // The names are the tests' own; one that would need quoting is no test's.
  if (db.empty() || db.find_first_of("'\"\\") != std::string::npos) return "ERROR: not a test database name";
  const bool helper = s.value("SELECT to_regprocedure('vyr_bed.end_sessions(name)') IS NOT NULL") == "t";
  const bool force = std::atoi(s.value("SHOW server_version_num").c_str()) >= 130000;
  const std::string end_sql =
      helper ? "SELECT vyr_bed.end_sessions('" + db + "')"
             : "SELECT count(*) FILTER (WHERE pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = '" +
                   db + "' AND pid <> pg_backend_pid() AND backend_type = 'client backend'";
  std::string r;
  // A session may still be on its way out, or come in between: end them and try again
  // for a few seconds (the drop waits up to 5 s for sessions it ended to go, and ends
  // the autovacuum's workers itself).
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::string n = s.value(end_sql);
    if (n.rfind("ERROR:", 0) != 0) *ended += std::atoi(n.c_str());
    r = s.value("DROP DATABASE IF EXISTS \"" + db + "\"" + (force ? " WITH (FORCE)" : ""));
    if (r.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return r;
}

}  // namespace vyr::pg::testing
