// Progress reports of long steps: a per-thread sink and the console form of a report.
#include "vyr/common/progress.h"

namespace vyr::common {

namespace {

thread_local ProgressSink* t_sink = nullptr;

std::string grouped(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

}  // namespace

void progress_report(const char* step, int64_t done, int64_t total) {
  if (t_sink && step) t_sink->report(step, done, total);
}

ScopedProgressSink::ScopedProgressSink(ProgressSink* sink) : previous_(t_sink) { t_sink = sink; }

ScopedProgressSink::~ScopedProgressSink() { t_sink = previous_; }

std::string progress_line(const char* step, int64_t done, int64_t total) {
  return std::string(step ? step : "") + ": " + grouped(done) + " / " + grouped(total);
}

void StreamProgress::report(const char* step, int64_t done, int64_t total) {
  auto now = std::chrono::steady_clock::now();
  if (step_ != step || done == 0) {
    // A new step: its clock starts now.
    step_ = step;
    shown_ = false;
    last_ = now;
  }
  if (done < total ? now - last_ < interval_ : !shown_ && total < many_) return;
  shown_ = true;
  last_ = now;
  FILE* out = stream_ ? stream_() : stdout;
  if (!out) return;
  std::fprintf(out, "%s\n", progress_line(step, done, total).c_str());
  std::fflush(out);
}

}  // namespace vyr::common
