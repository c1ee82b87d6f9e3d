// Tests that pin a clock reading to what a script answers start early in a second, so that
// the reads the code under test makes at once fall within that second.
#pragma once

#include <ctime>

namespace vyr::testing {

// Waits for a moment 20 to 100 ms into a second, unless it is at one, and answers that
// second (Unix time). time(), which some clocks under test read, follows a coarse clock that
// turns a few milliseconds after the precise one, so the first milliseconds are not early yet.
inline std::time_t start_early_in_a_second() {
  constexpr long kFrom = 20000000, kTo = 100000000, kSecond = 1000000000;
  for (int tries = 0; tries < 5; ++tries) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_nsec >= kFrom && now.tv_nsec <= kTo && std::time(nullptr) == now.tv_sec) return now.tv_sec;
    const long wait = now.tv_nsec < kFrom ? kFrom - now.tv_nsec : kSecond - now.tv_nsec + kFrom;
    const timespec rest{wait / kSecond, wait % kSecond};
    nanosleep(&rest, nullptr);
  }
  return std::time(nullptr);
}

}  // namespace vyr::testing
