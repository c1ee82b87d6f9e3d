#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <vyr/chan/stream_buffer.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VYR_TEST_ASAN 1
#endif
#endif
#if !defined(VYR_TEST_ASAN) && defined(__SANITIZE_ADDRESS__)
#define VYR_TEST_ASAN 1
#endif
#if VYR_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

#include "pair.h"

namespace {

// Bytes the program's heap holds now (the sanitizer's allocator when it runs under one).
size_t heap_in_use() {
#if VYR_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

DB_COLUMN_DEF col(int32_t type) {
  DB_COLUMN_DEF c{};
  c.type = type;
  return c;
}

// A row of: int16, int32, float, double, string, date, int64, shape bytes, BLOB.
struct TestRow {
  DB_COLUMN_DEF cols[9] = {col(1), col(2), col(3), col(4), col(5), col(7), col(11), col(8), col(6)};
  int16_t s = -7;
  int32_t l = 123456;
  float f = 2.5f;
  double d = -1e300;
  std::u16string text = u"r\u00f6w";
  struct tm date{};
  int64_t big = int64_t(1) << 50;
  std::vector<uint8_t> shape{1, 2, 3, 4, 5};
  void* values[9];
  int32_t lengths[9] = {};
  int16_t inds[9];
  SB_ROW row;

  explicit TestRow(bool with_blob, int32_t id = 0) : l(id) {
    date.tm_year = 139;  // 2039
    date.tm_mday = 1;
    void* v[9] = {&s, &l, &f, &d, text.data(), &date, &big, shape.data(), nullptr};
    std::memcpy(values, v, sizeof v);
    lengths[7] = int32_t(shape.size());
    for (auto& i : inds) i = SB_IND_VALUE;
    if (!with_blob) inds[8] = SB_IND_NULL;
    row = SB_ROW{9, cols, values, lengths, inds};
  }
};

struct Buffers {
  SB_BUFFER* out = nullptr;
  SB_BUFFER* in = nullptr;
  Buffers(int32_t min, int32_t max, int32_t count, VYR_CHANNEL* ch = nullptr) {
    EXPECT_EQ(0, SB_init(SB_TYPE_TO_CLIENT, min, max, count, 0, ch, &out));
    EXPECT_EQ(0, SB_init(SB_TYPE_TO_CLIENT, min, max, count, 0, ch, &in));
  }
  ~Buffers() {
    SB_free(out);
    SB_free(in);
  }
};

TEST(StreamBuffer, FillsToEachOfItsCodes) {
  struct Case {
    const char* what;
    int32_t min, max, count;
    bool blob, waiting, oob;
    int32_t rows_in;   // rows that go in before the stopping code
    int32_t stop;      // code of the first refused put
  };
  const Case cases[] = {
      {"object count", 16384, 65536, 3, false, false, false, 3, -3003},
      {"byte size", 16, 400, 512, false, false, false, 3, -3003},
      {"waiting client at the minimum", 200, 65536, 512, false, true, false, 2, -3003},
      {"row larger than any buffer", 16, 40, 512, false, false, false, 0, -294},
      {"row larger than any buffer, out of band", 16, 40, 512, false, false, true, 0, -3003},
  };
  for (const Case& c : cases) {
    Buffers b(c.min, c.max, c.count);
    TestRow r(c.blob);
    int32_t rc = 0;
    int32_t in = 0;
    while ((rc = SB_put_row(&r.row, c.waiting, b.out, c.oob)) == 0) ++in;
    EXPECT_EQ(c.stop, rc) << c.what;
    EXPECT_EQ(c.rows_in, in) << c.what;
    EXPECT_EQ(c.rows_in, SB_get_object_count(b.out)) << c.what;
    EXPECT_EQ(c.stop == -3003 && c.rows_in == 0 ? 1 : 0, SB_is_out_of_band(b.out)) << c.what;
  }
}

TEST(StreamBuffer, LongValuePiecesAndTheFullBufferCode) {
  Buffers b(16384, 150000, 512);
  TestRow r(true);
  ASSERT_EQ(-3004, SB_put_row(&r.row, 0, b.out, 1));  // row in, its long value follows
  std::vector<uint8_t> piece(60001, 0xAB);
  EXPECT_EQ(0, SB_put_blob(59999, piece.data(), 8, SB_PIECE_MORE, b.out));
  EXPECT_EQ(0, SB_put_blob(60000, piece.data(), 8, SB_PIECE_MORE, b.out));
  EXPECT_EQ(-66, SB_put_blob(60001, piece.data(), 8, SB_PIECE_MORE, b.out));
  int32_t used = SB_get_bytes_used(b.out);
  EXPECT_EQ(-3001, SB_put_blob(60000, piece.data(), 8, SB_PIECE_MORE, b.out));
  EXPECT_EQ(used, SB_get_bytes_used(b.out));  // a refused piece leaves nothing behind
  EXPECT_EQ(-66, SB_put_blob(1, piece.data(), 8, 4, b.out));  // unknown piece kind
}

TEST(StreamBuffer, PieceWithoutARowIsRefused) {
  Buffers b(16384, 65536, 512);
  uint8_t x = 1;
  EXPECT_EQ(-66, SB_put_blob(1, &x, 0, SB_PIECE_LAST, b.out));
}

TEST(StreamBuffer, UnknownColumnTypeIsRefused) {
  Buffers b(16384, 65536, 512);
  DB_COLUMN_DEF c = col(16);
  int32_t v = 1;
  void* vals[1] = {&v};
  int32_t lens[1] = {};
  int16_t inds[1] = {SB_IND_VALUE};
  SB_ROW row{1, &c, vals, lens, inds};
  EXPECT_EQ(-114, SB_put_row(&row, 0, b.out, 1));
  EXPECT_EQ(1, SB_is_empty(b.out));
}


// A row is written into the buffer as it is encoded: one that is refused part way (a
// column the buffer cannot carry after good ones, a row past the byte size, a row too
// large for any buffer) must leave the rows before it exactly as they were.
TEST(StreamBuffer, ARefusedRowLeavesNothingBehind) {
  SB_BUFFER* fresh = nullptr;
  ASSERT_EQ(0, SB_init(SB_TYPE_TO_CLIENT, 16, 65536, 512, 0, nullptr, &fresh));
  TestRow small(false);
  ASSERT_EQ(0, SB_put_row(&small.row, 0, fresh, 0));
  const int32_t one_row = SB_get_bytes_used(fresh);
  SB_free(fresh);

  DB_COLUMN_DEF bad_cols[2] = {col(2), col(16)};
  int32_t v = 7;
  void* bad_vals[2] = {&v, &v};
  int32_t bad_lens[2] = {};
  int16_t bad_inds[2] = {SB_IND_VALUE, SB_IND_VALUE};
  const SB_ROW bad_kind{2, bad_cols, bad_vals, bad_lens, bad_inds};
  TestRow big(false);
  big.shape.assign(5000, 0x5A);
  big.values[7] = big.shape.data();
  big.lengths[7] = int32_t(big.shape.size());

  struct Case {
    const char* what;
    const SB_ROW* row;
    int32_t allow_out_of_band, code;
  };
  const Case cases[] = {
      {"a column the buffer cannot carry after a good one", &bad_kind, 1, -114},
      {"a row past the byte size", &big.row, 1, -3003},
      {"a row past the byte size, no out of band", &big.row, 0, -3003},
  };
  for (const Case& c : cases) {
    Buffers b(16, 3 * one_row + 100, 512);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(0, SB_put_row(&small.row, 0, b.out, 1)) << c.what;
    const int32_t used = SB_get_bytes_used(b.out);
    EXPECT_EQ(3 * one_row, used) << c.what;
    EXPECT_EQ(c.code, SB_put_row(c.row, 0, b.out, c.allow_out_of_band)) << c.what;
    EXPECT_EQ(used, SB_get_bytes_used(b.out)) << c.what;
    EXPECT_EQ(3, SB_get_object_count(b.out)) << c.what;
    EXPECT_EQ(0, SB_is_out_of_band(b.out)) << c.what << ": rows before it stay in the buffer";
  }
  // Too large for any buffer: nothing stays of it, and the buffer takes rows again after
  // a reset.
  Buffers b(16, one_row + 100, 512);
  EXPECT_EQ(-294, SB_put_row(&big.row, 0, b.out, 0));
  EXPECT_EQ(0, SB_get_bytes_used(b.out));
  EXPECT_EQ(-3003, SB_put_row(&big.row, 0, b.out, 1));
  EXPECT_EQ(1, SB_is_out_of_band(b.out));
  EXPECT_EQ(0, SB_get_bytes_used(b.out));
  ASSERT_EQ(0, SB_reset(b.out));
  EXPECT_EQ(0, SB_put_row(&small.row, 0, b.out, 1));
  EXPECT_EQ(one_row, SB_get_bytes_used(b.out));
}
// Sends a buffer of `rows` rows, each with a long value of `blob_len` bytes in pieces of
// at most 60,000 (all pieces that fit), and checks what the receiver unpacks.
void exchange(Transport t, int32_t blob_len, int32_t max, bool expect_whole) {
  ChannelPair p(t);
  Buffers b(16384, max, 512);
  std::vector<uint8_t> value(static_cast<size_t>(blob_len));
  for (size_t i = 0; i < value.size(); ++i) value[i] = uint8_t(i % 251);
  TestRow r(true, 42);
  ASSERT_EQ(-3004, SB_put_row(&r.row, 0, b.out, 1));
  int32_t rc = 0;
  // A full-sized piece says more may follow; a short one (even empty) is the last.
  for (int32_t off = 0;;) {
    int32_t n = blob_len - off < 60000 ? blob_len - off : 60000;
    int32_t kind = n == 60000 ? SB_PIECE_MORE : SB_PIECE_LAST;
    rc = SB_put_blob(n, value.data() + off, 8, kind, b.out);
    if (rc || kind == SB_PIECE_LAST) break;
    off += n;
  }
  EXPECT_EQ(expect_whole ? 0 : -3001, rc);
  SB_set_last_buffer(b.out);
  SB_set_error(b.out, -51);
  std::thread sender([&] { EXPECT_EQ(0, SB_send_buffer(p.server, b.out)); });
  ASSERT_EQ(0, SB_receive_buffer(p.client, b.in));
  sender.join();
  EXPECT_EQ(1, SB_is_last(b.in));
  EXPECT_EQ(-51, SB_get_error(b.in));
  EXPECT_EQ(1, SB_get_object_count(b.in));

  TestRow got(false);
  ASSERT_EQ(0, SB_get_row(b.in, &got.row));
  EXPECT_EQ(-7, *static_cast<int16_t*>(got.values[0]));
  EXPECT_EQ(42, *static_cast<int32_t*>(got.values[1]));
  EXPECT_EQ(2.5f, *static_cast<float*>(got.values[2]));
  EXPECT_EQ(-1e300, *static_cast<double*>(got.values[3]));
  EXPECT_EQ(std::u16string(u"r\u00f6w"), std::u16string(static_cast<VYRWCHAR*>(got.values[4])));
  EXPECT_EQ(139, static_cast<struct tm*>(got.values[5])->tm_year);
  EXPECT_EQ(int64_t(1) << 50, *static_cast<int64_t*>(got.values[6]));
  ASSERT_EQ(5, got.lengths[7]);
  EXPECT_EQ(0, std::memcmp(r.shape.data(), got.values[7], 5));
  EXPECT_EQ(SB_IND_VALUE, got.inds[8]);
  const void* data = nullptr;
  int64_t len = -1;
  int32_t brc = SB_get_blob(b.in, 8, &data, &len);
  if (expect_whole) {
    ASSERT_EQ(0, brc);
    ASSERT_EQ(blob_len, len);
    if (len > 0) {
      EXPECT_EQ(0, std::memcmp(value.data(), data, size_t(len)));
    }
  } else {
    EXPECT_EQ(-3005, brc);  // the rest follows out of band
    EXPECT_EQ(0, len % 60000);
    EXPECT_LT(len, blob_len);
  }
  EXPECT_EQ(-66, SB_get_blob(b.in, 1, &data, &len));  // not a long column
  EXPECT_EQ(-4, SB_get_row(b.in, &got.row));
}

TEST_P(OverEachTransport, LongValuesAroundThePieceSize) {
  for (int32_t n : {0, 59999, 60000, 60001, 130000}) {
    SCOPED_TRACE(n);
    exchange(GetParam(), n, 400000, true);
  }
  exchange(GetParam(), 130000, 100000, false);  // second piece does not fit
}

TEST_P(OverEachTransport, ReceivedBufferBeyondTheReceiverLimitLosesTheConnection) {
  ChannelPair p(GetParam());
  SB_BUFFER *big, *small;
  ASSERT_EQ(0, SB_init(SB_TYPE_TO_CLIENT, 1024, 65536, 512, 0, nullptr, &big));
  ASSERT_EQ(0, SB_init(SB_TYPE_TO_CLIENT, 1024, 2048, 512, 0, nullptr, &small));
  TestRow r(false);
  while (SB_put_row(&r.row, 0, big, 0) == 0) {
  }
  ASSERT_GT(SB_get_bytes_used(big), 2048);
  std::thread sender([&] { SB_send_buffer(p.server, big); });
  EXPECT_EQ(-10, SB_receive_buffer(p.client, small));
  p.close_client();  // unblock the sender
  sender.join();
  SB_free(big);
  SB_free(small);
}

TEST_P(OverEachTransport, PeerClosingMidBufferLosesTheConnection) {
  ChannelPair p(GetParam());
  // Header announcing 1,000 bytes, then only 8.
  for (int32_t v : {0, 0, 1, 1000, 1, 9}) CH_write_long(p.client, v);
  CH_flush(p.client);
  p.close_client();
  SB_BUFFER* b;
  ASSERT_EQ(0, SB_init(SB_TYPE_FROM_CLIENT, 0, 0, 0, 0, nullptr, &b));
  EXPECT_EQ(-10, SB_receive_buffer(p.server, b));
  SB_free(b);
}


// The rows of a buffer are read one after another into the same place: a value shorter
// than the one before it, an empty one and a null each come back as they were put.
TEST(StreamBuffer, RowsReadInSuccessionGiveEachItsOwnValues) {
  struct Case {
    std::u16string text;
    std::vector<uint8_t> shape;
    bool null_shape;
  };
  const std::vector<Case> cases = {
      {u"a text of some length", std::vector<uint8_t>(40, 0xAB), false},
      {u"b", {1, 2, 3}, false},
      {u"", {}, false},
      {u"longer again than the first", {}, true},
      {u"c", {9}, false},
  };
  ChannelPair p(Transport::InProcess);
  Buffers b(16384, 65536, 512);
  for (size_t i = 0; i < cases.size(); ++i) {
    TestRow r(false, int32_t(i));
    r.text = cases[i].text;
    r.shape = cases[i].shape;
    r.values[4] = r.text.data();
    r.values[7] = r.shape.data();
    r.lengths[7] = int32_t(r.shape.size());
    if (cases[i].null_shape) r.inds[7] = SB_IND_NULL;
    ASSERT_EQ(0, SB_put_row(&r.row, 0, b.out, 1)) << i;
  }
  std::thread sender([&] { EXPECT_EQ(0, SB_send_buffer(p.server, b.out)); });
  ASSERT_EQ(0, SB_receive_buffer(p.client, b.in));
  sender.join();
  TestRow got(false);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(0, SB_get_row(b.in, &got.row));
    EXPECT_EQ(int32_t(i), *static_cast<int32_t*>(got.values[1]));
    EXPECT_EQ(cases[i].text, std::u16string(static_cast<VYRWCHAR*>(got.values[4])));
    EXPECT_EQ(int32_t(cases[i].text.size() * 2), got.lengths[4]);
    if (cases[i].null_shape) {
      EXPECT_EQ(SB_IND_NULL, got.inds[7]);
      EXPECT_EQ(nullptr, got.values[7]);
      continue;
    }
    EXPECT_EQ(SB_IND_VALUE, got.inds[7]);
    ASSERT_EQ(int32_t(cases[i].shape.size()), got.lengths[7]);
    ASSERT_NE(nullptr, got.values[7]);
    const auto* v = static_cast<const uint8_t*>(got.values[7]);
    if (cases[i].shape.empty())
      EXPECT_EQ(0, v[0]) << "an empty value's one byte";
    else
      EXPECT_EQ(cases[i].shape, std::vector<uint8_t>(v, v + got.lengths[7]));
  }
  EXPECT_EQ(-4, SB_get_row(b.in, &got.row));
}

TEST(StreamBuffer, RowNotMatchingTheReceiversColumnsIsRefused) {
  ChannelPair p(Transport::InProcess);
  Buffers b(16384, 65536, 512);
  TestRow r(false);
  ASSERT_EQ(0, SB_put_row(&r.row, 0, b.out, 1));
  std::thread sender([&] { SB_send_buffer(p.server, b.out); });
  ASSERT_EQ(0, SB_receive_buffer(p.client, b.in));
  sender.join();
  TestRow got(false);
  got.row.column_count = 8;
  EXPECT_EQ(-10, SB_get_row(b.in, &got.row));
}

TEST(StreamBuffer, InfoAndDefaults) {
  SB_BUFFER* b;
  ASSERT_EQ(0, SB_init(SB_TYPE_TO_CLIENT, -1, 100, 0, 0, nullptr, &b));
  int32_t mn, mx, cnt;
  ASSERT_EQ(0, SB_info(b, &mn, &mx, &cnt));
  EXPECT_EQ(16384, mn);
  EXPECT_EQ(16384, mx);  // never below the minimum
  EXPECT_EQ(512, cnt);
  EXPECT_EQ(1, SB_is_empty(b));
  SB_free(b);
}

TEST(RasterBuffer, Basics) {
  RB_BUFFER* rb = nullptr;
  EXPECT_EQ(-66, RB_init(&rb, 0, nullptr, nullptr));
  ASSERT_EQ(0, RB_init(&rb, 204800, nullptr, nullptr));
  EXPECT_EQ(204800, RB_get_buffer_size(rb));
  EXPECT_EQ(0, RB_reset(rb));
  RB_free(rb);
}

// Every stream takes a raster buffer at its creation, most never carry a raster: the
// buffer's size is a setting, not room taken (and zeroed) at every stream's start.
TEST(RasterBuffer, ItsSizeTakesNoRoomAtItsStart) {
  const int32_t size = 4 << 20;
  RB_BUFFER* rb = nullptr;
  const size_t before = heap_in_use();
  ASSERT_EQ(0, RB_init(&rb, size, nullptr, nullptr));
  const size_t during = heap_in_use();
  EXPECT_EQ(size, RB_get_buffer_size(rb));
  RB_free(rb);
  EXPECT_LT(during - before, size_t(4096)) << "bytes taken by a raster buffer of " << size;
}

}  // namespace

namespace {

TEST(StreamBuffer, CoordinateReferencesTravelBeforeTheirRow) {
  ChannelPair p(Transport::InProcess);
  Buffers b(16, 700, 512);
  char text[] = "PROJCS[\"x\"]";
  KxCoordRef ref;
  std::memset(&ref, 0, sizeof ref);
  ref.description = text;
  ref.srid = 3857;
  ref.xyunits = 10000;
  TestRow r(false, 1);
  int rows = 0;
  int32_t rc;
  for (;;) {
    int32_t before = SB_get_bytes_used(b.out);
    if ((rc = SB_put_coordref(&r.row, 0x10000000, &ref, 0, b.out)) != 0) break;
    if ((rc = SB_put_row(&r.row, 0, b.out, 1)) != 0) {
      // The row did not fit: its reference came out again with it.
      EXPECT_EQ(before, SB_get_bytes_used(b.out));
      break;
    }
    ++rows;
  }
  EXPECT_EQ(-3003, rc);
  ASSERT_GT(rows, 1);
  std::thread sender([&] { SB_send_buffer(p.server, b.out); });
  ASSERT_EQ(0, SB_receive_buffer(p.client, b.in));
  sender.join();
  TestRow got(false);
  for (int i = 0; i < rows; ++i) {
    ASSERT_EQ(0, SB_get_row(b.in, &got.row));
    char buf[64];
    KxCoordRef in;
    std::memset(&in, 0, sizeof in);
    in.description = buf;
    int32_t flags = 0;
    ASSERT_EQ(0, SB_get_coordref(b.in, 0, &flags, &in, sizeof buf));
    EXPECT_EQ(0x10000000, flags);
    EXPECT_EQ(3857, in.srid);
    EXPECT_EQ(10000, in.xyunits);
    EXPECT_STREQ(text, buf);
    EXPECT_EQ(-4, SB_get_coordref(b.in, 1, &flags, &in, sizeof buf));
  }
  EXPECT_EQ(-4, SB_get_row(b.in, &got.row));
}

}  // namespace

namespace {

// Each spatial filter's result travels with its row: the receiver takes as many as both
// sides have and reads 0 for a filter the row brought no result for; a row sent without
// results leaves 0 in every slot, and one that brings results nobody asked for is still
// read past.
TEST(StreamBuffer, PerFilterResultsTravelWithTheirRow) {
  struct Case {
    const char* what;
    std::vector<int32_t> sent;  // empty: none sent
    int16_t receiver_slots;     // 0: the receiver gives no array
    std::vector<int32_t> got;
  };
  const Case cases[] = {
      {"two filters, two slots", {0x9080, 7}, 2, {0x9080, 7}},
      {"more slots than results", {5}, 3, {5, 0, 0}},
      {"fewer slots than results", {5, 6, 7}, 2, {5, 6}},
      {"no results sent", {}, 2, {0, 0}},
      {"results nobody asked for", {1, 2}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChannelPair p(Transport::InProcess);
    Buffers b(16384, 65536, 512);
    std::vector<int32_t> sent = c.sent;
    for (int32_t id : {1, 2}) {
      TestRow r(false, id);
      r.row.filter_count = int16_t(sent.size());
      r.row.filter_results = sent.empty() ? nullptr : sent.data();
      ASSERT_EQ(0, SB_put_row(&r.row, 0, b.out, 1));
      for (int32_t& v : sent) v += 100;  // the second row's results differ
    }
    std::thread sender([&] { SB_send_buffer(p.server, b.out); });
    ASSERT_EQ(0, SB_receive_buffer(p.client, b.in));
    sender.join();
    TestRow got(false);
    std::vector<int32_t> slots(size_t(c.receiver_slots), -1);
    got.row.filter_count = c.receiver_slots;
    got.row.filter_results = slots.empty() ? nullptr : slots.data();
    for (int32_t id : {1, 2}) {
      ASSERT_EQ(0, SB_get_row(b.in, &got.row));
      EXPECT_EQ(id, *static_cast<int32_t*>(got.values[1]));
      std::vector<int32_t> want = c.got;
      for (size_t k = 0; k < want.size(); ++k)
        if (id == 2 && k < c.sent.size()) want[k] += 100;
      EXPECT_EQ(want, slots) << "row " << id;
    }
    EXPECT_EQ(-4, SB_get_row(b.in, &got.row));
  }
}

// A results entry whose count runs past the buffer's end is malformed: -10, not a read
// past the received bytes.
TEST(StreamBuffer, PerFilterResultsPastTheBufferAreRefused) {
  ChannelPair p(Transport::InProcess);
  // One row of one integer column, then a results entry claiming 1,000 values and holding one.
  const int32_t body[] = {1, 1, SB_IND_VALUE, 42, 4, 1000, 5};
  for (int32_t v : {0, 0, 1, int32_t(sizeof body)}) CH_write_long(p.server, v);
  for (int32_t v : body) CH_write_long(p.server, v);
  CH_flush(p.server);
  Buffers b(16384, 65536, 512);
  ASSERT_EQ(0, SB_receive_buffer(p.client, b.in));
  DB_COLUMN_DEF c = col(2);
  void* vals[1] = {};
  int32_t lens[1] = {};
  int16_t inds[1] = {};
  int32_t slots[1] = {};
  SB_ROW row{1, &c, vals, lens, inds, 1, slots};
  EXPECT_EQ(-10, SB_get_row(b.in, &row));
}

// A row too large for any buffer travels out of band after an empty buffer, which carries
// its filters' results; the buffer still reads as holding no row.
TEST(StreamBuffer, AnOutOfBandRowsFilterResultsTravelInItsBuffer) {
  ChannelPair p(Transport::InProcess);
  Buffers b(16, 40, 512);
  TestRow r(false, 1);
  const int32_t results[2] = {7, 0x9080};
  EXPECT_EQ(-66, SB_put_out_of_band_results(b.out, 2, results)) << "not out of band yet";
  ASSERT_EQ(-3003, SB_put_row(&r.row, 0, b.out, 1));
  ASSERT_EQ(1, SB_is_out_of_band(b.out));
  const std::vector<int32_t> too_many(20, 1);
  EXPECT_EQ(-3003, SB_put_out_of_band_results(b.out, 20, too_many.data())) << "past the buffer's size";
  ASSERT_EQ(0, SB_put_out_of_band_results(b.out, 2, results));
  std::thread sender([&] { SB_send_buffer(p.server, b.out); });
  ASSERT_EQ(0, SB_receive_buffer(p.client, b.in));
  sender.join();
  TestRow got(false);
  EXPECT_EQ(-4, SB_get_row(b.in, &got.row)) << "no row in the buffer itself";
  int32_t slots[3] = {-1, -1, -1};
  ASSERT_EQ(0, SB_get_out_of_band_results(b.in, 3, slots));
  EXPECT_EQ(7, slots[0]);
  EXPECT_EQ(0x9080, slots[1]);
  EXPECT_EQ(0, slots[2]);
  // A buffer of rows has none of its own.
  Buffers rows(16384, 65536, 512);
  ASSERT_EQ(0, SB_put_row(&r.row, 0, rows.out, 1));
  EXPECT_EQ(-66, SB_put_out_of_band_results(rows.out, 2, results));
  EXPECT_EQ(-66, SB_get_out_of_band_results(rows.out, 2, slots));
}

}  // namespace
