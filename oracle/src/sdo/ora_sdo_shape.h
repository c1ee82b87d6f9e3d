// A fetched SDO_GEOMETRY value's record made the stream's shape: the reader's binary
// form, its arcs densified for the shape itself, polygons taken as trusted rings and
// checked, repaired where the fault allows.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "sdo/ora_sdo_geometry.h"
#include "sdo/ora_sdo_object.h"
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

struct SdoFetchOptions {
  bool layer_z = false, layer_m = false;  // layer flags 0x10000 and 0x80000
  int32_t release = 0;                    // the DBMS release code
  SdoShapeOptions shape;
  bool envelope_only = false;             // extent queries: the rectangle's corners only
  int32_t* unregistered_srid = nullptr;   // an unregistered layer's srid (-1 not yet known)
};
struct SdoFetchResult {
  bool null_value = false;  // a NULL object: the row's shape column is NULL
  // Envelope-only mode: min x, min y, min z, min m, max x, max y, max z, max m.
  double envelope[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

// One fetched object made the shape (or, envelope-only, its corners): a NULL object is
// flagged, an empty value is the nil shape; an unregistered layer takes the first
// value's srid (-999 for none) and refuses another (QO_COORDREF_MISMATCH); the readers'
// and the shape library's codes otherwise.
int db_sdo_copy_fetched_value(DB_INSTANCE* inst, const SdoGeometryImage* value, const SdoGeometryIndicator* ind,
                              const SdoFetchOptions& options, SdoGEOMETRY* record, int32_t* capacity,
                              uint8_t** buffer, KxShape shape, SdoFetchResult* result);
}  // namespace vyr::ora
