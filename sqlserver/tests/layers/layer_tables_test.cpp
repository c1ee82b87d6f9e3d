// The storage tables of a binary layer over the scripted driver: the whole DDL of f<n> and
// s<n> with their keys, the business table's grants copied to both, no keys for a layer
// created for loading, a failed s<n> index dropping both tables again, and native layers
// on tables without a registration making nothing; the grid index's key and index made
// again after a rebuild.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../raster/raster_script.h"
#include "layers/mss_layer_objects.h"
#include "layers/mss_layers.h"
#include "vyr/backend/layers.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/reginfo.h"
#include "vyr/server_config.h"

namespace {

using msstest::Scripted;

using MssLayerTables = Scripted;

const std::string kFeatureCreate =
    "CREATE TABLE gisdb.EDITOR1.f7 (fid INTEGER NOT NULL, numofpts INTEGER NOT NULL, entity SMALLINT NOT NULL, "
    "eminx DOUBLE PRECISION NOT NULL, eminy DOUBLE PRECISION NOT NULL, emaxx DOUBLE PRECISION NOT NULL, "
    "emaxy DOUBLE PRECISION NOT NULL, eminz DOUBLE PRECISION NULL, emaxz DOUBLE PRECISION NULL, "
    "min_measure DOUBLE PRECISION NULL, max_measure DOUBLE PRECISION NULL, area DOUBLE PRECISION NOT NULL, "
    "len DOUBLE PRECISION NOT NULL, points VARBINARY(MAX))";
const std::string kSpixCreate =
    "CREATE TABLE gisdb.EDITOR1.s7 (sp_fid INTEGER NOT NULL,gx INTEGER NOT NULL,gy INTEGER NOT NULL,     "
    "eminx INTEGER NOT NULL,eminy INTEGER NOT NULL,emaxx INTEGER NOT NULL,emaxy INTEGER NOT NULL)";
const std::string kFeatureKeys[] = {
    "ALTER TABLE gisdb.EDITOR1.f7 ADD CONSTRAINT f7_pk                       PRIMARY KEY NONCLUSTERED (fid) ",
    "CREATE INDEX f7_area_ix2 ON gisdb.EDITOR1.f7 (area)",
    "CREATE INDEX f7_len_ix3 ON gisdb.EDITOR1.f7 (len)",
};
const std::string kSpixKeys[] = {
    "ALTER TABLE gisdb.EDITOR1.s7 ADD CONSTRAINT s7_pk                  PRIMARY KEY NONCLUSTERED "
    "(gx,gy,eminx,eminy,emaxx,emaxy,sp_fid) ",
    "CREATE INDEX s7_ix2 on gisdb.EDITOR1.s7 (sp_fid)",
};
constexpr const char* kGrantList =
    "SELECT GRANTEE, PRIVILEGE_TYPE,  case when IS_GRANTABLE = 'NO' then 0 else 1 end FROM  "
    "INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE TABLE_SCHEMA = ? AND  TABLE_NAME = ? ORDER BY GRANTEE";

void expect_grant_list(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.expect(kGrantList);
  odbc.binds({"editor1", "PARCELS"});
  odbc.column("GRANTEE", SQL_WVARCHAR, 128, 0, false);
  odbc.column("PRIVILEGE_TYPE", SQL_VARCHAR, 10, 0, true);
  odbc.column("grantable", SQL_INTEGER, 10, 0, true);
}

class CachedLayer {
 public:
  // The instance keeps a pointer to its settings: they live as long as this object, which
  // a case holds for as long as it uses the instance.
  explicit CachedLayer(DB_INSTANCE* inst) {
    config_.layer_cache_size = 10;
    EXPECT_EQ(DB_instance_init(inst, &config_), 0);
    QO_LAYER l{};
    db_coordref_create_with_text(&l.coordref, 1024);
    l.layer_id = 7;
    std::u16string(u"gisdb").copy(l.database_name, 5);
    std::u16string(u"EDITOR1").copy(l.owner, 7);
    std::u16string(u"PARCELS").copy(l.table_name, 7);
    std::u16string(u"SHAPE").copy(l.spatial_column, 5);
    l.eflags = 0x2000000 | 0x10;
    QO_LAYER* cached = nullptr;
    EXPECT_EQ(db_layer_cache_store(inst, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(l.coordref);
  }
  CachedLayer(const CachedLayer&) = delete;
  CachedLayer& operator=(const CachedLayer&) = delete;

 private:
  DB_SERVER_CONFIG config_{};
};

TEST_F(MssLayerTables, BinaryTablesWithKeysAndGrants) {
  open_ready();
  CachedLayer layer(inst_);
  odbc_.expect(kFeatureCreate.c_str());
  for (const std::string& s : kFeatureKeys) odbc_.expect(s.c_str());
  odbc_.expect(kSpixCreate.c_str());
  for (const std::string& s : kSpixKeys) odbc_.expect(s.c_str());
  expect_grant_list(odbc_);
  odbc_.row({"bob", "UPDATE", "0"});
  for (const char* target : {"EDITOR1.f7", "EDITOR1.s7"})
    odbc_.expect((std::string("GRANT UPDATE, INSERT, DELETE ON ") + target + " TO [bob]").c_str());
  ASSERT_EQ(DB_layer_create_tables(inst_, 7, u"PARCELS", 0x2000000 | 0x10), 0);

  // Created for loading: the tables alone, no keys or indexes.
  odbc_.expect(kFeatureCreate.c_str());
  odbc_.expect(kSpixCreate.c_str());
  expect_grant_list(odbc_);
  ASSERT_EQ(DB_layer_create_tables(inst_, 7, u"PARCELS", 0x2000000 | 0x10 | 0x100000), 0);
}

TEST_F(MssLayerTables, AFailedIndexDropsBothTables) {
  open_ready();
  CachedLayer layer(inst_);
  odbc_.expect(kFeatureCreate.c_str());
  for (const std::string& s : kFeatureKeys) odbc_.expect(s.c_str());
  odbc_.expect(kSpixCreate.c_str());
  odbc_.expect(kSpixKeys[0].c_str());
  odbc_.expect(kSpixKeys[1].c_str());
  odbc_.fail("42000", 1105, "Could not allocate space");
  odbc_.expect("DROP TABLE gisdb.EDITOR1.s7");
  odbc_.expect("DROP TABLE gisdb.EDITOR1.f7");
  EXPECT_NE(DB_layer_create_tables(inst_, 7, u"PARCELS", 0x2000000 | 0x10), 0);
  EXPECT_NE(vyr::core::wstr(inst_->common.xerr.message).find(u"Could not allocate space"), std::u16string::npos)
      << "the first failure is kept";
}

// The key and index of s<n> made again after a rebuild, by the clustered index the table
// has: none (both were dropped), the key (dropped first), a clustered s<n>_ix2 (dropped
// before it is made again); a failed create is -51 with the transaction rolled back.
TEST_F(MssLayerTables, GridIndexKeysMadeAgain) {
  struct EnableCase {
    const char* name;
    const char* clustered;                 // nullptr: no clustered index
    std::vector<std::string> before_key;   // statements before the key
    std::vector<std::string> before_index; // statements between key and index
    bool index_fails;
  };
  const std::vector<EnableCase> cases = {
      {"both dropped", nullptr, {}, {}, false},
      {"the key still there", "s7_pk", {"ALTER TABLE gisdb.EDITOR1.s7 DROP CONSTRAINT s7_pk"}, {}, false},
      {"a clustered index", "s7_ix2", {}, {"DROP INDEX s7_ix2 ON gisdb.EDITOR1.s7"}, false},
      {"the index refused", nullptr, {}, {}, true},
  };
  for (const EnableCase& c : cases) {
    SCOPED_TRACE(c.name);
    open_ready();
    CachedLayer layer(inst_);
    odbc_.expect("SELECT name from sys.indexes where object_id = object_id(?) AND type = 1");
    odbc_.binds({"gisdb.EDITOR1.s7"});
    odbc_.column("name", SQL_WVARCHAR, 128, 0, false);
    if (c.clustered) odbc_.row({c.clustered});
    for (const std::string& sql : c.before_key) odbc_.expect(sql.c_str());
    odbc_.expect(kSpixKeys[0].c_str());
    for (const std::string& sql : c.before_index) odbc_.expect(sql.c_str());
    odbc_.expect(kSpixKeys[1].c_str());
    if (c.index_fails) odbc_.fail("42000", 1105, "Could not allocate space");
    const int rollbacks = odbc_.counts().rollbacks;
    EXPECT_EQ(DB_layer_enable_spix_indices(inst_, 7), c.index_fails ? QO_DB_IO_ERROR : 0);
    EXPECT_EQ(odbc_.counts().rollbacks, rollbacks + (c.index_fails ? 1 : 0));
    EXPECT_NE(odbc_.params_log().find("1=gisdb.EDITOR1.s7;"), std::string::npos) << "the table's name is bound";
    if (c.index_fails)
      EXPECT_NE(vyr::core::wstr(inst_->common.xerr.message).find(u"(gisdb.EDITOR1.s7_IX2)"), std::u16string::npos)
          << "the failure names the object";
    if (c.index_fails)
      EXPECT_NE(log_text().find("DB_layer_enable_spix_indices ExImmed Error creating gisdb.EDITOR1.s7_IX2("),
                std::string::npos)
          << log_text();
    EXPECT_EQ(odbc_.faults(), "");
    close();
    odbc_.reset();
  }
}

TEST_F(MssLayerTables, NativeOrUnknownStorage) {
  open_ready();
  // No registration hook answers: the table is not registered, nothing is made.
  EXPECT_EQ(DB_layer_create_tables(inst_, 7, u"PARCELS", 0x8000000 | 0x10), 0);
  EXPECT_EQ(DB_layer_create_tables(inst_, 7, u"PARCELS", 0x8000 | 0x20000000), 0);
  EXPECT_EQ(DB_layer_create_tables(inst_, 7, u"PARCELS", 0x10), QO_UNSUPPORTED_STORAGE);
}

// A native CAD layer on a registered table: the row id becomes the clustered key (the
// unique row-id index it stands in for goes), then the CAD side table is made with the
// business table's grants; a key that cannot be made stops before the side table.
TEST_F(MssLayerTables, NativeCadLayerOnARegisteredTable) {
  open_ready();
  CachedLayer cached(inst_);
  QO_LAYER* layer = nullptr;
  ASSERT_EQ(vyr::sqlserver::db_layer_cached(inst_, 7, &layer), 0);
  layer->eflags = 0x8000000 | 0x400000 | 0x10;
  inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO* out) -> int32_t {
    *out = DB_REGINFO{};
    out->registration_id = 9;
    out->object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
    vyr::core::wcopy(out->database_name, DB_REGINFO_NAME_LEN, u"gisdb");
    vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    return 0;
  };
  auto expect_key_reads = [&] {
    odbc_.expect(
        "SELECT C.CONSTRAINT_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS T INNER JOIN "
        "INFORMATION_SCHEMA.CONSTRAINT_COLUMN_USAGE C ON T.TABLE_CATALOG = C.TABLE_CATALOG AND T.TABLE_SCHEMA = "
        "C.TABLE_SCHEMA AND T.TABLE_NAME = C.TABLE_NAME AND T.CONSTRAINT_NAME = C.CONSTRAINT_NAME WHERE "
        "T.TABLE_SCHEMA = ? AND T.TABLE_NAME = ? AND T.CONSTRAINT_TYPE = 'PRIMARY KEY'");
    odbc_.binds({"EDITOR1", "PARCELS"});
    odbc_.column("name", SQL_WVARCHAR, 128, 0, true);
    odbc_.expect("SELECT name FROM sys.indexes i WHERE i.object_id = object_id(?) AND i.type_desc = 'CLUSTERED'");
    odbc_.binds({"EDITOR1.PARCELS"});
    odbc_.column("name", SQL_WVARCHAR, 128, 0, true);
  };
  const char* key = "ALTER TABLE [EDITOR1].[PARCELS] ADD CONSTRAINT [R9_pk] PRIMARY KEY CLUSTERED ([OBJECTID]) ";
  expect_key_reads();
  odbc_.expect(key);
  odbc_.expect("SELECT SCHEMA_NAME()");
  odbc_.row({"EDITOR1"});
  odbc_.expect("DROP INDEX [R9_VYR_ROWID_UK] ON [EDITOR1].[PARCELS]");
  odbc_.expect(
      "CREATE TABLE [gisdb].[EDITOR1].[VYR_GEOMETRY7] (GEOMETRY_ID INTEGER NOT NULL, CAD VARBINARY(max), CONSTRAINT "
      "geom7_idx PRIMARY KEY CLUSTERED    (GEOMETRY_ID))");
  rastertest::expect_grants(odbc_, {{"bob", "SELECT", "0"}});
  odbc_.binds({"EDITOR1", "PARCELS"});
  odbc_.expect("GRANT SELECT ON [EDITOR1].[VYR_GEOMETRY7] TO [bob]");
  EXPECT_EQ(DB_layer_create_tables(inst_, 7, u"PARCELS", 0x8000000 | 0x10), 0);
  EXPECT_EQ(odbc_.faults(), "");

  expect_key_reads();
  odbc_.expect(key);
  odbc_.fail("42000", 1779, "Table 'PARCELS' already has a primary key defined on it.");
  const size_t before = odbc_.statements().size();
  EXPECT_LT(DB_layer_create_tables(inst_, 7, u"PARCELS", 0x8000000 | 0x10), 0);
  EXPECT_EQ(odbc_.statements().find("VYR_GEOMETRY", before), std::string::npos) << "no side table without the key";
  EXPECT_NE(log_text().find("DB_layer_create_tables, Error ("), std::string::npos) << log_text();
  EXPECT_NE(log_text().find("unable to create clustered primary key."), std::string::npos) << log_text();
}

// Drop tries every statement and returns the first real failure: a missing key or table
// is no failure, a refused drop is.
TEST_F(MssLayerTables, DropReportsTheFirstRealFailure) {
  open_ready();
  struct Case {
    const char* what;
    int fail_at;  // 0: none
    const char* sqlstate;
    int native;
    bool ok;
  };
  const Case cases[] = {
      {"all dropped", 0, nullptr, 0, true},
      {"the key is gone already", 1, "42000", 3728, true},
      {"the feature table refused", 2, "42000", 229, false},
  };
  const std::string drops[] = {"ALTER TABLE [gisdb].[EDITOR1].[PARCELS] DROP CONSTRAINT a7_fk1",
                               "DROP TABLE gisdb.EDITOR1.f7", "DROP TABLE gisdb.EDITOR1.s7"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CachedLayer layer(inst_);
    for (int i = 0; i < 3; ++i) {
      odbc_.expect(drops[i].c_str());
      if (c.fail_at == i + 1) odbc_.fail(c.sqlstate, c.native, c.ok ? "is not a constraint." : "permission denied");
    }
    const int rc = DB_layer_drop_tables(inst_, 7);
    if (c.ok)
      EXPECT_EQ(rc, 0);
    else
      EXPECT_LT(rc, 0);
    EXPECT_EQ(db_layer_cache_in_use(inst_), 0) << "the layer leaves the cache";
  }
}

TEST_F(MssLayerTables, MaxFidAndAnnotationColumn) {
  open_ready();
  CachedLayer layer(inst_);
  odbc_.expect("SELECT MAX(fid) FROM gisdb.EDITOR1.f7");
  odbc_.row({"41"});
  int64_t fid = -1;
  ASSERT_EQ(DB_layer_get_max_fid(inst_, 7, &fid), 0);
  EXPECT_EQ(fid, 41);
  odbc_.expect("ALTER TABLE gisdb.EDITOR1.f7 ADD anno_text NVARCHAR(255) NULL");
  EXPECT_EQ(DB_layer_add_anno_column(inst_, 7), 0);
}

// The CAD side table of a native layer: its DDL by registration (64-bit row ids, the
// state column of a multiversioned table) and keyword (key and table storage, the
// out-of-row option with the table's name bound), the business table's grants, and the
// table dropped again when the grants cannot be copied; nothing in inline-CAD mode.
TEST_F(MssLayerTables, CadSideTableByRegistrationAndKeyword) {
  open_ready();
  QO_LAYER layer{};
  layer.layer_id = 12;
  vyr::core::wcopy(layer.database_name, QO_LAYER_NAME_LEN, u"gisdb");
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"editor1");
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"parcels");
  DB_REGINFO reg{};
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"parcels");

  odbc_.expect(
      "CREATE TABLE [gisdb].[editor1].[VYR_GEOMETRY12] (GEOMETRY_ID INTEGER NOT NULL, CAD VARBINARY(max), CONSTRAINT "
      "geom12_idx PRIMARY KEY CLUSTERED    (GEOMETRY_ID))");
  rastertest::expect_grants(odbc_, {{"bob", "UPDATE", "0"}});
  odbc_.binds({"editor1", "parcels"});
  odbc_.expect("GRANT UPDATE, INSERT, DELETE ON [editor1].[VYR_GEOMETRY12] TO [bob]");
  ASSERT_EQ(vyr::sqlserver::S_create_geometry_table(inst_, &layer, &reg, nullptr), 0);

  rastertest::expect_keyword(odbc_, {{"CADKEY", "GEOMTAB_OUT_OF_ROW", "1"},
                                     {"CADKEY", "GEOMTAB_PK", "WITH FILLFACTOR = 90"},
                                     {"CADKEY", "GEOMTAB_STORAGE", "ON [cadgroup]"}});
  odbc_.binds({"CADKEY", "DEFAULTS"});
  DB_DBTUNE_KEYWORD* k = nullptr;
  ASSERT_EQ(vyr::common::db_dbtune_get_keyword(inst_, 0, u"CADKEY", &k), 0);
  reg.object_flags = DB_REG_MULTIVERSION | DB_REG_ROWID_INT64;
  odbc_.expect(
      "CREATE TABLE [gisdb].[editor1].[VYR_GEOMETRY12] (GEOMETRY_ID BIGINT NOT NULL, VYR_STATE_ID BIGINT NOT NULL "
      "CONSTRAINT geomdef12 DEFAULT 0, CAD VARBINARY(max), CONSTRAINT geom12_idx PRIMARY KEY CLUSTERED    "
      "(GEOMETRY_ID, VYR_STATE_ID) WITH FILLFACTOR = 90) ON [cadgroup]");
  odbc_.expect("sp_tableoption ?,'large value types out of row','1'");
  odbc_.binds({"[gisdb].[editor1].[VYR_GEOMETRY12]"});
  rastertest::expect_grants(odbc_, {});
  odbc_.binds({"editor1", "parcels"});
  const size_t before = odbc_.params_log().size();
  ASSERT_EQ(vyr::sqlserver::S_create_geometry_table(inst_, &layer, &reg, k), 0);
  EXPECT_NE(odbc_.params_log().find("1=[gisdb].[editor1].[VYR_GEOMETRY12];", before), std::string::npos)
      << odbc_.params_log();

  // Grants that cannot be copied: the new table goes again, the failure is returned.
  reg.object_flags = 0;
  odbc_.expect(
      "CREATE TABLE [gisdb].[editor1].[VYR_GEOMETRY12] (GEOMETRY_ID INTEGER NOT NULL, CAD VARBINARY(max), CONSTRAINT "
      "geom12_idx PRIMARY KEY CLUSTERED    (GEOMETRY_ID))");
  rastertest::expect_grants(odbc_, {{"bob", "SELECT", "0"}});
  odbc_.binds({"editor1", "parcels"});
  odbc_.expect("GRANT SELECT ON [editor1].[VYR_GEOMETRY12] TO [bob]");
  odbc_.fail("42000", 15151, "Cannot find the user 'bob'.");
  odbc_.expect("DROP TABLE [gisdb].[editor1].[VYR_GEOMETRY12]");
  EXPECT_LT(vyr::sqlserver::S_create_geometry_table(inst_, &layer, &reg, nullptr), 0);

  inst_->admin_release = 103006;
  inst_->inline_cad = 1;
  const size_t sent = odbc_.statements().size();
  EXPECT_EQ(vyr::sqlserver::S_create_geometry_table(inst_, &layer, &reg, nullptr), 0);
  EXPECT_EQ(odbc_.statements().size(), sent) << "inline CAD data need no side table";
}

}  // namespace
