// The bits of a layer record that tell how its shapes are stored and where its CAD data
// lies, read by several folders.
#pragma once

#include <cstdint>

#include "vyr/layer_record.h"

namespace vyr::sqlserver {

// eflags: the shapes are stored as the DBMS's own geometry or geography type.
inline constexpr int32_t kLayerNativeStorage = QO_STORAGE_GEOMETRY_TYPE | QO_STORAGE_GEOGRAPHY_TYPE;

// eflags: the layer's shapes carry CAD data (QO_CAD_TYPE_MASK).
inline constexpr int32_t kLayerCad = 0x400000;
// layer mask: the layer has CAD data; without DB_HAS_GEOM_COL_MASK it lies in the CAD
// side table VYR_GEOMETRY<layer id>.
inline constexpr int32_t kLayerMaskCadData = 0x800000;
// layer mask: the business table has the attribute-data column KWX_GEOMATTR_DATA, which
// holds the CAD data.
inline constexpr int32_t DB_HAS_GEOM_COL_MASK = 0x2000000;

}  // namespace vyr::sqlserver
