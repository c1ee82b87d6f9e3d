// tls_at_exit <module> [leak]: the leak check at exit, under the test commands' sanitizer
// settings, with thread-local blocks of a library opened at run time still in use by the
// main thread and by threads alive at exit. Each block is the only holder of a heap
// block: the check must neither die scanning the blocks nor report what they hold. A new
// thread's first block mostly starts 16 bytes into a fresh page, where the runtime's
// record of the blocks reads the allocator's chunk header as their bounds. With "leak",
// the main thread also drops a block of 777 bytes, which the check must report.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Clears what the call that made a block left on the stack, so that only the
// thread-local holds it.
__attribute__((noinline)) void clear_stack() {
  volatile char below[16384];
  std::memset(const_cast<char*>(below), 0, sizeof below);
}

__attribute__((noinline)) void drop_block() {
  void* volatile lost = std::malloc(777);
  lost = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "leak") != 0)) {
    std::fprintf(stderr, "usage: tls_at_exit <module> [leak]\n");
    return 2;
  }
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  auto hold = module ? reinterpret_cast<void (*)(size_t)>(dlsym(module, "tls_module_hold")) : nullptr;
  if (!hold) {
    std::fprintf(stderr, "tls_at_exit: %s\n", dlerror());
    return 2;
  }
  hold(4000);
  if (argc == 3) drop_block();
  clear_stack();
  constexpr int kThreads = 4;
  std::atomic<int> holding{0};
  for (int i = 0; i < kThreads; ++i)
    std::thread([&] {
      hold(4000);
      clear_stack();
      ++holding;
      for (;;) pause();  // still running when the process ends
    }).detach();
  while (holding < kThreads) usleep(1000);
  std::puts("tls_at_exit: every thread holds its block");
  return 0;
}
