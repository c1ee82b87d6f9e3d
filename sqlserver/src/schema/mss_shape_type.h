// What a geometry or geography column holds, found by fetching one shape: its shape
// type, the SRID of its values and whether they carry z or m; for a table's column and
// for the one spatial column of a client's query. The entity mask of a table's column
// comes from the same sample.
#pragma once

#include <cstdint>

#include "connection/mss_instance.h"
#include "vyr/cli/tables/shape_sample.h"
#include "vyr/column_def.h"
#include "vyr/shape/coordref.h"

namespace vyr::sqlserver {

// A sampled value (vyr/cli/tables/shape_sample.h).
using vyr::cli::kSampleSridNoShape;
using vyr::cli::kSampleSridUnknown;
using MssShapeSample = vyr::cli::ShapeSample;
using vyr::cli::db_entity_mask_of_shape_type;

// Samples the first non-NULL shape of the table's column (the table of another database
// entered and left again). -162 for a database that may not be used, -38 without the
// column, -114 for a column that is neither geometry nor geography.
int S_table_get_shape_type(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                           MssShapeSample* sample);
// The column's entity mask and z/m flags from a sample, reconnecting as the sample does.
int S_table_get_entity_mask(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, int32_t* mask,
                            int32_t* zm_flags);

// A client's query and its one spatial column: the described columns (the caller frees
// them), the column's spatial kind (1 geography, 2 geometry) and the first non-NULL
// shape's sample, with `ref` filled for its SRID. -47 without a spatial column, -133
// with several (ref then the unknown reference of SRID -998); -42 for a text that is not
// one SELECT.
int S_query_get_shape_type(DB_INSTANCE* inst, const VYRWCHAR* sql, int16_t* count, DB_COLUMN_DEF** defs,
                           int32_t* spatial_kind, MssShapeSample* sample, KxCoordRef* ref);

}  // namespace vyr::sqlserver
