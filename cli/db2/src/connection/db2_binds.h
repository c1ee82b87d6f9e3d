// A statement's markers in the order DB2's statement layer binds them: each bind takes
// the next number unless the caller moved it, and a wide text's size counts bytes, two
// for each character, as DB2's CLI counts it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vyr/common/cursor.h"

namespace vyr::db2 {

class Db2Binds {
 public:
  // n <= 0 changes nothing and answers 0; otherwise the next bind takes number n, 1.
  int set_bind_pos(int n);
  // Declares the next marker and answers its number; markers skipped over by a moved
  // position are declared as the narrow text they are left unset as.
  int bind(int32_t client_type, int32_t size);
  int bind_wide(int32_t characters) { return bind(DB_CT_NSTRING, characters * 2); }
  std::span<const vyr::common::CursorParam> params() const { return params_; }

 private:
  std::vector<vyr::common::CursorParam> params_;
  int next_ = 1;
};

}  // namespace vyr::db2
