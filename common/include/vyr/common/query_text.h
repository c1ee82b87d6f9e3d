// The texts of a client's layer query as a stream keeps them: its tables, select list,
// clauses, joins and paging, owned copies that outlive the caller's description. A
// back-end's own query record derives from it for what it keeps beside.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend/stream_query.h"
#include "vyr/common/query_joins.h"

namespace vyr::common {

struct QueryText {
  std::vector<std::u16string> tables, columns;
  std::u16string where, prefix, postfix, order;
  std::vector<QueryJoin> joins;
  int32_t paginate = 0;
  int64_t row_offset = 0, row_limit = 0;
};

// The description's texts into *out, a null text kept as an empty one; the paging
// numbers only when the description pages (else they stay as they are).
void db_query_text_copy(const DB_QUERYINFO& query, QueryText* out);

}  // namespace vyr::common
