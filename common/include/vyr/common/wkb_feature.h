// Compressed features and OGC WKB, through a temporary shape of the shape library in the
// layer's coordinate reference: the one conversion every back-end that stores or hands
// out WKB calls.
#pragma once

#include <cstdint>

#include "vyr/layer_record.h"
#include "vyr/shape/shape.h"

namespace vyr::common {

// Writes `feature` (left as it was) as OGC WKB into *buffer: allocated on first use,
// grown when the shape needs more (a large enough buffer is reused, its capacity kept),
// freed (null) when the conversion fails. *capacity is the buffer's size, *size the
// WKB's. -65 without a buffer pointer, -12, or the shape library's code mapped for the
// client.
int db_feature_to_wkb(const COMPRESSED_FEATURE* feature, KxCoordRef* ref, uint8_t** buffer, int32_t* capacity,
                      int32_t* size);

// Fills `feature` (cleared, allocated for the shape, compressed with the layer's flags)
// from a decoded shape. `cad` bytes ride along while it is compressed; with
// `strip_points` a feature that came without point arrays keeps only the compressed
// form. Messages name `caller`. The shape stays the caller's. A failure frees the
// feature.
int db_comp_feature_from_shape(const char* caller, KxShape shape, const QO_LAYER* layer, COMPRESSED_FEATURE* feature,
                               const uint8_t* cad, int32_t cad_length, bool strip_points);

// Builds a compressed feature of the layer from OGC WKB. -65 without a feature or a
// layer, -12, or the mapped shape-library or core-library code; nothing half-built
// survives a failure.
int db_comp_feature_from_wkb(const uint8_t* wkb, int32_t length, const QO_LAYER* layer, COMPRESSED_FEATURE* feature);

// A stored compressed feature's bytes as `feature`'s transfer form, its buffer grown to
// hold them; the arrays it held are stale then and marked so. The shape library's code,
// -999 out of memory.
int32_t db_comp_feature_from_bytes(const uint8_t* bytes, int32_t size, int32_t eflags, COMPRESSED_FEATURE* feature);

}  // namespace vyr::common
