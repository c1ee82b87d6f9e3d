// The spatial column of a layer's business table over the scripted driver: names a
// layer refuses, the storage a keyword decides, an empty table's integer column turned
// into a geometry column (the table made again when the column is its only one, refused
// with a row in it), a binary layer over a column that already holds values, the native
// spatial index texts, and the coordinate references of native layers.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "layer_fixture.h"
#include "layer_trigger_texts.h"
#include "layers/mss_layer_objects.h"
#include "vyr/backend/layers.h"
#include "vyr/common/layer_cache.h"
#include "vyr/server_config.h"

namespace {

using msstest::Scripted;

constexpr const char* kKeywordRows =
    "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? ORDER "
    "BY parameter_name";

class MssLayerColumns : public Scripted {
 protected:
  void ready(int32_t eflags) {
    open_ready();
    config_ = DB_SERVER_CONFIG{};
    config_.layer_cache_size = 10;
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
    layer_ = msstest::parcels_layer(eflags);
  }
  // The business table described: the columns given, each INTEGER or NVARCHAR.
  void describe(const std::vector<std::pair<const char*, bool>>& columns) {
    odbc_.expect("SELECT * FROM [gisdb].[editor1].[PARCELS]");
    for (const auto& [name, integer] : columns)
      odbc_.column(name, integer ? SQL_INTEGER : SQL_WVARCHAR, integer ? 10 : 40, 0, true);
  }
  QO_LAYER layer_{};
  // The instance reads its settings for as long as it is open.
  DB_SERVER_CONFIG config_{};
};

TEST_F(MssLayerColumns, NamesALayerRefuses) {
  struct Case {
    const char16_t* table;
    const char16_t* column;
    int rc;
  };
  const Case cases[] = {
      {u"parcels", u"#shape", QO_INVALID_SPATIAL_COLUMN_NAME},
      {u"parcels", u"sha-pe", QO_INVALID_SPATIAL_COLUMN_NAME},
      {u"parcels", u"sh]ape", QO_INVALID_NAME},
      {u"parcels", u"PARCELS", QO_INVALID_SPATIAL_COLUMN_NAME},
      {u"other.parcels", u"shape", QO_NOT_OWNER},
      {u"otherdb.editor1.parcels", u"shape", QO_INVALID_DATABASE},
      {u"[par;cels]", u"shape", QO_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(msstest::N(c.table) + " " + msstest::N(c.column));
    ready(0x1000000 | 0x10);
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, c.table);
    vyr::core::wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, c.column);
    EXPECT_EQ(DB_layer_verify_table(inst_, &layer_, nullptr), c.rc);
    EXPECT_EQ(odbc_.faults(), "");
    close();
    odbc_.reset();
  }
}

// GEOMETRY_STORAGE VYRBINARY without binary creation gives a geometry column; the table's
// INTEGER column is replaced while the table is empty.
TEST_F(MssLayerColumns, IntegerColumnBecomesGeometry) {
  struct Case {
    const char* name;
    bool only_column;
    const char* rows;
    int rc;
    std::vector<std::string> ddl;
  };
  const std::vector<Case> cases = {
      {"more columns", false, "0", 0,
       {"ALTER TABLE [gisdb].[editor1].[PARCELS] DROP COLUMN [shape]",
        "ALTER TABLE [gisdb].[editor1].[PARCELS] ADD [shape] geometry NULL"}},
      {"the only column", true, "0", 0,
       {"DROP TABLE [gisdb].[editor1].[PARCELS]", "CREATE TABLE [gisdb].[editor1].[PARCELS] ([shape] geometry NULL)"}},
      {"a row in it", false, "1", QO_UNSUPPORTED_STORAGE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ready(0x10);
    inst_->common.hooks.binary_storage_allowed = 0;
    vyr::core::wcopy(layer_.layer_config, QO_LAYER_KEYWORD_LEN, u"PARCELS");
    odbc_.expect(kKeywordRows);
    odbc_.binds({"PARCELS", "DEFAULTS"});
    odbc_.row({"PARCELS", "GEOMETRY_STORAGE", "VYRBINARY"});
    odbc_.expect(
        "SELECT TYPE_NAME(c.user_type_id) FROM sys.objects AS o INNER JOIN    sys.columns AS c ON o.object_id = "
        "c.object_id WHERE o.name = ?    AND o.schema_id = schema_id(?) and c.name = ?");
    odbc_.binds({"PARCELS", "editor1", "shape"});
    odbc_.column("type", SQL_WVARCHAR, 128, 0, true);
    odbc_.row({"int"});
    EXPECT_EQ(DB_layer_verify_table(inst_, &layer_, nullptr), QO_UNSUPPORTED_STORAGE) << "an int is no geometry";
    EXPECT_EQ(layer_.eflags & 0x8000000, 0x8000000) << "binary creation off: geometry storage";

    layer_.eflags = 0x8000000 | 0x10;
    odbc_.expect(
        "SELECT TYPE_NAME(c.user_type_id) FROM sys.objects AS o INNER JOIN    sys.columns AS c ON o.object_id = "
        "c.object_id WHERE o.name = ?    AND o.schema_id = schema_id(?) and c.name = ?");
    odbc_.binds({"PARCELS", "editor1", "shape"});
    odbc_.column("type", SQL_WVARCHAR, 128, 0, true);
    odbc_.expect("select distinct([shape].STSrid) from [gisdb].[editor1].[PARCELS]");
    odbc_.fail("42S22", 207, "Invalid column name 'STSrid'");
    odbc_.expect("SELECT COUNT(*) FROM sys.all_views where name = ? and schema_id = schema_id (?)");
    odbc_.binds({"PARCELS", "editor1"});
    odbc_.row({"0"});
    if (c.only_column)
      describe({{"shape", true}});
    else
      describe({{"name", false}, {"shape", true}});
    odbc_.expect("SELECT COUNT(*) FROM [gisdb].[editor1].[PARCELS]");
    odbc_.row({c.rows});
    for (const std::string& s : c.ddl) odbc_.expect(s.c_str());
    EXPECT_EQ(DB_layer_verify_table(inst_, &layer_, nullptr), c.rc);
    EXPECT_NE(odbc_.params_log().find("1=PARCELS;2=editor1;"), std::string::npos) << "names are bound";
    EXPECT_EQ(odbc_.faults(), "");
    close();
    odbc_.reset();
  }
}

// The shapes of an existing geometry column must share one SRID.
TEST_F(MssLayerColumns, ShapesOfTwoSridsAreRefused) {
  ready(0x8000000 | 0x10);
  odbc_.expect(
      "SELECT TYPE_NAME(c.user_type_id) FROM sys.objects AS o INNER JOIN    sys.columns AS c ON o.object_id = "
      "c.object_id WHERE o.name = ?    AND o.schema_id = schema_id(?) and c.name = ?");
  odbc_.binds({"PARCELS", "editor1", "shape"});
  odbc_.column("type", SQL_WVARCHAR, 128, 0, true);
  odbc_.row({"geometry"});
  odbc_.expect("select distinct([shape].STSrid) from [gisdb].[editor1].[PARCELS]");
  odbc_.column("srid", SQL_INTEGER, 10, 0, true);
  odbc_.row({nullptr});
  odbc_.row({"4326"});
  odbc_.row({"3857"});
  EXPECT_EQ(DB_layer_verify_table(inst_, &layer_, nullptr), QO_MULTIPLE_SRIDS);
}

// A geometry layer of the unknown default reference takes the geographic default in the
// caller's own text buffer (a server request's lies on its stack), not a new one.
TEST_F(MssLayerColumns, UnknownReferenceTakesTheGeographicDefaultInPlace) {
  ready(0x8000000 | 0x10);
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  char text[1024] = "UNKNOWN";
  ref->description = text;
  ref->srid = 0;
  ref->falsex = ref->falsey = ref->falsez = ref->falsem = 0;
  ref->xyunits = ref->zunits = ref->munits = 1;
  ref->xy_cluster_tol = 2;
  ref->z_cluster_tol = ref->m_cluster_tol = 0;
  layer_.coordref = ref;
  odbc_.expect(
      "SELECT TYPE_NAME(c.user_type_id) FROM sys.objects AS o INNER JOIN    sys.columns AS c ON o.object_id = "
      "c.object_id WHERE o.name = ?    AND o.schema_id = schema_id(?) and c.name = ?");
  odbc_.binds({"PARCELS", "editor1", "shape"});
  odbc_.column("type", SQL_WVARCHAR, 128, 0, true);
  odbc_.row({"geometry"});
  odbc_.expect("select distinct([shape].STSrid) from [gisdb].[editor1].[PARCELS]");
  odbc_.column("srid", SQL_INTEGER, 10, 0, true);
  odbc_.expect("SELECT COUNT(*) FROM sys.all_views where name = ? and schema_id = schema_id (?)");
  odbc_.binds({"PARCELS", "editor1"});
  odbc_.column("n", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  describe({{"name", false}});
  EXPECT_EQ(DB_layer_verify_table(inst_, &layer_, nullptr), 0);
  EXPECT_EQ(ref->description, text);
  EXPECT_NE(std::string(text).find("GEOGCS"), std::string::npos) << text;
  EXPECT_EQ(ref->xyunits, 1e9);
  ref->description = nullptr;
  KxCoordRefFree(ref);
  layer_.coordref = nullptr;
}

// A binary layer needs an empty column: a value in the adds table alone (the UNION's
// second count) refuses it.
TEST_F(MssLayerColumns, BinaryLayerOverAColumnWithValues) {
  ready(0x1000000 | 0x10);
  DB_REGINFO reg = msstest::parcels_registration(DB_REG_LAYER | DB_REG_MULTIVERSION);
  odbc_.expect(
      "SELECT COUNT(*)  FROM [gisdb].[editor1].[a7] WHERE [shape] IS NOT NULL                        UNION          "
      "              SELECT COUNT(*) FROM [gisdb].[editor1].[parcels] WHERE [shape] IS NOT NULL");
  odbc_.row({"0"});
  odbc_.row({"3"});
  EXPECT_EQ(DB_layer_alter_user_table(inst_, &layer_, &reg), QO_INVALID_SPATIAL_COLUMN);
  EXPECT_NE(log_text().find("Column must be NULL before spatially enabling it."), std::string::npos);
}

// A binary layer's new integer column, its triggers and its shape index; a layer made
// for loading gets its triggers switched off and no index.
TEST_F(MssLayerColumns, BinaryColumnTriggersAndIndex) {
  for (bool loading : {false, true}) {
    SCOPED_TRACE(loading ? "for loading" : "normal");
    ready(0x1000000 | 0x10 | (loading ? 0x100000 : 0));
    QO_LAYER copy = layer_;
    db_coordref_create_with_text(&copy.coordref, 1024);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &copy, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(copy.coordref);
    odbc_.expect("SELECT COUNT(*) FROM [gisdb].[editor1].[parcels] WHERE [shape] IS NOT NULL");
    odbc_.fail("42S22", 207, "Invalid column name 'shape'");
    odbc_.expect("ALTER TABLE [gisdb].[editor1].[parcels] ADD [shape] INTEGER");
    odbc_.expect(msstest::kInsertTrigger.c_str());
    odbc_.expect(msstest::delete_trigger(false).c_str());
    if (loading) {
      for (const char* t : {"sp_col_ins_12", "sc_del_casc_12"})
        odbc_.expect((std::string("ALTER TABLE [gisdb].[editor1].[parcels] DISABLE TRIGGER ") + t).c_str());
    } else {
      odbc_.expect("SELECT name from sys.indexes where object_id = object_id(?) AND type = 1");
      odbc_.binds({"[gisdb].[editor1].[parcels]"});
      odbc_.column("name", SQL_WVARCHAR, 128, 0, false);
      odbc_.expect("CREATE CLUSTERED INDEX a12_ix1 on [gisdb].[editor1].[parcels] ([shape]) ");
    }
    EXPECT_EQ(DB_layer_alter_user_table(inst_, &layer_, nullptr), 0);
    EXPECT_EQ(odbc_.faults(), "");
    close();
    odbc_.reset();
  }
}

// The native spatial index of a layer: automatic grids at server level 6, a degenerate
// envelope widened by one unit on either side.
TEST_F(MssLayerColumns, NativeSpatialIndexOfALayer) {
  ready(0x8000000 | 0x10);
  layer_.gsize1 = -6;
  layer_.minx = 5, layer_.maxx = 5, layer_.miny = 0, layer_.maxy = 10;
  odbc_.expect(
      "CREATE SPATIAL INDEX S12_idx ON [editor1].[parcels] ([shape]) USING GEOMETRY_AUTO_GRID WITH  (BOUNDING_BOX = "
      "(4.000000,0.000000,6.000000,10.000000), CELLS_PER_OBJECT = 16)");
  ASSERT_EQ(vyr::sqlserver::db_layer_create_native_spatial_index(inst_, &layer_, nullptr, false), 0);
  // SQL Azure at level 6 takes the fixed grids; a geography index has no box.
  inst_->azure = 1;
  layer_.eflags = 0x8000 | 0x10;
  DB_REGINFO reg = msstest::parcels_registration(DB_REG_LAYER | DB_REG_MULTIVERSION);
  odbc_.expect(
      "CREATE SPATIAL INDEX S12_idx ON [editor1].[parcels] ([shape]) USING GEOGRAPHY_GRID WITH (GRIDS = (MEDIUM, "
      "MEDIUM, MEDIUM, MEDIUM),CELLS_PER_OBJECT = 16)");
  odbc_.fail("42S11", 1913, "The operation failed because an index or statistics with name 'S12_idx' already exists");
  odbc_.expect(
      "CREATE SPATIAL INDEX SA12_idx ON [editor1].[a7] ([shape]) USING GEOGRAPHY_GRID WITH (GRIDS = (MEDIUM, "
      "MEDIUM, MEDIUM, MEDIUM),CELLS_PER_OBJECT = 16)");
  ASSERT_EQ(vyr::sqlserver::db_layer_create_native_spatial_index(inst_, &layer_, &reg, false), 0)
      << "an index that exists counts as made";
  inst_->azure = 0;
  layer_.gsize1 = -1;
  EXPECT_EQ(vyr::sqlserver::db_layer_create_native_spatial_index(inst_, &layer_, &reg, false), 0) << "no index asked";
}

TEST(MssLayerCoordrefs, UnknownDefaultAndGeographicDefault) {
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(db_coordref_create_with_text(&ref, 64), 0);
  ref->srid = 0;
  ref->falsex = ref->falsey = ref->falsez = ref->falsem = 0;
  ref->xyunits = ref->zunits = ref->munits = 1;
  ref->xy_cluster_tol = 2;
  ref->z_cluster_tol = ref->m_cluster_tol = 0;
  std::strcpy(ref->description, "unknown");
  EXPECT_TRUE(vyr::sqlserver::db_coordref_is_unknown_default(ref, 0x10, true));
  EXPECT_FALSE(vyr::sqlserver::db_coordref_is_unknown_default(ref, 0x10 | 0x10000, true)) << "z tolerance 2 wanted";
  ref->xyunits = 1000;
  EXPECT_FALSE(vyr::sqlserver::db_coordref_is_unknown_default(ref, 0x10, false));
  ref->xyunits = 1;

  // The empty reference holds what its integers can: from the origin (M - 2) / units.
  double e[4] = {9.999e35, 9.999e35, -9.999e35, -9.999e35};
  ref->description[0] = 0;
  ref->precision = 32;
  ASSERT_EQ(vyr::sqlserver::db_coordref_get_extent(nullptr, ref, e), 0);
  EXPECT_EQ(e[0], 0);
  EXPECT_EQ(e[2], 2147483645.0);

  char* grown = static_cast<char*>(std::realloc(ref->description, 1024));
  ASSERT_NE(grown, nullptr);
  ref->description = grown;
  ASSERT_EQ(vyr::sqlserver::db_coordref_set_geography_default(ref), 0);
  EXPECT_NE(std::string(ref->description).find("GEOGCS"), std::string::npos) << ref->description;
  EXPECT_EQ(ref->falsex, -400);
  EXPECT_EQ(ref->xyunits, 1e9);
  EXPECT_EQ(ref->zunits, 10000);
  EXPECT_DOUBLE_EQ(ref->xy_cluster_tol, 8.983153e-9);
  double g[4] = {9.999e35, 9.999e35, -9.999e35, -9.999e35};
  ASSERT_EQ(vyr::sqlserver::db_coordref_get_extent(nullptr, ref, g), 0);
  EXPECT_EQ(g[0], -400);
  EXPECT_EQ(g[3], 90);
  db_coordref_free_with_text(ref);
}

TEST(MssLayerDiscovery, ForeignSpatialTablesAreNotRegisteredHere) {
  int32_t count = 7;
  EXPECT_EQ(DB_layer_discover_spatial_tables(nullptr, nullptr, nullptr, nullptr, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(DB_layer_register_spatial_table(nullptr, nullptr, nullptr), 0);
}

}  // namespace
