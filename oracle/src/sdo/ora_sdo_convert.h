// The two SDO_GEOMETRY converters: a fetched value's record into a binary shape, and a
// binary shape into a new record (a row's value, or the window of a spatial filter).
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdo/ora_sdo_geometry.h"

namespace vyr::ora {

// The record (its has_z and has_measures set from the layer's flags) as a binary shape
// into *buffer, which is freed and allocated again at exactly the needed size when
// *capacity is short. arcs_by_vertex: curve records hold the arc's middle vertex rather
// than its centre. Polygons' rings are reversed in the record. 0 (collections and
// unknown gtypes give size 0 and type 0); QO_GEOMETRY_TYPE_UNKNOWN for an element-info
// array that cannot be read (an offset outside the ordinates or out of order, an
// unknown etype, a compound element without its sub-elements or with one that is
// neither straight nor arcs); QO_INVALID_SHAPE when the ordinates do not hold the
// vertices an element needs; QO_OUT_OF_MEMORY.
int db_sdo_to_shape_buffer(SdoGEOMETRY* record, bool arcs_by_vertex, int32_t* capacity, uint8_t** buffer,
                           int32_t* size, int32_t* type);

struct SdoWriteOptions {
  double xy_tolerance = 0;     // of the layer's coordinate reference
  bool layer_has_z = false;    // layer flag 0x10000
  bool layer_has_m = false;    // layer flag 0x80000
  bool geodetic_window = false;
  bool index_dims_check = false;
  bool lrs_digits = false;     // the measure's position in the gtype
  int32_t index_dims = -1;     // of the column's spatial index, -1 unknown
  bool window_mode = false;
  double window_z[2] = {0, 0}; // lower and upper Z bound of the column's metadata
  bool empty_marker = false;   // null shapes as the empty point value
};

struct SdoWindowResult {
  int32_t status = 0;  // 0, or QO_OUTSIDE_GEOGRAPHIC_RANGE
  int32_t dims = -1;   // values per vertex of a reduced window: 1 three, 2 and 3 two
};

// A new record for the binary shape, or null for a shape it does not write (multipatches,
// bytes that do not parse, exhausted memory).
SdoGEOMETRY* db_sdo_from_shape_buffer(const uint8_t* bytes, size_t length, const SdoWriteOptions& options,
                                      SdoWindowResult* window);
// 1 when the shape's curves may be written as they are; 0 with *must_densify set for
// multipatches, curves on a geodetic layer, a curve that is not a circular arc and the
// type -999999.
int db_sdo_shape_buffer_curves_ok(const uint8_t* bytes, size_t length, bool geodetic, bool* must_densify);

}  // namespace vyr::ora
