// A layer's own table on the real server: its spatial index (found, created by renaming
// what is there, rebuilt, described, dropped), the load-only and normal I/O modes, the
// checks before a table becomes a layer, grants, and an editor's first layer on a fresh
// instance.
#include <memory>
#include <string>

#include "layers_fixture.h"
#include "vyr/backend/tables.h"
#include "vyr/common/table_metadata.h"
#include "vyr/reginfo.h"

namespace vyr::pg::testing {
namespace {

class LayerTables : public Layers {
 protected:
  // The table's indexes as "name:definition" lines, in name order.
  std::string indexes(const std::string& table) {
    return q("SELECT string_agg(indexname || ':' || indexdef, E'\\n' ORDER BY indexname) FROM pg_indexes WHERE "
             "schemaname = 'editor1' AND tablename = '" + table + "'");
  }
  std::string find(const std::u16string& table, const std::u16string& column, int* rc) {
    VYRWCHAR name[DB_SPATIAL_INDEX_NAME_LEN] = {};
    *rc = db_spatial_index_find(inst(), table.c_str(), column.c_str(), name);
    std::string out;
    out = vyr::core::narrow(name);
    return out;
  }
};

TEST_F(LayerTables, SpatialIndexCreateFindRebuildDescribeDrop) {
  as_editor("CREATE TABLE editor1.parcels (id integer, shape geometry(Polygon, 4326), label text)");
  std::string oid = as_editor("SELECT 'sidx_' || 'editor1.parcels'::regclass::oid || '_2'");
  ASSERT_EQ(DB_table_create_spatial_index(inst(), u"editor1.parcels", u"SHAPE"), 0) << why(inst());
  int rc = 0;
  EXPECT_EQ(find(u"parcels", u"shape", &rc), oid);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(indexes("parcels").find("USING gist (shape)"), std::string::npos);
  // The catalogue's name is taken again: the index exists.
  EXPECT_EQ(DB_table_create_spatial_index(inst(), u"editor1.parcels", u"shape"), QO_INDEX_EXISTS);

  // Rebuilding keeps the name.
  std::string before = indexes("parcels");
  EXPECT_EQ(DB_table_rebuild_spatial_index(inst(), u"parcels", u"shape"), 0) << why(inst());
  EXPECT_EQ(indexes("parcels"), before);

  SPATIAL_INDEX_INFO info;
  ASSERT_EQ(DB_table_describe_spatial_index(inst(), u"parcels", u"shape", &info), 0);
  EXPECT_EQ(std::u16string(info.index_name), W(oid));
  EXPECT_EQ(info.minx, PG_EMPTY_MIN);
  EXPECT_EQ(info.maxy, PG_EMPTY_MAX);
  EXPECT_EQ(DB_table_describe_spatial_index(inst(), u"parcels", u"label", &info), QO_INVALID_COLUMN_TYPE);

  // Without the layer catalogue the record's name is used.
  SPATIAL_INDEX_INFO named{};
  wcopy_utf8(named.index_name, DB_SPATIAL_INDEX_NAME_LEN, "parcels_gx");
  inst()->open.system_tables = 0;
  EXPECT_EQ(DB_table_create_spatial_index_with_info(inst(), u"parcels", u"shape", &named), 0);
  EXPECT_EQ(find(u"parcels", u"shape", &rc), "parcels_gx");  // renamed, not doubled

  ASSERT_EQ(DB_table_drop_spatial_index(inst(), u"parcels", u"shape"), 0);
  find(u"parcels", u"shape", &rc);
  EXPECT_EQ(rc, QO_INDEX_NOEXIST);
  EXPECT_EQ(DB_table_rebuild_spatial_index(inst(), u"parcels", u"shape"), QO_INDEX_NOEXIST);
  EXPECT_EQ(DB_table_drop_spatial_index(inst(), u"parcels", u"shape"), 0);  // nothing left to drop
  EXPECT_EQ(indexes("parcels"), "");
}

// Existing single-column indexes of the column: the first becomes the requested one, the
// rest go; an index over several columns is never the spatial index.
TEST_F(LayerTables, SpatialIndexRenamesInsteadOfDoubling) {
  as_editor("CREATE TABLE editor1.roads (id integer, shape geometry(LineString, 4326))");
  as_editor("CREATE INDEX byhand ON editor1.roads USING gist (shape)");
  as_editor("CREATE INDEX byhand2 ON editor1.roads USING gist (shape)");
  as_editor("CREATE INDEX pair ON editor1.roads (id, shape)");
  int rc = 0;
  find(u"roads", u"shape", &rc);
  EXPECT_EQ(rc, QO_MULTIPLE_SPATIAL_INDEXES);
  EXPECT_EQ(db_spatial_index_create(inst(), u"roads", u"shape", u"A7_IX1", PG_KIND_POSTGIS), QO_INDEX_EXISTS);
  EXPECT_EQ(find(u"roads", u"shape", &rc), "a7_ix1");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(q("SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes WHERE tablename = 'roads'"),
            "a7_ix1,pair");

  // A name another relation holds: the index counts as existing.
  as_editor("CREATE TABLE editor1.taken (id integer)");
  as_editor("CREATE TABLE editor1.rails (id integer, shape geometry(LineString, 4326))");
  EXPECT_EQ(db_spatial_index_create(inst(), u"rails", u"shape", u"taken", PG_KIND_POSTGIS), QO_INDEX_EXISTS);

  struct Case {
    const char* what;
    const VYRWCHAR* table;
    const VYRWCHAR* column;
    const VYRWCHAR* index;
    int32_t kind;
    int expected;
  } cases[] = {
      {"not spatial", u"rails", u"shape", u"x1", 0, QO_INVALID_COLUMN_KIND},
      {"no name", u"rails", u"shape", u"", PG_KIND_POSTGIS, QO_COLUMN_NOEXIST},
      {"another owner", u"editor2.rails", u"shape", u"x1", PG_KIND_POSTGIS, QO_NOT_OWNER},
      {"name outside the rule", u"rails", u"shape", u"x\"; drop table editor1.rails; --", PG_KIND_POSTGIS,
       QO_INVALID_NAME},
  };
  for (const Case& c : cases)
    EXPECT_EQ(db_spatial_index_create(inst(), c.table, c.column, c.index, c.kind), c.expected) << c.what;
  EXPECT_EQ(DB_table_create_spatial_index(inst(), u"rails", u"id"), QO_INVALID_COLUMN_KIND);
  EXPECT_EQ(q("SELECT count(*) FROM pg_tables WHERE tablename = 'rails'"), "1");
}

// A table becomes a layer: the spatial column is added where missing, an integer
// stand-in gives way to it, a column of another type is refused, and the layer's index
// is built once.
TEST_F(LayerTables, AlterUserTableAddsTheColumnAndItsIndex) {
  as_editor("CREATE TABLE editor1.plots (id integer, shape integer, label text)");
  LayerRecord l(9, "editor1", "plots", "shape", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_AREA);
  l.geographic();
  l.rec.gsize1 = 0;
  ASSERT_EQ(DB_layer_alter_user_table(inst(), &l.rec, nullptr), 0) << why(inst());
  EXPECT_EQ(as_editor("SELECT type || '|' || srid FROM public.geometry_columns WHERE f_table_name = 'plots'"),
            "POLYGON|4326");
  EXPECT_EQ(indexes("plots"), "a9_ix1:CREATE INDEX a9_ix1 ON editor1.plots USING gist (shape)");
  // Again: the column and the index are there; nothing changes.
  ASSERT_EQ(DB_layer_alter_user_table(inst(), &l.rec, nullptr), 0) << why(inst());
  EXPECT_EQ(indexes("plots"), "a9_ix1:CREATE INDEX a9_ix1 ON editor1.plots USING gist (shape)");

  LayerRecord text(10, "editor1", "plots", "label", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_AREA);
  text.geographic();
  EXPECT_EQ(DB_layer_alter_user_table(inst(), &text.rec, nullptr), QO_INVALID_COLUMN_KIND);
  // A layer that asks for no spatial index gets none.
  as_editor("CREATE TABLE editor1.bare (id integer)");
  LayerRecord bare(11, "editor1", "bare", "shape", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_POINT | PG_LAYER_NO_INDEX_BUILD);
  bare.geographic();
  ASSERT_EQ(DB_layer_alter_user_table(inst(), &bare.rec, nullptr), 0) << why(inst());
  EXPECT_EQ(indexes("bare"), "");
}

// Load-only mode drops the layer's indexes, normal mode puts back exactly what was there;
// a load interrupted in load-only mode can be switched back, and normal mode twice is fine.
TEST_F(LayerTables, LoadOnlyAndNormalModeRestoreTheIndexes) {
  as_editor("CREATE TABLE editor1.wells (objectid integer NOT NULL, shape geometry(Point, 4326))");
  as_editor("INSERT INTO editor1.wells SELECT g, ST_SetSRID(ST_MakePoint(g, g), 4326) FROM generate_series(1, 50) g");
  LayerRecord l(7, "editor1", "wells", "shape", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_POINT);
  l.rec.gsize1 = 0;
  DB_REGINFO reg{};
  reg.registration_id = 5;
  wcopy_utf8(reg.owner, DB_REGINFO_NAME_LEN, "editor1");
  wcopy_utf8(reg.table_name, DB_REGINFO_TABLE_LEN, "wells");
  wcopy_utf8(reg.rowid_column, DB_REGINFO_NAME_LEN, "OBJECTID");
  ASSERT_EQ(DB_layer_set_normal_io_mode(inst(), &l.rec, &reg, 0), 0) << why(inst());
  const std::string normal = indexes("wells");
  EXPECT_NE(normal.find("a7_ix1:CREATE INDEX a7_ix1 ON editor1.wells USING gist (shape)"), std::string::npos) << normal;
  EXPECT_NE(normal.find("r5_vyr_rowid_uk:CREATE UNIQUE INDEX r5_vyr_rowid_uk ON editor1.wells USING btree (objectid)"),
            std::string::npos)
      << normal;

  ASSERT_EQ(DB_layer_set_load_only_mode(inst(), &l.rec, &reg, 0), 0);
  EXPECT_EQ(indexes("wells"), "");
  // Interrupted: load-only again, then back.
  ASSERT_EQ(DB_layer_set_load_only_mode(inst(), &l.rec, &reg, 0), 0);
  ASSERT_EQ(DB_layer_set_normal_io_mode(inst(), &l.rec, &reg, 0), 0) << why(inst());
  EXPECT_EQ(indexes("wells"), normal);
  EXPECT_EQ(DB_layer_set_normal_io_mode(inst(), &l.rec, &reg, 0), 0);
  EXPECT_EQ(indexes("wells"), normal);

  // Another database is refused before anything changes.
  wcopy_utf8(l.rec.database_name, QO_LAYER_NAME_LEN, "elsewhere");
  EXPECT_EQ(DB_layer_set_load_only_mode(inst(), &l.rec, &reg, 0), QO_INVALID_DATABASE);
  EXPECT_EQ(indexes("wells"), normal);
}

TEST_F(LayerTables, VerifyTableChecksTheColumnAgainstTheStorage) {
  as_editor("CREATE TABLE editor1.v (g geometry, gn geometry NOT NULL, i integer, t text)");
  const int32_t pg = QO_STORAGE_GEOMETRY_TYPE, st = QO_STORAGE_STGEOM_TYPE;
  struct Case {
    const char* table;
    const char* column;
    int32_t eflags;
    int expected;
  } cases[] = {
      {"v", "g", pg, 0},
      {"v", "gn", pg, QO_COLUMN_NOT_NULLABLE},
      {"v", "i", pg, 0},
      {"v", "t", pg, QO_INVALID_COLUMN_KIND},
      {"v", "t", st, 0},
      {"v", "g", 0, QO_INVALID_COLUMN_KIND},
      {"v", "i", 0, 0},
      {"v", "absent", pg, 0},
      {"v", "absent", pg | PG_LAYER_EXISTING_TABLE, QO_COLUMN_NOEXIST},
      {"v", "#g", pg, QO_INVALID_SPATIAL_COLUMN_NAME},
      {"v", "a-b", pg, QO_INVALID_SPATIAL_COLUMN_NAME},
      {"editor2.v", "g", pg, QO_NOT_OWNER},
      {"nosuch", "g", pg, 0},
  };
  for (const Case& c : cases) {
    LayerRecord l(1, "editor1", c.table, c.column, c.eflags);
    EXPECT_EQ(DB_layer_verify_table(inst(), &l.rec, nullptr), c.expected) << c.table << "." << c.column;
  }
  LayerRecord l(1, "editor1", "editor1.v", "g", pg);
  ASSERT_EQ(DB_layer_verify_table(inst(), &l.rec, nullptr), 0);
  EXPECT_EQ(std::u16string(l.rec.table_name), u"v");
  EXPECT_EQ(W(q("SELECT current_database()")), std::u16string(l.rec.database_name));
}

// INSERT alone grants SELECT too; SELECT stays while the grantee keeps a write privilege.
TEST_F(LayerTables, GrantsFollowTheLayerRules) {
  as_editor("CREATE TABLE editor1.g (id integer, shape geometry(Point, 4326))");
  as_editor("GRANT USAGE ON SCHEMA editor1 TO editor2");
  LayerRecord l(3, "editor1", "g", "shape", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_POINT);
  auto privileges = [&] {
    return as_editor("SELECT string_agg(p, ',' ORDER BY p) FROM unnest(ARRAY['SELECT','INSERT','UPDATE','DELETE']) p "
             "WHERE has_table_privilege('editor2', 'editor1.g', p)");
  };
  ASSERT_EQ(DB_layer_grant_access(inst(), &l.rec, 8, 0, u"editor2"), 0) << why(inst());
  EXPECT_EQ(privileges(), "INSERT,SELECT");
  ASSERT_EQ(DB_layer_grant_access(inst(), &l.rec, 4, 0, u"editor2"), 0);
  EXPECT_EQ(DB_layer_revoke_access(inst(), &l.rec, 2, u"editor2"), QO_NOTHING_TO_REVOKE);
  EXPECT_EQ(privileges(), "INSERT,SELECT,UPDATE");
  EXPECT_EQ(DB_layer_revoke_access(inst(), &l.rec, 2 | 8, u"editor2"), 0);
  EXPECT_EQ(privileges(), "SELECT,UPDATE");
  EXPECT_EQ(DB_layer_revoke_access(inst(), &l.rec, 2 | 4, u"editor2"), 0);
  EXPECT_EQ(privileges(), "");
  EXPECT_EQ(DB_layer_revoke_access(inst(), &l.rec, 0, u"editor2"), 0);
  // A grantee that is not a plain role name never reaches the statement unquoted.
  EXPECT_NE(DB_layer_grant_access(inst(), &l.rec, 2, 0, u"editor2; DROP TABLE editor1.g"), 0);
  EXPECT_EQ(q("SELECT count(*) FROM pg_tables WHERE tablename = 'g'"), "1");
}

// Only the admin may add coordinate systems: the install seeds the unknown one, so an
// editor's first layer with an unset reference on an empty column needs nothing more.
TEST_F(LayerTables, EditorsFirstLayerWithUnsetReferenceOnAFreshInstance) {
  EXPECT_EQ(q("SELECT organization || '|' || definition FROM vyr.vyr_coordinate_systems WHERE id = 500000"),
            "TULO|UNKNOWN");
  EXPECT_EQ(q("SELECT count(*) FROM public.vyr_spatial_references"), "0");
  as_editor("CREATE TABLE editor1.first (id integer, g geometry)");
  LayerRecord l(1, "editor1", "first", "g", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_POINT);
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 5, l.rec.layer_id), "");
  ASSERT_EQ(DB_sp_layers_def_insert(inst(), &l.rec), 0) << why(inst());
  EXPECT_EQ(layer_row(1, "table_name"), "first");
  EXPECT_EQ(q("SELECT s.cs_id FROM public.vyr_spatial_references s JOIN vyr.vyr_layers l ON l.srid = s.srid "
              "WHERE l.layer_id = 1"),
            "500000");
  // A later install run finds the row and adds no second one.
  SetupHome home;
  setenv("DIZUVEV", home.path().c_str(), 1);
  {
    Session admin(db_->name());
    EXPECT_EQ(DB_coordinate_sys_load(admin.get()), 0);
  }
  unsetenv("DIZUVEV");
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_coordinate_systems WHERE id = 500000"), "1");
}


// A table with a serial key, defaults, a unique column and two spatial columns, described
// as the DBMS sees it: defaults printed by the server, serial found, each spatial column
// with its own shape flags, the geometry-attribute column left out.
TEST_F(LayerTables, DbmsMetadataOfATableWithSerialDefaultsAndShapes) {
  as_editor("CREATE TABLE editor1.md (id serial PRIMARY KEY, code integer UNIQUE, name varchar(40) DEFAULT 'none', "
            "pts geometry(PointZ, 4326), area geometry(MultiPolygon, 4326), kwx_geomattr_data bytea)");
  DB_TABLE_METADATA md;
  ASSERT_EQ(DB_table_get_dbms_metadata(inst(), nullptr, u"md", 0x10, &md), 0) << why(inst());
  std::string cols;
  for (int32_t i = 0; i < md.column_count; ++i) {
    const DB_COLUMN_METADATA& c = md.columns[i];
    std::string name, def;
    name = vyr::core::narrow(c.name);
    if (c.default_text) def = vyr::core::narrow(c.default_text);
    cols += name + ":" + std::to_string(c.column_type) + ":" + std::to_string(c.serial) + std::to_string(c.unique) +
            ":" + std::to_string(c.spatial_kind) + ":" + std::to_string(c.shape_flags) + ":" + def + "|";
  }
  // An empty column catalogued with three dimensions reports both z and measures.
  EXPECT_EQ(cols, "id:2:11:0:0:nextval('md_id_seq'::regclass)|code:2:01:0:0:|"
                  "name:5:00:0:0:'none'::character varying|pts:8:00:8:" +
                      std::to_string(PG_LAYER_POINT | PG_LAYER_HAS_Z | PG_LAYER_HAS_M) + ":|area:8:00:8:" +
                      std::to_string(PG_LAYER_AREA | PG_LAYER_MULTIPART) + ":|");
  EXPECT_EQ(std::u16string(md.pk_constraint), u"md_pkey");
  ASSERT_EQ(md.pk_column_count, 1);
  EXPECT_EQ(std::u16string(md.pk_columns[0]), u"id");
  EXPECT_EQ(md.privileges, 30);
  EXPECT_EQ(md.is_view, 0);
  EXPECT_EQ(std::u16string(md.owner), u"editor1");
  vyr::common::db_table_metadata_release(&md);

  // Mask 0: the columns and view facts only.
  ASSERT_EQ(DB_table_get_dbms_metadata(inst(), nullptr, u"editor1.md", 0, &md), 0);
  EXPECT_EQ(md.columns[0].default_text, nullptr);
  EXPECT_EQ(md.pk_column_count, 0);
  vyr::common::db_table_metadata_release(&md);
  EXPECT_EQ(DB_table_get_dbms_metadata(inst(), nullptr, u"nosuch", 0, &md), QO_TABLE_NOEXIST);
}

TEST_F(LayerTables, ShapeTypeCoordrefAndExtentOfAColumn) {
  as_editor("CREATE TABLE editor1.ext (id integer, g geometry(PointZM, 4326), e geometry(Polygon, 3857))");
  as_editor("INSERT INTO editor1.ext VALUES (1, ST_GeomFromEWKT('SRID=4326;POINT ZM (1 2 3 4)'), NULL), "
            "(2, ST_GeomFromEWKT('SRID=4326;POINT ZM (5 -6 7 -8)'), NULL)");
  int32_t type = -1, srid = 0, cs = -1, flags = PG_LAYER_POINT, dims = 0;
  double env[4], env2[4];
  ASSERT_EQ(DB_table_get_shape_type(inst(), nullptr, u"ext", u"G", &type, &srid, &cs, &flags, &dims, env, env2), 0);
  EXPECT_EQ(type, PG_SHAPE_POINT);
  EXPECT_EQ(srid, 4326);
  EXPECT_EQ(cs, 0);
  EXPECT_EQ(dims, 2);
  EXPECT_EQ(flags, PG_LAYER_HAS_Z | PG_LAYER_HAS_M);
  EXPECT_EQ(env[0], PG_EMPTY_MIN);

  double xy[4], zm[4];
  ASSERT_EQ(DB_table_get_spatial_extent(inst(), nullptr, u"ext", u"g", 0, 0, xy, zm), 0) << why(inst());
  EXPECT_EQ(xy[0], 1);
  EXPECT_EQ(xy[1], -6);
  EXPECT_EQ(xy[2], 5);
  EXPECT_EQ(xy[3], 2);
  EXPECT_EQ(zm[0], 3);
  EXPECT_EQ(zm[2], 7);
  EXPECT_EQ(zm[1], -8);
  EXPECT_EQ(zm[3], 4);
  // No shapes: the extent stays empty.
  ASSERT_EQ(DB_table_get_spatial_extent(inst(), nullptr, u"ext", u"e", 0, 0, xy, zm), 0);
  EXPECT_EQ(xy[0], PG_EMPTY_MIN);
  EXPECT_EQ(xy[2], PG_EMPTY_MAX);

  KxCoordRef* ref = nullptr;
  ASSERT_EQ(db_coordref_create_with_text(&ref, 1024), 0);
  ASSERT_EQ(DB_table_get_coordref(inst(), nullptr, u"ext", u"g", 0, ref), 0) << why(inst());
  EXPECT_EQ(ref->srid, 4326);
  EXPECT_NE(std::string(ref->description).find("WGS"), std::string::npos) << ref->description;
  // The empty column takes its srid from the catalogue.
  ASSERT_EQ(DB_table_get_coordref(inst(), nullptr, u"ext", u"e", 0, ref), 0);
  EXPECT_EQ(ref->srid, 3857);

  int32_t valid = 0;
  EXPECT_EQ(DB_connection_get_valid_srid(inst(), PG_KIND_POSTGIS, ref, &valid), 0);
  EXPECT_EQ(valid, 3857);
  EXPECT_EQ(DB_connection_get_valid_srid(inst(), 5, ref, &valid), QO_UNSUPPORTED_STORAGE);
  ref->description[0] = 0;
  EXPECT_EQ(DB_connection_get_valid_srid(inst(), PG_KIND_POSTGIS, ref, &valid), QO_COORDSYS_UNKNOWN);
  EXPECT_EQ(valid, PG_SRID_NONE);
  db_coordref_free_with_text(ref);
}

}  // namespace
}  // namespace vyr::pg::testing
