// What the stream list releases of the request families when a stream's statement ends
// and when the stream goes: the list calls each family through the release it
// registered, so a family that forgets to register leaves its record behind.
#include <cstdlib>

#include <gtest/gtest.h>
#include <vyr/errors.h>

#include "edit/svr_edit.h"
#include "query/svr_query.h"
#include "core/svr_buf.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"
#include "server/svr_instance.h"
#include "server/svr_loop.h"
#include "version/svr_version.h"

namespace {

struct StreamConn {
  SVR_HANDLE* h = static_cast<SVR_HANDLE*>(std::calloc(1, sizeof(SVR_HANDLE)));
  ~StreamConn() {
    stream_free_all(h);
    std::free(h);
  }
  // A stream with a prepared edit, a query and a state lock, as a request leaves it.
  SVR_STREAM* busy_stream(uint32_t id) {
    SVR_STREAM* s = static_cast<SVR_STREAM*>(std::calloc(1, sizeof(SVR_STREAM)));
    s->server = h;
    s->id = id;
    s->log_id = s->auto_log_id = -1;
    s->next = h->streams;
    h->streams = s;
    h->stream_count++;
    EXPECT_NE(nullptr, edit_of(s));
    s->query = static_cast<SVR_QUERY*>(std::calloc(1, sizeof(SVR_QUERY)));
    s->state_locked = 1;
    return s;
  }
};

TEST(StreamRelease, EveryFamilyRegistersItsRelease) {
  for (SvrStreamFamily f : {SvrStreamFamily::kEdit, SvrStreamFamily::kQuery, SvrStreamFamily::kVersion}) {
    SCOPED_TRACE(static_cast<int>(f));
    EXPECT_NE(nullptr, stream_release_of(f));
  }
  EXPECT_EQ(nullptr, stream_release_of(SvrStreamFamily::kCount));
}

TEST(StreamRelease, CloseEndsTheStatementsPartsAndKeepsTheQuery) {
  StreamConn c;
  SVR_STREAM* s = c.busy_stream(1);
  EXPECT_EQ(0, stream_close(s, 0));
  EXPECT_EQ(nullptr, s->edit);
  EXPECT_NE(nullptr, s->query);  // its filters stay for the next statement
  EXPECT_EQ(0, s->state_locked);
}

// The leak check at exit sees a family's record that the free left behind.
TEST(StreamRelease, FreeAndDisconnectReleaseEveryFamily) {
  StreamConn c;
  c.busy_stream(1);
  c.busy_stream(2);
  EXPECT_EQ(0, stream_free(c.h, 1));
  EXPECT_EQ(1, c.h->stream_count);
  EXPECT_EQ(QO_INVALID_STREAM, stream_free(c.h, 1));
  // Stream 2 goes with the connection (the fixture's stream_free_all).
}

}  // namespace
