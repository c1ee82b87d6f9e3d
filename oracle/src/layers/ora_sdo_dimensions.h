// A layer's Oracle Spatial dimensions: per dimension a name, bounds and a tolerance,
// from the layer's DBTUNE keyword, its coordinate reference or envelope, and defaults.
#pragma once

#include <cstdint>

#include "catalog/ora_dbtune.h"
#include "connection/ora_instance.h"
#include "vyr/layer_record.h"

namespace vyr::ora {

struct OraSdoDimension {
  VYRWCHAR name[kSdoDimNameLen];
  double lower;
  double upper;
  double tolerance;
};

// The metadata row of one spatial column.
struct OraSdoMetadata {
  VYRWCHAR owner[QO_LAYER_NAME_LEN];
  VYRWCHAR table[QO_LAYER_TABLE_LEN];
  VYRWCHAR column[QO_LAYER_NAME_LEN];
  OraSdoDimension dims[4];
  int32_t count;
  int32_t srid;           // -1 while none
  int32_t xy_from_dbtune; // the keyword sets both x and both y bounds
};

// Layer-mask bit of a geodetic layer.
constexpr int32_t kLayerMaskGeodetic = 0x2;

// 1 when Oracle's coordinate system of that srid is geographic, 0 when not (a failed
// prepare included), QO_DB_IO_ERROR when the query fails.
int db_sdo_srid_is_geographic(DB_INSTANCE* inst, int32_t srid);

// Fills the record for the layer: from_reference 1 takes the xy bounds from the
// layer's coordinate reference, 0 from its envelope. A geographic srid marks the layer
// geodetic (its layer mask), whose bounds are then the earth's whatever DBTUNE says.
int db_sdo_build_dimensions(DB_INSTANCE* inst, QO_LAYER* layer, const DB_DBTUNE_KEYWORD* keyword,
                            int32_t from_reference, OraSdoMetadata* out);

}  // namespace vyr::ora
