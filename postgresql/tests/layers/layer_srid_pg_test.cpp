// A layer whose spatial reference has origins and units of its own: the engine keeps it
// under an srid of its own while its PostGIS column carries the system's PostGIS srid.
// Shapes written through a stream and read back through a spatial filter must carry the
// column's srid, not the engine's.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "layers_fixture.h"
#include "connection/pg_db_stream.h"
#include "stream/pg_stream.h"
#include "statement/pg_trans.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace vyr::pg::testing {
namespace {

// Owns the one stream a test may open on the fixture's connection. A test first calls open_stream,
// then uses stream_ for inserts and queries in turn, closing it in between.
class LayerOwnSrid : public Layers {
 protected:
  // stream_ is still null if the test stopped before open_stream. The order is fixed:
  // DB_stream_free, then the destructor by hand, then std::free for the raw storage, and all of it
  // before the base class tears down the connection the stream was opened on.
  void TearDown() override {
    if (stream_) {
      DB_stream_free(stream_);
      stream_->~DB_STREAM();
      std::free(stream_);
    }
    Layers::TearDown();
  }
  void open_stream() {
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 100;
    options.attrbufsize = 10000;
    DB_STREAM_CALLER caller{u"editor1", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream_, inst(), &caller, &options), 0);
  }
  // The caller owns the result and frees it with KxShapeFree. The checks are EXPECT because ASSERT
  // cannot be used in a function that returns a value, so a bad text is reported and the handle is
  // still returned.
  KxShape shape(KxCoordRef* ref, const std::string& wkt) {
    KxShape s = nullptr;
    EXPECT_EQ(KxShapeCreate(ref, &s), 0);
    int32_t kind = 0;
    EXPECT_EQ(KxShapeFromText(0, wkt.c_str(), &kind, s), 0) << wkt;
    EXPECT_EQ(KxsNvelop(s), 0);
    return s;
  }
  DB_STREAM* stream_ = nullptr;
};

// Closed ring of five points, from the lower left corner along x first. The ST_AsText check on row
// 8 depends on this order.
std::string square(int x, int y, int size) {
  auto p = [](int a, int b) { return std::to_string(a) + " " + std::to_string(b); };
  return "POLYGON ((" + p(x, y) + ", " + p(x + size, y) + ", " + p(x + size, y + size) + ", " + p(x, y + size) + ", " +
         p(x, y) + "))";
}

TEST_F(LayerOwnSrid, ShapesGoInAndComeBackUnderTheColumnsPostgisSrid) {
  // The table starts without a shape column; the layer calls below have to add it, or
  // geometry_columns has no row to show.
  as_editor("CREATE TABLE editor1.towns (objectid integer PRIMARY KEY)");
  LayerRecord l(41, "editor1", "towns", "shape", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_AREA);
  l.geographic();
  // Longitude and latitude at 1e-7 degree: not the system's default units.
  ASSERT_EQ(KxCoordRefSetOriginsUnits(l.rec.coordref, -400, -400, 1e7, -100000, 10000, -100000, 10000), 0);
  l.rec.gsize1 = 0;
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 5, l.rec.layer_id), "");
  ASSERT_EQ(DB_sp_layers_def_insert(inst(), &l.rec), 0) << why(inst());
  ASSERT_EQ(DB_layer_alter_user_table(inst(), &l.rec, nullptr), 0) << why(inst());
  const int32_t engine_srid = l.rec.coordref->srid;
  ASSERT_GT(engine_srid, 0);
  // With equal srids the later checks could not tell the column's srid from the engine's.
  ASSERT_NE(engine_srid, 4326) << "the layer needs an engine srid of its own";
  EXPECT_EQ(q("SELECT cs_id FROM public.vyr_spatial_references WHERE srid = " + std::to_string(engine_srid)), "4326");
  EXPECT_EQ(as_editor("SELECT srid FROM public.geometry_columns WHERE f_table_name = 'towns'"), "4326");

  // Squares on a 10-degree grid, written through a stream insert.
  open_stream();
  l.rec.privileges = QO_PRIV_SELECT | QO_PRIV_INSERT;  // the owner's, as the layer cache gives them
  stream_->common.layer = &l.rec;
  // This order, objectid then shape, is shared by the column definitions, the insert values and
  // the fetch values.
  const VYRWCHAR* cols[] = {u"objectid", u"shape"};
  ASSERT_EQ(DB_stream_init_insert_noreg_table(stream_, u"editor1.towns", 2, cols), 0);
  DB_COLUMN_DEF defs[2] = {};
  defs[0].type = PG_CT_INTEGER, defs[0].size = 4, defs[1].type = PG_CT_SHAPE;
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs, 1), 0);
  for (int32_t id = 1; id <= 36; ++id) {
    // Six squares to a row: id 8 gives x = 7 % 6 * 10 = 10 and y = 7 / 6 * 10 = 10. Size 8 on a
    // step of 10 leaves gaps, so neighbours never touch.
    KxShape s = shape(l.rec.coordref, square(((id - 1) % 6) * 10, ((id - 1) / 6) * 10, 8));
    void* values[2] = {&id, s};
    int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
    ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 1, 0), 0) << id << " " << why(inst());
    KxShapeFree(s);
  }
  ASSERT_EQ(DB_stream_flush_buffered_inserts(stream_), 0);
  ASSERT_EQ(DB_stream_close(stream_, 1, 0), 0);
  ASSERT_EQ(db_trans_commit(inst()), 0);
  // One shape stored under another srid would add a second entry to the list.
  EXPECT_EQ(as_editor("SELECT string_agg(DISTINCT ST_SRID(shape)::text, ',') || '|' || count(*) FROM editor1.towns"),
            "4326|36");
  EXPECT_EQ(as_editor("SELECT ST_AsText(shape) FROM editor1.towns WHERE objectid = 8"),
            "POLYGON((10 10,18 10,18 18,10 18,10 10))");

  // A box filter in the layer's reference answers what PostGIS answers for the box.
  const VYRWCHAR* tables[] = {u"editor1.towns"};
  DB_QUERYINFO info{};
  info.table_count = 1, info.tables = tables, info.column_count = 2, info.columns = cols;
  info.postfix = u"ORDER BY objectid";
  ASSERT_EQ(DB_stream_init_query_layer(stream_, &info, nullptr, nullptr, &l.rec), 0) << why(inst());
  int16_t n = 0;
  ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &n, nullptr, nullptr, nullptr), 0);
  KxShape box = shape(l.rec.coordref, square(15, 5, 20));
  QO_FILTER f{};
  f.filter_kind = QO_FILTER_KIND_SHAPE, f.shape = box, f.method = 2, f.truth = 1;
  // System units, hence 64 bits: x 15 becomes (15 + 400) * 1e7 = 4150000000.
  int64_t env[4] = {box->minx, box->miny, box->maxx, box->maxy};
  ASSERT_EQ(DB_stream_set_spatial_constraints(stream_, 1, &f, env, 0), 0);
  // PostGIS raises an error on mixed srids, so a box sent under the engine's srid would fail
  // against the column.
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0) << why(inst());
  std::string ids;
  int32_t id = 0;
  COMPRESSED_FEATURE feature{};
  void* values[2] = {&id, &feature};
  int16_t ind[2];
  int rc;
  while ((rc = DB_stream_fetch_row(stream_, 0, values, ind, nullptr, nullptr)) == 0)
    ids += (ids.empty() ? "" : ",") + std::to_string(id);
  // Any nonzero code ends the loop; this tells the end of the rows from a failed fetch.
  EXPECT_EQ(rc, QO_NO_MORE_ROWS);
  MUB_comp_feature_free(&feature);
  KxShapeFree(box);
  EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);
  EXPECT_EQ(ids, as_editor("SELECT string_agg(objectid::text, ',' ORDER BY objectid) FROM editor1.towns WHERE "
                           "ST_Intersects(shape, ST_MakeEnvelope(15, 5, 35, 25, 4326))"));
  // The box spans x 15 to 35 and y 5 to 25, meeting the second to fourth squares of the first
  // three rows. The fixed list also catches a case where both queries go wrong alike.
  EXPECT_EQ(ids, "2,3,4,8,9,10,14,15,16");
}

}  // namespace
}  // namespace vyr::pg::testing
