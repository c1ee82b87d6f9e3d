// Layer spatial-index descriptions, grid sizes, the grid estimator and filter analysis.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/layer.h"
#include "vyr/shape/relation.h"

// Reads, computes and checks the grid sizes of a layer's spatial index, and reduces query filters
// to one search envelope. The estimator keeps its running totals in this record: create it from a
// coordinate reference, apply each feature's envelope, ask for the sizes, then free it. Sizes are
// in plane units, and xyunits converts them to system units, of which a cell must span at least
// one. Filter envelopes are taken straight from the filter shapes and intersected.
struct MUB_LAYER_GRID {
  double xyunits = 1;
  int64_t count = 0;
  double sum_size = 0;       // sum of each envelope's larger side
  double max_size = 0;
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
};

namespace {

bool integral(double v) { return std::isfinite(v) && v == std::floor(v); }

}  // namespace

extern "C" {

// gsize1 serves two purposes: a positive value is the first grid size and means kind 1, while zero
// or a listed negative is itself the kind. NaN, fractions below zero and -5 are refused, with the
// outputs untouched.
int32_t MUB_layerinfo_get_spatial_index(const QO_LAYER* layer, int32_t* kind, double* p1,
                                        double* p2, double* p3) {
  if (!layer || !kind) return QO_INVALID_POINTER;
  const double g1 = layer->gsize1;
  double a = layer->gsize1, b = layer->gsize2, c = layer->gsize3;
  if (std::isfinite(g1) && g1 > 0) {
    *kind = 1;
  } else if (integral(g1) && (g1 == 0 || g1 == -1 || g1 == -2 || g1 == -3 || g1 == -4 ||
                              g1 == -6 || g1 == -7)) {
    *kind = static_cast<int32_t>(g1);
    // The kind used up gsize1, so the parameters shift by one: gsizes {-2, 7, 9} give kind -2 with
    // p1 7, p2 9 and p3 0.
    a = layer->gsize2;
    b = layer->gsize3;
    c = 0;
  } else {
    return QO_INVALID_SPATIAL_INDEX;
  }
  if (p1) *p1 = a;
  if (p2) *p2 = b;
  if (p3) *p3 = c;
  return QO_SUCCESS;
}

int32_t MUB_layerinfo_get_spatial_index_type(const QO_LAYER* layer, int32_t* kind) {
  return MUB_layerinfo_get_spatial_index(layer, kind, nullptr, nullptr, nullptr);
}

int32_t MUB_layerinfo_calculate_grid_sizes(QO_LAYER* layer, int32_t divisions, int32_t min_system) {
  if (!layer || !layer->coordref) return QO_INVALID_POINTER;
  if (divisions <= 0 || min_system < 0) return QO_INVALID_PARAM_VALUE;
  const double units = layer->coordref->xyunits;
  // Written as a negation so that NaN fails too.
  if (!(units >= 1)) return QO_COORDREF_INACTIVE;
  const double w = layer->maxx - layer->minx, h = layer->maxy - layer->miny;
  if (!std::isfinite(w) || !std::isfinite(h) || w < 0 || h < 0) return QO_INVALID_PARAM_VALUE;
  // An extent of 1000 by 400 in 100 divisions gives cells of 10.
  double g = std::max(w, h) / divisions;
  // The lower bound in plane units: min_system 50 at 1000 units gives 0.05, and min_system 0
  // counts as 1. It also gives a layer of zero extent a usable cell.
  const double floor_size = std::max(1.0, static_cast<double>(min_system)) / units;
  if (g < floor_size) g = floor_size;
  layer->gsize1 = g;
  layer->gsize2 = 0;
  layer->gsize3 = 0;
  return QO_SUCCESS;
}

// Zero marks an unused level. Each used level must be at least three times the one before, and the
// third needs the second: (1, 3, 9) passes, (1, 2, 0) and (1, 0, 9) do not.
int32_t MUB_verify_grid_sizes(const KxCoordRef* ref, double g1, double g2, double g3) {
  if (!ref) return QO_INVALID_POINTER;
  for (double g : {g1, g2, g3})
    if (!std::isfinite(g) || g < 0) return QO_INVALID_GRID_SIZES;
  if (!(g1 > 0)) return QO_INVALID_GRID_SIZES;
  if (g2 != 0 && g2 < 3 * g1) return QO_INVALID_GRID_SIZES;
  if (g3 != 0 && (g2 == 0 || g3 < 3 * g2)) return QO_INVALID_GRID_SIZES;
  const double units = ref->xyunits;
  if (!(units >= 1)) return QO_COORDREF_INACTIVE;
  for (double g : {g1, g2, g3})
    if (g != 0 && g * units < 1) return QO_GRID_SIZE_TOO_SMALL;
  return QO_SUCCESS;
}

// Accepts kinds 0, -1 and -2; a grid, kind 1, is refused here.
int32_t MUB_verify_spatial_index_parameters(int32_t kind, double p1, double p2, double p3,
                                            const KxCoordRef* ref) {
  (void)ref;
  if (kind < -2 || kind > 0) return QO_INVALID_SPATIAL_INDEX;
  for (double p : {p1, p2, p3})
    if (!std::isfinite(p) || p < 0) return QO_INVALID_GRID_SIZES;
  return QO_SUCCESS;
}

int32_t MUB_LayerGrid_create_from_coordref(const KxCoordRef* ref, MUB_LAYER_GRID** out) {
  if (!ref || !out) return QO_INVALID_POINTER;
  *out = nullptr;
  if (!(ref->xyunits >= 1)) return QO_COORDREF_INACTIVE;
  // The nothrow form turns exhausted memory into a return code, not an exception crossing the C
  // interface.
  auto* g = new (std::nothrow) MUB_LAYER_GRID;
  if (!g) return QO_CORE_OUT_OF_MEMORY;
  g->xyunits = ref->xyunits;
  *out = g;
  return QO_SUCCESS;
}

// A refused envelope leaves the totals unchanged. A point, with equal corners, is accepted and
// adds size 0.
int32_t MUB_LayerGrid_apply_envelope(MUB_LAYER_GRID* g, double minx, double miny, double maxx,
                                     double maxy) {
  if (!g) return QO_INVALID_POINTER;
  if (!std::isfinite(minx) || !std::isfinite(miny) || !std::isfinite(maxx) ||
      !std::isfinite(maxy) || minx > maxx || miny > maxy)
    return QO_INVALID_PARAM_VALUE;
  const double size = std::max(maxx - minx, maxy - miny);
  // The first envelope replaces the zeros; merging with them would stretch the extent to the
  // origin.
  if (g->count == 0) {
    g->minx = minx; g->miny = miny; g->maxx = maxx; g->maxy = maxy;
  } else {
    g->minx = std::min(g->minx, minx); g->miny = std::min(g->miny, miny);
    g->maxx = std::max(g->maxx, maxx); g->maxy = std::max(g->maxy, maxy);
  }
  ++g->count;
  g->sum_size += size;
  g->max_size = std::max(g->max_size, size);
  return QO_SUCCESS;
}

// For 99 features of size 1 and one of 101, the sum is 200 and the first size 6. Since 101 exceeds
// 24 and then 96, the levels are 6, 24 and 96. The factor 4 satisfies the ratio of 3 that
// MUB_verify_grid_sizes asks for.
int32_t MUB_LayerGrid_get_grid_sizes(const MUB_LAYER_GRID* g, double* g1, double* g2, double* g3) {
  if (!g || !g1 || !g2 || !g3) return QO_INVALID_POINTER;
  *g1 = *g2 = *g3 = 0;
  if (g->count == 0) return QO_SUCCESS;
  // A cell of about three average features; points take the extent in 256 cells.
  double size = 3 * g->sum_size / static_cast<double>(g->count);
  if (!(size > 0)) size = std::max(g->maxx - g->minx, g->maxy - g->miny) / 256;
  const double smallest = 1 / g->xyunits;
  // Also covers points that all coincide, where both the average and the extent are zero.
  if (size < smallest) size = smallest;
  *g1 = size;
  // Features far larger than the first level get coarser levels.
  if (g->max_size > 4 * size) *g2 = 4 * size;
  if (*g2 > 0 && g->max_size > 4 * *g2) *g3 = 4 * *g2;
  return QO_SUCCESS;
}

void MUB_LayerGrid_free(MUB_LAYER_GRID* g) { delete g; }

int32_t MUB_analyze_filters(int32_t count, const QO_FILTER* filters, int64_t grid_system,
                            int32_t* exclude_all, int64_t envelope[4]) {
  (void)grid_system;  // candidates are taken by envelope; the grid size adds nothing here
  if (!exclude_all || !envelope || (count > 0 && !filters) || count < 0) return QO_INVALID_POINTER;
  *exclude_all = 0;
  bool any = false;
  int64_t e[4] = {0, 0, 0, 0};
  for (int32_t i = 0; i < count; ++i) {
    const QO_FILTER& f = filters[i];
    // Only a relation that must hold and needs a common point narrows the search.
    if (!f.truth || !f.shape || f.method < 0 || f.method > 7) continue;
    if (KxShapeIsNil(f.shape)) {
      *exclude_all = 1;
      // Filters combine as "and", so one nil shape rules out every row, whatever the others hold.
      continue;
    }
    const int64_t s[4] = {f.shape->minx, f.shape->miny, f.shape->maxx, f.shape->maxy};
    if (!any) {
      std::copy(s, s + 4, e);
      any = true;
    } else {
      // The larger minimum and smaller maximum give the overlap: {0, 0, 10, 10} and {5, 5, 20, 20}
      // leave {5, 5, 10, 10}.
      e[0] = std::max(e[0], s[0]); e[1] = std::max(e[1], s[1]);
      e[2] = std::min(e[2], s[2]); e[3] = std::min(e[3], s[3]);
    }
  }
  // No filter narrows the search, so envelope is left unwritten.
  if (!any && !*exclude_all) return QO_NO_INDEX_SEARCH;
  // Envelopes that merely touch give equal bounds and still count as overlapping.
  if (!any || e[0] > e[2] || e[1] > e[3]) *exclude_all = 1;
  // Written even when exclude_all is 1, where it may be zeros or have a minimum above its maximum;
  // read exclude_all first.
  std::copy(e, e + 4, envelope);
  return QO_SUCCESS;
}

}  // extern "C"
