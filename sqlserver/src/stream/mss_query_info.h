// The stream's own copy of a layer query's description: its tables (a keyset table by
// its table part alone), columns, clauses with SQL Server's pagination, and joins.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connection/mss_stream.h"
#include "vyr/cli/stream/query_info.h"

namespace vyr::sqlserver {

using MssQueryJoin = vyr::cli::QueryJoin;
using MssKeyset = vyr::cli::QueryKeyset;

// The copy (vyr/cli/stream/query_info.h) with a layer query's assembly
// (DB_stream_init_query_layer), and the caller's layer record when the stream took it.
struct MssQueryInfo : vyr::cli::QueryInfo {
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
