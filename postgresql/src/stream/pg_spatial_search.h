// Spatial filters of a stream: the envelope prefilter in the SQL of a layer query and
// the in-memory test of each fetched shape.
#pragma once

#include <cstdint>
#include <string>

#include "connection/pg_instance.h"

struct COMPRESSED_FEATURE;

namespace vyr::pg {

// What the prefilter predicate is made of. `alias` empty: qualified by owner and table.
// `wkt` empty: the search shape is the statement's parameter $1.
struct PgPrefilterParts {
  std::u16string alias, owner, table, column, schema, wkt;
  int32_t srid = 0;
  int32_t storage = 0;  // PG_STORAGE_POSTGIS or PG_STORAGE_ST_GEOMETRY
};

// The envelope predicate of a layer; -196 for another storage kind.
int db_spatial_prefilter_sql(const PgPrefilterParts& parts, std::u16string* out);
// A WHERE text that uses "st_" (any case) gets the search shape as text, not as a parameter.
bool db_where_uses_st_functions(const std::u16string& where);

// The state-select entry of the layer's table when it has an alias (its index).
bool db_stream_find_layer_alias(DB_STREAM* stream, int32_t* index);
// The per-filter result words of the in-memory test, once per set of filters.
int db_stream_alloc_filter_arrays(DB_STREAM* stream);
// Rebuilds and prepares a layer query for its spatial filters: the shape fetched with
// each row and, with an active prefilter, the envelope predicate.
int S_adjust_query_for_search(DB_STREAM* stream);
// Tests the current row's shape against the stream's filters: 0 passes, -1 rejects.
// converted: the shape was just made from the fetched value, its arrays current.
int db_stream_filter_fetched_shape(DB_STREAM* stream, int64_t row_id, COMPRESSED_FEATURE* shape, int32_t* result_mask,
                                   bool converted = false);

}  // namespace vyr::pg
