// Registration side of the shared-state manager: the connection's registration cache,
// registration lists, and the row-id, feature-id and XML document-id ranges it hands
// out. Exported by every back-end; the handle is the one SM_server_open made.
#pragma once

#include <cstdint>

#include "vyr/reginfo.h"
#include "vyr/types.h"

struct SM_HANDLE;
typedef struct MUB_BITMAP MUB_BITMAP;

extern "C" {

// The registration of database.owner.table (names compared as the back-end's registry
// read compares them: exactly, or without case where the DBMS ignores it); -220 when the
// table is not registered or the instance has no system tables. The record carries
// the handle's table-registry stamp.
VYR_EXPORT int SM_registration_find(SM_HANDLE* sm, const VYRWCHAR* database, const VYRWCHAR* owner,
                                    const VYRWCHAR* table, DB_REGINFO* out);
VYR_EXPORT int SM_shared_registration_get(SM_HANDLE* sm, int32_t registration_id, DB_REGINFO* out);
// Preloads the cache with the caller's records (stamp reads of finds are then skipped).
VYR_EXPORT int SM_shared_registration_cache_table_registry(SM_HANDLE* sm, int32_t count, const DB_REGINFO* records);

// Lists: a MUB_buffer_alloc block of (*count + 1) records, or null with *count 0;
// the caller frees it with MUB_buffer_free. -12 when no buffer can be had.
VYR_EXPORT int SM_registration_get_list(SM_HANDLE* sm, const MUB_BITMAP* bitmap, DB_REGINFO** list, int32_t* count);
VYR_EXPORT int SM_registration_get_masked_list(SM_HANDLE* sm, int32_t mask, int32_t all_bits, DB_REGINFO** list,
                                               int32_t* count);
VYR_EXPORT int SM_registration_get_modified_list(SM_HANDLE* sm, int64_t lineage, int64_t low_state,
                                                 int64_t high_state, DB_REGINFO** list, int32_t* count);

// Row ids of a registration: *first and *obtained (at most count) from the range the
// handle holds, else from the registration's generator (at least 400 per request; the
// surplus stays with the handle). -37 or -471 when the generator is missing.
VYR_EXPORT int SM_registration_get_rowid_range(SM_HANDLE* sm, int32_t registration_id, int64_t count, int32_t,
                                               int32_t, int64_t* first, int64_t* obtained);
VYR_EXPORT int SM_registration_return_rowid_range(SM_HANDLE* sm, int32_t registration_id, int64_t first,
                                                  int64_t count);
// Next feature id of a layer (count 1), or the one the next draw would give (count 0);
// -83 for more than one, -51 when the layer's table has no generator.
VYR_EXPORT int64_t SM_layer_get_fid_range(SM_HANDLE* sm, int32_t layer_id, int64_t count);
// Next XML document id of a registered table's XML column, from a block of 400 kept
// per column; a negative count resets the column's generator to 1. -343 for an
// unknown column.
VYR_EXPORT int64_t SM_xml_get_id_range(SM_HANDLE* sm, int32_t registration_id, const VYRWCHAR* column,
                                       int64_t count);
// Restarts an XML column's document ids after its largest stored id, at `minimum` at the
// least; this process's ids left in the column's blocks are dropped.
VYR_EXPORT int SM_xml_set_id_start(SM_HANDLE* sm, const DB_REGINFO* registration, const VYRWCHAR* column,
                                   int32_t column_id, int64_t minimum);

}  // extern "C"
