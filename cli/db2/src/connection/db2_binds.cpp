/*
 * Numbers a statement's markers from 1 and keeps their declarations in a vector, marker n at index
 * n - 1.
 */
#include "connection/db2_binds.h"

namespace vyr::db2 {

int Db2Binds::set_bind_pos(int n) {
  if (n <= 0) return 0;
  next_ = n;
  return 1;
}

int Db2Binds::bind(int32_t client_type, int32_t size) {
  const int number = next_++;
  // After set_bind_pos(4) on an empty list, bind grows it to four entries and writes the last;
  // binding a lower number again replaces its entry.
  if (params_.size() < size_t(number)) params_.resize(size_t(number), vyr::common::CursorParam{DB_CT_STRING, 1});
  params_[size_t(number) - 1] = vyr::common::CursorParam{client_type, size};
  return number;
}

}  // namespace vyr::db2
