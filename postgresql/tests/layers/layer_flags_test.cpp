// Geometry type codes, shape flags and the storage and index normalisation of a new layer.
#include <gtest/gtest.h>

#include "layers/pg_layers.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace vyr::pg {
namespace {

TEST(LayerCodes, GeometryTypeCodeAndSingleTypeFromShapeKinds) {
  struct Case {
    int32_t eflags, code, single;
  } cases[] = {
      {PG_LAYER_POINT, 1, 1},
      {PG_LAYER_POINT | PG_LAYER_MULTIPART, 7, 0},
      {PG_LAYER_LINE, 3, 3},
      {PG_LAYER_SIMPLE_LINE | PG_LAYER_MULTIPART, 9, 0},
      {PG_LAYER_AREA, 5, 5},
      {PG_LAYER_AREA | PG_LAYER_MULTIPART, 11, 0},
      {PG_LAYER_POINT | PG_LAYER_AREA, 0, 0},
      {PG_LAYER_NIL | PG_LAYER_POINT, 0, 0},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(db_layer_geometry_type_code(c.eflags), c.code) << std::hex << c.eflags;
    EXPECT_EQ(db_layer_single_geometry_type(c.eflags), c.single) << std::hex << c.eflags;
  }
}

TEST(LayerCodes, TypeNamesAndShapeFlags) {
  struct Case {
    const char* name;
    int32_t code;
  } names[] = {
      {"ST_MultiPolygon", PG_SHAPE_MULTIPOLYGON},
      {"line", PG_SHAPE_LINE},
      {"GEOMETRYCOLLECTION", 0},
      {"", 0},
      // PostGIS's measured forms: the same shape kind.
      {"POINTM", PG_SHAPE_POINT},
      {"MULTIPOINTM", PG_SHAPE_MULTIPOINT},
      {"LINESTRINGM", PG_SHAPE_LINE},
      {"MultiLineStringM", PG_SHAPE_MULTILINE},
      {"POLYGONM", PG_SHAPE_POLYGON},
      {"MULTIPOLYGONM", PG_SHAPE_MULTIPOLYGON},
      // Only PostGIS's own names carry the M.
      {"ST_POINTM", 0},
      {"LINEM", 0},
      {"GEOMETRYM", 0},
  };
  for (const Case& c : names) EXPECT_EQ(db_geometry_type_name_to_mask(c.name), c.code) << c.name;
  EXPECT_EQ(db_geometry_type_name_to_mask(nullptr), 0);
  EXPECT_EQ(db_shape_type_to_flags(PG_SHAPE_MULTILINE), PG_LAYER_MULTIPART | PG_LAYER_LINE);
  EXPECT_EQ(db_shape_type_to_flags(260), PG_LAYER_MULTIPART | PG_LAYER_SIMPLE_LINE);
  EXPECT_EQ(db_shape_type_to_flags(99), 0);
}

TEST(LayerVerify, StorageAndIndexParameters) {
  struct Case {
    int32_t eflags;
    double gsize1;
    int rc;
    int32_t eflags_out;
    double gsize1_out;
  } cases[] = {
      // No storage kind: ST_Geometry.
      {0, -2, 0, QO_STORAGE_STGEOM_TYPE, -2},
      {QO_STORAGE_GEOMETRY_TYPE, -2, 0, QO_STORAGE_GEOMETRY_TYPE, -2},
      // A grid index becomes the DBMS's own (grid sizes 0).
      {QO_STORAGE_GEOMETRY_TYPE, 10, 0, QO_STORAGE_GEOMETRY_TYPE, 0},
      // No index parameters: marked as a layer without spatial index.
      {QO_STORAGE_GEOMETRY_TYPE, -1, 0, QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_NO_SPATIAL_INDEX, -1},
      {QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_NO_INDEX_BUILD, -2, 0,
       QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_NO_INDEX_BUILD | PG_LAYER_NO_SPATIAL_INDEX, -2},
  };
  for (const Case& c : cases) {
    QO_LAYER l = {};
    l.eflags = c.eflags;
    l.gsize1 = c.gsize1;
    EXPECT_EQ(DB_layer_verify(nullptr, &l), c.rc) << c.gsize1;
    EXPECT_EQ(l.eflags, c.eflags_out) << c.gsize1;
    EXPECT_EQ(l.gsize1, c.gsize1_out) << c.gsize1;
  }
  QO_LAYER none = {};
  none.gsize1 = -2;
  EXPECT_EQ(DB_layer_verify_spatial_index_parameters(&none), QO_UNSUPPORTED_STORAGE);
}

}  // namespace
}  // namespace vyr::pg
