// Shape types by sampling: a table's column (the SELECT of one shape, its shape type,
// SRID and z/m flags, no shape, other column types, a table of another database left
// again, a failing fetch, a layer's CAD data selected with it), the entity masks of
// sampled types, a client's query (its one
// spatial column, none, several, a text that is not one SELECT) and the entity masks the
// table metadata carries.
#include <cstdlib>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "metadata_columns_script.h"
#include "schema/mss_shape_type.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/tables.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/proj/rq.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/shape.h"

namespace {

using msstest::N;
using msstest::Scripted;
using namespace vyr::sqlserver;

using MssShapeType = Scripted;

constexpr const char* kSampleKindSql =
    "SELECT DATA_TYPE FROM INFORMATION_SCHEMA.COLUMNS WHERE    table_schema = ? AND table_name = ? AND column_name = ?";

// SQL Server's serialisation of a shape given as text, of SRID 4326's reference.
std::string sampled_value(const char* wkt, int32_t kind, int32_t srid = 4326) {
  KxCoordRef* ref = nullptr;
  EXPECT_EQ(KxCoordRefCreate(&ref), 0);
  EXPECT_EQ(MUB_coordref_get_default_offsets_units(4326, 0x10000 | 0x80000, ref), 0);
  KxShape shape = nullptr;
  EXPECT_EQ(KxShapeCreate(ref, &shape), 0);
  int32_t type = -1;
  EXPECT_EQ(KxShapeFromText(0, wkt, &type, shape), 0) << wkt;
  int32_t size = 0;
  EXPECT_EQ(KxShapeGetSqlServerSize(shape, kind, &size), 0);
  std::string out(size_t(size), '\0');
  EXPECT_EQ(KxShapeToSqlServer(shape, srid, kind, size, &size, reinterpret_cast<uint8_t*>(out.data())), 0);
  KxShapeFree(shape);
  std::free(ref->description);
  KxCoordRefFree(ref);
  return out;
}

// The sampled column as the DBMS describes it.
void sampled_shape_column(vyr::odbc::ScriptedOdbc& odbc, const char* name, const char* type) {
  odbc.column(name, -151, 0, 0, true);
  odbc.column_type_name(name, type);
}

// The column's type asked by EDITOR1's PARCELS and the column's name (null: left to the
// caller).
void expect_kind(vyr::odbc::ScriptedOdbc& odbc, const char* answer, const char* column = nullptr) {
  odbc.expect(kSampleKindSql);
  if (column) odbc.binds({"EDITOR1", "PARCELS", column});
  odbc.column("DATA_TYPE", SQL_WVARCHAR, 128, 0, true);
  if (answer) odbc.row({answer});
}

struct TableSample {
  int32_t type = -1, srid = 0, reserved_a = -1, zm = -1, reserved_b = -1;
  double extent[4] = {}, zm_range[4] = {};
};

int sample_parcels(DB_INSTANCE* inst, const char16_t* table, TableSample* out, const char16_t* user = nullptr) {
  return DB_table_get_shape_type(inst, user, table, u"shape", &out->type, &out->srid, &out->reserved_a, &out->zm,
                                 &out->reserved_b, out->extent, out->zm_range);
}

// One sampled row per case: the shape's type, its SRID and z/m flags, a column without
// shapes, and columns that cannot be sampled.
TEST_F(MssShapeType, TableColumnsAreSampledByOneShape) {
  open_ready();
  inst_->system_tables = 0;
  const char* select = "SELECT top 1 [shape] FROM [GISDB].[EDITOR1].[PARCELS] WHERE [shape] IS NOT NULL";
  struct Case {
    const char* what;
    const char* data_type;
    const char* wkt;  // null: no row
    int32_t storage;
    int rc, type, srid, zm;
  };
  const Case cases[] = {
      {"a point", "geometry", "POINT (1 2)", KX_SQLSERVER_GEOMETRY, 0, 1, 4326, 0},
      {"a multipolygon", "geometry", "MULTIPOLYGON (((0 0, 4 0, 4 4, 0 0)), ((5 5, 9 5, 9 9, 5 5)))",
       KX_SQLSERVER_GEOMETRY, 0, 264, 4326, 0},
      {"a line with z", "geography", "LINESTRING Z (1 2 3, 4 5 6)", KX_SQLSERVER_GEOGRAPHY, 0, 2, 4326, 0x10000},
      {"a point with m", "geometry", "POINT M (1 2 7)", KX_SQLSERVER_GEOMETRY, 0, 1, 4326, 0x80000},
      {"no shape", "geometry", nullptr, 0, 0, 0, -998, 0},
      {"not a spatial column", "int", nullptr, 0, QO_INVALID_COLUMN_KIND, 0, -999, 0},
      {"no such column", nullptr, nullptr, 0, QO_COLUMN_NOEXIST, 0, -999, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_kind(odbc_, c.data_type);
    odbc_.binds({"EDITOR1", "PARCELS", "shape"});
    const bool sampled = c.rc == 0;
    if (sampled) {
      odbc_.expect(select);
      sampled_shape_column(odbc_, "shape", c.data_type);
      if (c.wkt) odbc_.row_bytes({sampled_value(c.wkt, c.storage)});
    }
    TableSample s;
    ASSERT_EQ(sample_parcels(inst_, u"parcels", &s), c.rc);
    EXPECT_EQ(s.type, c.type);
    EXPECT_EQ(s.srid, c.srid);
    EXPECT_EQ(s.zm, c.zm);
    EXPECT_EQ(s.reserved_a, 0);
    EXPECT_EQ(s.reserved_b, 2);
    EXPECT_EQ(s.extent[0], DB_ENVELOPE_EMPTY_MIN);
    EXPECT_EQ(s.extent[3], DB_ENVELOPE_EMPTY_MAX);
    EXPECT_EQ(s.zm_range[1], DB_ENVELOPE_EMPTY_MIN);
  }
  EXPECT_NE(odbc_.params_log().find("1=EDITOR1;2=PARCELS;3=shape;"), std::string::npos) << odbc_.params_log();

  // A failing fetch is the DBMS's error, on the instance; names that are no names are
  // refused before any statement.
  expect_kind(odbc_, "geometry");
  odbc_.binds({"EDITOR1", "PARCELS", "shape"});
  odbc_.expect(select);
  sampled_shape_column(odbc_, "shape", "geometry");
  odbc_.fail("42000", 916, "not able to access the database");
  TableSample s;
  EXPECT_EQ(sample_parcels(inst_, u"parcels", &s), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 916);
  const size_t sent = odbc_.statements().size();
  EXPECT_EQ(DB_table_get_shape_type(inst_, nullptr, u"parcels", u"shape] IS NULL OR 1=1 --", &s.type, &s.srid,
                                    nullptr, &s.zm, nullptr, nullptr, nullptr),
            QO_INVALID_NAME);
  EXPECT_EQ(sample_parcels(inst_, u"parcels]; DROP TABLE x; --", &s), QO_INVALID_NAME);
  EXPECT_EQ(odbc_.statements().size(), sent);
}

// A table of another database is sampled there and the connection goes back, also when
// the sample fails; a database that may not be used is refused.
TEST_F(MssShapeType, AnotherDatabaseIsEnteredAndLeft) {
  open_ready();
  inst_->system_tables = 0;
  inst_->single_database = 0;
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    odbc_.expect("SELECT count(*) FROM other.vyr.VYR_table_registry where database_name != 'other'");
    odbc_.row({"1"});
    odbc_.expect("use [other]");
    expect_kind(odbc_, "geometry");
    odbc_.binds({"GIS", "WELLS", "shape"});
    odbc_.expect("SELECT top 1 [shape] FROM [other].[GIS].[WELLS] WHERE [shape] IS NOT NULL");
    sampled_shape_column(odbc_, "shape", "geometry");
    if (fails)
      odbc_.fail("HY000", 50000, "raised");
    else
      odbc_.row_bytes({sampled_value("POINT (3 4)", KX_SQLSERVER_GEOMETRY)});
    odbc_.expect("use [gisdb]");
    TableSample s;
    EXPECT_EQ(sample_parcels(inst_, u"[other].gis.wells", &s, u"EDITOR1"), fails ? QO_DB_IO_ERROR : 0);
    EXPECT_EQ(s.type, fails ? 0 : 1);
    EXPECT_EQ(inst_->common.xerr.dbms_code, fails ? 50000 : 0);
    EXPECT_EQ(N(inst_->current_database), "gisdb");
  }
  inst_->single_database = 1;
  const size_t sent = odbc_.statements().size();
  TableSample s;
  EXPECT_EQ(sample_parcels(inst_, u"[closed].gis.wells", &s, u"EDITOR1"), QO_INVALID_DATABASE);
  EXPECT_EQ(odbc_.statements().size(), sent);
}

// A layer whose CAD data lives beside the shape has it selected with the sample: from
// the CAD side table joined by the registration's row id, or from the attribute column.
TEST_F(MssShapeType, LayersSelectTheirCadDataWithTheSample) {
  open_ready();
  ASSERT_EQ(db_layer_cache_init(inst_, 8), 0);
  inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO* out) -> int32_t {
    *out = DB_REGINFO{};
    out->registration_id = 7;
    vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    return 0;
  };
  struct Case {
    const char* what;
    int32_t layer_mask;
    std::string sql;
  };
  const Case cases[] = {
      {"CAD side table", 0x800000,
       "SELECT top 1 [SHAPE], gisdb.EDITOR1.VYR_GEOMETRY12.CAD FROM [GISDB].[EDITOR1].[PARCELS] LEFT JOIN "
       "gisdb.EDITOR1.VYR_GEOMETRY12 ON gisdb.EDITOR1.VYR_GEOMETRY12.GEOMETRY_ID = "
       "[GISDB].[EDITOR1].[PARCELS].[OBJECTID] WHERE [SHAPE] IS NOT NULL"},
      {"attribute column", 0x800000 | 0x2000000,
       "SELECT top 1 [SHAPE], KWX_GEOMATTR_DATA FROM [GISDB].[EDITOR1].[PARCELS] WHERE [SHAPE] IS NOT NULL"},
  };
  QO_LAYER l{};
  ASSERT_EQ(db_coordref_create_with_text(&l.coordref, 1024), 0);
  l.layer_id = 12;
  vyr::core::wcopy(l.database_name, QO_LAYER_NAME_LEN, u"gisdb");
  vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  l.eflags = QO_STORAGE_GEOMETRY_TYPE;
  QO_LAYER* cached = nullptr;
  ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
  db_coordref_free_with_text(l.coordref);
  ASSERT_NE(cached, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cached->layer_mask = c.layer_mask;
    expect_kind(odbc_, "geometry");
    odbc_.binds({"EDITOR1", "PARCELS", "SHAPE"});
    odbc_.expect(c.sql.c_str());
    sampled_shape_column(odbc_, "SHAPE", "geometry");
    odbc_.column("CAD", SQL_VARBINARY, 0, 0, true);
    odbc_.row_bytes({sampled_value("POLYGON ((0 0, 4 0, 4 4, 0 0))", KX_SQLSERVER_GEOMETRY), "cad"});
    TableSample s;
    ASSERT_EQ(DB_table_get_shape_type(inst_, nullptr, u"parcels", u"SHAPE", &s.type, &s.srid, &s.reserved_a, &s.zm,
                                      &s.reserved_b, s.extent, s.zm_range),
              0);
    EXPECT_EQ(s.type, 8);
    EXPECT_EQ(s.srid, 4326);
  }
}

TEST(MssEntityMask, SampledShapeTypesMapToEntityMasks) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 2},         {1, 2},         {2, 4},         {4, 0x40008},
                                               {260, 0x40008}, {8, 16},        {257, 0x40002}, {258, 0x40004},
                                               {264, 0x40010}, {12345, 2}};
  for (const auto& [type, mask] : cases) EXPECT_EQ(db_entity_mask_of_shape_type(type), mask) << type;
}

// A client's query: its columns described on the primary connection, the one spatial
// column's first non-NULL shape sampled with the coordinate reference of its SRID.
TEST_F(MssShapeType, QueriesSampleTheirOneSpatialColumn) {
  open_ready();
  const char* sql = "SELECT id, shape FROM gis.wells WHERE id > 10";
  auto described = [&] {
    odbc_.expect(sql);
    odbc_.column("id", SQL_INTEGER, 10, 0, false);
    sampled_shape_column(odbc_, "shape", "geometry");
  };
  described();
  described();
  odbc_.row_bytes({"11", ""}, {false, true});
  odbc_.row_bytes({"12", sampled_value("LINESTRING Z (1 2 3, 4 5 6)", KX_SQLSERVER_GEOMETRY)});
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(db_coordref_create_with_text(&ref, 1024), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t type = -1, kind = -1, srid = 0, zm = -1;
  ASSERT_EQ(DB_query_get_shape_type(inst_, nullptr, msstest::W(sql).c_str(), &count, &defs, &type, &kind, &srid, &zm,
                                    ref),
            0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(srid, 4326);
  EXPECT_EQ(zm, 0x10000);
  EXPECT_EQ(ref->srid, 4326);
  EXPECT_NE(std::string(ref->description).find("WGS"), std::string::npos) << ref->description;
  std::free(defs);

  // Only NULL shapes: no SRID to take.
  described();
  described();
  odbc_.row_bytes({"11", ""}, {false, true});
  ASSERT_EQ(DB_query_get_shape_type(inst_, nullptr, msstest::W(sql).c_str(), &count, &defs, &type, &kind, &srid, &zm,
                                    ref),
            0);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(srid, -998);
  std::free(defs);

  // No spatial column and two: the columns come back with the unknown reference.
  struct Case {
    const char* sql;
    int shapes;
    int rc;
  };
  for (const Case& c : {Case{"SELECT id FROM gis.wells", 0, QO_NO_SPATIAL_COLUMN},
                        Case{"SELECT a.shape, b.shape FROM gis.wells a, gis.roads b", 2, QO_MULTIPLE_SPATIAL_COLUMNS}}) {
    SCOPED_TRACE(c.sql);
    odbc_.expect(c.sql);
    if (c.shapes == 0) odbc_.column("id", SQL_INTEGER, 10, 0, false);
    for (int i = 0; i < c.shapes; ++i) sampled_shape_column(odbc_, i == 0 ? "shape" : "shape2", "geometry");
    ref->srid = 4326;
    ASSERT_EQ(DB_query_get_shape_type(inst_, nullptr, msstest::W(c.sql).c_str(), &count, &defs, &type, &kind, &srid,
                                      &zm, ref),
              c.rc);
    EXPECT_EQ(count, c.shapes == 0 ? 1 : 2);
    EXPECT_EQ(srid, -998);
    EXPECT_EQ(ref->srid, -998);
    std::free(defs);
  }

  // Only one SELECT is prepared: a second statement or a comment is refused unsent.
  const size_t sent = odbc_.statements().size();
  for (const char* bad : {"SELECT shape FROM gis.wells; DROP TABLE gis.wells", "SELECT shape FROM gis.wells -- x",
                          "SELECT shape FROM gis.wells /* x */", "EXEC sp_who", "DELETE FROM gis.wells"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(DB_query_get_shape_type(inst_, nullptr, msstest::W(bad).c_str(), &count, &defs, &type, &kind, &srid, &zm,
                                      ref),
              QO_SQL_SYNTAX_ERROR);
    EXPECT_EQ(defs, nullptr);
  }
  EXPECT_EQ(odbc_.statements().size(), sent);
  db_coordref_free_with_text(ref);
}

// The table metadata's spatial columns carry the sampled entity mask; a geometry column
// also its z and m flags, a geography column not.
TEST_F(MssShapeType, TableMetadataCarriesSampledEntityMasks) {
  open_ready();
  inst_->system_tables = 0;
  inst_->schema_name = u"EDITOR1";
  msstest::expect_table_metadata_columns(odbc_);
  odbc_.binds({"PARCELS", "EDITOR1"});
  odbc_.row({"OBJECTID", "int", "0", "4", "10", "0", nullptr, "1", "0", "U "});
  odbc_.row({"SHAPE", "geometry", "1", "-1", "0", "0", nullptr, "0", "0", "U "});
  odbc_.row({"ROUTE", "geography", "1", "-1", "0", "0", nullptr, "0", "0", "U "});
  odbc_.row({"EMPTY", "geometry", "1", "-1", "0", "0", nullptr, "0", "0", "U "});
  const struct {
    const char* column;
    const char* type;
    const char* wkt;
    int32_t storage;
  } samples[] = {{"SHAPE", "geometry", "POLYGON Z ((0 0 1, 4 0 1, 4 4 1, 0 0 1))", KX_SQLSERVER_GEOMETRY},
                 {"ROUTE", "geography", "MULTILINESTRING Z ((1 1 1, 2 2 2), (3 3 3, 4 4 4))", KX_SQLSERVER_GEOGRAPHY},
                 {"EMPTY", "geometry", nullptr, 0}};
  for (const auto& s : samples) {
    expect_kind(odbc_, s.type, s.column);
    odbc_.expect(("SELECT top 1 [" + std::string(s.column) + "] FROM [GISDB].[EDITOR1].[PARCELS] WHERE [" + s.column +
                  "] IS NOT NULL")
                     .c_str());
    sampled_shape_column(odbc_, s.column, s.type);
    if (s.wkt) odbc_.row_bytes({sampled_value(s.wkt, s.storage)});
  }
  DB_TABLE_METADATA md{};
  ASSERT_EQ(DB_table_get_dbms_metadata(inst_, nullptr, u"parcels", 0, &md), 0);
  ASSERT_EQ(md.column_count, 4);
  EXPECT_EQ(md.columns[0].shape_flags, 0);
  EXPECT_EQ(md.columns[1].shape_flags, 16 | 0x10000) << "an area with z";
  EXPECT_EQ(md.columns[2].shape_flags, 0x40004) << "a geography column's z is not carried";
  EXPECT_EQ(md.columns[3].shape_flags, 2) << "no shape";
  std::free(md.columns);
  std::free(md.pk_columns);

  // A sample that fails fails the description, and nothing is handed back.
  msstest::expect_table_metadata_columns(odbc_);
  odbc_.binds({"PARCELS", "EDITOR1"});
  odbc_.row({"SHAPE", "geometry", "1", "-1", "0", "0", nullptr, "0", "0", "U "});
  expect_kind(odbc_, "geometry");
  odbc_.binds({"EDITOR1", "PARCELS", "SHAPE"});
  odbc_.expect("SELECT top 1 [SHAPE] FROM [GISDB].[EDITOR1].[PARCELS] WHERE [SHAPE] IS NOT NULL");
  sampled_shape_column(odbc_, "SHAPE", "geometry");
  odbc_.fail("HY000", 50000, "raised by a trigger");
  md = DB_TABLE_METADATA{};
  EXPECT_EQ(DB_table_get_dbms_metadata(inst_, nullptr, u"parcels", 0, &md), QO_DB_IO_ERROR);
  EXPECT_EQ(md.columns, nullptr);
  EXPECT_EQ(md.column_count, 0);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 50000);
}

}  // namespace
