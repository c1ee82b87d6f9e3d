// A fetched SDO_GEOMETRY value's record made the stream's shape: the reader's binary
// form, its arcs densified for the shape itself (the curved form kept beside it as the
// feature's CAD part), polygons taken as trusted rings and checked, repaired where the
// fault allows. And back: the curved form a feature carries, when it still is the shape.
#pragma once

#include <cstdint>
#include <vector>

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
// the reader's codes; the shape library's faults as product codes. *curved_size
// (optional) gets the size of the reader's binary in *buffer when it carries arcs, else 0.
int db_sdo_record_to_shape(SdoGEOMETRY* record, const SdoShapeOptions& options, int32_t* capacity, uint8_t** buffer,
                           KxShape shape, int32_t* curved_size = nullptr);

struct SdoFetchOptions {
  bool layer_z = false, layer_m = false;  // layer flags 0x10000 and 0x80000
  int32_t release = 0;                    // the DBMS release code
  SdoShapeOptions shape;
  bool envelope_only = false;             // extent queries: the rectangle's corners only
  int32_t* unregistered_srid = nullptr;   // an unregistered layer's srid (-1 not yet known)
};
struct SdoFetchResult {
  bool null_value = false;  // a NULL object: the row's shape column is NULL
  int32_t curved_size = 0;  // bytes of the curved binary left in the buffer, 0 without arcs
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

// The reader's curved binary (little-endian) as the feature's CAD part: its size as a
// varLONG, then the bytes. 0, QO_OUT_OF_MEMORY.
int db_sdo_copy_cad_to_feature(COMPRESSED_FEATURE* feature, const uint8_t* binary, int32_t size);

// The binary shape a feature's CAD part holds (in host order) into *out when the writer
// may take it for the value: not a CAD block, a binary that parses, curves it may write
// as they are (db_sdo_shape_buffer_curves_ok with geodetic), and, densified, the very
// vertices of `shape` (the feature in the layer's reference) within one system unit, so
// that a feature edited after it was read is never written as the curves it came with.
bool db_sdo_cad_shape_binary(COMPRESSED_FEATURE* feature, const COMPRESSED_FEATURE* shape, bool geodetic,
                             std::vector<uint8_t>* out);
}  // namespace vyr::ora
