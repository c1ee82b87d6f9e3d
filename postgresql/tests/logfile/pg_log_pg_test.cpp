// Log files on a real server: enabling and ending them, where their ids are kept
// (shared data table, standalone tables, the pool), what outlives a session, and the
// add, count, read, combine and delete rules, with a second connection as witness.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine_db.h"
#include "instance/pg_sm_store.h"
#include "logfile/pg_log.h"
#include "shared_state/pg_pinfo.h"
#include "pq.h"
#include "round_trips.h"
#include "statement/pg_dbms.h"
#include "statement/pg_trans.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/server_config.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

// Hooks of a server whose process list holds only the connection ids in `alive`.
std::set<int64_t> g_alive;
int32_t pinfo_hook(void*, int64_t id, SM_PINFO** out) {
  static SM_PINFO row = {};
  *out = g_alive.count(id) ? &row : nullptr;
  return *out ? 0 : -1;
}
int32_t registration_hook(void*, int64_t, DB_REGINFO*) { return -220; }

class LogFiles : public EngineDbTest<1> {
 protected:
  // editor1's table, registered with a row-id column in this test's database.
  void SetUp() override {
    EngineDbTest<1>::SetUp();
    ASSERT_EQ(eq("CREATE TABLE editor1.parcels (objectid INTEGER NOT NULL, code INTEGER, label TEXT)"), "");
    ASSERT_EQ(q("INSERT INTO vyr.vyr_table_registry (database_name, owner, table_name, rowid_column, object_flags, "
                "registration_date) VALUES ('" + db_->name() + "', 'editor1', 'parcels', 'objectid', 3, 0)"),
              "");
  }
  // From a separate connection of editor1, who owns the log files.
  std::string eq(const std::string& sql) {
    return admin_exec(sql, db_->name() + " user=editor1 password=" + editor_password());
  }

  struct Conn {
    std::unique_ptr<Session> s;
    DB_SERVER_CONFIG cfg = {};
    DB_INSTANCE* get() { return s->get(); }
    ~Conn() {
      if (s && s->get()) DB_log_end(s->get());
    }
  };
  // A session of editor1 (or the admin) with a connection id and the log-file settings.
  std::unique_ptr<Conn> connect(int32_t vyr_id, int32_t max_standalone = 0, int32_t allow_session = 0,
                                const char* user = "editor1") {
    auto c = std::make_unique<Conn>();
    std::string pw = editor_password();
    c->s = user ? std::make_unique<Session>(db_->name(), user, pw.c_str()) : std::make_unique<Session>(db_->name());
    EXPECT_TRUE(c->s->ok());
    c->get()->vyr_id = vyr_id;
    c->get()->open.system_tables = 1;
    // The connection id as the login's connection drew it.
    if (user) {
      EXPECT_EQ(give_drawn_id(db_->name(), user, 12, vyr_id), "");
    }
    c->cfg.maxstandalonelogs = max_standalone;
    c->cfg.allowsessionlogfile = allow_session;
    c->cfg.holdlogpooltables = 0;
    c->get()->open.config = &c->cfg;
    return c;
  }
  // The same with log files enabled.
  std::unique_ptr<Conn> started(int32_t vyr_id, int32_t max_standalone = 0, int32_t allow_session = 0) {
    auto c = connect(vyr_id, max_standalone, allow_session);
    EXPECT_EQ(DB_log_init(c->get()), 0);
    return c;
  }
  static DB_LOGFILE_INFO record(const char16_t* name, int32_t flags = DB_LOG_ROWID,
                                const char16_t* table = u"editor1.parcels") {
    DB_LOGFILE_INFO r = {};
    wcopy(r.name, DB_LOG_NAME_LEN, name);
    wcopy(r.table_name, DB_LOG_TABLE_LEN, table);
    r.flags = flags;
    return r;
  }
  // Creates (mode 3) a log file holding the ids and closes it.
  static void fill(DB_INSTANCE* inst, const char16_t* name, const std::vector<int64_t>& ids,
                   int32_t flags = DB_LOG_ROWID) {
    DB_LOGFILE_INFO r = record(name, flags);
    int32_t fd = 0;
    ASSERT_EQ(DB_log_open(inst, &r, 3, &fd), 0);
    ASSERT_EQ(DB_log_add_id_list(inst, fd, ids.data(), int32_t(ids.size())), 0);
    ASSERT_EQ(DB_log_close(inst, fd), 0);
  }
  static int64_t count(DB_INSTANCE* inst, const char16_t* name) {
    DB_LOGFILE_INFO r = record(name);
    int64_t n = -1;
    EXPECT_EQ(DB_log_count(inst, &r, &n), 0);
    return n;
  }
  static std::vector<int64_t> ids(DB_INSTANCE* inst, const char16_t* name) {
    DB_LOGFILE_INFO r = record(name);
    int32_t fd = 0;
    std::vector<int64_t> out;
    EXPECT_EQ(DB_log_open(inst, &r, 0, &fd), 0);
    int64_t buf[7];
    int32_t n = 0;
    int rc = 0;
    while (rc == 0) {
      rc = DB_log_get_id_list(inst, fd, 7, buf, &n);
      out.insert(out.end(), buf, buf + n);
    }
    EXPECT_EQ(rc, -4);
    DB_log_close(inst, fd);
    return out;
  }
  std::string catalogue_rows(const std::string& where) {
    return eq("SELECT count(*) FROM editor1.vyr_logfiles WHERE " + where);
  }
};

TEST_F(LogFiles, TemporaryGoesWithItsSessionPersistentStays) {
  auto a = connect(42);
  ASSERT_EQ(DB_log_init(a->get()), 0);
  fill(a->get(), u"temp_sel", {3, 4, 5});
  fill(a->get(), u"kept_sel", {7, 8}, DB_LOG_ROWID | DB_LOG_PERSISTENT);
  // Both are visible from outside while the session lives.
  EXPECT_EQ(catalogue_rows("logfile_name in ('temp_sel', 'kept_sel')"), "2");
  EXPECT_EQ(catalogue_rows("logfile_name = 'temp_sel' AND session_tag = 42"), "1");
  ASSERT_EQ(DB_log_end(a->get()), 0);

  auto b = connect(43);
  ASSERT_EQ(DB_log_init(b->get()), 0);
  DB_LOGFILE_INFO r = {};
  EXPECT_EQ(DB_log_get_by_name(b->get(), u"editor1.temp_sel", &r), -43);
  ASSERT_EQ(DB_log_get_by_name(b->get(), u"editor1.kept_sel", &r), 0);
  EXPECT_EQ(r.flags & DB_LOG_PERSISTENT, DB_LOG_PERSISTENT);
  EXPECT_EQ(ids(b->get(), u"kept_sel"), (std::vector<int64_t>{7, 8}));
  // The temporary log file's ids went with it.
  EXPECT_EQ(eq("SELECT count(*) FROM editor1.vyr_logfile_data"), "2");
  DB_log_end(b->get());
}

TEST_F(LogFiles, InitPurgesOnlySessionsTheServerNoLongerKnows) {
  auto a = connect(44);
  ASSERT_EQ(DB_log_init(a->get()), 0);
  fill(a->get(), u"orphan_sel", {1});
  // The session dies without ending its log files.
  db_log_state_free(a->get());
  a.reset();
  ASSERT_EQ(catalogue_rows("logfile_name = 'orphan_sel'"), "1");

  // Without server hooks nothing tells which sessions are gone: nothing is purged.
  auto tool = connect(45);
  ASSERT_EQ(DB_log_init(tool->get()), 0);
  EXPECT_EQ(catalogue_rows("logfile_name = 'orphan_sel'"), "1");
  DB_log_end(tool->get());

  // Purged only when the server does not know session 44 and no process row is left of it.
  struct Case {
    bool server_knows, process_row;
    const char* rows_after;
  } cases[] = {{true, false, "1"}, {false, true, "1"}, {false, false, "0"}};
  for (const Case& c : cases) {
    g_alive = {46};
    if (c.server_knows) g_alive.insert(44);
    ASSERT_EQ(q(c.process_row ? "INSERT INTO vyr.vyr_process_information VALUES (44, 1, 1, now(), 0, 0, 0, 0, 0, "
                                "0, 0, 0, 'editor1', 'N', 'linux', 'node', 'N')"
                              : "DELETE FROM vyr.vyr_process_information WHERE vyr_id = 44"),
              "");
    auto b = connect(46);
    b->get()->common.hooks.pinfo_by_id_hook = pinfo_hook;
    b->get()->common.hooks.registration_by_id_hook = registration_hook;
    ASSERT_EQ(DB_log_init(b->get()), 0);
    EXPECT_EQ(catalogue_rows("logfile_name = 'orphan_sel'"), c.rows_after)
        << "server knows " << c.server_knows << ", process row " << c.process_row;
    b->get()->common.hooks = {};
  }
}

// Statements a session sends, in order.
struct ExecLog {
  std::vector<std::string> texts;
  static void observe(void* ctx, PGconn*, const char* sql) { static_cast<ExecLog*>(ctx)->texts.push_back(sql); }
  int count(const char* start) const {
    int n = 0;
    for (const std::string& t : texts) n += t.rfind(start, 0) == 0;
    return n;
  }
};

// An owner whose log-file tables are not made yet: the purge at start-up does not read
// the missing catalogue (each such read left an error in the server's log), fails
// nothing and makes no table; once the tables exist it reads them again.
TEST_F(LogFiles, InitWithoutLogTablesReadsNoMissingCatalogue) {
  auto init = [&](const char* user, ExecLog* log) {
    auto c = connect(48, 0, 0, user);
    c->get()->common.hooks.pinfo_by_id_hook = pinfo_hook;
    c->get()->common.hooks.registration_by_id_hook = registration_hook;
    c->get()->exec_observer = &ExecLog::observe;
    c->get()->exec_observer_ctx = log;
    EXPECT_EQ(DB_log_init(c->get()), 0);
    EXPECT_EQ(c->get()->common.xerr.code, 0);
    c->get()->exec_observer = nullptr;
    c->get()->common.hooks = {};
    return c;
  };
  for (const char* user : {"editor1", static_cast<const char*>(nullptr)}) {
    ExecLog log;
    init(user, &log);
    // A read of the missing catalogue fails at its prepare and is rolled back.
    EXPECT_EQ(log.count("ROLLBACK"), 0) << (user ? user : "admin");
    EXPECT_EQ(log.count("SELECT logfile_name"), 0) << (user ? user : "admin");
  }
  EXPECT_EQ(eq("SELECT count(*) FROM pg_class WHERE relname = 'vyr_logfiles'"), "0");

  auto a = connect(49);
  ASSERT_EQ(DB_log_init(a->get()), 0);
  fill(a->get(), u"kept_sel", {1}, DB_LOG_ROWID | DB_LOG_PERSISTENT);
  ExecLog log;
  init("editor1", &log);
  EXPECT_EQ(log.count("SELECT logfile_name"), 1);
  EXPECT_EQ(log.count("ROLLBACK"), 0);
}

// Without the owner's log-file tables, the start's probe ends an empty bookkeeping
// transaction in its own round trip (one where the probe and the commit took two); a
// transaction holding work is committed after the probe, as before.
TEST_F(LogFiles, TheStartsProbeEndsAnEmptyTransactionInItsRoundTrip) {
  auto c = connect(51);
  DB_INSTANCE* in = c->get();
  in->common.hooks.pinfo_by_id_hook = pinfo_hook;
  in->common.hooks.registration_by_id_hook = registration_hook;
  ASSERT_EQ(db_trans_commit_secondary(in), 0);
  EXPECT_EQ(round_trips(in->secondary, [&] { EXPECT_EQ(DB_log_init(in), 0); }), 1u);
  EXPECT_EQ(in->in_trans_secondary, 1);
  EXPECT_EQ(PQtransactionStatus(in->secondary), PQTRANS_INTRANS);
  EXPECT_EQ(in->common.xerr.code, 0);

  PQclear(PQexec(in->secondary, "INSERT INTO editor1.parcels VALUES (7, 1, 'held')"));
  db_trans_note_work(in, in->secondary);
  const std::vector<std::string> held =
      sent_runs(in->secondary, [&] { EXPECT_EQ(db_log_purge_logfiles(in, 0), 0); });
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].find("COMMIT"), std::string::npos) << held[0];
  EXPECT_NE(held[1].find("COMMIT"), std::string::npos) << held[1];
  EXPECT_EQ(eq("SELECT count(*) FROM editor1.parcels WHERE objectid = 7"), "1");
  in->common.hooks = {};
}

// A server's session asks whether the owner's catalogue exists with the primary's
// warming at the instance's start; the purge of the first log-file start takes that
// answer and sends no probe on the bookkeeping connection (none at all without the
// catalogue), once and only a moment later. A dead session's temporary log file is
// purged either way.
TEST_F(LogFiles, TheStartsProbeComesWithThePrimarysWarming) {
  auto has_probe = [](const std::vector<std::string>& runs) {
    for (const std::string& r : runs)
      if (r.find("to_regclass") != std::string::npos) return true;
    return false;
  };
  const struct {
    const char* what;
    bool catalogue;   // a dead session left a temporary log file
    int wait_ms;      // between the instance's start and the log files'
    bool taken;       // the answer sent ahead serves the purge
  } cases[] = {{"no catalogue", false, 0, true},
               {"a dead session's log file", true, 0, true},
               {"no catalogue, asked too late", false, 600, false},
               {"a dead session's log file, asked too late", true, 600, false}};
  int32_t id = 60;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.catalogue) {
      auto dead = started(++id);
      fill(dead->get(), u"dead_sel", {1, 2});
      db_log_state_free(dead->get());  // it ends without ending its log files
      ASSERT_EQ(catalogue_rows("logfile_name = 'dead_sel'"), "1");
    }
    g_alive = {++id};
    auto s = connect(id);
    DB_INSTANCE* in = s->get();
    in->common.hooks.pinfo_by_id_hook = pinfo_hook;
    in->common.hooks.registration_by_id_hook = registration_hook;
    db_instance_set_session_user(in, u"editor1");  // as the open keeps the login's user
    ASSERT_EQ(DB_instance_init(in, &s->cfg), 0);
    ASSERT_GT(in->primary_warming, 0);
    if (c.wait_ms) usleep(c.wait_ms * 1000);
    std::vector<std::string> runs = sent_runs(in->secondary, [&] { EXPECT_EQ(DB_log_init(in), 0); });
    EXPECT_EQ(has_probe(runs), !c.taken);
    if (c.taken && !c.catalogue) EXPECT_EQ(runs.size(), 0u);
    EXPECT_EQ(in->common.xerr.code, 0);
    EXPECT_EQ(in->in_trans_secondary, 1);
    EXPECT_NE(PQtransactionStatus(in->secondary), PQTRANS_INERROR);
    if (c.catalogue) EXPECT_EQ(catalogue_rows("logfile_name = 'dead_sel'"), "0");
    else EXPECT_EQ(eq("SELECT count(*) FROM pg_class WHERE relname = 'vyr_logfiles'"), "0");
    // Taken once: a later start probes again.
    ASSERT_EQ(DB_log_end(in), 0);
    runs = sent_runs(in->secondary, [&] { EXPECT_EQ(DB_log_init(in), 0); });
    EXPECT_TRUE(has_probe(runs));
    in->common.hooks = {};
    if (c.catalogue) ASSERT_EQ(eq("DROP TABLE editor1.vyr_logfiles, editor1.vyr_logfile_data"), "");
  }
}

TEST_F(LogFiles, StandaloneTableIsDroppedAtEndAndReusedAfterDelete) {
  auto a = started(47, 2);
  DB_INSTANCE* inst = a->get();
  fill(inst, u"own_sel", {1, 2});
  DB_LOGFILE_INFO r = {};
  ASSERT_EQ(DB_log_get_by_name(inst, u"own_sel", &r), 0);
  EXPECT_EQ(r.flags & (DB_LOG_STANDALONE | DB_LOG_WHOLE_NAME), DB_LOG_STANDALONE | DB_LOG_WHOLE_NAME);
  EXPECT_EQ(r.logfile_id, 2147483646);  // no catalogue row: ids count down
  std::string table = ascii_of(r.data_table);
  EXPECT_EQ(table, "vyr_logdata_t47_1");
  EXPECT_EQ(eq("SELECT count(*) FROM editor1." + table), "2");
  // Deleting keeps the table for the session's next log file, under the new name.
  ASSERT_EQ(DB_log_delete(inst, u"own_sel"), 0);
  EXPECT_EQ(DB_log_get_by_name(inst, u"own_sel", &r), -43);
  fill(inst, u"next_sel", {9});
  ASSERT_EQ(DB_log_get_by_name(inst, u"next_sel", &r), 0);
  EXPECT_EQ(ascii_of(r.data_table), table);
  EXPECT_EQ(count(inst, u"next_sel"), 1);
  ASSERT_EQ(DB_log_end(inst), 0);
  EXPECT_EQ(q("SELECT count(*) FROM pg_class WHERE relname = '" + table + "'"), "0");
}

TEST_F(LogFiles, TwoConnectionsNeverShareAPoolTable) {
  {
    auto admin = connect(1, 0, 0, nullptr);
    ASSERT_EQ(DB_instance_logfile_pool_tables_exist(admin->get(), 3), 0);
  }
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_logfile_pool"), "3");
  EXPECT_EQ(q("SELECT count(*) FROM pg_class WHERE relname ~ '^vyr_logpool_'"), "3");
  auto a = connect(50, 5), b = connect(51, 5);
  // As the shared-state open does: each connection has its process row.
  ASSERT_EQ(db_shared_state_store().pinfo_insert(a->get(), 50, 4050, 0, "Linux", "node", 0), 0);
  ASSERT_EQ(db_shared_state_store().pinfo_insert(b->get(), 51, 4051, 0, "Linux", "node", 0), 0);
  ASSERT_EQ(DB_log_init(a->get()), 0);
  ASSERT_EQ(DB_log_init(b->get()), 0);
  std::set<int32_t> taken;
  const char16_t* names[] = {u"p1", u"p2", u"p3"};
  for (int i = 0; i < 3; ++i) {
    DB_INSTANCE* inst = (i % 2 ? b : a)->get();
    fill(inst, names[i], {int64_t(i + 1)});
    DB_LOGFILE_INFO r = {};
    ASSERT_EQ(DB_log_get_by_name(inst, names[i], &r), 0);
    EXPECT_GT(r.pool_table, 0);
    EXPECT_TRUE(taken.insert(r.pool_table).second) << "pool table " << r.pool_table << " handed out twice";
    EXPECT_EQ(count(inst, names[i]), 1);
  }
  EXPECT_EQ(q("SELECT string_agg(vyr_id::text, ',' ORDER BY table_id) FROM vyr.vyr_logfile_pool"), "50,51,50");
  // Another login can neither read nor change the ids in a pool table held by editor1.
  std::string other = "dbname=" + db_->name() + " user=editor2 password=" + editor_password();
  EXPECT_EQ(pq_exec(other, "SELECT count(*) FROM vyr.vyr_logpool_1"), "0");
  EXPECT_EQ(pq_exec(other, "DELETE FROM vyr.vyr_logpool_1"), "");
  EXPECT_EQ(pq_exec(other, "SELECT count(*) FROM vyr.vyr_logpool_1"), "0");
  EXPECT_NE(pq_exec(other, "INSERT INTO vyr.vyr_logpool_1 VALUES (1, 99)").find("row-level security"),
            std::string::npos);
  EXPECT_EQ(count(a->get(), u"p1"), 1);
  // The pool is empty now: the next log file gets a table of its own.
  fill(b->get(), u"p4", {4});
  DB_LOGFILE_INFO r = {};
  ASSERT_EQ(DB_log_get_by_name(b->get(), u"p4", &r), 0);
  EXPECT_EQ(r.pool_table, 0);
  EXPECT_EQ(ascii_of(r.data_table), "vyr_logdata_t51_1");
  // Ending a session gives its pool tables back.
  ASSERT_EQ(DB_log_end(a->get()), 0);
  EXPECT_EQ(q("SELECT string_agg(coalesce(vyr_id::text, '-'), ',' ORDER BY table_id) FROM vyr.vyr_logfile_pool"),
            "-,51,-");
  DB_log_end(b->get());
  // Shrinking the pool drops the tables no connection holds.
  auto admin = connect(1, 0, 0, nullptr);
  ASSERT_EQ(DB_instance_logfile_pool_tables_exist(admin->get(), 1), 0);
  EXPECT_EQ(q("SELECT count(*) FROM pg_class WHERE relname ~ '^vyr_logpool_'"), "1");
}

TEST_F(LogFiles, AddReadCountAndTheirErrors) {
  auto a = started(52);
  DB_INSTANCE* inst = a->get();
  // Only neighbouring repeats are skipped when buffering; the stored set has no repeats.
  fill(inst, u"dups", {5, 5, 7, 5});
  EXPECT_EQ(count(inst, u"dups"), 2);
  std::vector<int64_t> many;
  for (int64_t i = 1; i <= 25; ++i) many.push_back(i);
  fill(inst, u"many", many);
  DB_LOGFILE_INFO r = record(u"many");
  int32_t fd = 0;
  ASSERT_EQ(DB_log_open(inst, &r, 0, &fd), 0);
  int64_t buf[10];
  struct Step {
    int rc;
    int32_t n;
  };
  std::vector<Step> got;
  for (int i = 0; i < 4; ++i) {
    int32_t n = -1;
    int rc = DB_log_get_id_list(inst, fd, 10, buf, &n);
    got.push_back({rc, n});
  }
  std::vector<std::pair<int, int32_t>> seen;
  for (const Step& s : got) seen.push_back({s.rc, s.n});
  EXPECT_EQ(seen, (std::vector<std::pair<int, int32_t>>{{0, 10}, {0, 10}, {-4, 5}, {-4, 0}}));
  // A read entry takes no ids; a second writer is refused while one writes.
  int64_t one = 1;
  EXPECT_EQ(DB_log_add_id_list(inst, fd, &one, 1), -44);
  DB_LOGFILE_INFO w = record(u"dups");
  int32_t wfd = 0, wfd2 = 0;
  ASSERT_EQ(DB_log_open(inst, &w, 2, &wfd), 0);
  EXPECT_EQ(DB_log_open(inst, &w, 2, &wfd2), -46);
  // Removing ids, then reading through a read open that flushes the writer first.
  int64_t gone = 7;
  ASSERT_EQ(DB_log_delete_id_list(inst, wfd, &gone, 1), 0);
  EXPECT_EQ(ids(inst, u"dups"), (std::vector<int64_t>{5}));
  EXPECT_EQ(DB_log_close(inst, wfd), 0);
  EXPECT_EQ(DB_log_close(inst, fd), 0);
  EXPECT_EQ(DB_log_close(inst, fd), -45);
  EXPECT_EQ(DB_log_get_id_list(inst, 0, 10, buf, &fd), -45);
  DB_LOGFILE_INFO again = record(u"many");
  EXPECT_EQ(DB_log_open(inst, &again, 3, &fd), -252);
  EXPECT_EQ(DB_log_open(inst, &again, 7, &fd), -66);
  DB_LOGFILE_INFO missing = record(u"nothing_here");
  EXPECT_EQ(DB_log_open(inst, &missing, 0, &fd), -43);
  // Mode 1 empties an existing log file.
  ASSERT_EQ(DB_log_open(inst, &again, 1, &fd), 0);
  ASSERT_EQ(DB_log_close(inst, fd), 0);
  EXPECT_EQ(count(inst, u"many"), 0);
}

TEST_F(LogFiles, CombineOperationsAndDelete) {
  auto a = started(53);
  DB_INSTANCE* inst = a->get();
  fill(inst, u"la", {1, 2, 3, 4});
  fill(inst, u"lb", {3, 4, 5});
  struct Case {
    int32_t op;
    const char16_t* result;
    std::vector<int64_t> want;
  } cases[] = {
      {1, u"r_and", {3, 4}},
      {2, u"r_or", {1, 2, 3, 4, 5}},
      {3, u"r_minus", {1, 2}},
      {4, u"r_xor", {1, 2, 5}},
  };
  for (const Case& c : cases) {
    int64_t n = -1;
    ASSERT_EQ(DB_log_combine(inst, u"la", u"lb", c.result, c.op, &n), 0) << c.op;
    EXPECT_EQ(n, int64_t(c.want.size())) << c.op;
    EXPECT_EQ(ids(inst, c.result), c.want) << c.op;
  }
  int64_t n = 0;
  // In place: intersecting a log file with itself leaves it as it was.
  ASSERT_EQ(DB_log_combine(inst, u"la", u"la", u"la", 1, &n), 0);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(ids(inst, u"la"), (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(DB_log_combine(inst, u"la", u"lb", u"r_and", 1, &n), -252);
  EXPECT_EQ(DB_log_combine(inst, u"la", u"lb", u"r_new", 9, &n), -66);
  EXPECT_EQ(DB_log_combine(inst, u"la", u"nope", u"r_new", 1, &n), -43);
  DB_LOGFILE_INFO r = record(u"la");
  int32_t fd = 0;
  ASSERT_EQ(DB_log_open(inst, &r, 0, &fd), 0);
  EXPECT_EQ(DB_log_combine(inst, u"la", u"lb", u"r_new", 1, &n), -253);
  EXPECT_EQ(DB_log_delete(inst, u"la"), -253);
  ASSERT_EQ(DB_log_close(inst, fd), 0);
  ASSERT_EQ(DB_log_delete(inst, u"la"), 0);
  EXPECT_EQ(DB_log_get_by_name(inst, u"la", &r), -43);
  EXPECT_EQ(DB_log_delete(inst, u"la"), -43);
  EXPECT_EQ(DB_log_delete(inst, u""), -66);
  // Another user's log files are not this user's to change.
  EXPECT_EQ(DB_log_delete(inst, u"editor2.theirs"), -44);
}

TEST_F(LogFiles, AlterMakesASessionLogFilePersistent) {
  auto a = started(54, 0, 1);
  DB_INSTANCE* inst = a->get();
  fill(inst, u"s_sel", {4, 6});
  DB_LOGFILE_INFO r = {};
  ASSERT_EQ(DB_log_get_by_name(inst, u"s_sel", &r), 0);
  EXPECT_EQ(r.flags & DB_LOG_SESSION, DB_LOG_SESSION);
  r.flags |= DB_LOG_PERSISTENT;
  ASSERT_EQ(DB_log_alter(inst, &r), 0);
  EXPECT_EQ(r.flags & (DB_LOG_STANDALONE | DB_LOG_SESSION | DB_LOG_WHOLE_NAME), 0);
  ASSERT_EQ(DB_log_end(inst), 0);
  auto b = connect(55);
  ASSERT_EQ(DB_log_init(b->get()), 0);
  EXPECT_EQ(ids(b->get(), u"s_sel"), (std::vector<int64_t>{4, 6}));
  EXPECT_EQ(eq("SELECT count(*) FROM editor1.vyr_logfile_data"), "2");
  DB_log_end(b->get());
}


TEST_F(LogFiles, CreateChecksNameOwnerTableAndColumn) {
  ASSERT_EQ(eq("CREATE TABLE editor1.plain_rows (code INTEGER)"), "");
  ASSERT_EQ(q("INSERT INTO vyr.vyr_table_registry (database_name, owner, table_name, object_flags, registration_date) "
              "VALUES ('" + db_->name() + "', 'editor1', 'plain_rows', 0, 0)"),
            "");
  auto a = started(56);
  DB_INSTANCE* inst = a->get();
  struct Case {
    const char16_t* name;
    const char16_t* table;
    int32_t flags;
    const char16_t* column;
    int rc;
  } cases[] = {
      {u"good_one", u"editor1.parcels", DB_LOG_ROWID, u"", 0},
      {u"editor1 sel_blank", u"editor1.parcels", DB_LOG_ROWID, u"", 0},  // blank stands for the dot
      {u"", u"editor1.parcels", DB_LOG_ROWID, u"", -66},
      {u"editor1;drop table x.sel", u"editor1.parcels", DB_LOG_ROWID, u"", -66},  // owner is no identifier
      {u"\"Editor1\".sel", u"editor1.parcels", DB_LOG_ROWID, u"", -66},
      {u"editor2.sel", u"editor1.parcels", DB_LOG_ROWID, u"", -44},  // another user's
      {u"unreg", u"editor1.nowhere", DB_LOG_ROWID, u"", -220},
      {u"no_rowid", u"editor1.plain_rows", DB_LOG_ROWID, u"", -186},
      {u"by_code", u"editor1.parcels", DB_LOG_USER_COLUMN, u"code", 0},
      {u"by_label", u"editor1.parcels", DB_LOG_USER_COLUMN, u"label", -53},
      {u"by_nothing", u"editor1.parcels", DB_LOG_USER_COLUMN, u"nothing", -38},
  };
  for (const Case& c : cases) {
    DB_LOGFILE_INFO r = record(c.name, c.flags, c.table);
    wcopy(r.column_name, DB_LOG_COLUMN_LEN, c.column);
    EXPECT_EQ(DB_log_create(inst, &r), c.rc) << ascii_of(c.name);
    if (c.rc == 0) {
      EXPECT_EQ(r.registration_id, 1) << ascii_of(c.name);
    }
  }
  DB_LOGFILE_INFO r = {};
  ASSERT_EQ(DB_log_get_by_name(inst, u"editor1.sel_blank", &r), 0);
  EXPECT_EQ(std::u16string(r.table_name), u"" + from_utf8(db_->name()) + u".editor1.parcels");
  EXPECT_EQ(std::u16string(r.reginfo.rowid_column), u"objectid");
  // The names reach the catalogue as values, never as SQL.
  EXPECT_EQ(catalogue_rows("true"), "3");
}

TEST_F(LogFiles, SessionTableHoldsSeveralLogFilesApartByDataId) {
  auto a = started(57, 0, 1);
  DB_INSTANCE* inst = a->get();
  fill(inst, u"s1", {1, 2});
  fill(inst, u"s2", {3});
  DB_LOGFILE_INFO r1 = {}, r2 = {};
  ASSERT_EQ(DB_log_get_by_name(inst, u"s1", &r1), 0);
  ASSERT_EQ(DB_log_get_by_name(inst, u"s2", &r2), 0);
  EXPECT_EQ(ascii_of(r1.data_table), "vyr_session_t57");
  EXPECT_EQ(ascii_of(r2.data_table), "vyr_session_t57");
  EXPECT_NE(r1.data_id, r2.data_id);
  EXPECT_EQ(eq("SELECT count(*) FROM editor1.vyr_session_t57"), "3");
  // Deleting one takes only its rows.
  ASSERT_EQ(DB_log_delete(inst, u"s1"), 0);
  EXPECT_EQ(DB_log_get_by_name(inst, u"s1", &r1), -43);
  EXPECT_EQ(ids(inst, u"s2"), (std::vector<int64_t>{3}));
  EXPECT_EQ(eq("SELECT count(*) FROM editor1.vyr_session_t57"), "1");
  ASSERT_EQ(DB_log_end(inst), 0);
  EXPECT_EQ(q("SELECT count(*) FROM pg_class WHERE relname = 'vyr_session_t57'"), "0");
}


// Many connections asking at the same moment: every table goes to one of them only.
TEST_F(LogFiles, ConcurrentPoolRequestsGetDistinctTables) {
  constexpr int kTables = 4, kThreads = 6;
  {
    auto admin = connect(1, 0, 0, nullptr);
    ASSERT_EQ(DB_instance_logfile_pool_tables_exist(admin->get(), kTables), 0);
  }
  std::vector<std::unique_ptr<Conn>> conns;
  for (int i = 0; i < kThreads; ++i) {
    conns.push_back(connect(60 + i));
    ASSERT_EQ(DB_log_init(conns.back()->get()), 0);
  }
  std::vector<int32_t> got(kThreads, -1);
  std::vector<int> rcs(kThreads, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] { rcs[i] = db_log_pool_get_id(conns[i]->get(), &got[i]); });
  for (std::thread& t : threads) t.join();
  std::multiset<int32_t> tables;
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(rcs[i], 0);
    if (got[i] > 0) tables.insert(got[i]);
  }
  EXPECT_EQ(tables.size(), size_t(kTables));
  EXPECT_EQ(std::set<int32_t>(tables.begin(), tables.end()).size(), tables.size());
  EXPECT_EQ(q("SELECT count(DISTINCT vyr_id) FROM vyr.vyr_logfile_pool"), std::to_string(kTables));
  for (auto& c : conns) DB_log_end(c->get());
}


// Filling from the table itself, from a join, and from pairs of a shared data table.
TEST_F(LogFiles, QueriesFillAWrittenLogFile) {
  ASSERT_EQ(eq("INSERT INTO editor1.parcels VALUES (1, 10, 'a'), (2, 20, 'b'), (3, 30, 'c'), (4, 40, 'd')"), "");
  auto a = started(58);
  DB_INSTANCE* inst = a->get();
  DB_LOGFILE_INFO r = record(u"by_query");
  int32_t fd = 0;
  ASSERT_EQ(DB_log_open(inst, &r, 3, &fd), 0);
  std::u16string sql;
  int32_t data_id = 0;
  ASSERT_EQ(db_log_make_user_ids_sql(inst, fd, nullptr, u"editor1.parcels p2", u"p2.code > 15", &sql, &data_id), 0);
  EXPECT_EQ(sql, u"SELECT DISTINCT editor1.parcels.objectid FROM editor1.parcels p2 WHERE (p2.code > 15)");
  EXPECT_EQ(data_id, r.data_id);
  int64_t n = 0;
  ASSERT_EQ(db_log_add_user_ids_sql(inst, fd, nullptr, nullptr, u"code > 25", &n), 0);
  EXPECT_EQ(n, 2);
  // The shared data table takes (data id, row id) pairs.
  ASSERT_EQ(db_log_add_ids_by_query(inst, fd, u"SELECT 0, objectid FROM editor1.parcels WHERE code = 10", &n), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(db_log_add_user_ids_sql(inst, 999, nullptr, nullptr, nullptr, &n), -45);
  ASSERT_EQ(DB_log_close(inst, fd), 0);
  EXPECT_EQ(ids(inst, u"by_query"), (std::vector<int64_t>{1, 3, 4}));
}


TEST_F(LogFiles, CopyAndListsByOwnerTableAndDataId) {
  auto a = started(59);
  DB_INSTANCE* inst = a->get();
  fill(inst, u"src", {2, 4, 6});
  fill(inst, u"dst", {9});
  // A copy replaces a log file of the target's name.
  ASSERT_EQ(DB_log_copy(inst, u"src", u"dst"), 0);
  EXPECT_EQ(ids(inst, u"dst"), (std::vector<int64_t>{2, 4, 6}));
  DB_LOGFILE_INFO r = record(u"src");
  int32_t fd = 0;
  ASSERT_EQ(DB_log_open(inst, &r, 2, &fd), 0);
  int64_t n = 0;
  EXPECT_EQ(DB_log_copy(inst, u"src", u"other"), -253);
  EXPECT_EQ(DB_log_sort(inst, u"src", &n), -253);
  ASSERT_EQ(DB_log_close(inst, fd), 0);
  ASSERT_EQ(DB_log_sort(inst, u"src", &n), 0);
  EXPECT_EQ(n, 3);

  DB_LOGFILE_INFO* list = nullptr;
  int32_t count = 0;
  auto names = [&] {
    std::set<std::string> out;
    for (int32_t i = 0; i < count; ++i) out.insert(ascii_of(list[i].name));
    std::free(list);
    list = nullptr;
    return out;
  };
  ASSERT_EQ(DB_log_get_by_owner(inst, nullptr, &list, &count), 0);
  EXPECT_EQ(names(), (std::set<std::string>{"editor1.src", "editor1.dst"}));
  ASSERT_EQ(DB_log_get_by_table(inst, u"editor1", u"editor1.parcels", &list, &count), 0);
  EXPECT_EQ(count, 2);
  names();
  EXPECT_EQ(DB_log_get_by_table(inst, nullptr, u"editor1.nowhere", &list, &count), -220);
  EXPECT_EQ(DB_log_get_by_owner(inst, u"x;y", &list, &count), -66);

  ASSERT_EQ(DB_log_get_by_name(inst, u"src", &r), 0);
  DB_LOGFILE_INFO by_id = {};
  ASSERT_EQ(db_log_get_by_data_id(inst, r.data_id, &by_id), 0);
  EXPECT_EQ(by_id.logfile_id, r.logfile_id);
  EXPECT_EQ(db_log_get_by_data_id(inst, -5, &by_id), -43);
}


TEST_F(LogFiles, GrantGivesAnotherUserTheOwnersLogFiles) {
  auto a = started(60);
  DB_INSTANCE* inst = a->get();
  fill(inst, u"shared_sel", {5}, DB_LOG_ROWID | DB_LOG_PERSISTENT);
  ASSERT_EQ(eq("GRANT USAGE ON SCHEMA editor1 TO editor2"), "");
  std::string as_editor2 = db_->name() + " user=editor2 password=" + editor_password();
  const std::string read = "SELECT count(*) FROM editor1.vyr_logfile_data";
  ASSERT_EQ(eq("REVOKE SELECT ON editor1.vyr_logfile_data FROM PUBLIC"), "");
  EXPECT_EQ(admin_exec(read, as_editor2).rfind("ERROR", 0), 0u);
  ASSERT_EQ(DB_log_grant_access(inst, nullptr, u"editor2"), 0);
  EXPECT_EQ(admin_exec(read, as_editor2), "1");
  ASSERT_EQ(DB_log_revoke_access(inst, nullptr, u"editor2"), 0);
  EXPECT_EQ(admin_exec(read, as_editor2).rfind("ERROR", 0), 0u);
  EXPECT_EQ(DB_log_grant_access(inst, u"editor2", u"editor1"), -44);
  EXPECT_EQ(DB_log_grant_access(inst, nullptr, u"editor2; drop table x"), -66);
  EXPECT_EQ(DB_log_grant_access(inst, nullptr, u"public"), -66);
}

// The life of a deleted temporary log file's entry, step by step: its catalogue row
// renamed when a later log file of the session reuses it, dropped when a log file of its
// name goes to the shared table, and shared rows no catalogue row holds purged at the end.
TEST_F(LogFiles, ReusedEntryKeepsItsCatalogueRowUnderTheNewName) {
  // A session table of the schema's own (no temporary table): its log files have rows.
  ASSERT_EQ(q("INSERT INTO vyr.vyr_dbtune (keyword, parameter_name, config_string) VALUES "
              "('LOGFILE_EDITOR1', 'SESSION_TEMP_TABLE', '0')"),
            "");
  auto a = started(61, 0, 1);
  DB_INSTANCE* inst = a->get();
  fill(inst, u"old_sel", {1, 2});
  DB_LOGFILE_INFO r = {};
  ASSERT_EQ(DB_log_get_by_name(inst, u"old_sel", &r), 0);
  ASSERT_EQ(r.flags & (DB_LOG_SESSION | DB_LOG_WHOLE_NAME), DB_LOG_SESSION);
  const std::string id = std::to_string(r.logfile_id), table = ascii_of(r.data_table);
  ASSERT_EQ(DB_log_delete(inst, u"old_sel"), 0);
  EXPECT_EQ(catalogue_rows("logfile_id = " + id), "1") << "kept for the session's next log file";
  fill(inst, u"new_sel", {5});
  DB_LOGFILE_INFO again = {};
  ASSERT_EQ(DB_log_get_by_name(inst, u"new_sel", &again), 0);
  EXPECT_EQ(again.logfile_id, r.logfile_id);
  EXPECT_EQ(ascii_of(again.data_table), table);
  EXPECT_EQ(catalogue_rows("logfile_id = " + id + " AND logfile_name = 'new_sel'"), "1");
  EXPECT_EQ(catalogue_rows("logfile_name = 'old_sel'"), "0");
  EXPECT_EQ(DB_log_get_by_name(inst, u"old_sel", &r), -43);
  EXPECT_EQ(ids(inst, u"new_sel"), (std::vector<int64_t>{5}));
  ASSERT_EQ(DB_log_end(inst), 0);
  EXPECT_EQ(catalogue_rows("logfile_id = " + id), "0");
  EXPECT_EQ(q("SELECT count(*) FROM pg_class WHERE relname = '" + table + "'"), "0");
}

TEST_F(LogFiles, ClosedEntryGivesWayToASharedLogFileOfItsName) {
  ASSERT_EQ(q("INSERT INTO vyr.vyr_dbtune (keyword, parameter_name, config_string) VALUES "
              "('LOGFILE_EDITOR1', 'SESSION_TEMP_TABLE', '0')"),
            "");
  auto a = started(62, 0, 1);
  DB_INSTANCE* inst = a->get();
  fill(inst, u"dup_sel", {1, 2});
  DB_LOGFILE_INFO r = {};
  ASSERT_EQ(DB_log_get_by_name(inst, u"dup_sel", &r), 0);
  ASSERT_EQ(r.flags & (DB_LOG_SESSION | DB_LOG_WHOLE_NAME), DB_LOG_SESSION);
  const std::string old_id = std::to_string(r.logfile_id), table = ascii_of(r.data_table);
  ASSERT_EQ(DB_log_delete(inst, u"dup_sel"), 0);
  EXPECT_EQ(catalogue_rows("logfile_id = " + old_id), "1") << "kept with the closed entry";
  // The same name, persistent: the closed entry's row and rows go, one row stays.
  fill(inst, u"dup_sel", {7}, DB_LOG_ROWID | DB_LOG_PERSISTENT);
  EXPECT_EQ(catalogue_rows("logfile_name = 'dup_sel'"), "1");
  EXPECT_EQ(catalogue_rows("logfile_id = " + old_id), "0");
  EXPECT_EQ(eq("SELECT count(*) FROM editor1." + table), "0");
  DB_LOGFILE_INFO kept = {};
  ASSERT_EQ(DB_log_get_by_name(inst, u"dup_sel", &kept), 0);
  EXPECT_EQ(kept.flags & (DB_LOG_PERSISTENT | DB_LOG_SESSION), DB_LOG_PERSISTENT);
  EXPECT_EQ(ascii_of(kept.data_table), "vyr_logfile_data");
  EXPECT_EQ(ids(inst, u"dup_sel"), (std::vector<int64_t>{7}));
  // The entry left the list: the next temporary log file gets a row of its own.
  fill(inst, u"after_sel", {3});
  DB_LOGFILE_INFO after = {};
  ASSERT_EQ(DB_log_get_by_name(inst, u"after_sel", &after), 0);
  EXPECT_NE(after.logfile_id, r.logfile_id);
  EXPECT_EQ(ids(inst, u"after_sel"), (std::vector<int64_t>{3}));
  ASSERT_EQ(DB_log_end(inst), 0);
  EXPECT_EQ(q("SELECT count(*) FROM pg_class WHERE relname = '" + table + "'"), "0");
  auto b = started(63);
  EXPECT_EQ(ids(b->get(), u"dup_sel"), (std::vector<int64_t>{7}));
}

TEST_F(LogFiles, SharedRowsWithoutACatalogueRowArePurgedAtTheEnd) {
  auto a = started(64);
  DB_INSTANCE* inst = a->get();
  fill(inst, u"gone_sel", {1, 2, 3}, DB_LOG_ROWID | DB_LOG_PERSISTENT);
  fill(inst, u"kept_sel", {4}, DB_LOG_ROWID | DB_LOG_PERSISTENT);
  DB_LOGFILE_INFO r = {};
  ASSERT_EQ(DB_log_get_by_name(inst, u"gone_sel", &r), 0);
  const std::string rows = "SELECT count(*) FROM editor1.vyr_logfile_data WHERE logfile_data_id = " +
                           std::to_string(r.data_id);
  ASSERT_EQ(DB_log_delete(inst, u"gone_sel"), 0);
  EXPECT_EQ(eq(rows), "3") << "a delete leaves the shared rows";
  // Rows of a data id no catalogue row ever held go too.
  ASSERT_EQ(eq("INSERT INTO editor1.vyr_logfile_data (logfile_data_id, vyr_row_id) VALUES (2000000, 9)"), "");
  ASSERT_EQ(DB_log_end(inst), 0);
  EXPECT_EQ(eq(rows), "0");
  EXPECT_EQ(eq("SELECT string_agg(vyr_row_id::text, ',') FROM editor1.vyr_logfile_data"), "4");
}

}  // namespace
