// The DBMS's clock as the local clock plus an offset measured once: the measurement and
// the local clock it is added to.
#pragma once

#include <cmath>
#include <cstdint>
#include <ctime>

namespace vyr::common {

// The local clock the offset is measured against and added to. time() reads a coarser
// clock, which can still show the previous second for a moment after the DBMS has read
// the next one.
inline timespec db_local_clock() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

// One reading of the DBMS's clock: its whole seconds (on the local clock's scale), its
// milliseconds (-1 when the answer carries none) and the local clock just before the
// statement and just after its answer.
struct DbmsClockReading {
  int64_t seconds = 0;
  int32_t ms = -1;
  timespec before{}, after{};
};

// The DBMS's clock minus the local one, in whole seconds; false when the reading cannot
// tell it (read again). Whole seconds of both clocks read a moment apart put every later
// moment a second off the DBMS's whenever a second ends between the two reads, so a
// reading is taken within one local second, or else placed by its fraction.
inline bool db_clock_offset(const DbmsClockReading& r, int64_t* offset) {
  if (r.before.tv_sec == r.after.tv_sec) {
    *offset = r.seconds - int64_t(r.before.tv_sec);
    return true;
  }
  if (r.ms <= 0) return false;  // no fraction: the answer may lie on either side of the second's end
  const double before = double(r.before.tv_nsec) / 1e9, after = double(r.after.tv_sec - r.before.tv_sec) +
                                                                    double(r.after.tv_nsec) / 1e9;
  const double dbms = double(r.seconds - int64_t(r.before.tv_sec)) + double(r.ms) / 1e3;
  *offset = std::llround(dbms - (before + after) / 2);
  return true;
}

// Measures the DBMS's clock minus the local one into *offset and answers the DBMS's own
// reading in *now. `read(int64_t* seconds, int32_t* ms)` takes one reading (its seconds on
// the local clock's scale, its milliseconds or -1) and answers a product code. A reading
// that straddles the end of a local second without a fraction cannot tell which side it
// lies on, so it is taken again: three readings at most, the last counted as answered
// after the second's end.
template <class Read>
int db_measure_dbms_clock(Read&& read, int64_t* offset, int64_t* now) {
  constexpr int kReadings = 3;
  for (int i = 0;; ++i) {
    DbmsClockReading r;
    r.before = db_local_clock();
    if (int rc = read(&r.seconds, &r.ms)) return rc;
    r.after = db_local_clock();
    if (!db_clock_offset(r, offset)) {
      if (i + 1 < kReadings) continue;
      *offset = r.seconds - int64_t(r.after.tv_sec);
    }
    *now = r.seconds;
    return 0;
  }
}

// The DBMS's clock from a measured offset.
inline int64_t db_dbms_clock_now(int64_t offset) { return int64_t(db_local_clock().tv_sec) + offset; }

}  // namespace vyr::common
