// The stream's own copy of a layer query's description: its tables (a keyset table by
// its table part alone), columns, clauses with SQL Server's pagination, and joins.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connection/mss_stream.h"

namespace vyr::sqlserver {

struct MssQueryJoin {
  int32_t left_kind = 0;
  std::u16string left;
  int32_t join_kind = 0;
  std::u16string hint;
  std::u16string condition;
  int32_t right_kind = 0;
  std::u16string right;
};

// The keyset restriction of a query: the stream's copy, names checked.
struct MssKeyset {
  bool active = false;
  int32_t keyset_id = 0;
  std::u16string value_column;  // the keyset table's column of values
  std::u16string table;         // the query table it restricts, as the query writes it
  std::u16string column;        // that table's column, unqualified
};

struct MssQueryInfo {
  std::vector<std::u16string> tables;
  std::vector<std::u16string> columns;
  std::u16string prefix, where, postfix, order;
  std::vector<MssQueryJoin> joins;
  int32_t paginate = 0;
  int64_t row_limit = 0;
  int64_t row_offset = 0;
  int32_t query_kind = 0;  // the description's fetch-kind hint
  MssKeyset keyset;
  // The versioned query table whose derived table applies the keyset (-1: the query's
  // own FROM and WHERE texts do), and the keyset markers a versioned read wrote (2).
  int32_t keyset_table_index = -1;
  int32_t keyset_param_count = 0;
  // A layer query's assembly (DB_stream_init_query_layer), and the caller's layer record
  // when the stream took it.
  std::shared_ptr<struct MssLayerSql> layer_sql;
  QO_LAYER layer_copy{};
};

// Replaces the stream's copy with one of this description. -259 without one, -1008 for
// pagination before SQL Server 2012, -442 for a keyset while the connection has no
// keyset table, -322 for a keyset's column that is no plain name.
int db_stream_build_query_info(DB_STREAM* stream, const DB_QUERYINFO* query);
// The clauses and joins of the description into the stream's copy.
int db_stream_copy_query_info(DB_STREAM* stream, const DB_QUERYINFO* query);
void db_stream_free_query_info(DB_STREAM* stream);

}  // namespace vyr::sqlserver
