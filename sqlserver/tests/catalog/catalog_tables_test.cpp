// The catalogue tables: the storage rule's exceptions (METADATA's and LAYER_STATS' keys,
// ARCHIVES without texts), the release table, the exists probes with their codes, and
// the upgrades they bring (SPATIAL_REFERENCES columns, METADATA's database column, the
// views of GEOMETRY_COLUMNS and DBTUNE).
#include <algorithm>
#include <string>

#include "../mss_scripted.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;

using MssCatalogTables = Scripted;

// The value-initialised structure supplies the terminating zeros, since only the characters
// themselves are copied, and leaves the other text slots empty. Nothing checks the length, so each
// text has to be shorter than its slot.
DB_SYSTAB_STORAGE_CONFIG storage(const char16_t* index, const char16_t* table) {
  DB_SYSTAB_STORAGE_CONFIG st{};
  st.state = DB_SYSTAB_STORAGE_FILLED;
  std::u16string i = index, t = table;
  std::copy(i.begin(), i.end(), st.text[DB_SYSTAB_B_INDEX_USER]);
  std::copy(t.begin(), t.end(), st.text[DB_SYSTAB_B_STORAGE]);
  return st;
}

// Left open on purpose: it stops after the key with a blank, and the caller appends either the
// closing parenthesis alone or the storage texts around it.
constexpr const char* kMetadataColumns =
    "CREATE TABLE gisdb.vyr.VYR_metadata ( record_id INTEGER NOT NULL, object_database NVARCHAR(32) NULL, "
    "object_name NVARCHAR(160) NOT NULL, object_owner NVARCHAR(32) NOT NULL, object_type INTEGER NOT NULL, "
    "class_name NVARCHAR(32) NULL, property NVARCHAR(32) NULL, prop_value NVARCHAR(255) NULL, description "
    "NVARCHAR(65) NULL, creation_date DATETIME NOT NULL, CONSTRAINT vyrmetadata_pk PRIMARY KEY (record_id) ";
// Stops after the unique key, because the index text goes there, before the primary key on oid.
// SQL Server counts nulls as equal in a unique constraint, so a layer can have just one row with a
// null version_id.
constexpr const char* kLayerStatsColumns =
    "CREATE TABLE gisdb.vyr.VYR_layer_stats ( oid INTEGER IDENTITY (1,1) NOT NULL, layer_id INTEGER NOT NULL, "
    "version_id INTEGER NULL, minx DOUBLE PRECISION NOT NULL, miny DOUBLE PRECISION NOT NULL, maxx DOUBLE PRECISION "
    "NOT NULL, maxy DOUBLE PRECISION NOT NULL, minz DOUBLE PRECISION NULL, minm DOUBLE PRECISION NULL, maxz DOUBLE "
    "PRECISION NULL, maxm DOUBLE PRECISION NULL, total_features INTEGER NOT NULL, total_points INTEGER NOT NULL, "
    "last_analyzed DATETIME NOT NULL, CONSTRAINT vyrlayer_stats_fk1 FOREIGN KEY (layer_id) REFERENCES "
    "gisdb.vyr.VYR_layers (layer_id) ON DELETE CASCADE, CONSTRAINT vyrlayer_stats_fk2 FOREIGN KEY (version_id) "
    "REFERENCES gisdb.vyr.VYR_versions (version_id) ON DELETE CASCADE, CONSTRAINT vyrlayer_stats_uk UNIQUE "
    "(layer_id, version_id) ";
// Complete with its closing parenthesis, as nothing is ever appended. The foreign keys name no
// delete rule, so the server refuses to delete a registration that an archive row still refers to.
constexpr const char* kArchives =
    "CREATE TABLE gisdb.vyr.VYR_archives ( archiving_regid INTEGER NOT NULL, history_regid INTEGER NOT NULL, "
    "from_date NVARCHAR(32) NOT NULL, to_date NVARCHAR(32) NOT NULL, archive_date BIGINT NOT NULL, archive_flags "
    "BIGINT NOT NULL, CONSTRAINT archives_pk PRIMARY KEY (archiving_regid), CONSTRAINT archives_uk UNIQUE "
    "(history_regid), CONSTRAINT archives_fk1 FOREIGN KEY (archiving_regid) REFERENCES gisdb.vyr.VYR_table_registry "
    "(registration_id), CONSTRAINT archives_fk2 FOREIGN KEY (history_regid) REFERENCES gisdb.vyr.VYR_table_registry "
    "(registration_id))";

// The tables whose keys take no fill factor by default, and where the texts go when set.
TEST_F(MssCatalogTables, StorageRuleExceptions) {
  open_ready();
  // METADATA: no fill factor without a read index text
  odbc_.expect((std::string(kMetadataColumns) + ")").c_str());
  odbc_.expect("GRANT SELECT ON vyr.VYR_metadata TO PUBLIC");
  EXPECT_EQ(DB_instance_metadata_table_create(inst_, nullptr), 0);
  DB_SYSTAB_STORAGE_CONFIG st = storage(u"WITH FILLFACTOR = 90", u"ON [USERDATA]");
  // The index text belongs to the key and stays inside the parenthesis; the table text follows the
  // closing one.
  odbc_.expect((std::string(kMetadataColumns) + "WITH FILLFACTOR = 90) ON [USERDATA]").c_str());
  odbc_.expect("GRANT SELECT ON vyr.VYR_metadata TO PUBLIC");
  EXPECT_EQ(DB_instance_metadata_table_create(inst_, &st), 0);
  // LAYER_STATS: the table text stands inside the parentheses, after the key
  odbc_.expect((std::string(kLayerStatsColumns) + ", CONSTRAINT vyrlayer_stats_pk PRIMARY KEY (oid))").c_str());
  odbc_.expect("GRANT SELECT ON vyr.VYR_layer_stats TO PUBLIC");
  EXPECT_EQ(DB_instance_layer_stats_table_create(inst_, nullptr), 0);
  // The index text follows the unique key and the table text the primary key. A primary key is
  // clustered by default, so the filegroup named for it is also where the table's rows are stored.
  odbc_.expect((std::string(kLayerStatsColumns) +
                "WITH FILLFACTOR = 90, CONSTRAINT vyrlayer_stats_pk PRIMARY KEY (oid) ON [USERDATA])")
                   .c_str());
  odbc_.expect("GRANT SELECT ON vyr.VYR_layer_stats TO PUBLIC");
  EXPECT_EQ(DB_instance_layer_stats_table_create(inst_, &st), 0);
  // ARCHIVES: never any text, and an existing table goes on to the grant
  odbc_.expect(kArchives);
  // Error 2714, an object of that name already there, counts as success for this table, so the
  // grant must still be sent and the answer is 0. The filled configuration is passed to show that
  // it changes nothing in the statement.
  odbc_.fail("42S01", 2714, "There is already an object named 'VYR_archives' in the database.");
  odbc_.expect("GRANT SELECT ON vyr.VYR_archives TO PUBLIC");
  EXPECT_EQ(DB_instance_archives_table_create(inst_, &st), 0);
}

TEST_F(MssCatalogTables, ReleaseTableCreateAndProbe) {
  open_ready();
  RELEASE_RECORD rel{};
  rel.major = 10;
  rel.minor = 3;
  rel.bugfix = 6;
  // The apostrophe is there for the INSERT below: inside the quoted literal it has to be doubled,
  // so Release's is sent as Release''s.
  vyr::core::wcopy(rel.desc, RELEASE_DESC_LEN, u"10.3.6 Release's build");
  rel.release = 103006;
  rel.release_low = 93001;
  // Kept in a variable because the same statement is expected twice, once succeeding and once
  // failing.
  const std::string create =
      "CREATE TABLE gisdb.vyr.VYR_version ( MAJOR INTEGER NOT NULL, MINOR INTEGER NOT NULL, BUGFIX INTEGER NOT NULL, "
      "DESCRIPTION NVARCHAR(96) NOT NULL, RELEASE INTEGER NOT NULL, VYRSVR_REL_LOW INTEGER NOT NULL, CONSTRAINT "
      "version_pk PRIMARY KEY (MAJOR) WITH FILLFACTOR = 75)";
  odbc_.expect(create.c_str());
  odbc_.expect(
      "INSERT INTO gisdb.vyr.VYR_version (MAJOR, MINOR, BUGFIX, DESCRIPTION, RELEASE, VYRSVR_REL_LOW) VALUES (10, 3, "
      "6, N'10.3.6 Release''s build', 103006, 93001)");
  odbc_.expect("GRANT SELECT ON vyr.VYR_version TO PUBLIC");
  EXPECT_EQ(DB_instance_release_table_create(inst_, &rel, nullptr), 0);
  // a release table that exists is its own code, and nothing is written into it
  odbc_.expect(create.c_str());
  // Here the same error 2714 that ARCHIVES passes over ends the call. Neither the INSERT nor the
  // GRANT is queued again, so sending either would depart from the script.
  odbc_.fail("42S01", 2714, "There is already an object named 'VYR_version' in the database.");
  EXPECT_EQ(DB_instance_release_table_create(inst_, &rel, nullptr), QO_NAME_IN_USE);
  // The probe names a column instead of using a star, so a table without that column is told apart
  // from a missing table: error 207 gives QO_COLUMN_NOEXIST.
  odbc_.expect("select VYRSVR_REL_LOW from gisdb.vyr.VYR_version");
  odbc_.fail("42S22", 207, "Invalid column name 'VYRSVR_REL_LOW'.");
  EXPECT_EQ(DB_instance_release_table_exists(inst_), QO_COLUMN_NOEXIST);
}

// The probes of the exists operations and what each answers for a missing table.
TEST_F(MssCatalogTables, ExistsProbes) {
  struct Case {
    const char* name;
    // A plain function pointer, which lets one loop run all the probes; it requires that they
    // share this signature.
    int (*exists)(DB_INSTANCE*);
    const char* probe;
    // The answer to error 208. Only the layers table has a code of its own; the others share
    // QO_TABLE_NOEXIST.
    int missing;
  };
  const Case cases[] = {
      {"layers", DB_instance_layers_table_exists, "select minz from gisdb.vyr.VYR_layers", QO_LAYERS_TABLE_MISSING},
      {"locators", DB_instance_vyrlocators_table_exists, "select type from gisdb.vyr.VYR_locators", QO_TABLE_NOEXIST},
      {"archives", DB_instance_archives_table_exists, "select * from gisdb.vyr.VYR_archives", QO_TABLE_NOEXIST},
      {"layer stats", DB_instance_layer_stats_table_exists, "select * from gisdb.vyr.VYR_layer_stats",
       QO_TABLE_NOEXIST},
      {"column registry", DB_instance_column_registry_table_exists, "select * from gisdb.vyr.VYR_column_registry",
       QO_TABLE_NOEXIST},
      {"states", DB_instance_states_table_exists, "select lineage_name from gisdb.vyr.VYR_states", QO_TABLE_NOEXIST},
      {"versions", DB_instance_versions_table_exists, "select * from gisdb.vyr.VYR_versions", QO_TABLE_NOEXIST},
  };
  open_ready();
  // Every probe runs twice, first finding its table and then missing it, so the second call has to
  // ask the server again and cannot reuse the first answer.
  for (const Case& c : cases) {
    odbc_.expect(c.probe);
    EXPECT_EQ(c.exists(inst_), 0) << c.name;
    odbc_.expect(c.probe);
    odbc_.fail("42S02", 208, "Invalid object name.");
    EXPECT_EQ(c.exists(inst_), c.missing) << c.name;
  }
}

TEST_F(MssCatalogTables, SpatialReferencesUpgradeAddsWhatTheProbesMissed) {
  // The two flags say which probe fails, and alter is the single statement the upgrade must then
  // send.
  struct Case {
    bool flags_missing;
    bool tolerances_missing;
    const char* alter;  // null: no statement
  };
  // All four combinations. When both are missing, one ALTER adds everything under a single ADD,
  // object_flags first. That column is NOT NULL and so needs its default: without one the server
  // could not fill the rows already in the table.
  const Case cases[] = {
      {true, false, "ALTER TABLE gisdb.vyr.VYR_spatial_references ADD object_flags integer NOT NULL DEFAULT 0"},
      {false, true,
       "ALTER TABLE gisdb.vyr.VYR_spatial_references ADD xycluster_tol DOUBLE PRECISION NULL, zcluster_tol DOUBLE "
       "PRECISION NULL, mcluster_tol DOUBLE PRECISION NULL"},
      {true, true,
       "ALTER TABLE gisdb.vyr.VYR_spatial_references ADD object_flags integer NOT NULL DEFAULT 0, xycluster_tol "
       "DOUBLE PRECISION NULL, zcluster_tol DOUBLE PRECISION NULL, mcluster_tol DOUBLE PRECISION NULL"},
      {false, false, nullptr},
  };
  open_ready();
  // The rounds share one instance, and what the probes found is kept on it between the calls. The
  // exists call must therefore come before the upgrade, which sends no probe of its own.
  for (const Case& c : cases) {
    odbc_.expect("select object_flags from gisdb.vyr.VYR_spatial_references");
    if (c.flags_missing) odbc_.fail("42S22", 207, "Invalid column name 'object_flags'.");
    // Sent even when the first probe has failed on its missing column, as the upgrade has to know
    // about both.
    odbc_.expect("select xycluster_tol from gisdb.vyr.VYR_spatial_references");
    if (c.tolerances_missing) odbc_.fail("42S22", 207, "Invalid column name 'xycluster_tol'.");
    // the answer is the second probe's: a table lacking only object_flags is "there"
    EXPECT_EQ(DB_instance_spatial_ref_table_exists(inst_), c.tolerances_missing ? QO_COLUMN_NOEXIST : 0);
    if (c.alter) odbc_.expect(c.alter);
    EXPECT_EQ(DB_instance_spatial_ref_table_upgrade(inst_), 0);
    // the bits are spent: a second upgrade runs nothing
    EXPECT_EQ(DB_instance_spatial_ref_table_upgrade(inst_), 0);
  }
  // a first probe failing otherwise is returned at once
  odbc_.expect("select object_flags from gisdb.vyr.VYR_spatial_references");
  // Error 208 means the table itself is missing, not a column, so the second probe is not expected
  // at all.
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.vyr.VYR_spatial_references'.");
  EXPECT_EQ(DB_instance_spatial_ref_table_exists(inst_), QO_TABLE_NOEXIST);
}

// The exists check makes the repair itself: on a missing column it adds and fills it, then answers
// 0 as though it had been there. A missing table, error 208, leads to no repair and gives
// QO_TABLE_NOEXIST.
TEST_F(MssCatalogTables, MetadataOfAnOlderLayoutGetsItsDatabaseColumn) {
  open_ready();
  odbc_.expect("select object_database from gisdb.vyr.VYR_metadata");
  odbc_.fail("42S22", 207, "Invalid column name 'object_database'.");
  odbc_.expect("ALTER TABLE gisdb.vyr.VYR_metadata ADD object_database NVARCHAR(32) NULL");
  // The type condition stands in the join and not in a WHERE clause, so a row of type 2, say, is
  // still updated but finds no registry row and gets a null database, the value the ALTER left it
  // with.
  odbc_.expect(
      "UPDATE m SET m.object_database = r.database_name FROM gisdb.vyr.VYR_metadata m LEFT JOIN "
      "gisdb.vyr.VYR_table_registry r ON m.object_name = r.table_name AND m.object_owner = r.owner AND "
      "m.object_type = 1");
  EXPECT_EQ(DB_instance_metadata_table_exists(inst_), 0);
  odbc_.expect("select object_database from gisdb.vyr.VYR_metadata");
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.vyr.VYR_metadata'.");
  EXPECT_EQ(DB_instance_metadata_table_exists(inst_), QO_TABLE_NOEXIST);
}

// View columns and selected columns pair up by position, twelve each, so the two lists can only be
// changed together. xyunits appears twice because x_scale and y_scale share it.
constexpr const char* kSrsView =
    "CREATE VIEW vyr.ST_SPATIAL_REFERENCE_SYSTEMS (srs_id, x_offset, x_scale, y_offset, y_scale, z_offset, z_scale, "
    "m_offset, m_scale, organization, organization_coordsys_id, definition) AS SELECT srid, falsex, xyunits, falsey, "
    "xyunits, falsez, zunits, falsem, munits, auth_name, auth_srid, srtext FROM gisdb.vyr.VYR_spatial_references";
// A geometry_type of 0, a null and any number outside 1 to 11 all come out as ST_GEOMETRY, the
// last two through the ELSE. The type schema is the constant 'dbo', not a stored value.
constexpr const char* kGeocolView =
    "CREATE VIEW vyr.ST_GEOMETRY_COLUMNS (table_schema, table_name, column_name, type_schema, type_name, srs_id) AS "
    "SELECT f_table_schema, f_table_name, f_geometry_column, 'dbo', CASE geometry_type WHEN 0 THEN 'ST_GEOMETRY' "
    "WHEN 1 THEN 'ST_POINT' WHEN 2 THEN 'ST_CURVE' WHEN 3 THEN 'ST_LINESTRING' WHEN 4 THEN 'ST_SURFACE' WHEN 5 THEN "
    "'ST_POLYGON' WHEN 6 THEN 'ST_COLLECTION' WHEN 7 THEN 'ST_MULTIPOINT' WHEN 8 THEN 'ST_MULTICURVE' WHEN 9 THEN "
    "'ST_MULTISTRING' WHEN 10 THEN 'ST_MULTISURFACE' WHEN 11 THEN 'ST_MULTIPOLYGON' ELSE 'ST_GEOMETRY' END, srid "
    "FROM gisdb.vyr.VYR_geometry_columns";

// The ST views are made when the check finds them missing; a failure after the first
// view drops both and answers the first failure.
TEST_F(MssCatalogTables, GeometryColumnViews) {
  open_ready();
  odbc_.expect("select * from gisdb.vyr.VYR_geometry_columns");
  // Only the first of the two views is probed; when it is missing, both are created, and the
  // grants wait until both creates have succeeded.
  odbc_.expect("select * from gisdb.vyr.ST_SPATIAL_REFERENCE_SYSTEMS");
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.vyr.ST_SPATIAL_REFERENCE_SYSTEMS'.");
  odbc_.expect(kSrsView);
  odbc_.expect(kGeocolView);
  odbc_.expect("GRANT SELECT ON vyr.ST_SPATIAL_REFERENCE_SYSTEMS TO PUBLIC");
  odbc_.expect("GRANT SELECT ON vyr.ST_GEOMETRY_COLUMNS TO PUBLIC");
  EXPECT_EQ(DB_instance_geocol_table_exists(inst_), 0);

  odbc_.expect("select * from gisdb.vyr.VYR_geometry_columns");
  odbc_.expect("select * from gisdb.vyr.ST_SPATIAL_REFERENCE_SYSTEMS");
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.vyr.ST_SPATIAL_REFERENCE_SYSTEMS'.");
  odbc_.expect(kSrsView);
  odbc_.expect(kGeocolView);
  odbc_.fail("42000", 262, "CREATE VIEW permission denied in database 'gisdb'.");
  // Both drops are sent although the second view was never made. Its drop fails with 3701, and
  // that failure must not replace the create's code as the answer.
  odbc_.expect("drop view vyr.ST_SPATIAL_REFERENCE_SYSTEMS");
  odbc_.expect("drop view vyr.ST_GEOMETRY_COLUMNS");
  odbc_.fail("42000", 3701, "Cannot drop the view 'vyr.ST_GEOMETRY_COLUMNS'.");
  EXPECT_EQ(DB_instance_geocol_table_exists(inst_), QO_NO_PERMISSIONS);
  // the first failure's error survives the drops
  EXPECT_NE(msstest::N(inst_->common.xerr.message).find("CREATE VIEW permission denied"), std::string::npos);
}

TEST_F(MssCatalogTables, DbtuneTableAndItsView) {
  open_ready();
  odbc_.expect(
      "CREATE TABLE gisdb.vyr.VYR_dbtune ( keyword NVARCHAR(32) NOT NULL, parameter_name NVARCHAR(32) NOT NULL, "
      "config_string NVARCHAR(2048) NULL, CONSTRAINT dbtune_pk PRIMARY KEY (keyword, parameter_name) WITH FILLFACTOR "
      "= 75)");
  odbc_.expect("GRANT SELECT ON vyr.VYR_dbtune TO PUBLIC");
  // a view left from before is made again
  odbc_.expect("create view vyr.dbtune as select * from gisdb.vyr.VYR_dbtune");
  odbc_.fail("42S01", 2714, "There is already an object named 'dbtune' in the database.");
  odbc_.expect("drop view vyr.dbtune");
  odbc_.expect("create view vyr.dbtune as select * from gisdb.vyr.VYR_dbtune");
  odbc_.expect("GRANT SELECT ON vyr.dbtune TO PUBLIC");
  EXPECT_EQ(DB_instance_dbtune_table_create(inst_, nullptr), 0);
  // the check makes a missing view
  odbc_.expect("select keyword from gisdb.vyr.VYR_dbtune");
  odbc_.expect("select keyword from vyr.dbtune");
  odbc_.fail("42S02", 208, "Invalid object name 'vyr.dbtune'.");
  odbc_.expect("create view vyr.dbtune as select * from gisdb.vyr.VYR_dbtune");
  odbc_.expect("GRANT SELECT ON vyr.dbtune TO PUBLIC");
  EXPECT_EQ(DB_instance_dbtune_table_exists(inst_), 0);
}

}  // namespace

namespace {

// No ST_Geometry type and no SQL function library on SQL Server: the set-up entry
// points succeed without sending a statement.
TEST_F(MssCatalogTables, SpatialTypeSetUpSendsNothing) {
  open_ready();
  // Taken after the connection is open, so statements sent while opening do not count towards the
  // comparison at the end.
  const size_t before = odbc_.statements().size();
  // A made-up non-null pointer, never dereferenced: only if the call really writes to its output
  // can the value be null afterwards.
  VYRWCHAR* message = reinterpret_cast<VYRWCHAR*>(1);
  EXPECT_EQ(DB_instance_st_geometry_create(inst_, nullptr, &message), 0);
  EXPECT_EQ(message, nullptr);
  EXPECT_EQ(DB_instance_st_geometry_exists(inst_, nullptr), 0);
  EXPECT_EQ(DB_instance_st_geometry_remove(inst_), 0);
  // Set again because the first call has already cleared it, and a leftover null would prove
  // nothing about this one.
  message = reinterpret_cast<VYRWCHAR*>(1);
  EXPECT_EQ(DB_stgeom_create_schema(inst_, nullptr, &message), 0);
  EXPECT_EQ(message, nullptr);
  EXPECT_EQ(DB_instance_functions_exists(inst_), 0);
  EXPECT_EQ(DB_instance_functions_create(inst_, nullptr), 0);
  EXPECT_EQ(odbc_.statements().size(), before);
}

}  // namespace
