// The shape of a fetched row in the caller's compressed form, shared by the light builds
// whatever form the DBMS delivers it in (text, WKB).
#pragma once

#include <cstdint>

#include "vyr/backend/stream_query.h"
#include "vyr/shape/shape.h"

// Shape-type flags that a shape of the given kind and point form adds to its layer.
int32_t light_shape_type_flags(const COMPRESSED_FEATURE* shape);
// The working shape into the caller's shape, compressed with the layer's flags; a shape
// that had no points of its own keeps only the transfer form. -12 and mapped shape-library
// codes; the caller frees `work`.
int light_shape_into_feature(KxShape work, QO_LAYER* layer, COMPRESSED_FEATURE* shape);

// Layer id of a layer record a stream made for itself.
#define LIGHT_STREAM_OWN_LAYER_ID (-1)
// A stream's own layer record for its shape column: geometry storage, a coordinate
// reference with its own definition buffer of `description_bytes`, nothing else set;
// -12 and mapped shape-library codes with nothing left made.
int light_stream_layer_make(int32_t description_bytes, QO_LAYER** out);
// Frees a layer record the stream made for itself (any other is the caller's) and
// answers whether it did.
bool light_stream_layer_free(QO_LAYER* layer);
