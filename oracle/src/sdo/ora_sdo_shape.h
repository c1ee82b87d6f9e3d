// A fetched SDO_GEOMETRY value's record made the stream's shape: the reader's binary
// form, its arcs densified for the shape itself, polygons taken as trusted rings and
// checked, repaired where the fault allows.
#pragma once

#include <cstdint>

#include "sdo/ora_sdo_geometry.h"
#include "vyr/shape/shape.h"

namespace vyr::ora {

struct SdoShapeOptions {
  bool arcs_by_vertex = true;         // the engine release is 92000 or later, or unknown
  bool invalid_shape_mode = false;    // keep an invalid shape (the stream's mode)
  bool registered = false;            // the layer's table is registered
  bool inclusions_are_rings = false;  // its registration has flag 0x20000
};

// 0 with the shape (the nil shape for a null value, a collection or an unknown gtype);
// the reader's codes; the shape library's faults as product codes.
int db_sdo_record_to_shape(SdoGEOMETRY* record, const SdoShapeOptions& options, int32_t* capacity, uint8_t** buffer,
                           KxShape shape);

}  // namespace vyr::ora
