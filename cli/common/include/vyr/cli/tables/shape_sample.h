// What a spatial column holds, found by fetching one shape through a stream of its own,
// as a client's query would fetch it: its shape type, the SRID the stream records for the
// column and whether the values carry z or m; for one SELECT of a table's column and for
// the one spatial column of a client's query.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/shape/coordref.h"

namespace vyr::cli {

constexpr int32_t kSampleSridUnknown = -999;
constexpr int32_t kSampleSridNoShape = -998;

// One sampled value: shape type (0 without one), SRID (-998 when the column holds no
// shape) and z/m flags (0x10000 z, 0x80000 m).
struct ShapeSample {
  int32_t shape_type = 0;
  int32_t srid = kSampleSridUnknown;
  int32_t zm_flags = 0;
};

// The first row of the SELECT run on a stream of the user's: its shape's type, the SRID
// the stream took and the z/m flags; no row is a column without shapes.
int shape_sample_row(DB_INSTANCE* inst, const std::u16string& user, const std::u16string& sql, ShapeSample* sample);
// A client's query and its one spatial column: the described columns (the caller frees
// them), the column's spatial kind (1 geography, 2 geometry) and the first non-NULL
// shape's sample, with `ref` filled for its SRID. -47 without a spatial column, -133
// with several (ref then the unknown reference of SRID -998); `check` refuses a text
// that is not one SELECT.
int shape_sample_query(DB_INSTANCE* inst, const std::u16string& user, const VYRWCHAR* sql,
                       int (*check)(const std::u16string& sql), int16_t* count, DB_COLUMN_DEF** defs,
                       int32_t* spatial_kind, ShapeSample* sample, KxCoordRef* ref);
// The entity mask the client's layer flags use for a sampled shape type (2 for none).
int32_t db_entity_mask_of_shape_type(int32_t shape_type);

}  // namespace vyr::cli
