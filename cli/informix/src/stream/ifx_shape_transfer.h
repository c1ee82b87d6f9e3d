// Shapes as Informix statements carry them: the engine's transfer form behind the number
// of points and the shape kind (two varLONG values in the first 8 bytes), which the
// spatial type's QO_GeomFromVyr reads and QO_AsVyr writes; the spatial type's own binary
// header as a stream without a layer fetches it; and the search envelope as a shape.
// Every offset read is checked against the bytes there are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vyr/cli/stream/shape_transfer.h"
#include "vyr/shape/coordref.h"
#include "vyr/layer_record.h"
#include "vyr/shape/shape.h"

namespace vyr::informix {

// The transfer form is the CLI family's (vyr/cli/stream/shape_transfer.h).
using vyr::cli::db_shape_parameter_decode;
using vyr::cli::db_shape_parameter_encode;
using vyr::cli::kShapePrefixSize;

// The spatial type's binary header: four 32-bit integers in the machine's byte order,
// then what the flag bits add.
struct SpatialBinaryHeader {
  uint32_t flags = 0;
  int32_t srid = 0;
  int32_t points = 0;
  int32_t parts = 0;
  size_t size = 0;  // bytes before the points or the transfer form
};
// -83 for the forms the engine does not read (flag bits 16 and 17), -27 for a header
// cut short.
int db_spatial_binary_header(const unsigned char* bytes, size_t length, SpatialBinaryHeader* out);

// The points-only form behind a header with flag bit 29: at most one part of at most
// two points, x and y doubles of every point, then their z and their m values where
// the flags say (bit 1 z, bit 0 m, each added to the layer's kinds), the kind from
// flag bits 2 to 11 (a point, or a simple line). The feature takes the layer's
// reference, its points in system units and row id 0. -27 for another form or bytes
// cut short, -12.
int db_points_only_shape(const unsigned char* bytes, size_t length, const SpatialBinaryHeader& header,
                         QO_LAYER* layer, COMPRESSED_FEATURE* feature);

// The search envelope (system units of the reference) as a statement's shape: a point
// where it has no extent, a two-point line where it has none on one axis, else a
// rectangle.
int db_envelope_shape_parameter(KxCoordRef* ref, const int64_t envelope[4], std::vector<unsigned char>* out);

}  // namespace vyr::informix
