#include "statement/pg_session.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>
#include <poll.h>
#include <unistd.h>

#include <libpq-fe.h>
#include <openssl/rand.h>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "statement/pg_names.h"
#include "connection/pg_slots.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/common/uuid_text.h"
#include "vyr/core/uuid.h"
#include "vyr/errors.h"

namespace vyr::pg {

// The secondary connection's login on a thread of its own: libpq's part of a password
// login (the client's proof, the server's start) runs while the primary's open sends its
// statements. Its socket may be connected beside the primary's login, but its start-up
// packet waits until the primary's login was accepted, so a refused password is still
// tried once.
struct PgSecondaryLogin {
  std::thread thread;
  PGconn* conn = nullptr;
  // A login started with the primary's: its socket is connected (the server starts the
  // session's process meanwhile) but nothing is sent, not even the start-up packet,
  // until the primary was let in (go) or refused (stop).
  std::mutex m;
  std::condition_variable cv;
  int verdict = 0;  // 1 go, -1 stop
  std::string path;       // the search path the primary was given meanwhile
  bool set_path = false;
  bool types_read = false;  // the type ids were read on the primary meanwhile
  std::string warm;         // sent once logged in, its answer read by the finish
  bool warm_sent = false;
  // The open already waits for the login: a warming would only delay the secondary's
  // first statement by what it saves later.
  std::atomic<bool> awaited{false};
};

namespace {

std::string no_blanks(const std::u16string& w) {
  std::string out;
  out = vyr::core::narrow(w);
  std::string r;
  for (char c : out)
    if (c != ' ') r += c;
  return r;
}

// Text of an environment variable when it is set and at most `most` characters.
std::string env_limited(const char* name, size_t most) {
  const char* v = env_value(name);
  return (v && std::strlen(v) <= most) ? std::string(v) : std::string();
}

void wipe(std::string& s) {
  if (!s.empty()) explicit_bzero(s.data(), s.size());
  s.clear();
}

std::u16string w(const std::string& s) { return from_utf8(s); }

DB_PG_ERROR fail_conn(DB_INSTANCE* inst, PGconn* conn, const char* log_fmt) {
  DB_PG_ERROR e = db_pg_error_make(QO_DB_IO_ERROR, conn ? PQerrorMessage(conn) : "");
  size_t n = std::strlen(e.message);
  if (n && e.message[n - 1] == '\n') e.message[n - 1] = 0;
  log_print(inst, 0, log_fmt, e.message);
  db_instance_set_pg_xerr(inst, e);
  return e;
}

void notice_ignore(void*, const char*) {}

// A cursor_tuple_fraction from the environment that is a number as a whole.
bool cursor_fraction_text(const char* f) {
  char* end = nullptr;
  std::strtod(f, &end);
  return end && *end == 0 && end != f;
}

DB_PG_ERROR refused(DB_INSTANCE* inst, PGconn* conn) {
  std::fprintf(stderr, "Connection to database '%s' failed.\n", PQdb(inst->primary) ? PQdb(inst->primary) : "");
  DB_PG_ERROR e = db_pg_error_make(0, PQerrorMessage(conn));
  size_t len = std::strlen(e.message);
  if (len && e.message[len - 1] == '\n') e.message[len - 1] = 0;
  e.code = db_classify_connect_failure(e.message, PQconnectionNeedsPassword(conn));
  if (e.code == QO_DB_IO_ERROR) {
    db_instance_set_pg_xerr(inst, e);
    std::fprintf(stderr, "%s\n", e.message);
  }
  return e;
}

// A connection just made: UTF8 client encoding and no notices.
DB_PG_ERROR open_connection(DB_INSTANCE* inst, PGconn* c) {
  // A connection made without the start-up option (a server older than 9.0) sets it now.
  if (PQclientEncoding(c) != pg_char_to_encoding("UTF8")) PQsetClientEncoding(c, "UTF8");
  if (PQstatus(c) != CONNECTION_OK) return fail_conn(inst, c, "Error attempting to set client encoding to UTF8.\n%s\n");
  PQsetNoticeProcessor(c, notice_ignore, inst);
  return db_pg_error_make(0, nullptr);
}

bool path_has_entry(const std::string& path, const char* entry) {
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find(',', i);
    if (j == std::string::npos) j = path.size();
    std::string tok = path.substr(i, j - i);
    size_t a = tok.find_first_not_of(" \t"), b = tok.find_last_not_of(" \t");
    tok = a == std::string::npos ? "" : tok.substr(a, b - a + 1);
    if (tok.size() >= 2 && tok.front() == '"' && tok.back() == '"') {
      if (tok.substr(1, tok.size() - 2) == entry) return true;
    } else if (strcasecmp(tok.c_str(), entry) == 0) {
      return true;
    }
    i = j + 1;
  }
  return false;
}

int set_path_on(DB_INSTANCE* inst, int which, const std::string& path) {
  PGconn* conn = which == 1 ? inst->secondary : inst->primary;
  if (!conn) return QO_DB_CONNECTION_LOST;
  // The path as a literal of a plain statement: a prepared one would need a DEALLOCATE
  // of its own, a round trip more, since the path is set before the transaction begins.
  char* literal = PQescapeLiteral(conn, path.c_str(), path.size());
  if (!literal) return QO_OUT_OF_MEMORY;
  const std::string sql = std::string("SELECT set_config('search_path', ") + literal + ", false)";
  PQfreemem(literal);
  DBCursor cur;
  cur.useConnection(which);
  if (which == 1) cur.disableSavepoint();
  cur.setPrintErrors(1);
  return cur.executeImmediate(inst, nullptr, vyr::core::widen(sql.c_str()).c_str());
}

int set_path(DB_INSTANCE* inst, const std::string& path) {
  // Each connection sets its own path; the database default is the installer's
  // business, never changed by a connecting session.
  for (int which : {0, 1}) {
    if (which == 1 && !inst->secondary) {
      // A secondary still logging in takes the same path when its login is finished.
      if (inst->secondary_login) inst->secondary_login->path = path, inst->secondary_login->set_path = true;
      break;
    }
    int rc = set_path_on(inst, which, path);
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
  }
  return 0;
}

// Waits until the socket is ready for what libpq's connect poll asked; false when
// `ms` passed first (negative: no limit).
bool socket_ready(PGconn* c, PostgresPollingStatusType st, int ms) {
  pollfd p{PQsocket(c), short(st == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
  if (p.fd < 0) return true;  // libpq's next poll reports the failure
  int r;
  do r = poll(&p, 1, ms);
  while (r < 0 && errno == EINTR);
  return r != 0;
}

bool timeout_in(PQconninfoOption* opts) {
  bool set = false;
  for (PQconninfoOption* o = opts; o && o->keyword; ++o)
    if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val && std::atoi(o->val) > 0) set = true;
  PQconninfoFree(opts);
  return set;
}

// A connect timeout among the parameters or libpq's defaults (the environment's).
bool connect_timeout_configured(char** keys, char** vals, int n) {
  for (int i = 0; i < n; ++i)
    if (std::strcmp(keys[i], "connect_timeout") == 0 && std::atoi(vals[i]) > 0) return true;
  return timeout_in(PQconndefaults());
}

// A secondary login's end: the connection is the login's, and a warming is sent on it
// unless the open already waits for it.
void secondary_login_done(PgSecondaryLogin* login, PGconn* c) {
  login->conn = c;
  if (PQstatus(c) != CONNECTION_OK || login->warm.empty() || login->awaited) return;
  // In a pipeline, so that the finish sends the secondary's first statements behind it
  // without waiting for its answer.
  if (PQenterPipelineMode(c) != 1) return;
  login->warm_sent = PQsendQueryParams(c, login->warm.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
                     PQpipelineSync(c) == 1;
  if (!login->warm_sent) {
    while (PGresult* r = PQgetResult(c)) PQclear(r);
    PQexitPipelineMode(c);
  }
}

// Reads a pipeline's answers up to its next sync; true when the statement before the
// sync answered `want`. A connection that fails meanwhile gives false.
bool sync_answered(PGconn* c, ExecStatusType want) {
  bool ok = false;
  for (int nulls = 0;;) {
    PGresult* r = PQgetResult(c);
    if (!r) {
      // One null ends each statement's answers; more without the sync: nothing comes.
      if (PQstatus(c) != CONNECTION_OK || ++nulls > 1) return false;
      continue;
    }
    const ExecStatusType st = PQresultStatus(r);
    PQclear(r);
    if (st == PGRES_PIPELINE_SYNC) return ok;
    ok = st == want;
  }
}

// The warming's answer, whatever it is (it changed nothing the session relies on), and
// the connection out of its pipeline.
void warm_settle(PGconn* c) {
  sync_answered(c, PGRES_COMMAND_OK);
  PQexitPipelineMode(c);
}

// The secondary's path and its first BEGIN in one round trip, behind the warming when
// that is still on its way: a sync after each, so that the path is set outside the
// transaction (a rollback keeps it) and the BEGIN runs whatever the warming answered.
// A step that failed runs again alone, so that its failure is reported, with its code,
// as when each went by itself.
int path_and_begin(DB_INSTANCE* inst, const std::string& path, bool warm_pending) {
  PGconn* c = inst->secondary;
  static const char kSet[] = "SELECT pg_catalog.set_config('search_path', $1, false)";
  const std::string begin = db_trans_begin_command(inst, false);
  const bool piped = warm_pending || (PQpipelineStatus(c) == PQ_PIPELINE_OFF &&
                                      PQtransactionStatus(c) == PQTRANS_IDLE && PQenterPipelineMode(c) == 1);
  bool path_ok = false, begun = false;
  if (piped) {
    const char* values[] = {path.c_str()};
    int synced = 0;
    if (inst->exec_observer) inst->exec_observer(inst->exec_observer_ctx, c, kSet);
    if (PQsendQueryParams(c, kSet, 1, nullptr, values, nullptr, nullptr, 0) == 1 && PQpipelineSync(c) == 1) {
      ++synced;
      if (inst->exec_observer) inst->exec_observer(inst->exec_observer_ctx, c, begin.c_str());
      if (PQsendQueryParams(c, begin.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 && PQpipelineSync(c) == 1)
        ++synced;
    }
    if (warm_pending) sync_answered(c, PGRES_COMMAND_OK);
    if (synced > 0) path_ok = sync_answered(c, PGRES_TUPLES_OK);
    if (synced > 1) begun = sync_answered(c, PGRES_COMMAND_OK);
    if (PQexitPipelineMode(c) != 1) {
      DB_PG_ERROR e = fail_conn(inst, c, "Error attempting to set the search path.\n%s\n");
      return e.code;
    }
  }
  if (path_ok && begun) {
    inst->in_trans_secondary = 1;
    db_trans_note_begun(inst, c);
    return 0;
  }
  if (!path_ok && begun) {
    // The path goes outside the transaction: the one begun goes back first.
    PQclear(PQexec(c, "ROLLBACK"));
    begun = false;
  }
  if (!path_ok)
    if (int rc = set_path_on(inst, 1, path); rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
  if (begun) {
    inst->in_trans_secondary = 1;
    db_trans_note_begun(inst, c);
    return 0;
  }
  return db_trans_begin_secondary(inst);
}

// The secondary's login thread, started before the primary's login: the socket is
// connected while the primary logs in, and the login goes on only once the primary
// was let in, so a refused password is still sent once. With a connect timeout
// configured the login is made whole after the go, as libpq times it.
void secondary_early_login(PgSecondaryLogin* login, char** keys, char** vals, int n) {
  PGconn* c = connect_timeout_configured(keys, vals, n) ? nullptr : PQconnectStartParams(keys, vals, 0);
  // A timeout from a service file shows only once the connection has its options.
  if (c && timeout_in(PQconninfo(c))) PQfinish(c), c = nullptr;
  PostgresPollingStatusType st = PGRES_POLLING_WRITING;
  auto decided = [login] {
    std::lock_guard<std::mutex> g(login->m);
    return login->verdict != 0;
  };
  while (c && PQstatus(c) != CONNECTION_MADE && PQstatus(c) != CONNECTION_BAD && st != PGRES_POLLING_FAILED &&
         !decided())
    if (socket_ready(c, st, 20)) st = PQconnectPoll(c);
  // Idle until the go: the generator the primary's proof draws its nonce from is set up
  // here meanwhile.
  db_random_source_warm();
  int verdict;
  {
    std::unique_lock<std::mutex> g(login->m);
    login->cv.wait(g, [login] { return login->verdict != 0; });
    verdict = login->verdict;
  }
  if (verdict < 0) {
    if (c) PQfinish(c);
    db_conn_params_free(keys, vals, n);
    return;
  }
  // A socket that could not be connected then (a server not yet listening) is tried
  // again whole, as a login made after the primary's would have been.
  if (c && PQstatus(c) == CONNECTION_BAD) PQfinish(c), c = nullptr;
  if (c) {
    while (st != PGRES_POLLING_OK && st != PGRES_POLLING_FAILED && PQstatus(c) != CONNECTION_BAD)
      if (socket_ready(c, st, -1)) st = PQconnectPoll(c);
    // The server may have closed the waiting socket (its start-up timeout) or decided at
    // its start that the session's process takes no login: a fresh one is made, as after
    // the primary's. Refused credentials are not sent again.
    if (PQstatus(c) != CONNECTION_OK &&
        db_classify_connect_failure(PQerrorMessage(c), PQconnectionNeedsPassword(c)) != QO_INVALID_USER)
      PQfinish(c), c = nullptr;
  }
  if (!c) c = PQconnectdbParams(keys, vals, 0);
  db_conn_params_free(keys, vals, n);
  secondary_login_done(login, c);
}

void secondary_early_decide(PgSecondaryLogin* login, int verdict) {
  {
    std::lock_guard<std::mutex> g(login->m);
    login->verdict = verdict;
  }
  login->cv.notify_one();
}

// An early login the connect does not use: stopped before anything of it was sent.
void secondary_early_drop(PgSecondaryLogin*& login) {
  if (!login) return;
  secondary_early_decide(login, -1);
  login->thread.join();
  delete login;
  login = nullptr;
}

// Stops an early login on every way out of the connect, unless the instance took it.
struct EarlyLoginStop {
  PgSecondaryLogin*& login;
  ~EarlyLoginStop() { secondary_early_drop(login); }
};

// Copies of the primary's parameters with the secondary's options.
bool secondary_params(char** keys, char** vals, int n, int options_at, const char* options, char*** k2, char*** v2,
                      int* n2) {
  *k2 = *v2 = nullptr;
  *n2 = 0;
  for (int i = 0; i < n; ++i)
    if (db_conn_param_append(keys[i], i == options_at ? options : vals[i], k2, v2, n2) != 0) {
      db_conn_params_free(*k2, *v2, *n2);
      *k2 = *v2 = nullptr;
      *n2 = 0;
      return false;
    }
  return true;
}

}  // namespace

void db_random_source_warm() {
  unsigned char byte[1];
  (void)RAND_bytes(byte, 1);
}

PgServerAddress db_parse_server_string(const VYRWCHAR* server) {
  PgServerAddress a;
  if (!server || !*server) return a;
  std::u16string s(server);
  size_t comma = s.find(u',');
  if (comma != std::u16string::npos) {
    a.port = no_blanks(s.substr(comma + 1));
    a.host = no_blanks(s.substr(0, comma));
  } else {
    a.host = no_blanks(s);
  }
  if (a.host.size() > 1024) a.host.resize(1024);
  if (a.port.size() > 1024) a.port.resize(1024);
  if (!a.host.empty() && a.port.empty() && a.host.find('.') == std::string::npos &&
      std::atoi(a.host.c_str()) > 0) {
    a.port = a.host;
    a.host.clear();
  }
  return a;
}

int db_wstr_has_upper(const VYRWCHAR* s) {
  for (; s && *s; ++s)
    if (*s >= u'A' && *s <= u'Z') return 1;
  return 0;
}

int db_wstr_has_lower(const VYRWCHAR* s) {
  for (; s && *s; ++s)
    if (*s >= u'a' && *s <= u'z') return 1;
  return 0;
}

int32_t db_check_database_name(const VYRWCHAR* name) {
  if (!name || !*name || !db_wstr_has_upper(name)) return 0;
  return db_wstr_has_lower(name) ? QO_DB_NAME_MIXED_CASE : QO_DB_NAME_UPPER_CASE;
}

int32_t db_classify_connect_failure(const char* message, int needs_password) {
  // Read in place: the connect calls it where nothing may throw.
  const char* m = message ? message : "";
  if (std::strstr(m, " user ") || std::strstr(m, " password ") || needs_password) return QO_INVALID_USER;
  if (std::strstr(m, " database ") && std::strstr(m, "exist")) return QO_INVALID_DATABASE;
  if (std::strstr(m, " Unknown host") || std::strstr(m, "could not translate host name")) return QO_UNKNOWN_HOST;
  return QO_DB_IO_ERROR;
}

int db_conn_param_append(const char* keyword, const char* value, char*** keywords, char*** values,
                         int* count) {
  if (!keywords || !values || !count) return QO_INVALID_POINTER;
  size_t slots = size_t(*count) + 2;
  auto* k = static_cast<char**>(std::realloc(*keywords, slots * sizeof(char*)));
  if (!k) return QO_OUT_OF_MEMORY;
  *keywords = k;
  auto* v = static_cast<char**>(std::realloc(*values, slots * sizeof(char*)));
  if (!v) return QO_OUT_OF_MEMORY;
  *values = v;
  k[*count] = strdup(keyword ? keyword : "");
  v[*count] = strdup(value ? value : "");
  k[*count + 1] = nullptr;
  v[*count + 1] = nullptr;
  if (!k[*count] || !v[*count]) {
    std::free(k[*count]), std::free(v[*count]);
    k[*count] = v[*count] = nullptr;
    return QO_OUT_OF_MEMORY;
  }
  ++*count;
  return 0;
}

void db_conn_params_free(char** keywords, char** values, int n) {
  for (int i = 0; i < n; ++i) {
    if (values && values[i]) {
      explicit_bzero(values[i], std::strlen(values[i]));  // the password among them
      std::free(values[i]);
    }
    if (keywords) std::free(keywords[i]);
  }
  std::free(keywords);
  std::free(values);
}

DB_PG_ERROR PCC_connect(DB_INSTANCE* inst, const VYRWCHAR* server, const VYRWCHAR* user,
                        const VYRWCHAR* password, const VYRWCHAR* database, bool secondary_later) {
  DB_PG_ERROR rec = db_pg_error_make(0, nullptr);
  if (!inst) return db_pg_error_make(QO_INVALID_POINTER, nullptr);
  db_string_slots_release(inst);

  PgServerAddress addr = db_parse_server_string(server);
  if (addr.host.empty()) addr.host = env_limited("PGHOST", 256);
  char local[1025] = {};
  if (!addr.host.empty() && gethostname(local, sizeof local - 1) == 0 &&
      strcasecmp(addr.host.c_str(), local) == 0) {
    const char* pghost = env_value("PGHOST");
    if (!pghost || strcasecmp(pghost, local) == 0) addr.host.clear();
  }
  if (addr.port.empty()) addr.port = env_limited("PGPORT", 1024);

  std::string db, usr, pw;
  if (database && *database) {
    int32_t code = db_check_database_name(database);
    if (code != 0) {
      rec = db_pg_error_make(code, code == QO_DB_NAME_MIXED_CASE
                                       ? "Connection to mixed case database name is not allowed.\n"
                                       : "Connection to upper case database name is not allowed.\n");
      db_xerr_set_a(&inst->common.xerr, code, code, rec.message);
      log_print(inst, 0, "Error attempting to connect database.\n %s.\n", rec.message);
      return rec;
    }
    db = vyr::core::narrow(database);
    if (db.size() > 128) db.resize(128);
  } else {
    db = env_limited("PGDATABASE", 32);
  }
  if (user && *user) {
    usr = vyr::core::narrow(user);
    if (usr.size() > 128) usr.resize(128);
  } else {
    usr = env_limited("PGUSER", 32);
  }
  if (password && *password) {
    pw = vyr::core::narrow(password);
    if (pw.size() > 1024) pw.resize(1024);
  } else {
    pw = env_limited("PGPASSWORD", 32);
  }

  char** keys = nullptr;
  char** vals = nullptr;
  int n = 0, rc = 0, options_at = -1;
  static const char kSecondaryOptions[] = "-c client_min_messages=warning";
  const char* fraction = env_value("CURSOR_TUPLE_FRACTION");
  const bool fraction_set = fraction && *fraction && cursor_fraction_text(fraction);
  const char* primary_options = fraction_set ? kSecondaryOptions
                                             : "-c client_min_messages=warning -c standard_conforming_strings=on "
                                               "-c cursor_tuple_fraction=1.0";
  bool settings_sent = false;
  const std::pair<const char*, const std::string*> given[] = {
      {"host", &addr.host}, {"port", &addr.port}, {"dbname", &db}, {"user", &usr}, {"password", &pw}};
  for (const auto& [k, v] : given)
    if (!v->empty() && (rc = db_conn_param_append(k, v->c_str(), &keys, &vals, &n)) != 0) break;
  if (rc == 0) {
    MUB_UUID_GENERATOR* gen = nullptr;
    VYRWCHAR uuid[44] = {};
    if (MUB_UUID_create_generator(&gen) != 0 || !gen) {
      rc = QO_OUT_OF_MEMORY;
    } else {
      rc = db_uuid_generate_string(gen, 1, nullptr, uuid);
      MUB_UUID_free_generator(gen);
    }
    if (rc == 0) {
      char app[160];
      std::snprintf(app, sizeof app, "Wendal(sv=%d;sn=%s)", int(getpid()), ascii_of(uuid).c_str());
      rc = db_conn_param_append("application_name", app, &keys, &vals, &n);
    }
    // Both connections discard every notice (notice_ignore), so the server is asked not
    // to send them: PostGIS raises one per row for a shape read with SRID -1, which made
    // a fetched row several times its size and cost the server its message each time.
    // The primary's session settings come with its start-up packet too (two round trips
    // fewer); a fraction from the environment is still set by its statement.
    if (rc == 0) {
      options_at = n;
      rc = db_conn_param_append("options", primary_options, &keys, &vals, &n);
    }
    // Asked for in the start-up packet: no "set client_encoding" round trip afterwards.
    if (rc == 0) rc = db_conn_param_append("client_encoding", "UTF8", &keys, &vals, &n);
  }
  if (rc != 0) {
    db_conn_params_free(keys, vals, n);
    wipe(pw);
    return db_pg_error_make(rc, nullptr);
  }

  // Statements kept for a transaction's end belong to the connections they were made on.
  for (int i = 0; i < 2; ++i) inst->deallocs[i].clear(), inst->dealloc_count[i] = 0;
  // The secondary's socket is connected beside the primary's login (a server older
  // than 9.0 or a PostGIS install makes it after, as below).
  PgSecondaryLogin* early = nullptr;
  if (secondary_later && !inst->postgis_install) {
    char **k2 = nullptr, **v2 = nullptr;
    int n2 = 0;
    if (secondary_params(keys, vals, n, options_at, kSecondaryOptions, &k2, &v2, &n2)) {
      early = new (std::nothrow) PgSecondaryLogin();
      if (early) {
        try {
          early->thread = std::thread(secondary_early_login, early, k2, v2, n2);
          k2 = v2 = nullptr, n2 = 0;  // the thread's now
        } catch (const std::exception&) {  // no thread (system_error, bad_alloc)
          delete early;
          early = nullptr;
        }
      }
      db_conn_params_free(k2, v2, n2);
    }
  }
  EarlyLoginStop stop_early{early};
  // Database names are never expanded as connection strings: a name from the client
  // must not set other connection options.
  inst->primary = PQconnectdbParams(keys, vals, 0);
  settings_sent = PQstatus(inst->primary) == CONNECTION_OK && !fraction_set;
  if (PQstatus(inst->primary) != CONNECTION_OK) {
    const char* msg = PQerrorMessage(inst->primary);
    std::fprintf(stderr, "%s", msg);
    // A second attempt only for failures other than refused credentials: a repeated
    // failed login can trip lock-out policies.
    if (db_classify_connect_failure(msg, PQconnectionNeedsPassword(inst->primary)) != QO_INVALID_USER) {
      // The early socket's server process was started during the failed attempt and may
      // refuse whatever the server's state is now: the later login takes its place.
      secondary_early_drop(early);
      PQfinish(inst->primary);
      inst->primary = PQsetdbLogin(addr.host.empty() ? nullptr : addr.host.c_str(),
                                   addr.port.empty() ? nullptr : addr.port.c_str(), nullptr, nullptr,
                                   db.empty() ? nullptr : db.c_str(), usr.empty() ? nullptr : usr.c_str(),
                                   pw.empty() ? nullptr : pw.c_str());
    }
  }
  if (PQstatus(inst->primary) != CONNECTION_OK) {
    db_conn_params_free(keys, vals, n);
    wipe(pw);
    return refused(inst, inst->primary);
  }

  inst->server_version = PQserverVersion(inst->primary);
  const bool beside = secondary_later && inst->server_version >= 90000 && !inst->postgis_install;
  if (early && beside) {
    early->warm = db_secondary_warm_sql(inst);
    inst->secondary_login = early;
    secondary_early_decide(early, 1);
    early = nullptr;
  }
  secondary_early_drop(early);  // not used: its socket goes now, not at the connect's end
  // A login made now takes its parameters as the early one did: the primary's with the
  // secondary's options (the server's own settings but for the notices).
  char **k2 = nullptr, **v2 = nullptr;
  int n2 = 0;
  const bool params_needed = !inst->secondary_login && inst->server_version >= 90000;
  const bool params_made =
      !params_needed || secondary_params(keys, vals, n, options_at, kSecondaryOptions, &k2, &v2, &n2);
  db_conn_params_free(keys, vals, n);
  if (!params_made) {
    wipe(pw);
    return db_pg_error_make(QO_OUT_OF_MEMORY, nullptr);
  }
  if (beside && !inst->secondary_login) {
    auto* login = new (std::nothrow) PgSecondaryLogin();
    if (login) {
      try {
        // The thread owns the parameters (the password among them) and wipes them.
        login->warm = db_secondary_warm_sql(inst);
        login->thread = std::thread([login, k2, v2, n2] {
          PGconn* c = PQconnectdbParams(k2, v2, 0);
          db_conn_params_free(k2, v2, n2);
          secondary_login_done(login, c);
        });
        inst->secondary_login = login;
        k2 = v2 = nullptr, n2 = 0;
      } catch (const std::exception&) {  // no thread (system_error, bad_alloc): made here
        delete login;
      }
    }
  }
  if (!inst->secondary_login) {
    if (inst->server_version < 90000)
      inst->secondary = PQsetdbLogin(addr.host.empty() ? nullptr : addr.host.c_str(),
                                     addr.port.empty() ? nullptr : addr.port.c_str(), nullptr, nullptr,
                                     db.empty() ? nullptr : db.c_str(), usr.empty() ? nullptr : usr.c_str(),
                                     pw.empty() ? nullptr : pw.c_str());
    else
      inst->secondary = PQconnectdbParams(k2, v2, 0);
  }
  db_conn_params_free(k2, v2, n2);
  wipe(pw);
  if (!inst->secondary_login && PQstatus(inst->secondary) != CONNECTION_OK) return refused(inst, inst->secondary);

  inst->current = inst->primary;
  wcopy_utf8(inst->database, PG_DBNAME_LEN, PQdb(inst->primary));

  if (DB_PG_ERROR e = open_connection(inst, inst->primary); e.code != 0) return e;
  if (!inst->secondary_login)
    if (DB_PG_ERROR e = open_connection(inst, inst->secondary); e.code != 0) return e;

  if (inst->postgis_install) {
    int64_t count = -1;
    db_select_int64_secondary(inst, u"SELECT count(*) FROM pg_namespace WHERE nspname='vyr'", &count);
    log_print(inst, 1, "'%s' schema %s exist. \n", "vyr", count == 1 ? "already" : "not");
    if (count == 0 &&
        db_execute_direct_primary(inst, u"CREATE SCHEMA vyr AUTHORIZATION vyr", 0, 2) != 0)
      return fail_conn(inst, inst->current, "Error attempting to create schema 'vyr'.\n%s\n");
    if ((count == 0 || count == 1) &&
        db_execute_direct_primary(inst, u"GRANT USAGE ON SCHEMA vyr to public", 0, 2) != 0)
      return fail_conn(inst, inst->current, "Error attempting to grant schema 'vyr' to public.\n%s\n");
    db_set_search_path(inst, nullptr);
    inst->oids.st_geometry = 0;
    inst->oids.geometry = 0;
    inst->postgis_schema[0] = 0;
    inst->postgis_only = 0;
  } else {
    // With the secondary still logging in, only the primary's path is set here.
    db_set_search_path(inst, nullptr);
    if (!inst->secondary_login) {
      DB_PG_ERROR e = db_instance_get_type_oids(inst);
      if (e.code == QO_DB_IO_ERROR) return e;
      inst->postgis_only = (inst->oids.geometry >= 1 && inst->oids.st_geometry <= 0) ? 1 : 0;
    }
  }

  if (!settings_sent && db_execute_direct_primary(inst, u"set standard_conforming_strings TO TRUE", 0, 2) != 0)
    return fail_conn(inst, inst->current,
                     "Error attempting to set standard_conforming_strings to TRUE failed.\n %s.\n");
  if (!settings_sent && inst->server_version > 80399) {
    // Only a number may reach the statement text.
    std::string sql = fraction_set ? std::string("Set cursor_tuple_fraction to ") + fraction
                                   : std::string("set cursor_tuple_fraction to 1.0");
    if (db_execute_direct_primary(inst, w(sql).c_str(), 0, 2) != 0)
      return fail_conn(inst, inst->current,
                       "Error attempting to set cursor_tuple_fraction to 1.0 failed.\n %s.\n");
  }

  inst->little_endian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 1 : 0;
  const char* idt = PQparameterStatus(inst->primary, "integer_datetimes");
  inst->integer_datetimes = (idt && std::strcmp(idt, "on") == 0) ? 1 : 0;

  if ((rc = db_trans_begin_primary(inst)) != 0) return db_pg_error_make(rc, nullptr);
  if (!inst->secondary_login) {
    if ((rc = db_trans_begin_secondary(inst)) != 0) return db_pg_error_make(rc, nullptr);
    db_trans_note_login_begun(inst);
  }
  return rec;
}

int db_secondary_path_and_begin(DB_INSTANCE* inst, const std::string& path) {
  if (!inst || !inst->secondary) return QO_INVALID_POINTER;
  return path_and_begin(inst, path, false);
}

std::string db_secondary_warm_sql(DB_INSTANCE* inst) {
  VYRWCHAR fn[PG_OBJECT_NAME_LEN] = {};
  if (!inst || db_make_get_primary_oid_function_name(inst, fn) != 0) return "";
  const std::string name = vyr::core::narrow(fn);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return "";
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') return "";
  // Only the function of exactly these arguments, and only where the session may call it:
  // a bare database, a schema the user may not use or a revoked grant end the block in its
  // handler, which leaves no error in the server's log. A query of the catalogue for the
  // same check cost a fresh back-end about twice the call's own time, and the
  // configuration's read waits behind the warming.
  return "DO $vyr_warm$BEGIN PERFORM '" + name + "(integer, integer)'::pg_catalog.regprocedure; PERFORM " + name +
         "(-1, 1); EXCEPTION WHEN OTHERS THEN NULL; END$vyr_warm$";
}

DB_PG_ERROR db_secondary_login_finish(DB_INSTANCE* inst) {
  if (!inst || !inst->secondary_login) return db_pg_error_make(0, nullptr);
  PgSecondaryLogin* login = inst->secondary_login;
  login->awaited = true;
  login->thread.join();
  inst->secondary_login = nullptr;
  inst->secondary = login->conn;
  const bool set_path = login->set_path;
  const bool login_types_read = login->types_read;
  const std::string path = login->path;
  bool warm_pending = login->warm_sent;
  delete login;
  // The path and the BEGIN go behind the warming, unless other statements come between.
  PGconn* c = inst->secondary;
  const bool together = set_path && login_types_read && PQclientEncoding(c) == pg_char_to_encoding("UTF8");
  if (warm_pending && (!together || PQstatus(c) != CONNECTION_OK)) warm_settle(c), warm_pending = false;
  if (PQstatus(c) != CONNECTION_OK) return refused(inst, c);
  if (DB_PG_ERROR e = open_connection(inst, c); e.code != 0) return e;
  if (together) {
    if (int rc = path_and_begin(inst, path, warm_pending); rc != 0) return db_pg_error_make(rc, nullptr);
    db_trans_note_login_begun(inst);
    inst->postgis_only = (inst->oids.geometry >= 1 && inst->oids.st_geometry <= 0) ? 1 : 0;
    return db_pg_error_make(0, nullptr);
  }
  if (set_path)
    if (int rc = set_path_on(inst, 1, path); rc != 0 && rc != QO_NO_MORE_ROWS) return db_pg_error_make(rc, nullptr);
  if (!login_types_read) {
    DB_PG_ERROR e = db_instance_get_type_oids(inst);
    if (e.code == QO_DB_IO_ERROR) return e;
  }
  inst->postgis_only = (inst->oids.geometry >= 1 && inst->oids.st_geometry <= 0) ? 1 : 0;
  if (int rc = db_trans_begin_secondary(inst); rc != 0) return db_pg_error_make(rc, nullptr);
  db_trans_note_login_begun(inst);
  return db_pg_error_make(0, nullptr);
}

void db_pg_disconnect(DB_INSTANCE* inst) {
  if (!inst) return;
  if (PgSecondaryLogin* login = inst->secondary_login) {
    // A session that ends before its secondary was needed: the login ends, then the handle.
    login->thread.join();
    inst->secondary_login = nullptr;
    inst->secondary = login->conn;
    if (login->warm_sent) warm_settle(inst->secondary);
    delete login;
  }
  // Close both connections whatever the commits give, so no session (and none of its
  // locks) outlives the instance; uncommitted work is rolled back by the server. A
  // transaction with nothing sent since its BEGIN has nothing to commit: closing ends it
  // (its statements and cursors go with the connection).
  // (An end sent without waiting is read first: its transaction is the one that counts.)
  auto holds_something = [inst](int which, PGconn* c) {
    db_pipeline_settle(inst, c, false);
    return inst->trans_sent[which] || (which == 0 && inst->pending_work) || PQtransactionStatus(c) != PQTRANS_INTRANS;
  };
  if (inst->primary && PQstatus(inst->primary) == CONNECTION_OK && holds_something(0, inst->primary))
    db_trans_commit(inst);
  if (inst->secondary && PQstatus(inst->secondary) == CONNECTION_OK && holds_something(1, inst->secondary))
    db_trans_commit_secondary(inst);
  // A batch still on its way is read by its cursor before the connection goes.
  db_pipeline_settle(inst, inst->primary);
  db_pipeline_settle(inst, inst->secondary);
  if (inst->primary) PQfinish(inst->primary);
  if (inst->secondary) PQfinish(inst->secondary);
  inst->primary = inst->secondary = inst->current = nullptr;
  inst->in_trans_primary = inst->in_trans_secondary = 0;
  inst->secondary_login_begun = 0;
  for (int i = 0; i < 2; ++i) inst->deallocs[i].clear(), inst->dealloc_count[i] = 0;
  inst->closes.clear();
  inst->close_count = 0;
}

static int execute_direct(DB_INSTANCE* inst, const VYRWCHAR* sql, int print, int mode, bool secondary) {
  if (!inst) return QO_INVALID_POINTER;
  inst->rows_affected = 0;
  DBCursor cur;
  if (secondary) {
    cur.useConnection(1);
    cur.disableSavepoint();
  } else {
    cur.reset();
  }
  cur.setPrintErrors(print);
  int rc = cur.executeImmediate(inst, nullptr, sql);
  inst->rows_affected = cur.getRowsAffected();
  if (rc != 0) return rc;
  if (mode == 1 || mode == 3) return secondary ? db_trans_commit_secondary(inst) : db_trans_commit(inst);
  return 0;
}

int db_execute_direct_primary(DB_INSTANCE* inst, const VYRWCHAR* sql, int print, int mode) {
  return execute_direct(inst, sql, print, mode, false);
}

int db_execute_direct_secondary(DB_INSTANCE* inst, const VYRWCHAR* sql, int print, int mode) {
  return execute_direct(inst, sql, print, mode, true);
}

int db_execute_direct(DB_INSTANCE* inst, const VYRWCHAR* sql, int print, int mode) {
  return db_execute_direct_primary(inst, sql, print, mode);
}

static int select_int(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t* out, bool secondary) {
  DBCursor cur;
  if (secondary) {
    cur.useConnection(1);
    cur.disableSavepoint();
  }
  int rc = cur.prepareAndExecute(inst, nullptr, sql, 1);
  if (rc != 0) return rc;
  int ind = 0;
  int32_t v = 0;
  rc = cur.getInt(1, &ind, &v);
  if (rc == 0 && out) *out = v;
  return rc;
}

static int select_int64(DB_INSTANCE* inst, const VYRWCHAR* sql, int64_t* out, bool secondary) {
  DBCursor cur;
  if (secondary) {
    cur.useConnection(1);
    cur.disableSavepoint();
  }
  int rc = cur.executeImmediate(inst, nullptr, sql);
  if (rc != 0) return rc;
  int ind = 0;
  int64_t v = 0;
  rc = cur.getInt64(1, &ind, &v);
  if (rc == 0 && out) *out = v;
  return rc;
}

int db_select_int(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t* out) { return select_int(inst, sql, out, false); }
int db_select_int_secondary(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t* out) {
  return select_int(inst, sql, out, true);
}
int db_select_int64(DB_INSTANCE* inst, const VYRWCHAR* sql, int64_t* out) {
  return select_int64(inst, sql, out, false);
}
int db_select_int64_secondary(DB_INSTANCE* inst, const VYRWCHAR* sql, int64_t* out) {
  return select_int64(inst, sql, out, true);
}
int db_select_int64_low(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t* out) {
  int64_t v = 0;
  int rc = select_int64(inst, sql, &v, false);
  if (rc == 0 && out) *out = int32_t(v & 0xFFFFFFFF);
  return rc;
}

int db_get_search_path(DB_INSTANCE* inst, char* buf, size_t cap) {
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  int rc = cur.executeImmediate(inst, nullptr, u"SHOW SEARCH_PATH");
  if (rc != 0) return rc;
  int ind = 0;
  rc = cur.getString(1, &ind, buf, cap);
  log_print(inst, 1, "db_get_search_path: '%s' \n", buf);
  return rc;
}

int db_set_search_path(DB_INSTANCE* inst, const char* path) {
  if (!inst) return QO_INVALID_POINTER;
  if (path && *path) {
    std::string p = path;
    if (!path_has_entry(p, "$user")) p += ",\"$user\"";
    if (!path_has_entry(p, "public")) p += ",public";
    return set_path(inst, p);
  }
  // The primary's path read and, where the engine's schema is not in it, set in one
  // round trip. The entry test is path_has_entry's: entries split at commas and trimmed
  // of blanks and tabs, a quoted one matched exactly, a plain one in any case.
  DBCursor cur;
  cur.setPrintErrors(1);
  int rc = cur.executeImmediate(
      inst, nullptr,
      u"SELECT s.p, CASE WHEN EXISTS (SELECT 1 FROM pg_catalog.regexp_split_to_table(s.p, ',') e(t) "
      u"WHERE pg_catalog.btrim(e.t, E' \t') = '\"vyr\"' OR pg_catalog.lower(pg_catalog.btrim(e.t, E' \t')) = 'vyr') "
      u"THEN NULL ELSE pg_catalog.set_config('search_path', s.p || ',vyr', false) END "
      u"FROM (SELECT pg_catalog.current_setting('search_path') AS p) s");
  if (rc != 0) return rc;
  // Each path whole, however long: the secondary must get what the primary has.
  auto text_of = [&cur](int col, int* ind, std::string* out) {
    int32_t len = 0;
    if (int r = cur.getLength(col, ind, &len); r != 0) return r;
    out->assign(size_t(len > 0 ? len : 0) + 1, '\0');
    if (int r = cur.getString(col, ind, out->data(), out->size()); r != 0) return r;
    out->resize(std::strlen(out->c_str()));
    return 0;
  };
  std::string current, given;
  int ind = 0, set_ind = 0;
  if ((rc = text_of(1, &ind, &current)) != 0 || (rc = text_of(2, &set_ind, &given)) != 0) return rc;
  log_print(inst, 1, "%s = '%s' \n", "SHOW SEARCH_PATH", current.c_str());
  if (set_ind) return 0;  // the engine's schema was in the path
  // The secondary takes what the primary was given.
  if (inst->secondary) {
    rc = set_path_on(inst, 1, given);
    return rc == QO_NO_MORE_ROWS ? 0 : rc;
  }
  if (inst->secondary_login) inst->secondary_login->path = given, inst->secondary_login->set_path = true;
  return 0;
}

int db_get_postgis_schema(DB_INSTANCE* inst) {
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  int rc = cur.executeImmediate(inst, nullptr,
                                u"SELECT nspname FROM pg_type t   LEFT JOIN pg_namespace n ON n.oid = "
                                u"t.typnamespace where typname = 'geometry' ");
  if (rc == QO_NO_MORE_ROWS) return QO_NO_POSTGIS_SCHEMA;
  if (rc != 0) return rc;
  int ind = 0;
  return cur.getWString(1, &ind, inst->postgis_schema, PG_POSTGIS_SCHEMA_LEN);
}

static std::string quote_literal_body(const char* s) {
  std::string out;
  for (; *s; ++s) {
    out += *s;
    if (*s == '\'') out += '\'';
  }
  return out;
}

DB_PG_ERROR db_instance_get_type_oid(DB_INSTANCE* inst, const char* type_name, int64_t* oid) {
  if (!type_name || !inst) return db_pg_error_make(QO_INVALID_POINTER, nullptr);
  std::string sql = "select OID from pg_type where typname = '" + quote_literal_body(type_name) + "'";
  int rc = db_select_int64_secondary(inst, w(sql).c_str(), oid);
  if (rc == 0 || rc == QO_NO_MORE_ROWS) return db_pg_error_make(0, nullptr);
  log_print(inst, 0, "Error attempting to fetch '%s' type oid. It may not have been installed.\n", type_name);
  return fail_conn(inst, inst->secondary, "%s\n");
}

DB_PG_ERROR db_type_oids_while_secondary_logs_in(DB_INSTANCE* inst) {
  if (!inst || !inst->secondary_login) return db_pg_error_make(0, nullptr);
  DB_PG_ERROR e = db_instance_get_type_oids(inst, true);
  if (e.code == 0) inst->secondary_login->types_read = true;
  return e;
}

DB_PG_ERROR db_instance_get_type_oids(DB_INSTANCE* inst, bool on_primary) {
  PgTypeOids& o = inst->oids;
  struct Lookup {
    const char* name;
    int64_t* field;
  };
  const Lookup lookups[] = {
      {"st_geometry", &o.st_geometry},         {"st_geomcollection", &o.st_geomcollection},
      {"st_point", &o.st_point},               {"st_multipoint", &o.st_multipoint},
      {"st_linestring", &o.st_linestring},     {"st_multilinestring", &o.st_multilinestring},
      {"st_polygon", &o.st_polygon},           {"st_multipolygon", &o.st_multipolygon},
      {"geometry", &o.geometry},               {"st_raster", &o.st_raster},
  };
  // Every type in one round trip of the session's open; a type not installed has no
  // row and keeps id 0. Of two types of one name, the first row counts, as it did for
  // the lookup of one name. The schema of PostGIS's geometry type comes with it, so a
  // session's first query need not ask for it.
  std::string sql =
      "select t.typname::text, t.OID, n.nspname::text from pg_type t left join pg_namespace n on n.oid = "
      "t.typnamespace where t.typname in (";
  for (const Lookup& l : lookups) {
    *l.field = 0;
    sql += std::string(&l == lookups ? "'" : ", '") + l.name + "'";
  }
  sql += ")";
  inst->postgis_schema[0] = 0;
  DBCursor cur;
  cur.useConnection(on_primary ? 0 : 1);
  if (!on_primary) cur.disableSavepoint();
  cur.readsOnly();
  int rc = cur.executeImmediate(inst, nullptr, w(sql).c_str());
  std::vector<bool> seen(std::size(lookups), false);
  for (; rc == 0; rc = cur.fetch()) {
    char name[64] = {};
    int64_t oid = 0;
    int ind = 0;
    if ((rc = cur.getString(1, &ind, name, sizeof name)) != 0 || (rc = cur.getInt64(2, &ind, &oid)) != 0) break;
    for (size_t i = 0; i < std::size(lookups); ++i)
      if (!seen[i] && std::strcmp(name, lookups[i].name) == 0) {
        seen[i] = true;
        *lookups[i].field = oid;
        if (lookups[i].field == &o.geometry) {
          int schema_ind = 0;
          if (cur.getWString(3, &schema_ind, inst->postgis_schema, PG_POSTGIS_SCHEMA_LEN) != 0 || schema_ind)
            inst->postgis_schema[0] = 0;
        }
      }
  }
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    log_print(inst, 0, "Error attempting to fetch st_geometry type oid. ST_geometry type may not have been installed.\n");
    return fail_conn(inst, on_primary ? inst->primary : inst->secondary, "%s\n");
  }
  return db_pg_error_make(0, nullptr);
}

}  // namespace vyr::pg
