// A malloc'd field of a record freed and emptied in one step, so that a second free of
// the record finds nothing to free.
#pragma once

#include <cstdlib>

namespace vyr::common {

template <typename T>
void db_free_slot(T*& p) {
  std::free(p);
  p = nullptr;
}

}  // namespace vyr::common
