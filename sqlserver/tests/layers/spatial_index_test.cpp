// SQL Server's own spatial indexes: the creation texts per kind, server level and SQL
// Azure; the listing and description of a column's index (none -64, two -558); rebuild,
// removal and creation of an index on a table that is no layer.
#include <iterator>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "layers/mss_spatial_index.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/statistics.h"
#include "vyr/core/wstring.h"
#include "vyr/common/layer_cache.h"
#include "vyr/server_config.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/layer.h"

namespace {

using msstest::N;
using msstest::Scripted;
using namespace vyr::sqlserver;

// Builds the text alone, with no connection or script. The comparison covers the whole string, so
// the runs of blanks inside the expected texts count and must not be tidied.
TEST(MssSpatialIndexText, PerKindLevelAndAzure) {
  // Order is xmin, ymin, xmax, ymax. The fractions show the fixed six decimals: -10.5 is written
  // as -10.500000 and 2000.125 as 2000.125000.
  const double box[4] = {-10.5, 0, 100, 2000.125};
  const std::string head = "CREATE SPATIAL INDEX [ix] ON [U1].[PARCELS] ([shape]) USING ";
  const std::string geometry_box = "(BOUNDING_BOX = (-10.500000,0.000000,100.000000,2000.125000)";
  // The fixed grid spells out four MEDIUM levels, while the auto grid texts carry no GRIDS clause.
  // Geography texts have no bounding box in either form.
  const std::string geometry_fixed =
      head + "GEOMETRY_GRID WITH       " + geometry_box + ",      GRIDS = (MEDIUM, MEDIUM, MEDIUM, MEDIUM), CELLS_PER_OBJECT = 16)";
  const std::string geography_fixed =
      head + "GEOGRAPHY_GRID      WITH (GRIDS = (MEDIUM, MEDIUM, MEDIUM, MEDIUM), CELLS_PER_OBJECT = 16)";
  const std::string geography_auto = head + "GEOGRAPHY_AUTO_GRID      WITH (CELLS_PER_OBJECT = 16)";
  struct Case {
    int32_t kind, level;
    bool azure, table_form;
    std::string want;
  };
  // Kind 2 is geometry and kind 1 geography. The auto grid starts at level 6 on a server but at
  // level 7 on SQL Azure, so level 6 with azure set still gives the fixed grid. For geometry,
  // table_form changes only the blank after the comma before CELLS_PER_OBJECT.
  const Case cases[] = {
      {2, 5, false, false, geometry_fixed},
      {2, 6, false, false, head + "GEOMETRY_AUTO_GRID WITH       " + geometry_box + ",CELLS_PER_OBJECT = 16)"},
      {2, 6, false, true, head + "GEOMETRY_AUTO_GRID WITH       " + geometry_box + ", CELLS_PER_OBJECT = 16)"},
      {2, 6, true, false, geometry_fixed},
      {2, 7, true, false, head + "GEOMETRY_AUTO_GRID WITH       " + geometry_box + ",CELLS_PER_OBJECT = 16)"},
      {1, 5, false, false, geography_fixed},
      {1, 6, false, false, geography_auto},
      {1, 6, true, false, geography_fixed},
      {1, 7, true, true, geography_auto},
  };
  for (const Case& c : cases) {
    const std::u16string sql =
        S_spatial_index_sql(c.kind, c.level, c.azure, c.table_form, u"[ix]", u"[U1].[PARCELS]", u"[shape]", box);
    EXPECT_EQ(N(sql.c_str()), c.want) << c.kind << " " << c.level << " " << c.azure;
  }
}

// The order of the selected columns is the order in which expect_list declares its 17 columns and
// index_row gives its values, so a change here has to be made in all three places.
const char* kIndexList =
    "SELECT SI.name, SC.name, SI.tessellation_scheme,\n"
    "  ST.bounding_box_xmin,ST.bounding_box_ymin,ST.bounding_box_xmax,ST.bounding_box_ymax,\n"
    "  ST.level_1_grid_desc,ST.level_2_grid_desc,ST.level_3_grid_desc,ST.level_4_grid_desc,\n"
    "  ST.cells_per_object,SI.allow_page_locks,\n"
    "  SI.fill_factor, SI.is_padded, SI.allow_row_locks,DS.name\n"
    "FROM sys.spatial_indexes SI INNER JOIN sys.spatial_index_tessellations ST\n"
    "  ON SI.object_id = ST.object_id AND SI.index_id = ST.index_id\n"
    "  INNER JOIN sys.index_columns IC ON SI.index_id = IC.index_id\n"
    "  AND SI.object_id = IC.object_id\n"
    "  INNER JOIN sys.columns SC ON IC.object_id = SC.object_id\n"
    "  AND IC.column_id = SC.column_id\n"
    "  INNER JOIN sys.data_spaces DS \n"
    "  ON DS.data_space_id = SI.data_space_id\n"
    "WHERE SI.object_id = OBJECT_ID(N'%s')\n";

// Scripts the listing query for the tests below. A test calls ready() first, then queues each
// statement with its columns and rows in the order the code under test will send them.
class MssSpatialIndex : public Scripted {
 protected:
  void ready() {
    open_ready();
    // At level 6 a geometry index gets the auto grid, which the creation tests rely on; they lower
    // the level where they want the fixed grid.
    inst_->server_version_level = 6;
    inst_->system_tables = 0;  // no layers: the index stands alone
    // The schema that completes a table name given without an owner, so u"parcels" becomes
    // EDITOR1.PARCELS.
    inst_->schema_name = u"EDITOR1";
  }
  // The table goes into the literal as it stands, so the caller passes it with quotes already
  // doubled, as in u1.o''brien.
  void expect_list(const std::string& table) {
    std::string sql = kIndexList;
    sql.replace(sql.find("%s"), 2, table);
    // The statement is expected on one line, so each newline of the listing text becomes a blank;
    // the indentation after it stays.
    for (char& c : sql)
      if (c == '\n') c = ' ';
    odbc_.expect(sql.c_str());
    const char* names[] = {"i", "c", "s", "x1", "y1", "x2", "y2", "l1", "l2", "l3", "l4", "cells", "pl", "ff", "pad",
                           "rl", "ds"};
    for (int i = 0; i < 17; ++i) {
      // Positions 0 to 2, 7 to 10 and 16 are text: names, scheme, the four grid levels and the
      // data space. Positions 3 to 6 are the box as doubles, and the other five are integers.
      const bool text = i < 3 || (i >= 7 && i <= 10) || i == 16;
      if (text) odbc_.column(names[i], SQL_WVARCHAR, 128, 0, true);
      else if (i >= 3 && i <= 6) odbc_.column(names[i], SQL_DOUBLE, 53, 0, true);
      else odbc_.column(names[i], SQL_INTEGER, 10, 0, true);
    }
  }
  // Only the name, column and scheme vary. The box is fixed at -10, -20, 30, 40, which is what the
  // description test reads back as minx -10 and maxy 40.
  void index_row(const char* name, const char* column, const char* scheme) {
    odbc_.row({name, column, scheme, "-10", "-20", "30", "40", "MEDIUM", "MEDIUM", "LOW", "HIGH", "16", "1", "0",
               "0", "1", "PRIMARY"});
  }
};

// The listing returns the indexes of the whole table, and the column is picked out of the rows
// afterwards. The match ignores case: the row says SHAPE while the caller asks for shape.
TEST_F(MssSpatialIndex, DescribeTheColumnsOneIndex) {
  ready();
  // The name already has an owner, so it is used as given, without a database or upper case; only
  // its quote is doubled.
  expect_list("u1.o''brien");
  index_row("OTHER_SIDX", "geom2", "GEOMETRY_GRID");
  index_row("SHAPE_7_3_SIDX", "SHAPE", "GEOMETRY_AUTO_GRID");
  SPATIAL_INDEX_INFO info{};
  // A leftover value planted in the record, to see that the call clears what it does not fill.
  info.gsize1 = 5;
  ASSERT_EQ(DB_table_describe_spatial_index(inst_, u"u1.o'brien", u"shape", &info), 0);
  EXPECT_EQ(N(info.index_name), "SHAPE_7_3_SIDX");
  EXPECT_EQ(info.minx, -10);
  EXPECT_EQ(info.maxy, 40);
  EXPECT_EQ(info.gsize1, 0) << "the record is zeroed first";

  // Two rows for the same column cannot be described as one index, so the call reports that
  // instead of taking the first.
  expect_list("u1.parcels");
  index_row("A_SIDX", "shape", "GEOMETRY_GRID");
  index_row("B_SIDX", "shape", "GEOMETRY_GRID");
  EXPECT_EQ(DB_table_describe_spatial_index(inst_, u"u1.parcels", u"shape", &info), QO_MULTIPLE_SPATIAL_INDEXES);
  expect_list("u1.parcels");
  // The table has an index, but on another column, which counts as none for shape.
  index_row("A_SIDX", "geom2", "GEOMETRY_GRID");
  EXPECT_EQ(DB_table_describe_spatial_index(inst_, u"u1.parcels", u"shape", &info), QO_INDEX_NOEXIST);
}

TEST_F(MssSpatialIndex, RebuildAndDropEveryIndexOfTheColumn) {
  ready();
  // A bare table name is completed with the database and the schema and put in upper case for the
  // lookup. The statements that follow name only owner and table, each in brackets.
  expect_list("GISDB.EDITOR1.PARCELS");
  index_row("A_SIDX", "shape", "GEOMETRY_GRID");
  index_row("OTHER_SIDX", "geom2", "GEOMETRY_GRID");
  // A closing bracket inside a name is doubled when it is quoted, so B]X becomes [B]]X]. Coming
  // after the geom2 row, it also shows that a row of another column is skipped and does not end
  // the loop.
  index_row("B]X", "shape", "GEOMETRY_GRID");
  odbc_.expect("ALTER INDEX [A_SIDX] ON [EDITOR1].[PARCELS] REBUILD");
  odbc_.expect("ALTER INDEX [B]]X] ON [EDITOR1].[PARCELS] REBUILD");
  ASSERT_EQ(DB_table_rebuild_spatial_index(inst_, u"parcels", u"shape"), 0);
  // The first failure ends the rebuild with its code.
  expect_list("GISDB.EDITOR1.PARCELS");
  index_row("A_SIDX", "shape", "GEOMETRY_GRID");
  odbc_.expect("ALTER INDEX [A_SIDX] ON [EDITOR1].[PARCELS] REBUILD");
  // The failure belongs to the statement queued just before it. Native error 1105 is turned into
  // the storage code rather than a general one.
  odbc_.fail("42000", 1105, "filegroup full");
  EXPECT_EQ(DB_table_rebuild_spatial_index(inst_, u"parcels", u"shape"), QO_DBMS_STORAGE_FULL);
  // Someone else's table is not rebuilt.
  EXPECT_EQ(DB_table_rebuild_spatial_index(inst_, u"u2.parcels", u"shape"), QO_NOT_OWNER);

  // Dropping uses the same listing and the same filter, so OTHER_SIDX on geom2 is left in place.
  expect_list("GISDB.EDITOR1.PARCELS");
  index_row("A_SIDX", "shape", "GEOMETRY_GRID");
  index_row("OTHER_SIDX", "geom2", "GEOMETRY_GRID");
  odbc_.expect("DROP INDEX [A_SIDX] ON [EDITOR1].[PARCELS]");
  ASSERT_EQ(DB_table_drop_spatial_index(inst_, u"parcels", u"shape"), 0);
}

// A table without a layer: the index bounded by the column's extent, named by the DBMS's
// ids of the column; an empty column has nothing to bound it.
TEST_F(MssSpatialIndex, CreateOnATableThatIsNoLayer) {
  ready();
  const char* kind = "SELECT DATA_TYPE FROM INFORMATION_SCHEMA.COLUMNS WHERE    table_schema = ? AND table_name = ? AND "
                     "column_name = ?";
  // Points 1 and 3 of an envelope are opposite corners, the lowest and the highest, so the minimum
  // over the first and the maximum over the third bound the whole column.
  const char* extent =
      "SELECT min((([shape].STEnvelope()).STPointN(1)).STX),min((([shape].STEnvelope()).STPointN(1)).STY),"
      "max((([shape].STEnvelope()).STPointN(3)).STX),max((([shape].STEnvelope()).STPointN(3)).STY) FROM "
      "[EDITOR1].[PARCELS]";
  // The name is built from up to six letters of the column in upper case, the object id and the
  // column id. Column shape with ids 1189 and 3 gives SHAPE_1189_3_SIDX.
  const char* name =
      "SELECT UPPER(SUBSTRING(name,1,6)) + '_' + CAST (object_id AS varchar(10))  + '_' + CAST (column_id AS "
      "varchar(10)) + '_SIDX'  FROM sys.columns WHERE object_id = OBJECT_id(?) and name = ?";
  // Each creation asks for the column's type first, because geometry needs a box and geography
  // does not. The table is bound in upper case, the column as the caller wrote it.
  auto expect_kind = [&](const char* type) {
    odbc_.expect(kind);
    odbc_.binds({"EDITOR1", "PARCELS", "shape"});
    odbc_.column("DATA_TYPE", SQL_WVARCHAR, 128, 0, true);
    odbc_.row({type});
  };
  // A null pointer in the values stands for SQL NULL, which is what the aggregates give for a
  // table without shapes.
  auto expect_extent = [&](std::vector<const char*> values) {
    odbc_.expect(extent);
    for (const char* c : {"a", "b", "c", "d"}) odbc_.column(c, SQL_DOUBLE, 53, 0, true);
    odbc_.row(values);
  };
  // The index named by the DBMS's ids, bounded by the column's extent 1,2 - 3,4.
  // The extent-only export writes ", CELLS_PER_OBJECT".
  auto expect_named_create = [&](const char* cells) {
    odbc_.expect(name);
    odbc_.binds({"EDITOR1.PARCELS", "shape"});
    odbc_.column("n", SQL_WVARCHAR, 128, 0, true);
    odbc_.row({"SHAPE_1189_3_SIDX"});
    odbc_.expect((std::string("CREATE SPATIAL INDEX [SHAPE_1189_3_SIDX] ON [EDITOR1].[PARCELS] ([shape]) USING "
                              "GEOMETRY_AUTO_GRID WITH       (BOUNDING_BOX = (1.000000,2.000000,3.000000,4.000000)") +
                  cells + "CELLS_PER_OBJECT = 16)")
                     .c_str());
  };
  // A zeroed record has neither name nor box, so both are fetched: type, extent, name, then the
  // creation itself.
  SPATIAL_INDEX_INFO info{};
  expect_kind("geometry");
  expect_extent({"1", "2", "3", "4"});
  expect_named_create(",");
  ASSERT_EQ(DB_table_create_spatial_index_with_info(inst_, u"parcels", u"shape", &info), 0);
  EXPECT_NE(odbc_.params_log().find("1=EDITOR1.PARCELS;2=shape;"), std::string::npos) << odbc_.params_log();

  // The caller's box and name; geography takes no box.
  vyr::core::wcopy(info.index_name, DB_SPATIAL_INDEX_NAME_LEN, u"my index");
  // With a name and a box that is not empty, neither the extent nor the name is asked for; only
  // the type query comes before the creation. The name keeps its case and its blank inside the
  // brackets.
  info.minx = 0, info.miny = 0, info.maxx = 10, info.maxy = 10;
  expect_kind("geometry");
  odbc_.expect("CREATE SPATIAL INDEX [my index] ON [EDITOR1].[PARCELS] ([shape]) USING GEOMETRY_AUTO_GRID WITH       "
               "(BOUNDING_BOX = (0.000000,0.000000,10.000000,10.000000),CELLS_PER_OBJECT = 16)");
  ASSERT_EQ(DB_table_create_spatial_index_with_info(inst_, u"parcels", u"shape", &info), 0);
  // Level 5 brings the fixed grid. The record still holds the box from the previous call, and the
  // geography text leaves it out.
  inst_->server_version_level = 5;
  expect_kind("geography");
  odbc_.expect("CREATE SPATIAL INDEX [my index] ON [EDITOR1].[PARCELS] ([shape]) USING GEOGRAPHY_GRID      WITH "
               "(GRIDS = (MEDIUM, MEDIUM, MEDIUM, MEDIUM), CELLS_PER_OBJECT = 16)");
  ASSERT_EQ(DB_table_create_spatial_index_with_info(inst_, u"parcels", u"shape", &info), 0);

  // An existing index counts as made for the extent-only export; an empty column fails.
  inst_->server_version_level = 6;
  // Clears the name and box, so that the later call with this record has to look for the extent
  // again.
  info = SPATIAL_INDEX_INFO{};
  expect_kind("geometry");
  expect_extent({"1", "2", "3", "4"});
  expect_named_create(", ");
  // Native error 1913 reports that the name is taken. The extent-only call treats that as success
  // and returns 0.
  odbc_.fail("42S11", 1913, "The operation failed because an index or statistics with name 'SHAPE_1189_3_SIDX' already exists");
  EXPECT_EQ(DB_table_create_spatial_index(inst_, u"parcels", u"shape"), 0);
  expect_kind("geometry");
  // Four NULLs leave no box to write, so the call ends after the extent query, before a name is
  // looked up or an index created.
  expect_extent({nullptr, nullptr, nullptr, nullptr});
  EXPECT_EQ(DB_table_create_spatial_index_with_info(inst_, u"parcels", u"shape", &info), QO_NO_SPATIAL_COLUMN);
  // A column name with a closing bracket is refused before the type query, so nothing is queued
  // for it.
  EXPECT_EQ(DB_table_create_spatial_index_with_info(inst_, u"parcels", u"shape]) x", &info), QO_INVALID_NAME);
}

// A binary layer's grid index is built by the grid functions, which take a stream and
// refuse a null one: the sizes proposed for a point layer, then the index written with
// them, through a stream of the connection that goes again afterwards. A failure on
// that stream is the call's, its error kept past the stream's end.
class MssGridSpatialIndex : public MssSpatialIndex {
 protected:
  void SetUp() override {
    MssSpatialIndex::SetUp();
    // ready() sets system_tables to 0, so the line that turns it on has to come after this one.
    ready();
    inst_->system_tables = 1;
    config_.layer_cache_size = 10;
    config_.maxgridsperfeat = 8000;
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
    QO_LAYER l{};
    ASSERT_EQ(db_coordref_create_with_text(&l.coordref, 1024), 0);
    // The origin is 0, 0 with 10 system units to one map unit, which is why the point 750, 250 is
    // written as 7500, 2500.
    ASSERT_EQ(KxCoordRefSetOriginsUnits(l.coordref, 0, 0, 10, 0, 1, 0, 1), 0);
    l.layer_id = 7;
    vyr::core::wcopy(l.database_name, std::size(l.database_name), u"gisdb");
    vyr::core::wcopy(l.owner, std::size(l.owner), u"EDITOR1");
    vyr::core::wcopy(l.table_name, std::size(l.table_name), u"PARCELS");
    vyr::core::wcopy(l.spatial_column, std::size(l.spatial_column), u"SHAPE");
    l.eflags = 0x2000000 | 0x2;  // binary, points
    l.minx = l.miny = 0;
    l.maxx = l.maxy = 1000;
    // layer_ receives the layer kept in the cache, and the tests read the new grid sizes from it
    // after the call.
    ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &l, &layer_, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(l.coordref);
  }
  // 4 points over 1000 x 1000: cells of 500; the index emptied, its key and index
  // dropped, the one feature's cell written.
  void expect_rebuild() {
    // The count serves only to propose a size. Spread evenly, 4 points over 1,000,000 square units
    // have 250,000 each, a square of side 500.
    odbc_.expect("select count(*) from gisdb.EDITOR1.f7");
    odbc_.column("count", SQL_INTEGER, 10, 0, false);
    odbc_.row({"4"});
    odbc_.expect("TRUNCATE TABLE [GISDB].[EDITOR1].[S7]");
    odbc_.expect("ALTER TABLE gisdb.EDITOR1.s7 DROP CONSTRAINT s7_pk");
    odbc_.expect("DROP INDEX s7_ix2 ON gisdb.EDITOR1.s7");
    odbc_.expect("SELECT MAJOR, MINOR, BUGFIX, RELEASE, DESCRIPTION, VYRSVR_REL_LOW FROM gisdb.vyr.VYR_version");
    for (const char* column : {"MAJOR", "MINOR", "BUGFIX", "RELEASE"}) odbc_.column(column, SQL_INTEGER, 10, 0, false);
    odbc_.column("DESCRIPTION", SQL_WVARCHAR, 96, 0, false);
    odbc_.column("VYRSVR_REL_LOW", SQL_INTEGER, 10, 0, false);
    odbc_.row({"10", "1", "0", "101000", "release", "100000"});
    odbc_.expect("SELECT fid, eminx, eminy, emaxx, emaxy from gisdb.EDITOR1.f7");
    odbc_.column("fid", SQL_INTEGER, 10, 0, false);
    for (const char* c : {"eminx", "eminy", "emaxx", "emaxy"}) odbc_.column(c, SQL_DOUBLE, 15, 0, false);
    // A point's envelope has equal minimum and maximum. One row is enough here, since the count of
    // 4 above was answered separately.
    odbc_.row({"1", "750", "250", "750", "250"});
    odbc_.expect("INSERT INTO gisdb.EDITOR1.s7 VALUES ( ?, ?, ?, ?, ?, ?, ? )");
    // The feature id, the cell's column and row, then the envelope in system units. 750 / 500
    // gives column 1 and 250 / 500 gives row 0.
    odbc_.binds({"1", "1", "0", "7500", "2500", "7500", "2500"});
  }
  // The record is zeroed, so the caller supplies no grid sizes and they must be proposed. Standard
  // output is captured around the call, and the capture is ended before returning so that it does
  // not swallow later test output.
  int create() {
    SPATIAL_INDEX_INFO info{};
    testing::internal::CaptureStdout();
    const int rc = DB_table_create_spatial_index_with_info(inst_, u"parcels", u"SHAPE", &info);
    testing::internal::GetCapturedStdout();
    return rc;
  }
  DB_SERVER_CONFIG config_{};  // the instance keeps a pointer to it
  QO_LAYER* layer_ = nullptr;
};

TEST_F(MssGridSpatialIndex, ProposedSizesAndTheIndexGoThroughAStreamOfTheConnection) {
  expect_rebuild();
  // The index's key and index made again, the business table's shape index, then the
  // layer's row with the sizes and without the no-index flag.
  odbc_.expect("SELECT name from sys.indexes where object_id = object_id(?) AND type = 1");
  odbc_.binds({"gisdb.EDITOR1.s7"});
  odbc_.column("name", SQL_WVARCHAR, 128, 0, false);
  odbc_.expect("ALTER TABLE gisdb.EDITOR1.s7 ADD CONSTRAINT s7_pk                  PRIMARY KEY NONCLUSTERED "
               "(gx,gy,eminx,eminy,emaxx,emaxy,sp_fid) ");
  odbc_.expect("CREATE INDEX s7_ix2 on gisdb.EDITOR1.s7 (sp_fid)");
  // The same question for the business table. As it has no clustered index either, a7_ix1 can be
  // created as one.
  odbc_.expect("SELECT name from sys.indexes where object_id = object_id(?) AND type = 1");
  odbc_.binds({"[gisdb].[EDITOR1].[PARCELS]"});
  odbc_.column("name", SQL_WVARCHAR, 128, 0, false);
  odbc_.expect("CREATE CLUSTERED INDEX a7_ix1 on [gisdb].[EDITOR1].[PARCELS] ([SHAPE]) ");
  odbc_.expect("{ call gisdb.vyr.VYR_layer_def_update (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  // 500 and the 0 after it are the new grid sizes, and the 7 further on is the layer's id.
  // 33554434 is 0x2000000 | 0x2, the flags of SetUp without 0x40000000.
  odbc_.binds({"<null>", "500", "0", "0", "0", "0", "1000", "1000", "0", "0", "0", "0", "33554434", "0", "<null>", "<null>", "<null>", "0", "7", "1", "<null>"});
  odbc_.expect(
      "SELECT COUNT(*) FROM (SELECT layer_id FROM gisdb.vyr.VYR_layers            WHERE srid = (SELECT srid FROM "
      "gisdb.vyr.VYR_layers WHERE layer_id = 7)            or secondary_srid = (SELECT srid FROM gisdb.vyr.VYR_layers "
      "WHERE layer_id = 7)            UNION ALL             SELECT rastercolumn_id FROM gisdb.vyr.VYR_raster_columns "
      "WHERE srid =               (SELECT srid FROM gisdb.vyr.VYR_layers WHERE layer_id = 7) ) srid_expr");
  // The statement counts the layers and raster columns that share the reference of layer 7; 1
  // means that the layer is its only user.
  odbc_.row({"1"});
  odbc_.expect("{ call gisdb.vyr.VYR_geocol_def_update (?, ?, ?, ?, ?) }");
  odbc_.binds({"7", "UNKNOWN", "-1", "-1", "-1"});
  ASSERT_EQ(create(), 0);
  // The cached layer is checked as well as the statements, since it has to agree with the updated
  // row.
  EXPECT_EQ(layer_->gsize1, 500);
  EXPECT_EQ(layer_->gsize2, 0);
  EXPECT_EQ(layer_->eflags & 0x40000000, 0);
  // Cell (1, 0) of 500-unit cells (5000 system units) holds the point.
  EXPECT_NE(odbc_.params_log().find("1=1;2=1;3=0;4=7500;5=2500;6=7500;7=2500;"), std::string::npos)
      << odbc_.params_log();
}

TEST_F(MssGridSpatialIndex, AFailedProposalIsTheCallsFailureWithItsError) {
  // The first statement of the proposal fails, so nothing else is queued: the index is neither
  // emptied nor dropped.
  odbc_.expect("select count(*) from gisdb.EDITOR1.f7");
  odbc_.fail("42000", 8152, "String or binary data would be truncated.");
  EXPECT_EQ(create(), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 8152) << "the stream's end leaves the failure's error";
  EXPECT_EQ(layer_->eflags & 0x40000000, 0) << "the layer row is not touched";
}

// The extent of a column over known aggregates; geography read as planar geometry.
TEST_F(MssSpatialIndex, ExtentOfAColumn) {
  ready();
  odbc_.expect(
      "SELECT min((([shape].STEnvelope()).STPointN(1)).STX),min((([shape].STEnvelope()).STPointN(1)).STY),"
      "max((([shape].STEnvelope()).STPointN(3)).STX),max((([shape].STEnvelope()).STPointN(3)).STY) FROM "
      "[U1].[PARCELS]");
  for (const char* c : {"a", "b", "c", "d"}) odbc_.column(c, SQL_DOUBLE, 53, 0, true);
  odbc_.row({"-1", "-2", "3", "4"});
  double env[4] = {}, zm[4] = {};
  ASSERT_EQ(DB_table_get_spatial_extent(inst_, u"u1", u"parcels", u"shape", 2, 0, env, zm), 0);
  EXPECT_EQ(env[0], -1);
  EXPECT_EQ(env[3], 4);
  // The query returns no z or m, yet the second array is still set to the empty extent rather than
  // left at its zeros.
  EXPECT_EQ(zm[0], DB_ENVELOPE_EMPTY_MIN);
  // STEnvelope is a method of geometry and not of geography, so the shape goes through its binary
  // form and geometry::STGeomFromWKB before the corners are taken.
  const std::string planar = "(((geometry::STGeomFromWKB([shape].STAsBinary(),4326).STEnvelope())";
  odbc_.expect(("SELECT min" + planar + ".STPointN(1)).STX),min" + planar + ".STPointN(1)).STY),max" + planar +
                ".STPointN(3)).STX),max" + planar + ".STPointN(3)).STY) FROM [EDITOR1].[PARCELS]")
                   .c_str());
  for (const char* c : {"a", "b", "c", "d"}) odbc_.column(c, SQL_DOUBLE, 53, 0, true);
  odbc_.row({nullptr, nullptr, nullptr, nullptr});
  // A null owner means the connection's schema, here EDITOR1, and the z and m array may be null.
  // env still holds -1 from the first call, so the check below shows that it is overwritten.
  ASSERT_EQ(DB_table_get_spatial_extent(inst_, nullptr, u"parcels", u"shape", 1, 4326, env, nullptr), 0);
  EXPECT_EQ(env[0], DB_ENVELOPE_EMPTY_MIN) << "no shape leaves the empty extent";
  // A kind other than the two spatial ones used above is refused as a parameter, with no statement
  // queued.
  EXPECT_EQ(DB_table_get_spatial_extent(inst_, nullptr, u"parcels", u"shape", 3, 0, env, nullptr),
            QO_INVALID_PARAM_VALUE);
}

// An SRID the projection library knows gets its system with the default origins and
// units; an unknown one not in the engine's references is the unknown reference.
TEST_F(MssSpatialIndex, CoordinateReferenceOfAnSrid) {
  ready();
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  char text[1024] = {};
  // The description points to a local array, which the reference must not try to free.
  ref->description = text;
  // Detaches the local text and frees the reference on each way out, including the early return of
  // a failed ASSERT. It is declared after the array, so it runs while the array still exists.
  struct Release {
    KxCoordRef* r;
    ~Release() {
      r->description = nullptr;
      KxCoordRefFree(r);
    }
  } release{ref};
  // No statement is queued for 4326: the projection library answers it without the server.
  ASSERT_EQ(DB_table_get_coordref(inst_, nullptr, u"parcels", u"shape", 4326, ref), 0);
  EXPECT_EQ(ref->srid, 4326);
  EXPECT_EQ(ref->xyunits, 1e9);
  EXPECT_NE(std::string(text).find("GEOGCS"), std::string::npos) << text;

  // The schema that holds the reference table is looked up first, and its answer, vyr, is the one
  // in brackets in the next statement.
  odbc_.expect("select TABLE_SCHEMA from INFORMATION_SCHEMA.TABLES where    TABLE_NAME = 'VYR_spatial_references'");
  odbc_.column("TABLE_SCHEMA", SQL_WVARCHAR, 128, 0, true);
  odbc_.row({"vyr"});
  odbc_.expect("select falsex,falsey,xyunits,srtext from [vyr].VYR_spatial_references where    auth_srid = ?");
  odbc_.binds({"990001"});
  for (const char* c : {"a", "b", "c"}) odbc_.column(c, SQL_DOUBLE, 53, 0, true);
  odbc_.column("d", SQL_VARCHAR, 1024, 0, true);
  // The columns came without a row, and that is still success: the reference keeps the SRID asked
  // for, with the text UNKNOWN and no coordinate system. The same object held 4326 before, so its
  // SRID and text are seen to be replaced.
  ASSERT_EQ(DB_table_get_coordref(inst_, nullptr, u"parcels", u"shape", 990001, ref), 0);
  EXPECT_EQ(ref->srid, 990001);
  EXPECT_EQ(std::string(text), "UNKNOWN");
  EXPECT_EQ(ref->coordsys, nullptr);
}

// The text starts with a blank and stays empty when the call fails.
TEST_F(MssSpatialIndex, SqlTypeOfAMetadataColumn) {
  ready();
  struct Case {
    int32_t type, kind, flags, level;
    int want;
    const char* text;
  };
  // Flag 0x10000 is refused for geography at level 5, while 0x80000 passes at level 6. Kind 0 is
  // an error for a shape column but does not matter for an integer one.
  const Case cases[] = {
      {DB_CT_SHAPE, 2, 0, 5, 0, " geometry"},
      {DB_CT_SHAPE, 1, 0, 5, 0, " geography"},
      {DB_CT_SHAPE, 1, 0x10000, 5, QO_ANNOTATION_REFUSED, ""},
      {DB_CT_SHAPE, 1, 0x80000, 6, 0, " geography"},
      {DB_CT_SHAPE, 0, 0, 6, QO_UNSUPPORTED_STORAGE, ""},
      {DB_CT_INTEGER, 0, 0, 6, 0, " INTEGER"},
  };
  for (const Case& c : cases) {
    inst_->server_version_level = c.level;
    DB_COLUMN_METADATA m{};
    m.column_type = c.type, m.spatial_kind = c.kind, m.shape_flags = c.flags;
    // Declared inside the loop, so that an empty text after a refused case cannot be confused with
    // one left from the case before.
    std::u16string text;
    EXPECT_EQ(S_column_get_spatial_sql_type(inst_, m, &text), c.want) << c.type << " " << c.kind;
    EXPECT_EQ(N(text.c_str()), c.text) << c.type << " " << c.kind;
  }
}

}  // namespace
