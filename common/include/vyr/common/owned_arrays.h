// An array a record owns (malloc'ed), freed and its pointer cleared, so that a second
// release of the record frees nothing twice.
#pragma once

#include <cstdlib>

namespace vyr::common {

template <typename T>
void db_free_and_clear(T*& p) {
  std::free(p);
  p = nullptr;
}

}  // namespace vyr::common
