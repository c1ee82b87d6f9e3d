// The stream's own copy of a client's query description: its tables, columns, clauses
// (Oracle's pagination clause behind the ordering), joins and keyset, kept until the
// stream's close.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stream/ora_stream.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/query_clauses.h"

namespace vyr::ora {

using OraQueryJoin = vyr::common::QueryJoin;

struct OraQueryInfo : vyr::common::QueryClauses {};

// The release code from which Oracle pages with OFFSET ... FETCH NEXT.
constexpr int32_t kOffsetFetchRelease = 17;

// Replaces the stream's copy with one of the description: -259 without one, -1008 for
// pagination before 12.1 (the release read from the DBMS when the instance has none),
// -442 for a keyset while the connection has no keyset table, -12; nothing is kept then.
int32_t db_stream_copy_query_info(DB_STREAM* stream, const DB_QUERYINFO* query);
void db_stream_free_query_info(DB_STREAM* stream);

}  // namespace vyr::ora
