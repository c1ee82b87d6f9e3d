// The joins of a client's layer query as a stream keeps them: owned copies of the texts
// of each DB_QUERY_JOIN, kept after the caller's description is gone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend/stream_query.h"

namespace vyr::common {

struct QueryJoin {
  int32_t left_kind = 0;
  std::u16string left;
  int32_t join_kind = 0;
  std::u16string hint, condition;
  int32_t right_kind = 0;
  std::u16string right;
};

// The description's joins in order, a null text kept as an empty one; none without a
// description or a join list.
std::vector<QueryJoin> db_query_joins(const DB_QUERYINFO* query);

}  // namespace vyr::common
