// The shape type of an arbitrary query on the real server: its one spatial column's srid,
// z and m flags, storage kind and coordinate reference, learnt from the first shape of a
// sample of its rows; queries with no or two spatial columns, or no shapes, and a text
// that tries to carry a second statement.
#include <cstdlib>
#include <string>

#include "layers_fixture.h"

namespace vyr::pg::testing {
namespace {

class QueryShape : public Layers {};

TEST_F(QueryShape, SridFlagsAndReferenceOfTheOneSpatialColumn) {
  as_editor(
      "CREATE TABLE editor1.pz (id integer, shape geometry(PointZ, 4326));"
      "INSERT INTO editor1.pz VALUES (1, NULL), (2, ST_GeomFromText('POINT Z (1 2 3)', 4326));"
      "CREATE TABLE editor1.lm (id integer, shape geometry(LineStringM, 3857));"
      "INSERT INTO editor1.lm VALUES (1, ST_GeomFromText('LINESTRING M (0 0 1, 1 1 2)', 3857));"
      "CREATE TABLE editor1.plain (id integer, shape geometry(Polygon, 4326));"
      "INSERT INTO editor1.plain VALUES (1, ST_GeomFromText('POLYGON((0 0, 1 0, 1 1, 0 0))', 4326));"
      "CREATE TABLE editor1.none (id integer, shape geometry(Point, 4326))");
  struct Case {
    const char* what;
    const char16_t* sql;
    int rc;
    int16_t count;
    int32_t srid, coordref_id, flags, kind;
  } cases[] = {
      {"z shapes after a row without one", u"SELECT id, shape FROM editor1.pz ORDER BY id", 0, 2, 4326, -1,
       PG_LAYER_HAS_Z, PG_KIND_POSTGIS},
      {"measured lines", u"SELECT shape, id FROM editor1.lm", 0, 2, 3857, -1, PG_LAYER_HAS_M, PG_KIND_POSTGIS},
      {"flat polygons", u"SELECT shape FROM editor1.plain", 0, 1, 4326, -1, 0, PG_KIND_POSTGIS},
      {"no rows", u"SELECT id, shape FROM editor1.none", 0, 2, 0, PG_SRID_NONE, 0, PG_KIND_POSTGIS},
      {"no spatial column", u"SELECT id FROM editor1.pz", QO_NO_SPATIAL_COLUMN, 1, 0, PG_SRID_NONE, 0, 0},
      {"two spatial columns", u"SELECT a.shape, b.shape FROM editor1.pz a, editor1.plain b",
       QO_MULTIPLE_SPATIAL_COLUMNS, 2, 0, PG_SRID_NONE, 0, 0},
  };
  for (const Case& c : cases) {
    LayerRecord ref(1, "editor1", "x", "shape", 0);
    int16_t count = -1;
    DB_COLUMN_DEF* defs = nullptr;
    int32_t srid = -5, kind = -5, coordref_id = -5, flags = -5;
    EXPECT_EQ(DB_query_get_shape_type(inst(), nullptr, c.sql, &count, &defs, &srid, &kind, &coordref_id, &flags,
                                      ref.rec.coordref),
              c.rc)
        << c.what << ": " << why(inst());
    EXPECT_EQ(count, c.count) << c.what;
    EXPECT_EQ(srid, c.srid) << c.what;
    EXPECT_EQ(coordref_id, c.coordref_id) << c.what;
    EXPECT_EQ(flags, c.flags) << c.what;
    EXPECT_EQ(kind, c.kind) << c.what;
    if (c.rc == 0) {
      ASSERT_NE(defs, nullptr) << c.what;
      int shapes = 0;
      for (int16_t i = 0; i < count; ++i) shapes += defs[i].type == DB_CT_SHAPE;
      EXPECT_EQ(shapes, 1) << c.what;
    } else {
      EXPECT_EQ(defs, nullptr) << c.what;
    }
    // A shape found gives the reference of its srid, with its text.
    if (c.srid > 0) {
      EXPECT_EQ(ref.rec.coordref->srid, c.srid) << c.what;
      EXPECT_NE(std::string(ref.rec.coordref->description), "") << c.what;
    }
    std::free(defs);
  }
}

// The text is the caller's own query: it runs as one statement or not at all.
TEST_F(QueryShape, ASecondStatementInTheTextIsRefused) {
  as_editor("CREATE TABLE editor1.pz (id integer, shape geometry(Point, 4326));"
            "INSERT INTO editor1.pz VALUES (1, ST_SetSRID(ST_MakePoint(1, 2), 4326))");
  const char16_t* texts[] = {u"SELECT shape FROM editor1.pz; DROP TABLE editor1.pz",
                             u"SELECT shape FROM editor1.pz) s; DROP TABLE editor1.pz; SELECT (1"};
  for (const char16_t* sql : texts) {
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    int32_t srid = 0, kind = 0, coordref_id = 0, flags = 0;
    EXPECT_NE(DB_query_get_shape_type(inst(), nullptr, sql, &count, &defs, &srid, &kind, &coordref_id, &flags,
                                      nullptr),
              0);
    std::free(defs);
    EXPECT_EQ(as_editor("SELECT count(*) FROM editor1.pz"), "1");
  }
}

}  // namespace
}  // namespace vyr::pg::testing
