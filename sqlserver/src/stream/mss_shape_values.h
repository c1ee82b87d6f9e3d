// Shapes between the client's compressed features and what SQL Server holds: OGC WKB
// (binary storage, values handed to the spatial functions) and SQL Server's own
// geometry and geography serialisation.
#pragma once

#include <cstdint>
#include <vector>

#include "connection/mss_cli_profile.h"
#include "connection/mss_stream.h"
#include "vyr/cli/stream/shape_refs.h"
#include "vyr/common/wkb_feature.h"
#include "vyr/layer_record.h"
#include "vyr/shape/shape.h"

namespace vyr::sqlserver {

// CAD bytes of a fetched row, attached to a feature only while it is compressed.
struct MssCadAttachment {
  int32_t length;
  const uint8_t* data;
};

// OGC WKB of a feature: common's (vyr/common/wkb_feature.h).
using vyr::common::db_feature_to_wkb;

// Fills `feature` (compressed, the layer's flags) from a fetched value: SQL Server's
// serialisation for geometry and geography layers (whose z and m flags follow the
// value), OGC WKB otherwise. A layer that is not registered (id -1) takes its
// coordinate reference from the first value's SRID, returned in *srid when asked;
// while the reference is unknown a stream SRID filter passes over (0, feature left
// unfilled) values of other SRIDs. -138 for a value whose SRID differs from a known
// one without a filter; -65 without a feature or layer.
int db_comp_feature_from_binary(DB_STREAM* stream, const uint8_t* value, int32_t length, QO_LAYER* layer,
                                COMPRESSED_FEATURE* feature, const MssCadAttachment* cad, int32_t* srid);

// The whole long value of a column of the cursor's current row (vyr/cli/stream/shape_refs.h).
using vyr::cli::db_cursor_read_long_value;

// The shape column of the cursor's current row into `feature` through the stream's layer
// (geometry or geography): *null 1 for NULL; *srid (when given) the value's SRID on a
// layer that is not registered.
int db_stream_read_shape_column(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int16_t column, COMPRESSED_FEATURE* feature,
                                int* null, int32_t* srid);

}  // namespace vyr::sqlserver
