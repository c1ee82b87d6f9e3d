// The server as a process started by the listener host: parent channels by name,
// the packed password, an inherited client socket, and the process's exit status.
#include <fcntl.h>
#include <semaphore.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include <vyr/core/unpack.h>
#include <vyr/errors.h>

#include "harness.h"

namespace {

TEST(Host, ServesTheHarnessSequenceAndExitsZero) {
  HostServer s;
  StartParams p;
  p.password = packed("pw 1");
  ASSERT_NO_FATAL_FAILURE(s.start("password=pw 1", p));
  StartOutcome o = s.outcome();
  ASSERT_EQ(0, o.status);
  EXPECT_EQ(-1, o.port1);
  EXPECT_EQ(s.pid, o.pid);
  Client c = s.client();
  vyr::client::Hello h;
  ASSERT_EQ(0, c.hello(&h));
  ASSERT_EQ(0, c.client_release_set(103006));
  RELEASE_RECORD r{};
  ASSERT_EQ(0, c.server_release_get(&r));
  EXPECT_EQ(103006, r.release);
  int32_t t = 0, id = 0, props = 0;
  ASSERT_EQ(0, c.server_time_get(&t));
  ASSERT_EQ(0, c.instance_release_get(&r));
  ASSERT_EQ(0, c.connection_get_properties(&id, &props));
  ASSERT_EQ(0, c.connection_id_get(&id));
  vyr::client::XErr e;
  EXPECT_EQ(0, c.ext_error_get(&e));
  for (SVR_REQUEST_CODE code : {SVR_REQ_TRANS_USER_START, SVR_REQ_TRANS_USER_COMMIT, SVR_REQ_TRANS_USER_START, SVR_REQ_TRANS_USER_ROLLBACK}) EXPECT_EQ(0, c.call(code)) << code;
  EXPECT_EQ(0, c.call(SVR_REQ_TRANS_SET_AUTOCOMMIT, {10}));
  int32_t v = 0;
  EXPECT_EQ(0, c.call_with_value(SVR_REQ_TRANS_GET_AUTOCOMMIT, {}, &v));
  EXPECT_EQ(10, v);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.wait_exit());
  // The error log is the instance's and holds no password.
  std::string log = read_file(s.home + "/vyr_inst1.log");
  EXPECT_EQ(std::string::npos, log.find("pw 1"));
  EXPECT_NE(std::string::npos, s.calls().find("DB_instance_close"));
}

TEST(Host, ExitStatuses) {
  struct Case {
    const char* name;
    const char* settings;
    int32_t request_time_offset;
    int32_t code;  // request sent after the hello; 0: none
    int argc;
    int status;
  } cases[] = {
      {"unknown request", "", 0, SVR_REQUEST_COUNT, 9, 9},
      {"request too old", "maxtimediff=60", 100, 0, 9, 157},
      {"eight arguments", "", 0, 0, 8, 1},
      {"instance refused", "DB_instance_open=-93", 0, 0, 9, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    HostServer s;
    StartParams p;
    p.password = packed("pw");
    if (k.request_time_offset)
      p.request_time = static_cast<int32_t>(std::time(nullptr)) + k.request_time_offset;
    ASSERT_NO_FATAL_FAILURE(s.start(k.settings, p, k.argc));
    if (k.code) {
      ASSERT_EQ(0, s.outcome().status);
      Client c = s.client();
      vyr::client::Hello h;
      ASSERT_EQ(0, c.hello(&h));
      // Codes outside the enumeration go out as the raw number.
      ASSERT_EQ(0, CH_write_command(c.channel(), k.code));
      ASSERT_EQ(0, CH_flush(c.channel()));
    }
    EXPECT_EQ(k.status, s.wait_exit());
  }
}

TEST(Host, ClientLanguageSelectsLocaleAndCatalogue) {
  HostServer s;
  s.nls = "vyrdb;UTF8;en_US.utf8";
  std::string dir = s.home + "/locale/msg/utf8";
  ASSERT_EQ(0, system(("mkdir -p " + dir).c_str()));
  {
    std::ofstream f(dir + "/en_US_error.msg");
    f << "Success\nFailure\n+ continued\nThird\n# WARNING MESSAGES\nWarn zero\nWarn one\n";
  }
  ASSERT_NO_FATAL_FAILURE(s.start("", StartParams{}));
  ASSERT_EQ(0, s.outcome().status);
  Client c = s.client();
  vyr::client::Hello h;
  ASSERT_EQ(0, c.hello(&h));
  std::string text;
  EXPECT_EQ(0, c.error_message_get(-1, &text));
  EXPECT_EQ("Failure continued", text);
  EXPECT_EQ(0, c.error_message_get(-1001, &text));
  EXPECT_EQ("Warn one", text);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.wait_exit());
  EXPECT_NE(std::string::npos, s.calls().find("database=vyrdb;UTF8;en_US.utf8 server= locale=en"));
}

TEST(Host, TurkishCaseRulesBecomeEnglish) {
  HostServer s;
  s.nls = "vyrdb;UTF8;tr_TR.utf8;tr_TR";
  ASSERT_NO_FATAL_FAILURE(s.start("", StartParams{}));
  ASSERT_EQ(0, s.outcome().status);
  Client c = s.client();
  vyr::client::Hello h;
  ASSERT_EQ(0, c.hello(&h));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.wait_exit());
  EXPECT_NE(std::string::npos, s.calls().find("locale=en_US\n"));
}

TEST(Host, ListenerStopEndsTheProcessWithZero) {
  HostServer s;
  s.stop_name = "/hulvo_stop_" + std::to_string(getpid());
  sem_t* sem = sem_open(s.stop_name.c_str(), O_CREAT | O_EXCL, 0600, 0);
  ASSERT_NE(SEM_FAILED, sem);
  ASSERT_NO_FATAL_FAILURE(s.start("", StartParams{}));
  ASSERT_EQ(0, s.outcome().status);
  Client c = s.client();
  vyr::client::Hello h;
  ASSERT_EQ(0, c.hello(&h));
  sem_post(sem);
  EXPECT_EQ(0, s.wait_exit());
  sem_close(sem);
  sem_unlink(s.stop_name.c_str());
}

TEST(Host, DamagedPasswordIsReportedAndStartUpGoesOn) {
  HostServer s;
  StartParams p;
  p.password = "not a packed text";
  ASSERT_NO_FATAL_FAILURE(s.start("", p));
  StartOutcome first = s.outcome();
  EXPECT_EQ(QO_INVALID_USER, first.status);  // the unpack result comes first
  StartOutcome ready = s.outcome();
  EXPECT_EQ(0, ready.status);
  Client c = s.client();
  vyr::client::Hello h;
  ASSERT_EQ(0, c.hello(&h));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.wait_exit());
}

TEST(Host, LostClientLeavesNoSessionBehind) {
  HostServer s;
  StartParams p;
  ASSERT_NO_FATAL_FAILURE(s.start("", p));
  ASSERT_EQ(0, s.outcome().status);
  Client c = s.client();
  vyr::client::Hello h;
  ASSERT_EQ(0, c.hello(&h));
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_TRANS_SET_AUTOCOMMIT));  // its argument never comes
  CH_flush(c.channel());
  CH_destroy(s.client_ch);
  s.client_ch = nullptr;
  close(s.client_fds[1]);
  s.client_fds[1] = -1;
  int st = s.wait_exit();
  EXPECT_TRUE(st == 2) << st;
  std::string calls = s.calls();
  size_t rb = calls.find("DB_trans_user_rollback");
  size_t row = calls.find("pinfo_delete");
  size_t sm = calls.find("object_locks_delete_user");  // the shared state closes
  size_t close_at = calls.find("DB_instance_close");
  EXPECT_NE(std::string::npos, rb);
  EXPECT_LT(rb, row) << "the process row goes after the rollback";
  EXPECT_LT(row, sm);
  EXPECT_LT(sm, close_at);
  EXPECT_NE(std::string::npos, close_at);
}

}  // namespace
