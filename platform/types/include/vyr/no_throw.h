// Runs a body so that no exception leaves it: what an export or a library boundary
// answers is a code, running out of memory one code and anything else another.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

namespace vyr {

template <typename F>
int32_t no_throw(int32_t out_of_memory, int32_t other, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (const std::bad_alloc&) {
    return out_of_memory;
  } catch (...) {
    return other;
  }
}

}  // namespace vyr
