// Shape values of SQL Server rows: OGC WKB out of compressed features, and compressed
// features out of fetched geometry, geography or WKB values.
#include "stream/mss_shape_values.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/wkb_feature.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"
#include "vyr/spatial_ref_record.h"

namespace vyr::sqlserver {
namespace {

constexpr int32_t kShapeGeometry = QO_STORAGE_GEOMETRY_TYPE;
constexpr int32_t kShapeGeography = QO_STORAGE_GEOGRAPHY_TYPE;
// Dimension bits that the conversion below adds to a native layer's eflags.
constexpr int32_t kShapeZ = 0x10000;
constexpr int32_t kShapeM = 0x80000;

// The shape library's code as the client sees it; out of memory stays -12.
int32_t client_code(int32_t kx) {
  const int32_t mapped = MUB_map_shape_error_to_client(kx);
  return mapped == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : mapped;
}

// Settles the coordinate reference of a layer that is not registered from the SRID of
// its first value.
int adopt_srid(DB_STREAM* stream, QO_LAYER* layer, int32_t srid) {
  // Without a stream, the instance and the stream's own reference go in as null.
  return vyr::cli::db_adopt_srid(stream ? stream->common.instance : nullptr, stream,
                                 stream ? stream->coordref : nullptr, layer, srid);
}

// The value's first four bytes, lowest first: E6 10 00 00 gives 230 + 16 * 256 = 4326. The caller
// makes sure that four bytes are there; the shifts are done unsigned so a high top byte can't
// overflow.
int32_t srid_of(const uint8_t* value) {
  return int32_t(uint32_t(value[0]) | uint32_t(value[1]) << 8 | uint32_t(value[2]) << 16 | uint32_t(value[3]) << 24);
}

}  // namespace

// Goes from bytes to a temporary shape and from the shape to the compressed feature. The SRID is
// settled before the shape is created, because the shape is built on the layer's coordinate
// reference.
int db_comp_feature_from_binary(DB_STREAM* stream, const uint8_t* value, int32_t length, QO_LAYER* layer,
                                COMPRESSED_FEATURE* feature, const MssCadAttachment* cad, int32_t* srid) {
  if (!feature) {
    MUB_print_vyrerr(nullptr, VYR_LOG_DIAG, "db_comp_feature_from_binary: COMPRESSED_FEATURE pointer is NULL.\n\n");
    return QO_INVALID_POINTER;
  }
  if (!layer) {
    MUB_print_vyrerr(nullptr, VYR_LOG_DIAG, "db_comp_feature_from_binary: QO_LAYER pointer is NULL.\n\n");
    return QO_INVALID_POINTER;
  }
  if (!layer->coordref || (!value && length > 0)) return QO_INVALID_POINTER;
  const bool native = (layer->eflags & (kShapeGeometry | kShapeGeography)) != 0;
  // Registered layers, WKB values and callers that pass no srid skip this block, and *srid is then
  // not written.
  if (native && layer->layer_id == -1 && srid && length >= 4) {
    const int32_t value_srid = srid_of(value);
    *srid = value_srid;
    const int32_t filter = stream ? stream->srid_filter : -1;
    if (layer->coordref->srid == -1) {
      // With a filter of 4326, a value of 3857 returns 0 here with the feature untouched and the
      // reference still unknown, so a later row can settle it. The caller can tell such a row by
      // *srid.
      if (filter != -1 && value_srid != filter) return 0;
      if (int rc = adopt_srid(stream, layer, value_srid)) return rc;
    } else if (filter == -1 && value_srid != layer->coordref->srid) {
      return QO_COORDREF_MISMATCH;
    }
  }
  KxShape shape = nullptr;
  int32_t rc = KxShapeCreate(layer->coordref, &shape);
  if (rc != 0) {
    rc = client_code(rc);
    MUB_print_vyrerr(nullptr, VYR_LOG_DIAG, "db_comp_feature_from_binary: Error creating shape, rc = %d.\n\n", rc);
    return rc;
  }
  if (native) {
    // Geography wins if both storage bits are set.
    const int32_t kind = (layer->eflags & kShapeGeography) ? KX_SQLSERVER_GEOGRAPHY : KX_SQLSERVER_GEOMETRY;
    rc = KxShapeFromSqlServer(value, length, kind, nullptr, shape);
    // The layer's flags must be raised before the feature is compressed below, since it takes them
    // from the layer. They are not lowered again here: after one value with z, the layer stays
    // marked for the rows that follow.
    if (rc == 0 && KxShapeIs3D(shape)) layer->eflags |= kShapeZ;
    if (rc == 0 && KxShapeIsMeasured(shape)) layer->eflags |= kShapeM;
  } else {
    int32_t type = 0;
    rc = KxShapeFromWkb(value, length, &type, shape);
  }
  if (rc != 0) {
    rc = client_code(rc);
    MUB_print_vyrerr(nullptr, VYR_LOG_DIAG, "db_comp_feature_from_binary: Error converting OGC WKB to shape, rc = %d.\n\n",
                     rc);
    // From its creation on, the shape belongs to this function, so the failing path frees it just
    // as the normal end does.
    KxShapeFree(shape);
    return rc;
  }
  // The CAD bytes are only lent for this call; without an attachment they go in as null with
  // length 0.
  rc = vyr::common::db_comp_feature_from_shape("db_comp_feature_from_binary", shape, layer, feature,
                                              cad ? cad->data : nullptr, cad ? cad->length : 0, true);
  KxShapeFree(shape);
  return rc;
}

// *null is written before the arguments are checked, so it must point somewhere, and it still
// reads 1 after a bad argument, a failed read or a NULL column. It turns 0 once a value was read,
// even if the conversion then fails or the SRID filter passes the row over.
int db_stream_read_shape_column(DB_STREAM* s, vyr::odbc::CliCursor* c, int16_t column, COMPRESSED_FEATURE* feature,
                                int* null, int32_t* srid) {
  *null = 1;
  if (!s || !c || !feature) return QO_INVALID_POINTER;
  std::vector<uint8_t> value;
  bool none = true;
  if (int rc = db_cursor_read_long_value(c, column, &value, &none)) return rc;
  if (none) return 0;
  *null = 0;
  return db_comp_feature_from_binary(s, value.data(), int32_t(value.size()), s->common.layer, feature, nullptr, srid);
}

}  // namespace vyr::sqlserver
