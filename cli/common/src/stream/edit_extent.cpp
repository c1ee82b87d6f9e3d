// The extent of a stream's edits and its coordinate reference.
#include "vyr/cli/stream/edit_extent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vyr/backend/statistics.h"
#include "vyr/column_def.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/errors.h"

namespace vyr::cli {
namespace {

double to_plane(double origin, double units, double rounding, double half, int64_t value) {
  double out = 0;
  KxsValueToPlane(origin, units, rounding, half, value, &out);
  return out;
}

// A range widened by another; an empty one (minimum above maximum) takes the other's,
// an empty other changes nothing.
void widen_range(double* lo, double* hi, double other_lo, double other_hi) {
  // This test comes first, so two empty ranges leave the target empty. Otherwise 2..5 widened by
  // 4..9 becomes 2..9, and an empty 10..-10 widened by 3..7 becomes 3..7.
  if (other_lo > other_hi) return;
  if (*lo > *hi) {
    *lo = other_lo, *hi = other_hi;
    return;
  }
  *lo = std::min(*lo, other_lo), *hi = std::max(*hi, other_hi);
}

}  // namespace

// Turns a feature's stored integer bounds into plane coordinates, with the envelope ordered minx,
// miny, maxx, maxy. Neither pointer may be null. The z range is converted for every feature, and
// the layer's flags decide later whether it is used.
PlaneRanges db_plane_ranges(const KxCoordRef* r, const COMPRESSED_FEATURE* f) {
  PlaneRanges p{};
  p.env[0] = to_plane(r->falsex, r->xyunits, r->xy_round, r->xy_half, f->minx);
  p.env[1] = to_plane(r->falsey, r->xyunits, r->xy_round, r->xy_half, f->miny);
  p.env[2] = to_plane(r->falsex, r->xyunits, r->xy_round, r->xy_half, f->maxx);
  p.env[3] = to_plane(r->falsey, r->xyunits, r->xy_round, r->xy_half, f->maxy);
  p.z[0] = to_plane(r->falsez, r->zunits, r->z_round, r->z_half, f->minz);
  p.z[1] = to_plane(r->falsez, r->zunits, r->z_round, r->z_half, f->maxz);
  if (f->ms) {
    p.m[0] = to_plane(r->falsem, r->munits, r->m_round, r->m_half, f->minm);
    p.m[1] = to_plane(r->falsem, r->munits, r->m_round, r->m_half, f->maxm);
  } else {
    // A feature without measures has none to write.
    p.m[0] = p.m[1] = std::nan("");
  }
  return p;
}

// An empty range is one whose minimum lies above its maximum, the state the extend and update
// steps test for. The z and m ranges are not reset here.
void db_stream_empty_edit_xy(StreamRecord* s) {
  s->edit_extent[0] = s->edit_extent[1] = DB_ENVELOPE_EMPTY_MIN;
  s->edit_extent[2] = s->edit_extent[3] = DB_ENVELOPE_EMPTY_MAX;
}

void db_stream_extend_edit_extent_by_feature(StreamRecord* s, const KxCoordRef* ref, const COMPRESSED_FEATURE* f,
                                             LayerZmFlags flags) {
  // A nil shape covers no ground, so it must not pull the extent towards its stored bounds.
  if (!ref || !f || f->entity == KX_SHAPE_NIL) return;
  const PlaneRanges p = db_plane_ranges(ref, f);
  db_stream_extend_edit_extent(s, p.env, p.z, p.m, flags);
}

void db_stream_extend_edit_extent(StreamRecord* s, const double env[4], const double z[2], const double m[2],
                                  LayerZmFlags zm) {
  if (env[0] > env[2] && env[1] > env[3]) return;
  double* e = s->edit_extent;
  // An empty extent takes the first envelope whole, so the empty markers never enter a minimum or
  // maximum. After that, 0..10 met by 5..20 becomes 0..20 on each axis.
  if (e[0] > e[2] || e[1] > e[3]) {
    std::memcpy(e, env, 4 * sizeof(double));
  } else {
    e[0] = std::min(e[0], env[0]), e[1] = std::min(e[1], env[1]);
    e[2] = std::max(e[2], env[2]), e[3] = std::max(e[3], env[3]);
  }
  // Without a layer no flag is set: z is then left alone and m is emptied.
  const int32_t flags = s->common.layer ? s->common.layer->eflags : 0;
  if (flags & zm.z) {
    if (s->edit_z[0] > s->edit_z[1])
      s->edit_z[0] = z[0], s->edit_z[1] = z[1];
    else
      s->edit_z[0] = std::min(s->edit_z[0], z[0]), s->edit_z[1] = std::max(s->edit_z[1], z[1]);
  }
  // A layer without measures has its range emptied on every call, so no measure gathered earlier
  // reaches the layer's extent.
  if (!(flags & zm.m)) {
    s->edit_m[0] = DB_ENVELOPE_EMPTY_MIN;
    s->edit_m[1] = DB_ENVELOPE_EMPTY_MAX;
  } else if (!(std::isnan(m[0]) && std::isnan(m[1]))) {
    // Two NaN bounds are kept out of this branch because they would stick: NaN > NaN is false, so
    // a stored pair would no longer count as empty and real measures couldn't replace it.
    if (s->edit_m[0] > s->edit_m[1])
      s->edit_m[0] = m[0], s->edit_m[1] = m[1];
    else
      s->edit_m[0] = std::min(s->edit_m[0], m[0]), s->edit_m[1] = std::max(s->edit_m[1], m[1]);
  }
}

// Gives the layer's extent as it would be with the stream's edits added. Only the caller's copy
// changes, not the stream's layer. The copy is shallow, so its coordinate reference is still the
// layer's and must not be freed through it.
int db_layer_update_extent(const StreamRecord* stream, QO_LAYER* out) {
  if (!stream || !out) return QO_INVALID_POINTER;
  const QO_LAYER* layer = stream->common.layer;
  if (!layer) return QO_FAILURE;
  *out = *layer;
  const double* e = stream->edit_extent;
  // Without edits the layer's own envelope stands.
  if (!(e[0] > e[2] || e[1] > e[3])) {
    // A layer envelope that is empty on either axis is replaced whole, so its x and y come from
    // the same source.
    if (out->minx > out->maxx || out->miny > out->maxy) {
      out->minx = e[0], out->miny = e[1], out->maxx = e[2], out->maxy = e[3];
    } else {
      widen_range(&out->minx, &out->maxx, e[0], e[2]);
      widen_range(&out->miny, &out->maxy, e[1], e[3]);
    }
  }
  // No emptiness test is needed for z and m, since the helper ignores an empty edit range.
  widen_range(&out->minz, &out->maxz, stream->edit_z[0], stream->edit_z[1]);
  widen_range(&out->minm, &out->maxm, stream->edit_m[0], stream->edit_m[1]);
  return 0;
}

// Replaces the stream's coordinate reference with a copy of the caller's; a null one just drops
// the old copy. Outside the described-column case, the layer's reference is overwritten too.
int db_stream_set_coordref(StreamRecord* s, int16_t column, KxCoordRef* coordref) {
  if (!s) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  QO_LAYER* layer = s->common.layer;
  // Once columns are described, the zero-based column must name a shape. This path leaves the
  // layer's reference uncopied. In the insert mode tested here the column number is not looked at.
  if (!s->noreg_insert_mode && s->column_count > 0) {
    if (column < 0 || column >= s->column_count || s->columns[column].type != DB_CT_SHAPE)
      return QO_INVALID_COLUMN_TYPE;
  } else if (layer && layer->coordref && coordref) {
    // The copy takes the caller's description pointer: the layer keeps its own.
    char* description = layer->coordref->description;
    // A failure here returns before the stream's own reference is touched, so the stream keeps its
    // old one.
    if (int32_t rc = KxCoordRefDuplicate(coordref, layer->coordref)) return MUB_map_shape_error_to_vyr(rc);
    layer->coordref->description = description;
  }
  // The stream keeps a copy of its own (the close frees it); the text stays the caller's.
  if (s->coordref) KxCoordRefFree(s->coordref);
  // Cleared at once, because a failed create below would otherwise leave the stream pointing at
  // freed memory, which the close would free again.
  s->coordref = nullptr;
  if (coordref) {
    if (int32_t rc = KxCoordRefCreate(&s->coordref)) return MUB_map_shape_error_to_vyr(rc);
    if (int32_t rc = KxCoordRefDuplicate(coordref, s->coordref)) {
      // A half-made copy is dropped, so the stream holds either a complete reference or none.
      KxCoordRefFree(s->coordref);
      s->coordref = nullptr;
      return MUB_map_shape_error_to_vyr(rc);
    }
    // The copied pointer still refers to the caller's text, so it is cleared to keep the stream's
    // copy from sharing it.
    s->coordref->description = nullptr;
  }
  // Only a missing id, one below 1, is filled in from the coordinate system's code; an id already
  // set is kept. This also runs after the column check path.
  if (layer && layer->coordref && layer->coordref->srid < 1 && coordref && coordref->coordsys)
    layer->coordref->srid = rq_factory_code(coordref->coordsys);
  return 0;
}

}  // namespace vyr::cli
