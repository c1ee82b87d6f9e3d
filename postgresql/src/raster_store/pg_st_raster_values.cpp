// ST_Raster values built for the rows a stream inserts: the pieces each kind carries,
// copied from the client's raster value, and their release.
#include <cstdlib>
#include <cstring>

#include "raster_store/pg_raster_stream.h"
#include "vyr/core/raster.h"
#include "vyr/errors.h"

namespace vyr::pg {

namespace {

// Converts between the client's raster record and the ST_Raster value of a row, in both
// directions. For writing, a value is built as a deep copy, bound to the cursor and freed; the
// stream's data-model type decides which pieces it carries, and its kind tells the release which
// of them to free, so building and freeing must change together. For reading, the value's bands
// are unpacked into the caller's record and also kept in a ring on the stream, where a later tile
// query looks up the band ids of a raster.
constexpr double kEmptyMin = 9.999e35, kEmptyMax = -9.999e35;

// The length is set last, so after a failed allocation it is still 0 and
// db_st_raster_free_metadata leaves the data alone. Null or empty input is no error and gives a
// value without data.
void copy_bytes(const unsigned char* bytes, int32_t length, ST_RASTER_VALUE* v) {
  if (!bytes || length <= 0) return;
  v->data = static_cast<unsigned char*>(std::malloc(size_t(length)));
  if (!v->data) throw int(QO_OUT_OF_MEMORY);
  std::memcpy(v->data, bytes, size_t(length));
  v->data_length = length;
}

// The entries have no raster or column id of their own: the raster id is kept once on the value,
// and db_st_raster_copy_band puts both ids back on reading.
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

// On success the caller owns the value; on failure after the argument check *value is null. A
// stream without a raster part counts as type 0 and does not get one here.
int db_st_raster_prepare_metadata(DB_STREAM* stream, const QO_RASTERATTR* attr, ST_RASTER_VALUE** value) {
  if (!value || !attr || !stream) return QO_INVALID_POINTER;
  *value = nullptr;
  // Zeroed memory makes each pointer null, so a value abandoned halfway can go through the normal
  // release.
  auto* v = static_cast<ST_RASTER_VALUE*>(std::calloc(1, sizeof(ST_RASTER_VALUE)));
  if (!v) return QO_OUT_OF_MEMORY;
  const PgStreamRaster* r = stream->rec.raster;
  const int32_t type = r ? r->data_model_type : 0;
  int rc = db_raster_entry(stream->common.instance, stream, "db_st_raster_prepare_metadata", [&] {
    if (type == 3) {
      // Kind 3 takes only the opaque object. The bands are never copied for it, which is why the
      // release skips them.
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
    // The first band's raster id wins over the record's own, which serves only when there are no
    // bands.
    v->raster_id = attr->band_count > 0 && attr->bands ? attr->bands[0].raster_id : attr->raster_id;
    // An inverted extent stands for "empty": the minimum lies above the maximum, so widening it by
    // a coordinate of 5 would give 5 for both ends.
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

// Kind 3 frees data, kind 4 data and bands, and the other kinds bands and properties. A new piece
// in any kind needs its release here too.
void db_st_raster_free_metadata(ST_RASTER_VALUE* value) {
  if (!value) return;
  if ((value->kind == 3 || value->kind == 4) && value->data_length > 0) std::free(value->data);
  if (value->kind != 3) std::free(value->bands);
  if (value->kind != 3 && value->kind != 4) std::free(value->properties);
  std::free(value);
}

int db_bind_st_raster_column(DBCursor& cur, int position, int is_null, const ST_RASTER_VALUE* value) {
  // Only exactly 1 means NULL; any other flag value is passed on as 0.
  return cur.setRaster(position, is_null == 1 ? 1 : 0, value);
}

void db_stream_keep_raster_item(DB_STREAM* stream, int32_t raster_id, const QO_RASTERBAND* bands, int32_t count) {
  PgStreamRaster& r = db_stream_raster(stream);
  const int32_t setting = stream->rec.settings[3];
  const size_t entries = size_t(setting > 0 && setting < PG_STREAM_MAX_ARRAY ? setting : PG_STREAM_MAX_ARRAY);
  try {
    // A changed array size drops all kept rasters and starts over. Otherwise the slots are reused
    // in turn: with three entries, the fourth row overwrites the first.
    if (r.raster_items.size() != entries) {
      r.raster_items.assign(entries, {});
      r.next_item = 0;
    }
    if (r.next_item >= entries) r.next_item = 0;
    PgStreamRaster::RasterItem& item = r.raster_items[r.next_item];
    r.next_item = (r.next_item + 1) % entries;
    // The id stays 0 while the bands are replaced. Should the assignment run out of memory, no
    // tile query can match the slot, as raster 0 is never looked up.
    item.raster_id = 0;
    item.bands.assign(bands, bands + (count > 0 ? count : 0));
    item.raster_id = raster_id;
  } catch (const std::bad_alloc&) {
    throw int(QO_OUT_OF_MEMORY);
  }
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
  // Released whether or not the bind succeeded; rc keeps the bind's result.
  db_st_raster_free_metadata(value);
  return rc;
}

int db_st_raster_read_column(DBCursor& cur, int column, int* is_null, ST_RASTER_VALUE* value) {
  int null_flag = 0;
  int rc = cur.getRaster(column, &null_flag, value);
  if (is_null) *is_null = null_flag;
  return rc;
}

void db_st_raster_copy_band(const ST_RASTER_BAND_ENTRY& e, int32_t raster_id, int32_t rastercolumn_id,
                            QO_RASTERBAND* b) {
  *b = QO_RASTERBAND{};
  std::memcpy(b->tag, "RbD", 4);
  b->rasterband_id = e.rasterband_id;
  b->sequence_nbr = e.sequence;
  b->band_types = e.band_types;
  b->band_width = e.band_width, b->band_height = e.band_height;
  b->block_width = e.block_width, b->block_height = e.block_height;
  b->band_flags = e.band_flags;
  b->block_origin_x = e.block_origin_x, b->block_origin_y = e.block_origin_y;
  b->eminx = e.eminx, b->eminy = e.eminy, b->emaxx = e.emaxx, b->emaxy = e.emaxy;
  b->cdate = 1;
  b->raster_id = raster_id;
  b->rastercolumn_id = rastercolumn_id;
}

int db_st_raster_fetch_record(DB_STREAM* stream, DBCursor& cur, int column, int* is_null, QO_RASTERATTR* attr) {
  // Cleared first, so a NULL or a failed read leaves no raster or bands from the previous row. The
  // band array itself stays for reuse, and attr must not be null.
  attr->raster_id = 0;
  attr->band_count = 0;
  ST_RASTER_VALUE value = {};
  int null_flag = 1;
  int rc = db_st_raster_read_column(cur, column, &null_flag, &value);
  // A failed read is reported as NULL too, so a caller that looks only at the flag does not use
  // the record.
  if (is_null) *is_null = rc == 0 ? null_flag : 1;
  if (rc != 0 || null_flag) {
    db_st_raster_value_clear(&value);
    return rc;
  }
  // Capacity 2 and a value of 5 bands grows the array to 5; a following row of 3 fits without a
  // new allocation. If realloc fails, the old array and its capacity remain valid. The array must
  // come from the malloc family.
  if (value.band_count > attr->band_capacity) {
    auto* grown = static_cast<QO_RASTERBAND*>(std::realloc(attr->bands, size_t(value.band_count) * sizeof(QO_RASTERBAND)));
    if (!grown) {
      db_st_raster_value_clear(&value);
      return QO_OUT_OF_MEMORY;
    }
    attr->bands = grown;
    attr->band_capacity = value.band_count;
  }
  const int32_t column_id = stream && stream->rec.raster ? stream->rec.raster->column.rastercolumn_id : 0;
  for (int32_t i = 0; i < value.band_count; ++i)
    db_st_raster_copy_band(value.bands[i], value.raster_id, column_id, &attr->bands[i]);
  attr->band_count = value.band_count > 0 ? value.band_count : 0;
  attr->raster_id = value.raster_id;
  db_st_raster_value_clear(&value);
  // The stream keeps the row's raster for a tile query of it; a value without bands
  // has no tiles to ask for.
  if (attr->band_count > 0 && stream) {
    try {
      db_stream_keep_raster_item(stream, attr->raster_id, attr->bands, attr->band_count);
    } catch (int code) {
      // The record is already filled at this point; the code reports only that the raster could
      // not be kept for tile queries.
      return code;
    }
  }
  return 0;
}

}  // namespace vyr::pg
