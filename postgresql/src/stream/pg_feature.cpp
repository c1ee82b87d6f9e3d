/*
 * Converts features between their in-memory form and the two stored ones: WKB for PostGIS, and a
 * 12-byte header followed by compressed points for ST_Geometry. Writing a row and binding a search
 * envelope both build their value in the stream's feature buffer, which grows as needed and is
 * reused, so the next value overwrites the previous one. Reading strips the SRID from the value in
 * place, parses the WKB and compresses the result for the layer. Search envelopes are also
 * available as WKT text, checked after rounding to the digits the text will carry.
 */
#include "stream/pg_feature.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "connection/pg_db_stream.h"
#include "connection/pg_text.h"
#include "vyr/core/varint.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace vyr::pg {
namespace {

constexpr int32_t kZFlag = KX_TYPE_Z_FLAG, kMFlag = KX_TYPE_M_FLAG;

// Built byte by byte, so the word may lie at an unaligned address: 01 00 00 20 read as
// little-endian gives 0x20000001.
uint32_t word_at(const uint8_t* p, bool little) {
  return little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void put_word(uint8_t* p, bool little, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(little ? v >> (8 * i) : v >> (8 * (3 - i)));
}

// The search shape of a plane envelope: a point, a two-point line or a rectangle, by
// which of the integer envelope's pairs are equal.
int build_search_shape(const int64_t env[4], const double p[4], KxShape shape) {
  // Equality is tested on the integer envelope because the plane values have been converted, and
  // perhaps rounded or moved. Envelope {10, 5, 10, 9} has equal x values and gives a line from
  // (p[0], p[1]) to (p[0], p[3]).
  bool same_x = env[0] == env[2], same_y = env[1] == env[3];
  if (same_x && same_y) {
    double xy[2] = {p[0], p[1]};
    return KxShapeGeneratePoint(1, xy, nullptr, nullptr, shape);
  }
  if (same_x || same_y) {
    double xy[4] = {p[0], p[1], same_x ? p[0] : p[2], same_x ? p[3] : p[1]};
    return KxShapeGenerateSimpleLine(2, xy, nullptr, nullptr, shape);
  }
  return KxShapeGenerateRectangle(p, shape);
}

// Sends the values through text with 8 decimals, so 1.234567891 comes back as 1.23456789: exactly
// what a WKT text would hold. If four numbers cannot be read back, the input is used unrounded.
void print_rounded(const double in[4], double out[4]) {
  char text[256];
  std::snprintf(text, sizeof text, "%.8lf, %.8lf, %.8lf, %.8lf", in[0], in[1], in[2], in[3]);
  if (std::sscanf(text, "%le, %le, %le, %le", &out[0], &out[1], &out[2], &out[3]) != 4)
    for (int i = 0; i < 4; ++i) out[i] = in[i];
}

}  // namespace

// Picks the WKB type from the shape type and adds the Z and M bits. For a nil shape has_z and
// has_m are not looked at; the layer's flags decide instead. An unknown shape type gives
// 0xFFFFFFFF, returned before any bits are added.
uint32_t db_wkb_type_word(int32_t shape_type, bool has_z, bool has_m, int32_t flags) {
  uint32_t word;
  switch (shape_type) {
    case KX_SHAPE_POINT: word = 1; break;
    case KX_SHAPE_LINE:
    case KX_SHAPE_SIMPLE_LINE: word = 2; break;
    case KX_SHAPE_AREA: word = 3; break;
    case KX_SHAPE_MULTIPART | KX_SHAPE_POINT: word = 4; break;
    case KX_SHAPE_MULTIPART | KX_SHAPE_LINE:
    case KX_SHAPE_MULTIPART | KX_SHAPE_SIMPLE_LINE: word = 5; break;
    case KX_SHAPE_MULTIPART | KX_SHAPE_AREA: word = 6; break;
    case KX_SHAPE_NIL: {
      // A nil shape has no kind of its own: the layer's single allowed kind, if any.
      int kinds = 0;
      uint32_t t = 7;
      if (flags & KX_TYPE_POINT_FLAG) ++kinds, t = 4;
      if (flags & (KX_TYPE_LINE_FLAG | KX_TYPE_SIMPLE_LINE_FLAG)) ++kinds, t = 5;
      // A layer that allows areas only gives 6 with the multipart flag and 3 without, while points
      // and lines give the multipart types 4 and 5 either way.
      if (flags & KX_TYPE_AREA_FLAG) ++kinds, t = (flags & KX_TYPE_MULTIPART_FLAG) ? 6 : 3;
      // With no allowed kind, or with several such as points and lines, the type is the general 7,
      // without Z or M bits.
      if (kinds != 1) return 7;
      if (flags & kZFlag) t |= KX_WKB_Z;
      if (flags & kMFlag) t |= KX_WKB_M;
      return t;
    }
    default: return 0xFFFFFFFFu;
  }
  if (has_z) word |= KX_WKB_Z;
  if (has_m) word |= KX_WKB_M;
  return word;
}

// Rewrites the value in place so that plain WKB starts at data + *offset. The Z and M bits are
// reported and also stay in the type word; *srid is -1 when the value carries none.
int db_ewkb_strip_srid(uint8_t* data, int32_t length, int32_t* offset, int32_t* srid, int32_t* zm_flags) {
  *offset = 0, *srid = -1, *zm_flags = 0;
  // The shortest header is one byte of byte order and four of type word; an SRID makes it nine
  // bytes.
  if (!data || length < 5) return QO_INVALID_SHAPE;
  bool little;
  switch (data[0]) {
    case 0:
    case '0': little = false; break;
    case 1:
    case '1': little = true; break;
    default: return KX_BAD_BYTE_ORDER;
  }
  // The byte order may come as the character '0' or '1', and is normalised to the binary value
  // here.
  data[0] = little ? 1 : 0;
  uint32_t type = word_at(data + 1, little);
  if (type & KX_WKB_Z) *zm_flags |= kZFlag;
  if (type & KX_WKB_M) *zm_flags |= kMFlag;
  bool has_srid = (type & KX_WKB_SRID) != 0;
  if (has_srid) {
    if (length < 9) return QO_INVALID_SHAPE;
    *srid = int32_t(word_at(data + 5, little));
  }
  if (type & (KX_WKB_SRID | 0x10000000u)) {
    type &= ~(KX_WKB_SRID | 0x10000000u);
    if (has_srid) {
      // Byte order and type word move four bytes forward over the SRID.
      data[4] = data[0];
      // The SRID has been read by now, so its bytes can be overwritten. A 2D point with SRID takes
      // 25 bytes: byte order moves to byte 4, the type to bytes 5 to 8, and 21 bytes of plain WKB
      // remain from offset 4.
      put_word(data + 5, little, type);
      *offset = 4;
    } else {
      // Without an SRID nothing moves; only the type word is written back with the bit cleared.
      put_word(data + 1, little, type);
    }
  }
  return 0;
}

int db_st_geometry_header_write(int32_t points, int16_t entity, int32_t srid, uint8_t out[12]) {
  // Clearing first leaves zeros in the bytes a short encoding does not fill.
  std::memset(out, 0, 12);
  const int32_t values[3] = {points, int32_t(entity), srid};
  // The three values sit at fixed offsets 0, 4 and 8, which the reader relies on, and each has at
  // most four bytes for its encoding.
  for (int i = 0; i < 3; ++i)
    if (!MUB_encode_varLONG(values[i], out + 4 * i, out + 4 * i + 4)) return QO_INVALID_PARAM_VALUE;
  return 0;
}

// Outputs are written only when the three values have decoded. The entity is cut to 16 bits and
// keeps its sign: -1 becomes 65535 by the mask and -1 again as int16_t.
int db_st_geometry_header_read(const uint8_t in[12], int32_t* points, int16_t* entity, int32_t* srid) {
  int32_t v[3] = {};
  for (int i = 0; i < 3; ++i)
    if (!MUB_decode_varLONG(in + 4 * i, in + 4 * i + 4, &v[i])) return QO_INVALID_SHAPE;
  *points = v[0], *entity = int16_t(v[1] & 0xFFFF), *srid = v[2];
  return 0;
}

// Parses into a temporary shape in the layer's reference, then copies that into the feature and
// compresses it. A parse error leaves the feature as it was; a failure after that frees its
// contents.
int db_comp_feature_from_wkb(const uint8_t* wkb, int32_t length, const QO_LAYER* layer, COMPRESSED_FEATURE* feature,
                             const PgBytes* cad) {
  if (!feature) {
    log_print(nullptr, 1, "db_comp_feature_from_wkb: COMPRESSED_FEATURE pointer is NULL.\n\n");
    return QO_INVALID_POINTER;
  }
  if (!layer) {
    log_print(nullptr, 1, "db_comp_feature_from_wkb: QO_LAYER pointer is NULL.\n\n");
    return QO_INVALID_POINTER;
  }
  KxShape shape = nullptr;
  int32_t rc = KxShapeCreate(layer->coordref, &shape);
  if (rc != 0) return MUB_map_shape_error_to_client(rc);
  int32_t type = 0;
  rc = KxShapeFromWkb(wkb, length, &type, shape);
  if (rc != 0) {
    KxShapeFree(shape);
    return MUB_map_shape_error_to_client(rc);
  }
  // Noted before the allocation below gives the feature arrays, since it decides at the end
  // whether they stay.
  const bool had_points = feature->pts != nullptr;
  // The feature's own reference wins over the layer's. It is set again after the copy from the
  // temporary shape and before compression.
  KxCoordRef* ref = feature->coordref ? feature->coordref : layer->coordref;
  rc = MUB_comp_feature_alloc(feature, shape->numofpts, layer->eflags, 1);
  if (rc == 0) rc = KxsShapeMemcpy(feature, shape);
  if (rc == 0 && cad && cad->length > 0) rc = MUB_set_cad_buffer(feature, cad->data, cad->length);
  feature->coordref = ref;
  if (rc == 0) rc = MUB_feature_compress(feature, layer->eflags);
  KxShapeFree(shape);
  if (rc != 0) {
    MUB_comp_feature_free(feature);
    // Running out of memory keeps its own code; other errors go through the shape error mapping.
    return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : MUB_map_shape_error_to_client(rc);
  }
  if (!had_points) {
    // A feature that came without point arrays keeps only its compressed form.
    std::free(feature->pts), feature->pts = nullptr;
    std::free(feature->zs), feature->zs = nullptr;
    std::free(feature->ms), feature->ms = nullptr;
    // With the arrays gone, the capacity and the active flag must go too, or db_feature_to_wkb
    // would take the feature for one with current points.
    feature->pts_capacity = 0;
    feature->flags &= ~KX_SF_ACTIVE;
  }
  return 0;
}

// Writes the feature as WKB into a buffer that the caller owns and passes again for the next
// feature. layer_flags matter only for a nil shape, whose type they decide. *buffer may be null at
// first; it is then allocated here.
int db_feature_to_wkb(const COMPRESSED_FEATURE* feature, int32_t layer_flags, KxCoordRef* ref, uint8_t** buffer,
                      int32_t* allocated, int32_t* size) {
  if (!buffer || !allocated) {
    log_print(nullptr, 1, "db_feature_to_wkb: buffer pointer is NULL.\n\n");
    return QO_INVALID_POINTER;
  }
  // A shape whose arrays are current (every row an insert receives) is written as it
  // stands, seen in the layer's reference; any other is read into a copy first.
  COMPRESSED_FEATURE view;
  KxShape shape = nullptr;
  int32_t rc = 0;
  if (feature && (feature->flags & KX_SF_ACTIVE) && feature->numofpts > 0) {
    // The view shares the feature's arrays but has its own fields, so changing its reference or
    // hiding its Z and M leaves the caller's feature alone.
    view = *feature;
    if (ref) view.coordref = ref;
    if (!(view.flags & KX_SF_HAS_Z)) view.zs = nullptr;
    if (!(view.flags & KX_SF_HAS_M)) view.ms = nullptr;
  } else {
    if ((rc = KxShapeCreate(ref, &shape)) != 0) return MUB_map_shape_error_to_client(rc);
    rc = KxShapeDuplicate(feature, shape);
  }
  const COMPRESSED_FEATURE* written = shape ? shape : &view;
  // Z and M follow from the presence of the arrays, which is why the view drops those its flags do
  // not announce.
  const uint32_t word = rc == 0 ? db_wkb_type_word(KxShapeGetType(written), written->zs != nullptr,
                                                   written->ms != nullptr, layer_flags)
                                : 0;
  // Written straight into the buffer the stream keeps; it grows when the shape needs more.
  if (rc == 0 && *buffer) rc = KxShapeToWkbEx(written, *allocated, word, 2, 0, size, *buffer);
  if (rc == KX_BUFFER_TOO_SMALL || (rc == 0 && !*buffer)) {
    // After a write that was too small, *size holds the length needed: with 100 bytes allocated
    // and 141 required, the buffer grows to 141 and the shape is written again. With no buffer
    // yet, the size is asked for first.
    int32_t need = rc == KX_BUFFER_TOO_SMALL ? *size : 0;
    rc = need > 0 ? 0 : KxShapeGetWkbSize(written, &need);
    if (rc == 0) {
      auto* grown = static_cast<uint8_t*>(std::realloc(*buffer, size_t(need > 0 ? need : 1)));
      // A failed realloc leaves the old buffer valid, and it stays with the caller.
      if (!grown) {
        KxShapeFree(shape);
        return QO_OUT_OF_MEMORY;
      }
      *buffer = grown, *allocated = need;
      rc = KxShapeToWkbEx(written, *allocated, word, 2, 0, size, *buffer);
    }
  }
  KxShapeFree(shape);
  if (rc != 0) {
    int32_t mapped = MUB_map_shape_error_to_client(rc);
    log_print(nullptr, 1, "db_feature_to_wkb: Error converting shape to OGC WKB, sgErr = %d, rc = %d.\n\n", int(rc),
              int(mapped));
    // On a conversion error the buffer is released and its pointer and capacity reset together, so
    // the next call starts afresh.
    std::free(*buffer);
    *buffer = nullptr, *allocated = 0;
    return mapped;
  }
  return 0;
}

// Binds the shape at *param and, when geomattr_param is above 0, the CAD data at that parameter.
// *param moves on to the next parameter the caller should fill.
int db_set_feature_columns(DB_STREAM* stream, DBCursor* cur, int* param, int null, COMPRESSED_FEATURE* feature,
                           int geomattr_param) {
  const QO_LAYER* layer = stream->common.layer;
  DB_INSTANCE* inst = stream->common.instance;
  int32_t storage = stream->layer_storage_flags;
  if (!layer || !(storage & (PG_STORAGE_POSTGIS | PG_STORAGE_ST_GEOMETRY))) return QO_UNSUPPORTED_STORAGE;
  PgRaw& buf = stream->rec.feature_buffer;
  std::span<const unsigned char> value;
  const uint8_t* cad = nullptr;
  int32_t cad_len = 0;
  if (!null) {
    if (!feature) return QO_INVALID_POINTER;
    if (storage & PG_STORAGE_POSTGIS) {
      int32_t size = 0;
      if (int rc = db_feature_to_wkb(feature, layer->eflags, layer->coordref, &buf.data, &buf.capacity, &size)) {
        log_print(inst, 1, "db_set_feature_columns:: Error converting feature to OGC WKB.\n\n");
        return rc;
      }
      value = pg_bytes(buf.data, size);
      // CAD data is looked up only when it has a parameter of its own.
      if (geomattr_param > 0 && MUB_comp_feature_entity_has_cad(feature)) {
        const uint8_t* bytes = nullptr;
        int32_t len = 0;
        if (MUB_get_cad_buffer(feature, &bytes, &len) == 0 && len > 0) {
          // A length prefix leads the CAD buffer: what follows it is stored.
          int32_t prefix = 0;
          const uint8_t* after = MUB_decode_varLONG(bytes, bytes + len, &prefix);
          if (after) cad = after, cad_len = int32_t(len - (after - bytes));
        }
      }
    } else {
      int32_t compressed = MUB_get_compressed_buffer_size(feature);
      // At least 6000 bytes are taken, so small features do not regrow the buffer: 500 compressed
      // bytes ask for 6000, 8000 ask for 8012.
      int32_t need = compressed + 12 > 6000 ? compressed + 12 : 6000;
      if (buf.capacity < need) {
        auto* grown = static_cast<uint8_t*>(std::realloc(buf.data, size_t(need)));
        if (!grown) return QO_OUT_OF_MEMORY;
        buf.data = grown, buf.capacity = need;
      }
      // A layer without a reference writes SRID 0.
      int32_t srid = layer->coordref ? layer->coordref->srid : 0;
      if (int rc = db_st_geometry_header_write(feature->numofpts, feature->entity, srid, buf.data)) return rc;
      if (compressed > 0 && feature->data) std::memcpy(buf.data + 12, feature->data, size_t(compressed));
      value = pg_bytes(buf.data, compressed + 12);
    }
  }
  if (int rc = cur->setBlob(*param, null, value)) return rc;
  ++*param;
  if (geomattr_param > 0) {
    // Steps over the CAD parameter when it comes next: a shape bound at 3 with CAD at 4 leaves
    // *param at 5, but with CAD at 9 it stays at 4. Without CAD bytes a null is bound, so the
    // parameter does not keep an earlier row's value.
    if (*param == geomattr_param) ++*param;
    if (int rc = cur->setBlob(geomattr_param, cad_len == 0 ? 1 : 0, pg_bytes(cad, cad_len))) return rc;
  }
  return 0;
}

// Reads a fetched value into the feature. The bytes in `value` are changed by the SRID removal, so
// they cannot be parsed a second time as the original value. The row's SRID goes to *srid when
// asked for, -1 if it had none.
int S_copy_feature(DB_STREAM* stream, PgBytes& value, int32_t length, COMPRESSED_FEATURE* feature, int32_t* srid) {
  QO_LAYER* layer = stream->common.layer;
  if (!layer || !layer->coordref) return QO_NO_SPATIAL_COLUMN;
  int32_t offset = 0, row_srid = -1, zm = 0;
  if (int rc = db_ewkb_strip_srid(value.data, length, &offset, &row_srid, &zm)) return rc;
  if (srid) *srid = row_srid;
  // A layer the query made for itself learns Z and M from the values it reads.
  if (layer->layer_id == -1) layer->eflags |= zm;
  // A feature without a reference is given the layer's, both for the parsing and again after it;
  // one that has its own keeps it through the parsing.
  KxCoordRef* keep = feature->coordref;
  if (!keep) feature->coordref = layer->coordref;
  int32_t type = 0;
  int32_t rc = KxShapeFromWkb(value.data + offset, length - offset, &type, feature);
  if (rc == 0) rc = MUB_feature_compress(feature, layer->eflags);
  if (!keep) feature->coordref = layer->coordref;
  if (rc != 0) {
    log_print(stream->common.instance, 1, "S_copy_feature:Error converting OGC WKB to compressed feature, rc = %d.\n\n",
              int(rc));
    // Callers see one code for any conversion failure; the underlying one is only in the log.
    return QO_INVALID_SHAPE;
  }
  return 0;
}

// Builds the search shape just to learn whether the coordinate system accepts it, then discards
// it.
int S_verify_search_envelope(const QO_LAYER* layer, const int64_t envelope[4], const double plane[4]) {
  KxShape shape = nullptr;
  int32_t rc = KxShapeCreate(layer ? layer->coordref : nullptr, &shape);
  if (rc == 0) rc = build_search_shape(envelope, plane, shape);
  KxShapeFree(shape);
  return rc == 0 ? 0 : MUB_map_shape_error_to_vyr(rc);
}

int S_get_search_envelope_wkt(const QO_LAYER* layer, const int64_t envelope[4], std::u16string* out) {
  // Cleared first, so a failed call leaves an empty text.
  out->clear();
  if (!layer || !layer->coordref) return QO_INVALID_POINTER;
  if (!(layer->eflags & (PG_STORAGE_POSTGIS | PG_STORAGE_ST_GEOMETRY))) return QO_UNSUPPORTED_STORAGE;
  double plane[4], p[4];
  if (int32_t rc = KxsEnvelopeToPlane(layer->coordref, envelope, plane)) return MUB_map_shape_error_to_vyr(rc);
  // The rounded values are the ones verified, since those are what the text will contain.
  print_rounded(plane, p);
  int rc = S_verify_search_envelope(layer, envelope, p);
  if (rc != 0) {
    // Rounding can push a side out of the coordinate system: once inwards by the tolerance.
    double tol = layer->coordref->xy_cluster_tol == layer->coordref->xy_cluster_tol ? layer->coordref->xy_cluster_tol
                                                                                     : 0.0;
    // Starts from the unrounded sides: with a tolerance of 0.001, x from 0 to 100 becomes 0.001 to
    // 99.999. A NaN tolerance is unequal to itself and counts as 0.
    double moved[4] = {plane[0] + tol, plane[1] + tol, plane[2] - tol, plane[3] - tol};
    print_rounded(moved, p);
    if ((rc = S_verify_search_envelope(layer, envelope, p)) != 0) {
      log_print(nullptr, 1, "S_adjust_query_for_search: Invalid search envelope - WKT failed to verify, rc = %d\n\n",
                rc);
      return rc;
    }
  }
  char text[512];
  // The text includes its single quotes, so it can stand as an SQL literal. The polygon ring
  // repeats its first corner as the fifth point, because WKT rings must be closed.
  if (envelope[0] == envelope[2] && envelope[1] == envelope[3])
    std::snprintf(text, sizeof text, "'POINT (%.8lf %.8lf)'", p[0], p[1]);
  else if (envelope[0] == envelope[2] || envelope[1] == envelope[3])
    std::snprintf(text, sizeof text, "'LINESTRING (%.8lf %.8lf,%.8lf %.8lf)'", p[0], p[1],
                  envelope[0] == envelope[2] ? p[0] : p[2], envelope[0] == envelope[2] ? p[3] : p[1]);
  else
    std::snprintf(text, sizeof text,
                  "'POLYGON ((%.8lf %.8lf,%.8lf %.8lf,%.8lf %.8lf,%.8lf %.8lf,%.8lf %.8lf))'", p[0], p[1], p[2], p[1],
                  p[2], p[3], p[0], p[3], p[0], p[1]);
  // The text is plain ASCII, so widening byte by byte gives valid UTF-16.
  for (const char* c = text; *c; ++c) out->push_back(char16_t(*c));
  return 0;
}

// Binds the envelope as a shape in the layer's storage form and moves *param on only after the
// bind succeeded. The plane values are used unrounded, unlike in the WKT text.
int S_query_set_spatial_select(DB_STREAM* stream, DBCursor* cur, int* param, const int64_t envelope[4]) {
  const QO_LAYER* layer = stream->common.layer;
  if (!layer || !layer->coordref) return QO_INVALID_POINTER;
  double plane[4];
  if (int32_t rc = KxsEnvelopeToPlane(layer->coordref, envelope, plane)) return MUB_map_shape_error_to_vyr(rc);
  KxShape shape = nullptr;
  int32_t rc = KxShapeCreate(layer->coordref, &shape);
  if (rc == 0) rc = build_search_shape(envelope, plane, shape);
  if (rc != 0) {
    KxShapeFree(shape);
    return MUB_map_shape_error_to_vyr(rc);
  }
  PgRaw& buf = stream->rec.feature_buffer;
  int32_t size = 0;
  // The same equality tests as in build_search_shape, so the flags name the kind of shape that was
  // built.
  int32_t flags = envelope[0] == envelope[2] && envelope[1] == envelope[3] ? KX_TYPE_POINT_FLAG
                  : envelope[0] == envelope[2] || envelope[1] == envelope[3] ? KX_TYPE_SIMPLE_LINE_FLAG
                                                                             : KX_TYPE_AREA_FLAG;
  int res = 0;
  if (stream->layer_storage_flags & PG_STORAGE_ST_GEOMETRY) {
    if ((rc = MUB_feature_compress(shape, flags)) != 0) {
      res = MUB_map_shape_error_to_vyr(rc);
    } else {
      int32_t compressed = MUB_get_compressed_buffer_size(shape);
      // Grows to the exact need, 12 header bytes plus the compressed points, and leaves a larger
      // buffer as it is.
      if (buf.capacity < compressed + 12) {
        auto* grown = static_cast<uint8_t*>(std::realloc(buf.data, size_t(compressed + 12)));
        if (!grown) res = QO_OUT_OF_MEMORY;
        else buf.data = grown, buf.capacity = compressed + 12;
      }
      if (res == 0) res = db_st_geometry_header_write(shape->numofpts, shape->entity, layer->coordref->srid, buf.data);
      if (res == 0) {
        std::memcpy(buf.data + 12, shape->data, size_t(compressed));
        size = compressed + 12;
      }
    }
  } else {
    res = db_feature_to_wkb(shape, flags, layer->coordref, &buf.data, &buf.capacity, &size);
  }
  KxShapeFree(shape);
  if (res != 0) return res;
  if (int rc2 = cur->setBlob(*param, 0, pg_bytes(buf.data, size))) return rc2;
  ++*param;
  return 0;
}

}  // namespace vyr::pg
