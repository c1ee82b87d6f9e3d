// The state tree on PostgreSQL: state rows and their lineages, read with prepared
// SELECTs and written through the installed state functions on the bookkeeping
// connection. The scan contexts of states and versions live in the instance.
#pragma once

#include <vector>

#include "statement/pg_cursor.h"
#include "connection/pg_instance.h"
#include "vyr/backend/registry.h"

// Every lineage row, ordered by lineage name and id, for scans over all states.
struct PgLineageCache {
  std::vector<int64_t> names, ids;
  size_t position = 0;  // where the last look-up found its lineage
  bool valid = false;
};

struct PgVersioningScans {
  vyr::pg::DBCursor states, states_lineage;
  vyr::pg::DBCursor range, range_lineage;
  vyr::pg::DBCursor parentage;
  vyr::pg::DBCursor versions;
  bool states_open = false, range_open = false, parentage_open = false, versions_open = false;
  bool states_lineage_ready = false, range_lineage_ready = false;
  uint8_t* states_list = nullptr;  // lineage list handed out with the last row
  uint8_t* range_list = nullptr;
  PgLineageCache cache;
};

namespace vyr::pg {

PgVersioningScans* db_versioning_scans(DB_INSTANCE* inst);

void db_versioning_scans_free(DB_INSTANCE* inst);

// The lineage of one state: the prepared query on a bookkeeping cursor, and the list of
// its ancestors cut at the parent (-1: no cut); -172 when the lineage has no such state.
int S_lineage_query_prepare(DB_INSTANCE* inst, DBCursor& cur);
int S_lineage_fetch_list(DB_INSTANCE* inst, DBCursor& cur, int64_t lineage, int64_t state, int64_t parent,
                         uint8_t** list, int32_t* count);
// The lineage cache: load reads every lineage row; a look-up answers -1 when the cache
// is not loaded, -172 when the state is not in it; free empties it.
int S_lineage_cache_load(DB_INSTANCE* inst);
int S_lineage_cache_get_list(DB_INSTANCE* inst, int64_t lineage, int64_t state, int64_t parent, uint8_t** list,
                             int32_t* count);
void S_lineage_cache_free(DB_INSTANCE* inst);
// The state scan (modes 1 open, 2 next, 3 close); -172 for a state whose lineage went,
// with the scan left open. The where text is read by the where grammar.
int S_state_scan(DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, int32_t with_lineage, DB_STATE_INFO* out);
int S_state_scan_with_lineage(DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, DB_STATE_INFO* out);

}  // namespace vyr::pg
