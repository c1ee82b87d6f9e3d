// The extent a stream's edits wrote, in layer coordinates, and the layer record widened
// by it (DB_layer_update_extent); the coordinate reference a stream writes shapes in
// (DB_stream_set_coordref).
#pragma once

#include <cstdint>

#include "vyr/cli/stream/stream_record.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"

namespace vyr::cli {

// The build's layer flags (eflags) of layers with z values and with measures.
struct LayerZmFlags {
  int32_t z;
  int32_t m;
};

// A feature's envelope, z and measure ranges in layer coordinates (no measures: NaN).
struct PlaneRanges {
  double env[4];
  double z[2];
  double m[2];
};
PlaneRanges db_plane_ranges(const KxCoordRef* ref, const COMPRESSED_FEATURE* feature);

// The edit extent's x/y envelope made empty.
void db_stream_empty_edit_xy(StreamRecord* stream);
// Widens the edit extent; z and measures only as the stream's layer has them.
void db_stream_extend_edit_extent(StreamRecord* stream, const double envelope[4], const double z[2], const double m[2],
                                  LayerZmFlags flags);
// By a written feature (nil shapes widen nothing).
void db_stream_extend_edit_extent_by_feature(StreamRecord* stream, const KxCoordRef* ref,
                                             const COMPRESSED_FEATURE* feature, LayerZmFlags flags);
// DB_layer_update_extent: the stream's layer record widened by what its edits wrote.
int db_layer_update_extent(const StreamRecord* stream, QO_LAYER* out);
// DB_stream_set_coordref: the stream keeps a copy of its own (the close frees it); a
// stream without columns set copies it into its layer's reference too.
int db_stream_set_coordref(StreamRecord* stream, int16_t column, KxCoordRef* coordref);

}  // namespace vyr::cli
