// The shape type, SRID and dimensions of a table's spatial column and of a client's
// query's one spatial column, from their first non-empty shape.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "catalog/ifx_coordref.h"
#include "catalog/ifx_describe_select.h"
#include "catalog/ifx_names.h"
#include "catalog/ifx_spatial_columns.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/cli/tables/described_columns.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/shape_type_answers.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::informix;

// The spatial kind of the extension's types: geometry.
constexpr int32_t kGeometryKind = 2;

// A client's query: one SELECT, nothing after it.
bool one_select(std::u16string_view sql) {
  // Leading blanks, tabs and line ends are skipped, so a query that begins on a second line still
  // passes. A text of nothing else gives npos and is refused before the length is worked out from
  // start.
  const size_t start = sql.find_first_not_of(u" \t\r\n");
  if (start == std::u16string_view::npos || sql.size() - start < 6) return false;
  if (!vyr::core::wequal_nocase(sql.substr(start, 6), u"SELECT")) return false;
  // The text is searched, not parsed: a semicolon anywhere refuses it, even one inside a string
  // literal or as the last character.
  return sql.find(u';') == std::u16string_view::npos;
}

// The query is described first and its column definitions handed out; shapes are sampled only when
// exactly one column is spatial. The caller may therefore already hold definitions and a count
// when a later step fails.
int query_shape_type(DB_INSTANCE* inst, const std::u16string& sql, int16_t* count, DB_COLUMN_DEF** definitions,
                     ShapeSample* sample, KxCoordRef* coordref) {
  if (!one_select(sql)) return QO_INVALID_PARAM_VALUE;
  DescribedSelect described;
  int rc = db_describe_text(inst, sql, false, KeepError::Always, &described);
  if (rc != 0) return rc;
  const DB_COLUMN_DEF* spatial = nullptr;
  int spatial_count = 0;
  if ((rc = vyr::cli::db_hand_out_column_defs(described.defs, definitions, count, &spatial, &spatial_count)) != 0)
    return rc;
  // With no spatial column, or several, there is nothing to sample. The SRID and the reference are
  // still filled, both with kSridNone, before the error is answered.
  if (spatial_count != 1) {
    sample->srid = kSridNone;
    if ((rc = db_coordref_set_default(coordref)) != 0) return rc;
    coordref->srid = kSridNone;
    return spatial_count == 0 ? QO_NO_SPATIAL_COLUMN : QO_MULTIPLE_SPATIAL_COLUMNS;
  }
  if ((rc = db_query_sample_shape_type(inst, sql, vyr::core::wstr(spatial->name), sample)) != 0) return rc;
  // A sampled SRID decides the reference, and a failure to read that reference is the function's
  // answer.
  if (sample->srid != kSridUnknown) return db_coordref_from_srid(inst, sample->srid, coordref);
  // Every shape empty: no SRID to read a reference of.
  sample->srid = kSridNone;
  if ((rc = db_coordref_set_default(coordref)) != 0) return rc;
  coordref->srid = kSridNone;
  return 0;
}

}  // namespace

extern "C" {

// The answers get their unknown values before any catalogue work, and the sample is copied over
// them only on success. After a failure the caller finds shape type 0, kSridUnknown and flags 0.
int DB_table_get_shape_type(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                            int32_t* shape_type, int32_t* srid, int32_t* cs_kind, int32_t* shape_flags,
                            int32_t* index_dims, double* envelope, double* envelope2) {
  if (!inst || !table || !column || !shape_type || !srid || !shape_flags) return QO_INVALID_POINTER;
  *shape_type = 0, *srid = kSridUnknown, *shape_flags = 0;
  // These four answers take nothing from the sample.
  vyr::common::db_shape_type_reserved_answers(cs_kind, index_dims, envelope, envelope2);
  try {
    std::u16string owner, bare;
    db_split_table_name(inst, user, vyr::core::wstr(table), &owner, &bare);
    ShapeSample sample;
    const int rc = db_table_sample_shape_type(inst, owner, bare, vyr::core::wstr(column), &sample);
    if (rc != 0) return rc;
    *shape_type = sample.entity, *srid = sample.srid, *shape_flags = sample.dims;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The four values are the column's shape type, spatial kind, SRID and dimensions.
int DB_query_get_shape_type(DB_INSTANCE* inst, DB_STREAM*, const VYRWCHAR* sql, int16_t* count,
                            DB_COLUMN_DEF** definitions, int32_t* shape_type, int32_t* spatial_kind, int32_t* srid,
                            int32_t* shape_flags, KxCoordRef* coordref) {
  if (!inst || !sql || !count || !definitions || !shape_type || !spatial_kind || !srid || !shape_flags || !coordref)
    return QO_INVALID_POINTER;
  *count = 0, *definitions = nullptr;
  *shape_type = 0, *spatial_kind = kGeometryKind, *srid = kSridUnknown, *shape_flags = 0;
  try {
    ShapeSample sample;
    // Unlike in DB_table_get_shape_type, the sample is copied out whatever the code, so
    // QO_NO_SPATIAL_COLUMN and QO_MULTIPLE_SPATIAL_COLUMNS come back with srid at kSridNone.
    const int rc = query_shape_type(inst, vyr::core::wstr(sql), count, definitions, &sample, coordref);
    *shape_type = sample.entity, *srid = sample.srid, *shape_flags = sample.dims;
    return rc;
  } catch (const std::bad_alloc&) {
    // The exception skips the copy, so the shape answers keep their starting values.
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
