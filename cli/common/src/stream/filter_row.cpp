// The in-memory filter test of a row's shape and the shape of a filter envelope.
#include "vyr/cli/stream/filter_row.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "vyr/backend/stream_query.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

namespace vyr::cli {

// FilterWork points at the owner's pointers, so clearing them here clears the owner's state: a
// second call finds nulls, and the next db_filter_work_init builds afresh.
void db_filter_work_release(const FilterWork& w) {
  if (*w.searches) db_spatial_filters_free(w.count, w.filters, *w.searches);
  *w.searches = nullptr;
  std::free(*w.results);
  *w.results = nullptr;
}

int db_filter_work_init(const FilterWork& w) {
  // Searches that already exist are kept, so the filters are prepared once and serve all later
  // rows until the release.
  if (w.count <= 0 || *w.searches) return 0;
  *w.results = std::calloc(size_t(w.count), sizeof(int32_t));
  if (!*w.results) return QO_OUT_OF_MEMORY;
  SPATIAL_SEARCH_RECORD* records = nullptr;
  const int32_t rc = db_spatial_filters_make(w.count, w.filters, &records);
  *w.searches = records;
  // The records are stored before the code is looked at, so that the release also frees whatever a
  // failed build left behind.
  if (rc != 0) db_filter_work_release(w);
  return rc;
}

// Returns 0 for a row that passes, -1 for one that does not, and any other code as an error. In
// db_stream_fetch_row, -1 from the filter call leads on to the next row.
int db_filter_row(const FilterWork& w, QO_LAYER* layer, COMPRESSED_FEATURE* shape, int16_t indicator,
                  int32_t* result) {
  if (result)
    for (int16_t j = 0; j < w.count; ++j) result[j] = 0;
  if (w.count <= 0) return 0;
  // A row without a shape cannot satisfy a filter, so it is a miss and not an error.
  if (indicator == DB_IND_NULL || !shape) return -1;
  if (int rc = db_filter_work_init(w)) return rc;
  auto* row_results = static_cast<int32_t*>(*w.results);
  // The buffer is shared by all rows and still holds the previous row's results.
  for (int16_t j = 0; j < w.count; ++j) row_results[j] = 0;
  SPATIAL_FILTER_GROUP group{w.count, w.filters, w.option, *w.searches};
  int32_t kept = 0;
  int64_t id = 0;
  int32_t* results[] = {row_results};
  // The envelope stage first: a row its envelope alone proves carries that in its results.
  // A shape the library cannot read is the row's error in the engine's codes, as the
  // shape stage answers it.
  if (int32_t urc = MUB_feature_uncompress(1, shape, layer))
    return urc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : MUB_map_shape_error_to_vyr(urc);
  if (int32_t erc = KxsNvelop(shape)) return MUB_map_shape_error_to_vyr(erc);
  // The envelope sits in the last four slots; the three before it are left 0 for this single
  // candidate.
  const int64_t candidate[7] = {0, 0, 0, shape->minx, shape->miny, shape->maxx, shape->maxy};
  int32_t rc = db_spatial_test_envelopes(1, candidate, &group, results, &kept, &id);
  if (rc == QO_CORE_OUT_OF_MEMORY) return QO_OUT_OF_MEMORY;
  if (rc != 0 || kept == 0) return -1;
  const int64_t envelope[4] = {shape->minx, shape->miny, shape->maxx, shape->maxy};
  rc = db_spatial_test_shapes(1, &shape, envelope, 1, layer, &group, results, &kept, &id);
  // A failed test is the row's error, never a silent miss.
  if (rc == QO_CORE_OUT_OF_MEMORY) return QO_OUT_OF_MEMORY;
  if (rc != 0) return rc;
  if (kept == 0) return -1;
  // Copied only for an accepted row. For a miss or an error the caller sees the zeros written at
  // the start.
  if (result)
    for (int16_t j = 0; j < w.count; ++j) result[j] = row_results[j];
  return 0;
}

// Turns an envelope in the layer's integer units into a shape in plane coordinates. Its form
// depends on the extent, because a rectangle without width or height is not a valid area.
int db_filter_shape_make(const QO_LAYER* layer, const int64_t envelope[4], KxShape shape) {
  const KxCoordRef* ref = layer ? layer->coordref : nullptr;
  if (!ref || !shape || ref->xyunits <= 0) return QO_INVALID_PARAM_VALUE;
  double e[4];
  for (int i = 0; i < 4; ++i)
    KxsValueToPlane(i % 2 ? ref->falsey : ref->falsex, ref->xyunits, ref->xy_round, ref->xy_half, envelope[i], &e[i]);
  double& minx = e[0];
  double& miny = e[1];
  double& maxx = e[2];
  double& maxy = e[3];
  int32_t rc = 0;
  // No extent either way gives a point, read from the first two numbers of e. Extent in one
  // direction only gives a line whose two ends are the corner pairs in e: (3,5,3,9) runs from
  // (3,5) to (3,9).
  if (minx == maxx && miny == maxy) {
    rc = KxShapeGeneratePoint(1, e, nullptr, nullptr, shape);
  } else if (minx == maxx || miny == maxy) {
    rc = KxShapeGenerateSimpleLine(2, e, nullptr, nullptr, shape);
  } else if (!(layer->eflags & QO_STORAGE_GEOGRAPHY_TYPE)) {
    rc = KxShapeGenerateRectangle(e, shape);
  } else {
    // A geography edge is a geodesic: long edges are cut into steps of at most about
    // 25 km so that the ring stays close to the envelope's parallels.
    miny = std::max(miny, -89.99), maxy = std::min(maxy, 89.99);
    minx = std::max(minx, -179.99), maxx = std::min(maxx, 179.99);
    RqObject* geogcs = ref->description ? rq_geogcs_from_string(ref->description) : nullptr;
    double a = 0, f = 0;
    const bool spheroid = geogcs && rq_geogcs_p(geogcs) && rq_geogcs_spheroid(geogcs, &a, &f) == 0;
    // The axis and flattening are already copied to a and f, so the object can go before either
    // return.
    if (geogcs) rq_geogcs_del(geogcs);
    if (!spheroid) return QO_FAILURE;
    constexpr double kRadians = 0.017453292519943295;
    // (2 - f) * f is the squared eccentricity, and the angles are converted from degrees to
    // radians.
    const double d = rq_geodesic_distance(a, (2 - f) * f, minx * kRadians, miny * kRadians, maxx * kRadians,
                                          miny * kRadians);
    if (d < 0) return QO_FAILURE;
    const int64_t k = int64_t(std::ceil(d / 25000 + 1));
    const double step = (maxx - minx) / double(k);
    std::vector<double> ring;
    try {
      // Room for 2k + 1 points of two numbers each. With d = 100000, k is ceil(4 + 1) = 5: three
      // inner points on each long edge, four corners and the closing point make 11 points, or 22
      // numbers.
      ring.reserve(size_t(2 * (2 * k + 1)));
      auto add = [&ring](double x, double y) { ring.push_back(x), ring.push_back(y); };
      add(minx, miny);
      for (int64_t i = 1; i <= k - 2; ++i) add(minx + double(i) * step, miny);
      add(maxx, miny);
      // The top edge runs back from maxx to minx, which makes the ring counter-clockwise; it ends
      // on its first point to close.
      add(maxx, maxy);
      for (int64_t i = 1; i <= k - 2; ++i) add(maxx - double(i) * step, maxy);
      add(minx, maxy);
      add(minx, miny);
    } catch (const std::bad_alloc&) {
      return QO_OUT_OF_MEMORY;
    }
    const int32_t offsets[] = {0};
    rc = KxShapeGeneratePolygon(int32_t(ring.size() / 2), 1, offsets, ring.data(), nullptr, nullptr, shape);
  }
  return rc == 0 ? 0 : MUB_map_shape_error_to_vyr(rc);
}

}  // namespace vyr::cli
