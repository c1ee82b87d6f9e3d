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

// Waits until every clock reads a later second than any reading taken before the call:
// the next second of the precise clock, and past the coarse clock's lag into it. What a
// case did before then is stamped in an earlier second than what it does after, and a
// re-read interval of a second counted from a reading before the call has run out.
// Where a fixed sleep of a second and a bit makes sure of the same, this waits half as
// long on the average.
inline void wait_into_the_next_second() {
  constexpr long kLag = 30000000, kSecond = 1000000000;
  timespec start{};
  clock_gettime(CLOCK_REALTIME, &start);
  const time_t next = start.tv_sec + 1;
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long past = (now.tv_sec - next) * kSecond + now.tv_nsec;
    if (past >= kLag && std::time(nullptr) >= next) return;
    const long wait = past < kLag ? kLag - past : 1000000;
    const timespec rest{wait / kSecond, wait % kSecond};
    nanosleep(&rest, nullptr);
  }
}

}  // namespace vyr::testing
