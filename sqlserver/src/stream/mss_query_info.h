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

struct MssQueryInfo {
  std::vector<std::u16string> tables;
  std::vector<std::u16string> columns;
  std::u16string prefix, where, postfix, order;
  std::vector<MssQueryJoin> joins;
  int32_t paginate = 0;
  int64_t row_limit = 0;
  int64_t row_offset = 0;
  int32_t query_kind = 0;  // the description's fetch-kind hint
  // A layer query's assembly (DB_stream_init_query_layer), and the caller's layer record
  // when the stream took it.
  std::shared_ptr<struct MssLayerSql> layer_sql;
  QO_LAYER layer_copy{};
};

// Replaces the stream's copy with one of this description. -259 without one, -1008 for
// pagination before SQL Server 2012.
int db_stream_build_query_info(DB_STREAM* stream, const DB_QUERYINFO* query);
// The clauses and joins of the description into the stream's copy.
int db_stream_copy_query_info(DB_STREAM* stream, const DB_QUERYINFO* query);
void db_stream_free_query_info(DB_STREAM* stream);

}  // namespace vyr::sqlserver
