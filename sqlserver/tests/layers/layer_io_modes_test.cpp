// A layer switched to load-only I/O and back over the scripted driver: what goes for a
// load and comes back in normal mode for a binary layer, a native one and on SQL Azure; a
// feature row missing for a reference stops the way back; a business table with a
// clustered index of its own gets a non-clustered shape index.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "layer_fixture.h"
#include "vyr/backend/layers.h"
#include "vyr/common/layer_cache.h"
#include "catalog/mss_admin_names.h"
#include "catalog/mss_srid.h"
#include "layers/mss_layer_objects.h"
#include "vyr/server_config.h"
#include "vyr/shape/coordref.h"

namespace {

using msstest::Scripted;

constexpr const char* kClustered = "SELECT name from sys.indexes where object_id = object_id(?) AND type = 1";

class MssLayerIoModes : public Scripted {
 protected:
  void ready(const QO_LAYER& l) {
    open_ready();
    config_ = DB_SERVER_CONFIG{};
    config_.layer_cache_size = 10;
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
    QO_LAYER copy = l;
    db_coordref_create_with_text(&copy.coordref, 1024);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &copy, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(copy.coordref);
    odbc_.expect("SELECT SCHEMA_NAME()");
    odbc_.row({"editor1"});
    ASSERT_EQ(vyr::sqlserver::db_get_schema_name(inst_, &schema_), 0);
  }
  // The clustered index question of a table: its name bound, the answer given.
  void clustered(const char* answer = nullptr) {
    odbc_.expect(kClustered);
    odbc_.column("name", SQL_WVARCHAR, 128, 0, false);
    if (answer) odbc_.row({answer});
  }
  void expect(const std::vector<std::string>& sql) {
    for (const std::string& s : sql) odbc_.expect(s.c_str());
  }
  // What a binary layer without keyword loses for a load (no clustered index anywhere).
  void expect_binary_drops() {
    clustered();
    odbc_.binds({"[gisdb].[editor1].[f12]"});
    expect({"ALTER TABLE [gisdb].[editor1].[f12] DROP CONSTRAINT f12_pk", "DROP INDEX [f12_area_ix2] ON [editor1].[f12]",
            "DROP INDEX [f12_len_ix3] ON [editor1].[f12]"});
    clustered();
    odbc_.binds({"[gisdb].[editor1].[s12]"});
    expect({"ALTER TABLE [gisdb].[editor1].[s12] DROP CONSTRAINT s12_pk", "DROP INDEX [s12_ix2] ON [editor1].[s12]"});
    clustered();
    odbc_.binds({"[gisdb].[editor1].[parcels]"});
    expect({"DROP INDEX [a12_ix1] ON [editor1].[parcels]"});
  }
  void expect_triggers(const char* how) {
    for (const char* t : {"sp_col_ins_12", "sc_del_casc_12"})
      odbc_.expect((std::string("ALTER TABLE [gisdb].[editor1].[parcels] ") + how + " TRIGGER " + t).c_str());
  }
  std::u16string schema_;
  DB_SERVER_CONFIG config_{};  // the instance keeps a pointer to it
};

TEST_F(MssLayerIoModes, BinaryLayerLoadsAndComesBack) {
  QO_LAYER l = msstest::parcels_layer(0x1000000 | 0x10);
  ready(l);
  expect_triggers("DISABLE");
  expect_binary_drops();
  DB_REGINFO unregistered{};  // as the server passes it for a table without registration
  ASSERT_EQ(DB_layer_set_load_only_mode(inst_, &l, &unregistered, 0), 0);
  EXPECT_NE(log_text().find("In DB_layer_set_load_only_mode() ..."), std::string::npos);

  // Normal mode: triggers on, indexes gone, the references checked by a foreign key made
  // and dropped, then the keys and indexes made again.
  const int commits = odbc_.counts().commits;
  expect_triggers("ENABLE");
  expect_binary_drops();
  clustered();
  odbc_.binds({"[gisdb].[editor1].[f12]"});
  expect({"ALTER TABLE [gisdb].[editor1].[f12] ADD CONSTRAINT f12_pk PRIMARY KEY NONCLUSTERED (fid)",
          "ALTER TABLE [gisdb].[editor1].[parcels] ADD CONSTRAINT a12_fk1 FOREIGN KEY ([shape]) REFERENCES "
          "[gisdb].[editor1].[f12] (fid)",
          "ALTER TABLE [gisdb].[editor1].[parcels] DROP CONSTRAINT a12_fk1",
          "ALTER TABLE [gisdb].[editor1].[f12] DROP CONSTRAINT f12_pk"});
  clustered();
  odbc_.binds({"[gisdb].[editor1].[f12]"});
  expect({"ALTER TABLE [gisdb].[editor1].[f12] ADD CONSTRAINT f12_pk                         PRIMARY KEY "
          "NONCLUSTERED (fid) ",
          "CREATE INDEX f12_area_ix2 ON [gisdb].[editor1].[f12] (area)",
          "CREATE INDEX f12_len_ix3 ON [gisdb].[editor1].[f12] (len)"});
  clustered();
  odbc_.binds({"[gisdb].[editor1].[parcels]"});
  expect({"CREATE CLUSTERED INDEX a12_ix1 on [gisdb].[editor1].[parcels] ([shape]) "});
  ASSERT_EQ(DB_layer_set_normal_io_mode(inst_, &l, &unregistered, 0), 0);
  EXPECT_GT(odbc_.counts().commits, commits + 10) << "each statement commits on its own";
  EXPECT_NE(odbc_.params_log().find("1=[gisdb].[editor1].[f12];"), std::string::npos) << odbc_.params_log();
}

// A layer with a grid index comes back with its index rebuilt: the rebuild works on a
// stream, a private one of the connection, and the index's key and index are made
// again. A failed rebuild is the call's answer with the DBMS's error, the index emptied
// again and the later steps not taken.
TEST_F(MssLayerIoModes, GridIndexedLayerComesBackWithItsIndexRebuilt) {
  for (const bool insert_fails : {false, true}) {
    SCOPED_TRACE(insert_fails ? "the rebuild fails" : "the rebuild succeeds");
    QO_LAYER l = msstest::parcels_layer(0x1000000 | 0x2);  // binary points
    l.gsize1 = 500;
    ready(l);
    ASSERT_EQ(db_coordref_create_with_text(&l.coordref, 1024), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(l.coordref, 0, 0, 10, 0, 1, 0, 1), 0);
    expect_triggers("ENABLE");
    expect_binary_drops();
    clustered("f12_pk");
    odbc_.binds({"[gisdb].[editor1].[f12]"});
    expect({"ALTER TABLE [gisdb].[editor1].[parcels] ADD CONSTRAINT a12_fk1 FOREIGN KEY ([shape]) REFERENCES "
            "[gisdb].[editor1].[f12] (fid)",
            "ALTER TABLE [gisdb].[editor1].[parcels] DROP CONSTRAINT a12_fk1"});
    // The rebuild: s12 emptied, its key and index dropped, one point's cell written.
    expect({"TRUNCATE TABLE [GISDB].[EDITOR1].[S12]", "ALTER TABLE gisdb.editor1.s12 DROP CONSTRAINT s12_pk",
            "DROP INDEX s12_ix2 ON gisdb.editor1.s12",
            "SELECT MAJOR, MINOR, BUGFIX, RELEASE, DESCRIPTION, VYRSVR_REL_LOW FROM gisdb.vyr.VYR_version"});
    for (const char* column : {"MAJOR", "MINOR", "BUGFIX", "RELEASE"}) odbc_.column(column, SQL_INTEGER, 10, 0, false);
    odbc_.column("DESCRIPTION", SQL_WVARCHAR, 96, 0, false);
    odbc_.column("VYRSVR_REL_LOW", SQL_INTEGER, 10, 0, false);
    odbc_.row({"10", "1", "0", "101000", "release", "100000"});
    odbc_.expect("SELECT fid, eminx, eminy, emaxx, emaxy from gisdb.editor1.f12");
    odbc_.column("fid", SQL_INTEGER, 10, 0, false);
    for (const char* c : {"eminx", "eminy", "emaxx", "emaxy"}) odbc_.column(c, SQL_DOUBLE, 15, 0, false);
    odbc_.row({"1", "750", "250", "750", "250"});
    odbc_.expect("INSERT INTO gisdb.editor1.s12 VALUES ( ?, ?, ?, ?, ?, ?, ? )");
    odbc_.binds({"1", "1", "0", "7500", "2500", "7500", "2500"});
    if (insert_fails) {
      odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint");
      odbc_.expect("TRUNCATE TABLE [GISDB].[EDITOR1].[S12]");
    } else {
      clustered();
      odbc_.binds({"[gisdb].[editor1].[f12]"});
      expect({"ALTER TABLE [gisdb].[editor1].[f12] ADD CONSTRAINT f12_pk                         PRIMARY KEY "
              "NONCLUSTERED (fid) ",
              "CREATE INDEX f12_area_ix2 ON [gisdb].[editor1].[f12] (area)",
              "CREATE INDEX f12_len_ix3 ON [gisdb].[editor1].[f12] (len)"});
      clustered();
      odbc_.binds({"[gisdb].[editor1].[parcels]"});
      expect({"CREATE CLUSTERED INDEX a12_ix1 on [gisdb].[editor1].[parcels] ([shape]) "});
      clustered();
      odbc_.binds({"gisdb.editor1.s12"});
      expect({"ALTER TABLE gisdb.editor1.s12 ADD CONSTRAINT s12_pk                  PRIMARY KEY NONCLUSTERED "
              "(gx,gy,eminx,eminy,emaxx,emaxy,sp_fid) ",
              "CREATE INDEX s12_ix2 on gisdb.editor1.s12 (sp_fid)"});
    }
    DB_REGINFO unregistered{};
    testing::internal::CaptureStdout();
    const int rc = DB_layer_set_normal_io_mode(inst_, &l, &unregistered, 0);
    testing::internal::GetCapturedStdout();
    if (insert_fails) {
      EXPECT_EQ(rc, QO_DB_IO_ERROR);
      EXPECT_EQ(inst_->common.xerr.dbms_code, 2627) << "the emptying and the stream's end leave the failure's error";
    } else {
      EXPECT_EQ(rc, 0);
      // Cell (1, 0) of 500-unit cells (5000 system units) holds the point.
      EXPECT_NE(odbc_.params_log().find("1=1;2=1;3=0;4=7500;5=2500;6=7500;7=2500;"), std::string::npos)
          << odbc_.params_log();
    }
    EXPECT_EQ(odbc_.faults(), "");
    db_coordref_free_with_text(l.coordref);
    close();
    odbc_.reset();
  }
}

// A drop the DBMS refuses (not one of a missing index) is the load-only answer, and the
// later steps are still tried: the caller does not take a layer still indexed for ready.
TEST_F(MssLayerIoModes, ARefusedDropIsTheLoadOnlyAnswer) {
  QO_LAYER l = msstest::parcels_layer(0x1000000 | 0x10);
  ready(l);
  expect_triggers("DISABLE");
  clustered();
  odbc_.binds({"[gisdb].[editor1].[f12]"});
  expect({"ALTER TABLE [gisdb].[editor1].[f12] DROP CONSTRAINT f12_pk"});
  odbc_.fail("42000", 15247, "User does not have permission to perform this action.");
  clustered();
  odbc_.binds({"[gisdb].[editor1].[s12]"});
  expect({"ALTER TABLE [gisdb].[editor1].[s12] DROP CONSTRAINT s12_pk", "DROP INDEX [s12_ix2] ON [editor1].[s12]"});
  clustered();
  odbc_.binds({"[gisdb].[editor1].[parcels]"});
  expect({"DROP INDEX [a12_ix1] ON [editor1].[parcels]"});
  DB_REGINFO unregistered{};
  EXPECT_LT(DB_layer_set_load_only_mode(inst_, &l, &unregistered, 0), 0);
  EXPECT_EQ(odbc_.faults(), "") << "the spatial-index and attribute steps still ran";
}

// A row pointing at a missing feature: the foreign key is refused, normal mode fails and
// the indexes stay dropped.
TEST_F(MssLayerIoModes, AMissingFeatureStopsNormalMode) {
  QO_LAYER l = msstest::parcels_layer(0x1000000 | 0x10);
  ready(l);
  expect_triggers("ENABLE");
  expect_binary_drops();
  clustered("f12_pk");
  odbc_.binds({"[gisdb].[editor1].[f12]"});
  odbc_.expect(
      "ALTER TABLE [gisdb].[editor1].[parcels] ADD CONSTRAINT a12_fk1 FOREIGN KEY ([shape]) REFERENCES "
      "[gisdb].[editor1].[f12] (fid)");
  odbc_.fail("23000", 547, "The ALTER TABLE statement conflicted with the FOREIGN KEY constraint");
  EXPECT_EQ(DB_layer_set_normal_io_mode(inst_, &l, nullptr, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 547);
}

// A clustered key of f<n> is kept for a load; the business table's own clustered index
// makes the shape index non-clustered (-296, then the plain form).
TEST_F(MssLayerIoModes, ClusteredIndexesKeptOrGivenWay) {
  QO_LAYER l = msstest::parcels_layer(0x1000000 | 0x10);
  ready(l);
  clustered("f12_pk");
  odbc_.binds({"[gisdb].[editor1].[f12]"});
  expect({"DROP INDEX [f12_area_ix2] ON [editor1].[f12]", "DROP INDEX [f12_len_ix3] ON [editor1].[f12]"});
  odbc_.fail("42S12", 3701, "Cannot drop the index, because it does not exist");
  EXPECT_EQ(DB_layer_disable_feat_indices(inst_, 12), 0) << "a missing index is no failure";

  clustered("objectid_ix");
  odbc_.binds({"[gisdb].[editor1].[parcels]"});
  odbc_.expect("CREATE CLUSTERED INDEX a12_ix1 on [gisdb].[editor1].[parcels] ([shape]) ");
  odbc_.fail("42000", 1902, "Cannot create more than one clustered index on table");
  odbc_.expect("CREATE INDEX a12_ix1 on [gisdb].[editor1].[parcels] ([shape]) ");
  EXPECT_EQ(DB_layer_enable_attr_indices(inst_, &l), 0);
}

// On SQL Azure a load keeps every index but the non-clustered row-id index; a native
// layer loses its spatial index and SRID check constraint.
TEST_F(MssLayerIoModes, AzureAndNativeLayers) {
  QO_LAYER l = msstest::parcels_layer(0x1000000 | 0x10);
  ready(l);
  DB_REGINFO reg = msstest::parcels_registration(DB_REG_LAYER | DB_REG_ROWID_COLUMN);
  inst_->azure = 1;
  expect_triggers("DISABLE");
  clustered("a12_ix1");
  odbc_.binds({"[gisdb].[editor1].[parcels]"});
  odbc_.expect("DROP INDEX [R7_VYR_ROWID_UK] ON [editor1].[parcels]");
  ASSERT_EQ(DB_layer_set_load_only_mode(inst_, &l, &reg, 0), 0);
  inst_->azure = 0;
  EXPECT_EQ(odbc_.faults(), "");
  close();
  odbc_.reset();

  QO_LAYER n = msstest::parcels_layer(0x8000000 | 0x10);
  n.layer_id = 12;
  ready(n);
  odbc_.expect("DROP INDEX [S12_idx] ON [editor1].[parcels]");
  odbc_.expect("alter table [gisdb].[editor1].[parcels] drop constraint g12_ck");
  odbc_.fail("42000", 3728, "is not a constraint.");
  ASSERT_EQ(DB_layer_set_load_only_mode(inst_, &n, nullptr, 0), 0);
}

// A clustered s<n>_ix2 whose fill factor is the one the keyword asks for is kept: the key
// is made again, the index is not.
TEST_F(MssLayerIoModes, MatchingClusteredGridIndexIsKept) {
  QO_LAYER l = msstest::parcels_layer(0x1000000 | 0x10);
  vyr::core::wcopy(l.layer_config, QO_LAYER_KEYWORD_LEN, u"PARCELS");
  ready(l);
  odbc_.expect(
      "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? "
      "ORDER BY parameter_name");
  odbc_.binds({"PARCELS", "DEFAULTS"});
  odbc_.row({"PARCELS", "S_CLUSTER_ALL", "0"});
  odbc_.row({"PARCELS", "S_CLUSTER_SP_FID", "1"});
  odbc_.row({"PARCELS", "S_INDEX_SP_FID", "WITH FILLFACTOR = 80"});
  clustered("s12_ix2");
  odbc_.binds({"gisdb.editor1.s12"});
  odbc_.expect(
      "ALTER TABLE gisdb.editor1.s12 ADD CONSTRAINT s12_pk                  PRIMARY KEY NONCLUSTERED "
      "(gx,gy,eminx,eminy,emaxx,emaxy,sp_fid)  WITH FILLFACTOR = 75");
  odbc_.expect(
      "SELECT i.fill_factor, ds.name FROM sys.indexes i INNER JOIN sys.data_spaces ds ON i.data_space_id = "
      "ds.data_space_id WHERE i.object_id = object_id(?) AND i.name = ?");
  odbc_.binds({"gisdb.editor1.s12", "s12_ix2"});
  odbc_.column("fill_factor", SQL_INTEGER, 10, 0, false);
  odbc_.column("name", SQL_WVARCHAR, 128, 0, false);
  odbc_.row({"80", "PRIMARY"});
  EXPECT_EQ(DB_layer_enable_spix_indices(inst_, 12), 0);
  EXPECT_NE(odbc_.params_log().find("1=gisdb.editor1.s12;2=s12_ix2;"), std::string::npos) << odbc_.params_log();
}

// The grid and envelope columns of s<n> widened inside the caller's transaction, the key
// dropped first and made again; a table without key widens its columns alone.
TEST_F(MssLayerIoModes, GridColumnsWidened) {
  QO_LAYER l = msstest::parcels_layer(0x1000000 | 0x10);
  ready(l);
  for (bool keyed : {true, false}) {
    SCOPED_TRACE(keyed ? "with its key" : "without key");
    odbc_.expect("ALTER TABLE [gisdb].[editor1].[s12] DROP CONSTRAINT s12_pk");
    if (!keyed) odbc_.fail("42000", 3728, "'s12_pk' is not a constraint.");
    for (const char* c : {"gx", "gy", "eminx", "eminy", "emaxx", "emaxy"})
      odbc_.expect((std::string("ALTER TABLE [gisdb].[editor1].[s12] ALTER COLUMN ") + c + " BIGINT NOT NULL").c_str());
    if (keyed)
      odbc_.expect(
          "ALTER TABLE gisdb.editor1.s12 ADD CONSTRAINT s12_pk                  PRIMARY KEY NONCLUSTERED "
          "(gx,gy,eminx,eminy,emaxx,emaxy,sp_fid) ");
    const int commits = odbc_.counts().commits;
    EXPECT_EQ(DB_layer_alter_spix_table(inst_, &l), 0);
    EXPECT_EQ(odbc_.counts().commits, commits + (keyed ? 1 : 0)) << "only the new key commits";
  }
  QO_LAYER native = msstest::parcels_layer(0x8000000 | 0x10);
  EXPECT_EQ(DB_layer_alter_spix_table(inst_, &native), 0);
}

// The SRID check constraints of a native layer come back as the keyword's GEOM_SRID_CHECK
// says; a keyword without rows of its own is -87.
TEST_F(MssLayerIoModes, SridCheckConstraintsByKeyword) {
  struct Case {
    const char* name;
    const char* check;  // GEOM_SRID_CHECK row, nullptr: the keyword has no rows
    int rc;
    bool made;
  };
  const Case cases[] = {{"checked", "1", 0, true}, {"not checked", "0", 0, false},
                        {"no rows", nullptr, QO_DBTUNE_KEYWORD_NOTFOUND, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QO_LAYER l = msstest::parcels_layer(0x8000000 | 0x10);
    vyr::core::wcopy(l.layer_config, QO_LAYER_KEYWORD_LEN, u"PARCELS");
    ready(l);
    ASSERT_EQ(vyr::sqlserver::db_native_srid_cache_add(inst_, 12, 4326), 0);
    odbc_.expect(
        "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? "
        "ORDER BY parameter_name");
    odbc_.binds({"PARCELS", "DEFAULTS"});
    if (c.check) odbc_.row({"PARCELS", "GEOM_SRID_CHECK", c.check});
    if (c.made) {
      odbc_.expect("alter table [gisdb].[editor1].[parcels] add constraint g12_ck CHECK ([shape].STSrid = 4326)");
      odbc_.expect("alter table [gisdb].[editor1].[a7] add constraint A_g12_ck CHECK ([shape].STSrid = 4326)");
    }
    EXPECT_EQ(DB_layer_enable_attr_indices(inst_, &l), c.rc);
    if (c.rc == 0) EXPECT_EQ(DB_layer_enable_adds_indices(inst_, &l, 7), 0);
    EXPECT_EQ(odbc_.faults(), "");
    close();
    odbc_.reset();
  }
}

TEST_F(MssLayerIoModes, AnotherDatabaseIsRefused) {
  QO_LAYER l = msstest::parcels_layer(0x1000000 | 0x10);
  ready(l);
  vyr::core::wcopy(l.database_name, QO_LAYER_NAME_LEN, u"otherdb");
  EXPECT_EQ(DB_layer_set_load_only_mode(inst_, &l, nullptr, 0), QO_INVALID_DATABASE);
  EXPECT_EQ(DB_layer_set_normal_io_mode(inst_, &l, nullptr, 0), QO_INVALID_DATABASE);
}

}  // namespace
