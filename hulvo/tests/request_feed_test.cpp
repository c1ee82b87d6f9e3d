// The request fuzz target's feed, replayed here under the test build's sanitizers: the
// recorded client sessions that seed it, every connection set-up it can choose, and the
// inputs it found faults with. Whatever the bytes, the session must end when its client
// has gone, with no sanitizer report.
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

// Inputs the fuzz target found a fault with, as it found them: release and set-up bytes,
// then the requests.
struct FoundInput {
  const char* fault;
  Bytes bytes;
};

const FoundInput kFound[] = {
    // Request 168 cut short in its spatial reference: the reader cleared the record and
    // the caller's coordinate reference leaked.
    {"spatial reference read cut short", {0x61, 0x00, 0x00, 0x00, 0x00, 0xa8, 0x7a, 0x27}},
};

TEST(RequestFeed, FoundInputsEndTheSessionCleanly) {
  for (const FoundInput& f : kFound) {
    request_feed::Outcome o = feed(f.bytes);
    EXPECT_EQ(0, o.start_status) << f.fault;
  }
}

}  // namespace
