// The server connection end to end against the fake back-end, on a direct-connect
// thread: hand-shake outcomes, what the client gets, dispatch, exit statuses, replies.
#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>

#include <csignal>
#include <cstring>
#include <ctime>

#include <vyr/chan/records.h>
#include <vyr/errors.h>

#include "harness.h"

namespace {

// Every test here runs a server on a thread of the test process, through ThreadServer or
// ReadyServer, and plays both its parent and its client. Named settings steer the fake back-end,
// and the call log it keeps is read once the thread has been joined. Settings and log are shared
// by the whole process, so a test sets up the back-end before the start when startup must see a
// value, and after it when only a later request should.
class Server : public ::testing::Test {
 protected:
  // Settings and log would otherwise leak from one test into the next. Tests that loop over
  // several servers reset again inside the loop for the same reason.
  void SetUp() override { fake_be_reset(); }
};

// Checks that the calls occur in the log as a subsequence: other entries may lie between them.
// Entries are matched as plain substrings, so a short text also matches a longer entry that starts
// with it. A miss is recorded as a non-fatal failure with the whole log, which is why callers can
// ignore the result.
bool server_calls_in_order(const std::string& log, std::initializer_list<const char*> calls) {
  size_t pos = 0;
  for (const char* c : calls) {
    size_t at = log.find(c, pos);
    if (at == std::string::npos) {
      ADD_FAILURE() << "missing or out of order: " << c << "\nlog:\n" << log;
      return false;
    }
    // The search goes on behind the match, so a call listed three times needs three separate log
    // entries, as the registration scans in LayerCacheAllAndBack do.
    pos = at + std::strlen(c);
  }
  return true;
}

TEST_F(Server, InMemoryConnectionServesAndClosesInOrder) {
  // Signal dispositions belong to the process, not to a thread, so a handler installed by the
  // server thread would show up here. They must be taken before the server starts.
  struct sigaction int_before {}, pipe_before {}, int_after {}, pipe_after {};
  sigaction(SIGINT, nullptr, &int_before);
  sigaction(SIGPIPE, nullptr, &pipe_before);
  ReadyServer s(5);
  EXPECT_EQ(10, s.hello.release.major);
  EXPECT_EQ(3, s.hello.release.minor);
  EXPECT_EQ(0, s.hello.release.bugfix);
  EXPECT_EQ(103006, s.hello.release.release);
  EXPECT_EQ(std::u16string(u"10.3.0.6(PostgreSQL)"), std::u16string(s.hello.release.desc));
  EXPECT_EQ(-1, s.hello.maxblobsize);
  EXPECT_EQ(6, s.hello.streampoolsize);

  Client c = s.cl();
  ASSERT_EQ(0, c.client_release_set(103006));
  RELEASE_RECORD r{};
  ASSERT_EQ(0, c.server_release_get(&r));
  EXPECT_EQ(103006, r.release);
  int32_t t = 0;
  ASSERT_EQ(0, c.server_time_get(&t));
  // The server's clock is read a moment before the local one; five seconds of tolerance keep a
  // slow run from failing.
  EXPECT_LE(std::labs(static_cast<long>(t) - static_cast<long>(std::time(nullptr))), 5);
  ASSERT_EQ(0, c.instance_release_get(&r));
  EXPECT_EQ(103006, r.release);
  int32_t id = 0, props = 0;
  ASSERT_EQ(0, c.connection_get_properties(&id, &props));
  // Two different ids are in play: the properties report 11, while the connection id is 7. The 7
  // is the one that the lock cleanup names in the log.
  EXPECT_EQ(11, id);
  EXPECT_EQ(0x21, props);
  ASSERT_EQ(0, c.connection_id_get(&id));
  EXPECT_EQ(7, id);
  vyr::client::XErr e;
  EXPECT_EQ(0, c.ext_error_get(&e));
  EXPECT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
  EXPECT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
  EXPECT_EQ(0, c.call(SVR_REQ_TRANS_USER_ROLLBACK));
  // The value set here has to come back from the get request below, which shows that the server
  // keeps it for the session.
  EXPECT_EQ(0, c.call(SVR_REQ_TRANS_SET_AUTOCOMMIT, {5}));
  int32_t value = 0;
  EXPECT_EQ(0, c.call_with_value(SVR_REQ_TRANS_GET_AUTOCOMMIT, {}, &value));
  EXPECT_EQ(5, value);
  // The closing calls are logged while the server thread winds down, so the join has to come
  // before the log is read and before the signal handlers are compared.
  s.disconnect_and_join();
  // A direct-connect server leaves the host's signal dispositions alone.
  sigaction(SIGINT, nullptr, &int_after);
  sigaction(SIGPIPE, nullptr, &pipe_after);
  EXPECT_EQ(int_before.sa_handler, int_after.sa_handler);
  EXPECT_EQ(pipe_before.sa_handler, pipe_after.sa_handler);

  std::string log = fake_be_call_log();
  // Startup calls come first, then the three user transaction requests, then the cleanup: log end,
  // locks of user 7, and the instance close last.
  server_calls_in_order(log, {"DB_instance_open", "DB_trans_def_start", "DB_instance_get_release",
                 "DB_instance_get_status", "DB_server_config_read", "DB_instance_init",
                 "vyr_id_get", "pinfo_insert", "DB_log_init", "DB_trans_def_commit",
                 "DB_trans_user_start", "DB_trans_user_commit", "DB_trans_user_rollback",
                 "DB_log_end", "object_locks_delete_user 7", "DB_instance_close"});
}

TEST_F(Server, ReadyReportPerConnectionKind) {
  struct Case {
    int32_t kind;
    // The expected first port in the report: kinds 5 and 4 give 0 and kind 1 gives -1, while a
    // server with its own listener (kind 0, tested below) gives a real port.
    int32_t port1;
  } cases[] = {{5, 0}, {1, -1}, {4, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    fake_be_reset();
    ThreadServer s;
    StartParams p;
    p.kind = k.kind;
    s.start(p);
    StartOutcome o = s.outcome();
    EXPECT_EQ(0, o.status);
    EXPECT_EQ(k.port1, o.port1);
    EXPECT_EQ(0, o.port2);
    // The server is a thread of this process, so the pid it reports is the test's own.
    EXPECT_EQ(getpid(), o.pid);
    EXPECT_EQ(std::u16string(u"vyr_user"), o.user);
    // The session has to end within the pass, because the next one resets the back-end that this
    // server is still using.
    s.greet_and_disconnect();
  }
}

// The code -1020 from the open is a warning, not a refusal: the parent reads it together with the
// 4 days left, and the client can still greet the server and disconnect in the normal way.
TEST_F(Server, ExpiringPasswordIsReportedWithItsDays) {
  fake_be_set("DB_instance_open", "-1020");
  fake_be_set("expiry_days", "4");
  ThreadServer s;
  StartParams p;
  p.kind = 5;
  s.start(p);
  StartOutcome o = s.outcome();
  EXPECT_EQ(-1020, o.status);
  EXPECT_EQ(4, o.days);
  EXPECT_EQ(getpid(), o.pid);
  s.greet_and_disconnect();
}

// Kind 0 makes the server open a port of its own and report it to the parent. The test then acts
// as a remote client, building its channel by hand on a plain socket instead of using the
// descriptors of the harness.
TEST_F(Server, OwnListenerAcceptsOneLoopbackClient) {
  ThreadServer s;
  StartParams p;
  p.kind = 0;
  s.start(p);
  StartOutcome o = s.outcome();
  ASSERT_EQ(0, o.status);
  // Port 0 would mean that there is no listener, and the connect below needs a real one.
  ASSERT_GT(o.port1, 0);
  EXPECT_EQ(0, o.port2);
  int fd = socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  // The port is reported in host byte order and has to be swapped for the socket address.
  a.sin6_port = htons(static_cast<uint16_t>(o.port1));
  ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
  VYR_CHANNEL* ch = nullptr;
  ASSERT_EQ(0, CH_create(1, fd, &ch));
  // The channel has to know which side it is before the greeting is exchanged.
  CH_set_client_or_server(ch, CH_SIDE_CLIENT);
  Client c(ch);
  vyr::client::Hello h;
  ASSERT_EQ(0, c.hello(&h));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
  CH_destroy(ch);
  close(fd);
}

// The success report goes out before any client has connected, so a timeout cannot change it and
// shows only in exit status 6. The one-second limit keeps the test short. Locks and instance are
// still released, although no session came about.
TEST_F(Server, OwnListenerTimesOutSilently) {
  fake_be_set("accept_timeout", "1");
  ThreadServer s;
  StartParams p;
  p.kind = 0;
  s.start(p);
  StartOutcome o = s.outcome();
  EXPECT_EQ(0, o.status);
  EXPECT_GT(o.port1, 0);
  EXPECT_EQ(6, s.join());
  EXPECT_EQ(std::string::npos, s.log().find("CAN'T CONNECT"));
  server_calls_in_order(fake_be_call_log(), {"object_locks_delete_user 7", "DB_instance_close"});
}

// Failures before the client connects: what the parent reads and the exit status.
TEST_F(Server, StartupFailuresReportOneOutcome) {
  // One row is one startup step that fails. The exit status tells the steps apart: 3 for the open,
  // the configuration and the initialisation, 2 for refusals by release, status or server facts,
  // and 4 for the shared state and the process row. The reported code is not always the one the
  // back-end returned: -109 from vyr_id_get reaches the parent as -1, while -51 from the same call
  // passes through unchanged.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;
    int32_t status;
    int32_t ext_code;
    int32_t dbms_code;
    const char* message;
    intptr_t exit_status;
  } cases[] = {
      {"open DBMS error", {{"DB_instance_open", "-51"}, {"xerr_dbms_code", "28000"}, {"xerr_message", "no such role"}},
       -51, 0, 28000, "no such role", 3},
      {"open DBMS error without text", {{"DB_instance_open", "-51"}}, -51, 0, 0, "Unknown error", 3},
      {"open refused", {{"DB_instance_open", "-93"}}, -93, 0, 0, "", 3},
      {"light back-end outside its mode", {{"DB_instance_open", "-83"}}, -83, 0, 0, "", 3},
      {"release too old", {{"release", "92000"}}, -450, -465, 0, "Connection failed", 2},
      {"release too new", {{"release", "110000"}}, -450, -466, 0, "Connection failed", 2},
      {"instance paused", {{"status", "4"}}, -481, 0, 0, "", 2},
      {"instance closed", {{"status", "2"}}, -8, 0, 0, "", 2},
      {"status lookup fails", {{"DB_instance_get_status", "-37"}}, -37, 0, 0, "", 2},
      {"configuration", {{"DB_server_config_read", "-51"}, {"xerr_message", "cfg"}}, -51, 0, 0, "cfg", 3},
      {"initialisation", {{"DB_instance_init", "-12"}}, -12, 0, 0, "", 3},
      {"back-end without server facts", {{"dbms_id", "99"}}, QO_OPERATION_NOT_AVAILABLE, 0, 0, "", 2},
      {"shared state", {{"vyr_id_get", "-109"}}, -1, 0, 0, "", 4},
      {"shared state DBMS error", {{"vyr_id_get", "-51"}}, -51, 0, 0, "Unknown error", 4},
      {"process row", {{"pinfo_insert", "-22"}}, -22, 0, 0, "", 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fake_be_reset();
    // The settings go in after the reset, which would wipe them, and before the start, because the
    // failing calls are made while the server comes up.
    for (auto& [n, v] : k.settings) fake_be_set(n, v);
    ThreadServer s;
    StartParams p;
    p.kind = 5;
    s.start(p);
    StartOutcome o = s.outcome();
    EXPECT_EQ(k.status, o.status);
    EXPECT_EQ(k.ext_code, o.ext_code);
    EXPECT_EQ(k.dbms_code, o.dbms_code);
    // Position 0 makes this a prefix comparison: the reported message has to begin with the
    // expected text and may go on after it.
    EXPECT_EQ(0u, o.message.find(k.message)) << o.message;
    EXPECT_EQ(k.exit_status, s.join());
    // Exactly one outcome: nothing follows it.
    int32_t more = 0;
    // The thread has been joined by now, so a second report would already be waiting in the pipe.
    // A failing read proves that there is none.
    EXPECT_NE(0, LO_read_long(s.parent, &more));
  }
}

// Release -1 stands for an instance without the engine's tables. Status 4 ends the start with -481
// in the table above, so getting a ready server here proves that the status was not checked. No
// process row is written either.
TEST_F(Server, ReleaseWithoutEngineTablesSkipsTheChecks) {
  fake_be_set("release", "-1");
  fake_be_set("status", "4");  // would refuse if it were checked
  ReadyServer s(5);
  s.disconnect_and_join();
  EXPECT_EQ(std::string::npos, fake_be_call_log().find("pinfo_insert"));
}

// The same status 4 that refuses others lets an administrator in. The order matters: unused
// process rows are purged first so that they do not count, then the processes are counted, and
// only then is the status set.
TEST_F(Server, AdministratorReopensPausedInstanceWithoutProcesses) {
  fake_be_set("status", "4");
  fake_be_set("admin", "1");
  ReadyServer s(5);
  ASSERT_EQ(0, s.cl().disconnect());
  EXPECT_EQ(0, s.join());
  server_calls_in_order(fake_be_call_log(), {"DB_pinfo_purge_unused", "DB_instance_get_process_count",
                                "DB_instance_set_status"});
}

TEST_F(Server, TooOldRequestEndsWithMinus99) {
  fake_be_set("maxtimediff", "60");
  ThreadServer s;
  StartParams p;
  p.kind = 5;
  p.password = "secret";
  // The request time lies 100 seconds away from the clock against a limit of 60, so the difference
  // alone decides. The refusal gives -99 both as the reported status and as the exit status.
  p.request_time = static_cast<int32_t>(std::time(nullptr)) + 100;
  s.start(p);
  EXPECT_EQ(-99, s.outcome().status);
  EXPECT_EQ(-99, s.join());
}

TEST_F(Server, AgeCheckSkippedWithoutPasswordOrLimit) {
  for (const char* limit : {"-1", "60"}) {
    fake_be_reset();
    fake_be_set("maxtimediff", limit);
    ThreadServer s;
    StartParams p;
    p.kind = 5;
    // Each pass switches off one condition: first the limit is -1 with a real password, then the
    // limit is 60 with the text that marks a missing password.
    p.password = std::string(limit) == "-1" ? "secret" : "null=password";
    // This is a time in 1970, far beyond a limit of 60 seconds, so status 0 can only mean that the
    // check was not made.
    p.request_time = 1000;
    s.start(p);
    EXPECT_EQ(0, s.outcome().status) << limit;
    s.greet_and_disconnect();
  }
}

TEST_F(Server, PasswordReachesTheBackEndAsSent) {
  fake_be_set("password", "s3cret");
  ThreadServer s;
  StartParams p;
  p.kind = 5;
  p.password = "s3cret";
  s.start(p);
  EXPECT_EQ(0, s.outcome().status);
  s.greet_and_disconnect();
  // The password may reach the back-end but must not turn up in the server's own log.
  EXPECT_EQ(std::string::npos, s.log().find("s3cret"));
}

// At this point the parent has already been told 0, so a failure can no longer be reported there
// and shows only in the exit status, 7 for the log.
TEST_F(Server, FailuresAfterTheReadyReportEndWithTheirStatus) {
  struct Case {
    const char* setting;
    intptr_t status;
  } cases[] = {{"DB_log_init", 7}};
  for (const Case& k : cases) {
    fake_be_reset();
    fake_be_set(k.setting, "-1");
    ThreadServer s;
    StartParams p;
    p.kind = 5;
    s.start(p);
    EXPECT_EQ(0, s.outcome().status);
    EXPECT_EQ(k.status, s.join()) << k.setting;
  }
}

// ---- the request loop ----

TEST_F(Server, LoopEndsOnUnknownCodeAndLostClient) {
  // The two bad codes lie just outside the valid range on either side, and both end the loop with
  // 9. A client that goes away between requests gives 8. In all three cases the open transaction
  // has to be rolled back before the locks are deleted and the instance is closed.
  struct Case {
    const char* name;
    int32_t code;  // 0x7fffffff: the client just closes
    intptr_t status;
  } cases[] = {{"above the table", SVR_REQUEST_COUNT, 9},
               {"negative", -1, 9},
               {"client closes between requests", 0x7fffffff, 8}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fake_be_reset();
    ReadyServer s(1);
    Client c = s.cl();
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));  // a user transaction is open
    if (k.code == 0x7fffffff) {
      // A shutdown ends the connection in both directions at once but leaves the descriptor itself
      // open.
      shutdown(s.client_fds[1], SHUT_RDWR);
    } else {
      // Codes outside the enumeration go out as the raw number.
      ASSERT_EQ(0, CH_write_command(c.channel(), k.code));
      // No reply is read for this code, so the buffered command has to be pushed out explicitly.
      ASSERT_EQ(0, CH_flush(c.channel()));
    }
    EXPECT_EQ(k.status, s.join());
    std::string log = fake_be_call_log();
    server_calls_in_order(log, {"DB_trans_user_start", "DB_trans_user_rollback", "object_locks_delete_user 7",
                   "DB_instance_close"});
  }
}

// Counterpart to the refusal of SVR_REQUEST_COUNT above: a code inside the table is dispatched and
// answered.
TEST_F(Server, HighestCodeIsServed) {
  ReadyServer s(5);
  Client c = s.cl();
  EXPECT_EQ(0, c.call(SVR_REQ_CONNECTION_SET_INLINE_CAD, {1}));
  s.disconnect_and_join();
}

TEST_F(Server, ClientLostMidRequestEndsTheSessionCleanly) {
  ReadyServer s(1);
  Client c = s.cl();
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_TRANS_SET_AUTOCOMMIT));  // its argument never comes
  // The command has to leave the buffer before the shutdown. Otherwise the server would see a
  // client lost between requests, which is the case tested above.
  CH_flush(c.channel());
  shutdown(s.client_fds[1], SHUT_RDWR);
  intptr_t st = s.join();
  // Either ending is accepted, kReturned or status 2. What has to hold in both is the cleanup
  // order checked next.
  EXPECT_TRUE(st == kReturned || st == 2) << st;
  server_calls_in_order(fake_be_call_log(), {"DB_trans_user_rollback", "DB_log_end", "object_locks_delete_user 7",
                                "DB_instance_close"});
}

// ---- replies ----

TEST_F(Server, NoOpsAnswerNothingAndKeepTheChannelInStep) {
  ReadyServer s(5);
  Client c = s.cl();
  // These codes are sent without waiting for an answer, because none comes and a read would block.
  for (SVR_REQUEST_CODE code : {SVR_REQ_NOOP_123, SVR_REQ_NOOP_124, SVR_REQ_NOOP_148, SVR_REQ_RESERVED_209, SVR_REQ_RESERVED_210}) ASSERT_EQ(0, c.send(code));
  // The arguments of an unsupported request still have to be consumed by the server. If it left
  // them in the channel, they would be taken for the next request code, and the id request at the
  // end of this test would fail.
  EXPECT_EQ(-210, [&] {
    CH_write_command(c.channel(), SVR_REQ_UNSUPPORTED_166);
    CH_write_long(c.channel(), 1);
    CH_write_dynamic_string(c.channel(), u"x");
    int32_t rc = 0;
    CH_read_long(c.channel(), &rc);
    return rc;
  }());
  EXPECT_EQ(-296, [&] {
    CH_write_command(c.channel(), SVR_REQ_OBSOLETE_216);
    CH_write_nstring(c.channel(), u"old");
    int32_t rc = 0;
    CH_read_long(c.channel(), &rc);
    return rc;
  }());
  int32_t id = 0;
  ASSERT_EQ(0, c.connection_id_get(&id));
  EXPECT_EQ(7, id);
  s.disconnect_and_join();
}

TEST_F(Server, TransactionsAndTheLastError) {
  ReadyServer s(5);
  Client c = s.cl();
  EXPECT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
  // A second start is refused while a transaction is open, and the first one stays open: the
  // rollback that follows still succeeds.
  EXPECT_EQ(QO_TRANS_IN_PROGRESS, c.call(SVR_REQ_TRANS_USER_START));
  EXPECT_EQ(0, c.call(SVR_REQ_TRANS_USER_ROLLBACK));
  // The fake back-end lives in the same process, so a setting changed now takes effect on the
  // running server's next call.
  fake_be_set("DB_trans_user_start", "-51");
  fake_be_set("xerr_dbms_code", "40001");
  fake_be_set("xerr_message", "serialization failure");
  EXPECT_EQ(-51, c.call(SVR_REQ_TRANS_USER_START));
  fake_be_set("DB_trans_user_start", "0");
  EXPECT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));  // the failed start left no transaction open
  vyr::client::XErr e;
  EXPECT_EQ(-51, c.ext_error_get(&e));  // the last failure stays readable
  EXPECT_EQ(40001, e.dbms_code);
  EXPECT_EQ(std::u16string(u"serialization failure"), e.message);
  EXPECT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
  int32_t level = 0;
  EXPECT_EQ(0, c.call(SVR_REQ_ISOLATION_LEVEL_SET, {3}));
  EXPECT_EQ(0, c.call_with_value(SVR_REQ_ISOLATION_LEVEL_GET, {}, &level));
  EXPECT_EQ(3, level);
  EXPECT_EQ(0, c.call_with_value(SVR_REQ_ISOLATION_IS_ALLOWED, {9}, &level));
  // Two results must be told apart here: the request itself succeeds with 0, and the answer for
  // level 9 is also 0, meaning not allowed.
  EXPECT_EQ(0, level);
  s.disconnect_and_join();
}

TEST_F(Server, ReadOnlyRefusesTransactionsWithTheParentsCode) {
  fake_be_set("readonly", "1");
  StartParams p;
  // The code for refused transactions is supplied by the parent at start, so -5000 coming back
  // shows that the server passes it on instead of using a code of its own.
  p.refusal_code = -5000;
  ReadyServer s(5, p);
  Client c = s.cl();
  for (SVR_REQUEST_CODE code : {SVR_REQ_TRANS_USER_START, SVR_REQ_TRANS_USER_COMMIT, SVR_REQ_TRANS_USER_ROLLBACK}) EXPECT_EQ(-5000, c.call(code)) << code;
  EXPECT_EQ(-5000, c.call(SVR_REQ_TRANS_SET_AUTOCOMMIT, {5}));
  int32_t value = 0;
  EXPECT_EQ(0, c.call_with_value(SVR_REQ_TRANS_GET_AUTOCOMMIT, {}, &value));
  // Reading the value is still allowed. It is 1000 and not 5, because the set request just before
  // was refused and changed nothing.
  EXPECT_EQ(1000, value);
  s.disconnect_and_join();
  // The refusal happens in the server, before the back-end is asked.
  EXPECT_EQ(std::string::npos, fake_be_call_log().find("DB_trans_user_start"));
}

TEST_F(Server, InformationReplies) {
  fake_be_set("case_sensitive", "1");
  fake_be_set("connection_properties", "256");
  fake_be_set("admin", "1");
  fake_be_set("instances", "2");
  // This is larger than 2147483647, the highest 32-bit signed value, so a reply cut to 32 bits
  // would come back wrong.
  fake_be_set("now", "4102444800");  // after 2038 travels whole
  ReadyServer s(5);
  Client c = s.cl();
  int32_t id = 0, props = 0;
  ASSERT_EQ(0, c.connection_get_properties(&id, &props));
  // The base value 0x21 is the one a plain session gives in the first test. The setting 256 adds
  // 0x100, and with 0x10 the sum is 0x131.
  EXPECT_EQ(0x21 | 0x10 | 0x100, props);
  std::u16string user;
  ASSERT_EQ(0, c.user_get(SVR_REQ_CURRENT_USER_GET, &user));
  EXPECT_EQ(std::u16string(u"vyr_user"), user);
  ASSERT_EQ(0, c.user_get(SVR_REQ_ADMIN_USER_GET, &user));
  EXPECT_EQ(std::u16string(u"vyr"), user);
  int32_t admin = 0;
  ASSERT_EQ(0, c.user_is_admin(&admin));
  EXPECT_EQ(1, admin);
  int64_t now = 0;
  EXPECT_EQ(0, c.dbms_current_time(&now));
  EXPECT_EQ(4102444800LL, now);
  SVR_INSTANCE_STATUS st{};
  ASSERT_EQ(0, c.instance_get_status(&st));
  EXPECT_EQ(1, st.status);
  EXPECT_EQ(103006, st.release);
  EXPECT_STREQ("10.3.0.6", st.revision);
  std::vector<DB_INSTANCE_INFO> list;
  ASSERT_EQ(0, c.instance_list(&list));
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(std::u16string(u"inst1"), std::u16string(list[1].name));
  DB_SERVER_CONFIG cfg{};
  ASSERT_EQ(0, c.server_info_get(&cfg));
  EXPECT_EQ(6, cfg.streampoolsize);
  EXPECT_EQ(QO_NO_PERMISSIONS, [&] {
    // The right is withdrawn in the middle of the session and the next request is refused, so
    // having been an administrator at the start is not enough.
    fake_be_set("admin", "0");
    return c.call(SVR_REQ_INSTANCE_SET_STATUS, {1});
  }());
  std::string text;
  EXPECT_EQ(-1011, c.error_message_get(-1500, &text));  // no catalogue loaded
  s.disconnect_and_join();
}

TEST_F(Server, FailedStatusLookupKeepsTheConnection) {
  ReadyServer s(5);
  Client c = s.cl();
  // This is set only after the server is ready, because a failing status lookup during startup
  // ends the server with status 2. In a running session the error goes to the client and the
  // connection goes on.
  fake_be_set("DB_instance_get_status", "-83");
  SVR_INSTANCE_STATUS st{};
  EXPECT_EQ(-83, c.instance_get_status(&st));
  int32_t id = 0;
  ASSERT_EQ(0, c.connection_id_get(&id));
  s.disconnect_and_join();
}

TEST_F(Server, ServerInfoSetKeepsReadOnlyAndTemp) {
  fake_be_set("readonly", "1");
  StartParams p;
  p.refusal_code = -5000;
  ReadyServer s(5, p);
  Client c = s.cl();
  DB_SERVER_CONFIG cfg{};
  ASSERT_EQ(0, c.server_info_get(&cfg));
  // Three fields are changed, but only maxdistinct may take effect: the read-only flag and the
  // temp directory keep the values they had, and the request still answers 0.
  cfg.readonly = 0;
  cfg.maxdistinct = 77;
  // The size of the literal is in bytes and includes its terminator, so the copied path is
  // complete.
  std::memcpy(cfg.temp, u"/elsewhere", sizeof u"/elsewhere");
  EXPECT_EQ(0, c.server_info_set(cfg));
  DB_SERVER_CONFIG back{};
  ASSERT_EQ(0, c.server_info_get(&back));
  EXPECT_EQ(77, back.maxdistinct);
  EXPECT_EQ(1, back.readonly);
  EXPECT_EQ(std::u16string(u"/tmp"), std::u16string(back.temp));
  EXPECT_EQ(-5000, c.call(SVR_REQ_TRANS_USER_START));  // still refused
  s.disconnect_and_join();
}

TEST_F(Server, ClientReleasePropertyExtendsTheNodeName) {
  ReadyServer s(5);
  Client c = s.cl();
  // This request has no reply, so the id request behind it would read wrong data if the server did
  // send one.
  ASSERT_EQ(0, c.connection_set_property(u"qo_client_release", u"10.3"));
  int32_t id = 0;
  ASSERT_EQ(0, c.connection_id_get(&id));  // no reply came in between
  s.disconnect_and_join();
  // The process row is replaced rather than changed: it is deleted and inserted again with the
  // release behind the node name. The newline in the expected text marks the end of the name, so
  // the plain "localhost" cannot match the extended one.
  server_calls_in_order(fake_be_call_log(), {"pinfo_insert localhost\n", "pinfo_delete",
                                "pinfo_insert localhost:10.3\n"});
}

// An empty list is a valid argument and is accepted after a filled one.
TEST_F(Server, IdListReplacesAndClears) {
  ReadyServer s(5);
  Client c = s.cl();
  EXPECT_EQ(0, c.connection_set_id_list({4, 5, 6}));
  EXPECT_EQ(0, c.connection_set_id_list({}));
  s.disconnect_and_join();
}

// The count of an id list comes from the client: past what one request may hold the
// ids are still read (the next request starts in step) and the request is refused.
TEST_F(Server, IdListPastTheBoundIsReadAndRefused) {
  ReadyServer s(5);
  Client c = s.cl();
  // One more than the bound: 16777217 ids. They are sent in chunks of 65536, which makes 256 full
  // chunks and a last one with a single id.
  const int32_t count = (1 << 24) + 1;
  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_CONNECTION_SET_ID_LIST));
  ASSERT_EQ(0, CH_write_long(c.channel(), count));
  std::vector<int32_t> chunk(1 << 16, 7);
  for (int32_t done = 0; done < count;) {
    int32_t n = std::min<int32_t>(count - done, static_cast<int32_t>(chunk.size()));
    ASSERT_EQ(0, CH_write_long_array(c.channel(), chunk.data(), n));
    done += n;
  }
  int32_t rc = 0;
  ASSERT_EQ(0, CH_read_long(c.channel(), &rc));
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, rc);
  // A normal list right after the refusal is accepted, which proves that the server consumed every
  // id of the oversized one.
  EXPECT_EQ(0, c.connection_set_id_list({4, 5, 6}));
  s.disconnect_and_join();
}

TEST_F(Server, ProxySessionAndBack) {
  ReadyServer s(5);
  Client c = s.cl();
  // user kind 2 + name, password kind 0, no roles, no extra.
  CH_write_command(c.channel(), SVR_REQ_CONNECTION_SWITCH_TO_PROXY);
  CH_write_long(c.channel(), 2);
  CH_write_nstring(c.channel(), u"editor");
  CH_write_long(c.channel(), 0);
  CH_write_long(c.channel(), 0);
  CH_write_long(c.channel(), 0);
  // Starting from -1 keeps a reply that was not stored from passing as success.
  int32_t rc = -1;
  ASSERT_EQ(0, CH_read_long(c.channel(), &rc));
  EXPECT_EQ(0, rc);
  EXPECT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
  // In a normal session this second start gives QO_TRANS_IN_PROGRESS, as in
  // TransactionsAndTheLastError.
  EXPECT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));  // a proxy session routes its own transaction
  EXPECT_EQ(0, c.call(SVR_REQ_CONNECTION_RESTORE_PRIMARY));
  // The proxy mark stays after the way back: the back-end decides about a second start.
  EXPECT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
  EXPECT_EQ(0, c.call(SVR_REQ_TRANS_USER_ROLLBACK));
  s.disconnect_and_join();
  std::string log = fake_be_call_log();
  // The search starts at the restore call, so the start found behind it is the one made after the
  // way back, not one of the two proxy starts.
  server_calls_in_order(log, {"DB_connection_restore_primary_session", "DB_trans_user_start", "DB_trans_user_rollback"});
}

TEST_F(Server, LayerCacheAllAndBack) {
  struct Case {
    const char* what;
    const char* cache_rc;
    int32_t rc;
    bool cached;
  } cases[] = {
      {"every layer cached", "0", 0, true},
      {"back-end failure drops the registration cache again", "-51", QO_DB_IO_ERROR, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fake_be_reset();
    fake_be_set("registrations", "3");
    fake_be_set("DB_cache_all_layers", k.cache_rc);
    ReadyServer s(5);
    Client c = s.cl();
    EXPECT_EQ(k.rc, c.call(SVR_REQ_LAYER_CACHE_ALL));
    // Disabling answers 0 whether or not the caching succeeded. The difference shows only in the
    // call log, which is checked below.
    EXPECT_EQ(0, c.call(SVR_REQ_SCHEMA_CACHE_DISABLE));
    s.disconnect_and_join();
    std::string log = fake_be_call_log();
    // The registrations read are handed to the shared state's cache for the caching (no
    // store call shows it: the cache is the manager's own).
    server_calls_in_order(log, {"DB_registration_scan 1", "DB_registration_scan 0", "DB_registration_scan 0",
                   "DB_registration_scan 0", "DB_cache_all_layers"});
    EXPECT_EQ(k.cached, log.find("DB_connection_disable_schema_cache") != std::string::npos)
        << "request 360 turns the schema cache off only after a complete caching";
  }
  // Another DBMS than the six full back-ends caches nothing.
  fake_be_reset();
  // With this back-end the request still answers 0, but the caching call must be missing from the
  // log.
  fake_be_set("dbms_id", "17");
  ReadyServer s(5);
  EXPECT_EQ(0, s.cl().call(SVR_REQ_LAYER_CACHE_ALL));
  s.disconnect_and_join();
  EXPECT_EQ(std::string::npos, fake_be_call_log().find("DB_cache_all_layers"));
}

TEST_F(Server, TerminateRefusesItselfAndUnknownTargets) {
  fake_be_set("terminate_priv", "1");
  ReadyServer s(5);
  Client c = s.cl();
  auto terminate = [&](int32_t kind, int32_t id) {
    CH_write_command(c.channel(), SVR_REQ_PROCESS_TERMINATE);
    CH_write_long(c.channel(), kind);
    // The id is part of the request only for kind 1. Sending it for kind 2 would leave an extra
    // number in the channel and put the next request out of step.
    if (kind == 1) CH_write_long(c.channel(), id);
    CH_write_string(c.channel(), "");
    int32_t rc = 0;
    CH_read_long(c.channel(), &rc);
    return rc;
  };
  EXPECT_EQ(QO_NO_PERMISSIONS, terminate(1, 7));  // this connection
  EXPECT_EQ(QO_FAILURE, terminate(1, 99));        // no such connection
  // Kind 2 spares the calling connection, so with no other one there is nothing to end and the
  // request succeeds.
  EXPECT_EQ(0, terminate(2, 0));                  // this is the only connection
  int32_t rights = -1;
  EXPECT_EQ(0, c.call_with_value(SVR_REQ_USER_HAS_TERMINATE_PRIV, {}, &rights));
  EXPECT_EQ(2, rights);
  s.disconnect_and_join();
}

TEST_F(Server, StreamListRequests) {
  ReadyServer s(5);
  Client c = s.cl();
  int32_t created[5];
  ASSERT_EQ(0, c.stream_create(created));
  EXPECT_EQ(1, created[0]);
  EXPECT_EQ(16384, created[1]);
  EXPECT_EQ(65536, created[2]);
  EXPECT_EQ(512, created[3]);
  EXPECT_EQ(204800, created[4]);
  ASSERT_EQ(0, c.stream_create(created));
  // Ids are handed out in sequence, and the second stream gets 2 while the first is still open.
  EXPECT_EQ(2, created[0]);
  EXPECT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {1, 1}));
  EXPECT_EQ(0, c.call(SVR_REQ_STREAM_FREE, {1}));
  // Freeing removes the stream from the list, so a second free of the same id fails just like an
  // id that was not created, such as 9.
  EXPECT_EQ(QO_INVALID_STREAM, c.call(SVR_REQ_STREAM_FREE, {1}));
  EXPECT_EQ(QO_INVALID_STREAM, c.call(SVR_REQ_STREAM_CLOSE, {9, 0}));
  vyr::client::XErr e;
  EXPECT_EQ(QO_INVALID_STREAM, c.stream_ext_error_get(9, &e));
  EXPECT_EQ(0, c.stream_ext_error_get(2, &e));
  EXPECT_EQ(0, c.call(SVR_REQ_CONNECTION_SET_OPTION, {0, 0, 0, 50, 0, 0, 0, 0, 3, 0}));
  int32_t opts[10];
  ASSERT_EQ(0, c.stream_settings_get(opts));
  EXPECT_EQ(50, opts[3]);
  EXPECT_EQ(3, opts[8]);
  // A zero in the request leaves a setting as it was: the first value was sent as 0 and still
  // reads 16384, while the fourth and the ninth took over 50 and 3.
  EXPECT_EQ(16384, opts[0]);
  // The fourth value went through as 50 above but is refused as 101, with a code of its own. The
  // next call is refused because of its first two values, 100 and 50.
  EXPECT_EQ(-159, c.call(SVR_REQ_CONNECTION_SET_OPTION, {0, 0, 0, 101, 0, 0, 0, 0, 3, 0}));
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, c.call(SVR_REQ_CONNECTION_SET_OPTION, {100, 50, 0, 0, 0, 0, 0, 0, 3, 0}));
  // The seventh value is obsolete: the request succeeds, and a note in the server's log is the
  // trace it leaves.
  EXPECT_EQ(0, c.call(SVR_REQ_CONNECTION_SET_OPTION, {0, 0, 0, 0, 0, 0, 5, 0, 3, 0}));
  fake_be_set("DB_stream_init", "-12");
  ASSERT_EQ(-12, c.stream_create(created));
  s.disconnect_and_join();
  EXPECT_NE(std::string::npos, s.log().find("\"blob_bytes\" is an obsolete parameter"));
  std::string log = fake_be_call_log();
  // The client frees stream 1 but not stream 2, so the server has to close what is left while it
  // shuts down, after the log has ended and before the locks are deleted.
  server_calls_in_order(log, {"DB_stream_init 7_1", "DB_stream_init 7_2", "DB_stream_close 1 0",
                 "DB_stream_free", "DB_log_end", "DB_stream_close 1 1", "object_locks_delete_user 7"});
}

}  // namespace

namespace {

// Sends one terminate request and returns the server's code. The id goes out only for kind 1,
// which names a single connection; for other kinds the argument is ignored. The trailing string
// belongs to the request for every kind.
int32_t terminate_request(Client& c, int32_t kind, int32_t id) {
  CH_write_command(c.channel(), SVR_REQ_PROCESS_TERMINATE);
  CH_write_long(c.channel(), kind);
  if (kind == 1) CH_write_long(c.channel(), id);
  CH_write_string(c.channel(), "");
  int32_t rc = 0;
  CH_read_long(c.channel(), &rc);
  return rc;
}

// This connection runs direct-connect; the others are listed with (pid, direct-connect).
TEST_F(Server, TerminateAllChecksEveryTargetFirst) {
  struct Case {
    const char* name;
    const char* privilege;
    const char* others;
    int32_t rc;
    // The number of connections that must really be ended. Without the privilege it is 0, not 1,
    // so a refusal must not come after some targets have already gone.
    int ended;
  } cases[] = {
      {"DBMS privilege ends listener-started and direct connections", "1", "8/100/0,9/101/1", 0, 2},
      {"without the privilege nothing is ended", "0", "8/100/0,9/101/1", QO_NO_PERMISSIONS, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fake_be_reset();
    fake_be_set("terminate_priv", k.privilege);
    fake_be_set("other_connections", k.others);
    ReadyServer s(5);
    Client c = s.cl();
    EXPECT_EQ(k.rc, terminate_request(c, 2, 0));
    s.disconnect_and_join();
    std::string log = fake_be_call_log();
    int ended = 0;
    // Counts the log entries. Stepping on by one character after each hit keeps the search from
    // finding the same entry again.
    for (size_t p = 0; (p = log.find("DB_connection_terminate_process", p)) != std::string::npos; ++p)
      ++ended;
    EXPECT_EQ(k.ended, ended);
  }
}

TEST_F(Server, DbmsTextRequests) {
  ReadyServer s(5);
  Client c = s.cl();
  VYR_CHANNEL* ch = c.channel();
  int32_t v = 0, count = 0;
  // 74: flag, count and the names.
  EXPECT_EQ(0, c.call_with_value(SVR_REQ_DBMS_SHAPE_ATTR_NAME, {}, &v));
  EXPECT_EQ(0, v);
  // The helper has read the return code and the flag; the count and the names still wait in the
  // channel and have to be read by hand.
  ASSERT_EQ(0, CH_read_long(ch, &count));
  EXPECT_EQ(14, count);
  std::vector<std::u16string> names;
  for (int32_t i = 0; i < count; ++i) {
    VYRWCHAR* n = nullptr;
    ASSERT_EQ(0, CH_read_dynamic_string(ch, &n));
    names.emplace_back(n ? n : u"");
    // The string read was allocated for the caller, who has to release it. A null result is turned
    // into an empty name first.
    std::free(n);
  }
  EXPECT_EQ(std::u16string(u"points"), names[0]);
  // 167 and 203: code, count, texts.
  for (SVR_REQUEST_CODE code : {SVR_REQ_DBMS_GET_FUNCTION_NAME, SVR_REQ_DBMS_GET_RESERVED_KEYWORDS}) {
    EXPECT_EQ(0, c.call_with_value(code, {}, &count));
    for (int32_t i = 0; i < count; ++i) {
      VYRWCHAR buf[64];
      // The texts are not compared, but they all have to be read, or the next request would take
      // them for its reply.
      ASSERT_EQ(0, CH_read_safe_string(ch, buf, 64));
    }
    EXPECT_EQ(code == SVR_REQ_DBMS_GET_FUNCTION_NAME ? 2 : 3, count);
  }
  // 357: the query comes back with the clause.
  CH_write_command(ch, SVR_REQ_PAGINATION_CLAUSE_GET);
  CH_write_nstring(ch, u"SELECT a FROM t");
  int32_t rc = -1;
  ASSERT_EQ(0, CH_read_long(ch, &rc));
  ASSERT_EQ(0, rc);
  VYRWCHAR clause[128];
  ASSERT_EQ(0, CH_read_safe_string(ch, clause, 128));
  EXPECT_EQ(std::u16string(u"SELECT a FROM t LIMIT ? OFFSET ?"), std::u16string(clause));
  // 300: the relate pattern is read only for relation 8.
  for (int32_t relation : {2, 8}) {
    CH_write_command(ch, SVR_REQ_SPATIAL_FILTER_SQL_GET);
    CH_write_nstring(ch, u"shape");
    CH_write_long(ch, 2);
    CH_write_long(ch, relation);
    // The server expects the pattern exactly when the relation is 8. Sending it for relation 2, or
    // leaving it out for 8, would put the channel out of step.
    if (relation == 8) CH_write_nstring(ch, u"T********");
    ASSERT_EQ(0, CH_read_long(ch, &rc));
    ASSERT_EQ(0, rc);
    VYRWCHAR sql[128];
    ASSERT_EQ(0, CH_read_safe_string(ch, sql, 128));
    EXPECT_EQ(relation == 8 ? std::u16string(u"rel8(shape,T********)") : std::u16string(u"rel2(shape)"),
              std::u16string(sql));
  }
  s.disconnect_and_join();
}

TEST_F(Server, UpgradeableByRelease) {
  struct Case {
    const char* release;
    int32_t answer;
  } cases[] = {{"93001", 1}, {"103006", 1}, {"103100", 0}};
  for (const Case& k : cases) {
    fake_be_reset();
    ReadyServer s(5);
    // The release is changed only after the start, so that the startup checks see the default
    // release and not the one under test. The lowest upgradeable release is 93001: that one and
    // 103006 answer 1, and the newer 103100 answers 0.
    fake_be_set("release", k.release);
    fake_be_set("release_low", "93001");
    Client c = s.cl();
    for (SVR_REQUEST_CODE code : {SVR_REQ_INSTANCE_IS_UPGRADEABLE, SVR_REQ_KWX_UTIL_IS_UPGRADEABLE}) {
      int32_t answer = -1;
      EXPECT_EQ(0, c.call_with_value(code, {}, &answer)) << k.release;
      EXPECT_EQ(k.answer, answer) << k.release << " " << code;
    }
    s.disconnect_and_join();
  }
}

}  // namespace

namespace {

TEST_F(Server, WrongArgumentCountEndsOnlyTheThread) {
  // These strings own the memory that argv points into, so they have to outlive the server thread,
  // which is joined before the test ends.
  std::vector<std::string> args = {"hulvo", "i", "o", "", "u", "0_x", HULVO_THREADED_MARKER, "5"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The count of 8 leaves out the closing null pointer, as is usual for argv.
  SVR_MAIN_ARGS m{8, argv.data(), nullptr};
  pthread_t t;
  ASSERT_EQ(0, pthread_create(&t, nullptr, ThreadServer::run, &m));
  void* rv = nullptr;
  pthread_join(t, &rv);
  // The status arrives as the thread's return value. That the test gets this far shows that the
  // process itself was not ended.
  EXPECT_EQ(1, reinterpret_cast<intptr_t>(rv));
  EXPECT_EQ(std::string::npos, fake_be_call_log().find("DB_instance_open"));
}

}  // namespace

namespace {

// A peer from another address than the client node the parent named gets no session.
TEST_F(Server, OwnListenerRefusesPeersFromElsewhere) {
  // The refused peer does not end the wait, so this limit is what lets the server finish, with the
  // same status 6 as when nobody connects.
  fake_be_set("accept_timeout", "1");
  ThreadServer s;
  StartParams p;
  p.kind = 0;
  p.node_name = "192.0.2.1";  // a documentation address: never this host
  s.start(p);
  StartOutcome o = s.outcome();
  ASSERT_EQ(0, o.status);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(o.port1));
  // The connect succeeds although the peer is unwanted, because the system completes it for a
  // listening socket. The refusal shows only afterwards, as the end of the stream.
  ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
  char byte;
  // A result of 0 means that the server closed the connection in an orderly way without sending a
  // byte; a reset would give -1.
  EXPECT_EQ(0, recv(fd, &byte, 1, 0));  // closed without a greeting
  close(fd);
  EXPECT_EQ(6, s.join());
}

}  // namespace
