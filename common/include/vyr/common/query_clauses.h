// A stream's own copy of a layer query's clauses: its tables and columns, the texts
// around them, the pagination, the fetch-kind hint and the joins, as owned texts kept
// until the stream lets the query go. A back-end derives its record from it for what it
// keeps beside.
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
  std::u16string hint;
  std::u16string condition;
  int32_t right_kind = 0;
  std::u16string right;
};

struct QueryClauses {
  std::vector<std::u16string> tables;
  std::vector<std::u16string> columns;
  std::u16string prefix, where, postfix, order;
  std::vector<QueryJoin> joins;
  int32_t paginate = 0;
  int64_t row_limit = 0;
  int64_t row_offset = 0;
  int32_t query_kind = 0;  // the description's fetch-kind hint
};

// The description's joins, in order (none for a null description); a null text is empty.
std::vector<QueryJoin> db_query_joins(const DB_QUERYINFO* query);

// The texts around the tables and columns, the pagination (a paginated query's offset
// and limit), the fetch-kind hint and the joins into the copy; its tables and columns
// are the back-end's to copy.
void db_query_copy_clauses(const DB_QUERYINFO& query, QueryClauses* out);

}  // namespace vyr::common
