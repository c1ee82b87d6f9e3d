// Plain libpq helpers for tests: one text on a connection of its own, a held session
// that keeps the server's notices, and the test bed's role passwords. Everything that
// talks to the test bed outside the engine goes through here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <libpq-fe.h>

namespace vyr::pg::testing {

// The password of a test-bed role: the admin's from PGPASSWORD, an editor's from
// VYR_PG_EDITOR_PASSWORD ("editor" by default).
std::string role_password(const std::string& user);

// Connection text for a database and (when not empty) a role with its password; the
// PG* variables fill in what it leaves out.
std::string pq_conninfo(const std::string& db, const std::string& user = "");

// How a failed statement and a NULL value read in a result text.
struct PqStyle {
  bool primary_message = false;  // only the primary message instead of the whole text
  const char* null_text = "";
};

// First value of the first row, "" when there is no row, or "ERROR:" and the message.
std::string pq_first_value(PGconn* c, const std::string& sql, PqStyle style = {});

// Every row, fields separated by '|', rows ended by '\n'; "ERROR:" and the message on
// failure.
std::string pq_all_rows(PGconn* c, const std::string& sql);

// Runs the text on a new connection made from `conninfo`: the first value of the first
// row, "" when there is none, or the error text prefixed with "ERROR:".
std::string pq_exec(const std::string& conninfo, const std::string& sql);

// A plain autocommit libpq session, as psql would hold one; keeps the notices of the
// last statement.
class PqSession {
 public:
  explicit PqSession(const std::string& conninfo, PqStyle style = {});
  PqSession(const std::string& db, const std::string& user, PqStyle style)
      : PqSession(pq_conninfo(db, user), style) {}
  ~PqSession();
  PqSession(const PqSession&) = delete;
  PqSession& operator=(const PqSession&) = delete;

  bool ok() const;
  PGconn* conn() const { return conn_; }
  std::string error() const;
  // First column of the first row (see PqStyle).
  std::string value(const std::string& sql);
  std::string all_rows(const std::string& sql);
  int backend_pid() const { return PQbackendPID(conn_); }
  const std::vector<std::string>& notices() const { return notices_; }
  std::string last_notice() const { return notices_.empty() ? "" : notices_.back(); }

 private:
  static void receive(void* self, const PGresult* r);

  PGconn* conn_ = nullptr;
  PqStyle style_;
  std::vector<std::string> notices_;
};

// True when PGHOST/PGPORT/PGDATABASE/PGUSER/PGPASSWORD are all set.
bool testbed_configured();

// The test bed's own database (the one every scratch database starts from), whatever
// PGDATABASE names now.
std::string testbed_base_database();

// A database made by copying a template, dropped with the object.
class ScratchDb {
 public:
  // From the process's own database when `from` is empty.
  explicit ScratchDb(const std::string& from = "");
  ~ScratchDb();
  ScratchDb(const ScratchDb&) = delete;
  ScratchDb& operator=(const ScratchDb&) = delete;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// The test process's own database (PGDATABASE under the test bed's main()): copied from
// the test bed's database the first time a case asks for it, so that cases working on a
// template copy of their own pay for no second copy. False (with the reason on stderr)
// when the copy failed; true at once outside the test main or in a child process.
bool ensure_process_database();
// Called by the test main: the name its own database will have; dropped by
// drop_process_database() at the end.
void set_process_database(const std::string& name);
void drop_process_database();
// Whether the cases of the running suite get that database before they start: yes
// unless the suite asked for a shared template (its cases work on copies of that), and
// the next suite starts with it on again.
void set_suite_wants_process_database(bool wanted);
bool suite_wants_process_database();

// A unique database name for this process.
std::string unique_db_name(const char* stem);

// Runs one text as the admin on the maintenance database (or a named one); "" or the
// error text prefixed with "ERROR:". The maintenance database's connection is kept for
// the life of the process: a case makes and drops several databases through it. So is
// one on each database the process copied itself, reset between texts and closed
// before any database is copied, renamed or dropped.
std::string admin_exec(const std::string& sql, const std::string& db = "postgres");
// The same as `user` (a test bed role) on `db`: on a session held for that role while
// the process made `db` (reset and closed as the admin's are), else on a new connection.
std::string user_exec(const std::string& db, const std::string& user, const std::string& sql);
// Closes every held session (a backend ends a moment after its client closed it).
void close_held_sessions();
// The application name of those held sessions.
inline constexpr const char* kHeldApplication = "vyr_bed";
// Hands an id of a generator's kind (12: connection ids) to `login` in the engine
// database `db` as if a connection of that login had drawn it, so that login may name it
// (write the id's process row, its locks, a row under it). The admin's connection stands
// for the drawing one. "" or the error text.
std::string give_drawn_id(const std::string& db, const std::string& login, int kind, int64_t id);

// What a user's connection runs first to write a row under `id` of an id kind (5 layers,
// 6 registrations, 9 versions): the admin sets the generator's next id there and the
// connection draws it, as the engine draws an id before it writes the row.
inline std::string draw_first(const std::string& db, int kind, int64_t id) {
  admin_exec("UPDATE vyr.vyr_object_ids SET base_id = " + std::to_string(id) + " WHERE id_type = " +
                 std::to_string(kind),
             db);
  return "SELECT vyr.VYR_get_primary_oid(" + std::to_string(kind) + ", 1); ";
}

// CREATE DATABASE <name> from the template <from>, owned by the admin; "" or the error.
std::string copy_database(const std::string& name, const std::string& from);

// A template database shared by every test process of one run: the first process that
// asks for `key` builds it with `build` (given the name of a fresh copy of the test
// bed's database; true on success) while the others wait, and later ones copy it. Under
// ctest the run's fixture drops the templates at its start and end; a process started
// by hand builds a template of its own and drops it on exit. "" when the build failed.
// The cases of the suite that asks start without the process's own database.
using TemplateBuilder = std::function<bool(const std::string& db)>;
std::string shared_template(const std::string& key, TemplateBuilder build);

// Drops a test database that a run left (a shared template, a process's own database, a
// scratch copy) through `s`, a session on the maintenance database, after ending every
// session on it: a backend that outlived its test (a hung statement) must not fail the
// clean-up and with it the next run. Another role's sessions are ended through the test
// bed's vyr_bed.end_sessions where the bed has it; the admin may end only its own. ""
// when the database is gone, else the server's last answer; *ended counts the sessions
// ended.
std::string drop_test_database(PqSession& s, const std::string& db, int* ended);

}  // namespace vyr::pg::testing
