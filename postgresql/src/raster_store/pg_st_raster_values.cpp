// ST_Raster values built for the rows a stream inserts: the pieces each kind carries,
// copied from the client's raster value, and their release.
#include <cstdlib>
#include <cstring>

#include "raster_store/pg_raster_stream.h"
#include "vyr/core/raster.h"
#include "vyr/errors.h"

namespace vyr::pg {

namespace {

constexpr double kEmptyMin = 9.999e35, kEmptyMax = -9.999e35;

void copy_bytes(const unsigned char* bytes, int32_t length, ST_RASTER_VALUE* v) {
  if (!bytes || length <= 0) return;
  v->data = static_cast<unsigned char*>(std::malloc(size_t(length)));
  if (!v->data) throw int(QO_OUT_OF_MEMORY);
  std::memcpy(v->data, bytes, size_t(length));
  v->data_length = length;
}

void copy_bands(const QO_RASTERATTR& attr, ST_RASTER_VALUE* v) {
  if (attr.band_count <= 0 || !attr.bands) return;
  v->bands = static_cast<ST_RASTER_BAND_ENTRY*>(std::calloc(size_t(attr.band_count), sizeof(ST_RASTER_BAND_ENTRY)));
  if (!v->bands) throw int(QO_OUT_OF_MEMORY);
  v->band_count = attr.band_count;
  for (int32_t i = 0; i < attr.band_count; ++i) {
    const QO_RASTERBAND& b = attr.bands[i];
    ST_RASTER_BAND_ENTRY& e = v->bands[i];
    e.rasterband_id = b.rasterband_id;
    e.sequence = b.sequence_nbr;
    e.band_types = b.band_types;
    e.band_width = b.band_width;
    e.band_height = b.band_height;
    e.eminx = b.eminx, e.eminy = b.eminy, e.emaxx = b.emaxx, e.emaxy = b.emaxy;
    e.block_origin_x = b.block_origin_x;
    e.block_origin_y = b.block_origin_y;
    e.block_width = b.block_width;
    e.block_height = b.block_height;
    e.band_flags = b.band_flags;
  }
}

}  // namespace

int db_st_raster_prepare_metadata(DB_STREAM* stream, const QO_RASTERATTR* attr, ST_RASTER_VALUE** value) {
  if (!value || !attr || !stream) return QO_INVALID_POINTER;
  *value = nullptr;
  auto* v = static_cast<ST_RASTER_VALUE*>(std::calloc(1, sizeof(ST_RASTER_VALUE)));
  if (!v) return QO_OUT_OF_MEMORY;
  const PgStreamRaster* r = stream->rec.raster;
  const int32_t type = r ? r->data_model_type : 0;
  int rc = db_raster_entry(stream->common.instance, stream, "db_st_raster_prepare_metadata", [&] {
    if (type == 3) {
      v->kind = 3;
      if (attr->object) copy_bytes(attr->object->getObject(), attr->object->getObjectLength(), v);
      return;
    }
    copy_bands(*attr, v);
    if (type == 4) {
      v->kind = 4;
      if (attr->pixel_block && attr->pixel_block->getSerializedObject()) {
        const SerializedObject* o = attr->pixel_block->getSerializedObject();
        copy_bytes(o->getObject(), o->getObjectLength(), v);
      }
      return;
    }
    v->kind = r && r->versioned_update ? 0 : -1;
    v->raster_id = attr->band_count > 0 && attr->bands ? attr->bands[0].raster_id : attr->raster_id;
    v->xmin = v->ymin = kEmptyMin;
    v->xmax = v->ymax = kEmptyMax;
    v->properties = static_cast<ST_RASTER_PROPERTY*>(std::calloc(1, sizeof(ST_RASTER_PROPERTY)));
    if (!v->properties) throw int(QO_OUT_OF_MEMORY);
    v->property_count = 1;
    std::memcpy(v->properties[0].name, u"rastercolumnID", sizeof(u"rastercolumnID"));
    v->properties[0].value = attr->band_count > 0 && attr->bands ? attr->bands[0].rastercolumn_id : 0;
  });
  if (rc != 0) {
    db_st_raster_free_metadata(v);
    return rc;
  }
  *value = v;
  return 0;
}

void db_st_raster_free_metadata(ST_RASTER_VALUE* value) {
  if (!value) return;
  if ((value->kind == 3 || value->kind == 4) && value->data_length > 0) std::free(value->data);
  if (value->kind != 3) std::free(value->bands);
  if (value->kind != 3 && value->kind != 4) std::free(value->properties);
  std::free(value);
}

int db_bind_st_raster_column(DBCursor& cur, int position, int is_null, const ST_RASTER_VALUE* value) {
  return cur.setRaster(position, is_null == 1 ? 1 : 0, value);
}

bool db_stream_raster_in_value(const DB_STREAM* stream) {
  return stream && stream->rec.raster && stream->rec.raster->storage == kRasterStorageStRaster;
}

int db_bind_st_raster_record(DB_STREAM* stream, DBCursor& cur, int position, int is_null, const QO_RASTERATTR* attr) {
  if (is_null == 1 || !attr) return db_bind_st_raster_column(cur, position, 1, nullptr);
  const int32_t type = stream && stream->rec.raster ? stream->rec.raster->data_model_type : 0;
  // Only the data-model types that keep everything in an opaque object do without bands.
  if (type != 3 && (attr->band_count <= 0 || !attr->bands)) return QO_FUNCTION_NOT_SUPPORTED;
  ST_RASTER_VALUE* value = nullptr;
  if (int rc = db_st_raster_prepare_metadata(stream, attr, &value)) return rc;
  int rc = db_bind_st_raster_column(cur, position, 0, value);
  db_st_raster_free_metadata(value);
  return rc;
}

int db_st_raster_read_column(DBCursor& cur, int column, int* is_null, ST_RASTER_VALUE* value) {
  int null_flag = 0;
  int rc = cur.getRaster(column, &null_flag, value);
  if (is_null) *is_null = null_flag;
  return rc;
}

}  // namespace vyr::pg
