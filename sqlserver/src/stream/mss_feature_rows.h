// The feature rows f<n> of a binary layer as the editing streams write them (one at a
// time or in batches under the server's area lock, updates of n features to one shape),
// the edit extent a stream keeps for its layer, and the CAD data of features in the
// layer's side table VYR_GEOMETRY<n>.
#pragma once

#include <cstdint>

#include "connection/mss_stream.h"
#include "vyr/shape/shape.h"

namespace vyr::sqlserver {

// The server's area lock on a layer around one batch: mode 1 before it is written, 0
// after. One per process; null takes no lock.
using MssAreaLockHook = int32_t (*)(void* server, int32_t layer_id, const int64_t envelope[4], int32_t mode);
void db_set_area_lock_hook(MssAreaLockHook hook);

// The layer's mask in its row of the layers table (through VYR_layer_def_mask_update).
int db_layer_update_mask(DB_INSTANCE* inst, int32_t layer_id, int32_t mask);

// Names the stream's feature table and prepares the feature insert (an array of
// batch_size rows when above 1) and the index insert.
int db_init_insert_feature(DB_STREAM* stream);
// The feature insert statement of the stream's feature table.
int db_prepare_insert_feature(DB_STREAM* stream);
// Empties the batch envelope and its row count.
void db_reset_insert_batch(DB_STREAM* stream);
// One feature row and its index rows; batched, *written is 1 when the batch was written.
// -400 for CAD data offered to a WKB layer that allows CAD shapes.
int db_execute_insert_feature(DB_STREAM* stream, COMPRESSED_FEATURE* feature, int batched, int* written);
// Writes the rows of the current batch under the area lock (nothing without rows).
int db_flush_insert_batch(DB_STREAM* stream);
// Prepares the update of n feature rows to one shape (again only when n changes).
int db_init_update_features(DB_STREAM* stream, int32_t n);
// Updates the n rows to `feature` and renews their index rows (ids above 0 only).
int db_execute_update_features(DB_STREAM* stream, int32_t n, const int64_t* ids, COMPRESSED_FEATURE* feature);
// Widens the edit extent by one written feature (layer coordinates; z and m ranges as
// minimum, maximum).
void db_stream_extend_edit_extent(DB_STREAM* stream, const double envelope[4], const double z[2], const double m[2]);
// The same by a written shape whose ranges are in the system units of `ref` (nil: nothing).
void db_stream_extend_edit_extent_by_feature(DB_STREAM* stream, const KxCoordRef* ref, const COMPRESSED_FEATURE* feature);

// The CAD data of an inserted feature under its row id (batched like the feature rows).
int db_execute_insert_cad(DB_STREAM* stream, COMPRESSED_FEATURE* feature, int64_t row_id, int batched, int* written);
// Sets or removes the CAD data of the stream's current row (update_row_id) from the
// shape column's value; state_id -1 for none.
int db_execute_update_cad(DB_STREAM* stream, const int16_t* nulls, void** values, int64_t state_id);
// Sets (feature with CAD data) or removes (none) the CAD data of n rows at once.
int db_execute_update_cad_list(DB_STREAM* stream, int32_t n, const int64_t* ids, COMPRESSED_FEATURE* feature);

}  // namespace vyr::sqlserver
