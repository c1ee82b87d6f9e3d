// Sessions against the PostgreSQL test bed: connect refusals, transactions on the two
// connections, savepoints, lost transactions and connections, DBMS services.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "catalog/pg_instance_query.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "statement/pg_session.h"
#include "pg_testbed.h"
#include "round_trips.h"
#include "statement/pg_trans.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

std::u16string w(const std::string& s) { return std::u16string(s.begin(), s.end()); }

struct ExecLog {
  std::vector<std::string> texts;
  static void observe(void* ctx, PGconn*, const char* sql) { static_cast<ExecLog*>(ctx)->texts.push_back(sql); }
};

// Each test works on its own table in the connecting user's schema.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("IGNORE_SAVE_POINT");
    table = "pgs_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : table) c = char(std::tolower((unsigned char)c));
    outside_query("DROP TABLE IF EXISTS " + table);
    outside_query("CREATE TABLE " + table + " (id int primary key)");
  }
  void TearDown() override { outside_query("DROP TABLE IF EXISTS " + table); }

  int insert(DB_INSTANCE* inst, int id) {
    return db_execute_direct_primary(inst, w("INSERT INTO " + table + " VALUES (" + std::to_string(id) + ")").c_str(), 0, 2);
  }
  std::string visible_count() { return outside_query("SELECT count(*) FROM " + table); }

  std::string table;
};

TEST(Connect, RefusalsAndCredentials) {
  ASSERT_TRUE(testbed_configured()) << "PG* variables of the test bed are not set";
  const char16_t* secret = u"not-the-password-42";
  {
    InstancePtr inst = new_instance();
    inst->common.xerr.code = -777;  // a refused login leaves the extended error alone
    ::testing::internal::CaptureStderr();
    DB_PG_ERROR e = PCC_connect(inst.get(), nullptr, nullptr, secret, nullptr);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(e.code, -9) << e.message;
    EXPECT_EQ(inst->common.xerr.code, -777);
    EXPECT_EQ(err.find("not-the-password-42"), std::string::npos);
    EXPECT_EQ(std::string(e.message).find("not-the-password-42"), std::string::npos);
  }
  {
    InstancePtr inst = new_instance();
    DB_PG_ERROR e = PCC_connect(inst.get(), nullptr, nullptr, nullptr, u"no_such_database_here");
    EXPECT_EQ(e.code, -162) << e.message;
  }
  const struct {
    const char16_t* db;
    int32_t code;
  } names[] = {{u"MyDb", -568}, {u"MYDB", -569}};
  for (const auto& n : names) {
    InstancePtr inst = new_instance();
    DB_PG_ERROR e = PCC_connect(inst.get(), nullptr, nullptr, nullptr, n.db);
    EXPECT_EQ(e.code, n.code);
    EXPECT_EQ(inst->primary, nullptr);  // refused before any connection
    EXPECT_EQ(inst->common.xerr.code, n.code);
  }
}

// A server on a loopback port that refuses every login with one error (SQL state and
// message) and counts the connections made to it and the logins it refused. Each
// connection is served on its own, as PostgreSQL serves them.
//
// Given a real server's port it stands in front of one instead, as a server does at its
// start or under its start-up timeout:
// - `starting`: the logins of the connections accepted before its first refusal are
//   refused (their processes were started then); the first waits for a second
//   connection, so one made beside it counts among them;
// - `silent_ms`: a connection that sends nothing that long is closed;
// - `delay_ms`: what is passed on waits that long first (a slow login).
struct PassOn {
  int port = 0;
  bool starting = false;
  int silent_ms = 0, delay_ms = 0;
};

class RefusingServer {
 public:
  RefusingServer(std::string state, std::string message, PassOn pass = {})
      : state_(std::move(state)), message_(std::move(message)), pass_(pass) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RefusingServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (std::thread& t : served_) t.join();
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }
  int logins() const { return logins_; }
  int connections() const { return connections_; }

 private:
  static bool read_packet(int c, uint32_t* code) {
    unsigned char head[8];
    if (recv(c, head, 8, MSG_WAITALL) != 8) return false;
    const uint32_t len = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
    *code = uint32_t(head[4]) << 24 | uint32_t(head[5]) << 16 | uint32_t(head[6]) << 8 | head[7];
    std::vector<char> rest(len > 8 ? len - 8 : 0);
    return rest.empty() || recv(c, rest.data(), rest.size(), MSG_WAITALL) == ssize_t(rest.size());
  }
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      ++connections_;
      const bool starting = refusals_ == 0;
      served_.emplace_back([this, c, starting] { handle(c, starting); });
    }
  }
  void handle(int c, bool starting) {
    if (!pass_.port || (pass_.starting && starting)) return refuse(c);
    pollfd p{c, POLLIN, 0};
    if (pass_.silent_ms && poll(&p, 1, pass_.silent_ms) == 0) return void(close(c));
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(pass_.port));
    if (s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      usleep(useconds_t(pass_.delay_ms) * 1000);
      char buf[8192];
      for (bool open = true; open && !stop_;) {
        pollfd both[2] = {{c, POLLIN, 0}, {s, POLLIN, 0}};
        if (poll(both, 2, 50) <= 0) continue;
        for (int i = 0; i < 2 && open; ++i) {
          if (!both[i].revents) continue;
          const ssize_t n = recv(both[i].fd, buf, sizeof buf, 0);
          open = n > 0 && send(both[1 - i].fd, buf, size_t(n), MSG_NOSIGNAL) == n;
        }
      }
    }
    if (s >= 0) close(s);
    close(c);
  }
  void refuse(int c) {
    {
      uint32_t code = 0;
      // Encryption requests (SSL, GSS) are declined; the start-up packet is a login. A
      // connection closed before it is none.
      bool got = false;
      while ((got = read_packet(c, &code)) && (code == 80877103 || code == 80877104)) send(c, "N", 1, MSG_NOSIGNAL);
      if (got && code != 80877103 && code != 80877104) {
        ++logins_;
        for (int i = 0; pass_.starting && refusals_ == 0 && connections_ < 2 && i < 200; ++i) usleep(10000);
        ++refusals_;  // before the answer: a connection made after it is let in
        std::string fields = "SFATAL";
        fields += '\0';
        fields += "VFATAL";
        fields += '\0';
        fields += "C" + state_ + '\0' + "M" + message_ + '\0' + '\0';
        const uint32_t len = uint32_t(fields.size() + 4);
        std::string msg = "E";
        for (int shift : {24, 16, 8, 0}) msg += char((len >> shift) & 0xFF);
        msg += fields;
        send(c, msg.data(), msg.size(), MSG_NOSIGNAL);
      }
      close(c);
    }
  }
  std::string state_, message_;
  PassOn pass_;
  int fd_ = -1, port_ = 0;
  std::atomic<int> logins_{0}, connections_{0}, refusals_{0};
  std::vector<std::thread> served_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A refused password is tried once: a second login with it could trip a lock-out policy.
// Other refusals get one more attempt.
TEST(Connect, ARefusedPasswordIsTriedOnce) {
  const struct {
    const char* state;
    const char* message;
    int logins;
    int32_t code;  // 0: any failure
  } cases[] = {
      {"28P01", "password authentication failed for user \"vyr\"", 1, -9},
      {"57P03", "the database system is starting up", 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    RefusingServer server(c.state, c.message);
    ASSERT_GT(server.port(), 0);
    const std::u16string address = w("127.0.0.1," + std::to_string(server.port()));
    InstancePtr inst = new_instance();
    ::testing::internal::CaptureStderr();
    DB_PG_ERROR e = PCC_connect(inst.get(), address.c_str(), u"vyr", u"not-the-password", u"vyrtest");
    ::testing::internal::GetCapturedStderr();
    if (c.code != 0) {
      EXPECT_EQ(e.code, c.code) << e.message;
    } else {
      EXPECT_LT(e.code, 0) << e.message;
    }
    EXPECT_EQ(server.logins(), c.logins);
  }
}

// The secondary's socket is connected while the primary logs in, so the server starts
// its process meanwhile; nothing of its login goes before the primary was let in. On a
// refused password the server sees both connections and one login. With a connect
// timeout configured the secondary is made whole after the primary, as libpq times it.
TEST(Connect, TheSecondarysSocketIsConnectedBesideThePrimarysLogin) {
  const struct {
    const char* timeout;
    int connections;
  } cases[] = {{nullptr, 2}, {"5", 1}};
  // The variable is put back however the test ends: the programs' other tests read it.
  struct Restore {
    const char* was = std::getenv("PGCONNECT_TIMEOUT");
    const std::string kept = was ? was : "";
    ~Restore() {
      if (was) setenv("PGCONNECT_TIMEOUT", kept.c_str(), 1);
      else unsetenv("PGCONNECT_TIMEOUT");
    }
  } restore;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeout ? c.timeout : "no timeout");
    if (c.timeout) setenv("PGCONNECT_TIMEOUT", c.timeout, 1);
    else unsetenv("PGCONNECT_TIMEOUT");
    {
      RefusingServer server("28P01", "password authentication failed for user \"vyr\"");
      ASSERT_GT(server.port(), 0);
      const std::u16string address = w("127.0.0.1," + std::to_string(server.port()));
      InstancePtr inst = new_instance();
      ::testing::internal::CaptureStderr();
      DB_PG_ERROR e = PCC_connect(inst.get(), address.c_str(), u"vyr", u"not-the-password", u"vyrtest", true);
      ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(e.code, -9) << e.message;
      EXPECT_EQ(inst->secondary_login, nullptr);
      EXPECT_EQ(inst->secondary, nullptr);
      for (int i = 0; i < 100 && server.connections() < c.connections; ++i) usleep(10000);
      usleep(100000);  // a stray connection more has time to be counted
      EXPECT_EQ(server.connections(), c.connections);
      EXPECT_EQ(server.logins(), 1);
    }
    // Against the test bed the session opens as before either way.
    InstancePtr inst = new_instance();
    DB_PG_ERROR e = PCC_connect(inst.get(), nullptr, nullptr, nullptr, nullptr, true);
    ASSERT_EQ(e.code, 0) << e.message;
    ASSERT_EQ(db_secondary_login_finish(inst.get()).code, 0);
    ASSERT_NE(inst->secondary, nullptr);
    EXPECT_EQ(PQstatus(inst->secondary), CONNECTION_OK);
    EXPECT_NE(PQbackendPID(inst->primary), PQbackendPID(inst->secondary));
    EXPECT_EQ(PQtransactionStatus(inst->secondary), PQTRANS_INTRANS);
  }
}

// An early socket that cannot take its login gives way to a fresh one: after a primary
// whose first login met a starting server (the early socket's process was started then
// too), and after a primary's login slower than the server's start-up timeout.
TEST(Connect, TheSecondaryLogsInAfreshWhereItsEarlySocketCannot) {
  ASSERT_TRUE(testbed_configured()) << "PG* variables of the test bed are not set";
  const int real = std::atoi(std::getenv("PGPORT"));
  const struct {
    const char* kind;
    PassOn pass;
    int refused;  // logins refused: the early socket's is never sent
  } cases[] = {
      {"a starting server", {real, true, 0, 0}, 1},
      {"a socket closed while the primary logs in", {real, false, 150, 300}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    RefusingServer server("57P03", "the database system is starting up", c.pass);
    ASSERT_GT(server.port(), 0);
    const std::u16string address = w("127.0.0.1," + std::to_string(server.port()));
    InstancePtr inst = new_instance();
    ::testing::internal::CaptureStderr();
    DB_PG_ERROR e = PCC_connect(inst.get(), address.c_str(), nullptr, nullptr, nullptr, true);
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(e.code, 0) << e.message;
    DB_PG_ERROR f = db_secondary_login_finish(inst.get());
    EXPECT_EQ(f.code, 0) << f.message;
    ASSERT_NE(inst->secondary, nullptr);
    EXPECT_EQ(PQstatus(inst->secondary), CONNECTION_OK);
    EXPECT_NE(PQbackendPID(inst->primary), PQbackendPID(inst->secondary));
    EXPECT_EQ(server.logins(), c.refused);
  }
}

TEST(Connect, OpensTwoConfiguredConnections) {
  // Other test programs change the settings of their own scratch databases meanwhile:
  // count only what applies to this database.
  const std::string settings_here =
      "SELECT count(*) FROM pg_db_role_setting WHERE setdatabase IN "
      "(0, (SELECT oid FROM pg_database WHERE datname = current_database()))";
  std::string settings_before = outside_query(settings_here);
  InstancePtr inst = open_session();
  ASSERT_NE(inst, nullptr);
  ASSERT_NE(inst->primary, nullptr);
  ASSERT_NE(inst->secondary, nullptr);
  EXPECT_NE(PQbackendPID(inst->primary), PQbackendPID(inst->secondary));
  EXPECT_EQ(inst->in_trans_primary, 1);
  EXPECT_EQ(inst->in_trans_secondary, 1);
  EXPECT_EQ(PQtransactionStatus(inst->primary), PQTRANS_INTRANS);
  EXPECT_EQ(PQtransactionStatus(inst->secondary), PQTRANS_INTRANS);
  EXPECT_EQ(std::string(PQparameterStatus(inst->primary, "client_encoding")), "UTF8");
  EXPECT_EQ(std::u16string(inst->database), w(std::getenv("PGDATABASE")));
  EXPECT_EQ(inst->integer_datetimes, 1);
  EXPECT_GT(inst->oids.geometry, 0);  // PostGIS is in the test bed
  EXPECT_EQ(inst->postgis_only, inst->oids.st_geometry <= 0 ? 1 : 0);
  // Each spatial type's id as the catalogue has it, 0 for a type not installed.
  const PgTypeOids& o = inst->oids;
  const struct {
    const char* name;
    int64_t oid;
  } types[] = {{"geometry", o.geometry},           {"st_geometry", o.st_geometry},
               {"st_geomcollection", o.st_geomcollection}, {"st_point", o.st_point},
               {"st_multipoint", o.st_multipoint}, {"st_linestring", o.st_linestring},
               {"st_multilinestring", o.st_multilinestring}, {"st_polygon", o.st_polygon},
               {"st_multipolygon", o.st_multipolygon}, {"st_raster", o.st_raster}};
  for (const auto& t : types)
    EXPECT_EQ(outside_query(std::string("SELECT coalesce((SELECT min(oid)::bigint FROM pg_type WHERE typname = '") +
                            t.name + "'), 0)"),
              std::to_string(t.oid))
        << t.name;
  // The open knows the schema PostGIS's geometry type lives in: the first query that
  // names a PostGIS function does not ask for it.
  EXPECT_EQ(db_utf8(inst->postgis_schema),
            outside_query("SELECT n.nspname FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace "
                          "WHERE t.typname = 'geometry'"));
  EXPECT_FALSE(std::u16string(inst->postgis_schema).empty());

  char path[256] = {};
  ASSERT_EQ(db_get_search_path(inst.get(), path, sizeof path), 0);
  EXPECT_NE(std::string(path).find("vyr"), std::string::npos) << path;

  std::string app = outside_query("SELECT application_name FROM pg_stat_activity WHERE pid = " +
                                  std::to_string(PQbackendPID(inst->primary)));
  EXPECT_EQ(app.rfind("Wendal(sv=" + std::to_string(getpid()) + ";sn={", 0), 0u) << app;
  // The connect changed nothing database-wide.
  EXPECT_EQ(outside_query(settings_here), settings_before);
}

// The secondary's login made beside the primary's open: the primary works while it runs,
// and once finished the secondary is the same as one made after the primary; a session
// that ends before the finish leaves no connection behind.
TEST(Connect, ASecondaryLoginBesideThePrimaryEndsAsOneMadeAfterIt) {
  InstancePtr made_after = open_session();  // the process's database exists
  ASSERT_NE(made_after, nullptr);
  for (int variant : {0, 1, 2}) {
    const bool finish = variant != 2, types_on_primary = variant == 1;
    SCOPED_TRACE(variant == 0 ? "finished" : variant == 1 ? "type ids read on the primary, finished"
                                                          : "ended before the finish");
    InstancePtr inst = new_instance();
    DB_PG_ERROR e = PCC_connect(inst.get(), nullptr, nullptr, nullptr, nullptr, true);
    ASSERT_EQ(e.code, 0) << e.message;
    ASSERT_NE(inst->primary, nullptr);
    const std::string app = outside_query("SELECT application_name FROM pg_stat_activity WHERE pid = " +
                                          std::to_string(PQbackendPID(inst->primary)));
    ASSERT_FALSE(app.empty());
    int64_t one = 0;
    ASSERT_EQ(db_select_int64(inst.get(), u"SELECT 1", &one), 0);
    EXPECT_EQ(one, 1);
    if (!finish) {
      db_pg_disconnect(inst.get());
      EXPECT_EQ(inst->primary, nullptr);
      EXPECT_EQ(inst->secondary, nullptr);
      EXPECT_EQ(outside_query("SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + app + "'"), "0");
      continue;
    }
    if (types_on_primary) {
      // While the secondary logs in the type ids come from the primary, the same as a
      // session's made after it; the finish keeps them.
      e = db_type_oids_while_secondary_logs_in(inst.get());
      ASSERT_EQ(e.code, 0) << e.message;
      EXPECT_EQ(inst->oids.geometry, made_after->oids.geometry);
      EXPECT_EQ(std::u16string(inst->postgis_schema), std::u16string(made_after->postgis_schema));
      EXPECT_EQ(PQtransactionStatus(inst->primary), PQTRANS_INTRANS);
    }
    e = db_secondary_login_finish(inst.get());
    ASSERT_EQ(e.code, 0) << e.message;
    ASSERT_NE(inst->secondary, nullptr);
    EXPECT_EQ(inst->oids.geometry, made_after->oids.geometry);
    EXPECT_EQ(inst->oids.st_raster, made_after->oids.st_raster);
    EXPECT_EQ(std::u16string(inst->postgis_schema), std::u16string(made_after->postgis_schema));
    EXPECT_FALSE(std::u16string(inst->postgis_schema).empty());
    EXPECT_NE(PQbackendPID(inst->primary), PQbackendPID(inst->secondary));
    EXPECT_EQ(outside_query("SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + app + "'"), "2");
    EXPECT_EQ(inst->in_trans_secondary, 1);
    EXPECT_EQ(PQtransactionStatus(inst->secondary), PQTRANS_INTRANS);
    EXPECT_EQ(std::string(PQparameterStatus(inst->secondary, "client_encoding")), "UTF8");
    EXPECT_GT(inst->oids.geometry, 0);
    EXPECT_EQ(inst->postgis_only, inst->oids.st_geometry <= 0 ? 1 : 0);
    // Both connections took the session's search path.
    for (PGconn* c : {inst->primary, inst->secondary}) {
      PGresult* r = PQexec(c, "SHOW search_path");
      ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
      EXPECT_NE(std::string(PQgetvalue(r, 0, 0)).find("vyr"), std::string::npos) << PQgetvalue(r, 0, 0);
      PQclear(r);
    }
    // A second finish has nothing to do.
    EXPECT_EQ(db_secondary_login_finish(inst.get()).code, 0);
  }
}

// The primary's session settings come with its login: no statement sets them, unless the
// environment names a fraction of its own. The secondary keeps the server's fraction.
TEST(Connect, ThePrimarysSettingsComeWithItsLogin) {
  InstancePtr made_after = open_session();  // the process's database exists
  ASSERT_NE(made_after, nullptr);
  const std::string server_fraction = outside_query("SHOW cursor_tuple_fraction");
  const struct {
    const char* env;  // CURSOR_TUPLE_FRACTION, nullptr: unset
    const char* fraction;
    size_t statements;  // SET statements sent on the primary
  } cases[] = {{nullptr, "1", 0}, {"0.25", "0.25", 2}, {"a quarter", "1", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env ? c.env : "unset");
    if (c.env) setenv("CURSOR_TUPLE_FRACTION", c.env, 1);
    else unsetenv("CURSOR_TUPLE_FRACTION");
    for (bool beside : {false, true}) {
      SCOPED_TRACE(beside ? "secondary beside" : "secondary after");
      InstancePtr inst = new_instance();
      ExecLog log;
      inst->exec_observer = &ExecLog::observe;
      inst->exec_observer_ctx = &log;
      DB_PG_ERROR e = PCC_connect(inst.get(), nullptr, nullptr, nullptr, nullptr, beside);
      ASSERT_EQ(e.code, 0) << e.message;
      ASSERT_EQ(db_secondary_login_finish(inst.get()).code, 0);
      inst->exec_observer = nullptr;
      size_t sets = 0;
      for (const std::string& t : log.texts) sets += t.find("standard_conforming_strings") != std::string::npos ||
                                                     t.find("cursor_tuple_fraction") != std::string::npos;
      EXPECT_EQ(sets, c.statements);
      auto show = [](PGconn* conn, const char* name) {
        PGresult* r = PQexec(conn, (std::string("SHOW ") + name).c_str());
        std::string v = PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : "?";
        PQclear(r);
        return v;
      };
      EXPECT_EQ(show(inst->primary, "standard_conforming_strings"), "on");
      EXPECT_EQ(std::string(PQparameterStatus(inst->primary, "standard_conforming_strings")), "on");
      EXPECT_EQ(show(inst->primary, "cursor_tuple_fraction"), c.fraction);
      EXPECT_EQ(show(inst->secondary, "cursor_tuple_fraction"), server_fraction);
      EXPECT_EQ(show(inst->secondary, "client_min_messages"), "warning");
      EXPECT_EQ(PQtransactionStatus(inst->primary), PQTRANS_INTRANS);
    }
  }
  unsetenv("CURSOR_TUPLE_FRACTION");
}

// Each connection's search path is set by one plain statement before its transaction
// begins: nothing is prepared for it, so no DEALLOCATE goes on its own round trip. The
// path is the server's with the engine's schema after it, on both connections, and a
// path given later (here with a quote in a name) reaches both as given.
TEST(Connect, EachConnectionsPathIsSetByOneStatement) {
  InstancePtr made_after = open_session();  // the process's database exists
  ASSERT_NE(made_after, nullptr);
  const std::string server_path = outside_query("SHOW search_path");
  struct Sent {
    std::string text;
    bool in_transaction;
  };
  struct Log {
    std::vector<Sent> sent;
    static void observe(void* ctx, PGconn* c, const char* sql) {
      static_cast<Log*>(ctx)->sent.push_back({sql, PQtransactionStatus(c) != PQTRANS_IDLE});
    }
  };
  auto path_of = [](PGconn* conn) {
    PGresult* r = PQexec(conn, "SHOW search_path");
    std::string v = PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : "?";
    PQclear(r);
    return v;
  };
  for (bool beside : {false, true}) {
    SCOPED_TRACE(beside ? "secondary beside" : "secondary after");
    InstancePtr inst = new_instance();
    Log log;
    inst->exec_observer = &Log::observe;
    inst->exec_observer_ctx = &log;
    DB_PG_ERROR e = PCC_connect(inst.get(), nullptr, nullptr, nullptr, nullptr, beside);
    ASSERT_EQ(e.code, 0) << e.message;
    ASSERT_EQ(db_secondary_login_finish(inst.get()).code, 0);
    inst->exec_observer = nullptr;
    size_t sets = 0, idle_deallocs = 0, reads = 0;
    for (const Sent& t : log.sent) {
      sets += t.text.find("set_config('search_path'") != std::string::npos;
      idle_deallocs += !t.in_transaction && t.text.rfind("DEALLOCATE", 0) == 0;
      reads += t.text.find("SHOW SEARCH_PATH") != std::string::npos;
    }
    EXPECT_EQ(sets, 2u) << "one a connection";
    EXPECT_EQ(reads, 0u) << "the primary's path is read by the statement that sets it";
    EXPECT_EQ(idle_deallocs, 0u);
    EXPECT_EQ(path_of(inst->primary), server_path + ",vyr");
    EXPECT_EQ(path_of(inst->secondary), server_path + ",vyr");
    EXPECT_EQ(PQtransactionStatus(inst->primary), PQTRANS_INTRANS);
    EXPECT_EQ(PQtransactionStatus(inst->secondary), PQTRANS_INTRANS);

    ASSERT_EQ(db_set_search_path(inst.get(), "\"o'brien\", vyr"), 0);
    EXPECT_EQ(path_of(inst->primary), "\"o'brien\", vyr,\"$user\",public");
    EXPECT_EQ(path_of(inst->secondary), "\"o'brien\", vyr,\"$user\",public");
  }
}

// The primary's path read and set in one round trip: the engine's schema goes after a
// path that lacks it, on both connections; a path that has it, in any spelling the rule
// takes, stays as it was on both.
TEST(Connect, ThePathIsReadAndSetInOneRoundTrip) {
  InstancePtr inst = open_session();
  ASSERT_NE(inst, nullptr);
  auto exec = [](PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    std::string v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    return v;
  };
  auto literal = [](PGconn* c, const std::string& v) {
    char* q = PQescapeLiteral(c, v.c_str(), v.size());
    std::string out = q ? q : "NULL";
    PQfreemem(q);
    return out;
  };
  const std::string long_name(3000, 'n');  // longer than any fixed buffer would hold
  const struct {
    std::string start, expected;
  } cases[] = {
      {"public", "public,vyr"},
      {"public, vyr", "public, vyr"},
      {"public,\t VYR ", "public,\t VYR "},
      {"\"vyr\", public", "\"vyr\", public"},
      {"\"VYR\", public", "\"VYR\", public,vyr"},
      {"vyrx, public", "vyrx, public,vyr"},
      {"\"" + long_name + "\", public", "\"" + long_name + "\", public,vyr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start.substr(0, 40));
    for (PGconn* conn : {inst->primary, inst->secondary})
      ASSERT_FALSE(exec(conn, "SELECT set_config('search_path', " + literal(conn, c.start) + ", false)").empty());
    // Inside the session's transaction the statement keeps its savepoint; the path
    // itself takes one run of messages.
    size_t path_runs = 0;
    for (const std::string& run : sent_runs(inst->primary, [&] { EXPECT_EQ(db_set_search_path(inst.get(), nullptr), 0); }))
      path_runs += run.find("search_path") != std::string::npos;
    EXPECT_EQ(path_runs, 1u);
    EXPECT_EQ(exec(inst->primary, "SHOW search_path"), c.expected);
    EXPECT_EQ(exec(inst->secondary, "SHOW search_path"), c.expected);
  }
}

// Once logged in, the secondary's path and its first BEGIN go in one round trip behind
// its warming; the path is set outside the transaction, so a rollback keeps it.
TEST(Connect, TheSecondarysPathAndBeginGoInOneRoundTrip) {
  InstancePtr made_after = open_session();  // the process's database exists
  ASSERT_NE(made_after, nullptr);
  // libpq's trace of the secondary from the first statement the engine sends on it.
  struct Trace {
    DB_INSTANCE* inst = nullptr;
    PGconn* traced = nullptr;
    FILE* f = nullptr;
    char* buf = nullptr;
    size_t len = 0;
    static void observe(void* ctx, PGconn* c, const char*) {
      auto* t = static_cast<Trace*>(ctx);
      if (t->traced || c == t->inst->primary || !(t->f = open_memstream(&t->buf, &t->len))) return;
      PQtrace(c, t->f);
      PQsetTraceFlags(c, PQTRACE_SUPPRESS_TIMESTAMPS);
      t->traced = c;
    }
  };
  InstancePtr inst = new_instance();
  Trace trace;
  trace.inst = inst.get();
  inst->exec_observer = &Trace::observe;
  inst->exec_observer_ctx = &trace;
  DB_PG_ERROR e = PCC_connect(inst.get(), nullptr, nullptr, nullptr, nullptr, true);
  ASSERT_EQ(e.code, 0) << e.message;
  ASSERT_NE(db_type_oids_while_secondary_logs_in(inst.get()).code, QO_DB_IO_ERROR);  // as the open reads them
  e = db_secondary_login_finish(inst.get());
  inst->exec_observer = nullptr;
  ASSERT_EQ(e.code, 0) << e.message;
  ASSERT_EQ(trace.traced, inst->secondary);
  PQuntrace(inst->secondary);
  std::fclose(trace.f);
  const std::vector<std::string> runs = runs_in(trace.buf);
  std::free(trace.buf);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NE(runs[0].find("search_path"), std::string::npos);
  EXPECT_NE(runs[0].find("BEGIN"), std::string::npos);
  EXPECT_EQ(PQtransactionStatus(inst->secondary), PQTRANS_INTRANS);
  EXPECT_EQ(inst->in_trans_secondary, 1);
  EXPECT_EQ(PQpipelineStatus(inst->secondary), PQ_PIPELINE_OFF);
  auto path_of = [](PGconn* conn) {
    PGresult* r = PQexec(conn, "SHOW search_path");
    std::string v = PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : "?";
    PQclear(r);
    return v;
  };
  const std::string path = path_of(inst->primary);
  EXPECT_EQ(path_of(inst->secondary), path);
  PQclear(PQexec(inst->secondary, "ROLLBACK"));
  EXPECT_EQ(path_of(inst->secondary), path);
}

// A path the server refuses fails with the code the path's own statement gives and
// leaves no transaction begun; a good one then goes as before, in one round trip.
TEST(Connect, TheSecondarysPathAndBeginFailAsEachAlone) {
  InstancePtr inst = open_session();
  ASSERT_NE(inst, nullptr);
  PQclear(PQexec(inst->secondary, "ROLLBACK"));
  inst->in_trans_secondary = 0;
  int rc = 0;
  EXPECT_EQ(round_trips(inst->secondary, [&] { rc = db_secondary_path_and_begin(inst.get(), "\"unclosed, public"); }),
            3u)
      << "the pipeline, the BEGIN after the failed path taken back, the path alone for its code";
  EXPECT_EQ(rc, QO_DB_IO_ERROR);
  EXPECT_EQ(PQtransactionStatus(inst->secondary), PQTRANS_IDLE);
  EXPECT_EQ(PQpipelineStatus(inst->secondary), PQ_PIPELINE_OFF);
  EXPECT_EQ(inst->in_trans_secondary, 0);
  EXPECT_EQ(round_trips(inst->secondary, [&] { rc = db_secondary_path_and_begin(inst.get(), "public, vyr"); }), 1u);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(PQtransactionStatus(inst->secondary), PQTRANS_INTRANS);
  EXPECT_EQ(inst->in_trans_secondary, 1);
  PGresult* r = PQexec(inst->secondary, "SHOW search_path");
  EXPECT_EQ(std::string(PQgetvalue(r, 0, 0)), "public, vyr");
  PQclear(r);
}

// The open's catalogue questions on the primary (a table or column probed, the
// superuser question) are parsed with their execution: one round trip each, the
// answers as before.
TEST(Connect, TheOpensCatalogueQuestionsTakeOneRoundTripEach) {
  InstancePtr inst = open_session();
  ASSERT_NE(inst, nullptr);
  const struct {
    const char* column;
    const char* table;
    int rc;
  } probes[] = {{"*", "pg_catalog.pg_class", 0},
                {"relname", "pg_catalog.pg_class", 0},
                {"no_such_column", "pg_catalog.pg_class", QO_COLUMN_NOEXIST},
                {"*", "pg_catalog.no_such_table", QO_TABLE_NOEXIST},
                // A table of that name in another schema, and a schema that is not there.
                {"*", "public.pg_class", QO_TABLE_NOEXIST},
                {"relname", "public.pg_class", QO_TABLE_NOEXIST},
                {"*", "no_such_schema.pg_class", QO_TABLE_NOEXIST}};
  for (const auto& p : probes) {
    SCOPED_TRACE(std::string(p.table) + " " + p.column);
    int rc = 1;
    EXPECT_EQ(round_trips(inst->primary, [&] { rc = db_probe_table(inst.get(), p.column, p.table, 1); }), 1u);
    EXPECT_EQ(rc, p.rc);
  }
  const std::string super = outside_query("SELECT count(*) FROM pg_roles WHERE rolsuper AND rolname = current_user");
  const std::u16string me = w(outside_query("SELECT current_user"));
  for (const char16_t* role : {u"postgres", me.c_str()}) {
    int32_t flag = -1;
    int rc = 1;
    EXPECT_EQ(round_trips(inst->primary, [&] { rc = db_role_is_superuser(inst.get(), role, &flag); }), 1u);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(flag, std::u16string(role) == u"postgres" ? 1 : std::stoi(super));
  }
  EXPECT_EQ(PQtransactionStatus(inst->primary), PQTRANS_INTRANS);
}

TEST_F(SessionTest, CommitModesAndUserTransaction) {
  InstancePtr inst = open_session();
  ASSERT_NE(inst, nullptr);
  ASSERT_EQ(insert(inst.get(), 1), 0);
  EXPECT_EQ(visible_count(), "0");  // mode 2 leaves the transaction open
  ASSERT_EQ(db_execute_direct_primary(inst.get(), w("INSERT INTO " + table + " VALUES (2)").c_str(), 0, 1), 0);
  EXPECT_EQ(visible_count(), "2");  // mode 1 commits and begins anew
  EXPECT_EQ(inst->rows_affected, 1);
  EXPECT_EQ(PQtransactionStatus(inst->primary), PQTRANS_INTRANS);

  ASSERT_EQ(DB_trans_user_start(inst.get()), 0);
  ASSERT_EQ(insert(inst.get(), 3), 0);
  EXPECT_EQ(DB_trans_updt_commit(inst.get()), 0);
  EXPECT_EQ(DB_trans_def_start(inst.get()), 0);
  EXPECT_EQ(visible_count(), "2");  // nothing committed inside the user transaction
  ASSERT_EQ(DB_trans_user_commit(inst.get()), 0);
  EXPECT_EQ(visible_count(), "3");

  ASSERT_EQ(DB_trans_user_start(inst.get()), 0);
  ASSERT_EQ(insert(inst.get(), 4), 0);
  ASSERT_EQ(DB_trans_user_rollback(inst.get()), 0);
  EXPECT_EQ(DB_trans_updt_commit(inst.get()), 0);
  EXPECT_EQ(visible_count(), "3");
}

TEST_F(SessionTest, AutoCommitInterval) {
  InstancePtr inst = open_session();
  ASSERT_NE(inst, nullptr);
  inst->autocommit_interval = 3;
  ASSERT_EQ(DB_trans_user_start(inst.get()), 0);
  const char* expected[] = {"0", "0", "3", "3", "3", "6"};
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(insert(inst.get(), 10 + i), 0);
    ASSERT_EQ(DB_trans_auto_commit_control(inst.get()), 0);
    EXPECT_EQ(visible_count(), expected[i]) << "call " << i + 1;
  }
  inst->autocommit_interval = 0;
  ASSERT_EQ(insert(inst.get(), 20), 0);
  ASSERT_EQ(DB_trans_auto_commit_control(inst.get()), 0);
  EXPECT_EQ(visible_count(), "6");  // no interval: never inside a user transaction
  ASSERT_EQ(DB_trans_user_commit(inst.get()), 0);
  ASSERT_EQ(insert(inst.get(), 21), 0);
  ASSERT_EQ(DB_trans_auto_commit_control(inst.get()), 0);
  EXPECT_EQ(visible_count(), "8");  // outside: every call commits

  inst->autocommit_interval = 4;
  ASSERT_EQ(DB_trans_user_start(inst.get()), 0);
  ASSERT_EQ(insert(inst.get(), 22), 0);
  ASSERT_EQ(db_trans_auto_commit_control_pair(inst.get()), 0);
  EXPECT_EQ(visible_count(), "8");
  ASSERT_EQ(db_trans_auto_commit_control_pair(inst.get()), 0);
  EXPECT_EQ(visible_count(), "9");  // two calls count as four rows
  DB_trans_user_rollback(inst.get());
}

TEST_F(SessionTest, FailedProbeKeepsEarlierWork) {
  InstancePtr inst = open_session();
  ASSERT_NE(inst, nullptr);
  ASSERT_EQ(DB_trans_user_start(inst.get()), 0);
  ASSERT_EQ(insert(inst.get(), 1), 0);
  EXPECT_EQ(db_execute_direct_primary(inst.get(), u"DROP TABLE no_such_table_for_probe", 0, 2), -37);
  int32_t n = -1;
  EXPECT_EQ(db_select_int(inst.get(), u"SELECT no_such_column FROM pg_class", &n), -38);
  EXPECT_EQ(insert(inst.get(), 1), -51);  // duplicate key: undone alone
  ASSERT_EQ(insert(inst.get(), 2), 0);
  ASSERT_EQ(DB_trans_user_commit(inst.get()), 0);
  EXPECT_EQ(visible_count(), "2");
}

TEST_F(SessionTest, LostTransactionMakesTheCommitFail) {
  setenv("IGNORE_SAVE_POINT", "TRUE", 1);  // the old behaviour: no statement savepoints
  InstancePtr inst = open_session();
  ASSERT_NE(inst, nullptr);
  ASSERT_EQ(DB_trans_user_start(inst.get()), 0);
  ASSERT_EQ(insert(inst.get(), 1), 0);
  EXPECT_EQ(db_execute_direct_primary(inst.get(), u"DROP TABLE no_such_table_for_probe", 0, 2), -37);
  ASSERT_EQ(insert(inst.get(), 2), 0);
  EXPECT_EQ(DB_trans_user_start(inst.get()), 0);  // a nested start does not hide the loss
  EXPECT_EQ(DB_trans_user_commit(inst.get()), -51);
  EXPECT_EQ(inst->common.xerr.code, -51);
  EXPECT_EQ(visible_count(), "0");  // neither the lost row nor the later one
  EXPECT_EQ(PQtransactionStatus(inst->primary), PQTRANS_INTRANS);

  // The next user transaction starts clean.
  ASSERT_EQ(DB_trans_user_start(inst.get()), 0);
  ASSERT_EQ(insert(inst.get(), 3), 0);
  EXPECT_EQ(DB_trans_user_commit(inst.get()), 0);
  EXPECT_EQ(visible_count(), "1");
  unsetenv("IGNORE_SAVE_POINT");
}

// A server-cursor query whose row 1500 cannot be computed fails in a later batch.
int run_failing_batches(DB_INSTANCE* inst) {
  DBCursor cur;
  cur.setServerCursor(1);
  int rc = cur.prepare(inst, nullptr, u"SELECT 1/(g-1500) FROM generate_series(1,2500) g");
  if (rc == 0) rc = cur.execute();
  while (rc == 0) rc = cur.fetch();
  return rc;
}

// A commit or rollback and the next transaction's start go as one query; the commit of a
// transaction that failed goes alone and still answers its rollback as a failure; the
// session goes on after each.
TEST_F(SessionTest, AnEndAndTheNextBeginGoAsOneQuery) {
  InstancePtr inst = open_session();
  ASSERT_NE(inst, nullptr);
  std::vector<std::string> sent;
  inst->exec_observer = [](void* ctx, PGconn*, const char* sql) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(sql);
  };
  inst->exec_observer_ctx = &sent;
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (const std::string& t : sent) n += t == text ? 1 : 0;
    return n;
  };
  auto fail_outside_savepoints = [&] {
    PQclear(PQexec(inst->primary, "SELECT 1/0"));
    ASSERT_EQ(PQtransactionStatus(inst->primary), PQTRANS_INERROR);
  };
  ASSERT_EQ(insert(inst.get(), 1), 0);
  sent.clear();
  ASSERT_EQ(db_trans_commit(inst.get()), 0);
  EXPECT_EQ(count("COMMIT; BEGIN"), 1u);
  EXPECT_EQ(count("BEGIN"), 0u);
  EXPECT_EQ(PQtransactionStatus(inst->primary), PQTRANS_INTRANS) << "the next transaction is open";
  EXPECT_EQ(visible_count(), "1");

  ASSERT_NO_FATAL_FAILURE(fail_outside_savepoints());
  sent.clear();
  EXPECT_EQ(db_trans_commit(inst.get()), -51) << "a failed transaction's commit rolls it back";
  EXPECT_EQ(count("COMMIT"), 1u);
  EXPECT_EQ(count("COMMIT; BEGIN"), 0u);

  ASSERT_EQ(insert(inst.get(), 2), 0);
  ASSERT_NO_FATAL_FAILURE(fail_outside_savepoints());
  sent.clear();
  EXPECT_EQ(db_trans_rollback(inst.get()), 0);
  EXPECT_EQ(count("ROLLBACK; BEGIN"), 1u);
  EXPECT_EQ(PQtransactionStatus(inst->primary), PQTRANS_INTRANS);
  ASSERT_EQ(insert(inst.get(), 3), 0);
  ASSERT_EQ(db_trans_commit(inst.get()), 0);
  EXPECT_EQ(visible_count(), "2") << "rows 1 and 3";
  inst->exec_observer = nullptr;
}

TEST_F(SessionTest, FailedBatchFetchKeepsOrLosesWork) {
  for (bool savepoints : {true, false}) {
    if (savepoints)
      unsetenv("IGNORE_SAVE_POINT");
    else
      setenv("IGNORE_SAVE_POINT", "true", 1);
    InstancePtr inst = open_session();
    ASSERT_NE(inst, nullptr);
    outside_query("DELETE FROM " + table);
    ASSERT_EQ(DB_trans_user_start(inst.get()), 0);
    ASSERT_EQ(insert(inst.get(), 1), 0);
    EXPECT_EQ(run_failing_batches(inst.get()), -51);
    EXPECT_EQ(std::u16string(inst->common.xerr.text), u"SQL state: 22012");
    ASSERT_EQ(insert(inst.get(), 2), 0);
    EXPECT_EQ(DB_trans_user_commit(inst.get()), savepoints ? 0 : -51);
    EXPECT_EQ(visible_count(), savepoints ? "2" : "0");
  }
  unsetenv("IGNORE_SAVE_POINT");
}

// A statement fails at each step it can fail at (its prepare, its execution, a cursor's
// first or a later batch): only the statement is undone, the caller's earlier work in the
// user transaction stays, and the session goes on.
TEST_F(SessionTest, FailureAtEachStatementStepKeepsEarlierWork) {
  const struct {
    const char* step;
    const char16_t* sql;
    bool server_cursor;
    int32_t code;
    const char16_t* state;
  } cases[] = {
      {"prepare", u"SELECT * FROM no_such_table_for_steps", true, -37, u"SQL state: 42P01"},
      {"cursor declared", u"SELECT 1/0", true, -51, u"SQL state: 22012"},
      {"first batch", u"SELECT 1/(g-50) FROM generate_series(1,100) g", true, -51, u"SQL state: 22012"},
      {"later batch", u"SELECT 1/(g-1500) FROM generate_series(1,2500) g", true, -51, u"SQL state: 22012"},
      {"plain execution", u"SELECT 1/(g-2) FROM generate_series(1,3) g", false, -51, u"SQL state: 22012"},
  };
  InstancePtr inst = open_session();
  ASSERT_NE(inst, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    outside_query("DELETE FROM " + table);
    ASSERT_EQ(DB_trans_user_start(inst.get()), 0);
    ASSERT_EQ(insert(inst.get(), 1), 0);
    vyr_xerr_clear(&inst->common.xerr);
    DBCursor cur;
    cur.setServerCursor(c.server_cursor ? 1 : 0);
    cur.setPrintErrors(0);
    int rc = cur.prepare(inst.get(), nullptr, c.sql);
    if (rc == 0) rc = cur.execute();
    while (rc == 0) rc = cur.fetch();
    EXPECT_EQ(rc, c.code);
    if (c.code == -51) {
      EXPECT_EQ(std::u16string(inst->common.xerr.text), c.state);
    }
    ASSERT_EQ(insert(inst.get(), 2), 0);
    EXPECT_EQ(DB_trans_user_commit(inst.get()), 0);
    EXPECT_EQ(visible_count(), "2");
  }
}

TEST_F(SessionTest, TransactionCommandsPerConnection) {
  InstancePtr inst = open_session();
  ASSERT_NE(inst, nullptr);
  ExecLog log;
  inst->exec_observer = &ExecLog::observe;
  inst->exec_observer_ctx = &log;

  ASSERT_EQ(DB_trans_def_commit_end(inst.get()), 0);
  EXPECT_EQ(inst->in_trans_primary, 0);
  EXPECT_EQ(PQtransactionStatus(inst->primary), PQTRANS_IDLE);
  log.texts.clear();
  ASSERT_EQ(db_trans_rollback(inst.get()), 0);  // flag clear: only BEGIN
  EXPECT_EQ(log.texts, std::vector<std::string>{"BEGIN"});
  EXPECT_EQ(inst->in_trans_primary, 1);

  // A cursor on the secondary takes no savepoint while that connection is outside a
  // transaction.
  log.texts.clear();
  {
    DBCursor cur;
    cur.useConnection(1);
    cur.enableSavepoint();
    ASSERT_EQ(cur.executeImmediate(inst.get(), nullptr, u"SELECT 1"), 0);
  }
  for (const auto& t : log.texts) EXPECT_EQ(t.find("SAVEPOINT"), std::string::npos) << t;
  ASSERT_EQ(db_trans_begin_secondary(inst.get()), 0);
  log.texts.clear();
  {
    DBCursor cur;
    cur.useConnection(1);
    cur.enableSavepoint();
    ASSERT_EQ(cur.executeImmediate(inst.get(), nullptr, u"SELECT 1"), 0);
  }
  ASSERT_FALSE(log.texts.empty());
  EXPECT_EQ(log.texts.front().rfind("SAVEPOINT sp_vyr_", 0), 0u);

  // Bookkeeping on the secondary commits without the primary's work.
  ASSERT_EQ(insert(inst.get(), 1), 0);
  ASSERT_EQ(db_execute_direct_secondary(inst.get(), w("INSERT INTO " + table + " VALUES (2)").c_str(), 0, 1), 0);
  EXPECT_EQ(visible_count(), "1");
  inst->exec_observer = nullptr;
}

// A statement closed on the secondary inside its transaction stays prepared until that
// transaction ends, and is deallocated in the end's own round trip; an aborted
// transaction's rollback keeps it for the next end; past 32 kept ones a close
// deallocates at once.
TEST_F(SessionTest, SecondaryStatementsAreDeallocatedWithTheTransactionEnd) {
  InstancePtr inst = open_session();
  ASSERT_NE(inst, nullptr);
  ASSERT_EQ(db_trans_commit_secondary(inst.get()), 0);  // nothing kept from the open
  ExecLog log;
  inst->exec_observer = &ExecLog::observe;
  inst->exec_observer_ctx = &log;
  auto prepared = [&](const std::string& name) {
    PGresult* r = PQexec(inst->secondary,
                         ("SELECT count(*) FROM pg_prepared_statements WHERE name = '" + name + "'").c_str());
    std::string n = PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : "error";
    PQclear(r);
    return n;
  };
  auto run_one = [&]() {
    DBCursor cur;
    cur.useConnection(1);
    cur.disableSavepoint();
    EXPECT_EQ(cur.prepare(inst.get(), nullptr, u"SELECT 1"), 0);
    EXPECT_EQ(cur.execute(), 0);
    return cur.statementName();
  };
  auto sent_alone = [&](const std::string& name) {
    size_t n = 0;
    for (const auto& t : log.texts) n += t == "DEALLOCATE " + name ? 1 : 0;
    return n;
  };

  const std::string first = run_one();
  EXPECT_EQ(sent_alone(first), 0u);
  EXPECT_EQ(prepared(first), "1") << "kept until the transaction ends";
  log.texts.clear();
  ASSERT_EQ(db_trans_commit_secondary(inst.get()), 0);
  ASSERT_EQ(log.texts.size(), 1u);
  EXPECT_EQ(log.texts[0].rfind("DEALLOCATE " + first + "; COMMIT; BEGIN", 0), 0u) << log.texts[0];
  EXPECT_EQ(prepared(first), "0");
  EXPECT_EQ(PQtransactionStatus(inst->secondary), PQTRANS_INTRANS);

  // An aborted transaction takes no DEALLOCATE: its rollback goes as before.
  const std::string second = run_one();
  PQclear(PQexec(inst->secondary, "SELECT 1/0"));
  ASSERT_EQ(PQtransactionStatus(inst->secondary), PQTRANS_INERROR);
  log.texts.clear();
  ASSERT_EQ(db_trans_rollback_secondary(inst.get()), 0);
  ASSERT_EQ(log.texts.size(), 1u);
  EXPECT_EQ(log.texts[0].rfind("ROLLBACK; BEGIN", 0), 0u) << log.texts[0];
  EXPECT_EQ(prepared(second), "1");
  ASSERT_EQ(db_trans_commit_secondary(inst.get()), 0);
  EXPECT_EQ(prepared(second), "0") << "deallocated by the next end";

  // At most 32 wait: the 33rd goes at once.
  std::vector<std::string> names;
  log.texts.clear();
  for (int i = 0; i < 33; ++i) names.push_back(run_one());
  for (int i = 0; i < 32; ++i) EXPECT_EQ(sent_alone(names[size_t(i)]), 0u) << i;
  EXPECT_EQ(sent_alone(names[32]), 1u);
  EXPECT_EQ(prepared(names[32]), "0");
  EXPECT_EQ(prepared(names[0]), "1");
  ASSERT_EQ(db_trans_commit_secondary(inst.get()), 0);
  for (const auto& n : names) EXPECT_EQ(prepared(n), "0") << n;

  // Statements closed outside a transaction are deallocated at once, as before.
  ASSERT_EQ(db_trans_commit_end_secondary(inst.get()), 0);
  log.texts.clear();
  const std::string outside = run_one();
  EXPECT_EQ(sent_alone(outside), 1u);
  EXPECT_EQ(prepared(outside), "0");
  inst->exec_observer = nullptr;
}

// The secondary's login begins its transaction; an end asked for a moment later, before
// anything went in it, would commit nothing, so it keeps that transaction and sends
// nothing. Only that one end, and only soon after the login (the transaction's start time
// is the login's): the next goes as before, and work sent after the login is committed.
TEST_F(SessionTest, TheSecondarysLoginTransactionIsKeptByAnEndBeforeAnythingInIt) {
  ExecLog log;
  auto fresh = [&](InstancePtr* out) {
    *out = open_session();
    ASSERT_NE(*out, nullptr);
    ASSERT_EQ(db_secondary_login_finish(out->get()).code, 0);
    (*out)->exec_observer = &ExecLog::observe;
    (*out)->exec_observer_ctx = &log;
    log.texts.clear();
  };
  {
    InstancePtr inst;
    ASSERT_NO_FATAL_FAILURE(fresh(&inst));
    ASSERT_EQ(db_trans_commit_secondary(inst.get()), 0);
    EXPECT_TRUE(log.texts.empty()) << log.texts.front();
    EXPECT_EQ(PQtransactionStatus(inst->secondary), PQTRANS_INTRANS);
    EXPECT_EQ(inst->in_trans_secondary, 1);
    ASSERT_EQ(db_trans_commit_secondary(inst.get()), 0);
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_EQ(log.texts[0], "COMMIT; BEGIN");
    inst->exec_observer = nullptr;
  }
  {
    SCOPED_TRACE("an end asked for well after the login");
    InstancePtr inst;
    ASSERT_NO_FATAL_FAILURE(fresh(&inst));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_EQ(db_trans_commit_secondary(inst.get()), 0);
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_EQ(log.texts[0], "COMMIT; BEGIN");
    inst->exec_observer = nullptr;
  }
  {
    SCOPED_TRACE("a write after the login");
    InstancePtr inst;
    ASSERT_NO_FATAL_FAILURE(fresh(&inst));
    ASSERT_EQ(db_execute_direct_secondary(inst.get(), w("INSERT INTO " + table + " VALUES (7)").c_str(), 0, 0), 0);
    EXPECT_EQ(visible_count(), "0");
    log.texts.clear();
    ASSERT_EQ(db_trans_commit_secondary(inst.get()), 0);
    EXPECT_EQ(visible_count(), "1");
    inst->exec_observer = nullptr;
  }
  {
    SCOPED_TRACE("a rollback right after the login");
    InstancePtr inst;
    ASSERT_NO_FATAL_FAILURE(fresh(&inst));
    ASSERT_EQ(db_trans_rollback_secondary(inst.get()), 0);
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_EQ(log.texts[0], "ROLLBACK; BEGIN");
    inst->exec_observer = nullptr;
  }
  // At the disconnect a transaction with nothing in it is closed, not committed; one
  // with work is committed as before.
  for (const bool work : {false, true}) {
    SCOPED_TRACE(work ? "a disconnect with work on each connection" : "a disconnect with nothing in either");
    outside_query("DELETE FROM " + table);
    InstancePtr inst;
    ASSERT_NO_FATAL_FAILURE(fresh(&inst));
    ASSERT_EQ(db_trans_commit(inst.get()), 0);
    if (work) {
      ASSERT_EQ(db_execute_direct_primary(inst.get(), w("INSERT INTO " + table + " VALUES (1)").c_str(), 0, 0), 0);
      ASSERT_EQ(db_execute_direct_secondary(inst.get(), w("INSERT INTO " + table + " VALUES (2)").c_str(), 0, 0), 0);
    }
    log.texts.clear();
    db_pg_disconnect(inst.get());
    EXPECT_EQ(log.texts.size(), work ? 2u : 0u);
    EXPECT_EQ(visible_count(), work ? "2" : "0");
  }
}

TEST(Transactions, CompressModeDropsOrphanLineagesOnlyWhenLeft) {
  InstancePtr inst = open_session();
  ASSERT_NE(inst, nullptr);
  ExecLog log;
  inst->exec_observer = &ExecLog::observe;
  inst->exec_observer_ctx = &log;
  EXPECT_EQ(DB_trans_set_compress_mode(inst.get(), 1), 0);
  EXPECT_TRUE(log.texts.empty());
  int rc = DB_trans_set_compress_mode(inst.get(), 0);
  EXPECT_TRUE(rc == 0 || rc == -37) << rc;  // -37 while the engine's tables are not installed
  bool sent = false;
  for (const auto& t : log.texts)
    sent |= t.find("DELETE FROM ") == 0 &&
            t.find(" WHERE  lineage_name NOT IN (SELECT  s.lineage_name FROM ") != std::string::npos;
  EXPECT_TRUE(sent);
  inst->exec_observer = nullptr;
}

TEST_F(SessionTest, InstancesAreIsolated) {
  InstancePtr a = open_session();
  InstancePtr b = open_session();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(insert(a.get(), 1), 0);
  int32_t n = -1;
  ASSERT_EQ(db_select_int(b.get(), w("SELECT count(*) FROM " + table).c_str(), &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(db_execute_direct_primary(a.get(), u"SELECT * FROM no_such_table_iso", 0, 2), -37);
  EXPECT_EQ(a->common.xerr.dbms_code, -37);
  EXPECT_EQ(b->common.xerr.code, 0);
  ASSERT_EQ(DB_trans_updt_commit(a.get()), 0);
  ASSERT_EQ(DB_trans_updt_commit(b.get()), 0);  // new snapshot for b
  ASSERT_EQ(db_select_int(b.get(), w("SELECT count(*) FROM " + table).c_str(), &n), 0);
  EXPECT_EQ(n, 1);
}

TEST(SessionConnection, TerminatedBackendReportsLostConnection) {
  InstancePtr inst = open_session();
  ASSERT_NE(inst, nullptr);
  int pid = PQbackendPID(inst->primary);
  EXPECT_EQ(outside_query("SELECT pg_terminate_backend(" + std::to_string(pid) + ")"), "t");
  for (int i = 0; i < 50 && outside_query("SELECT count(*) FROM pg_stat_activity WHERE pid = " +
                                          std::to_string(pid)) != "0";
       ++i)
    usleep(20000);
  int32_t n = 0;
  EXPECT_EQ(db_select_int(inst.get(), u"SELECT 1", &n), -409);
  EXPECT_EQ(db_execute_direct_primary(inst.get(), u"SELECT 1", 0, 2), -409);
  EXPECT_EQ(DB_trans_updt_commit(inst.get()), -51);
}

TEST(SessionConnection, DisconnectClosesBothEvenWhenACommitFails) {
  InstancePtr inst = open_session();
  ASSERT_NE(inst, nullptr);
  std::string primary = std::to_string(PQbackendPID(inst->primary));
  std::string secondary = std::to_string(PQbackendPID(inst->secondary));
  EXPECT_EQ(outside_query("SELECT pg_terminate_backend(" + secondary + ")"), "t");
  db_pg_disconnect(inst.get());
  EXPECT_EQ(inst->primary, nullptr);
  EXPECT_EQ(inst->secondary, nullptr);
  std::string alive = "1";
  for (int i = 0; i < 50 && alive != "0"; ++i) {
    alive = outside_query("SELECT count(*) FROM pg_stat_activity WHERE pid = " + primary);
    if (alive != "0") usleep(20000);
  }
  EXPECT_EQ(alive, "0");  // the primary session did not outlive the instance
}

TEST(Dbms, CurrentDatabaseListClockAndPostgis) {
  InstancePtr inst = open_session();
  ASSERT_NE(inst, nullptr);
  VYRWCHAR cur[161];
  {
    // The name libpq logged in with: no statement for it.
    ExecLog none;
    inst->exec_observer = &ExecLog::observe;
    inst->exec_observer_ctx = &none;
    DB_database_get_current(inst.get(), cur);
    inst->exec_observer = nullptr;
    EXPECT_TRUE(none.texts.empty()) << none.texts.front();
  }
  EXPECT_EQ(std::u16string(cur), w(std::getenv("PGDATABASE")));
  PGresult* r = PQexec(inst->primary, "SELECT lower(current_database())");
  ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
  EXPECT_EQ(std::u16string(cur), w(PQgetvalue(r, 0, 0)));
  PQclear(r);

  int32_t count = 0;
  VYRWCHAR** names = nullptr;
  ASSERT_EQ(DB_database_list(inst.get(), &count, &names), 0);
  ASSERT_GE(count, 1);
  EXPECT_EQ(std::u16string(names[0]), std::u16string(cur));
  for (int i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);

  ExecLog log;
  inst->exec_observer = &ExecLog::observe;
  inst->exec_observer_ctx = &log;
  int64_t t1 = 0, t2 = 0;
  setenv("TZ", "America/New_York", 1);  // a client zone other than the server's
  tzset();
  ASSERT_EQ(DB_dbms_current_time(inst.get(), &t1), 0);
  ASSERT_EQ(DB_dbms_current_time(inst.get(), &t2), 0);
  int clock_queries = 0;
  for (const auto& t : log.texts) clock_queries += t.find("CLOCK_TIMESTAMP") != std::string::npos;
  EXPECT_EQ(clock_queries, 1);
  EXPECT_LE(std::llabs(t1 - int64_t(time(nullptr))), 5);
  EXPECT_GE(t2, t1);
  inst->exec_observer = nullptr;

  const std::u16string db = w(std::getenv("PGDATABASE"));
  const struct {
    std::u16string table, database;
    int expected;
  } places[] = {
      {db + u".vyr.parcels", u"", 1},  {u"otherdb.vyr.parcels", u"", 0}, {u"vyr.parcels", u"", 1},
      {u"", db, 1},                    {u"", u"OtherDb", 0},           {u"", u"", 1},
  };
  for (const auto& p : places)
    EXPECT_EQ(db_is_current_database(inst.get(), p.table.empty() ? nullptr : p.table.c_str(),
                                     p.database.c_str()),
              p.expected);
  VYRWCHAR user[129];
  const std::u16string me = w(std::getenv("PGUSER"));
  std::u16string upper = me;
  for (auto& c : upper) c = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  EXPECT_EQ(db_check_owner_is_current_user(inst.get(), upper.c_str(), user), 0);
  EXPECT_EQ(std::u16string(user), me);
  EXPECT_EQ(db_check_owner_is_current_user(inst.get(), u"editor1", user), -96);
  EXPECT_EQ(user[0], 0);

  int32_t version[3] = {-1, -1, -1};
  ASSERT_EQ(db_get_postgis_version(inst.get(), version), 0);
  EXPECT_GE(version[0], 2);

  int64_t big = 0;
  ASSERT_EQ(db_select_int64(inst.get(), u"SELECT 9000000000", &big), 0);
  EXPECT_EQ(big, 9000000000LL);
  int32_t low = 0;
  ASSERT_EQ(db_select_int64_low(inst.get(), u"SELECT 4294967297", &low), 0);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(db_select_int(inst.get(), u"SELECT 1 WHERE false", &low), -4);
  int64_t oid = 0;
  EXPECT_EQ(db_instance_get_type_oid(inst.get(), "int4", &oid).code, 0);
  EXPECT_EQ(oid, 23);
  EXPECT_EQ(db_instance_get_type_oid(inst.get(), "no'such", &oid).code, 0);  // no row: unchanged
  EXPECT_EQ(oid, 23);
  EXPECT_EQ(db_get_postgis_schema(inst.get()), 0);
  EXPECT_EQ(std::u16string(inst->postgis_schema), u"public");
}

}  // namespace

// PostGIS's version read at the open: the same whether the geometry type's id is known
// already or has to be counted in the catalogue, and read from the catalogue without a
// call into PostGIS (which would load its library into the primary's back-end).
TEST(Connect, ThePostgisVersionIsReadWithOrWithoutTheKnownTypeId) {
  InstancePtr inst = open_session();
  ASSERT_NE(inst, nullptr);
  const std::string expected = outside_query("SELECT public.postgis_lib_version()");
  ASSERT_FALSE(expected.empty());
  ASSERT_GT(inst->oids.geometry, 0);
  for (bool known : {true, false}) {
    SCOPED_TRACE(known ? "type id known" : "type id counted");
    if (!known) inst->oids.geometry = 0;
    int32_t v[3] = {-1, -1, -1};
    const std::vector<std::string> runs =
        sent_runs(inst->primary, [&] { ASSERT_EQ(db_get_postgis_version(inst.get(), v), 0); });
    EXPECT_EQ(std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]), expected);
    std::string sent;
    for (const std::string& r : runs) sent += r;
    EXPECT_EQ(sent.find("postgis_"), std::string::npos) << sent;
    EXPECT_NE(sent.find("pg_extension"), std::string::npos) << sent;
  }
}
