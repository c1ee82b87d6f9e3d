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
