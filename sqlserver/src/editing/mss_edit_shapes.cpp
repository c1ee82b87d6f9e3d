// Shapes written by inserts and updates: the native column value of a geometry or
// geography layer (SQL Server's serialisation, or WKB that the statement hands to
// geography::STGeomFromWKB on servers before 2012), the layer's geometry attributes
// beside it, the stream's edit extent, and the feature row of a binary-storage layer.
#include <cstring>

#include "catalog/mss_dbms.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_srid.h"
#include "editing/mss_edit.h"
#include "schema/mss_privileges.h"
#include "stream/mss_feature_rows.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace vyr::sqlserver {

namespace {

// The shape library's code as the client sees it; out of memory stays -12.
int32_t shape_code(int32_t kx) {
  const int32_t mapped = MUB_map_shape_error_to_client(kx);
  return mapped == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : mapped;
}

// The 9 bytes of an empty WKB multipoint: little endian, type 4, no points.
constexpr unsigned char kEmptyMultipoint[9] = {1, 4, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

bool db_edit_layer_native(const QO_LAYER* layer) {
  return layer && (layer->eflags & kLayerNativeStorage) != 0;
}

bool db_edit_layer_geometry_attributes(const QO_LAYER* layer) {
  return db_edit_layer_native(layer) && (layer->layer_mask & DB_HAS_GEOM_COL_MASK) != 0;
}

void db_edit_shape_columns(DB_STREAM* s, MssEditState& e, int16_t count, const VYRWCHAR* const* columns,
                           int16_t* shape_at) {
  const QO_LAYER* layer = s->common.layer;
  const std::u16string spatial = layer ? db_bare_part(vyr::core::wstr(layer->spatial_column)) : std::u16string();
  e.geometry_attributes = db_edit_layer_geometry_attributes(layer);
  e.attribute_index = -1;
  *shape_at = -1;
  for (int16_t i = 0; i < count; ++i) {
    const std::u16string name = db_bare_part(db_edit_column_name(columns[i]));
    if (db_edit_layer_native(layer) && vyr::core::wequal_nocase(name, spatial)) *shape_at = i;
    if (e.geometry_attributes && vyr::core::wequal_nocase(name, u"KWX_GEOMATTR_DATA")) e.attribute_index = i;
  }
  // Without the shape column there are no attributes to write.
  if (*shape_at < 0) e.geometry_attributes = false;
}

int S_shape_to_native(DB_INSTANCE* inst, int32_t eflags, int32_t srid, KxCoordRef* ref,
                      const COMPRESSED_FEATURE* shape, std::vector<unsigned char>* value) {
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  KxShape work = nullptr;
  int32_t rc = KxShapeCreate(ref, &work);
  if (rc != 0) return shape_code(rc);
  rc = KxShapeDuplicate(shape, work);
  if (rc == 0) rc = KxShapeSetCoordRef(work, ref);
  const bool geography = (eflags & QO_STORAGE_GEOGRAPHY_TYPE) != 0;
  const bool serialised = level > 5 || (eflags & QO_STORAGE_GEOMETRY_TYPE);
  const bool empty = rc == 0 && KxShapeIsNil(work);
  int32_t size = 0;
  if (rc == 0) {
    if (serialised) rc = KxShapeGetSqlServerSize(work, geography ? KX_SQLSERVER_GEOGRAPHY : KX_SQLSERVER_GEOMETRY, &size);
    else if (!empty) rc = KxShapeGetWkbSize(work, &size);
    else size = sizeof kEmptyMultipoint;
  }
  if (rc == 0) {
    value->resize(size_t(size));
    if (serialised)
      rc = KxShapeToSqlServer(work, srid, geography ? KX_SQLSERVER_GEOGRAPHY : KX_SQLSERVER_GEOMETRY, size, &size,
                              value->data());
    else if (!empty)
      rc = KxShapeToWkb(work, size, &size, value->data());
    else
      std::memcpy(value->data(), kEmptyMultipoint, sizeof kEmptyMultipoint);
  }
  KxShapeFree(work);
  if (rc != 0) {
    value->clear();
    return shape_code(rc);
  }
  value->resize(size_t(size));
  return 0;
}

int S_prepare_shape_value(DB_STREAM* s, MssEditState&, const QO_LAYER* layer, const COMPRESSED_FEATURE* shape,
                          std::vector<unsigned char>* value) {
  DB_INSTANCE* inst = s->common.instance;
  if (!layer || !layer->coordref || !shape) return QO_INVALID_POINTER;
  int32_t srid = 0;
  if (s->noreg_insert_mode || s->noreg_dml_mode) srid = layer->coordref->srid;
  else if (int rc = db_layer_get_native_srid(inst, layer, &srid)) return rc;
  if (int rc = S_shape_to_native(inst, layer->eflags, srid, layer->coordref, shape, value)) return rc;
  // The shape's envelope and ranges in layer coordinates widen the stream's edit extent.
  KxShape work = nullptr;
  int32_t rc = KxShapeCreate(layer->coordref, &work);
  if (rc == 0) rc = KxShapeDuplicate(shape, work);
  if (rc == 0 && !KxShapeIsNil(work)) db_stream_extend_edit_extent_by_feature(s, layer->coordref, work);
  KxShapeFree(work);
  return rc == 0 ? 0 : shape_code(rc);
}

int db_edit_shape_marker(DB_STREAM* s, const QO_LAYER* layer, std::u16string* marker) {
  *marker = u"?";
  if (!layer || !(layer->eflags & QO_STORAGE_GEOGRAPHY_TYPE)) return 0;
  int32_t level = 0;
  if (int rc = db_get_server_version_level(s->common.instance, &level)) return rc;
  if (level > 5) return 0;
  int32_t srid = 0;
  if (s->noreg_insert_mode || s->noreg_dml_mode) srid = layer->coordref ? layer->coordref->srid : 0;
  else if (int rc = db_layer_get_native_srid(s->common.instance, layer, &srid)) return rc;
  *marker = u"geography::STGeomFromWKB(?, " + vyr::common::db_decimal(srid) + u")";
  return 0;
}

int db_edit_shape_params(DB_STREAM* s, MssEditState& e, int16_t indicator, const void* value, MssShapeParams* out) {
  *out = MssShapeParams();
  const QO_LAYER* layer = s->common.layer;
  const auto* shape = static_cast<const COMPRESSED_FEATURE*>(value);
  out->null = indicator == DB_IND_NULL || !shape;
  if (db_edit_layer_native(layer)) {
    out->native = true;
    if (out->null) return 0;
    if (int rc = S_prepare_shape_value(s, e, layer, shape, &e.shape_value)) return rc;
    // The attribute column holds the shape's CAD data, NULL without any.
    if (db_edit_layer_geometry_attributes(layer) && MUB_comp_feature_entity_has_cad(shape)) {
      const uint8_t* cad = nullptr;
      int32_t length = 0;
      if (int32_t rc = MUB_get_cad_buffer(const_cast<COMPRESSED_FEATURE*>(shape), &cad, &length)) return shape_code(rc);
      if (cad && length > 0) out->cad = cad, out->cad_length = length;
    }
    return 0;
  }
  if (!layer) return QO_OPERATION_NOT_AVAILABLE;
  // Binary storage: the feature row is written beside the row, which keeps its id.
  if (out->null) return 0;
  out->wide_id = (layer->layer_mask & kLayerMaskWideFeatureIds) != 0;
  return db_edit_write_feature(s, const_cast<COMPRESSED_FEATURE*>(shape), &out->feature_id);
}

int db_edit_bind_shape(vyr::odbc::CliCursor* c, int16_t pos, MssEditState& e, const MssShapeParams& p, MssRecordedParam* record) {
  if (record) {
    record->null = p.null;
    record->bytes.clear();
  }
  if (p.native) {
    if (record) {
      record->type = DB_CT_BLOB;
      if (!p.null) record->bytes = e.shape_value;
    }
    if (!c) return 0;
    return c->setBlob(pos, p.null ? 1 : 0, p.null ? 0 : int32_t(e.shape_value.size()),
                      p.null ? nullptr : e.shape_value.data());
  }
  if (record) {
    record->type = DB_CT_INT64;
    const int64_t id = p.null ? 0 : p.feature_id;
    record->bytes.resize(sizeof id);
    std::memcpy(record->bytes.data(), &id, sizeof id);
  }
  // The parameter is a BIGINT either way; a layer of 32-bit feature ids takes no id
  // beyond them.
  if (!p.null && !p.wide_id && (p.feature_id < 0 || p.feature_id > int64_t(UINT32_MAX))) return QO_INVALID_PARAM_VALUE;
  if (!c) return 0;
  return c->setInt64(pos, p.null ? 1 : 0, p.null ? 0 : p.feature_id);
}

int db_edit_bind_shape_attributes(vyr::odbc::CliCursor* c, int16_t pos, const MssShapeParams& p, MssRecordedParam* record) {
  const bool null = p.null || !p.cad;
  if (record) {
    record->type = DB_CT_BLOB;
    record->null = null;
    record->bytes.clear();
    if (!null) record->bytes.assign(p.cad, p.cad + p.cad_length);
  }
  if (!c) return 0;
  return c->setBlob(pos, null ? 1 : 0, null ? 0 : p.cad_length, null ? nullptr : const_cast<uint8_t*>(p.cad));
}

int64_t db_next_feature_id(DB_INSTANCE* inst, int32_t layer_id, int32_t count) {
  if (!inst || !inst->common.hooks.layer_id_range_get) return -1;
  return inst->common.hooks.layer_id_range_get(inst->common.hooks.server_context, layer_id, count, inst);
}

// Binary storage keeps the shape in the layer's feature table: a new feature takes the
// next id of the layer (its row batched with the insert's array rows), an existing one
// is rewritten in place with its index rows.
int db_edit_write_feature(DB_STREAM* s, COMPRESSED_FEATURE* shape, int64_t* feature_id) {
  if (!s || !shape || !feature_id) return QO_INVALID_POINTER;
  const QO_LAYER* layer = s->common.layer;
  if (!layer || db_edit_layer_native(layer)) return QO_OPERATION_NOT_AVAILABLE;
  if (!layer->coordref) return QO_INVALID_POINTER;
  MssEditState* e = db_stream_edit_state(s);
  if (!e) return QO_OUT_OF_MEMORY;
  // The points column keeps the transfer form: a shape given without one gets it, rather
  // than a feature row without its points.
  if (shape->entity != KX_SHAPE_NIL && MUB_get_compressed_buffer_size(shape) <= 0) {
    if (int32_t rc = MUB_feature_compress(shape, layer->eflags)) return shape_code(rc);
  }
  if (*feature_id > 0) {
    if (!e->feature_update_ready) {
      // Prepared again for this edit: the stream may have written another layer before.
      s->update_ids_prepared = 0;
      if (!e->feature_insert_ready) s->feature_table_name[0] = 0;
      if (int rc = db_init_update_features(s, 1)) return rc;
      e->feature_update_ready = true;
    }
    return db_execute_update_features(s, 1, feature_id, shape);
  }
  const int64_t id = db_next_feature_id(s->common.instance, layer->layer_id, 1);
  if (id < 0) return int(id);
  if (!e->feature_insert_ready) {
    if (int rc = db_init_insert_feature(s)) return rc;
    e->feature_insert_ready = true;
  }
  shape->fid = id;
  *feature_id = id;
  if (e->feature_after_row && !e->feature_batched) {
    e->pending_feature = shape;
    return 0;
  }
  int written = 0;
  return db_execute_insert_feature(s, shape, e->feature_batched ? 1 : 0, &written);
}

}  // namespace vyr::sqlserver
