// A malloc'd member given back and its pointer cleared, so that a second close or free
// of the same record finds nothing left to give back.
#pragma once

#include <cstdlib>

namespace vyr::common {

template <typename T>
void db_free_and_clear(T*& p) {
  std::free(p);
  p = nullptr;
}

}  // namespace vyr::common
