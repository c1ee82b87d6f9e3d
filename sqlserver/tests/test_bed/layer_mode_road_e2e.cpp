// A layer's I/O modes through the SQL Server build's server over the scripted driver: a
// client makes a table of country ids and a layer of the DBMS's geometry type on it, as
// its owner switches the layer to load-only (its spatial index dropped) and back to
// normal (the index made again), and deletes it (its column dropped, its rows gone).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/client/layers.h>
#include <vyr/client/table.h>
#include <vyr/reginfo.h>

#include "server_e2e_fixture.h"
#include "index_list_script.h"
#include "test_bed/mss_bed_scripts.h"
#include "test_bed/roads_script.h"

// Named: a unity build joins this file with the main road's, whose helpers share names.
namespace layer_mode_road {
namespace {

namespace vc = vyr::client;

class VYR_ON_BED(LayerModeRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(LayerModeRoad)() {
    need({"DB_table_create", "DB_layer_create_tables", "DB_layer_alter_user_table", "DB_layer_set_load_only_mode",
          "DB_layer_set_normal_io_mode", "DB_layer_drop_tables"});
  }
};

std::string extended(Client& c) {
  vc::XErr e;
  c.ext_error_get(&e);
  return std::to_string(e.code) + " " + std::string(e.message.begin(), e.message.end());
}

void copy_w(VYRWCHAR* dst, size_t cap, const std::u16string& s) {
  const size_t n = std::min(s.size(), cap - 1);
  std::memcpy(dst, s.data(), n * sizeof(VYRWCHAR));
  dst[n] = 0;
}

// The reference's text, as the projection library writes 4326.
constexpr const char* kWgs84 =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\","
    "0.0],UNIT[\"Degree\",0.0174532925199433]]";

constexpr const char* kIsView = "SELECT COUNT(*) FROM sys.all_views where name = ? and schema_id = schema_id (?)";

// A statement answering one count.
void count(mssbed::Bed& bed, const char* sql, const char* n, const std::vector<std::string>& values = {}) {
  bed.odbc.expect(sql);
  if (!values.empty()) bed.odbc.binds(values);
  bed.odbc.column("count", SQL_INTEGER, 10, 0, true);
  bed.odbc.row({n});
}

// The registration of COUNTRIES (id 12) read by its name, with its flags and row-id column;
// its owner as the registration's insert wrote it.
void countries(mssbed::Bed& bed, const char* flags = "0", const char* rowid = nullptr) {
  bed.registration("COUNTRIES", {"12", "COUNTRIES", "editor1", "gisdb", rowid, nullptr, flags, "1700000000", "DEFAULTS",
                                 "1", nullptr});
}

// The layer row of COUNTRIES.SHAPE as the layer insert wrote it: layer 3, areas of the
// DBMS's geometry type in srid 2 (origin -400 -400, 1,000,000 units, SQL Server's 4326).
std::vector<const char*> countries_layer(const char* eflags = "1208221841") {
  static const std::string text = [] {
    std::string out(3072, '\0');
    RqObject* cs = rq_factory_coordsys(4326);
    rq_coordsys_to_string(cs, out.data(), out.size());
    rq_coordsys_del(cs);
    return std::string(out.c_str());
  }();
  std::vector<const char*> row = msstest::layer_row("3", "COUNTRIES", "SHAPE", "EDITOR1", false, eflags);
  row[1] = "countries";
  row[2] = "0", row[3] = "-1";
  row[5] = "-180", row[6] = "-90", row[7] = "180", row[8] = "90";
  row[27] = "1000000";
  row[32] = text.c_str();
  row[33] = "2";
  row[38] = "4326";
  return row;
}

// The layer read by its id.
void countries_layer_by_id(mssbed::Bed& bed, const char* eflags = "1208221841") {
  bed.odbc.expect(("SELECT " + msstest::kLayerColumns + msstest::kLayerFrom + "ly.layer_id = ? AND ly.srid = sr.srid").c_str());
  bed.odbc.binds({"3"});
  msstest::describe_layer_columns(bed.odbc);
  bed.odbc.row(countries_layer(eflags));
}

// The layer read again by its names (its cached record was read before a change of its
// row): the row with the flags and the first grid size that change wrote.
void countries_layer_by_names(mssbed::Bed& bed, const char* eflags, const char* gsize1) {
  bed.odbc.expect(("SELECT " + msstest::kLayerColumns + msstest::kLayerFrom +
                   "ly.srid = sr.srid AND ly.database_name = ? AND ly.table_name = ? AND spatial_column = ? AND "
                   "ly.owner = ?")
                      .c_str());
  bed.odbc.binds({"gisdb", "COUNTRIES", "SHAPE", "EDITOR1"});
  msstest::describe_layer_columns(bed.odbc);
  std::vector<const char*> row = countries_layer(eflags);
  row[2] = gsize1;
  bed.odbc.row(row);
}

// The layer of COUNTRIES read by its table.
// The connection's layer cache keeps a layer for the current second only, so how often
// the layer is read again depends on the clock: answered whenever it is asked.
void countries_layer_by_table(mssbed::Bed& bed) {
  bed.odbc.standing(msstest::kLayerByTableSql.c_str());
  bed.odbc.binds({"gisdb", "COUNTRIES", "editor1"});
  msstest::describe_layer_columns(bed.odbc);
  bed.odbc.row(countries_layer());
}

// A session of editor1 that makes the table COUNTRIES (registration 12) and the layer 3
// of the DBMS's geometry type on its column SHAPE.
void countries_layer_made(mssbed::Bed& bed) {
  bed.thread_session("editor1");
  // The state tree's stamp, however often it is read.
  bed.lineage_stamps(-1);
  countries_layer_by_table(bed);
  // The table, then its registration.
  bed.odbc.expect("CREATE TABLE [COUNTRIES] ( [OBJECTID] INTEGER NOT NULL) ");
  bed.new_object_id(mssbed::Bed::kRegistrationIds, 12);
  bed.name_case_probe();
  bed.catalog_columns("COUNTRIES", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}});
  bed.odbc.expect("SELECT xtype from sys.sysobjects where name = ? and schema_name(uid) = ? ");
  bed.odbc.binds({"COUNTRIES", "EDITOR1"});
  bed.odbc.column("xtype", SQL_WVARCHAR, 2, 0, true);
  bed.odbc.row({"U"});
  // Registered at the DBMS clock's answer, its first read: no row-id column, description
  // or layer yet.
  bed.clock();
  bed.odbc.expect("{ call gisdb.vyr.VYR_registry_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.binds({"12", "GISDB", "COUNTRIES", "editor1", "<null>", "<null>", "0", bed.now_seconds(), "DEFAULTS", "1",
                  "<null>"});
  bed.table_modified("VYR_table_registry");
  bed.table_stamps();
  // The registration is read once after each change of the registry; later look-ups
  // find it in the shared cache.
  countries(bed);
  bed.table_exists("COUNTRIES");
  bed.catalog_columns("COUNTRIES", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}});
  bed.odbc.expect("{ call gisdb.vyr.VYR_column_registry_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.binds({"gisdb", "COUNTRIES", "editor1", "OBJECTID", "2", "10", "<null>", "<null>", "0", "<null>"});
  bed.odbc.expect("SELECT count(*) FROM gisdb.vyr.VYR_table_registry WHERE database_name = ? AND table_name = ? AND owner = ?");
  bed.odbc.binds({"gisdb", "COUNTRIES", "editor1"});
  bed.odbc.column("count", SQL_INTEGER, 10, 0, false);
  bed.odbc.row({"1"});
  // The layer's column is not in the table yet.
  bed.odbc.expect(
      "SELECT TYPE_NAME(c.user_type_id) FROM sys.objects AS o INNER JOIN    sys.columns AS c ON o.object_id = "
      "c.object_id WHERE o.name = ?    AND o.schema_id = schema_id(?) and c.name = ?");
  bed.odbc.binds({"COUNTRIES", "editor1", "SHAPE"});
  bed.odbc.column("type", SQL_WVARCHAR, 128, 0, true);
  // Its SRID asked all the same: SQL Server names the missing column.
  bed.odbc.expect("select distinct([SHAPE].STSrid) from [gisdb].[editor1].[COUNTRIES]");
  bed.odbc.fail("42S22", 207, "Invalid column name 'SHAPE'.");
  // COUNTRIES is no view.
  count(bed, kIsView, "0", {"COUNTRIES", "editor1"});
  // The table's columns as a query describes them: no SHAPE yet.
  bed.odbc.expect("SELECT * FROM [gisdb].[editor1].[COUNTRIES]");
  bed.odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  bed.column_registry("COUNTRIES", {{"OBJECTID", "2", "10", nullptr, "0", nullptr, nullptr}});
  bed.catalog_columns("COUNTRIES", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}});
  // The layer's id.
  bed.new_object_id(mssbed::Bed::kLayerIds, 3);
  // The instance holds the layer's spatial reference already: srid 2, SQL Server's 4326.
  bed.odbc.expect(
      "select srid, auth_srid from gisdb.vyr.VYR_spatial_references where falsex = ? and falsey = ? and     xyunits = "
      "? and falsez = ? and zunits = ? and falsem = ? and munits = ?     and srtext = ? and object_flags = ? AND "
      "ISNULL(xycluster_tol,0.0) = ? AND ISNULL(zcluster_tol,0.0) = ?     AND ISNULL(mcluster_tol,0.0) = ?");
  bed.odbc.binds({"-400", "-400", "1000000", "0", "1", "0", "1", kWgs84, "2", "-1", "-1", "-1"});
  bed.odbc.column("srid", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("auth_srid", SQL_INTEGER, 10, 0, true);
  bed.odbc.row({"2", "4326"});
  // Layer 3 as countries_layer reads it back: areas at high precision (eflags
  // 1208221841), grid sizes 0 -1 0, the extent asked for, made at the DBMS's time (the
  // clock followed since the registration), the keyword DEFAULTS, minimum id 1, srid 2,
  // no base layer.
  bed.odbc.expect(
      "{ call gisdb.vyr.VYR_layer_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?) }");
  bed.odbc.binds({"3",   "countries", "GISDB", "COUNTRIES", "EDITOR1", "SHAPE", "1208221841", "0", "-1",
                  "0",   "0",         "-180",  "-90",       "180",     "90",    "0",          "0", "0",
                  "0",   "<now>",     "DEFAULTS", "<null>", "<null>", "1", "2", "0", "<null>"});
  bed.odbc.expect("{ call gisdb.vyr.VYR_geocol_def_insert ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.binds({"GISDB", "EDITOR1", "COUNTRIES", "SHAPE", "GISDB", "EDITOR1", "f3", "2", "11", "2", "2"});
  bed.table_modified("VYR_layers");
  bed.table_modified("VYR_layers");
  // The administrator reads every layer's table.
  bed.odbc.expect("GRANT SELECT ON [editor1].[COUNTRIES] TO [vyr]");
  // The new layer read back.
  bed.table_stamps();
  countries_layer_by_id(bed);
  // The keyword's storage: the engine's defaults, shapes in geometry columns.
  bed.odbc.expect(
      "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? ORDER "
      "BY parameter_name");
  bed.odbc.binds({"DEFAULTS", "DEFAULTS"});
  bed.odbc.row({"DEFAULTS", "GEOMETRY_STORAGE", "GEOMETRY"});
  // Its OBJECTID becomes the engine's row-id column.
  count(bed, kIsView, "0", {"COUNTRIES", "editor1"});
  bed.odbc.expect("SELECT SCHEMA_NAME()");
  bed.odbc.row({"editor1"});
  // Its row-id index is not there yet.
  bed.odbc.expect("DROP INDEX [R12_VYR_ROWID_UK] ON [EDITOR1].[COUNTRIES]");
  bed.odbc.fail("42S12", 3701, "Cannot drop the index 'EDITOR1.COUNTRIES.R12_VYR_ROWID_UK', because it does not exist.");
  count(bed, "SELECT COLUMNPROPERTY( OBJECT_ID(?),?,'IsIdentity')", "0", {"gisdb.editor1.COUNTRIES", "OBJECTID"});
  msstest::expect_index_list(bed.odbc, "[GISDB].[EDITOR1].[COUNTRIES]");
  bed.odbc.expect("CREATE UNIQUE INDEX R12_VYR_ROWID_UK on [gisdb].[editor1].[COUNTRIES] ([OBJECTID])  WITH FILLFACTOR = 75");
  count(bed, "SELECT COUNT(*) FROM gisdb.editor1.COUNTRIES WHERE OBJECTID IS NULL OR OBJECTID <= 0", "0");
  count(bed, "SELECT MAX(OBJECTID) FROM gisdb.editor1.COUNTRIES", nullptr);
  // The registration now names its row-id column.
  bed.odbc.expect("{ call gisdb.vyr.VYR_registry_def_update (?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.binds({"OBJECTID", "<null>", "3", "DEFAULTS", "1", "12", "<null>"});
  // The row id becomes the clustered primary key (no key, no clustered index before);
  // the unique index it replaces goes.
  bed.odbc.expect(
      "SELECT C.CONSTRAINT_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS T INNER JOIN "
      "INFORMATION_SCHEMA.CONSTRAINT_COLUMN_USAGE C ON T.TABLE_CATALOG = C.TABLE_CATALOG AND T.TABLE_SCHEMA = "
      "C.TABLE_SCHEMA AND T.TABLE_NAME = C.TABLE_NAME AND T.CONSTRAINT_NAME = C.CONSTRAINT_NAME WHERE T.TABLE_SCHEMA = ? "
      "AND T.TABLE_NAME = ? AND T.CONSTRAINT_TYPE = 'PRIMARY KEY'");
  bed.odbc.binds({"editor1", "COUNTRIES"});
  bed.odbc.column("name", SQL_WVARCHAR, 128, 0, true);
  bed.odbc.expect("SELECT name FROM sys.indexes i WHERE i.object_id = object_id(?) AND i.type_desc = 'CLUSTERED'");
  bed.odbc.binds({"editor1.COUNTRIES"});
  bed.odbc.column("name", SQL_WVARCHAR, 128, 0, true);
  bed.odbc.expect("ALTER TABLE [editor1].[COUNTRIES] ADD CONSTRAINT [R12_pk] PRIMARY KEY CLUSTERED ([OBJECTID]) WITH FILLFACTOR = 75");
  bed.odbc.expect("DROP INDEX [R12_VYR_ROWID_UK] ON [EDITOR1].[COUNTRIES]");
  // The storage wrote the registration: the cached one is touched and the row read again,
  // its row-id column with it.
  bed.table_modified("VYR_table_registry");
  bed.table_stamps();
  countries(bed, "3", "OBJECTID");
  // The column is added: it is not there.
  bed.odbc.expect("SELECT COUNT(*) FROM [gisdb].[editor1].[COUNTRIES] WHERE [SHAPE] IS NOT NULL");
  bed.odbc.fail("42S22", 207, "Invalid column name 'SHAPE'.");
  bed.odbc.expect("ALTER TABLE [gisdb].[editor1].[COUNTRIES] ADD [SHAPE] geometry NULL");
  bed.odbc.expect("{ call gisdb.vyr.VYR_registry_def_update (?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.binds({"OBJECTID", "countries", "7", "DEFAULTS", "1", "12", "<null>"});
  bed.table_modified("VYR_table_registry");
  bed.table_stamps();
  // The row as the update wrote it: row ids and the layer (7); the session's later
  // look-ups find it in the shared cache.
  countries(bed, "7", "OBJECTID");
  bed.column_registry("COUNTRIES", {{"OBJECTID", "2", "10", nullptr, "0", nullptr, nullptr}});
  bed.catalog_columns("COUNTRIES", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}, {"SHAPE", "geometry", "1", "-1", "0", "0", nullptr}});
  // SHAPE is the layer's column.
  bed.odbc.expect(
      "SELECT spatial_column FROM gisdb.vyr.VYR_layers WHERE database_name = ? AND table_name = ? AND owner = ? AND ( "
      "spatial_column = ?)");
  bed.odbc.binds({"GISDB", "COUNTRIES", "EDITOR1", "OBJECTID"});
  bed.odbc.row({"SHAPE"});
  bed.odbc.expect("{ call gisdb.vyr.VYR_column_registry_def_update (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.binds({"GISDB", "COUNTRIES", "EDITOR1", "OBJECTID", "2", "10", "<null>", "<null>", "3", "<null>"});
  // SHAPE's record: a geometry (8) of layer 3 with its flags, described as the layer.
  bed.odbc.expect("{ call gisdb.vyr.VYR_column_registry_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.binds({"gisdb", "COUNTRIES", "editor1", "SHAPE", "8", "<null>", "<null>", "countries", "65540", "3"});
  count(bed, "SELECT count(*) FROM gisdb.vyr.VYR_table_registry WHERE database_name = ? AND table_name = ? AND owner = ?",
        "1", {"gisdb", "COUNTRIES", "editor1"});
}

// The table COUNTRIES of row ids made and the layer COUNTRIES.SHAPE of areas in the
// geographic system 4326 (origin -400 -400 at 1,000,000 units, 64-bit coordinates) made on
// it; *out is the layer's reference (its text in `text`), freed by the caller. Asked at
// basic precision (`high` false), the layer and its reference ask for 32-bit coordinates.
void make_countries_layer(Client& c, KxCoordRef** out, std::vector<char>* text, bool high = true) {
  // The table holds the row ids; the layer adds its spatial column.
  DB_COLUMN_DEF id{};
  copy_w(id.name, DB_COLUMN_NAME_LEN, u"OBJECTID");
  id.type = DB_CT_INTEGER;
  id.nullable = 0;
  ASSERT_EQ(0, vc::table_create(c, u"COUNTRIES", {id}, u""));

  // The layer of areas in the geographic system 4326, origin -400 -400 at 1,000,000
  // units, of the DBMS's own geometry type.
  KxCoordRef*& ref = *out;
  ASSERT_EQ(0, KxCoordRefCreate(&ref));
  ASSERT_EQ(0, geographic_coordref(ref, text));
  ASSERT_EQ(0, KxCoordRefSetOriginsUnits(ref, -400, -400, 1000000, 0, 1, 0, 1));
  ASSERT_EQ(0, KxCoordRefSetPrecision(ref, high ? 64 : 32));
  QO_LAYER layer{};
  layer.minx = -180, layer.miny = -90, layer.maxx = 180, layer.maxy = 90;
  copy_w(layer.description, QO_LAYER_DESC_LEN, u"countries");
  copy_w(layer.owner, QO_LAYER_NAME_LEN, u"EDITOR1");
  copy_w(layer.table_name, QO_LAYER_TABLE_LEN, u"COUNTRIES");
  copy_w(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  layer.eflags = QO_STORAGE_GEOMETRY_TYPE | KX_TYPE_AREA_FLAG | KX_TYPE_MULTIPART_FLAG | KX_TYPE_NIL_FLAG |
                 (high ? 0x80 : 0);  // 64-bit system coordinates, as the reference says
  layer.gsize1 = -2;
  layer.coordref = ref;
  layer.minimum_id = 1;
  ASSERT_EQ(0, vc::layer_create(c, layer, 0, 0)) << extended(c);
  vc::LayerRecord made;
  ASSERT_EQ(0, vc::layer_get_info_by_name(c, u"COUNTRIES", u"SHAPE", &made));
  ASSERT_NE(nullptr, made.layer.coordref);
  EXPECT_EQ(-400, made.layer.coordref->falsex);
  EXPECT_EQ(1000000, made.layer.coordref->xyunits) << "the layer keeps the reference asked for";
}

// Layer 3 locked exclusively by connection 41 for a change of its definition, and the
// lock released.
void layer_locked(mssbed::Bed& bed) {
  bed.odbc.expect("{ ? = call gisdb.vyr.VYR_layer_lock_def_insert (?,?,?,?,?,?,?,?) }");
  bed.odbc.binds({"<out>", "41", "3", "N", "E", "<null>", "<null>", "<null>", "<null>"});
  bed.odbc.output(1, "0");
}
void layer_unlocked(mssbed::Bed& bed) {
  bed.odbc.expect("{ ? = call gisdb.vyr.VYR_layer_lock_def_delete (?,?,?) }");
  bed.odbc.binds({"<out>", "41", "3", "N"});
  bed.odbc.output(1, "0");
}
// The layer's definition written with its first grid size and flags; the rest as made.
void layer_written(mssbed::Bed& bed, const char* gsize1, const char* eflags) {
  bed.odbc.expect("{ call gisdb.vyr.VYR_layer_def_update (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.binds({"countries", gsize1, "-1", "0", "-180", "-90", "180", "90", "<null>", "<null>", "<null>", "<null>",
                  eflags, "0", "DEFAULTS", "<null>", "<null>", "1", "3", "11", "<null>"});
}
// The layer's reference written again: its text, its x/y, z and m cluster tolerances.
void reference_written(mssbed::Bed& bed) {
  bed.odbc.expect("{ call gisdb.vyr.VYR_geocol_def_update (?, ?, ?, ?, ?) }");
  bed.odbc.binds({"3", kWgs84, "0", "-1", "0.001"});
}

MSS_BED_SCRIPT(LayerModeRoad, ALayerOfTheGeometryTypeAskedAtBasicPrecisionIsMadeHigh, [](mssbed::Bed& bed) {
  countries_layer_made(bed);
  bed.close_connection();
});

MSS_BED_SCRIPT(LayerModeRoad, ALayerGoesLoadOnlyAndBackAndIsDeleted, [](mssbed::Bed& bed) {
  countries_layer_made(bed);
  // Load-only: the registration from the shared cache, the layer locked for the change.
  layer_locked(bed);
  // The layer's spatial index and its SRID check go; the layer was made without either.
  bed.odbc.expect("DROP INDEX [S3_idx] ON [EDITOR1].[COUNTRIES]");
  bed.odbc.fail("42S12", 3701, "Cannot drop the index 'EDITOR1.COUNTRIES.S3_idx', because it does not exist.");
  bed.odbc.expect("alter table [gisdb].[EDITOR1].[COUNTRIES] drop constraint g3_ck");
  bed.odbc.fail("42000", 3728, "'g3_ck' is not a constraint.");
  // The row id's clustered key stays.
  bed.odbc.expect("SELECT name from sys.indexes where object_id = object_id(?) AND type = 1");
  bed.odbc.binds({"[gisdb].[editor1].[COUNTRIES]"});
  bed.odbc.column("name", SQL_WVARCHAR, 128, 0, true);
  bed.odbc.row({"R12_pk"});
  // The row-id index went when the key was made.
  bed.odbc.expect("DROP INDEX [R12_VYR_ROWID_UK] ON [editor1].[COUNTRIES]");
  bed.odbc.fail("42S12", 3701, "Cannot drop the index 'editor1.COUNTRIES.R12_VYR_ROWID_UK', because it does not exist.");
  // The definition written load-only without its index (1209270417), the layer's lock
  // released.
  layer_written(bed, "0", "1209270417");
  // The layer is its reference's only user.
  count(bed,
        "SELECT COUNT(*) FROM (SELECT layer_id FROM gisdb.vyr.VYR_layers            WHERE srid = (SELECT srid FROM "
        "gisdb.vyr.VYR_layers WHERE layer_id = 3)            or secondary_srid = (SELECT srid FROM gisdb.vyr.VYR_layers "
        "WHERE layer_id = 3)            UNION ALL             SELECT rastercolumn_id FROM gisdb.vyr.VYR_raster_columns "
        "WHERE srid =               (SELECT srid FROM gisdb.vyr.VYR_layers WHERE layer_id = 3) ) srid_expr",
        "1");
  reference_written(bed);
  bed.table_modified("VYR_layers");
  // No layer is based on it.
  bed.odbc.expect("SELECT layer_id from gisdb.vyr.VYR_layers WHERE base_layer_id = ?");
  bed.odbc.binds({"3"});
  bed.odbc.column("layer_id", SQL_INTEGER, 10, 0, false);
  layer_unlocked(bed);
  bed.table_stamps();
  // Normal again: the layer read again by its names, load-only without its index as the
  // change wrote its row (the cached record is the one read before it), the
  // registration, the layer locked.
  countries_layer_by_names(bed, "1209270417", "0");
  layer_locked(bed);
  // The same drops first.
  bed.odbc.expect("DROP INDEX [S3_idx] ON [EDITOR1].[COUNTRIES]");
  bed.odbc.fail("42S12", 3701, "Cannot drop the index 'EDITOR1.COUNTRIES.S3_idx', because it does not exist.");
  bed.odbc.expect("alter table [gisdb].[EDITOR1].[COUNTRIES] drop constraint g3_ck");
  bed.odbc.fail("42000", 3728, "'g3_ck' is not a constraint.");
  // The SRID check made as the keyword asks: its SQL Server SRID, as the layer's row read
  // again above gave it.
  bed.odbc.expect("alter table [gisdb].[EDITOR1].[COUNTRIES] add constraint g3_ck CHECK ([SHAPE].STSrid = 4326)");
  // The row-id index made again unless another unique index on the row id serves: the
  // table's bracketed name finds its registration in the shared cache by the bare names
  // (no registry read), its indexes the key.
  msstest::expect_index_list(bed.odbc, "[gisdb].[editor1].[COUNTRIES]");
  bed.odbc.row({"R12_pk", "OBJECTID", "1", "0", "1"});
  // The spatial index made again over the layer's extent.
  bed.odbc.expect(
      "CREATE SPATIAL INDEX S3_idx ON [EDITOR1].[COUNTRIES] ([SHAPE]) USING GEOMETRY_AUTO_GRID WITH  (BOUNDING_BOX = "
      "(-180.000000,-90.000000,180.000000,90.000000), CELLS_PER_OBJECT = 16)");
  // The definition written normal with its index (134480017) of SQL Server's own grid
  // (-6), the layer's lock released.
  layer_written(bed, "-6", "134480017");
  count(bed,
        "SELECT COUNT(*) FROM (SELECT layer_id FROM gisdb.vyr.VYR_layers            WHERE srid = (SELECT srid FROM "
        "gisdb.vyr.VYR_layers WHERE layer_id = 3)            or secondary_srid = (SELECT srid FROM gisdb.vyr.VYR_layers "
        "WHERE layer_id = 3)            UNION ALL             SELECT rastercolumn_id FROM gisdb.vyr.VYR_raster_columns "
        "WHERE srid =               (SELECT srid FROM gisdb.vyr.VYR_layers WHERE layer_id = 3) ) srid_expr",
        "1");
  reference_written(bed);
  bed.table_modified("VYR_layers");
  bed.odbc.expect("SELECT layer_id from gisdb.vyr.VYR_layers WHERE base_layer_id = ?");
  bed.odbc.binds({"3"});
  bed.odbc.column("layer_id", SQL_INTEGER, 10, 0, false);
  layer_unlocked(bed);
  bed.table_stamps();
  // The layer deleted: read again by its names first, normal with its index as the change
  // wrote it.
  countries_layer_by_names(bed, "134480017", "-6");
  layer_locked(bed);
  bed.table_modified("VYR_layers");
  // The layer as it is now: normal, with its spatial index; its names by its id.
  countries_layer_by_id(bed, "134480017");
  bed.table_stamps();
  bed.odbc.expect("select database_name,owner,table_name,spatial_column            from gisdb.vyr.VYR_layers where layer_id = 3");
  for (const char* c : {"database_name", "owner", "table_name", "spatial_column"}) bed.odbc.column(c, SQL_WVARCHAR, 128, 0, false);
  bed.odbc.row({"GISDB", "EDITOR1", "COUNTRIES", "SHAPE"});
  bed.odbc.expect("{ call gisdb.vyr.VYR_layer_def_delete (3) }");
  bed.odbc.expect("{ call gisdb.vyr.VYR_geocol_def_delete (?, ?, ?, ?) }");
  bed.odbc.binds({"GISDB", "EDITOR1", "COUNTRIES", "SHAPE"});
  bed.table_modified("VYR_layers");
  bed.table_modified("VYR_layers");
  bed.table_stamps();
  // The table's registration, from the shared cache (its database named as the connection
  // has it): row ids without the layer (3), no description.
  bed.odbc.expect("{ call gisdb.vyr.VYR_registry_def_update (?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.binds({"OBJECTID", "<null>", "3", "DEFAULTS", "1", "12", "<null>"});
  bed.table_modified("VYR_table_registry");
  bed.odbc.expect("SELECT layer_id from gisdb.vyr.VYR_layers WHERE base_layer_id = ?");
  bed.odbc.binds({"3"});
  bed.odbc.column("layer_id", SQL_INTEGER, 10, 0, false);
  bed.table_stamps();
  countries(bed, "7", "OBJECTID");
  bed.column_registry("COUNTRIES", {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr},
                                    {"SHAPE", "8", nullptr, nullptr, "65540", "3", "countries"}});
  bed.catalog_columns("COUNTRIES", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}, {"SHAPE", "geometry", "1", "-1", "0", "0", nullptr}});
  // SHAPE is no layer's column any more.
  bed.odbc.expect(
      "SELECT spatial_column FROM gisdb.vyr.VYR_layers WHERE database_name = ? AND table_name = ? AND owner = ? AND ( "
      "spatial_column = ?)");
  bed.odbc.binds({"GISDB", "COUNTRIES", "EDITOR1", "OBJECTID"});
  bed.odbc.column("spatial_column", SQL_WVARCHAR, 128, 0, false);
  layer_unlocked(bed);
  // The layer looked for again: its row is gone.
  bed.odbc.expect(("SELECT " + msstest::kLayerColumns + msstest::kLayerFrom +
                   "ly.srid = sr.srid AND ly.database_name = ? AND ly.table_name = ? AND spatial_column = ?  AND "
                   "ly.owner = ?")
                      .c_str());
  bed.odbc.binds({"gisdb", "COUNTRIES", "SHAPE", "editor1"});
  msstest::describe_layer_columns(bed.odbc);
  bed.close_connection();
});

// A layer's load-only I/O mode and its missing spatial index in its eflags.
constexpr int64_t kLoadOnly = 0x100000;
constexpr int64_t kNoIndex = 0x40000000;

// The flags of the layer's definition as the server wrote it last (VYR_layer_def_update:
// description first, the first grid size second, the flags 13th); its grid size in *grid.
int64_t written_eflags(std::string* grid) {
  const std::vector<std::string> sent = mssbed::bound_values();
  for (auto v = sent.rbegin(); v != sent.rend(); ++v) {
    if (v->rfind("1=countries;2=", 0) != 0) continue;
    const size_t g = v->find(";2=") + 3;
    *grid = v->substr(g, v->find(';', g) - g);
    const size_t f = v->find(";13=");
    if (f == std::string::npos) return -1;
    return std::stoll(v->substr(f + 4));
  }
  return -1;
}

TEST_F(VYR_ON_BED(LayerModeRoad), ALayerGoesLoadOnlyAndBackAndIsDeleted) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  KxCoordRef* ref = nullptr;
  std::vector<char> text;
  ASSERT_NO_FATAL_FAILURE(make_countries_layer(c, &ref, &text));
  KxCoordRefFree(ref);

  // Load-only, then normal again: each switch writes the layer's definition with its
  // I/O mode (and, back in normal mode, its spatial index of SQL Server's kind).
  vc::LayerRecord change;
  ASSERT_EQ(0, vc::layer_get_info_by_name(c, u"COUNTRIES", u"SHAPE", &change));
  EXPECT_EQ(0, change.layer.eflags & kLoadOnly) << "normal after its making";
  change.layer.eflags |= kLoadOnly;
  ASSERT_EQ(0, vc::layer_alter(c, change.layer)) << extended(c);
  std::string grid;
  const int64_t loading = written_eflags(&grid);
  EXPECT_NE(0, loading & kLoadOnly) << "load-only";
  EXPECT_NE(0, loading & kNoIndex) << "without its spatial index";
  change.layer.eflags &= ~kLoadOnly;
  ASSERT_EQ(0, vc::layer_alter(c, change.layer)) << extended(c);
  const int64_t normal = written_eflags(&grid);
  EXPECT_EQ(0, normal & kLoadOnly) << "normal again";
  EXPECT_EQ(0, normal & kNoIndex) << "with its spatial index made again";
  EXPECT_EQ("-6", grid) << "an index of SQL Server's own";

  // The layer deleted with its column.
  ASSERT_EQ(0, vc::layer_delete(c, u"COUNTRIES", u"SHAPE", 1)) << extended(c);
  vc::LayerRecord gone;
  EXPECT_EQ(QO_LAYER_NOEXIST, vc::layer_get_info_by_name(c, u"COUNTRIES", u"SHAPE", &gone));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// SQL Server's geometry and geography types hold 64-bit coordinates only: a layer of them
// asked at basic precision is made at high precision, its reference too.
TEST_F(VYR_ON_BED(LayerModeRoad), ALayerOfTheGeometryTypeAskedAtBasicPrecisionIsMadeHigh) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  KxCoordRef* ref = nullptr;
  std::vector<char> text;
  ASSERT_NO_FATAL_FAILURE(make_countries_layer(c, &ref, &text, false));
  KxCoordRefFree(ref);
  // The layer's definition as the server inserted it (layer 3, description second, the
  // flags seventh).
  int64_t inserted = -1;
  for (const std::string& v : mssbed::bound_values()) {
    if (v.rfind("1=3;2=countries;", 0) != 0) continue;
    const size_t at = v.find(";7=");
    if (at != std::string::npos) inserted = std::stoll(v.substr(at + 3));
  }
  ASSERT_NE(-1, inserted) << "the layer's definition was inserted";
  EXPECT_NE(0, inserted & 0x80) << "the layer at high precision";
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
}  // namespace layer_mode_road
