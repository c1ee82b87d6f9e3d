// The spatial extensions' column types on the CLI builds that read them by the type name
// the driver gives a column (DB2's Spatial Extender, Informix's DataBlade): a type
// name's code, the layer's shape flags of a code, and the layer record a stream makes of
// its own for a shape column of a table that is no layer.
#pragma once

#include <cstdint>
#include <string_view>

#include "vyr/backend_api.h"
#include "vyr/cli/stream/stream_record.h"

namespace vyr::cli {

// The code of a spatial type named in a column's type name (0 ST_Geometry, 1 ST_Point ..
// 11 ST_MultiPolygon), compared without case; -1 for another type.
int db_spatial_type_code(std::u16string_view type_name);
// The layer's shape flags of a spatial type code (0 for none).
int32_t db_spatial_type_layer_flags(int code);

// The stream's own layer record (layer id -1, the DBMS's geometry type) for a shape
// column it met without a layer: *made 1 when it made one (the stream's close frees it
// from then on, a failure after this included). In an insert or change of an
// unregistered table with the client's reference, the reference the client's rows come
// in, stored under its valid SRID; else an empty reference of 64-bit precision and SRID
// -1. 0, -12 or a mapped shape-library error.
int db_stream_own_layer(DB_INSTANCE* inst, StreamRecord* stream, int32_t* made);

}  // namespace vyr::cli
