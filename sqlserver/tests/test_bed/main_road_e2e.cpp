// The main job through the SQL Server build's server over the scripted driver: a client
// connects, makes a table of country ids and a layer of the DBMS's geometry type on it
// (the table's row id becomes its clustered key, the layer's column is added), loads the
// countries through buffers in one transaction with their shapes in SQL Server's
// serialisation, reads the countries whose envelopes meet a box in DEFAULT, registers the
// table as versioned (its deletes and adds tables made), makes a version of its own on
// a new edit state, edits a country's shape there by its row id (the shape column comes
// with its layer's reference), reads the box in the version (the edited country) and in
// DEFAULT (unchanged), saves the version's state to the base and reads the base again.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <vyr/client/edit.h>
#include <vyr/client/layers.h>
#include <vyr/client/query.h>
#include <vyr/client/table.h>
#include <vyr/client/version.h>
#include <vyr/reginfo.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

#include "server_e2e_fixture.h"
#include "index_list_script.h"
#include "registered_tables/companion_queries.h"
#include "test_bed/mss_bed_scripts.h"
#include "test_bed/roads_script.h"

namespace {

namespace vc = vyr::client;

class VYR_ON_BED(MainRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(MainRoad)() {
    need({"DB_table_create", "DB_layer_create_tables", "DB_layer_alter_user_table", "DB_stream_execute_insert_table",
          "DB_stream_execute_query", "DB_registered_table_multiversion", "DB_registered_table_save_to_base"});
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

struct Country {
  int32_t id;
  const char* wkt;
};

bool sent_line(const std::vector<std::string>& sent, const std::string& line) {
  return std::find(sent.begin(), sent.end(), line) != sent.end();
}

// The countries whose envelopes meet the box (0 0, 12 12) read in `state` (-2: DEFAULT's)
// through a stream of their own, by id: "<id> <shape's text>" a line.
std::string box_rows(Client& c, KxCoordRef* ref, int64_t state) {
  const double corners[4] = {0, 0, 12, 12};
  return box_query_rows(c, ref, u"COUNTRIES", u"OBJECTID", u"SHAPE", corners, state, false);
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

// The columns of COUNTRIES as registered and as the DBMS describes them; the shape
// column's layer found by its name.
void countries_columns(mssbed::Bed& bed) {
  bed.column_registry("COUNTRIES", {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr},
                                    {"SHAPE", "8", nullptr, nullptr, "65540", "3", "countries"}});
  bed.catalog_columns("COUNTRIES", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}, {"SHAPE", "geometry", "1", "-1", "0", "0", nullptr}});
  bed.odbc.expect(
      "SELECT spatial_column FROM gisdb.vyr.VYR_layers WHERE database_name = ? AND table_name = ? AND owner = ? AND ( "
      "spatial_column = ?)");
  bed.odbc.binds({"GISDB", "COUNTRIES", "EDITOR1", "OBJECTID"});
  bed.odbc.row({"SHAPE"});
}

// A state read by its id: its owner, lineage and parent; open unless `closed`.
void state(mssbed::Bed& bed, const char* id, const char* owner, const char* lineage, const char* parent,
           bool closed = false) {
  bed.odbc.expect(
      "SELECT state_id, owner, creation_time, closing_time, lineage_name, parent_state_id FROM gisdb.vyr.VYR_states "
      "WHERE state_id = ?");
  bed.odbc.binds({id});
  bed.odbc.column("state_id", SQL_BIGINT, 19, 0, false);
  bed.odbc.column("owner", SQL_WVARCHAR, 32, 0, false);
  bed.odbc.column("creation_time", SQL_TYPE_TIMESTAMP, 23, 3, false);
  bed.odbc.column("closing_time", SQL_TYPE_TIMESTAMP, 23, 3, true);
  bed.odbc.column("lineage_name", SQL_BIGINT, 19, 0, false);
  bed.odbc.column("parent_state_id", SQL_BIGINT, 19, 0, false);
  bed.odbc.row({id, owner, "2026-03-04 05:06:07", closed ? "2026-03-04 05:06:08" : nullptr, lineage, parent});
}

// The countries of the main road, in the layer's reference.
const Country kCountries[] = {{1, "POLYGON ((1 1, 5 1, 5 5, 1 5, 1 1))"},
                              {2, "POLYGON ((5 1, 9 1, 9 5, 5 5, 5 1))"},
                              {3, "POLYGON ((20 20, 24 20, 24 24, 20 24, 20 20))"}};
// Country 1's shape as the version edits it.
constexpr const char* kEditedShape = "POLYGON ((1 1, 4 1, 4 4, 1 4, 1 1))";
// The box read in DEFAULT before the save, and in the version (and in DEFAULT after the
// save to base).
constexpr const char* kBoxInDefault =
    "1 POLYGON ((1 1, 5 1, 5 5, 1 5, 1 1))\n"
    "2 POLYGON ((5 1, 9 1, 9 5, 5 5, 5 1))\n";
constexpr const char* kBoxEdited =
    "1 POLYGON ((1 1, 4 1, 4 4, 1 4, 1 1))\n"
    "2 POLYGON ((5 1, 9 1, 9 5, 5 5, 5 1))\n";

// The layer's reference as its row holds it: origin -400 -400, 1,000,000 units.
struct CountriesRef {
  KxCoordRef* ref = nullptr;
  CountriesRef() {
    KxCoordRefCreate(&ref);
    KxCoordRefSetOriginsUnits(ref, -400, -400, 1000000, 0, 1, 0, 1);
    KxCoordRefSetPrecision(ref, 64);
  }
  ~CountriesRef() { KxCoordRefFree(ref); }
};

// The described columns of a read of the countries' ids and shapes.
void described_countries(mssbed::Bed& bed) {
  bed.odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("SHAPE", SQL_VARBINARY, 0, 0, true);
}
// A read of the countries through the primary filter on the box (0 0, 12 12) that finds
// `rows`: the box and their shapes in SQL Server's serialisation under the layer's SRID
// there, 4326, as the shapes were written.
void countries_found(mssbed::Bed& bed, const std::string& sql, const std::vector<Country>& rows) {
  CountriesRef r;
  bed.odbc.expect(sql.c_str());
  bed.odbc.binds({mssbed::Shape(r.ref, "POLYGON ((0 0, 0 12, 12 12, 12 0, 0 0))").geometry_value_srid(4326)});
  described_countries(bed);
  for (const Country& k : rows)
    bed.odbc.row_bytes({std::to_string(k.id), mssbed::Shape(r.ref, k.wkt).geometry_value_srid(4326)});
}

// The rows of COUNTRIES a state sees as the derived table "V__12": columns `base` of the
// business table (written `table`) and `adds` of its adds table, the state's lineage
// (`name`, up to `id`) at each place it stands.
std::string countries_in_state(const std::string& base, const std::string& adds, const std::string& table,
                               const std::string& name, const std::string& id) {
  const std::string lineage = "(SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = " +
                              name + " AND  l.lineage_id <= " + id + ")";
  return "(SELECT /* Wendal NORMAL_FILTER */ " + base + " FROM  " + table +
         " b  LEFT JOIN ( SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM gisdb.editor1.d12 WHERE VYR_STATE_ID = 0 AND "
         "DELETED_AT IN " +
         lineage + " ) d ON b.OBJECTID = d.VYR_DELETES_ROW_ID WHERE d.VYR_STATE_ID IS NULL UNION ALL SELECT " + adds +
         " FROM  gisdb.editor1.a12 a  LEFT JOIN ( SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM gisdb.editor1.d12 WHERE "
         "VYR_STATE_ID > 0 AND DELETED_AT IN " +
         lineage + " ) d ON (a.OBJECTID = d.VYR_DELETES_ROW_ID) AND (a.VYR_STATE_ID = d.VYR_STATE_ID) WHERE a.VYR_STATE_ID IN " +
         lineage + " AND d.VYR_STATE_ID IS NULL ) V__12";
}

// The version demo_edit of editor1 (id 2) on `state`.
void demo_edit(mssbed::Bed& bed, const char* state) {
  bed.odbc.expect(
      "SELECT name, owner, version_id, status, state_id, description, parent_name, parent_owner, parent_version_id, "
      "creation_time FROM gisdb.vyr.VYR_versions WITH (READCOMMITTED) WHERE owner = ? AND name = ?");
  bed.odbc.binds({"EDITOR1", "demo_edit"});
  for (const char* c : {"name", "owner"}) bed.odbc.column(c, SQL_WVARCHAR, 64, 0, false);
  for (const char* c : {"version_id", "status"}) bed.odbc.column(c, SQL_INTEGER, 10, 0, false);
  bed.odbc.column("state_id", SQL_BIGINT, 19, 0, false);
  for (const char* c : {"description", "parent_name", "parent_owner"}) bed.odbc.column(c, SQL_WVARCHAR, 64, 0, true);
  bed.odbc.column("parent_version_id", SQL_INTEGER, 10, 0, true);
  bed.odbc.column("creation_time", SQL_TYPE_TIMESTAMP, 23, 3, false);
  bed.odbc.row({"demo_edit", "EDITOR1", "2", "1", state, nullptr, "DEFAULT", "VYR", "1", "2026-03-04 05:06:07"});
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
  // Registered at the DBMS clock's answer, its first read.
  bed.clock();
  bed.odbc.expect("{ call gisdb.vyr.VYR_registry_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.binds({"12", "GISDB", "COUNTRIES", "editor1", "<null>", "<null>", "0", bed.now_seconds(), "DEFAULTS", "1",
                  "<null>"});
  bed.table_modified("VYR_table_registry");
  // The registration is read once after each change of the registry; later look-ups
  // find it in the shared cache.
  bed.table_stamps();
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
  bed.odbc.binds({"-400", "-400", "1000000", "0", "1", "0", "1",
                  "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\","
                  "0.0],UNIT[\"Degree\",0.0174532925199433]]",
                  "2", "-1", "-1", "-1"});
  bed.odbc.column("srid", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("auth_srid", SQL_INTEGER, 10, 0, true);
  bed.odbc.row({"2", "4326"});
  // Layer 3 as countries_layer reads it back, made at the DBMS's time.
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
  bed.odbc.expect("{ call gisdb.vyr.VYR_column_registry_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.binds({"gisdb", "COUNTRIES", "editor1", "SHAPE", "8", "<null>", "<null>", "countries", "65540", "3"});
  count(bed, "SELECT count(*) FROM gisdb.vyr.VYR_table_registry WHERE database_name = ? AND table_name = ? AND owner = ?",
        "1", {"gisdb", "COUNTRIES", "editor1"});
}

MSS_BED_SCRIPT(MainRoad, CountriesMadeLoadedReadInABoxAndEditedInAVersion, [](mssbed::Bed& bed) {
  countries_layer_made(bed);
  // The load: DEFAULT's state first.
  bed.default_version();
  countries_columns(bed);
  // The rows, each with its id and its shape in the layer's SRID.
  bed.odbc.expect("INSERT INTO [GISDB].[EDITOR1].[COUNTRIES] ([OBJECTID], [SHAPE]) VALUES (?, ?)");
  {
    CountriesRef r;
    for (const Country& k : kCountries)
      bed.odbc.binds({std::to_string(k.id), mssbed::Shape(r.ref, k.wkt).geometry_value_srid(4326)});
  }
  // The stream's close: the countries lie inside the layer's extent, which stays.
  bed.table_modified("VYR_layers");
  // The box in DEFAULT: its state 0, the admin's, read by EDITOR1 through DEFAULT.
  state(bed, "0", "vyr", "0", "0", true);
  bed.all_versions("0");
  bed.table_stamps();
  // The query's set-up, then its description from the registered columns (the describe
  // cache, the registration from the shared cache): the statement waits for the execution.
  // The execution: the native filter on the box (without a spatial index it tests
  // intersection), the rows it finds.
  countries_found(bed, "select  OBJECTID,  SHAPE  from  COUNTRIES  WHERE  COUNTRIES.SHAPE.Filter (?) =  1",
                  {kCountries[0], kCountries[1]});
  // The countries registered as versioned: the table locked exclusively while its
  // companions are made.
  bed.odbc.expect("SELECT vyr_id, registration_id, lock_type FROM gisdb.vyr.VYR_table_locks WHERE registration_id = 12");
  bed.odbc.column("vyr_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("registration_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("lock_type", SQL_VARCHAR, 1, 0, false);
  bed.odbc.expect("{ ? = call gisdb.vyr.VYR_table_lock_def_insert (?,?,?) }");
  bed.odbc.binds({"<out>", "41", "12", "E"});
  bed.odbc.output(1, "0");
  count(bed, "select OBJECTPROPERTY(OBJECT_ID(?),'TableHasIdentity')", "0", {"gisdb.editor1.COUNTRIES"});
  // The table's grants, which its adds and deletes tables take: the administrator's SELECT.
  bed.odbc.expect(
      "SELECT GRANTEE, PRIVILEGE_TYPE,  case when IS_GRANTABLE = 'NO' then 0 else 1 end FROM  "
      "INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE TABLE_SCHEMA = ? AND  TABLE_NAME = ? ORDER BY GRANTEE");
  bed.odbc.binds({"editor1", "COUNTRIES"});
  bed.odbc.column("GRANTEE", SQL_WVARCHAR, 128, 0, false);
  bed.odbc.column("PRIVILEGE_TYPE", SQL_WVARCHAR, 10, 0, false);
  bed.odbc.column("grantable", SQL_INTEGER, 10, 0, false);
  bed.odbc.row({"vyr", "SELECT", "0"});
  bed.odbc.expect(
      "CREATE TABLE [D12] ( [VYR_STATE_ID] BIGINT NOT NULL,  [VYR_DELETES_ROW_ID] INTEGER NOT NULL,  [DELETED_AT] BIGINT "
      "NOT NULL) ");
  bed.odbc.expect("alter table d12 ADD CONSTRAINT d12_pk PRIMARY KEY   CLUSTERED (VYR_STATE_ID, VYR_DELETES_ROW_ID, DELETED_AT) WITH FILLFACTOR = 75");
  bed.odbc.expect("CREATE INDEX d12_idx2 on d12 (DELETED_AT)  WITH FILLFACTOR = 75");
  bed.odbc.expect("GRANT SELECT,DELETE,UPDATE,INSERT ON editor1.d12 TO [vyr]");
  // The adds table takes the business table's columns as the catalogue describes them.
  bed.odbc.expect(msstest::kColumns);
  bed.odbc.binds({"gisdb", "editor1", "COUNTRIES"});
  bed.odbc.row({"OBJECTID", "int", "NO", nullptr, "10", "0", nullptr, nullptr, nullptr});
  bed.odbc.row({"SHAPE", "geometry", "YES", "-1", nullptr, nullptr, nullptr, nullptr, nullptr});
  bed.odbc.expect("CREATE TABLE a12 ([OBJECTID] int NOT NULL,[SHAPE] geometry NULL,VYR_STATE_ID BIGINT NOT NULL, CONSTRAINT a12_rowid_ix1 PRIMARY KEY  CLUSTERED (OBJECTID, VYR_STATE_ID) WITH FILLFACTOR = 75 )");
  bed.odbc.expect("CREATE INDEX a12_state_ix2 ON a12 (VYR_STATE_ID)   WITH FILLFACTOR = 75 ");
  bed.odbc.expect("GRANT SELECT,DELETE,UPDATE,INSERT ON a12 TO [vyr]");
  // The business table's indexes, copied where the adds table needs them: its key only.
  msstest::expect_index_list(bed.odbc, "[GISDB].[EDITOR1].[COUNTRIES]");
  bed.odbc.row({"R12_pk", "OBJECTID", "1", "0", "1"});
  // No spatial index to copy.
  bed.odbc.expect("SELECT SI.name, SC.name, SI.tessellation_scheme,   ST.bounding_box_xmin,ST.bounding_box_ymin,ST.bounding_box_xmax,ST.bounding_box_ymax,   ST.level_1_grid_desc,ST.level_2_grid_desc,ST.level_3_grid_desc,ST.level_4_grid_desc,   ST.cells_per_object,SI.allow_page_locks,   SI.fill_factor, SI.is_padded, SI.allow_row_locks,DS.name FROM sys.spatial_indexes SI INNER JOIN sys.spatial_index_tessellations ST   ON SI.object_id = ST.object_id AND SI.index_id = ST.index_id   INNER JOIN sys.index_columns IC ON SI.index_id = IC.index_id   AND SI.object_id = IC.object_id   INNER JOIN sys.columns SC ON IC.object_id = SC.object_id   AND IC.column_id = SC.column_id   INNER JOIN sys.data_spaces DS    ON DS.data_space_id = SI.data_space_id WHERE SI.object_id = OBJECT_ID(N'gisdb.editor1.COUNTRIES') ");
  for (const char* c : {"index", "column", "scheme"}) bed.odbc.column(c, SQL_WVARCHAR, 128, 0, true);
  for (const char* c : {"xmin", "ymin", "xmax", "ymax"}) bed.odbc.column(c, SQL_DOUBLE, 15, 0, true);
  for (const char* c : {"level1", "level2", "level3", "level4"}) bed.odbc.column(c, SQL_WVARCHAR, 8, 0, true);
  for (const char* c : {"cells", "page_locks", "fill_factor", "padded", "row_locks"})
    bed.odbc.column(c, SQL_INTEGER, 10, 0, true);
  bed.odbc.column("data_space", SQL_WVARCHAR, 128, 0, true);
  msstest::expect_index_list(bed.odbc, "[GISDB].[EDITOR1].[COUNTRIES]");
  bed.odbc.row({"R12_pk", "OBJECTID", "1", "0", "1"});
  // No check constraints.
  bed.odbc.expect(msstest::kChecks);
  bed.odbc.binds({"gisdb", "EDITOR1", "COUNTRIES"});
  bed.odbc.column("name", SQL_WVARCHAR, 128, 0, true);
  bed.odbc.column("clause", SQL_WVARCHAR, 128, 0, true);
  // The business table had no spatial index: it gets one, and the adds table its own.
  bed.odbc.expect(
      "CREATE SPATIAL INDEX S3_idx ON [EDITOR1].[COUNTRIES] ([SHAPE]) USING GEOMETRY_AUTO_GRID WITH  (BOUNDING_BOX = "
      "(-180.000000,-90.000000,180.000000,90.000000), CELLS_PER_OBJECT = 16)");
  bed.odbc.expect(
      "CREATE SPATIAL INDEX SA3_idx ON [editor1].[a12] ([SHAPE]) USING GEOMETRY_AUTO_GRID WITH   (BOUNDING_BOX = "
      "(-180.000000,-90.000000,180.000000,90.000000), CELLS_PER_OBJECT = 16)");
  // The grants again, for the administrator's on the table.
  bed.odbc.expect(msstest::kPrivileges);
  bed.odbc.binds({"editor1", "COUNTRIES"});
  bed.odbc.column("GRANTEE", SQL_WVARCHAR, 128, 0, false);
  bed.odbc.column("PRIVILEGE_TYPE", SQL_WVARCHAR, 10, 0, false);
  bed.odbc.column("grantable", SQL_INTEGER, 10, 0, false);
  bed.odbc.row({"vyr", "SELECT", "0"});
  bed.odbc.expect("GRANT SELECT ON a12 TO [vyr]");
  bed.odbc.expect("GRANT SELECT ON d12 TO [vyr]");
  bed.odbc.expect("GRANT SELECT,DELETE,UPDATE,INSERT ON editor1.COUNTRIES TO [vyr]");
  bed.odbc.expect("GRANT EXECUTE ON editor1.i12_get_ids TO [vyr]");
  bed.odbc.expect("GRANT EXECUTE ON editor1.i12_return_ids TO [vyr]");
  // The registration versioned.
  bed.odbc.expect("{ call gisdb.vyr.VYR_registry_def_update (?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.binds({"OBJECTID", "<null>", "15", "DEFAULTS", "1", "12", "<null>"});
  bed.table_modified("VYR_table_registry");
  // The table's exclusive lock goes.
  bed.odbc.expect("{ ? = call gisdb.vyr.VYR_table_lock_def_delete (?,?) }");
  bed.odbc.binds({"<out>", "41", "12"});
  bed.odbc.output(1, "0");
  bed.table_stamps();
  countries(bed, "15", "OBJECTID");
  bed.column_registry("COUNTRIES", {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr},
                                    {"SHAPE", "8", nullptr, nullptr, "65540", "3", "countries"}});
  bed.catalog_columns("COUNTRIES", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}, {"SHAPE", "geometry", "1", "-1", "0", "0", nullptr}});
  bed.odbc.expect(
      "SELECT spatial_column FROM gisdb.vyr.VYR_layers WHERE database_name = ? AND table_name = ? AND owner = ? AND ( "
      "spatial_column = ?)");
  bed.odbc.binds({"GISDB", "COUNTRIES", "EDITOR1", "OBJECTID"});
  bed.odbc.row({"SHAPE"});
  // The version made from DEFAULT.
  bed.default_version();
  bed.odbc.expect("{? = call gisdb.vyr.VYR_state_lock_def_insert (?,?,?,?)}");
  bed.odbc.binds({"<out>", "41", "0", "Y", "S"});
  bed.odbc.output(1, "0");
  bed.new_object_id(mssbed::Bed::kVersionIds, 2);
  // Version 2, public (1), on state 0 under DEFAULT of vyr; its creation time the
  // procedure's own.
  bed.odbc.expect("{ ? = call gisdb.vyr.VYR_versions_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.binds({"<out>", "demo_edit", "editor1", "2", "1", "0", "<null>", "DEFAULT", "vyr", "1",
                  "1970-01-01 00:00:00.0", "1"});
  bed.odbc.output(1, "0");
  bed.odbc.output(2, "demo_edit");
  demo_edit(bed, "0");
  bed.odbc.expect("{? = call gisdb.vyr.VYR_state_lock_def_delete (?,?,?,?)}");
  bed.odbc.binds({"<out>", "41", "0", "Y", "0"});
  bed.odbc.output(1, "0");
  // The new edit state under state 0, locked by the connection.
  bed.odbc.expect("{? = call gisdb.vyr.VYR_state_lock_def_insert (?,?,?,?)}");
  bed.odbc.binds({"<out>", "41", "0", "Y", "S"});
  bed.odbc.output(1, "0");
  bed.new_object_id(mssbed::Bed::kStateIds, 5);
  bed.odbc.expect("{ call gisdb.vyr.VYR_state_new_edit (?, ?, ?, ?, ?, ?) }");
  bed.odbc.binds({"5", "editor1", "0", "0", "41", "<out>"});
  bed.odbc.output(4, "5");
  bed.odbc.output(6, "2026-03-04 05:06:08");
  bed.odbc.expect("{? = call gisdb.vyr.VYR_state_lock_def_delete (?,?,?,?)}");
  bed.odbc.binds({"<out>", "41", "0", "Y", "0"});
  bed.odbc.output(1, "0");
  // The version moved onto state 5.
  demo_edit(bed, "0");
  bed.odbc.expect("{ call gisdb.vyr.VYR_versions_def_change_state (?, ?, ?, ?) }");
  bed.odbc.binds({"5", "demo_edit", "EDITOR1", "0"});
  bed.odbc.row_count(1);
  // The edit set up on state 5's stream: the table's columns, the shape column's layer
  // (the registration from the shared cache).
  countries_columns(bed);
  // The edit of country 1 in state 5 (the registration from the shared cache).
  // Its row read in the state by its id, the state's lineage bound.
  bed.odbc.expect(("SELECT [OBJECTID],[VYR_STATE_ID] FROM " +
                   countries_in_state("b.OBJECTID,0 VYR_STATE_ID", "a.OBJECTID,a.VYR_STATE_ID",
                                      "gisdb.editor1.COUNTRIES", "?", "?") +
                   " WHERE [OBJECTID] = ?")
                      .c_str());
  bed.odbc.binds({"5", "5", "5", "5", "5", "5", "1"});
  bed.odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  bed.odbc.row({"1", "0"});
  bed.odbc.expect(
      "INSERT INTO [gisdb].[editor1].[a12] ([OBJECTID],[SHAPE],VYR_STATE_ID) SELECT [OBJECTID],?,? FROM "
      "[gisdb].[editor1].[COUNTRIES] WHERE [OBJECTID] = ?");
  {
    CountriesRef r;
    bed.odbc.binds({mssbed::Shape(r.ref, kEditedShape).geometry_value_srid(4326), "5", "1"});
  }
  bed.odbc.row_count(1);
  bed.odbc.expect("INSERT INTO [gisdb].[editor1].[d12] (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)");
  bed.odbc.binds({"1", "0", "5"});
  bed.odbc.expect("{ call gisdb.vyr.VYR_mvmodified_table_insert (?, ?) }");
  bed.odbc.binds({"12", "5"});
  bed.table_modified("VYR_layers");
  // The box in the version: state 5's rows.
  bed.table_stamps();
  // The query reads the table through state 5's rows (its lineage 5: states 0 and 5),
  // the primary filter on their shapes: country 1 as the state's adds hold it.
  countries_found(bed,
                  "select  OBJECTID,  SHAPE  from  " +
                      countries_in_state("b.OBJECTID,b.SHAPE", "a.OBJECTID,a.SHAPE", "COUNTRIES", "5", "5") +
                      "  WHERE  V__12.SHAPE.Filter (?) =  1",
                  {{1, kEditedShape}, kCountries[1]});
  // The box in DEFAULT again: state 0's rows (lineage 0), the countries as loaded.
  countries_found(bed,
                  "select  OBJECTID,  SHAPE  from  " +
                      countries_in_state("b.OBJECTID,b.SHAPE", "a.OBJECTID,a.SHAPE", "COUNTRIES", "0", "0") +
                      "  WHERE  V__12.SHAPE.Filter (?) =  1",
                  {kCountries[0], kCountries[1]});
  // The save to base: the tables modified on the state's lineage, among the registrations.
  count(bed, "select count(*) from gisdb.vyr.VYR_table_registry", "1");
  bed.odbc.expect(
      "SELECT r.registration_id, r.database_name, r.table_name, r.owner, r.rowid_column, r.description, "
      "r.object_flags, r.registration_date, r.config_keyword, r.minimum_id, r.imv_view_name FROM "
      "gisdb.vyr.VYR_table_registry r WHERE r.registration_id IN (SELECT m.registration_id FROM "
      "gisdb.vyr.VYR_mvtables_modified m WHERE m.state_id IN (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l "
      "WHERE l.lineage_name = ? AND l.lineage_id >= ? AND l.lineage_id < ?)) ORDER BY r.registration_id");
  bed.odbc.binds({"5", "0", "6"});
  msstest::registry_columns(bed.odbc, true);
  bed.odbc.row({"12", "gisdb", "COUNTRIES", "editor1", "OBJECTID", nullptr, "15", "1700000000", "DEFAULTS", "1", nullptr});
  // The marks' clearing asked first with no state to clear: a refusal would move no row.
  bed.odbc.expect("{ call gisdb.vyr.VYR_mvmodified_table_del_base_save (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.binds({"0", "5", "12", "-1", "-1", "-1", "-1", "-1", "-1", "-1"});
  // The save of COUNTRIES (its registration from the shared cache).
  // The other versions' states off the saved lineage: none (DEFAULT's state 0 is on it).
  bed.odbc.expect(
      "SELECT DISTINCT s.state_id,s.lineage_name FROM gisdb.vyr.VYR_states s, gisdb.vyr.VYR_versions v WHERE "
      "s.state_id = v.state_id AND s.state_id NOT IN (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE "
      "l.lineage_name = ? AND l.lineage_id <= ?) ORDER BY 1");
  bed.odbc.binds({"5", "5"});
  bed.odbc.column("state_id", SQL_BIGINT, 19, 0, false);
  bed.odbc.column("lineage_name", SQL_BIGINT, 19, 0, false);
  // The base rows the lineage deleted go: none (country 1's deletion has its new version in the adds).
  bed.odbc.expect(
      "DELETE FROM [gisdb].[editor1].[COUNTRIES] WHERE [OBJECTID] IN (SELECT /* Wendal DIFF_DELETE */ "
      "b.OBJECTID FROM gisdb.editor1.COUNTRIES b WHERE EXISTS (SELECT * FROM  (SELECT DISTINCT "
      "VYR_DELETES_ROW_ID,DELETED_AT,VYR_STATE_ID  FROM gisdb.editor1.d12 WHERE DELETED_AT IN (SELECT "
      "l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ? AND "
      "l.lineage_id > 0)) dsec LEFT JOIN (SELECT a2.OBJECTID,a2.VYR_STATE_ID FROM (SELECT l.lineage_id "
      "FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ? AND l.lineage_id "
      "> 0) SL  INNER JOIN gisdb.editor1.a12 a2  ON SL.lineage_id = a2.VYR_STATE_ID) asec ON "
      "dsec.VYR_DELETES_ROW_ID = asec.OBJECTID AND dsec.DELETED_AT <= asec.VYR_STATE_ID WHERE "
      "asec.VYR_STATE_ID IS NULL  AND dsec.VYR_STATE_ID = 0  AND b.OBJECTID = dsec.VYR_DELETES_ROW_ID)  "
      "UNION ALL SELECT a.OBJECTID FROM gisdb.editor1.a12 a WHERE EXISTS (SELECT * FROM (SELECT DISTINCT "
      "VYR_DELETES_ROW_ID,DELETED_AT,VYR_STATE_ID  FROM gisdb.editor1.d12 WHERE DELETED_AT IN (SELECT "
      "l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ? AND "
      "l.lineage_id > 0)) dsec LEFT JOIN (SELECT OBJECTID,VYR_STATE_ID FROM gisdb.editor1.a12 WHERE "
      "VYR_STATE_ID IN (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? "
      "AND l.lineage_id <= ? AND l.lineage_id > 0)) asec ON dsec.VYR_DELETES_ROW_ID = asec.OBJECTID AND "
      "dsec.DELETED_AT <= asec.VYR_STATE_ID WHERE asec.VYR_STATE_ID IS NULL  AND a.OBJECTID = "
      "dsec.VYR_DELETES_ROW_ID  AND a.VYR_STATE_ID = dsec.VYR_STATE_ID)  AND (a.OBJECTID IN (SELECT "
      "OBJECTID FROM gisdb.editor1.COUNTRIES) OR a.OBJECTID IN (SELECT a3.OBJECTID FROM gisdb.editor1.a12 "
      "a3 WHERE a3.VYR_STATE_ID IN (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE "
      "l.lineage_name = ? AND l.lineage_id <= ?) AND a3.VYR_STATE_ID NOT IN (SELECT l.lineage_id FROM "
      "gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ? AND l.lineage_id > "
      "0))) )  AND [OBJECTID] IN (SELECT d0.VYR_DELETES_ROW_ID FROM [gisdb].[editor1].[d12] d0 WHERE d0.VYR_STATE_ID = 0 "
      "AND d0.DELETED_AT IN (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?) AND NOT EXISTS "
      "(SELECT * FROM [gisdb].[editor1].[d12] p WHERE p.VYR_STATE_ID = -1 AND p.VYR_DELETES_ROW_ID = d0.VYR_DELETES_ROW_ID AND "
      "p.DELETED_AT = d0.DELETED_AT AND NOT EXISTS (SELECT * FROM [gisdb].[editor1].[a12] a WHERE a.[OBJECTID] = "
      "p.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = p.DELETED_AT)))");
  bed.odbc.binds(std::vector<std::string>(14, "5"));
  bed.odbc.row_count(0);
  // The rows the lineage added go in: none.
  bed.odbc.expect(
      "INSERT INTO [gisdb].[editor1].[COUNTRIES]  SELECT i.[OBJECTID],i.[SHAPE] FROM (SELECT /* Wendal VERSION "
      "INSERT */ a.OBJECTID,a.SHAPE,a.VYR_STATE_ID FROM (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE "
      "l.lineage_name = ? AND l.lineage_id <= ? AND l.lineage_id > 0) SL INNER JOIN  gisdb.editor1.a12 "
      "asec  ON SL.lineage_id = asec.VYR_STATE_ID INNER JOIN gisdb.editor1.a12 a ON a.OBJECTID = "
      "asec.OBJECTID LEFT JOIN ( SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM gisdb.editor1.d12 WHERE "
      "DELETED_AT IN (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND "
      "l.lineage_id <= ?) )  d ON (a.OBJECTID = d.VYR_DELETES_ROW_ID) AND (a.VYR_STATE_ID = "
      "d.VYR_STATE_ID) WHERE a.VYR_STATE_ID IN (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l "
      "WHERE l.lineage_name = ? AND l.lineage_id <= ?) AND d.VYR_STATE_ID IS NULL AND  NOT EXISTS (SELECT "
      "* FROM ( SELECT VYR_DELETES_ROW_ID, DELETED_AT FROM gisdb.editor1.d12 WHERE DELETED_AT IN (SELECT "
      "l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?) )  "
      "dsec WHERE asec.OBJECTID = dsec.VYR_DELETES_ROW_ID AND asec.VYR_STATE_ID >= dsec.DELETED_AT) ) i WHERE "
      "NOT EXISTS (SELECT * FROM [gisdb].[editor1].[d12] p WHERE p.VYR_STATE_ID = -1 AND p.VYR_DELETES_ROW_ID = "
      "i.[OBJECTID] AND p.DELETED_AT = i.VYR_STATE_ID)");
  bed.odbc.binds(std::vector<std::string>(8, "5"));
  bed.odbc.row_count(0);
  // The rows the lineage updated take their new values: country 1's shape.
  bed.odbc.expect(
      "UPDATE B SET [SHAPE] = V__12.[SHAPE] FROM [gisdb].[editor1].[COUNTRIES] B INNER JOIN (SELECT /* "
      "Wendal DIFF_UPDATE */ a.OBJECTID,a.SHAPE,a.VYR_STATE_ID FROM  (SELECT l.lineage_id FROM "
      "gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ? AND l.lineage_id > 0) "
      "SL  INNER JOIN gisdb.editor1.a12 a  ON SL.lineage_id = a.VYR_STATE_ID INNER JOIN ( SELECT DISTINCT "
      "VYR_DELETES_ROW_ID FROM gisdb.editor1.d12 WHERE  VYR_STATE_ID NOT IN (SELECT l.lineage_id FROM "
      "gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ? AND l.lineage_id > 0) "
      "AND DELETED_AT IN (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? "
      "AND l.lineage_id <= ? AND l.lineage_id > 0) )  d ON a.OBJECTID = d.VYR_DELETES_ROW_ID  WHERE NOT "
      "EXISTS (SELECT * FROM ( SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM gisdb.editor1.d12 WHERE "
      "DELETED_AT IN (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND "
      "l.lineage_id <= ? AND l.lineage_id > 0) )  dsec WHERE a.OBJECTID = dsec.VYR_DELETES_ROW_ID  AND "
      "a.VYR_STATE_ID = dsec.VYR_STATE_ID) ) V__12 ON V__12.[OBJECTID] = B.[OBJECTID] AND "
      "NOT EXISTS (SELECT * FROM [gisdb].[editor1].[d12] p WHERE p.VYR_STATE_ID = -1 AND p.VYR_DELETES_ROW_ID = "
      "V__12.[OBJECTID] AND p.DELETED_AT = V__12.VYR_STATE_ID)");
  bed.odbc.binds(std::vector<std::string>(8, "5"));
  bed.odbc.row_count(1);
  // Updated rows whose business row is gone come back: none.
  bed.odbc.expect(
      "INSERT INTO [gisdb].[editor1].[COUNTRIES]  SELECT u.[OBJECTID],u.[SHAPE] FROM (SELECT /* Wendal "
      "DIFF_UPDATE */ a.OBJECTID,a.SHAPE,a.VYR_STATE_ID FROM  (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE "
      "l.lineage_name = ? AND l.lineage_id <= ? AND l.lineage_id > 0) SL  INNER JOIN gisdb.editor1.a12 a  "
      "ON SL.lineage_id = a.VYR_STATE_ID INNER JOIN ( SELECT DISTINCT VYR_DELETES_ROW_ID FROM "
      "gisdb.editor1.d12 WHERE  VYR_STATE_ID NOT IN (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages "
      "l WHERE l.lineage_name = ? AND l.lineage_id <= ? AND l.lineage_id > 0) AND DELETED_AT IN (SELECT "
      "l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ? AND "
      "l.lineage_id > 0) )  d ON a.OBJECTID = d.VYR_DELETES_ROW_ID  WHERE NOT EXISTS (SELECT * FROM ( "
      "SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM gisdb.editor1.d12 WHERE DELETED_AT IN (SELECT "
      "l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ? AND "
      "l.lineage_id > 0) )  dsec WHERE a.OBJECTID = dsec.VYR_DELETES_ROW_ID  AND a.VYR_STATE_ID = "
      "dsec.VYR_STATE_ID) ) u WHERE "
      "NOT EXISTS (SELECT * FROM [gisdb].[editor1].[d12] p WHERE p.VYR_STATE_ID = -1 AND p.VYR_DELETES_ROW_ID = "
      "u.[OBJECTID] AND p.DELETED_AT = u.VYR_STATE_ID) AND u.[OBJECTID] NOT IN (SELECT [OBJECTID] FROM "
      "[gisdb].[editor1].[COUNTRIES])");
  bed.odbc.binds(std::vector<std::string>(8, "5"));
  bed.odbc.row_count(0);
  // Versions off the lineage that modified the table, to repair: none.
  bed.odbc.expect(
      "SELECT s.state_id,s.lineage_name FROM gisdb.vyr.VYR_states s, gisdb.vyr.VYR_versions v, "
      "gisdb.vyr.VYR_mvtables_modified m WHERE s.state_id = v.state_id AND s.state_id = m.state_id AND "
      "m.registration_id = ? AND s.state_id NOT IN (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages "
      "l WHERE l.lineage_name = ? AND l.lineage_id <= ?)");
  bed.odbc.binds({"12", "5", "5"});
  bed.odbc.column("state_id", SQL_BIGINT, 19, 0, false);
  bed.odbc.column("lineage_name", SQL_BIGINT, 19, 0, false);
  // The lineage's delta rows go: its adds row,
  bed.odbc.expect(
      "DELETE FROM [gisdb].[editor1].[a12] WHERE VYR_STATE_ID IN (SELECT l.lineage_id FROM "
      "gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?)");
  bed.odbc.binds({"5", "5"});
  bed.odbc.row_count(1);
  // and its deletes row.
  bed.odbc.expect(
      "DELETE FROM [gisdb].[editor1].[d12] WHERE DELETED_AT IN (SELECT l.lineage_id FROM "
      "gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?)");
  bed.odbc.binds({"5", "5"});
  bed.odbc.row_count(1);
  // The table's rows committed, its marks on the lineage cleared.
  bed.odbc.expect(
      "{ call gisdb.vyr.VYR_mvmodified_table_del_base_save (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.binds({"5", "5", "12", "-1", "-1", "-1", "-1", "-1", "-1", "-1"});
  // The box in DEFAULT after the save: the business table holds the edited country.
  // (its registration from the shared cache)
  countries_found(bed,
                  "select  OBJECTID,  SHAPE  from  " +
                      countries_in_state("b.OBJECTID,b.SHAPE", "a.OBJECTID,a.SHAPE", "COUNTRIES", "0", "0") +
                      "  WHERE  V__12.SHAPE.Filter (?) =  1",
                  {{1, kEditedShape}, kCountries[1]});
  bed.close_connection();
});

// The table COUNTRIES of row ids made and the layer COUNTRIES.SHAPE of areas in the
// geographic system 4326 (origin -400 -400 at 1,000,000 units, 64-bit coordinates) made on
// it; *out is the layer's reference (its text in `text`), freed by the caller.
void make_countries_layer(Client& c, KxCoordRef** out, std::vector<char>* text) {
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
  ASSERT_EQ(0, KxCoordRefSetPrecision(ref, 64));
  QO_LAYER layer{};
  layer.minx = -180, layer.miny = -90, layer.maxx = 180, layer.maxy = 90;
  copy_w(layer.description, QO_LAYER_DESC_LEN, u"countries");
  copy_w(layer.owner, QO_LAYER_NAME_LEN, u"EDITOR1");
  copy_w(layer.table_name, QO_LAYER_TABLE_LEN, u"COUNTRIES");
  copy_w(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  layer.eflags = QO_STORAGE_GEOMETRY_TYPE | KX_TYPE_AREA_FLAG | KX_TYPE_MULTIPART_FLAG | KX_TYPE_NIL_FLAG |
                 0x80;  // 64-bit system coordinates, as the reference says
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

TEST_F(VYR_ON_BED(MainRoad), CountriesMadeLoadedReadInABoxAndEditedInAVersion) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());

  KxCoordRef* ref = nullptr;
  struct RefFreed {
    KxCoordRef*& r;
    ~RefFreed() { KxCoordRefFree(r); }
  } ref_freed{ref};
  std::vector<char> text;
  ASSERT_NO_FATAL_FAILURE(make_countries_layer(c, &ref, &text));

  // The countries loaded through buffers in one user transaction.
  const std::vector<Country> countries(std::begin(kCountries), std::end(kCountries));
  std::vector<std::unique_ptr<mssbed::Shape>> shapes;
  for (const Country& k : countries) shapes.push_back(std::make_unique<mssbed::Shape>(ref, k.wkt));
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"COUNTRIES", {u"OBJECTID", u"SHAPE"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(2u, cols.defs.size());
  ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
  std::vector<vc::EditRow> rows;
  for (size_t i = 0; i < countries.size(); ++i)
    rows.push_back({vc::EditValue::of(int64_t(countries[i].id)), vc::EditValue::of_bytes(shapes[i]->transfer_form())});
  ASSERT_EQ(0, vc::stream_flush(c, stream, true, cols.defs, rows)) << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
  {
    const std::vector<std::string> sent = mssbed::bound_values();
    for (size_t i = 0; i < countries.size(); ++i)
      EXPECT_TRUE(sent_line(sent, "1=" + std::to_string(countries[i].id) + ";2=" + shapes[i]->geometry_value_srid(4326) + ";"))
          << "country " << countries[i].id << " with its shape in SQL Server's serialisation";
  }

  // The box (0 0, 12 12) in DEFAULT: countries 1 and 2.
  EXPECT_EQ(kBoxInDefault, box_rows(c, ref, -2));

  // The countries registered as versioned.
  DB_REGINFO reg{};
  ASSERT_EQ(0, c.registration_get_by_name(u"COUNTRIES", &reg));
  reg.object_flags |= DB_REG_MULTIVERSION;
  ASSERT_EQ(0, c.registration_alter(reg)) << extended(c);

  // A version of its own on a new edit state.
  DB_VERSION_INFO v{}, version{};
  std::memcpy(v.tag, "VeR", 4);
  copy_w(v.name, DB_VERSION_NAME_LEN, u"demo_edit");
  copy_w(v.parent_name, DB_VERSION_NAME_LEN, u"DEFAULT");
  copy_w(v.parent_owner, DB_VERSION_OWNER_LEN, u"vyr");
  v.status = 1;
  ASSERT_EQ(0, vc::version_create(c, v, 1, &version)) << extended(c);
  DB_STATE_INFO st{};
  ASSERT_EQ(0, vc::state_new_edit(c, version.state_id, &st)) << extended(c);
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
  ASSERT_EQ(0, vc::version_change_state(c, version, st.state_id)) << extended(c);
  const int64_t edit_state = st.state_id;
  EXPECT_EQ(5, edit_state) << "the state's id from the object-id generator";
  vc::state_free(&st);

  // Country 1 to be edited in the version by its row id: the stream of state 5 takes the
  // shape column with its layer's reference, the row-id column last.
  {
    int32_t edit[5] = {};
    ASSERT_EQ(0, c.stream_create(edit));
    ASSERT_EQ(0, vc::stream_query_state(c, edit[0], edit_state, 0, 0)) << stream_error(c, edit[0]);
    vc::EditColumns by_id;
    ASSERT_EQ(0, vc::stream_set_row_by_id(c, edit[0], u"COUNTRIES", {u"SHAPE"}, &by_id)) << stream_error(c, edit[0]);
    ASSERT_EQ(2u, by_id.defs.size()) << "the row-id column travels last";
    EXPECT_EQ(DB_CT_SHAPE, by_id.defs[0].type);
    EXPECT_EQ(1u, by_id.shape_flags.size()) << "the shape column's layer comes with it";
    mssbed::Shape edited(ref, kEditedShape);
    EXPECT_EQ(0, vc::stream_update_row(c, edit[0], by_id.defs,
                                       {vc::EditValue::of_bytes(edited.transfer_form()), vc::EditValue::of(int64_t(1))}))
        << stream_error(c, edit[0]);
    const std::vector<std::string> sent = mssbed::bound_values();
    EXPECT_TRUE(sent_line(sent, "1=" + edited.geometry_value_srid(4326) + ";2=5;3=1;"))
        << "the base row copied into state 5 with its new shape: " << ::testing::PrintToString(sent);
    EXPECT_TRUE(sent_line(sent, "1=1;2=0;3=5;")) << "the base version deleted at state 5";
    EXPECT_TRUE(sent_line(sent, "1=12;2=5;")) << "the table marked modified in state 5";
    c.call(SVR_REQ_STREAM_CLOSE, {edit[0], 1});
    c.call(SVR_REQ_STREAM_FREE, {edit[0]});
  }
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));

  // The version sees the edited country, DEFAULT the one it had.
  EXPECT_EQ(kBoxEdited, box_rows(c, ref, edit_state));
  EXPECT_EQ(kBoxInDefault, box_rows(c, ref, -2));

  // The version's state saved to the base, its table committed on its own.
  const int commits = mssbed::running_driver()->counts().commits;
  ASSERT_EQ(0, vc::state_save_to_base(c, edit_state, 1)) << extended(c);
  EXPECT_LT(commits, mssbed::running_driver()->counts().commits) << "the table's save committed on its own";
  {
    const std::vector<std::string> sent = mssbed::bound_values();
    EXPECT_TRUE(sent_line(sent, "1=5;2=0;3=6;")) << "the tables modified in lineage 5 up to state 5: "
                                                 << ::testing::PrintToString(sent);
    EXPECT_TRUE(sent_line(sent, "1=12;2=5;3=5;")) << "the repair's versions off the lineage, by registration";
    EXPECT_TRUE(sent_line(sent, "1=5;2=5;")) << "the lineage's delta rows removed";
  }

  // The base afterwards: DEFAULT (state 0, on the saved lineage) reads the edited country.
  EXPECT_EQ(kBoxEdited, box_rows(c, ref, -2));

  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
