// A stream's own copy of a layer query's description on a CLI back-end: its tables,
// columns, clauses, pagination and joins, and the keyset restriction with its names
// checked. A build derives its record from it for what it keeps beside.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/common/query_clauses.h"

namespace vyr::cli {

using QueryJoin = vyr::common::QueryJoin;

// The keyset restriction of a query: the stream's copy, names checked.
struct QueryKeyset {
  bool active = false;
  int32_t keyset_id = 0;
  std::u16string value_column;  // the keyset table's column of values
  std::u16string table;         // the query table it restricts, as the query writes it
  std::u16string column;        // that table's column, unqualified
};

struct QueryInfo : vyr::common::QueryClauses {
  QueryKeyset keyset;
  // The versioned query table whose derived table applies the keyset (-1: the query's
  // own FROM and WHERE texts do), and the keyset markers a versioned read wrote (2).
  int32_t keyset_table_index = -1;
  int32_t keyset_param_count = 0;
};

// The clauses, pagination and joins of the description into the copy; *literal_join set
// when a join names a literal item.
void db_query_info_copy_clauses(const DB_QUERYINFO& query, QueryInfo* out, bool* literal_join);
// The keyset restriction into *out: -442 while the connection has no keyset table, -322
// for a value column or column (its last part) that is no plain name.
int db_query_info_copy_keyset(DB_INSTANCE* inst, bool has_keyset_table, const DB_KEYSET_RESTRICTION& keyset,
                              QueryKeyset* out);

}  // namespace vyr::cli
