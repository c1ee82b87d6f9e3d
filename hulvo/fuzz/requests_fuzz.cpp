// libFuzzer target: a client's bytes into the server's request loop over the fake
// back-end, one session a input (request_feed.h says how the bytes are read).
#include <cstdlib>
#include <filesystem>
#include <string>

#include "request_feed.h"

namespace {

// The server's home for every session of this process, removed when the process ends.
struct Home {
  std::string path;
  Home() {
    char tmpl[] = "/tmp/hulvo_fuzz_XXXXXX";
    const char* d = mkdtemp(tmpl);
    path = d ? d : "";
  }
  ~Home() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

const std::string& home() {
  static Home h;
  return h.path;
}

}  // namespace

// Every session makes a thread, channels and buffers afresh: a short quarantine lets the
// allocator reuse their memory instead of faulting in new pages (twice the sessions a
// second), and still holds freed blocks long enough for one session's use after free.
// Exported: in the instrumented build the sanitizers' runtime is a shared library, which
// asks the program for its options.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "quarantine_size_mb=16";
}
// A report names the call that led to it.
extern "C" __attribute__((visibility("default"))) const char* __ubsan_default_options() {
  return "print_stacktrace=1";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Larger inputs only take longer to say the same.
  if (size > 65536) return 0;
  request_feed::feed(data, size, home());
  return 0;
}
