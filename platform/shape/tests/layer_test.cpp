// Layer spatial-index descriptions, grid-size checks, the grid estimator and the
// analysis of spatial filters into a search envelope.
#include <cmath>
#include <cstring>

#include "fixtures.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/layer.h"

// Checks how a layer's three grid sizes decode into an index kind with parameters, which sizes the
// grid check accepts, and that sizes worked out from an extent or from a run of envelopes pass
// that same check. The last test hands shape filters to the analysis and expects a search envelope
// in system units, an exclude flag, or a code when no index search is possible. System units are
// (v + 1000) * 1000, so 5 becomes 1005000.
TEST(LayerIndex, KindAndParametersFromGridSizes) {
  struct Case { double g1, g2, g3; int32_t rc, kind; double p1, p2, p3; };
  // A positive first size, even 0.5, gives kind 1 with the sizes as parameters. An accepted
  // negative is itself the kind and the other sizes move down one place: -2, 7, 8 gives kind -2
  // with p1 7 and p2 8. A fraction such as -1.5 is refused.
  const Case cases[] = {
      {100, 300, 0, 0, 1, 100, 300, 0},
      {0.5, 0, 0, 0, 1, 0.5, 0, 0},
      {-1, 0, 0, 0, -1, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0},
      {-2, 7, 8, 0, -2, 7, 8, 0},
      {-7, 0, 0, 0, -7, 0, 0, 0},
      {-5, 0, 0, QO_INVALID_SPATIAL_INDEX, 0, 0, 0, 0},
      {-1.5, 0, 0, QO_INVALID_SPATIAL_INDEX, 0, 0, 0, 0},
      {NAN, 0, 0, QO_INVALID_SPATIAL_INDEX, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.g1);
    QO_LAYER layer{};
    layer.gsize1 = c.g1;
    layer.gsize2 = c.g2;
    layer.gsize3 = c.g3;
    // Start values that no case expects, so an output left unwritten fails the comparison.
    int32_t kind = 99;
    double p1 = -9, p2 = -9, p3 = -9;
    ASSERT_EQ(MUB_layerinfo_get_spatial_index(&layer, &kind, &p1, &p2, &p3), c.rc);
    if (c.rc) continue;
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(p1, c.p1);
    EXPECT_EQ(p2, c.p2);
    EXPECT_EQ(p3, c.p3);
    int32_t only = 99;
    EXPECT_EQ(MUB_layerinfo_get_spatial_index_type(&layer, &only), 0);
    EXPECT_EQ(only, c.kind);
  }
}

TEST(LayerIndex, GridSizeChecks) {
  TestRef r;  // 1000 system units per unit
  struct Case { double g1, g2, g3; int32_t rc; };
  // 30 and 90 are exactly three times the level before and pass, while 29 and 89 fall just short.
  // A third level may not follow a zero second one. 0.0005 is half a system unit, which has its
  // own code.
  const Case cases[] = {
      {10, 0, 0, 0},
      {10, 30, 0, 0},
      {10, 30, 90, 0},
      {10, 29, 0, QO_INVALID_GRID_SIZES},
      {10, 0, 90, QO_INVALID_GRID_SIZES},
      {10, 30, 89, QO_INVALID_GRID_SIZES},
      {0, 0, 0, QO_INVALID_GRID_SIZES},
      {-1, 0, 0, QO_INVALID_GRID_SIZES},
      {NAN, 0, 0, QO_INVALID_GRID_SIZES},
      {0.0005, 0, 0, QO_GRID_SIZE_TOO_SMALL},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MUB_verify_grid_sizes(r.ref, c.g1, c.g2, c.g3), c.rc) << c.g1 << " " << c.g2 << " " << c.g3;
  EXPECT_EQ(MUB_verify_spatial_index_parameters(-2, 0.5, 0, 0, r.ref), 0);
  EXPECT_EQ(MUB_verify_spatial_index_parameters(0, -0.5, 0, 0, r.ref), QO_INVALID_GRID_SIZES);
  // Kind 1 is refused here, although decoding a layer with grids reports it.
  EXPECT_EQ(MUB_verify_spatial_index_parameters(1, 1, 0, 0, r.ref), QO_INVALID_SPATIAL_INDEX);
}

TEST(LayerIndex, CalculatedGridSizesPassTheirOwnCheck) {
  TestRef r;
  QO_LAYER layer{};
  layer.coordref = r.ref;
  layer.minx = 0; layer.miny = 0; layer.maxx = 2560; layer.maxy = 100;
  ASSERT_EQ(MUB_layerinfo_calculate_grid_sizes(&layer, 256, 64), 0);
  // The longer side decides: 2560 over 256 cells is 10.
  EXPECT_EQ(layer.gsize1, 10);
  EXPECT_EQ(MUB_verify_grid_sizes(r.ref, layer.gsize1, layer.gsize2, layer.gsize3), 0);
  layer.maxx = 0.001; layer.maxy = 0.001;  // tiny extent: held at 64 system units
  ASSERT_EQ(MUB_layerinfo_calculate_grid_sizes(&layer, 256, 64), 0);
  EXPECT_DOUBLE_EQ(layer.gsize1, 0.064);
  layer.maxx = -5;  // inverted extent
  EXPECT_EQ(MUB_layerinfo_calculate_grid_sizes(&layer, 256, 64), QO_INVALID_PARAM_VALUE);
}

TEST(LayerGrid, EstimatorProposesLevelsThatPassTheCheck) {
  TestRef r;
  MUB_LAYER_GRID* g = nullptr;
  ASSERT_EQ(MUB_LayerGrid_create_from_coordref(r.ref, &g), 0);
  double g1 = -1, g2 = -1, g3 = -1;
  ASSERT_EQ(MUB_LayerGrid_get_grid_sizes(g, &g1, &g2, &g3), 0);
  EXPECT_EQ(g1 + g2 + g3, 0);  // nothing seen: callers report -47
  // Each envelope is 2 wide and 1 high, so its longer side is 2.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(MUB_LayerGrid_apply_envelope(g, i, i, i + 2, i + 1), 0);
  ASSERT_EQ(MUB_LayerGrid_apply_envelope(g, 0, 0, 500, 500), 0);  // one large feature
  // Inverted and NaN envelopes are refused and leave the estimate alone: the mean below still
  // divides by 101.
  EXPECT_EQ(MUB_LayerGrid_apply_envelope(g, 5, 5, 4, 6), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(MUB_LayerGrid_apply_envelope(g, NAN, 5, 4, 6), QO_INVALID_PARAM_VALUE);
  ASSERT_EQ(MUB_LayerGrid_get_grid_sizes(g, &g1, &g2, &g3), 0);
  // Three times the mean longer side: 100 envelopes of 2 and one of 500 give 700 / 101, about
  // 6.93, so g1 is about 20.79.
  EXPECT_NEAR(g1, 3 * (200 + 500) / 101.0, 1e-9);
  EXPECT_GT(g2, 0);
  EXPECT_EQ(MUB_verify_grid_sizes(r.ref, g1, g2, g3), 0);
  MUB_LayerGrid_free(g);

  // Points only: the extent in 256 cells.
  ASSERT_EQ(MUB_LayerGrid_create_from_coordref(r.ref, &g), 0);
  ASSERT_EQ(MUB_LayerGrid_apply_envelope(g, 0, 0, 0, 0), 0);
  ASSERT_EQ(MUB_LayerGrid_apply_envelope(g, 512, 10, 512, 10), 0);
  ASSERT_EQ(MUB_LayerGrid_get_grid_sizes(g, &g1, &g2, &g3), 0);
  // The extent is 512 by 10, and its longer side over 256 is 2; one level is enough.
  EXPECT_EQ(g1, 2);
  EXPECT_EQ(g2, 0);
  MUB_LayerGrid_free(g);
  // Created but given no origins or units, so it is not yet active.
  KxCoordRef* inactive = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&inactive), 0);
  EXPECT_EQ(MUB_LayerGrid_create_from_coordref(inactive, &g), QO_COORDREF_INACTIVE);
  KxCoordRefFree(inactive);
}

TEST(FilterAnalysis, EnvelopeOfFiltersThatMustHold) {
  TestRef r;
  TestShape a(r.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  TestShape b(r.ref, "POLYGON ((5 5, 5 20, 20 20, 20 5, 5 5))");
  TestShape far(r.ref, "POINT (100 100)");
  TestShape nil(r.ref, "POINT EMPTY");
  // Methods follow the client numbering: 2 intersects, 6 within, 8 matrix. A truth of 1 means the
  // relation must hold. The filter only points at the shape, which has to outlive it.
  auto filter = [](COMPRESSED_FEATURE* s, int32_t method, int32_t truth) {
    QO_FILTER f{};
    f.filter_kind = QO_FILTER_KIND_SHAPE;
    f.shape = s;
    f.method = method;
    f.truth = truth;
    return f;
  };
  auto sys = [](double v) { return static_cast<int64_t>((v + 1000) * 1000); };
  int32_t exclude = -1;
  int64_t env[4];

  // Both must hold, so the envelopes are intersected: 0 to 10 with 5 to 20 leaves 5 to 10 on each
  // axis.
  QO_FILTER two[] = {filter(a.s, 2, 1), filter(b.s, 6, 1)};
  ASSERT_EQ(MUB_analyze_filters(2, two, 0, &exclude, env), 0);
  EXPECT_EQ(exclude, 0);
  EXPECT_EQ(env[0], sys(5));
  EXPECT_EQ(env[1], sys(5));
  EXPECT_EQ(env[2], sys(10));
  EXPECT_EQ(env[3], sys(10));

  // Envelopes that do not meet still return 0; the exclude flag alone says that nothing can match.
  QO_FILTER apart[] = {filter(a.s, 2, 1), filter(far.s, 2, 1)};
  ASSERT_EQ(MUB_analyze_filters(2, apart, 0, &exclude, env), 0);
  EXPECT_EQ(exclude, 1);

  // Relations that must not hold, and matrix relations, say nothing about where.
  QO_FILTER loose[] = {filter(a.s, 2, 0), filter(b.s, 8, 1)};
  EXPECT_EQ(MUB_analyze_filters(2, loose, 0, &exclude, env), QO_NO_INDEX_SEARCH);
  EXPECT_EQ(MUB_analyze_filters(0, nullptr, 0, &exclude, env), QO_NO_INDEX_SEARCH);

  // A required relation to an empty shape matches nothing, so this is an exclusion and not a
  // missing index search.
  QO_FILTER empty[] = {filter(nil.s, 2, 1)};
  ASSERT_EQ(MUB_analyze_filters(1, empty, 0, &exclude, env), 0);
  EXPECT_EQ(exclude, 1);
}
