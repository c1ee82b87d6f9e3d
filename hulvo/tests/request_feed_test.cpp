// The request fuzz target's feed, replayed here under the test build's sanitizers: the
// recorded client sessions that seed it, every connection set-up it can choose, and the
// inputs it found faults with. Whatever the bytes, the session must end when its client
// has gone, with no sanitizer report.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vyr/request_codes.h>

#include "harness.h"
#include "request_feed.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A request code or long as the client writes it (big-endian, 4 bytes).
void put_long(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}

request_feed::Outcome feed(const Bytes& in) {
  ScratchHome home;
  return request_feed::feed(in.data(), in.size(), home.path);
}

TEST(RequestFeed, EveryConnectionSetUpStartsAndDisconnects) {
  const size_t n = request_feed::worlds().size();
  for (uint8_t release = 0; release < 4; ++release) {
    for (size_t setup = 0; setup < 2 * n; ++setup) {
      Bytes in = {release, uint8_t(setup)};
      put_long(in, SVR_REQ_SERVER_TIME_GET);
      put_long(in, SVR_REQ_DISCONNECT);
      request_feed::Outcome o = feed(in);
      std::string which = request_feed::worlds()[setup / 2].name + std::string(setup % 2 ? ", shared" : "") +
                          ", release " + std::to_string(request_feed::kReleases[release]);
      EXPECT_EQ(0, o.start_status) << which;
      EXPECT_EQ(0, o.server_end) << which;
      // The greeting (release record, two longs) and the time.
      EXPECT_GT(o.reply_bytes, 40u) << which;
    }
  }
}

TEST(RequestFeed, RecordedSessionsReplayToTheirEnd) {
  const std::string dir = vyr_test_path(HULVO_FUZZ_CORPUS);
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream f(e.path(), std::ios::binary);
    Bytes in{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    request_feed::Outcome o = feed(in);
    EXPECT_EQ(0, o.start_status) << e.path();
    ++files;
  }
  EXPECT_GT(files, 10u) << "the seed corpus in " << dir;
}

// The largest single allocation while a session runs, where the sanitizers let the test
// see allocations: a count the client sends must not size the server's memory before the
// values it counts arrive.
#if defined(__SANITIZE_ADDRESS__)
}  // namespace
// The sanitizer runtime's hook registration (not in the compiler's sanitizer headers).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
namespace {
std::atomic<size_t> g_largest{0};
void note_allocation(const volatile void*, size_t size) {
  size_t seen = g_largest.load();
  while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
  }
}
void note_free(const volatile void*) {}
bool allocations_seen() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(note_allocation, note_free) != 0;
  return installed;
}
#else
std::atomic<size_t> g_largest{0};
bool allocations_seen() { return false; }
#endif

// A client's requests as it writes them, after the release and set-up bytes.
struct Requests {
  Bytes b;
  Requests(uint8_t release, uint8_t setup) : b{release, setup} {}
  Requests& l(uint32_t v) {
    put_long(b, v);
    return *this;
  }
  Requests& q(uint64_t v) { return l(uint32_t(v >> 32)).l(uint32_t(v)); }
  Requests& w(const std::u16string& text) {
    l(uint32_t(text.size()));
    for (char16_t c : text) b.insert(b.end(), {uint8_t(c >> 8), uint8_t(c)});
    return *this;
  }
};

constexpr uint8_t kCurrentRelease = 3;  // the session reports 103006 first

// An input as the fuzz target wrote it out, in hexadecimal.
Bytes hex(const char* text) {
  Bytes b;
  for (const char* p = text; p[0] && p[1]; p += 2) b.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
  return b;
}

// Inputs the fuzz target found a fault with (as found, or written out by hand).
struct FoundInput {
  const char* fault;
  Bytes bytes;
};

std::vector<FoundInput> found_inputs() {
  const uint64_t many = uint64_t{1} << 24;  // ids that never come
  return {
      // Request 168 cut short in its spatial reference: the reader cleared the record and
      // the caller's coordinate reference leaked.
      {"spatial reference read cut short", {0x61, 0x00, 0x00, 0x00, 0x00, 0xa8, 0x7a, 0x27}},
      // The count of the ids to copy sized the array before any id came.
      {"copy state rows, ids counted but not sent",
       Requests(kCurrentRelease, 0).l(SVR_REQ_STREAM_CREATE).l(SVR_REQ_STREAM_COPY_STATE_ROWS).l(1)
           .w(u"parcels").q(many).b},
      {"set rows by ids, ids counted but not sent",
       Requests(kCurrentRelease, 0).l(SVR_REQ_STREAM_SET_ROW_BY_IDS).l(1).w(u"parcels").q(many).b},
      {"row ids by global ids, ids counted but not sent",
       Requests(kCurrentRelease, 0).l(SVR_REQ_STREAM_QUERY_ROWID_BY_UUID).l(1).w(u"parcels").w(u"globalid")
           .q(1000000).b},
      {"shared schema lock, names counted but not sent",
       Requests(0, 0).l(SVR_REQ_TABLE_SHARED_SCHEMA_LOCK_ADD).l(100000).b},
      {"copy grants, target tables counted but not sent",
       Requests(kCurrentRelease, 0).l(SVR_REQ_TABLE_COPY_GRANTS).w(u"gis").w(u"parcels").l(0x7fffffff).b},
      {"row lock, ids counted but not sent",
       Requests(kCurrentRelease, 0).l(SVR_REQ_ROW_LOCK_ADD).w(u"parcels").q(many).b},
      // A null table name in a construct reached the table-name check.
      {"statistics over a null table name",
       Requests(kCurrentRelease, 0).l(SVR_REQ_TABLE_CALCULATE_STATS).w(u"objectid").l(1).l(1).l(0xFFFFFFFF)
           .l(0xFFFFFFFF).l(0).l(SVR_REQ_DISCONNECT).b},
      // An execute without a query left a buffer, and the fetch that followed asked the
      // back-end for rows of a statement never run, into no row values.
      {"fetch after an execute without a query",
       Requests(kCurrentRelease, 0).l(SVR_REQ_STREAM_CREATE).l(SVR_REQ_STREAM_QUERY_STATE).l(1).q(1).q(0).l(0)
           .l(SVR_REQ_STREAM_EXECUTE).l(1).l(SVR_REQ_STREAM_FETCH_BUFFER).l(1).l(SVR_REQ_DISCONNECT).b},
      // The same after a query whose definition failed (no result columns) was executed.
      {"fetch from a query without result columns",
       hex("0020000000da0001925e0000002c000000770000000100000000000000010000000000000000000000000000003500"
           "000001000000010000000f0065006400690074006f00720031002e00700061007200630065006c0073ffffffff00"
           "00000200000008006f0062006a006500630074006900640000000500640065007300630072ffffffffffffffffff"
           "ffffff0000000000000000000000000000000000000000000000000000000000000001483d001063000000ffffff"
           "ff000000320000000100000034000000010000002e00000000000017")},
  };
}

TEST(RequestFeed, FoundInputsEndTheSessionCleanly) {
  const bool watched = allocations_seen();
  for (const FoundInput& f : found_inputs()) {
    g_largest = 0;
    request_feed::Outcome o = feed(f.bytes);
    EXPECT_EQ(0, o.start_status) << f.fault;
    if (watched) {
      EXPECT_LT(g_largest.load(), size_t{16} << 20) << f.fault;
    }
  }
}

// The recorded raster inserts whose tile header claims 2 GiB (past the band's bound) or
// 32 MiB (at the bound of a 16 MiB block) and whose client then goes: the session's
// largest allocation stays under 16 MiB, the tile's buffer growing only with the bytes
// that came.
TEST(RequestFeed, RasterTileSeedsDoNotSizeTheirBuffersByTheClaim) {
  const bool watched = allocations_seen();
  const std::string dir = vyr_test_path(HULVO_FUZZ_CORPUS);
  size_t raster = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream f(e.path(), std::ios::binary);
    Bytes in{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    if (in.size() < 2 || std::string(request_feed::worlds()[(in[1] >> 1) % request_feed::worlds().size()].name) !=
                             "own raster column")
      continue;
    ++raster;
    g_largest = 0;
    request_feed::Outcome o = feed(in);
    EXPECT_EQ(0, o.start_status) << e.path();
    if (watched) {
      EXPECT_LT(g_largest.load(), size_t{16} << 20) << e.path();
    }
  }
  EXPECT_GE(raster, 2u) << "the raster tile seeds in " << dir;
}

}  // namespace
