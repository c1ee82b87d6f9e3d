// The per-layer query cursor caches of a connection: prepared layer queries kept per
// layer with the buffer sets they fetch into (spatial), statements other code keeps per
// table and query type (generic), and per layer the two statements that re-read the
// points of a truncated feature (points-only). A refusal never fails a query: it runs in
// the stream's own statement instead.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "stream/ora_cursor_cache.h"

namespace vyr::ora {

constexpr int32_t kSpatialSlots = 200;
constexpr int32_t kGenericSlots = 200;
constexpr int32_t kGenericGrowth = 10;
constexpr int32_t kDifferenceSlots = 200;
constexpr int32_t kStateSlots = 200;

// Makes the spatial table once (bit 2); 0 or -12.
int32_t db_cache_init_spatial_cursors(DB_INSTANCE* inst);
// A cached statement of the layer for this query shape: 0 with the node, else -1 (and
// the stream's bypass bit set where the Part says so). A node whose buffer sets another
// stream holds, or whose statement never got prepared, is not lent.
int32_t db_cache_find_spatial_cursor(DB_INSTANCE* inst, DB_STREAM* stream, int32_t layer_id, const OraQueryShape& shape,
                                     DB_SPATIAL_CURSOR** out);
// The statement to run the layer query in, cached in a new node when the budget, the
// per-layer maximum and the table allow, else the stream's own; prepared with `sql`.
// 0 or the preparation's code.
struct OraStatementSlots {
  int32_t defines = 0;
  int32_t binds = 0;
};
int32_t db_cache_get_spatial_cursor(DB_STREAM* stream, int32_t layer_id, const OraQueryShape& shape,
                                    const VYRWCHAR* sql, DB_VYA** out, const OraStatementSlots& slots = {});
// After a hit: the stream runs its query in the node's statement, fetching into the
// node's buffer sets (attached to it), with the binds and defines of its query; the
// search values are bound by the search at execution. 0 or -12.
int32_t db_cache_reuse_spatial_cursor(DB_STREAM* stream, DB_SPATIAL_CURSOR* node, const OraStatementSlots& slots);
// The statement a stream's layer query runs in: the layer's cached one for the same
// text when one is free (`reused`, nothing parsed and the node's buffer sets the
// stream's), else one prepared now, cached while the budget allows, with the stream's
// attribute buffer taken from the pool. Without the connection's caches the stream's
// own statement is prepared. 0 or the preparation's code.
int32_t db_cache_layer_query_statement(DB_STREAM* stream, const VYRWCHAR* sql, const OraStatementSlots& slots,
                                       DB_VYA** out, bool* reused);
// A statement a failure freed: when it is a cached node's, the node is given up.
void db_cache_forget_statement(DB_INSTANCE* inst, DB_VYA* statement);

// Makes the difference table once (bit 4); 0 or -12.
int32_t db_cache_init_difference_cursors(DB_INSTANCE* inst, DB_STREAM* stream);
// A cached version-difference statement of the layer for this query: 0 with the node,
// else -1. Only the newest slot of the layer is searched; over budget the stream's
// bypass bit is set first.
int32_t db_cache_find_difference_cursor(DB_INSTANCE* inst, DB_STREAM* stream, int32_t layer_id,
                                        const OraDifferenceShape& shape, DB_DIFFERENCE_CURSOR** out);
// The statement to run the difference query in: a new node of the layer's slot (no
// per-layer maximum) or of the first free of 200 while the budget allows, else the
// stream's own (the bypass bit set when no slot is free). Every preparation outside the
// cache counts a difference miss. 0 or the preparation's code.
int32_t db_cache_get_difference_cursor(DB_STREAM* stream, int32_t layer_id, const OraDifferenceShape& shape,
                                       const VYRWCHAR* sql, DB_VYA** out);

// Makes the versioned-read table once (bit 16); 0 or -12.
int32_t db_cache_init_state_cursors(DB_INSTANCE* inst);
// The newest statement kept for the registration and this text (markers rewritten):
// 0 with the node, else -1. A node another stream runs its query in, or whose
// statement a failure freed, is not lent.
int32_t db_cache_find_state_cursor(DB_INSTANCE* inst, DB_STREAM* stream, int32_t registration_id, const VYRWCHAR* sql,
                                   DB_STATE_CURSOR** out);
// A new node of the registration prepared with `sql` while the budget allows: 0 with
// the statement, the node's prepare failure with it (the node stays, never lent), or
// -1 with no statement when nothing may be kept (the stream's bypass bit set when the
// table is full); the caller then prepares its own.
int32_t db_cache_prepare_state_cursor(DB_STREAM* stream, int32_t registration_id, const VYRWCHAR* sql,
                                      const OraStatementSlots& slots, DB_VYA** out);
// The statement a versioned read's query runs in: the registration's kept one for the
// same text (nothing parsed), else a new one kept. -1 with no statement when the stream
// prepares its own.
int32_t db_cache_state_query_statement(DB_STREAM* stream, int32_t registration_id, const VYRWCHAR* sql,
                                       const OraStatementSlots& slots, DB_VYA** out);
// The nodes the stream runs its queries in are free for other streams again.
void db_cache_release_state_cursors(DB_STREAM* stream);

int32_t db_cache_init_generic_cursors(DB_INSTANCE* inst);
int32_t db_cache_find_generic_cursor(DB_INSTANCE* inst, int32_t table_id, int32_t query_type, DB_GENERIC_CURSOR** out);
int32_t db_cache_add_generic_cursor(DB_INSTANCE* inst, int32_t table_id, int32_t query_type, DB_GENERIC_CURSOR** out);
// The generic cache's statement of (registration, query type), prepared with `sql` on
// a miss with `binds` placeholders and a zeroed block of `bind_bytes` for its values;
// `made` tells whether it was prepared now. -51 with the DBMS error in the instance; -12.
int32_t db_cache_generic_statement(DB_INSTANCE* inst, int32_t registration_id, int32_t query_type,
                                   const std::u16string& sql, int32_t binds, size_t bind_bytes, DB_GENERIC_CURSOR** out,
                                   bool* made);
// A generic statement after its use, by the connection's release rule.
void db_cache_generic_release(DB_INSTANCE* inst, DB_GENERIC_CURSOR* node);

// The points-only entry of a layer: 0 with its index, -1 when none is ready (or a flush
// is pending); add takes a free one of the 50, -1 when all are taken.
int32_t db_cache_find_points_cursor(DB_STREAM* stream, int32_t layer_id, int32_t* index);
int32_t db_cache_add_points_cursor(DB_STREAM* stream, int32_t layer_id, int32_t* index);
// The points-only fetch has prepared statement `which` (0 or 1) of entry `index`: it
// counts in the budget until the entry is released.
void db_cache_points_statement_prepared(DB_INSTANCE* inst, int32_t index, int which);

// Empties the spatial and points-only caches.
void db_cache_flush_query_cursors(DB_INSTANCE* inst);
// Empties one layer's spatial slot and its points-only entry, each on its own: a layer
// made again under the same id never meets the statements of the old one.
void db_cache_release_layer_cursors(DB_INSTANCE* inst, int32_t layer_id);
// The same for the layer of a table named with or without its owner (the connection's
// user then); nothing when the table has no layer.
void db_cache_release_table_cursors(DB_INSTANCE* inst, const VYRWCHAR* table);
// Prepares the query in the stream's own statement and counts a spatial miss.
int32_t db_cache_prepare_uncached(DB_STREAM* stream, const VYRWCHAR* sql, DB_VYA** out);

}  // namespace vyr::ora
