// The tables of a raster column over the scripted driver: the DDL of binary and ST_Raster
// storage (Azure and not, clustering rules of the band table), grants re-issued on each
// new table, the out-of-row option and the drop its failure makes, drops and truncates
// that pass over missing tables, and a taken-over column that issues nothing.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "raster_script.h"
#include "vyr/backend/raster_storage.h"

namespace {

using msstest::expect_version;
using msstest::Scripted;
using namespace rastertest;

using MssRasterTables = Scripted;

// Each case appends the key clause to this shared prefix, so the prefix ends right after PRIMARY
// KEY. The spacing belongs to the statement: the raster and block tables have two spaces before
// CLUSTERED, the band table one.
const std::string kRas =
    "CREATE TABLE [gisdb].[gis].[VYR_ras_7] (raster_id     INTEGER      NOT NULL,       raster_flags  INTEGER        "
    "  NULL,      description   NVARCHAR(65)     NULL,      CONSTRAINT VYR_ras_7_pk PRIMARY KEY ";
const std::string kBnd =
    "CREATE TABLE [gisdb].[gis].[VYR_bnd_7]   (rasterband_id  INTEGER      NOT NULL,   sequence_nbr   INTEGER      "
    "NOT NULL,   raster_id      INTEGER      NOT NULL,   name           NVARCHAR(65)     NULL,   band_flags     "
    "INTEGER      NOT NULL,   band_width     INTEGER      NOT NULL,   band_height    INTEGER      NOT NULL,   "
    "band_types     INTEGER      NOT NULL,   block_width    INTEGER      NOT NULL,   block_height   INTEGER      NOT "
    "NULL,   block_origin_x DOUBLE PRECISION   NOT NULL,   block_origin_y DOUBLE PRECISION   NOT NULL,   eminx       "
    "   DOUBLE PRECISION   NOT NULL,   eminy          DOUBLE PRECISION   NOT NULL,   emaxx          DOUBLE PRECISION "
    "  NOT NULL,   emaxy          DOUBLE PRECISION   NOT NULL,   cdate          INTEGER      NOT NULL,   mdate       "
    "   INTEGER      NOT NULL,   CONSTRAINT VYR_bnd_7_pk PRIMARY KEY ";
// Stops at the column type because the storage kinds differ in the very next characters: binary
// goes on with two spaces before NOT NULL, ST_Raster with one. The block prefix below is cut at
// the same place for the same reason.
const std::string kAux = "CREATE TABLE [gisdb].[gis].[VYR_aux_7]   (rasterband_id   INTEGER   NOT NULL,   type       "
                         "     INTEGER   NOT NULL,   object          VARBINARY(MAX)";
const std::string kBlk =
    "CREATE TABLE [gisdb].[gis].[VYR_blk_7]  (rasterband_id   INTEGER   NOT NULL,   rrd_factor      INTEGER   NOT "
    "NULL,   row_nbr         INTEGER   NOT NULL,   col_nbr         INTEGER   NOT NULL,   block_data      "
    "VARBINARY(MAX)";

// Runs one create per case and checks the complete DDL text. The tables come in the order raster,
// band, auxiliary, block for binary storage (kind 0), and auxiliary, block for ST_Raster (kind 3).
TEST_F(MssRasterTables, DdlByStorageKindAzureAndClusterRules) {
  struct Case {
    const char* what;
    int32_t kind;
    bool azure;
    // Rows of keyword name, parameter and text that the configuration read returns. An empty list
    // leaves the built-in choices in force, as the ST_Raster case shows: clustered keys and a fill
    // factor of 75.
    std::vector<std::vector<const char*>> keyword;
    std::vector<std::string> ddl;
  };
  // The index text expected when no keyword overrides it. On Azure it survives only behind the
  // band table's primary key.
  const std::string fill = "WITH FILLFACTOR = 75 ";
  // At most one index of a SQL Server table can be clustered, so the band table's two keys have to
  // be read together. By default neither is clustered; BND_CLUSTER_COMPOSITE = 1 moves CLUSTERED
  // to the unique key while the primary key stays NONCLUSTERED; on Azure the primary key takes it.
  // The Azure case also sets RAS_CLUSTER_ID and AUX_CLUSTER_COMPOSITE to 0 and still expects
  // CLUSTERED, so those settings are overruled there, while ON rasters is still appended.
  const Case cases[] = {
      {"binary, the defaults with a storage text on the block table",
       0,
       false,
       {{"DEFAULTS", "BLK_STORAGE", "ON blobs"}},
       {kRas + " CLUSTERED (raster_id) " + fill + ") ",
        kBnd + "NONCLUSTERED (rasterband_id) " + fill + ",  CONSTRAINT VYR_bnd_7_uk2 UNIQUE (raster_id, sequence_nbr) " +
            fill + ") ",
        kAux + "  NOT NULL,   CONSTRAINT VYR_aux_7_pk PRIMARY KEY CLUSTERED (rasterband_id, type) " + fill + ") ",
        kBlk + "  NOT NULL,   CONSTRAINT VYR_blk_7_pk PRIMARY KEY  CLUSTERED (rasterband_id, rrd_factor, row_nbr, "
               "col_nbr) " + fill + ") ON blobs"}},
      {"binary, the band table's unique key clustered and nothing else",
       0,
       false,
       {{"DEFAULTS", "BND_CLUSTER_COMPOSITE", "1"},
        {"DEFAULTS", "RAS_CLUSTER_ID", "0"},
        {"DEFAULTS", "AUX_CLUSTER_COMPOSITE", "0"},
        {"DEFAULTS", "BLK_CLUSTER_COMPOSITE", "0"}},
       {kRas + " NONCLUSTERED (raster_id) " + fill + ") ",
        kBnd + "NONCLUSTERED (rasterband_id) " + fill +
            ",  CONSTRAINT VYR_bnd_7_uk2 UNIQUE CLUSTERED (raster_id, sequence_nbr) " + fill + ") ",
        kAux + "  NOT NULL,   CONSTRAINT VYR_aux_7_pk PRIMARY KEY NONCLUSTERED (rasterband_id, type) " + fill + ") ",
        kBlk + "  NOT NULL,   CONSTRAINT VYR_blk_7_pk PRIMARY KEY  NONCLUSTERED (rasterband_id, rrd_factor, row_nbr, "
               "col_nbr) " + fill + ") "}},
      {"binary on Azure: clustered keys, no index texts but the band id's, storage kept",
       0,
       true,
       {{"DEFAULTS", "RAS_CLUSTER_ID", "0"},
        {"DEFAULTS", "AUX_CLUSTER_COMPOSITE", "0"},
        {"DEFAULTS", "RAS_STORAGE", "ON rasters"}},
       {kRas + " CLUSTERED (raster_id) ) ON rasters",
        kBnd + "CLUSTERED (rasterband_id) " + fill + ",  CONSTRAINT VYR_bnd_7_uk2 UNIQUE (raster_id, sequence_nbr) ) ",
        kAux + "  NOT NULL,   CONSTRAINT VYR_aux_7_pk PRIMARY KEY CLUSTERED (rasterband_id, type) ) ",
        kBlk + "  NOT NULL,   CONSTRAINT VYR_blk_7_pk PRIMARY KEY  CLUSTERED (rasterband_id, rrd_factor, row_nbr, "
               "col_nbr) ) "}},
      {"ST_Raster storage: the auxiliary and block tables only",
       3,
       false,
       {},
       {kAux + " NOT NULL,   CONSTRAINT VYR_aux_7_pk PRIMARY KEY CLUSTERED (rasterband_id, type) " + fill + ") ",
        kBlk + " NOT NULL,   CONSTRAINT VYR_blk_7_pk PRIMARY KEY  CLUSTERED (rasterband_id, rrd_factor, row_nbr, "
               "col_nbr) " + fill + ") "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_ready();
    inst_->azure = c.azure ? 1 : 0;
    // The keywords are scripted ahead of the first CREATE TABLE and once per create call, not once
    // per table.
    expect_keyword(odbc_, c.keyword, "DEFAULTS");
    for (const std::string& ddl : c.ddl) {
      odbc_.expect(ddl.c_str());
      expect_version(odbc_, inst_);
      // No grant rows on the business table, so no GRANT statement may follow the new table.
      expect_grants(odbc_, {}, "gis", "parcels");
    }
    QO_RASTERCOLUMN col = raster_column(c.kind);
    EXPECT_EQ(DB_rastercolumn_create_tables(inst_, &col), 0);
    close();
  }
}

TEST_F(MssRasterTables, GrantsOfTheBusinessTableFollowEachNewTable) {
  open_ready();
  expect_keyword(odbc_, {}, "DEFAULTS");
  odbc_.expect((kAux + " NOT NULL,   CONSTRAINT VYR_aux_7_pk PRIMARY KEY CLUSTERED (rasterband_id, type) WITH "
                       "FILLFACTOR = 75 ) ").c_str());
  expect_version(odbc_, inst_);
  // Three rows for two users: writer's two privileges are gathered into a single GRANT, so two
  // statements follow rather than three.
  expect_grants(odbc_, {{"viewer", "SELECT", "0"}, {"writer", "SELECT", "0"}, {"writer", "UPDATE", "0"}}, "gis",
                "parcels");
  odbc_.expect("GRANT SELECT ON [gis].[VYR_aux_7] TO [viewer]");
  // UPDATE on the business table widens to INSERT and DELETE on the raster table, while viewer,
  // holding SELECT alone, gets SELECT alone.
  odbc_.expect("GRANT SELECT,UPDATE, INSERT, DELETE ON [gis].[VYR_aux_7] TO [writer]");
  // the second table fails: the first stays, the code comes back
  odbc_.expect((kBlk + " NOT NULL,   CONSTRAINT VYR_blk_7_pk PRIMARY KEY  CLUSTERED (rasterband_id, rrd_factor, "
                       "row_nbr, col_nbr) WITH FILLFACTOR = 75 ) ").c_str());
  // Nothing is scripted after this failure: no version or grants read for a table that was not
  // made, and no drop of VYR_aux_7.
  odbc_.fail("42S01", 2714, "There is already an object named 'VYR_blk_7' in the database.");
  QO_RASTERCOLUMN col = raster_column(3);
  EXPECT_EQ(DB_rastercolumn_create_tables(inst_, &col), QO_OBJECT_EXISTS);
  EXPECT_NE(log_text().find("DB_rastercolumn_create_tables error -62"), std::string::npos) << log_text();
}

// Every case creates both ST_Raster tables first and differs only in how the server answers the
// option call on the block table.
TEST_F(MssRasterTables, OutOfRowOptionAndTheDropItsFailureMakes) {
  struct Case {
    const char* what;
    int native;  // 0: the option is set
    int rc;
    bool dropped;
  };
  const Case cases[] = {
      {"set", 0, 0, false},
      {"already set counts as success", 15386, 0, false},
      {"any other failure drops the tables", 15009, QO_DB_IO_ERROR, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_ready();
    // This keyword is what brings on the sp_tableoption call; the creates of the other tests leave
    // it out and expect no such statement.
    expect_keyword(odbc_, {{"DEFAULTS", "BLK_OUT_OF_ROW", "1"}}, "DEFAULTS");
    for (const std::string& ddl :
         {kAux + " NOT NULL,   CONSTRAINT VYR_aux_7_pk PRIMARY KEY CLUSTERED (rasterband_id, type) WITH FILLFACTOR = 75 ) ",
          kBlk + " NOT NULL,   CONSTRAINT VYR_blk_7_pk PRIMARY KEY  CLUSTERED (rasterband_id, rrd_factor, row_nbr, "
                 "col_nbr) WITH FILLFACTOR = 75 ) "}) {
      odbc_.expect(ddl.c_str());
      expect_version(odbc_, inst_);
      expect_grants(odbc_, {}, "gis", "parcels");
    }
    odbc_.expect("sp_tableoption ?,'large value types out of row','1' ");
    odbc_.binds({"[gisdb].[gis].[VYR_blk_7]"});
    if (c.native) odbc_.fail("42000", c.native, "The option cannot be set.");
    // The drops run block first, then auxiliary, the reverse of the creation. Only two are
    // expected because kind 3 has no raster or band table.
    if (c.dropped) {
      odbc_.expect("drop table [gisdb].[gis].[VYR_blk_7]");
      odbc_.expect("drop table [gisdb].[gis].[VYR_aux_7]");
    }
    QO_RASTERCOLUMN col = raster_column(3);
    EXPECT_EQ(DB_rastercolumn_create_tables(inst_, &col), c.rc);
    EXPECT_NE(odbc_.params_log().find("1=[gisdb].[gis].[VYR_blk_7];"), std::string::npos)
        << "the table's name bound, not pasted: " << odbc_.params_log();
    if (c.dropped) {
      // The two drops succeed on the same instance after the option failed, so they must not
      // overwrite the stored error: 15009 has to be there still when the call returns.
      EXPECT_EQ(inst_->common.xerr.dbms_code, c.native) << "the option's error, not the drop's";
    }
    close();
  }
}

TEST_F(MssRasterTables, DropAndTruncatePassOverMissingTables) {
  open_ready();
  // binary: raster, band, block, aux; a missing one is passed over
  for (const char* t : {"VYR_ras_7", "VYR_bnd_7", "VYR_blk_7", "VYR_aux_7"}) {
    odbc_.expect(("drop table [gisdb].[gis].[" + std::string(t) + "]").c_str());
    // The miss is put on the second of four tables, so the drops of the block and auxiliary tables
    // after it prove that the loop goes on.
    if (std::string(t) == "VYR_bnd_7") odbc_.fail("42S02", 3701, "Cannot drop the table, it does not exist.");
  }
  QO_RASTERCOLUMN binary = raster_column(0);
  EXPECT_EQ(DB_rastercolumn_drop_tables(inst_, &binary), 0);
  // another failure ends the drop at once
  odbc_.expect("drop table [gisdb].[gis].[VYR_blk_7]");
  // The block table is the first one dropped for kind 3, so no statement for VYR_aux_7 is scripted
  // behind this failure.
  odbc_.fail("42000", 3726, "Could not drop object because it is referenced.");
  QO_RASTERCOLUMN st = raster_column(3);
  EXPECT_EQ(DB_rastercolumn_drop_tables(inst_, &st), QO_DB_IO_ERROR);
  // truncate every table whatever the kind, then the column of both tables of a
  // multiversioned business table
  for (const char* t : {"VYR_ras_7", "VYR_bnd_7", "VYR_blk_7", "VYR_aux_7"}) {
    odbc_.expect(("TRUNCATE TABLE [gisdb].[gis].[" + std::string(t) + "]").c_str());
    // A missing table is reported with native code 4701 by TRUNCATE and 3701 by DROP; both arrive
    // under state 42S02 and both are passed over.
    if (std::string(t) == "VYR_ras_7") odbc_.fail("42S02", 4701, "Cannot find the object.");
  }
  odbc_.expect("UPDATE [gisdb].[gis].[parcels] SET [image] = NULL");
  // The second table's name comes from the registration: id 12 gives a12. The multiversion flag
  // set below is what calls for this statement.
  odbc_.expect("UPDATE [gisdb].[gis].[a12] SET [image] = NULL");
  DB_REGINFO reg{};
  reg.registration_id = 12;
  reg.object_flags = DB_REG_MULTIVERSION;
  EXPECT_EQ(DB_rastercolumn_truncate_tables(inst_, &st, &reg), 0);
}

// No statement is scripted after the connection is ready, so the three calls must return 0 on the
// mask bit alone.
TEST_F(MssRasterTables, ATakenOverColumnIssuesNothing) {
  open_ready();
  QO_RASTERCOLUMN col = raster_column(0);
  col.rastercolumn_mask |= QO_RASTERCOLUMN_TAKEN_OVER;
  EXPECT_EQ(DB_rastercolumn_create_tables(inst_, &col), 0);
  EXPECT_EQ(DB_rastercolumn_drop_tables(inst_, &col), 0);
  // The registration may be null here because the call ends before it needs the business table.
  EXPECT_EQ(DB_rastercolumn_truncate_tables(inst_, &col, nullptr), 0);
}

TEST_F(MssRasterTables, ViewsOverTheBaseColumnsTables) {
  open_ready();
  // the base column 7 read for its tables; the views are named by the view column's id
  expect_rastercolumn_rows(odbc_, select_from() + "   WHERE rastercolumn_id = ? ", {rastercolumn_row("7", "EDITOR1")});
  odbc_.binds({"7"});
  // Two ids meet in this statement: 11, the view column's own, names the view, and 7, its base
  // column's, names the table. The schema EDITOR1 comes from the row read for the base column, not
  // from the view column.
  odbc_.expect("CREATE VIEW VYR_aux_11 as select * from [gisdb].[EDITOR1].[VYR_aux_7]");
  expect_version(odbc_, inst_);
  expect_grants(odbc_, {}, "gis", "parcels");
  odbc_.expect("CREATE VIEW VYR_blk_11 as select * from [gisdb].[EDITOR1].[VYR_blk_7]");
  // No version read is scripted before this second grants read, unlike in the table tests, where
  // one goes with each new table.
  expect_grants(odbc_, {}, "gis", "parcels");
  QO_RASTERCOLUMN view = raster_column(3, 11);
  view.base_rastercolumn_id = 7;
  EXPECT_EQ(DB_rastercolumn_create_views(inst_, &view), 0);
  // dropped block first; a view already gone is passed over
  odbc_.expect("drop view [GIS].[VYR_BLK_11]");
  odbc_.fail("42S02", 3701, "Cannot drop the view, because it does not exist.");
  // After the failed drop the view is probed with a select that can return no rows. Its error 208
  // confirms that the view is gone, and the auxiliary view is dropped next.
  odbc_.expect("SELECT * FROM [GIS].[VYR_BLK_11] WHERE 1 = 0");
  odbc_.fail("42S02", 208, "Invalid object name.");
  // The drops use bracketed upper-case names with the schema, while the creates above use the
  // plain mixed-case name without one.
  odbc_.expect("drop view [GIS].[VYR_AUX_11]");
  EXPECT_EQ(DB_rastercolumn_drop_views(inst_, &view), 0);
}

}  // namespace
