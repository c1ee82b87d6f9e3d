// Random and mutated input to every server-side reader, with a fixed seed and a bounded
// count, so it runs in CI under g++; the libFuzzer target (fuzz/) explores further.
#include <sys/resource.h>

#include <random>

#include <gtest/gtest.h>

#include "reader_harness.h"

// GCC names the address sanitizer with a macro, clang as a feature.
#if defined(__SANITIZE_ADDRESS__)
#define VYR_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VYR_UNDER_ASAN 1
#endif
#endif
#ifdef VYR_UNDER_ASAN
// Read by the address sanitizer at start-up: allocations above 2 GiB fail as they would
// under the address-space limit of the plain build.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "max_allocation_size_mb=2048:allocator_may_return_null=1";
}
#endif

namespace {

// A well-formed stream touching each reader, used as a seed for mutation.
std::vector<uint8_t> well_formed() {
  std::vector<uint8_t> out;
  auto u32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
  };
  u32(4); u32(3); for (int i = 0; i < 3; ++i) { out.push_back(0); out.push_back('a'); }
  u32(5); u32(2); out.insert(out.end(), {0, 'x', 0, 'y'});
  u32(7); u32(2); u32(1); u32(2);
  u32(8); u32(1); u32(9);
  u32(9); u32(1); u32(3); u32(1); out.insert(out.end(), {1, 2, 3});
  u32(12); u32(1); u32(1); out.insert(out.end(), {0, 'c'}); for (int i = 0; i < 4; ++i) u32(i); u32(3);
  // A raster attribute with a kind-5 object and one band's statistics.
  u32(29); for (int i = 0; i < 12; ++i) u32(0);
  out.insert(out.end(), 48, 0);  // the extent and origin
  for (int i = 0; i < 3; ++i) u32(0);
  u32(0x10); u32(3); out.insert(out.end(), {'a', 'b', 'c'}); for (int i = 0; i < 3; ++i) u32(0xffffffffu);
  u32(1); u32(2); out.insert(out.end(), {'s', 't'});
  // A buffer: flags, error, one row, its bytes: row of six columns, a BLOB piece.
  u32(13); u32(1); u32(0); u32(1);
  std::vector<uint8_t> body;
  std::swap(out, body);
  u32(1); u32(6);
  u32(2); u32(5);                                    // int16
  u32(2); u32(1); out.insert(out.end(), {0, 'z'});  // string
  u32(2);                                            // BLOB (pieces follow)
  u32(1);                                            // date NULL
  u32(2); u32(2); out.insert(out.end(), {7, 7});     // shape bytes
  u32(2); u32(0); u32(9);                            // int64
  u32(2); u32(2); u32(3); u32(2); out.insert(out.end(), {4, 4});  // last piece of column 2
  std::swap(out, body);
  u32(uint32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

TEST(ChannelReaders, SurviveRandomAndMutatedBytes) {
  // Allocation stays bounded: a reader that trusted a count would hit this ceiling. The
  // address sanitizer reserves far more address space than any such limit, so in its
  // build the ceiling is its own largest allocation (see __asan_default_options).
  struct rlimit old;
  getrlimit(RLIMIT_AS, &old);
#ifndef VYR_UNDER_ASAN
  struct rlimit lim = {size_t(2) << 30, old.rlim_max};
  setrlimit(RLIMIT_AS, &lim);
#endif

  std::mt19937 rng(20261216);
  const std::vector<uint8_t> seed = well_formed();
  run_readers(seed.data(), seed.size());
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint8_t> in;
    if (i % 2 == 0) {
      in.resize(rng() % 512);
      for (auto& b : in) b = uint8_t(rng());
    } else {
      in = seed;
      for (int k = 0, n = 1 + int(rng() % 8); k < n; ++k) {
        size_t at = rng() % in.size();
        switch (rng() % 3) {
          case 0: in[at] = uint8_t(rng()); break;
          case 1: in[at] = 0xFF; break;  // all-ones counts and lengths
          default: in.resize(at); break;  // cut short
        }
        if (in.empty()) break;
      }
    }
    run_readers(in.data(), in.size());
  }
  setrlimit(RLIMIT_AS, &old);
  SUCCEED();
}

}  // namespace
