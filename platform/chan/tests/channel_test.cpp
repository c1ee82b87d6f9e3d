#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "pair.h"
#include "vyr/request_codes.h"

namespace {

using Str = std::u16string;

TEST_P(OverEachTransport, ScalarsRoundTripAtTheirLimits) {
  ChannelPair p(GetParam());
  struct tm date{};
  date.tm_year = 2040 - 1900;  // after 2038
  date.tm_mon = 2;
  date.tm_mday = 31;
  date.tm_hour = 2;
  date.tm_min = 30;
  date.tm_isdst = 1;
  for (int16_t v : {int16_t(SHRT_MIN), int16_t(-1), int16_t(0), int16_t(SHRT_MAX)})
    ASSERT_EQ(0, CH_write_short(p.client, v));
  for (int32_t v : {INT_MIN, -10, 0, INT_MAX}) ASSERT_EQ(0, CH_write_long(p.client, v));
  ASSERT_EQ(0, CH_write_ulong(p.client, UINT_MAX));
  for (int64_t v : {int64_t(LLONG_MIN), int64_t(1) << 40, int64_t(LLONG_MAX)}) ASSERT_EQ(0, CH_write_int64(p.client, v));
  ASSERT_EQ(0, CH_write_uint64(p.client, ULLONG_MAX));
  ASSERT_EQ(0, CH_write_float(p.client, -1.5e30f));
  ASSERT_EQ(0, CH_write_lfloat(p.client, 9.999e35));
  ASSERT_EQ(0, CH_write_lfloat(p.client, NAN));
  ASSERT_EQ(0, CH_write_date(p.client, &date));
  ASSERT_EQ(0, CH_flush(p.client));

  for (int16_t want : {int16_t(SHRT_MIN), int16_t(-1), int16_t(0), int16_t(SHRT_MAX)}) {
    int16_t v = 7;
    ASSERT_EQ(0, CH_read_short(p.server, &v));
    EXPECT_EQ(want, v);
  }
  for (int32_t want : {INT_MIN, -10, 0, INT_MAX}) {
    int32_t v = 7;
    ASSERT_EQ(0, CH_read_long(p.server, &v));
    EXPECT_EQ(want, v);
  }
  uint32_t u = 0;
  ASSERT_EQ(0, CH_read_ulong(p.server, &u));
  EXPECT_EQ(UINT_MAX, u);
  for (int64_t want : {int64_t(LLONG_MIN), int64_t(1) << 40, int64_t(LLONG_MAX)}) {
    int64_t v = 7;
    ASSERT_EQ(0, CH_read_int64(p.server, &v));
    EXPECT_EQ(want, v);
  }
  uint64_t u64 = 0;
  ASSERT_EQ(0, CH_read_uint64(p.server, &u64));
  EXPECT_EQ(ULLONG_MAX, u64);
  float f = 0;
  ASSERT_EQ(0, CH_read_float(p.server, &f));
  EXPECT_EQ(-1.5e30f, f);
  double d = 0;
  ASSERT_EQ(0, CH_read_lfloat(p.server, &d));
  EXPECT_EQ(9.999e35, d);
  ASSERT_EQ(0, CH_read_lfloat(p.server, &d));
  EXPECT_TRUE(std::isnan(d));
  struct tm got;
  std::memset(&got, 0x55, sizeof got);
  ASSERT_EQ(0, CH_read_date(p.server, &got));
  EXPECT_EQ(140, got.tm_year);
  EXPECT_EQ(31, got.tm_mday);
  EXPECT_EQ(30, got.tm_min);
  EXPECT_EQ(1, got.tm_isdst);
  EXPECT_EQ(0, got.tm_gmtoff);  // fields outside the nine are cleared
}

TEST_P(OverEachTransport, WideAndNarrowStrings) {
  ChannelPair p(GetParam());
  const Str text = u"Stra\u00dfe \u6771\u4eac \U0001F600";  // includes a surrogate pair
  ASSERT_EQ(0, CH_write_nstring(p.client, nullptr));
  ASSERT_EQ(0, CH_write_nstring(p.client, u""));
  ASSERT_EQ(0, CH_write_nstring(p.client, text.c_str()));
  ASSERT_EQ(0, CH_write_dynamic_string(p.client, nullptr));
  ASSERT_EQ(0, CH_write_dynamic_string(p.client, u""));
  ASSERT_EQ(0, CH_write_dynamic_string(p.client, text.c_str()));
  ASSERT_EQ(0, CH_write_string(p.client, "caf\xc3\xa9"));
  ASSERT_EQ(0, CH_write_astring(p.client, nullptr));
  ASSERT_EQ(0, CH_flush(p.client));

  VYRWCHAR buf[64];
  buf[0] = u'x';
  ASSERT_EQ(0, CH_read_safe_string(p.server, buf, 64));
  EXPECT_EQ(Str(), Str(buf));  // null reads as empty
  ASSERT_EQ(0, CH_read_safe_string(p.server, buf, 64));
  EXPECT_EQ(Str(), Str(buf));
  ASSERT_EQ(0, CH_read_safe_string(p.server, buf, 64));
  EXPECT_EQ(text, Str(buf));

  VYRWCHAR* dyn = reinterpret_cast<VYRWCHAR*>(1);
  ASSERT_EQ(0, CH_read_dynamic_string(p.server, &dyn));
  EXPECT_EQ(nullptr, dyn);
  ASSERT_EQ(0, CH_read_dynamic_string(p.server, &dyn));
  ASSERT_NE(nullptr, dyn);
  EXPECT_EQ(Str(), Str(dyn));
  std::free(dyn);
  ASSERT_EQ(0, CH_read_dynamic_string(p.server, &dyn));
  EXPECT_EQ(text, Str(dyn));
  std::free(dyn);

  char nb[16];
  ASSERT_EQ(0, CH_read_string(p.server, nb, sizeof nb));
  EXPECT_STREQ("caf\xc3\xa9", nb);
  ASSERT_EQ(0, CH_read_string(p.server, nb, sizeof nb));
  EXPECT_STREQ("", nb);
}

// A string is accepted up to one unit below the bound; one more unit loses the
// connection rather than being cut.
TEST_P(OverEachTransport, SafeStringBoundIsEnforced) {
  struct Case {
    size_t units;
    int32_t bound;
    bool ok;
  };
  for (Case c : {Case{0, 1, true}, Case{225, 226, true}, Case{226, 226, false},
                 Case{1000, 32, false}}) {
    ChannelPair p(GetParam());
    Str s(c.units, u'a');
    ASSERT_EQ(0, CH_write_nstring(p.client, s.c_str()));
    ASSERT_EQ(0, CH_write_long(p.client, 42));
    ASSERT_EQ(0, CH_flush(p.client));
    std::vector<VYRWCHAR> buf(c.bound + 1, u'#');
    int32_t rc = CH_read_safe_string(p.server, buf.data(), c.bound);
    int32_t after = 0;
    if (c.ok) {
      ASSERT_EQ(0, rc) << c.units;
      EXPECT_EQ(s, Str(buf.data()));
      ASSERT_EQ(0, CH_read_long(p.server, &after));
      EXPECT_EQ(42, after);
    } else {
      EXPECT_EQ(-10, rc) << c.units;
      EXPECT_EQ(u'#', buf[c.bound]);  // nothing written past the bound
      EXPECT_EQ(-10, CH_read_long(p.server, &after));  // the channel stays lost
      EXPECT_EQ(1, CH_is_lost(p.server));
    }
  }
}

TEST_P(OverEachTransport, FidArraysFollowTheClientRelease) {
  struct Case {
    int32_t release;
    int64_t value;
    int32_t write_rc;
  };
  for (Case c : {Case{0, INT32_MAX, 0}, Case{89311, int64_t(INT32_MAX) + 1, -410},
                 Case{89311, -1, 0}, Case{89312, int64_t(INT32_MAX) + 1, 0},
                 Case{89312, INT64_MAX, 0}}) {
    ChannelPair p(GetParam());
    CH_set_release(p.server, c.release);
    CH_set_release(p.client, c.release);
    const int64_t ids[3] = {1, c.value, 3};
    ASSERT_EQ(c.write_rc, CH_write_fid_array(p.server, ids, 3)) << c.release << " " << c.value;
    ASSERT_EQ(0, CH_write_long(p.server, 77));
    ASSERT_EQ(0, CH_flush(p.server));
    int64_t got[3] = {0, 0, 0};
    if (c.write_rc == 0) {
      ASSERT_EQ(0, CH_read_fid_array(p.client, got, 3));
      EXPECT_EQ(c.value, got[1]);
      EXPECT_EQ(3, got[2]);
    }
    // A refused array leaves nothing on the wire: the next value follows directly.
    int32_t next = 0;
    ASSERT_EQ(0, CH_read_long(p.client, &next));
    EXPECT_EQ(77, next);
  }
}

TEST_P(OverEachTransport, IdWidthOnTheWire) {
  // Below 89312 three ids take 12 bytes, from it 24: the peer reading them as longs sees it.
  for (int32_t release : {89311, 89312}) {
    ChannelPair p(GetParam());
    CH_set_release(p.server, release);
    const int64_t ids[3] = {5, 6, 7};
    ASSERT_EQ(0, CH_write_fid_array(p.server, ids, 3));
    ASSERT_EQ(0, CH_write_long(p.server, -1));
    ASSERT_EQ(0, CH_flush(p.server));
    int32_t words[7];
    int n = release < 89312 ? 4 : 7;
    ASSERT_EQ(0, CH_read_long_array(p.client, words, n));
    EXPECT_EQ(-1, words[n - 1]);
    EXPECT_EQ(7, words[n - 2]);
  }
}

TEST_P(OverEachTransport, LongArrays) {
  ChannelPair p(GetParam());
  const int32_t v[4] = {INT_MIN, 0, 1, INT_MAX};
  ASSERT_EQ(0, CH_write_long_array(p.client, v, 4));
  ASSERT_EQ(0, CH_write_long_array(p.client, nullptr, 0));
  ASSERT_EQ(0, CH_flush(p.client));
  int32_t got[4] = {};
  ASSERT_EQ(0, CH_read_long_array(p.server, got, 4));
  EXPECT_EQ(0, std::memcmp(v, got, sizeof v));
  EXPECT_EQ(0, CH_read_long_array(p.server, nullptr, 0));
}

// Pieces of 59,999 and 60,000 bytes go; 60,001 is refused. The end record closes it.
TEST_P(OverEachTransport, BlobSegmentsAtThePieceLimit) {
  ChannelPair p(GetParam());
  std::thread writer([&] {
    std::vector<uint8_t> data(60001);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    EXPECT_EQ(0, CH_write_blob_seg(p.server, data.data(), 59999, 0));
    EXPECT_EQ(0, CH_write_blob_seg(p.server, data.data(), 60000, 1));
    EXPECT_EQ(0, CH_write_blob_end(p.server, 119999, 1));
    EXPECT_EQ(-10, CH_write_blob_seg(p.server, data.data(), 60001, 1));
  });
  std::vector<uint8_t> buf(60000);
  int32_t len, last, is_end;
  int64_t total;
  ASSERT_EQ(0, CH_read_blob_seg(p.client, buf.data(), &len, &last, &is_end, &total));
  EXPECT_EQ(59999, len);
  EXPECT_EQ(0, last);
  EXPECT_EQ(uint8_t(59998 * 7), buf[59998]);
  ASSERT_EQ(0, CH_read_blob_seg(p.client, buf.data(), &len, &last, &is_end, &total));
  EXPECT_EQ(60000, len);
  EXPECT_EQ(1, last);
  ASSERT_EQ(0, CH_read_blob_seg(p.client, buf.data(), &len, &last, &is_end, &total));
  EXPECT_EQ(1, is_end);
  EXPECT_EQ(119999, total);
  writer.join();
}

// The peer closing in the middle of a value is a lost connection for every reader.
TEST_P(OverEachTransport, PeerClosingMidValueLosesTheConnection) {
  struct Case {
    const char* what;
    int32_t (*read)(VYR_CHANNEL*);
  };
  const Case cases[] = {
      {"int64", [](VYR_CHANNEL* c) { int64_t v; return CH_read_int64(c, &v); }},
      {"safe string", [](VYR_CHANNEL* c) { VYRWCHAR b[300]; return CH_read_safe_string(c, b, 300); }},
      {"dynamic string", [](VYR_CHANNEL* c) { VYRWCHAR* s = nullptr; return CH_read_dynamic_string(c, &s); }},
      {"blob piece", [](VYR_CHANNEL* c) {
         std::vector<uint8_t> b(60000);
         int32_t l, last, e;
         int64_t t;
         return CH_read_blob_seg(c, b.data(), &l, &last, &e, &t);
       }},
  };
  for (const Case& c : cases) {
    ChannelPair p(GetParam());
    // A header promising more than follows: count 200 then 3 units; or half an int64.
    const uint8_t partial_string[] = {0, 0, 0, 200, 0, 'a', 0, 'b', 0, 'c'};
    const uint8_t partial_blob[] = {0, 0, 0, 1, 0, 0, 0, 100, 0, 0, 0, 1, 9, 9};
    const uint8_t partial_int[] = {0, 0, 0, 1};
    std::string w = c.what;
    // Raw bytes go out as 32-bit words.
    auto send_raw = [&](const uint8_t* b, size_t n) {
      for (size_t i = 0; i + 4 <= n; i += 4) {
        int32_t v = int32_t((uint32_t(b[i]) << 24) | (uint32_t(b[i + 1]) << 16) |
                            (uint32_t(b[i + 2]) << 8) | b[i + 3]);
        CH_write_long(p.client, v);
      }
      if (n % 4 == 2) CH_write_short(p.client, 0);  // 4 more bytes, still short of the count
      CH_flush(p.client);
    };
    if (w == "int64") send_raw(partial_int, sizeof partial_int);
    else if (w == "blob piece") send_raw(partial_blob, sizeof partial_blob);
    else send_raw(partial_string, sizeof partial_string);
    p.close_client();
    EXPECT_EQ(-10, c.read(p.server)) << c.what;
    EXPECT_EQ(1, CH_is_lost(p.server));
    int32_t code = 0;
    EXPECT_EQ(-1, CH_read_command(p.server, &code));
  }
}

TEST_P(OverEachTransport, ShortOutsideItsRangeIsRefused) {
  ChannelPair p(GetParam());
  ASSERT_EQ(0, CH_write_long(p.client, 40000));
  ASSERT_EQ(0, CH_flush(p.client));
  int16_t v;
  EXPECT_EQ(-10, CH_read_short(p.server, &v));
}

TEST_P(OverEachTransport, DataWaitingAndCommands) {
  ChannelPair p(GetParam());
  EXPECT_EQ(0, CH_data_waiting(p.server));
  ASSERT_EQ(0, CH_write_command(p.client, SVR_REQ_CONNECTION_SET_INLINE_CAD));
  EXPECT_EQ(0, CH_data_waiting(p.server));  // still in the client's write buffer
  ASSERT_EQ(0, CH_flush(p.client));
  for (int i = 0; i < 200 && !CH_data_waiting(p.server); ++i) usleep(1000);
  EXPECT_EQ(1, CH_data_waiting(p.server));
  int32_t code = 0;
  ASSERT_EQ(0, CH_read_command(p.server, &code));
  EXPECT_EQ(SVR_REQ_CONNECTION_SET_INLINE_CAD, code);
  p.close_client();
  EXPECT_EQ(-1, CH_read_command(p.server, &code));
}

// Replies larger than any socket or queue buffer flow while the peer reads.
TEST_P(OverEachTransport, LargeDynamicStringBothWays) {
  ChannelPair p(GetParam());
  Str big(3 * 1000 * 1000, u'z');
  big[12345] = u'\u00e9';
  std::thread writer([&] { EXPECT_EQ(0, CH_write_dynamic_string(p.client, big.c_str())); CH_flush(p.client); });
  VYRWCHAR* got = nullptr;
  ASSERT_EQ(0, CH_read_dynamic_string(p.server, &got));
  writer.join();
  EXPECT_TRUE(big == Str(got));
  std::free(got);
}

TEST_P(OverEachTransport, DynamicStringCountBeyondTheLimitIsRefusedUnread) {
  ChannelPair p(GetParam());
  ASSERT_EQ(0, CH_write_ulong(p.client, CH_STRING_MAX + 1u));
  ASSERT_EQ(0, CH_flush(p.client));
  VYRWCHAR* s = nullptr;
  EXPECT_EQ(-10, CH_read_dynamic_string(p.server, &s));
  EXPECT_EQ(nullptr, s);
}

// A request loop as server and client run it: without the flush before each blocking
// read, either side would wait forever on bytes still in the other's buffer.
TEST_P(OverEachTransport, RequestReplyLoopNeedsNoExplicitFlush) {
  ChannelPair p(GetParam());
  std::thread server([&] {
    for (;;) {
      int32_t code;
      if (CH_read_command(p.server, &code) != 0) return;
      if (code == SVR_REQ_DISCONNECT) return;
      VYRWCHAR name[64];
      ASSERT_EQ(0, CH_read_safe_string(p.server, name, 64));
      ASSERT_EQ(0, CH_write_long(p.server, 0));
      ASSERT_EQ(0, CH_write_int64(p.server, int64_t(code) * 1000));
      ASSERT_EQ(0, CH_write_nstring(p.server, name));
    }
  });
  for (int32_t i = 100; i < 600; ++i) {
    ASSERT_EQ(0, CH_write_command(p.client, i));
    ASSERT_EQ(0, CH_write_nstring(p.client, u"layer"));
    int32_t rc = -1;
    int64_t v = 0;
    VYRWCHAR back[64];
    ASSERT_EQ(0, CH_read_long(p.client, &rc));
    ASSERT_EQ(0, CH_read_int64(p.client, &v));
    ASSERT_EQ(0, CH_read_safe_string(p.client, back, 64));
    ASSERT_EQ(int64_t(i) * 1000, v);
  }
  ASSERT_EQ(0, CH_write_command(p.client, SVR_REQ_DISCONNECT));
  ASSERT_EQ(0, CH_flush(p.client));
  server.join();
}

INSTANTIATE_TEST_SUITE_P(Channel, OverEachTransport,
                         testing::Values(Transport::Tcp, Transport::InheritedUnix,
                                         Transport::InProcess),
                         transport_name);

TEST(ChannelCreate, InProcessSideCanBeAttachedAgain) {
  ChannelPair p(Transport::InProcess);
  int32_t v = 0;
  VYR_CHANNEL* unattached = nullptr;
  ASSERT_EQ(0, CH_create(CH_KIND_MEMORY, -1, &unattached));
  EXPECT_EQ(-10, CH_read_long(unattached, &v));
  // A new client channel takes over the client side after the first one went away.
  p.close_client();
  EXPECT_EQ(-10, CH_read_long(p.server, &v));
  VYR_CHANNEL* again = nullptr;
  ASSERT_EQ(0, CH_create(CH_KIND_MEMORY, -1, &again));
  ASSERT_EQ(0, CH_set_client_or_server(again, CH_SIDE_CLIENT));
  ASSERT_EQ(0, CH_CMEM_readjust_chanlsys(again, p.sys));
  ASSERT_EQ(0, CH_CMEM_readjust_chanlsys(p.server, p.sys));
  ASSERT_EQ(0, CH_write_long(again, 99));
  ASSERT_EQ(0, CH_flush(again));
  ASSERT_EQ(0, CH_read_long(p.server, &v));
  EXPECT_EQ(99, v);
  CH_destroy(again);
  CH_destroy(unattached);
}

TEST(ChannelCreate, RefusesWhatIsNotAStreamSocket) {
  VYR_CHANNEL* ch = nullptr;
  EXPECT_EQ(-10, CH_create(1, 987654, &ch));  // not an open descriptor
  EXPECT_EQ(nullptr, ch);
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  EXPECT_EQ(-10, CH_create(1, fds[0], &ch));
  ASSERT_EQ(0, CH_create(CH_KIND_SHARED, -1, &ch));
  EXPECT_EQ(-10, CH_reset_shared_chanl_io(ch, fds[0]));  // a pipe, not a Unix socket
  int32_t v;
  EXPECT_NE(0, CH_read_long(ch, &v));  // never bound
  CH_destroy(ch);
  close(fds[0]);
  close(fds[1]);
  int tcp = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(-10, CH_create(CH_KIND_SHARED, tcp, &ch));  // the shared kind wants a Unix socket
  close(tcp);
}

}  // namespace
