// Every Netezza stream has a DBMS session of its own: opened with the stream, listed in
// the instance, tested by the server test in list order and closed with the stream; a
// stream whose connect fails leaves nothing listed and no record.
#include <cstdlib>
#include <string>

#include "../nz_scripted.h"

namespace {

using nztest::N;
using nztest::Scripted;

class NzStreams : public Scripted {
 protected:
  DB_STREAM* stream() {
    expect_stream_session();
    DB_STREAM* s = nullptr;
    EXPECT_EQ(DB_stream_init(&s, inst_, nullptr, nullptr), 0);
    return s;
  }
  static int listed(const DB_INSTANCE* inst) {
    int n = 0;
    for (const LIGHT_STREAM_CONNECTION* c = inst->stream_connections; c; c = c->next) ++n;
    return n;
  }
  void drop(DB_STREAM* s) {
    DB_stream_free(s);
    std::free(s);
  }
  static void expect_test_queries(vyr::odbc::ScriptedOdbc& odbc, int count) {
    for (int i = 1; i <= count; ++i) {
      const std::string sql = "SELECT CURRENT_TIMESTAMP, " + std::to_string(i) + " FROM _v_dual";
      odbc.expect(sql.c_str());
    }
  }
};

TEST_F(NzStreams, EachStreamConnectsAndTheServerTestReachesEveryConnection) {
  open_ready();
  DB_STREAM* a = stream();
  DB_STREAM* b = stream();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(odbc_.counts().connects, 3);
  EXPECT_EQ(listed(inst_), 2);
  EXPECT_NE(a->hdbc, b->hdbc);
  EXPECT_NE(a->hdbc, inst_->conn.hdbc);
  // Options asked for by the caller do not change the block size.
  EXPECT_EQ(a->options.maxarraysize, 250);
  EXPECT_EQ(a->options.attrbufsize, 1048576);

  expect_test_queries(odbc_, 3);
  EXPECT_EQ(DB_instance_test_server(inst_), 0);

  drop(a);
  EXPECT_EQ(odbc_.counts().disconnects, 1);
  EXPECT_EQ(listed(inst_), 1);
  EXPECT_EQ(inst_->stream_connections->hdbc, b->hdbc);
  expect_test_queries(odbc_, 2);
  EXPECT_EQ(DB_instance_test_server(inst_), 0);
  drop(b);
  EXPECT_EQ(listed(inst_), 0);
  EXPECT_EQ(odbc_.counts().disconnects, 2);
}

TEST_F(NzStreams, ServerTestAnswersTheFirstFailure) {
  open_ready();
  DB_STREAM* a = stream();
  odbc_.expect("SELECT CURRENT_TIMESTAMP, 1 FROM _v_dual");
  odbc_.expect("SELECT CURRENT_TIMESTAMP, 2 FROM _v_dual");
  odbc_.fail("08S01", 0, "communication link failure");
  EXPECT_EQ(DB_instance_test_server(inst_), QO_DB_CONNECTION_LOST);
  DB_XERR x{};
  DB_instance_get_xerr(&x, inst_);
  EXPECT_EQ(N(x.message), "communication link failure");
  drop(a);
}

TEST_F(NzStreams, FailedStreamConnectLeavesNothingListed) {
  open_ready();
  struct Case {
    const char* sqlstate;
    bool at_connect;
    int rc;
  };
  const Case cases[] = {
      {"28000", true, QO_INVALID_USER},
      {"08001", true, QO_DB_CONNECTION_LOST},
      {"42000", false, QO_DB_IO_ERROR},  // the search path refused
  };
  for (const Case& c : cases) {
    if (c.at_connect) {
      odbc_.connect_fails_next(1, c.sqlstate, 0, "refused");
    } else {
      odbc_.expect(nztest::kLongPath);
      odbc_.fail(c.sqlstate, 0, "refused");
    }
    DB_STREAM* s = reinterpret_cast<DB_STREAM*>(&s);  // a caller's stale value
    EXPECT_EQ(DB_stream_init(&s, inst_, nullptr, nullptr), c.rc) << c.sqlstate;
    EXPECT_EQ(s, nullptr) << "no record for the caller to free (ASan sees a leak of it)";
    EXPECT_EQ(listed(inst_), 0);
    DB_XERR x{};
    DB_instance_get_xerr(&x, inst_);
    EXPECT_NE(N(x.message).find("refused"), std::string::npos) << c.sqlstate;
  }
}

// A close ends the stream's session, and the stream takes its next statement after it:
// that statement opens a session of its own again; statements of the instance's
// operation modes open none.
TEST_F(NzStreams, AStatementAfterACloseOpensTheStreamsSessionAgain) {
  open_ready();
  DB_STREAM* a = stream();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(DB_stream_close(a, 0, 0), 0);
  EXPECT_EQ(odbc_.counts().disconnects, 1);
  EXPECT_EQ(listed(inst_), 0);
  EXPECT_EQ(a->hdbc, nullptr);

  expect_stream_session();
  odbc_.expect("SELECT OBJECTID FROM PARCELS");
  ASSERT_EQ(DB_stream_prepare_sql(a, u"SELECT OBJECTID FROM PARCELS", 0), 0);
  EXPECT_EQ(odbc_.counts().connects, 3);
  EXPECT_EQ(listed(inst_), 1);
  ASSERT_NE(a->hdbc, nullptr);
  EXPECT_NE(a->hdbc, inst_->conn.hdbc);

  ASSERT_EQ(DB_stream_close(a, 0, 0), 0);
  ASSERT_EQ(DB_stream_set_operation_mode(a, 1), 0);
  odbc_.expect("SELECT OBJECTID FROM PARCELS");
  ASSERT_EQ(DB_stream_prepare_sql(a, u"SELECT OBJECTID FROM PARCELS", 0), 0);
  EXPECT_EQ(odbc_.counts().connects, 3) << "on the instance's session";
  EXPECT_EQ(a->hdbc, nullptr);

  // A session that cannot be opened fails the statement with the DBMS's code.
  ASSERT_EQ(DB_stream_close(a, 0, 0), 0);
  odbc_.connect_fails_next(1, "08001", 0, "refused");
  EXPECT_EQ(DB_stream_prepare_sql(a, u"SELECT OBJECTID FROM PARCELS", 0), QO_DB_CONNECTION_LOST);
  EXPECT_EQ(listed(inst_), 0);
  EXPECT_NE(N(a->common.xerr.message).find("refused"), std::string::npos);
  drop(a);
  EXPECT_EQ(odbc_.counts().disconnects, 2);
}

// Streams left open when the instance closes end their sessions with it.
TEST_F(NzStreams, InstanceCloseEndsTheStreamsSessions) {
  open_ready();
  DB_STREAM* a = stream();
  ASSERT_NE(a, nullptr);
  DB_instance_close(inst_);
  inst_ = nullptr;
  EXPECT_EQ(odbc_.counts().disconnects, 2);
  std::free(a);
}

}  // namespace
