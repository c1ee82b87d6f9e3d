// Layers on the real server: the spatial column added to a user table, the layer row
// written, rewritten, renamed and deleted through the installed functions, the shape
// type, srid and dimensions of spatial columns, and another user's refusal.
#include <memory>
#include <string>

#include "layers_fixture.h"
#include "spatial_ref/pg_coordsys.h"
#include "statement/pg_dbms.h"
#include "layers/pg_layers.h"
#include "registry/pg_registration.h"
#include "spatial_ref/pg_spatial_ref.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::pg::testing {
namespace {

// The column AddGeometryColumn made: its type, dimension and srid as PostGIS records them.
TEST_F(Layers, SpatialColumnTypeAndDimensionFollowTheShapeKinds) {
  struct Case {
    const char* column;
    int32_t eflags;
    const char* expected;  // type, coord_dimension
  } cases[] = {
      {"pt", PG_LAYER_POINT, "POINT|2"},
      {"ln", PG_LAYER_LINE, "LINESTRING|2"},
      {"ar", PG_LAYER_AREA, "POLYGON|2"},
      {"mar", PG_LAYER_AREA | PG_LAYER_MULTIPART, "GEOMETRY|2"},
      {"mixed", PG_LAYER_POINT | PG_LAYER_AREA, "GEOMETRY|2"},
      {"ptz", PG_LAYER_POINT | PG_LAYER_HAS_Z, "POINT|2"},  // the dimension check is dropped
      {"zm", PG_LAYER_POINT | PG_LAYER_HAS_Z | PG_LAYER_HAS_M, "GEOMETRY|2"},
  };
  as_editor("CREATE TABLE editor1.shapes (id integer)");
  for (const Case& c : cases) {
    LayerRecord l(1, "editor1", "shapes", c.column, QO_STORAGE_GEOMETRY_TYPE | c.eflags);
    l.geographic();
    EXPECT_EQ(db_layer_add_spatial_column(inst(), &l.rec, u"editor1.shapes"), 0) << c.column << why(inst());
    // geometry_columns lists only tables the asking user may read.
    EXPECT_EQ(as_editor("SELECT type || '|' || coord_dimension || '|' || srid FROM public.geometry_columns WHERE "
                "f_table_schema = 'editor1' AND f_table_name = 'shapes' AND f_geometry_column = '" +
                std::string(c.column) + "'"),
              std::string(c.expected) + "|4326")
        << c.column;
    // A second add of the same column is no error.
    EXPECT_EQ(db_layer_add_spatial_column(inst(), &l.rec, u"editor1.shapes"), 0) << c.column;
  }
  // The dimension check is gone: a 2D shape goes into the z column.
  EXPECT_EQ(as_editor("INSERT INTO editor1.shapes (ptz) VALUES (ST_SetSRID(ST_MakePoint(1, 2), 4326)) RETURNING 1"), "1");
}

TEST_F(Layers, SpatialColumnRefusesNamesOutsideTheIdentifierRule) {
  as_editor("CREATE TABLE editor1.safe (id integer)");
  LayerRecord l(1, "editor1", "safe", "x\"); DROP TABLE editor1.safe; --", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_POINT);
  l.geographic();
  EXPECT_EQ(db_layer_add_spatial_column(inst(), &l.rec, u"editor1.safe"), QO_INVALID_NAME);
  EXPECT_EQ(q("SELECT count(*) FROM pg_tables WHERE schemaname = 'editor1' AND tablename = 'safe'"), "1");
  int32_t type = 0, srid = 0;
  EXPECT_EQ(db_column_get_geometry_type_srid(inst(), u"editor1", u"safe", u"a'b", PG_KIND_POSTGIS, &type, &srid),
            QO_INVALID_NAME);
}

TEST_F(Layers, InsertUpdateRenameDeleteLeaveTheCatalogueAsItWas) {
  as_editor("CREATE TABLE editor1.roads (id integer, shape geometry(LineString, 4326))");
  as_editor("INSERT INTO editor1.roads VALUES (1, ST_GeomFromText('LINESTRING(1 1, 2 2)', 4326))");
  std::string before = q("SELECT count(*) FROM vyr.vyr_layers") + "/" +
                       q("SELECT count(*) FROM public.vyr_spatial_references");

  LayerRecord l(7, "editor1", " ro ads ", "SHAPE", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_LINE);
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 5, l.rec.layer_id), "");
  ASSERT_EQ(DB_sp_layers_def_insert(inst(), &l.rec), 0) << why(inst());
  // The srid of the shapes was found, the database filled in, blanks taken out of the name.
  EXPECT_EQ(layer_row(7, "table_name || '|' || owner || '|' || spatial_column || '|' || (srid = " +
                             std::to_string(l.rec.coordref->srid) + ")"),
            "roads|editor1|shape|true");
  EXPECT_GT(l.rec.coordref->srid, 0);
  EXPECT_EQ(q("SELECT cs_id FROM public.vyr_spatial_references WHERE srid = " +
              std::to_string(l.rec.coordref->srid)),
            "4326");
  EXPECT_EQ(from_utf8(q("SELECT current_database()")), std::u16string(l.rec.database_name));
  // Empty z and m ranges and the secondary srid are NULL, never the empty-range values.
  EXPECT_EQ(layer_row(7, "(minz IS NULL)::text || (maxm IS NULL)::text || (secondary_srid IS NULL)::text"),
            "truetruetrue");
  EXPECT_NE(layer_row(7, "cdate"), "0");

  // The same layer again: -19 and still one row.
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 5, l.rec.layer_id), "");
  EXPECT_EQ(DB_sp_layers_def_insert(inst(), &l.rec), QO_ALREADY_REGISTERED);
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_layers WHERE layer_id = 7"), "1");

  // The record's grid sizes are what the row keeps (the spatial-index state).
  l.rec.gsize1 = -1;
  l.rec.eflags |= PG_LAYER_NO_SPATIAL_INDEX;
  l.rec.minz = 0, l.rec.maxz = 5;
  wcopy_utf8(l.rec.description, QO_LAYER_DESC_LEN, "roads of the test");
  ASSERT_EQ(DB_sp_layers_def_update(inst(), &l.rec), 0);
  EXPECT_EQ(layer_row(7, "gsize1 || '|' || description || '|' || minz || '|' || maxz"), "-1|roads of the test|0|5");

  ASSERT_EQ(DB_sp_layers_def_change_table_name(inst(), 7, u"streets"), 0);
  EXPECT_EQ(layer_row(7, "table_name"), "streets");

  ASSERT_EQ(DB_sp_layers_def_delete(inst(), 7), 0);
  EXPECT_EQ(DB_sp_layers_def_delete(inst(), 7), QO_LAYER_NOEXIST);
  // The spatial reference found by equality stays for others; the layers table is as before.
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_layers"), before.substr(0, before.find('/')));
}

// The server's registration answer: the catalogue's own row.
int32_t catalogue_registration(void* ctx, const VYRWCHAR* table, DB_REGINFO* out) {
  return db_registry_get_by_name(static_cast<DB_INSTANCE*>(ctx), table, out);
}

// A layer whose shapes carry geometry attributes keeps them in a column the alter adds to
// its table (once); an unregistered table is refused.
TEST_F(Layers, AlterAddsTheGeometryAttributeColumnOnce) {
  as_editor("CREATE TABLE editor1.pipes (id integer, shape geometry(LineString, 4326))");
  LayerRecord l(9, "editor1", "pipes", "shape", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_LINE);
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 5, l.rec.layer_id), "");
  ASSERT_EQ(DB_sp_layers_def_insert(inst(), &l.rec), 0) << why(inst());
  l.rec.eflags |= PG_LAYER_GEOMATTR;
  const std::string column = "SELECT count(*) FROM information_schema.columns WHERE table_schema = 'editor1' AND "
                             "table_name = 'pipes' AND column_name = 'kwx_geomattr_data'";
  EXPECT_EQ(DB_sp_layers_def_update(inst(), &l.rec), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(as_editor(column), "0");

  inst()->common.hooks.server_context = inst();
  inst()->common.hooks.registration_by_name_hook = catalogue_registration;
  ASSERT_EQ(as_editor(draw_first(db_->name(), 6, 9) + "SELECT vyr.VYR_registry_def_insert(9, '" + db_->name() + "', 'pipes', 'editor1', 'editor1', "
                      "'id', NULL, 1, 1700000000, NULL, NULL, NULL)"),
            "0");
  ASSERT_EQ(DB_sp_layers_def_update(inst(), &l.rec), 0) << why(inst());
  EXPECT_EQ(as_editor(column), "1");
  EXPECT_EQ(layer_row(9, "(eflags & " + std::to_string(PG_LAYER_GEOMATTR) + ") <> 0"), "t");
  // Altered again: the column is there already.
  ASSERT_EQ(DB_sp_layers_def_update(inst(), &l.rec), 0) << why(inst());
  EXPECT_EQ(as_editor(column), "1");
}

TEST_F(Layers, EmptyPostgisColumnFindsItsReferenceByEquality) {
  as_editor("CREATE TABLE editor1.empty (id integer, g geometry)");
  LayerRecord a(11, "editor1", "empty", "g", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_POINT);
  LayerRecord b(12, "editor1", "empty", "g", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_POINT);
  wcopy_utf8(b.rec.table_name, QO_LAYER_TABLE_LEN, "empty");
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 5, a.rec.layer_id), "");
  ASSERT_EQ(DB_sp_layers_def_insert(inst(), &a.rec), 0) << why(inst());
  q("UPDATE vyr.vyr_layers SET spatial_column = 'g2' WHERE layer_id = 11");
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 5, b.rec.layer_id), "");
  ASSERT_EQ(DB_sp_layers_def_insert(inst(), &b.rec), 0);
  // Both unset references are equal: one spatial reference serves both layers.
  EXPECT_EQ(a.rec.coordref->srid, b.rec.coordref->srid);
  EXPECT_EQ(q("SELECT count(DISTINCT srid) FROM vyr.vyr_layers WHERE layer_id IN (11, 12)"), "1");
}

// An alter to a reference the engine has no row for yet: the reference row is committed
// on its own, the layer row goes with the caller's transaction, and a failed alter leaves
// the layer row as it was.
TEST_F(Layers, AlterToANewReferenceKeepsTheLayerRowInTheCallersTransaction) {
  as_editor("CREATE TABLE editor1.wells (id integer, shape geometry(Point, 4326))");
  LayerRecord l(13, "editor1", "wells", "shape", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_POINT);
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 5, l.rec.layer_id), "");
  ASSERT_EQ(DB_sp_layers_def_insert(inst(), &l.rec), 0) << why(inst());
  const std::string first = layer_row(13, "srid");
  const auto sref = [&](int falsex) {
    return q("SELECT string_agg(srid::text, ',') FROM public.vyr_spatial_references WHERE falsex = " +
             std::to_string(falsex));
  };
  const auto alter = [&](int falsex, const char* description) {
    l.rec.coordref->falsex = falsex;
    wcopy_utf8(l.rec.description, QO_LAYER_DESC_LEN, description);
    return DB_sp_layers_def_update(inst(), &l.rec);
  };

  ASSERT_EQ(sref(-401), "");
  ASSERT_EQ(alter(-401, "moved"), 0) << why(inst());
  const std::string made = sref(-401);
  EXPECT_NE(made, "");
  EXPECT_NE(made, first);
  EXPECT_EQ(layer_row(13, "srid || '|' || description"), made + "|moved");

  // Inside a user transaction nothing of the layer row is committed with the reference.
  ASSERT_EQ(DB_trans_user_start(inst()), 0);
  ASSERT_EQ(alter(-402, "in a transaction"), 0) << why(inst());
  EXPECT_NE(sref(-402), "");
  EXPECT_EQ(layer_row(13, "srid || '|' || description"), made + "|moved");
  ASSERT_EQ(DB_trans_user_rollback(inst()), 0);
  EXPECT_EQ(layer_row(13, "srid || '|' || description"), made + "|moved");
  EXPECT_NE(sref(-402), "");  // committed at once, as every reference row

  // A reference row the database refuses: the alter fails as a whole.
  q("CREATE FUNCTION public.refuse_sref() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION 'no'; "
    "END$$; CREATE TRIGGER refuse_sref BEFORE INSERT ON public.vyr_spatial_references FOR EACH ROW WHEN "
    "(NEW.falsex = -403) EXECUTE PROCEDURE public.refuse_sref()");
  EXPECT_NE(alter(-403, "refused"), 0);
  EXPECT_EQ(sref(-403), "");
  EXPECT_EQ(layer_row(13, "srid || '|' || description"), made + "|moved");
  // The session goes on: an alter to a known reference after it.
  ASSERT_EQ(alter(-402, "again"), 0) << why(inst());
  EXPECT_EQ(layer_row(13, "srid || '|' || description"), sref(-402) + "|again");
}

// A layer made with a new reference inside a user transaction commits nothing of the
// caller's earlier work with that reference row.
TEST_F(Layers, InsertWithANewReferenceCommitsNoneOfTheUsersTransaction) {
  as_editor("CREATE TABLE editor1.springs (id integer, shape geometry(Point, 4326), other geometry(Point, 4326))");
  LayerRecord a(14, "editor1", "springs", "shape", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_POINT);
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 5, a.rec.layer_id), "");
  ASSERT_EQ(DB_sp_layers_def_insert(inst(), &a.rec), 0) << why(inst());

  ASSERT_EQ(DB_trans_user_start(inst()), 0);
  wcopy_utf8(a.rec.description, QO_LAYER_DESC_LEN, "not kept");
  ASSERT_EQ(DB_sp_layers_def_update(inst(), &a.rec), 0) << why(inst());
  LayerRecord b(15, "editor1", "springs", "other", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_POINT);
  b.geographic();
  b.rec.coordref->falsex = -404;
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 5, b.rec.layer_id), "");
  ASSERT_EQ(DB_sp_layers_def_insert(inst(), &b.rec), 0) << why(inst());
  EXPECT_EQ(q("SELECT count(*) FROM public.vyr_spatial_references WHERE falsex = -404"), "1");
  ASSERT_EQ(DB_trans_user_rollback(inst()), 0);
  EXPECT_EQ(layer_row(14, "coalesce(description, '')"), "");
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_layers WHERE layer_id = 15"), "0");
}

TEST_F(Layers, AnotherUserCannotChangeOrDeleteTheLayer) {
  as_editor("CREATE TABLE editor1.parcels (id integer, shape geometry(Polygon, 4326))");
  as_editor("GRANT USAGE ON SCHEMA editor1 TO editor2");
  as_editor("GRANT SELECT ON editor1.parcels TO editor2");
  DB_INSTANCE* owner = inst();
  LayerRecord l(21, "editor1", "parcels", "shape", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_AREA);
  l.geographic();
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 5, l.rec.layer_id), "");
  ASSERT_EQ(DB_sp_layers_def_insert(owner, &l.rec), 0);
  std::string row = layer_row(21, "table_name || '|' || gsize1 || '|' || coalesce(description, '')");

  auto other = open("editor2");
  ASSERT_TRUE(other->ok());
  l.rec.gsize1 = -1;
  wcopy_utf8(l.rec.description, QO_LAYER_DESC_LEN, "taken over");
  EXPECT_NE(DB_sp_layers_def_update(other->get(), &l.rec), 0);
  EXPECT_NE(DB_sp_layers_def_change_table_name(other->get(), 21, u"mine"), 0);
  EXPECT_NE(DB_sp_layers_def_delete(other->get(), 21), 0);
  EXPECT_EQ(layer_row(21, "table_name || '|' || gsize1 || '|' || coalesce(description, '')"), row);
  // And another user cannot register a layer on the owner's table.
  LayerRecord theft(22, "editor1", "parcels", "shape", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_AREA);
  theft.geographic();
  EXPECT_NE(DB_sp_layers_def_insert(other->get(), &theft.rec), 0);
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_layers WHERE layer_id = 22"), "0");
  // The owner still can.
  EXPECT_EQ(DB_sp_layers_def_delete(owner, 21), 0);
}

TEST_F(Layers, ShapeTypeSridAndDimensionsFromDataOrCatalogue) {
  as_editor("CREATE TABLE editor1.m (id integer, pts geometry(MultiPointM, 4326), lz geometry(LineStringZ, 3857), "
    "e geometry(PointM, 4326), plain geometry)");
  as_editor("INSERT INTO editor1.m (id, pts, lz) VALUES (1, ST_GeomFromText('MULTIPOINT M (1 2 3)', 4326), "
    "ST_GeomFromText('LINESTRING Z (1 1 1, 2 2 2)', 3857))");
  struct Case {
    const char* column;
    int32_t type, srid;
    int32_t xy, z, m;
  } cases[] = {
      {"pts", PG_SHAPE_MULTIPOINT, 4326, 0, 0, 1},  // from the data
      {"lz", PG_SHAPE_LINE, 3857, 0, 1, 0},
      {"e", PG_SHAPE_POINT, 4326, 0, 1, 1},  // no shape: catalogue; dimension 3 unread in data
      {"plain", 0, 0, 1, 0, 0},              // catalogue: GEOMETRY, srid 0
  };
  for (const Case& c : cases) {
    int32_t type = -1, srid = -1, xy = -1, z = -1, m = -1;
    std::u16string col = W(c.column);
    EXPECT_EQ(db_column_get_geometry_type_srid(inst(), u"editor1", u"m", col.c_str(), PG_KIND_POSTGIS, &type, &srid), 0);
    EXPECT_EQ(type, c.type) << c.column;
    EXPECT_EQ(srid, c.srid) << c.column;
    EXPECT_EQ(db_geometry_get_dimensions(inst(), u"editor1.m", col.c_str(), PG_KIND_POSTGIS, &xy, &z, &m), 0);
    EXPECT_EQ(xy * 100 + z * 10 + m, c.xy * 100 + c.z * 10 + c.m) << c.column;
  }
  int32_t flags = 0;
  EXPECT_EQ(db_column_get_shape_flags(inst(), u"editor1.m", u"PTS", PG_KIND_POSTGIS, &flags), 0);
  EXPECT_EQ(flags, PG_LAYER_MULTIPART | PG_LAYER_POINT);
  flags = PG_LAYER_POINT;
  EXPECT_EQ(db_geometry_get_zm_flags(inst(), u"editor1.m", u"pts", PG_KIND_POSTGIS, &flags), 0);
  EXPECT_EQ(flags, PG_LAYER_POINT | PG_LAYER_HAS_M);
  // A column nobody catalogued: srid stays "none".
  as_editor("CREATE TABLE editor1.nocat (id integer)");
  int32_t type = -1, srid = -1;
  EXPECT_EQ(db_geometry_columns_get_type_srid(inst(), PG_KIND_POSTGIS, u"editor1", u"nocat", u"g", &type, &srid), 0);
  EXPECT_EQ(srid, PG_SRID_NONE);
  EXPECT_EQ(type, 0);
}

}  // namespace
}  // namespace vyr::pg::testing
