// One-row probes of geometry columns, shared by the light builds.
#pragma once

#include <string>

#include "vyr/backend/layers.h"
#include "vyr/light/light_instance.h"
#include "vyr/shape/coordref.h"

namespace vyr::light {

// "WHEN 'ST_Point' THEN v0 ... ELSE v6 END " over the six kinds (names upper-cased when
// asked), each part led by `indent`.
std::u16string db_geometry_type_whens(bool upper, const int32_t (&values)[7], const char16_t* indent);
// An envelope that holds nothing: minima above any value, maxima below.
void db_empty_envelope(double* envelope);
// A spatial-index description that describes nothing: zeroed, its envelopes empty.
void db_spatial_index_info_empty(SPATIAL_INDEX_INFO* info);
// A one-row probe of integer, or double (with indicators), columns; -4 without a row.
int db_probe_ints(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t* values, int32_t count);
int db_probe_doubles(DB_INSTANCE* inst, const VYRWCHAR* sql, double* values, SQLLEN* indicators, int32_t count);

// What DB_query_get_shape_type asks of a build: its storage kind, its describe of a
// statement, its sampling probe of a query's column and its SRID lookup.
struct QueryShapeProbe {
  int32_t storage_kind;
  int (*describe)(DB_INSTANCE* inst, const VYRWCHAR* sql, int16_t* count, DB_COLUMN_DEF** columns,
                  int32_t** buffer_lengths, int32_t** c_types);
  int (*properties)(DB_INSTANCE* inst, const VYRWCHAR* query, const VYRWCHAR* column, int32_t* shape_type,
                    int32_t* srid, int32_t* dimension);
  int (*lookup)(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref);
};
// DB_query_get_shape_type: the query's one shape column, sampled, and its coordinate
// reference (the default one, SRID -998, when nothing tells it).
int db_query_shape_type_with(DB_INSTANCE* inst, const VYRWCHAR* sql, int16_t* count, DB_COLUMN_DEF** definitions,
                             int32_t* srid, int32_t* storage_kind, int32_t* coordref_id, int32_t* shape_flags,
                             KxCoordRef* coordref, const QueryShapeProbe& probe);

}  // namespace vyr::light
