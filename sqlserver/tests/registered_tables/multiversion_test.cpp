// Versioning of a registered table switched on and off: the statements of a plain
// table's switch in order (deletes table, adds table from the catalogue's columns,
// copies, grants, the id procedures) and its commit; an identity column refused before
// anything is made; a unique user index refused with neither companion left; versioning
// off reporting a companion it could not drop.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../versioning/archive_rows.h"
#include "catalog/mss_layer_flags.h"
#include "companion_queries.h"
#include "catalog/mss_dbtune.h"
#include "vyr/backend/registration.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using msstest::N;
using msstest::Scripted;
using msstest::kChecks;
using msstest::kIdentity;
using msstest::kColumns;
using msstest::kIndexList;
using msstest::kPrivileges;

std::string registry_by_name(const char* table) {
  return std::string("SELECT registration_id, table_name, owner, database_name, rowid_column, description, "
                     "object_flags, registration_date, config_keyword, minimum_id, imv_view_name FROM "
                     "gisdb.vyr.VYR_table_registry WHERE table_name = N'") +
         table + "' AND owner = N'EDITOR1' AND database_name = N'GISDB'";
}

class MssMultiversion : public Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    reg_ = msstest::parcels_registration();
    reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
    reg_.imv_view_name[0] = 0;
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  }
  // A catalogue query on the business table, gisdb.EDITOR1.parcels.
  void expect_base(const char* sql) { msstest::expect_on_table(odbc_, sql, "gisdb", "EDITOR1", "parcels"); }
  void columns(std::initializer_list<const char*> names) {
    for (const char* c : names) odbc_.column(c, SQL_WVARCHAR, 128, 0, true);
  }
  // No identity column; the base table's grants (none), then the deletes table.
  void expect_deletes_table() {
    expect_base(kIdentity);
    odbc_.row({"0"});
    expect_base(kPrivileges);
    columns({"g", "p", "w"});
    expect_deletes_table_statements();
  }
  void expect_deletes_table_statements() {
    odbc_.expect("SELECT 1 from [EDITOR1].[PARCELS]");
    odbc_.row({"1"});
    odbc_.expect(
        "CREATE TABLE [D7] ( [VYR_STATE_ID] BIGINT NOT NULL,  [VYR_DELETES_ROW_ID] INTEGER NOT NULL,  [DELETED_AT] "
        "BIGINT NOT NULL) ");
    odbc_.expect(
        "alter table d7 ADD CONSTRAINT d7_pk PRIMARY KEY   NONCLUSTERED (VYR_STATE_ID, VYR_DELETES_ROW_ID, "
        "DELETED_AT) ");
    odbc_.expect("CREATE INDEX d7_idx2 on d7 (DELETED_AT)");
    odbc_.expect("GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.d7 TO [vyr]");
  }
  // The adds table from the catalogue's columns, its state index and grant, then the
  // base table's indexes (those not to copy, then the copies) with `index_rows`.
  // `schema_read`: the connection has read its schema already and keeps it.
  void expect_adds_table(const std::vector<std::vector<const char*>>& index_rows, bool schema_read = false) {
    expect_base(kColumns);
    odbc_.row({"OBJECTID", "int", "NO", nullptr, "10", "0", nullptr, nullptr, nullptr});
    odbc_.row({"NAME", "nvarchar", "YES", "50", nullptr, nullptr, "(N'x')", "SQL_Latin1_General_CP1_CI_AS", nullptr});
    odbc_.expect(
        "CREATE TABLE a7 ([OBJECTID] int NOT NULL,[NAME] nvarchar (50)  COLLATE SQL_Latin1_General_CP1_CI_AS NULL "
        "DEFAULT (N'x'),VYR_STATE_ID BIGINT NOT NULL, CONSTRAINT a7_rowid_ix1 PRIMARY KEY  NONCLUSTERED (OBJECTID, "
        "VYR_STATE_ID) )");
    odbc_.expect("CREATE INDEX a7_state_ix2 ON a7 (VYR_STATE_ID) ");
    odbc_.expect("GRANT SELECT,DELETE,UPDATE,INSERT ON a7 TO [vyr]");
    if (!schema_read) {
      odbc_.expect("SELECT SCHEMA_NAME()");
      odbc_.row({"EDITOR1"});
    }
    for (int pass = 0; pass < 2; ++pass) {
      odbc_.expect(registry_by_name("PARCELS").c_str());
      expect_base(kIndexList);
      columns({"i", "c", "u", "d", "t"});
      for (const auto& r : index_rows) odbc_.row(r);
    }
  }
  // A companion dropped after a failure: its registration looked up, then the drop.
  void expect_drop(const char* table) {
    odbc_.expect(registry_by_name(table).c_str());
    odbc_.expect((std::string("drop table [GISDB].[EDITOR1].[") + table + "]").c_str());
  }
  // A layer of the cache, as the server has it after its first read; its envelope
  // 0..100 in both axes, indexed by the DBMS's spatial index.
  void cache_layer(int32_t id, int32_t eflags) {
    ASSERT_EQ(db_layer_cache_init(inst_, 8), 0);
    QO_LAYER l{};
    ASSERT_EQ(db_coordref_create_with_text(&l.coordref, 1024), 0);
    l.layer_id = id;
    vyr::core::wcopy(l.database_name, QO_LAYER_NAME_LEN, u"gisdb");
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    l.eflags = eflags;
    l.gsize1 = -6;  // the DBMS's own spatial index
    l.maxx = l.maxy = 100;
    QO_LAYER* cached = nullptr;
    EXPECT_EQ(db_layer_cache_store(inst_, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(l.coordref);
  }
  // Versioning of a layer in geometry whose base table has a spatial index or not: the
  // index is not copied as a plain index; the adds table gets SA12_idx, and the base
  // table S12_idx only when it had none, after the check constraints and before the
  // grants.
  // `upto_base_grant`: the expectations end with the admin user's grant on the base
  // table; `layer_flags` more storage flags of the layer.
  void expect_native_layer_enable(bool base_indexed, bool upto_base_grant = false, int32_t layer_flags = 0) {
    open_ready();
    inst_->server_version_level = 7;
    reg_.object_flags |= DB_REG_LAYER;
    expect_base(kIdentity);
    odbc_.row({"0"});
    expect_base(kPrivileges);
    columns({"g", "p", "w"});
    cache_layer(12, QO_STORAGE_GEOMETRY_TYPE | layer_flags);
    expect_deletes_table_statements();
    expect_base(kColumns);
    odbc_.row({"OBJECTID", "int", "NO", nullptr, "10", "0", nullptr, nullptr, nullptr});
    odbc_.row({"SHAPE", "geometry", "YES", "-1", nullptr, nullptr, nullptr, nullptr, nullptr});
    odbc_.expect(
        "CREATE TABLE a7 ([OBJECTID] int NOT NULL,[SHAPE] geometry NULL,VYR_STATE_ID BIGINT NOT NULL, CONSTRAINT "
        "a7_rowid_ix1 PRIMARY KEY  NONCLUSTERED (OBJECTID, VYR_STATE_ID) )");
    odbc_.expect("CREATE INDEX a7_state_ix2 ON a7 (VYR_STATE_ID) ");
    odbc_.expect("GRANT SELECT,DELETE,UPDATE,INSERT ON a7 TO [vyr]");
    odbc_.expect("SELECT SCHEMA_NAME()");
    odbc_.row({"EDITOR1"});
    odbc_.expect(registry_by_name("PARCELS").c_str());
    expect_base(kIndexList);
    columns({"i", "c", "u", "d", "t"});
    if (base_indexed) odbc_.row({"S12_idx", "SHAPE", "0", "0", "4"});
    expect_spatial_index_list(base_indexed);
    odbc_.expect(registry_by_name("PARCELS").c_str());
    expect_base(kIndexList);
    columns({"i", "c", "u", "d", "t"});
    if (base_indexed) odbc_.row({"S12_idx", "SHAPE", "0", "0", "4"});
    expect_base(kChecks);
    columns({"n", "c"});
    if (!base_indexed)
      odbc_.expect(
          "CREATE SPATIAL INDEX S12_idx ON [EDITOR1].[PARCELS] ([SHAPE]) USING GEOMETRY_AUTO_GRID WITH  "
          "(BOUNDING_BOX = (0.000000,0.000000,100.000000,100.000000), CELLS_PER_OBJECT = 16)");
    odbc_.expect(
        "CREATE SPATIAL INDEX SA12_idx ON [EDITOR1].[a7] ([SHAPE]) USING GEOMETRY_AUTO_GRID WITH   (BOUNDING_BOX = "
        "(0.000000,0.000000,100.000000,100.000000), CELLS_PER_OBJECT = 16)");
    expect_base(kPrivileges);
    columns({"g", "p", "w"});
    odbc_.expect("GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.parcels TO [vyr]");
    if (upto_base_grant) return;
    odbc_.expect("GRANT EXECUTE ON EDITOR1.i7_get_ids TO [vyr]");
    odbc_.expect("GRANT EXECUTE ON EDITOR1.i7_return_ids TO [vyr]");
  }
  // The base table's spatial indexes: S12_idx on SHAPE or none.
  void expect_spatial_index_list(bool one) {
    odbc_.expect(
        "SELECT SI.name, SC.name, SI.tessellation_scheme,   ST.bounding_box_xmin,ST.bounding_box_ymin,"
        "ST.bounding_box_xmax,ST.bounding_box_ymax,   ST.level_1_grid_desc,ST.level_2_grid_desc,"
        "ST.level_3_grid_desc,ST.level_4_grid_desc,   ST.cells_per_object,SI.allow_page_locks,   SI.fill_factor, "
        "SI.is_padded, SI.allow_row_locks,DS.name FROM sys.spatial_indexes SI INNER JOIN "
        "sys.spatial_index_tessellations ST   ON SI.object_id = ST.object_id AND SI.index_id = ST.index_id   INNER "
        "JOIN sys.index_columns IC ON SI.index_id = IC.index_id   AND SI.object_id = IC.object_id   INNER JOIN "
        "sys.columns SC ON IC.object_id = SC.object_id   AND IC.column_id = SC.column_id   INNER JOIN "
        "sys.data_spaces DS    ON DS.data_space_id = SI.data_space_id WHERE SI.object_id = "
        "OBJECT_ID(N'gisdb.EDITOR1.parcels') ");
    const char* names[] = {"i", "c", "s", "x1", "y1", "x2", "y2", "l1", "l2", "l3", "l4", "cells", "pl", "ff", "pad",
                           "rl", "ds"};
    for (int i = 0; i < 17; ++i) {
      if (i < 3 || (i >= 7 && i <= 10) || i == 16) odbc_.column(names[i], SQL_WVARCHAR, 128, 0, true);
      else if (i <= 6) odbc_.column(names[i], SQL_DOUBLE, 53, 0, true);
      else odbc_.column(names[i], SQL_INTEGER, 10, 0, true);
    }
    if (one)
      odbc_.row({"S12_idx", "SHAPE", "GEOMETRY_AUTO_GRID", "-1", "-1", "101", "101", nullptr, nullptr, nullptr,
                 nullptr, "16", "1", "0", "0", "1", "PRIMARY"});
  }
  DB_REGINFO reg_{};
};

// A plain table without a keyword: d7 with its nonclustered key and index, a7 with every
// column as the catalogue describes it (row id NOT NULL) and VYR_STATE_ID, the grants of
// the admin user, nothing copied of a table without indexes, check constraints or
// grants; EXECUTE on both id procedures; one commit at the end.
TEST_F(MssMultiversion, PlainTableInOrder) {
  open_ready();
  expect_deletes_table();
  expect_adds_table({});
  expect_base(kChecks);
  columns({"n", "c"});
  expect_base(kPrivileges);
  columns({"g", "p", "w"});
  odbc_.expect("GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.parcels TO [vyr]");
  odbc_.expect("GRANT EXECUTE ON EDITOR1.i7_get_ids TO [vyr]");
  odbc_.expect("GRANT EXECUTE ON EDITOR1.i7_return_ids TO [vyr]");
  ASSERT_EQ(DB_registered_table_multiversion(inst_, &reg_, 1, 0), 0);
  const std::vector<std::string> bound = msstest::bound_values(odbc_);
  bool columns_bound = false;
  for (const std::string& b : bound) columns_bound = columns_bound || b == "1=gisdb;2=EDITOR1;3=parcels;";
  EXPECT_TRUE(columns_bound) << "database, owner and table are bound, not pasted";
}

// A grantee who may insert only: by default the table's own grants stay as they are and
// the grantee gets all four privileges on the adds and deletes tables only (editing a
// version writes both whatever the edit); one who may only read gets nothing more.
TEST_F(MssMultiversion, WritersGetAllFourOnTheDeltaTablesOnly) {
  open_ready();
  expect_base(kIdentity);
  odbc_.row({"0"});
  expect_base(kPrivileges);
  columns({"g", "p", "w"});
  odbc_.row({"EDITOR2", "INSERT", "0"});
  odbc_.row({"VIEWER", "SELECT", "0"});
  odbc_.expect(
      "CREATE TABLE [D7] ( [VYR_STATE_ID] BIGINT NOT NULL,  [VYR_DELETES_ROW_ID] INTEGER NOT NULL,  [DELETED_AT] "
      "BIGINT NOT NULL) ");
  odbc_.expect(
      "alter table d7 ADD CONSTRAINT d7_pk PRIMARY KEY   NONCLUSTERED (VYR_STATE_ID, VYR_DELETES_ROW_ID, "
      "DELETED_AT) ");
  odbc_.expect("CREATE INDEX d7_idx2 on d7 (DELETED_AT)");
  odbc_.expect("GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.d7 TO [vyr]");
  expect_adds_table({});
  expect_base(kChecks);
  columns({"n", "c"});
  expect_base(kPrivileges);
  columns({"g", "p", "w"});
  odbc_.row({"EDITOR2", "INSERT", "0"});
  odbc_.row({"VIEWER", "SELECT", "0"});
  odbc_.expect("GRANT INSERT ON a7 TO [EDITOR2]");
  odbc_.expect("GRANT INSERT ON d7 TO [EDITOR2]");
  odbc_.expect("GRANT SELECT ON a7 TO [VIEWER]");
  odbc_.expect("GRANT SELECT ON d7 TO [VIEWER]");
  odbc_.expect("GRANT UPDATE, DELETE, SELECT   ON [EDITOR1].[A7] TO [EDITOR2]");
  odbc_.expect("GRANT UPDATE, DELETE, SELECT   ON [EDITOR1].[D7] TO [EDITOR2]");
  odbc_.expect("GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.parcels TO [vyr]");
  odbc_.expect("GRANT EXECUTE ON EDITOR1.i7_get_ids TO [vyr]");
  odbc_.expect("GRANT EXECUTE ON EDITOR1.i7_return_ids TO [vyr]");
  ASSERT_EQ(DB_registered_table_multiversion(inst_, &reg_, 1, 0), 0);
  EXPECT_EQ(log_text().find("granting"), std::string::npos) << "nothing widened on the table";
}

// Asked for, the widening of the table's grants: the grantee who may insert gets SELECT,
// UPDATE and DELETE on the table itself with EXECUTE on the id procedures, and the grant
// is logged; one who may only read is left as it was.
TEST_F(MssMultiversion, WideningTheTableGrantsIsAskedForAndLogged) {
  open_ready();
  expect_base(kIdentity);
  odbc_.row({"0"});
  expect_base(kPrivileges);
  columns({"g", "p", "w"});
  odbc_.row({"EDITOR2", "INSERT", "0"});
  odbc_.row({"VIEWER", "SELECT", "0"});
  odbc_.expect("GRANT UPDATE, DELETE, SELECT   ON [EDITOR1].[PARCELS] TO [EDITOR2]");
  odbc_.expect("GRANT EXECUTE ON EDITOR1.i7_get_ids TO [EDITOR2]");
  odbc_.expect("GRANT EXECUTE ON EDITOR1.i7_return_ids TO [EDITOR2]");
  // The deletes table cannot be made: nothing is left behind.
  odbc_.expect(
      "CREATE TABLE [D7] ( [VYR_STATE_ID] BIGINT NOT NULL,  [VYR_DELETES_ROW_ID] INTEGER NOT NULL,  [DELETED_AT] "
      "BIGINT NOT NULL) ");
  odbc_.fail("42000", 262, "CREATE TABLE permission denied in database 'gisdb'.");
  EXPECT_NE(DB_registered_table_multiversion(inst_, &reg_, 1, DB_MULTIVERSION_WIDEN_WRITER_GRANTS), 0);
  const std::string log = log_text();
  EXPECT_NE(log.find("granting EDITOR2 the missing privileges (mask 22)"), std::string::npos) << log;
  EXPECT_EQ(log.find("VIEWER"), std::string::npos) << log;
}

// An identity column: -53 before anything is made.
TEST_F(MssMultiversion, IdentityColumnRefused) {
  open_ready();
  expect_base(kIdentity);
  odbc_.row({"1"});
  EXPECT_EQ(DB_registered_table_multiversion(inst_, &reg_, 1, 0), QO_INVALID_COLUMN_TYPE);
}

// A unique index on a user column without leave to copy it: -195, and both companion
// tables are dropped again (the failure's DBMS state kept), whether a multiversioned
// view is asked for or not (the view flag gives no leave); with leave the copy is made
// and not unique.
TEST_F(MssMultiversion, UniqueUserIndexLeavesNoCompanion) {
  open_ready();
  const int32_t flags = reg_.object_flags;
  for (const int32_t view : {0, DB_REG_HAS_MV_VIEW}) {
    SCOPED_TRACE(view);
    reg_.object_flags = flags | view;
    expect_deletes_table();
    expect_adds_table({{"NAME_UK", "NAME", "1", "0", "2"}}, view != 0);
    expect_drop("A7");
    expect_drop("D7");
    EXPECT_EQ(DB_registered_table_multiversion(inst_, &reg_, 1, 0), QO_UNIQUE_INDEX_NOT_COPIED);
  }
}

// A layer in geometry gets its spatial index on the adds table; the base table gets one
// too only when it has none yet.
TEST_F(MssMultiversion, NativeLayerAddsTableGetsItsSpatialIndex) {
  expect_native_layer_enable(false);
  ASSERT_EQ(DB_registered_table_multiversion(inst_, &reg_, 1, 0), 0);
}
TEST_F(MssMultiversion, NativeLayerIndexedBaseTableKeepsItsIndex) {
  expect_native_layer_enable(true);
  ASSERT_EQ(DB_registered_table_multiversion(inst_, &reg_, 1, 0), 0);
}

// A layer in geometry keeping CAD data in its side table VYR_GEOMETRY12: its key takes
// VYR_STATE_ID. A failure after that puts the old key back and drops both companions; a
// failure before it leaves the side table alone (putting back a key never changed would
// drop the table's key).
TEST_F(MssMultiversion, CadSideTableKeyPutBackOnlyWhenChanged) {
  const std::vector<std::string> rekey = {
      "ALTER TABLE VYR_GEOMETRY12 ADD VYR_STATE_ID BIGINT NOT NULL CONSTRAINT geomdef12 DEFAULT 0",
      "ALTER TABLE VYR_GEOMETRY12 DROP CONSTRAINT geom12_idx",
      "ALTER TABLE VYR_GEOMETRY12 ADD CONSTRAINT geom12_idx PRIMARY KEY CLUSTERED (GEOMETRY_ID, VYR_STATE_ID)"};
  const std::vector<std::string> back = {
      "ALTER TABLE VYR_GEOMETRY12 DROP CONSTRAINT geom12_idx", "ALTER TABLE VYR_GEOMETRY12 DROP CONSTRAINT geomdef12",
      "DELETE FROM VYR_GEOMETRY12 WHERE VYR_STATE_ID != 0", "ALTER TABLE VYR_GEOMETRY12 DROP COLUMN VYR_STATE_ID",
      "ALTER TABLE VYR_GEOMETRY12 ADD CONSTRAINT geom12_idx PRIMARY KEY CLUSTERED (GEOMETRY_ID)"};
  expect_native_layer_enable(false, true, vyr::sqlserver::kLayerCad);
  for (const std::string& sql : rekey) odbc_.expect(sql.c_str());
  odbc_.expect("GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.VYR_GEOMETRY12 TO [vyr]");
  odbc_.fail("42000", 4613, "Grantor does not have GRANT permission.");
  for (const std::string& sql : back) odbc_.expect(sql.c_str());
  expect_drop("A7");
  expect_drop("D7");
  EXPECT_NE(DB_registered_table_multiversion(inst_, &reg_, 1, 0), 0);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 4613) << "the failure's error is kept across the undo";
}

// Each change of the side table commits on its own: when the key with VYR_STATE_ID is
// refused after the old key went, the old key is made again and the state column goes
// again before both companions go, and the refusal is the answer.
TEST_F(MssMultiversion, CadSideTableGetsItsOldKeyBackWhenTheNewOneFails) {
  expect_native_layer_enable(false, true, vyr::sqlserver::kLayerCad);
  odbc_.expect("ALTER TABLE VYR_GEOMETRY12 ADD VYR_STATE_ID BIGINT NOT NULL CONSTRAINT geomdef12 DEFAULT 0");
  odbc_.expect("ALTER TABLE VYR_GEOMETRY12 DROP CONSTRAINT geom12_idx");
  odbc_.expect("ALTER TABLE VYR_GEOMETRY12 ADD CONSTRAINT geom12_idx PRIMARY KEY CLUSTERED (GEOMETRY_ID, VYR_STATE_ID)");
  odbc_.fail("42000", 1105, "Could not allocate space for object 'VYR_GEOMETRY12' because the filegroup is full.");
  odbc_.expect("ALTER TABLE VYR_GEOMETRY12 ADD CONSTRAINT geom12_idx PRIMARY KEY CLUSTERED (GEOMETRY_ID)");
  odbc_.expect("ALTER TABLE VYR_GEOMETRY12 DROP CONSTRAINT geomdef12");
  odbc_.expect("ALTER TABLE VYR_GEOMETRY12 DROP COLUMN VYR_STATE_ID");
  expect_drop("A7");
  expect_drop("D7");
  EXPECT_EQ(DB_registered_table_multiversion(inst_, &reg_, 1, 0), QO_DBMS_STORAGE_FULL);
  EXPECT_NE(vyr::core::narrow(inst_->common.xerr.message).find("the filegroup is full"), std::string::npos)
      << "the refusal's error is kept across the put-back";
}

TEST_F(MssMultiversion, CadSideTableUntouchedByAFailureBeforeItsRekey) {
  expect_native_layer_enable(false, true, vyr::sqlserver::kLayerCad);
  odbc_.fail("42000", 4613, "Grantor does not have GRANT permission.");
  expect_drop("A7");
  expect_drop("D7");
  EXPECT_NE(DB_registered_table_multiversion(inst_, &reg_, 1, 0), 0);
  EXPECT_EQ(odbc_.statements().find("VYR_GEOMETRY12"), std::string::npos) << odbc_.statements();
}

// Versioning off: the side table loses its key, its state column's default, the rows
// of the versions dropped and the column, then gets its key on GEOMETRY_ID. A failure
// of any step after the key went puts back what went, newest first, so the table is
// left with its key (GEOMETRY_ID, VYR_STATE_ID), its column and its default; the
// failure is the answer, its error kept.
TEST_F(MssMultiversion, OffLeavesTheCadSideTableKeyedWhateverStepFails) {
  const std::vector<std::string> steps = {
      "ALTER TABLE VYR_GEOMETRY12 DROP CONSTRAINT geom12_idx", "ALTER TABLE VYR_GEOMETRY12 DROP CONSTRAINT geomdef12",
      "DELETE FROM VYR_GEOMETRY12 WHERE VYR_STATE_ID != 0", "ALTER TABLE VYR_GEOMETRY12 DROP COLUMN VYR_STATE_ID",
      "ALTER TABLE VYR_GEOMETRY12 ADD CONSTRAINT geom12_idx PRIMARY KEY CLUSTERED (GEOMETRY_ID)"};
  const std::string old_key =
      "ALTER TABLE VYR_GEOMETRY12 ADD CONSTRAINT geom12_idx PRIMARY KEY CLUSTERED (GEOMETRY_ID, VYR_STATE_ID)";
  const std::string old_default = "ALTER TABLE VYR_GEOMETRY12 ADD CONSTRAINT geomdef12 DEFAULT 0 FOR VYR_STATE_ID";
  const std::string old_column = "ALTER TABLE VYR_GEOMETRY12 ADD VYR_STATE_ID BIGINT NOT NULL CONSTRAINT geomdef12 DEFAULT 0";
  const std::vector<std::vector<std::string>> undo = {
      {}, {old_key}, {old_default, old_key}, {old_default, old_key}, {old_column, old_key}};
  open_ready();
  reg_.object_flags |= DB_REG_MULTIVERSION | DB_REG_LAYER;
  cache_layer(12, QO_STORAGE_GEOMETRY_TYPE | 0x400000);
  for (size_t failing = 0; failing < steps.size(); ++failing) {
    SCOPED_TRACE(steps[failing]);
    odbc_.expect(registry_by_name("A7").c_str());
    odbc_.expect("drop table [GISDB].[EDITOR1].[A7]");
    expect_drop("D7");
    odbc_.expect("{ call gisdb.vyr.VYR_registry_clear_modified (7) }");
    for (size_t i = 0; i <= failing; ++i) odbc_.expect(steps[i].c_str());
    odbc_.fail("42000", 5074, "The object 'geom12_idx' is dependent on column 'VYR_STATE_ID'.");
    for (const std::string& sql : undo[failing]) odbc_.expect(sql.c_str());
    EXPECT_EQ(DB_registered_table_multiversion(inst_, &reg_, 0, 0), QO_DB_IO_ERROR);
    EXPECT_EQ(inst_->common.xerr.dbms_code, 5074) << "the failure's error is kept across the undo";
  }
}

// Versioning off on SQL Azure: the side table's state-0 rows wait in a temporary table
// while the key changes; when a change fails they go back into the side table.
TEST_F(MssMultiversion, AzureCadRowsGoBackWhenTheRekeyFails) {
  open_ready();
  inst_->azure = 1;
  reg_.object_flags |= DB_REG_MULTIVERSION | DB_REG_LAYER;
  cache_layer(12, QO_STORAGE_GEOMETRY_TYPE | 0x400000);
  odbc_.expect(registry_by_name("A7").c_str());
  odbc_.expect("drop table [GISDB].[EDITOR1].[A7]");
  expect_drop("D7");
  odbc_.expect("{ call gisdb.vyr.VYR_registry_clear_modified (7) }");
  odbc_.expect("CREATE TABLE #VYR_GEOMETRY12_tmp (GEOMETRY_ID BIGINT NOT NULL, CAD VARBINARY(max))");
  odbc_.expect(
      "INSERT INTO #VYR_GEOMETRY12_tmp(GEOMETRY_ID, CAD) SELECT GEOMETRY_ID, CAD FROM VYR_GEOMETRY12 WHERE "
      "VYR_STATE_ID = 0");
  odbc_.expect("TRUNCATE TABLE VYR_GEOMETRY12 ");
  odbc_.expect("ALTER TABLE VYR_GEOMETRY12 DROP CONSTRAINT geom12_idx");
  odbc_.fail("42000", 4902, "Cannot find the object because it does not exist or you do not have permissions.");
  odbc_.expect("INSERT INTO VYR_GEOMETRY12 (GEOMETRY_ID, CAD) SELECT GEOMETRY_ID, CAD FROM #VYR_GEOMETRY12_tmp");
  odbc_.expect("DROP TABLE #VYR_GEOMETRY12_tmp");
  EXPECT_NE(DB_registered_table_multiversion(inst_, &reg_, 0, 0), 0);
  EXPECT_NE(vyr::core::narrow(inst_->common.xerr.message).find("Cannot find the object"), std::string::npos)
      << "the failure's error is kept across the put-back";
  inst_->azure = 0;
}

// A key clause of a keyword that is more than a clause is refused before the table is
// made; a clause is let through.
TEST(MssDbtuneClause, OnlyStorageAndIndexClauses) {
  struct Case {
    const char16_t* text;
    bool ok;
  } cases[] = {
      {u"", true},
      {u"WITH FILLFACTOR = 75", true},
      {u"WITH (PAD_INDEX = ON, FILLFACTOR = 80, DATA_COMPRESSION = PAGE)", true},
      {u"ON [PRIMARY]", true},
      {u"ON ps_dates(DELETED_AT)", true},
      {u"TEXTIMAGE_ON lobs WITH (DATA_COMPRESSION = ROW)", true},
      {u"FILLFACTOR = 90 ON fg1", true},
      {u"WITH FILLFACTOR = 75; DROP TABLE x", false},
      {u"WITH FILLFACTOR = 75 DROP TABLE x", false},
      {u"ON [PRIMARY] -- comment", false},
      {u"ON [PRIMARY] /* x */", false},
      {u"WITH (FILLFACTOR = 75", false},
      {u"ON 'x'", false},
      {u"ON [a]]b]", false},
      {u"EXEC xp_cmdshell", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vyr::sqlserver::db_dbtune_check_clause(c.text), c.ok ? 0 : QO_INVALID_PARAM_VALUE)
        << vyr::core::narrow(c.text);
}

// Versioning off: a7 that cannot be dropped is reported after the rest is done (d7
// dropped, the modified-table entries cleared, the unit of work ended), with a7's
// DBMS error.
TEST_F(MssMultiversion, OffReportsACompanionNotDropped) {
  open_ready();
  reg_.object_flags |= DB_REG_MULTIVERSION;
  odbc_.expect(registry_by_name("A7").c_str());
  odbc_.expect("drop table [GISDB].[EDITOR1].[A7]");
  odbc_.fail("42000", 3701, "Cannot drop the table 'a7', because you do not have permission.");
  expect_drop("D7");
  odbc_.expect("{ call gisdb.vyr.VYR_registry_clear_modified (7) }");
  EXPECT_EQ(DB_registered_table_multiversion(inst_, &reg_, 0, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 3701);
}

}  // namespace
