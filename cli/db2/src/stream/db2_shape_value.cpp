/*
 * Turns a shape into the bytes and the SQL text that hand it to a spatial constructor. The encoder
 * lets the shared transfer encoding fill the output, then appends marks, srid and measurements
 * read from the same shape. The SQL builder picks the constructor from the layer's flags and
 * writes its markers, and the parameter numbering shifts later columns by the same marker
 * constant, so text and binds agree.
 */
#include "stream/db2_shape_value.h"

#include <new>

#include "vyr/cli/layers/layer_geometry_type.h"
#include "vyr/cli/stream/shape_transfer.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"

namespace vyr::db2 {

namespace {

constexpr int16_t kEntityLine = 0x2, kEntitySimpleLine = 0x4, kEntityArea = 0x8;
constexpr int64_t kSpatialExtenderSridLow = 2000000000, kSpatialExtenderSridHigh = 2000001000;

// The trailer's largest size: three marks, the srid and ten doubles.
constexpr size_t kTrailerMax = 3 + 4 + 10 * 8;

int shape_failure(int32_t kx) { return kx == 0 ? 0 : MUB_map_shape_error_to_vyr(kx); }

// Whether any point carries a measure: the shape library gives a range of its origin
// when every measure is NaN, which the spatial type must read as no range.
int any_measure(const COMPRESSED_FEATURE* shape, bool* any) {
  *any = false;
  const int32_t count = KxShapeGetNumPoints(shape);
  // A shape without points has no measure to look for and is reported as unmeasured, not as an
  // error.
  if (count <= 0) return 0;
  std::vector<double> ms(size_t(count), 0.0);
  if (int rc = shape_failure(KxShapeGetAllPoints(shape, nullptr, nullptr, nullptr, nullptr, ms.data()))) return rc;
  for (double v : ms)
    if (!rq_double_is_nan(v)) *any = true;
  return 0;
}

}  // namespace

// The output is appended to step by step, so after a nonzero return it may hold a partial value
// and must not be bound.
int db_shape_value_encode(const COMPRESSED_FEATURE* shape, const QO_LAYER& layer, std::vector<unsigned char>* out) {
  if (!shape || !out) return QO_INVALID_POINTER;
  if (!layer.coordref && !shape->coordref) return QO_INVALID_POINTER;
  try {
    if (int rc = vyr::cli::db_shape_parameter_encode(shape, out)) return rc;
    // The readers below take the shape as its transfer form holds it, in the layer's
    // reference when it carries none.
    COMPRESSED_FEATURE view = *shape;
    // Only the local copy gets the layer's reference; the caller's shape stays as it was. The
    // check at the top ensures that one of the two exists.
    if (!view.coordref) view.coordref = layer.coordref;
    const bool z = (layer.eflags & KX_TYPE_Z_FLAG) && KxShapeIs3D(&view) == 1;
    const bool m = (layer.eflags & KX_TYPE_M_FLAG) && KxShapeIsMeasured(&view) == 1;
    const int32_t order = rq_is_little_endian() ? 1 : 0;
    // The marks are the characters '1' and '0', not numeric bytes, and come before the numbers
    // because they tell which ranges follow and in what byte order.
    out->push_back(z ? '1' : '0');
    out->push_back(m ? '1' : '0');
    out->push_back(order ? '1' : '0');
    double values[10];
    int32_t count = 0;
    if (int rc = shape_failure(KxShapeGetExtent(&view, values))) return rc;
    count = 4;
    if (z) {
      if (int rc = shape_failure(KxShapeGetZRange(&view, &values[count], &values[count + 1]))) return rc;
      count += 2;
    }
    if (m) {
      if (int rc = shape_failure(KxShapeGetMRange(&view, &values[count], &values[count + 1]))) return rc;
      bool any = false;
      if (int rc = any_measure(&view, &any)) return rc;
      // NaN here sends an unmeasured shape through the loop below, which also catches a single NaN
      // bound.
      if (!any) values[count] = values[count + 1] = rq_double_nan();
      for (int i = count; i < count + 2; ++i)
        if (rq_double_is_nan(values[i])) values[i] = -1;
      count += 2;
    }
    // An area writes its area and then its length, a line only its length, other shapes neither.
    if (view.entity & kEntityArea) {
      if (int rc = shape_failure(KxShapeGetArea(&view, 0, &values[count]))) return rc;
      ++count;
    }
    if (view.entity & (kEntityArea | kEntityLine | kEntitySimpleLine)) {
      if (int rc = shape_failure(KxShapeGetLength(&view, 0, &values[count]))) return rc;
      ++count;
    }
    const size_t start = out->size();
    // Room for the largest case is reserved, then cut to what was written: an area with z but no m
    // has 4+2+1+1 = 8 doubles, so 4+64 = 68 bytes stay.
    out->resize(start + kTrailerMax);
    uint8_t* at = out->data() + start;
    const uint8_t* end = out->data() + out->size();
    // The layer's srid wins here even when the shape's own reference was used for the
    // measurements.
    const int32_t srid = layer.coordref ? layer.coordref->srid : view.coordref->srid;
    if (int rc = shape_failure(KxPutInteger(&at, end, order, 1, &srid))) return rc;
    if (int rc = shape_failure(KxPutDouble(&at, end, order, count, values))) return rc;
    out->resize(size_t(at - out->data()));
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

const char16_t* db_shape_constructor_function(int32_t eflags) {
  int32_t kind = 0;
  vyr::cli::db_layer_flags_to_geometry_type(eflags, &kind);
  switch (kind) {
    case 1: return u"PointFromVyr";
    case 3: return u"LineFromVyr";
    case 5: return u"PolyFromVyr";
    case 7: return u"MPointFromVyr";
    case 9: return u"MLineFromVyr";
    case 11: return u"MPolyFromVyr";
    // Any kind not listed, including the initial 0, takes the general constructor.
    default: return u"GeometryFromVyr";
  }
}

std::u16string db_shape_constructor_sql(int32_t eflags, int64_t srid) {
  std::u16string t = u"DB2GSE.";
  t += db_shape_constructor_function(eflags);
  t += u"(cast (? as blob(4M))";
  if (kShapeConstructorMarkers > 1)
    t += u",cast (? as varchar(" + vyr::core::widen(std::to_string(kShapeAnnoWidth)) + u"))";
  // Both ends count: 2000001000 is written, 4326 is left out.
  if (kShapeConstructorSrid && srid >= kSpatialExtenderSridLow && srid <= kSpatialExtenderSridHigh)
    t += u"," + vyr::core::widen(std::to_string(srid));
  t += u")";
  return t;
}

// With two markers and the shape at index 2, number 4 at index 3 becomes 5, while the shape keeps
// its own; a negative shape index shifts nothing.
int16_t db_edit_param_number(int16_t index, int16_t shape_index, int16_t number) {
  return shape_index >= 0 && index > shape_index ? int16_t(number + kShapeConstructorMarkers - 1) : number;
}

}  // namespace vyr::db2
