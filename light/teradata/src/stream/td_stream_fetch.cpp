// Row buffers behind the SQL stream: one attribute buffer for the short columns (bound
// once per execute), a growing buffer per long column (read after the fetch in pieces),
// one buffer per date column; the shape column's WKT decoded into the caller's
// compressed shape through the shape library.
#include <cstdlib>
#include <cstring>

#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "catalog/td_sref.h"
#include "stream/td_stream.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_row_buffers.h"
#include "vyr/light/odbc/light_shapes.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"

#define TD_FAMILY "dbsql_io"

namespace vyr::teradata {

int db_init_attr_array(DB_STREAM* stream) { return vyr::light::db_init_row_buffers(stream, {}); }

int db_array_fetch_attrs(DB_STREAM* stream) { return vyr::light::db_fetch_row_buffers(stream); }

int S_comp_feature_from_wkt(DB_STREAM* stream, const char* text, QO_LAYER* layer, COMPRESSED_FEATURE* shape) {
  (void)stream;
  if (!shape || !layer || !text) return QO_INVALID_POINTER;
  KxShape work = nullptr;
  if (int32_t krc = KxShapeCreate(layer->coordref, &work)) return MUB_map_shape_error_to_vyr(krc);
  int32_t kind = 0;
  if (int32_t krc = KxShapeFromText(KX_TEXT_OGC, text, &kind, work)) {
    KxShapeFree(work);
    int rc = MUB_map_shape_error_to_vyr(krc);
    return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
  }
  return vyr::light::db_comp_feature_from_work(work, layer, shape);
}

int db_copy_feature_row(DB_STREAM* stream) {
  QO_LAYER* layer = stream->common.layer;
  if (!db_stream_owns_layer(stream)) return QO_FUNCTION_NOT_SUPPORTED;
  LIGHT_STREAM_SQL& q = stream->sql;
  KxCoordRef* ref = layer->coordref;
  // The first shape after an execute: the coordinate reference of the SRID filter.
  if (int rc = vyr::light::db_layer_reference_for(stream, q.srid_filter, db_lookup_srid)) return rc;
  if (!stream->spatial_shape) return QO_INVALID_POINTER;
  stream->spatial_shape->coordref = ref;
  return S_comp_feature_from_wkt(stream, static_cast<const char*>(q.column_data[stream->spatial_column_index]), layer,
                                 stream->spatial_shape);
}

int db_free_attribute_buffers(DB_STREAM* stream) {
  return db_release_array_buffers(&stream->sql, stream->array_insert, stream->spatial_column_index);
}

}  // namespace vyr::teradata

#undef TD_FAMILY  // the trace family of this file only
