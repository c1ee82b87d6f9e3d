// Connection services on the test-bed server: isolation levels, the read-only flag, the
// autocommit interval, process termination and proxy sessions, each checked from a
// second connection where the effect reaches other sessions.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "engine_db.h"
#include "instance/pg_sm_store.h"
#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "instance/pg_install.h"
#include "shared_state/pg_pinfo.h"
#include "statement/pg_session.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/backend_api.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The test bed's superuser over its local socket, for roles the tests need (a role is
// cluster-wide, so each run names its own and drops it).
std::string su_exec(const std::string& sql) {
  return pq_exec("host=" + env("VYR_PG_SOCKET_DIR") + " port=" + env("PGPORT") + " user=postgres dbname=postgres", sql);
}

// The first value of a query on the instance's primary connection.
std::string ask(DB_INSTANCE* inst, const char16_t* sql) {
  DBCursor cur;
  if (cur.executeImmediate(inst, nullptr, sql) != 0) return "<failed>";
  char v[256] = {};
  int ind = 0;
  cur.getString(1, &ind, v, sizeof v);
  return v;
}

struct Closer {
  void operator()(DB_INSTANCE* inst) const { DB_instance_close(inst); }
};
using Instance = std::unique_ptr<DB_INSTANCE, Closer>;

class Connection : public EngineDbTest<1> {
 protected:
  // A full open of the test's database, as the server makes it.
  Instance open(const std::string& user = "", const std::string& password = "", int* rc_out = nullptr) {
    dbname_ = from_utf8(db_->name());
    std::u16string server = from_utf8("127.0.0.1," + env("PGPORT"));
    DB_INSTANCE_HOOKS hooks;
    std::memset(&hooks, 0, sizeof hooks);
    hooks.default_database = dbname_.c_str();
    std::memcpy(hooks.server_part, server.c_str(), (server.size() + 1) * sizeof(VYRWCHAR));
    std::u16string u = from_utf8(user.empty() ? env("PGUSER") : user);
    std::u16string p = from_utf8(password.empty() ? env("PGPASSWORD") : password);
    DB_INSTANCE* inst = nullptr;
    int rc = DB_instance_open("pg", u"vyr", u"null=database", u.c_str(), p.c_str(), &hooks, 0, &inst, nullptr);
    // As the server does: the configuration read and kept with the instance.
    if (rc == 0) rc = DB_server_config_read(inst, 0, &config_);
    if (rc == 0) rc = DB_instance_init(inst, &config_);
    if (rc_out) *rc_out = rc;
    else EXPECT_EQ(rc, 0) << "open as " << user;
    return Instance(inst);
  }
  // A process row for the instance under a new connection id, as the server adds it.
  int32_t register_process(DB_INSTANCE* inst) {
    int32_t id = db_shared_state_store().vyr_id_get(inst);
    EXPECT_GT(id, 0);
    inst->vyr_id = id;
    EXPECT_EQ(db_shared_state_store().pinfo_insert(inst, id, 4000 + id, 0, "Linux", "localhost", 0), 0);
    return id;
  }
  std::string count_rows(const std::string& where) {
    return q("select count(*) from vyr.vyr_process_information where " + where);
  }

  std::u16string dbname_;
  DB_SERVER_CONFIG config_;
};

// ---- isolation levels ----

TEST_F(Connection, IsolationLevelsAllowedSetAndInForceFromTheNextTransaction) {
  Instance a = open();
  ASSERT_TRUE(a);
  struct Case {
    int32_t level, allowed;
    const char* shown;  // what the server reports inside the next transaction
  } cases[] = {{0, 0, nullptr}, {1, 1, "read committed"}, {2, 1, "read uncommitted"},
               {3, 1, "repeatable read"}, {4, 0, nullptr}, {-1, 0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    int32_t allowed = -1;
    ASSERT_EQ(DB_instance_is_isolation_allowed(a.get(), c.level, &allowed), 0);
    EXPECT_EQ(allowed, c.allowed);
    if (!c.allowed) {
      EXPECT_EQ(DB_instance_set_isolation_level(a.get(), c.level), -210);
      continue;
    }
    ASSERT_EQ(DB_instance_set_isolation_level(a.get(), c.level), 0);
    ASSERT_EQ(DB_trans_user_start(a.get()), 0);
    EXPECT_EQ(ask(a.get(), u"SHOW transaction_isolation"), c.shown);
    int32_t level = 0;
    ASSERT_EQ(DB_instance_get_current_isolation_level(a.get(), &level), 0);
    EXPECT_EQ(level, c.level);
    ASSERT_EQ(DB_trans_user_rollback(a.get()), 0);
    // A refused level leaves the one in force.
    EXPECT_EQ(DB_instance_set_isolation_level(a.get(), 7), -210);
    EXPECT_EQ(ask(a.get(), u"SHOW transaction_isolation"), c.shown) << "after a rollback";
  }
}

TEST_F(Connection, SnapshotLevelKeepsItsViewUntilTheTransactionEnds) {
  ASSERT_EQ(q("create table public.snap (n integer); insert into public.snap values (1)"), "");
  Instance a = open();
  ASSERT_TRUE(a);
  ASSERT_EQ(DB_instance_set_isolation_level(a.get(), 3), 0);
  ASSERT_EQ(DB_trans_user_start(a.get()), 0);
  EXPECT_EQ(ask(a.get(), u"select count(*) from public.snap"), "1");
  ASSERT_EQ(q("insert into public.snap values (2)"), "");
  EXPECT_EQ(ask(a.get(), u"select count(*) from public.snap"), "1") << "a snapshot sees no later commit";
  ASSERT_EQ(DB_trans_user_commit(a.get()), 0);
  EXPECT_EQ(ask(a.get(), u"select count(*) from public.snap"), "2");

  ASSERT_EQ(DB_instance_set_isolation_level(a.get(), 1), 0);
  ASSERT_EQ(DB_trans_user_start(a.get()), 0);
  EXPECT_EQ(ask(a.get(), u"select count(*) from public.snap"), "2");
  ASSERT_EQ(q("insert into public.snap values (3)"), "");
  EXPECT_EQ(ask(a.get(), u"select count(*) from public.snap"), "3") << "read committed sees the commit";
  ASSERT_EQ(DB_trans_user_commit(a.get()), 0);
}

// ---- read-only sessions and the autocommit interval ----

TEST_F(Connection, ReadOnlyDatabaseIsReportedReadOnly) {
  Instance rw = open();
  ASSERT_TRUE(rw);
  EXPECT_EQ(DB_instance_is_read_only(rw.get()), 0);
  rw.reset();
  ASSERT_EQ(q("alter database " + db_->name() + " set default_transaction_read_only = on"), "");
  Instance ro = open();
  ASSERT_TRUE(ro);
  EXPECT_EQ(DB_instance_is_read_only(ro.get()), 1);
  EXPECT_NE(DB_instance_is_read_only(nullptr), 1);
}

TEST_F(Connection, AutocommitIntervalCommitsEveryNthRowOfAUserTransaction) {
  ASSERT_EQ(q("create table public.ac (n integer)"), "");
  Instance a = open();
  ASSERT_TRUE(a);
  ASSERT_EQ(DB_trans_set_autocommit(a.get(), 2), 0);
  int32_t interval = 0;
  ASSERT_EQ(DB_trans_get_autocommit(a.get(), &interval), 0);
  EXPECT_EQ(interval, 2);
  ASSERT_EQ(DB_trans_user_start(a.get()), 0);
  const char* seen[] = {"0", "2", "2", "4"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(db_execute_direct_primary(a.get(), u"insert into public.ac values (1)", 0, 2), 0);
    ASSERT_EQ(DB_trans_auto_commit_control(a.get()), 0);
    EXPECT_EQ(q("select count(*) from public.ac"), seen[i]) << "after row " << i + 1;
  }
  ASSERT_EQ(DB_trans_user_rollback(a.get()), 0);

  // The flush of a stream counts as one row too.
  DB_STREAM* s = nullptr;
  DB_STREAM_CALLER caller = {u"vyr", "1_1"};
  DB_STREAM_OPTIONS options = {};
  ASSERT_EQ(DB_stream_init(&s, a.get(), &caller, &options), 0);
  ASSERT_EQ(DB_trans_set_autocommit(a.get(), 1), 0);
  ASSERT_EQ(DB_trans_user_start(a.get()), 0);
  ASSERT_EQ(db_execute_direct_primary(a.get(), u"insert into public.ac values (5)", 0, 2), 0);
  ASSERT_EQ(DB_stream_flush_buffered_inserts(s), 0);
  EXPECT_EQ(q("select count(*) from public.ac where n = 5"), "1");
  ASSERT_EQ(DB_trans_user_commit(a.get()), 0);
  DB_stream_free(s);
  std::free(s);
}

// ---- process termination ----

TEST_F(Connection, TerminateNeedsTheRightAndThenEndsTheSessionAndItsRows) {
  Instance target = open();
  ASSERT_TRUE(target);
  int32_t id = register_process(target.get());
  std::string backend = std::to_string(PQbackendPID(target->primary));
  std::string alive = "select count(*) from pg_stat_activity where pid = " + backend;
  ASSERT_EQ(q(alive), "1");

  int32_t rights = -1;
  ASSERT_EQ(DB_connection_user_has_terminate_priv(target.get(), nullptr, &rights), 0);
  EXPECT_EQ(rights, 0) << "the admin role is no superuser";
  ASSERT_EQ(DB_connection_user_has_terminate_priv(target.get(), u"POSTGRES", &rights), 0);
  EXPECT_EQ(rights, 2) << "a superuser named in capitals";

  // Another role may not end the admin's backends: nothing is ended, nothing removed.
  int rc = 0;
  Instance editor = open("editor1", editor_password(), &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(DB_connection_terminate_process(editor.get(), id, 0), -25);
  EXPECT_EQ(q(alive), "1");
  EXPECT_EQ(count_rows("vyr_id = " + std::to_string(id)), "1");

  // The same role may: both connections of the target end and its row goes.
  Instance admin = open();
  ASSERT_TRUE(admin);
  ASSERT_EQ(DB_connection_terminate_process(admin.get(), id, 0), 0);
  std::string gone;
  for (int i = 0; i < 100 && gone != "0"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gone = q("select count(*) from pg_stat_activity where application_name = "
             "(select application_name from pg_stat_activity where pid = " + backend + ") or pid = " + backend);
  }
  EXPECT_EQ(gone, "0");
  EXPECT_EQ(count_rows("vyr_id = " + std::to_string(id)), "0");
  EXPECT_EQ(ask(admin.get(), u"select 1"), "1") << "the caller lives on";
}

// ---- proxy sessions ----

class Proxy : public Connection {
 protected:
  void SetUp() override {
    Connection::SetUp();
    std::string n = std::to_string(getpid());
    member_ = "vyrproxy_" + n;
    super_ = "vyrsuper_" + n;
    ASSERT_EQ(su_exec("create role " + member_ + " nologin; grant " + member_ + " to vyr; create role " + super_ +
                      " superuser nologin; grant " + super_ + " to vyr"),
              "");
  }
  void TearDown() override {
    su_exec("drop role if exists " + member_ + "; drop role if exists " + super_);
    Connection::TearDown();
  }
  int switch_to(DB_INSTANCE* inst, const std::string& name) {
    std::u16string w = from_utf8(name);
    return DB_connection_switch_to_proxy_session(inst, w.c_str(), u"", 0, nullptr, nullptr);
  }
  std::string member_, super_;
};

TEST_F(Proxy, OnlyRolesTheConnectedRoleBelongsToAndNoSuperuser) {
  Instance a = open();
  ASSERT_TRUE(a);
  struct Case {
    std::string name;
    int rc;
  } cases[] = {{"editor2", -25},                 // not a member
               {super_, -25},                    // a member, but a superuser
               {"nobody_here", -25},             // no such role
               {"x; reset role", -66},           // not a name
               {"\"x\"\"; reset role\"", -25},  // quoted: a (missing) role name, nothing more
               {"", -66}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(switch_to(a.get(), c.name), c.rc);
    EXPECT_EQ(ask(a.get(), u"select current_user"), "vyr");
  }
  EXPECT_EQ(DB_connection_restore_primary_session(a.get()), 0) << "nothing to restore";
}

TEST_F(Proxy, SwitchWorksAsTheRoleUntilRestoredAndSurvivesARollback) {
  Instance a = open();
  ASSERT_TRUE(a);
  register_process(a.get());
  ASSERT_EQ(switch_to(a.get(), member_), 0);
  EXPECT_EQ(ask(a.get(), u"select current_user"), member_);
  VYRWCHAR user[PG_USER_LEN] = {};
  ASSERT_EQ(DB_instance_get_current_user(a.get(), user), 0);
  EXPECT_EQ(ascii_of(user), member_);
  ASSERT_NE(a->proxy, nullptr);
  int32_t proxy_id = a->proxy->connection_id;
  EXPECT_GT(proxy_id, 0);
  EXPECT_NE(proxy_id, a->vyr_id);
  EXPECT_EQ(count_rows("vyr_id = " + std::to_string(proxy_id)), "1") << "the proxy's process row";

  // A switch made inside a user transaction that is rolled back stays in force.
  ASSERT_EQ(DB_connection_restore_primary_session(a.get()), 0);
  ASSERT_EQ(DB_trans_user_start(a.get()), 0);
  ASSERT_EQ(switch_to(a.get(), member_), 0);
  ASSERT_EQ(DB_trans_user_rollback(a.get()), 0);
  EXPECT_EQ(ask(a.get(), u"select current_user"), member_);
  EXPECT_EQ(a->proxy->connection_id, proxy_id) << "the role keeps its connection id";

  ASSERT_EQ(DB_connection_restore_primary_session(a.get()), 0);
  EXPECT_EQ(ask(a.get(), u"select current_user"), "vyr");
  ASSERT_EQ(DB_instance_get_current_user(a.get(), user), 0);
  EXPECT_EQ(ascii_of(user), "vyr");
  EXPECT_EQ(count_rows("vyr_id = " + std::to_string(proxy_id)), "0");
  // Restored inside a transaction that is rolled back: still the connected role.
  ASSERT_EQ(switch_to(a.get(), member_), 0);
  ASSERT_EQ(DB_trans_user_commit(a.get()), 0);
  ASSERT_EQ(DB_trans_user_start(a.get()), 0);
  ASSERT_EQ(DB_connection_restore_primary_session(a.get()), 0);
  ASSERT_EQ(DB_trans_user_rollback(a.get()), 0);
  EXPECT_EQ(ask(a.get(), u"select current_user"), "vyr");
}

// The server keeps its proxy mark after the way back, so a second start of a user
// transaction reaches the back-end: it must neither commit nor drop the open work.
TEST_F(Proxy, SecondStartAfterTheWayBackKeepsTheOpenTransaction) {
  ASSERT_EQ(q("create table public.kept (n integer)"), "");
  Instance a = open();
  ASSERT_TRUE(a);
  ASSERT_EQ(switch_to(a.get(), member_), 0);
  ASSERT_EQ(DB_connection_restore_primary_session(a.get()), 0);
  ASSERT_EQ(DB_trans_user_start(a.get()), 0);
  EXPECT_EQ(ask(a.get(), u"insert into public.kept values (1) returning n"), "1");
  ASSERT_EQ(DB_trans_user_start(a.get()), 0);
  EXPECT_EQ(q("select count(*) from public.kept"), "0") << "nothing committed by the second start";
  EXPECT_EQ(ask(a.get(), u"select count(*) from public.kept"), "1") << "the open work is still there";
  ASSERT_EQ(DB_trans_user_rollback(a.get()), 0);
  EXPECT_EQ(ask(a.get(), u"select count(*) from public.kept"), "0");
  EXPECT_EQ(ask(a.get(), u"select current_user"), "vyr");
}

// ---- shape-attribute expressions ----

TEST_F(Connection, ShapeAttributeIdsOutsideTheFourteenSlotsAreRefused) {
  Instance a = open();
  ASSERT_TRUE(a);
  for (int32_t attribute : {-1, 14, 1000}) {
    VYRWCHAR out[DB_TEXT_OUT_LEN] = {u'x'};
    EXPECT_EQ(DB_dbms_shape_attr_name_resolve(a.get(), u"parcels", u"shape", attribute, out), -66) << attribute;
    EXPECT_EQ(out[0], 0);
  }
}

// ---- upgrade questions ----

TEST_F(Connection, UpgradeableUntilTheReleaseIsStamped) {
  Instance a = open();
  ASSERT_TRUE(a);
  int32_t answer = -1;
  ASSERT_EQ(DB_connection_is_instance_upgradeable(a.get(), &answer), 0);
  EXPECT_EQ(answer, 1) << "every group but the release stamp";
  size_t n = 0;
  const PgFunctionGroup* groups = db_function_groups(&n);
  ASSERT_EQ(db_install_function_groups(a.get(), &groups[n - 1], 1), 0);
  ASSERT_EQ(DB_connection_is_instance_upgradeable(a.get(), &answer), 0);
  EXPECT_EQ(answer, 0);
  ASSERT_EQ(DB_connection_is_kwx_util_upgradeable(a.get(), &answer), 0);
  EXPECT_EQ(answer, 0);
}

}  // namespace
