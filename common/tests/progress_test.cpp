// Progress of long steps: the console line, the per-thread sink, and when a sink on a
// stream speaks (long steps and large ones) or stays quiet (short small ones).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "vyr/common/progress.h"

namespace vyr::common {
namespace {

TEST(Progress, LineGroupsThousands) {
  const struct {
    int64_t done, total;
    const char* line;
  } cases[] = {
      {3200, 7000, "loading coordinate systems: 3,200 / 7,000"},
      {0, 0, "loading coordinate systems: 0 / 0"},
      {999, 1000, "loading coordinate systems: 999 / 1,000"},
      {1234567, 123456789, "loading coordinate systems: 1,234,567 / 123,456,789"},
  };
  for (const auto& c : cases) EXPECT_EQ(progress_line("loading coordinate systems", c.done, c.total), c.line);
}

struct Recorder : ProgressSink {
  std::vector<std::string> lines;
  void report(const char* step, int64_t done, int64_t total) override {
    lines.push_back(progress_line(step, done, total));
  }
};

TEST(Progress, ReportsReachOnlyTheSinkOfTheirThread) {
  progress_report("nobody listens", 1, 2);  // no sink: nothing happens
  Recorder outer, inner, other;
  {
    ScopedProgressSink a(&outer);
    progress_report("a", 1, 2);
    {
      ScopedProgressSink b(&inner);
      progress_report("b", 1, 2);
      std::thread([] { progress_report("elsewhere", 1, 2); }).join();
    }
    progress_report("a", 2, 2);
  }
  progress_report("after", 1, 1);
  EXPECT_EQ(outer.lines, (std::vector<std::string>{"a: 1 / 2", "a: 2 / 2"}));
  EXPECT_EQ(inner.lines, (std::vector<std::string>{"b: 1 / 2"}));
}

FILE* g_stream = nullptr;
FILE* stream() { return g_stream; }

std::string run(StreamProgress& sink, const char* step, int64_t total) {
  std::rewind(g_stream);
  for (int64_t i = 0; i <= total; ++i) sink.report(step, i, total);
  std::string out;
  long end = std::ftell(g_stream);
  std::rewind(g_stream);
  out.resize(size_t(end));
  if (end > 0) {
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), g_stream), out.size());
  }
  std::rewind(g_stream);
  return out;
}

TEST(Progress, StreamSpeaksForLongAndLargeSteps) {
  g_stream = std::tmpfile();
  ASSERT_NE(g_stream, nullptr);
  // A step quicker than the interval: only its last count, and only when it is large.
  StreamProgress slow_clock(stream, std::chrono::hours(1), 1000);
  EXPECT_EQ(run(slow_clock, "seeding", 5), "");
  EXPECT_EQ(run(slow_clock, "seeding", 1000), "seeding: 1,000 / 1,000\n");
  // A step that outlasts the interval at every row: every count, from the first.
  StreamProgress every_row(stream, std::chrono::milliseconds(0), 1000);
  EXPECT_EQ(run(every_row, "loading", 2), "loading: 0 / 2\nloading: 1 / 2\nloading: 2 / 2\n");
  std::fclose(g_stream);
}

}  // namespace
}  // namespace vyr::common
