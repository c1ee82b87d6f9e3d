// The layer an edit stream writes on Informix: taken into the stream when an update is
// set up (so that the update's shape column is described with the layer's reference),
// and the extent of what the stream's inserts and updates write, which the layer's
// extent takes when the stream closes (DB_layer_update_extent).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"

namespace vyr::informix {

// The layer flags (eflags) of layers with z values and with measures.
constexpr int32_t kLayerHasZ = 0x10000, kLayerHasM = 0x80000;

// A new edit of the stream: nothing written yet, so its edit extent is empty (x, y, z
// and measures), whatever an earlier edit of another layer wrote.
void db_stream_edit_start(DB_STREAM* stream);

// Widens the stream's edit extent by a shape written in reference `ref` (a NULL or nil
// shape widens nothing).
void db_stream_widen_edit_extent(DB_STREAM* stream, const KxCoordRef* ref, const COMPRESSED_FEATURE* shape);

// For a registration with a layer, the table's layer becomes the stream's and its
// spatial column the stream's (none found: no spatial column); the layer cache's
// failure. Without a layer the stream has no spatial column.
int db_stream_take_edit_layer(DB_STREAM* stream, const DB_REGINFO* registration, const std::u16string& table,
                              const std::vector<std::u16string>& columns);

}  // namespace vyr::informix
