// A library opened at run time whose thread-local holds the only pointer to a heap block.
#include <cstdlib>

// Exported, so that the store and the block it holds stay in the optimised build.
extern "C" __attribute__((visibility("default"))) thread_local void* tls_module_held = nullptr;

extern "C" __attribute__((visibility("default"))) void tls_module_hold(size_t size) {
  tls_module_held = std::malloc(size);
}
