// Core-library calls on layer records: spatial-index description, grid sizes and their
// estimator, and the analysis of spatial filters into a search envelope. Results are
// product codes.
#pragma once

#include <cstdint>

#include "vyr/shape/coordref.h"
#include "vyr/shape/shape.h"

struct QO_LAYER;

#define QO_FILTER_TABLE_LEN 226
#define QO_FILTER_COLUMN_LEN 32
#define QO_FILTER_KIND_SHAPE 1
#define QO_FILTER_KIND_ROW 2

// A client's spatial filter. method uses the client's numbering (0/1 envelope,
// 2 intersects ... 8 DE-9IM); KxsMethodFromClient gives the in-memory number.
typedef struct QO_FILTER {
  VYRWCHAR table[QO_FILTER_TABLE_LEN];
  VYRWCHAR column[QO_FILTER_COLUMN_LEN];
  int32_t filter_kind;
  COMPRESSED_FEATURE* shape;     // kind 1 (and kind 2 once its row is read)
  int64_t fid;                   // kind 2
  int32_t method;
  int32_t truth;                 // non-zero: the relation must hold
  char relation[16];             // DE-9IM pattern of method 8, nine characters
} QO_FILTER;

typedef struct MUB_LAYER_GRID MUB_LAYER_GRID;

extern "C" {

// Spatial-index kind of a layer and three parameters, from its grid sizes: a first
// grid size above 0 is a grid index (kind 1, parameters gsize1..3); -1 none, 0 to be
// chosen, -2 the DBMS's own index, -3, -4, -6 and -7 other DBMS index kinds
// (parameters gsize2, gsize3, 0). Anything else: -318.
VYR_EXPORT int32_t MUB_layerinfo_get_spatial_index(const QO_LAYER* layer, int32_t* kind,
                                                   double* p1, double* p2, double* p3);
VYR_EXPORT int32_t MUB_layerinfo_get_spatial_index_type(const QO_LAYER* layer, int32_t* kind);
// Grid sizes for binary storage: one level whose size is the larger side of the layer
// extent divided by divisions, at least min_system system units. Written into the layer.
VYR_EXPORT int32_t MUB_layerinfo_calculate_grid_sizes(QO_LAYER* layer, int32_t divisions,
                                                      int32_t min_system);
// 0, -60 (a level under one system unit) or -1012 (levels out of order: g1 > 0, g2 0 or
// at least 3 * g1, g3 0 or at least 3 * g2 and only with g2).
VYR_EXPORT int32_t MUB_verify_grid_sizes(const KxCoordRef* ref, double g1, double g2, double g3);
// DBMS index parameters of kinds -2..0: finite and not negative; else -1012, -318 for
// another kind.
VYR_EXPORT int32_t MUB_verify_spatial_index_parameters(int32_t kind, double p1, double p2,
                                                       double p3, const KxCoordRef* ref);

// Grid-size estimator fed with feature envelopes in layer units.
VYR_EXPORT int32_t MUB_LayerGrid_create_from_coordref(const KxCoordRef* ref, MUB_LAYER_GRID** out);
VYR_EXPORT int32_t MUB_LayerGrid_apply_envelope(MUB_LAYER_GRID* grid, double minx, double miny,
                                                double maxx, double maxy);
// Sizes of up to three levels (0 for a level not used); all 0 when no envelope came.
VYR_EXPORT int32_t MUB_LayerGrid_get_grid_sizes(const MUB_LAYER_GRID* grid, double* g1, double* g2,
                                                double* g3);
VYR_EXPORT void MUB_LayerGrid_free(MUB_LAYER_GRID* grid);

// Search envelope (system units) that every feature passing the filters must meet: the
// intersection of the envelopes of the filters whose relation must hold and needs a
// common point. exclude_all is set when that intersection is empty. -127 when no
// filter restricts the search (no index search possible).
VYR_EXPORT int32_t MUB_analyze_filters(int32_t count, const QO_FILTER* filters, int64_t grid_system,
                                       int32_t* exclude_all, int64_t envelope[4]);

}  // extern "C"
