// Progress of long steps (thousands of rows loaded one by one). Whoever waits for the
// step on this thread installs a sink for as long as it waits (the set-up driver shows
// it on its console); without one the reports go nowhere. The sink is per thread, so a
// server thread of the same process never sees another call's reports.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vyr::common {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // done runs from 0 to total; the last report of a step has done == total.
  virtual void report(const char* step, int64_t done, int64_t total) = 0;
};

// Hands the report to this thread's sink, if any.
void progress_report(const char* step, int64_t done, int64_t total);

// Installs a sink on this thread for its lifetime and puts the previous one back.
class ScopedProgressSink {
 public:
  explicit ScopedProgressSink(ProgressSink* sink);
  ~ScopedProgressSink();
  ScopedProgressSink(const ScopedProgressSink&) = delete;
  ScopedProgressSink& operator=(const ScopedProgressSink&) = delete;

 private:
  ProgressSink* previous_;
};

// "loading coordinate systems: 3,200 / 7,000"
std::string progress_line(const char* step, int64_t done, int64_t total);

// A sink that writes progress lines to a C stream: a step shows a line once it has run
// for an interval and then at most one per interval, and its last count when it showed
// any line before or holds at least `many` rows. Short steps of a few rows stay quiet.
class StreamProgress : public ProgressSink {
 public:
  explicit StreamProgress(FILE* (*stream)(), std::chrono::milliseconds interval = std::chrono::seconds(1),
                          int64_t many = 1000)
      : stream_(stream), interval_(interval), many_(many) {}
  void report(const char* step, int64_t done, int64_t total) override;

 private:
  FILE* (*stream_)();
  std::chrono::milliseconds interval_;
  int64_t many_;
  std::string step_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace vyr::common
