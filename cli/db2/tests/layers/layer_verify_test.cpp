// A layer's table and spatial column checked before the layer is made on DB2: the owner,
// the view, the column's kind and nullability, its Spatial Extender type against the
// layer's shapes, a missing column added, the shapes' extent and reference read; the
// layer's grid index dropped and made again.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "../tables/type_names_script.h"
#include "statement/db2_describe.h"
#include "layers/db2_layer_verify.h"
#include "vyr/cli/layers/layer_geometry_type.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Checks what happens to a layer's table, spatial column and grid index by playing DB2 from a
// script. A test queues the statement texts in the order they must be sent, with the columns, rows
// or SQLSTATE each one answers, then makes the call and compares its code and the layer's fields.
// The fixture's helpers queue the statements that several calls share: the view check, the
// column's description, the probe for the column and the smallest row id. One layer and its
// coordinate reference serve a whole test, so loops put the layer back before the next case.
TEST(Db2LayerTypes, ASpatialTypeHoldsTheShapesItsKindNames) {
  struct Case {
    int32_t type_flags, eflags;
    bool fits;
  };
  // The first two rows differ in bit 0x40000 alone: a type that has it does not fit a layer that
  // lacks it. The 0x40016 row has the same bit over a plain 0x2 layer and still fits, so the type
  // that takes any shape must be told apart before that bit is compared.
  const Case cases[] = {
      {0x40010, 0x10, false},     // multipolygons on an areas-only layer
      {0x40010, 0x40010, true},   // ... that allows multipart shapes
      {0x10, 0x10, true},         {0x2, 0x10, false},       {0x4, 0x8, true},  // simple lines are lines
      {0x40016, 0x2, true},       // ST_Geometry takes any layer
      {0, 0x10, true},            // a type the list does not name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type_flags) + " " + std::to_string(c.eflags));
    EXPECT_EQ(vyr::db2::db_column_type_fits(c.type_flags, c.eflags), c.fits);
  }
  // One kind of shape, its multipart form and a mix each have a code of their own: 0x12 is 0x10
  // and 0x2 together and gives 31, not the 20 of 0x2.
  EXPECT_EQ(vyr::cli::db_layer_flags_to_column_type(0x2), 20);
  EXPECT_EQ(vyr::cli::db_layer_flags_to_column_type(0x40010), 30);
  EXPECT_EQ(vyr::cli::db_layer_flags_to_column_type(0x12), 31) << "points and areas";
}

// Opens the instance as GIS and holds a layer on ROADS whose id, 12, shows up in the index name
// A12_IX1.
class Db2LayerVerify : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    // The cached type names outlive a test. Left filled, they would keep the type-name statements
    // scripted by some tests from being sent.
    vyr::db2::db_data_type_cache_clear();
    ASSERT_EQ(db_coordref_create_with_text(&ref_, 1024), 0);
    // The layer borrows this pointer; the fixture keeps ownership and frees it in TearDown.
    layer_.coordref = ref_;
    layer_.layer_id = 12;
    reset_layer();
  }
  void TearDown() override {
    db_coordref_free_with_text(ref_);
    Db2OpenTest::TearDown();
  }
  // Verification rewrites the table name in upper case, fills in names and can set bits in eflags,
  // so a case that follows another needs the unresolved name, the empty owner and the plain flags
  // again.
  void reset_layer() {
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"roads");
    vyr::core::wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    layer_.owner[0] = 0;
    layer_.eflags = 0x10;
  }
  // A null type queues no row, which is how the catalog answers for a table that does not exist.
  // The bound names are upper case although the layer says roads.
  void expect_view_check(const char* type) {
    scripted_db2().expect("SELECT TYPE FROM SYSCAT.TABLES WHERE TABSCHEMA = ? AND TABNAME = ?");
    scripted_db2().binds({"GIS", "ROADS"});
    scripted_db2().column("TYPE", SQL_CHAR, 1, 0, false);
    if (type) scripted_db2().row({type});
  }
  // No row is queued, since these cases need the column's description and not its data.
  void expect_column(int sql_type, const char* type_name, bool nullable) {
    scripted_db2().expect("SELECT SHAPE FROM GIS.ROADS");
    scripted_db2().column("SHAPE", sql_type, 1048576, 0, nullable);
    scripted_db2().column_type_name("SHAPE", type_name ? type_name : "");
  }
  // Whether the table has the spatial column (a SQLSTATE: the prepare's failure).
  void expect_probe(const char* state) {
    // The answer lies in whether the statement prepares, not in the count: no row is queued even
    // where the column exists.
    scripted_db2().expect("SELECT COUNT(*) FROM GIS.ROADS WHERE SHAPE IS NOT NULL");
    if (state) scripted_db2().fail_prepare(state, -206, "refused");
  }
  // The smallest row id of the table's row-id column.
  void expect_minimum(const char* value) {
    scripted_db2().expect("SELECT MIN(OBJECTID) FROM GIS.ROADS");
    scripted_db2().column("1", SQL_BIGINT, 19, 0, true);
    // A null value stands for MIN over a table with no rows.
    scripted_db2().row({value});
  }
  KxCoordRef* ref_ = nullptr;
  QO_LAYER layer_{};
};

TEST_F(Db2LayerVerify, TheSpatialColumnMustBeANullableSpatialType) {
  struct Case {
    int sql_type;
    const char* type_name;
    bool nullable;
    int result;
  };
  // The first row passes although the layer is 0x10 and the column holds multipolygons.
  // DB_layer_verify_table looks at the column's kind and nullability; whether its type holds the
  // layer's shapes is the matter of db_layer_check_column_type, which refuses this same pair.
  const Case cases[] = {
      {-98, "DB2GSE.ST_MULTIPOLYGON", true, 0},
      {-98, "DB2GSE.ST_POLYGON", false, QO_COLUMN_NOT_NULLABLE},
      {SQL_INTEGER, nullptr, true, QO_INVALID_COLUMN_KIND},
      {SQL_VARCHAR, nullptr, true, QO_INVALID_COLUMN_KIND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    reset_layer();
    expect_view_check("T");
    expect_column(c.sql_type, c.type_name, c.nullable);
    const size_t mark = scripted_db2().transactions().size();
    EXPECT_EQ(DB_layer_verify_table(inst_, &layer_, nullptr), c.result);
    EXPECT_EQ(std::u16string(layer_.table_name), u"ROADS") << "the unqualified table";
    EXPECT_EQ(std::u16string(layer_.database_name), u"GISDB");
    // A refusal ends in a commit on the primary connection just as a success does, so the check
    // leaves no unit of work open.
    EXPECT_EQ(scripted_db2().transactions().substr(mark), "commit " + std::to_string(primary_) + ";");
  }
}

TEST_F(Db2LayerVerify, AnotherOwnersOrAMisnamedTableSendsNothingAndAViewIsMarked) {
  // Opening the instance has sent statements already, so the refusals are measured against this
  // text and not against an empty one.
  const std::string opened = scripted_db2().statements();
  // The owner written before the dot wins over the empty owner field, and ann is not the connected
  // GIS.
  vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"ann.roads");
  EXPECT_EQ(DB_layer_verify_table(inst_, &layer_, nullptr), QO_NOT_OWNER);
  // The table would have the name of its own spatial column, SHAPE, when case is ignored.
  vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"shape");
  EXPECT_EQ(DB_layer_verify_table(inst_, &layer_, nullptr), QO_INVALID_SPATIAL_COLUMN_NAME);
  EXPECT_EQ(scripted_db2().statements(), opened);

  reset_layer();
  expect_view_check("V");
  expect_column(-98, "DB2GSE.ST_POLYGON", true);
  EXPECT_EQ(DB_layer_verify_table(inst_, &layer_, nullptr), 0);
  // The view is marked by a bit added to eflags, which reset_layer clears again for the next
  // check.
  EXPECT_EQ(layer_.eflags & 0x20000000, 0x20000000);

  reset_layer();
  // Without a catalog row the call stops here, so no statement on the column is queued.
  expect_view_check(nullptr);
  EXPECT_EQ(DB_layer_verify_table(inst_, &layer_, nullptr), QO_TABLE_NOEXIST);
}

TEST_F(Db2LayerVerify, AMissingColumnIsAddedAsTheLayersKindOfShape) {
  struct Case {
    int32_t eflags;
    const char* type;
  };
  // 0x40002 asks for points with the multipart bit and gets the multi type; 0x12 mixes two kinds,
  // which no narrower type holds, and gets ST_Geometry.
  for (const Case& c : {Case{0x10, "ST_Polygon"}, Case{0x40002, "ST_MultiPoint"}, Case{0x12, "ST_Geometry"}}) {
    SCOPED_TRACE(c.type);
    reset_layer();
    layer_.eflags = c.eflags;
    expect_view_check("T");
    scripted_db2().expect("SELECT SHAPE FROM GIS.ROADS");
    scripted_db2().fail_prepare("42S22", -206, "SHAPE is not valid in the context where it is used");
    // The column is looked for twice: its description fails first, then the adding step probes for
    // itself before it alters the table.
    expect_probe("42S22");
    scripted_db2().expect((std::string("ALTER TABLE GIS.ROADS ADD  SHAPE DB2GSE.") + c.type).c_str());
    // The engine's row-id column comes with it (the driver's type names read once).
    if (c.eflags == 0x10) db2test::expect_type_names(primary_, false);
    // The call is given no registration, and the row-id column is added all the same.
    scripted_db2().expect("ALTER TABLE GIS.ROADS ADD COLUMN OBJECTID  INTEGER NOT NULL WITH DEFAULT");
    expect_minimum(nullptr);  // no rows to number
    EXPECT_EQ(DB_layer_verify_table(inst_, &layer_, nullptr), 0);
  }
  // A table gone meanwhile stays a missing table.
  reset_layer();
  expect_view_check("T");
  scripted_db2().expect("SELECT SHAPE FROM GIS.ROADS");
  scripted_db2().fail_prepare("42S22", -206, "not valid");
  expect_probe("42S22");
  scripted_db2().expect("ALTER TABLE GIS.ROADS ADD  SHAPE DB2GSE.ST_Polygon");
  // The probe still saw a table without the column, but the ALTER finds no table. Its SQLSTATE
  // decides the answer, and no row-id column is tried after it.
  scripted_db2().fail("42S02", -204, "undefined name");
  EXPECT_EQ(DB_layer_verify_table(inst_, &layer_, nullptr), QO_TABLE_NOEXIST);
}

TEST_F(Db2LayerVerify, TheColumnsTypeMustHoldTheLayersShapes) {
  // This check takes the names as they stand. With the empty owner and lower-case name of
  // reset_layer the statement would not read GIS.ROADS.
  vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
  struct Case {
    int32_t eflags;
    const char* type_name;
    int result;
  };
  const Case cases[] = {{0x10, "DB2GSE.ST_MULTIPOLYGON", QO_INVALID_SHAPE_TYPE},
                        {0x40010, "DB2GSE.ST_MULTIPOLYGON", 0},
                        {0x2, "DB2GSE.ST_GEOMETRY", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type_name);
    layer_.eflags = c.eflags;
    // The type is judged by the name the driver describes, so the same SQL type -98 gives
    // different answers.
    expect_column(-98, c.type_name, true);
    EXPECT_EQ(vyr::db2::db_layer_check_column_type(inst_, layer_), c.result);
  }
}

TEST_F(Db2LayerVerify, TheShapesExtentAndReferenceComeWithTheLayer) {
  vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
  // A value that none of the scripted rows holds, so an overwritten extent would show.
  layer_.minx = layer_.miny = 7;
  const std::string extent =
      "select max(DB2GSE.ST_Srid(SHAPE)), min(DB2GSE.ST_MinX(SHAPE)), min(DB2GSE.ST_MinY(SHAPE)), "
      "max(DB2GSE.ST_MaxX(SHAPE)), max(DB2GSE.ST_MaxY(SHAPE)),min(DB2GSE.ST_MinZ(SHAPE)), min(DB2GSE.ST_MinM(SHAPE)), "
      "max(DB2GSE.ST_MaxZ(SHAPE)), max(DB2GSE.ST_MaxM(SHAPE)) from GIS.ROADS where SHAPE is not null";
  // No shape yet: the layer keeps what it has.
  scripted_db2().expect(extent.c_str());
  for (int i = 0; i < 9; ++i) scripted_db2().column("V", SQL_DOUBLE, 15, 0, true);
  // Aggregates over no shapes still return one row, all NULL. A NULL reference id is therefore the
  // sign of an empty column, and neither the column nor the reference system is read after it.
  scripted_db2().row({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  EXPECT_EQ(DB_layer_verify(inst_, &layer_), 0);
  EXPECT_EQ(layer_.minx, 7);
  // The storage flag is set even when there is no shape to measure.
  EXPECT_EQ(layer_.eflags & QO_STORAGE_GEOMETRY_TYPE, QO_STORAGE_GEOMETRY_TYPE);

  scripted_db2().expect(extent.c_str());
  for (int i = 0; i < 9; ++i) scripted_db2().column("V", SQL_DOUBLE, 15, 0, true);
  // In the SELECT's order: reference 1003, then minx 1, miny 2, maxx 3, maxy 4. The four NULLs are
  // the z and m ranges.
  scripted_db2().row({"1003", "1", "2", "3", "4", nullptr, nullptr, nullptr, nullptr});
  expect_column(-98, "DB2GSE.ST_POLYGON", true);
  scripted_db2().expect(
      "select x_offset, y_offset, x_scale, z_offset, z_scale, m_offset, m_scale, definition from "
      "GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS sr where sr.srs_id = ?");
  scripted_db2().binds({"1003"});
  for (int i = 0; i < 7; ++i) scripted_db2().column("V", SQL_DOUBLE, 15, 0, false);
  scripted_db2().column("DEFINITION", SQL_VARCHAR, 2048, 0, false);
  // The third value, x_scale, becomes the reference's xyunits, and the last one its description.
  scripted_db2().row({"-180", "-90", "1000000", "0", "1", "0", "1", "GEOGCS[\"GCS_WGS_1984\"]"});
  // A minimum above the maximum marks a range with no values. The NULLs read for z must not
  // replace it with zeros.
  layer_.minz = 9.999e35, layer_.maxz = -9.999e35;
  ASSERT_EQ(DB_layer_verify(inst_, &layer_), 0);
  EXPECT_EQ(layer_.maxy, 4);
  EXPECT_EQ(layer_.minz, 9.999e35) << "no z values: the range stays empty";
  EXPECT_EQ(ref_->srid, 1003);
  EXPECT_EQ(ref_->xyunits, 1000000);
  EXPECT_STREQ(ref_->description, "GEOGCS[\"GCS_WGS_1984\"]");
}

TEST_F(Db2LayerVerify, TheGridIndexIsDroppedThenMadeAndAFailedDropIsTheAnswer) {
  vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(layer_.database_name, QO_LAYER_NAME_LEN, u"GISDB");
  layer_.gsize1 = 100;
  scripted_db2().expect("DROP INDEX A12_IX1");
  scripted_db2().fail("57011", -904, "unavailable");
  // Taken after the script is queued but before the call. The log holds what was sent, so the
  // comparison below proves that no CREATE followed the failed DROP.
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(DB_sqltype_create_index(inst_, &layer_), QO_DB_IO_ERROR);
  EXPECT_EQ(scripted_db2().statements(), before + "DROP INDEX A12_IX1\n") << "nothing made, no sizes kept";

  // An auto-registered layer's index goes and no other comes.
  layer_.eflags = 0x20;
  scripted_db2().expect("DROP INDEX A12_IX1");
  EXPECT_EQ(DB_sqltype_create_index(inst_, &layer_), 0);

  layer_.eflags = 0x10;
  scripted_db2().expect("DROP INDEX A12_IX1");
  // An index that does not exist is no reason to stop: this SQLSTATE lets the CREATE go on, unlike
  // the 57011 above.
  scripted_db2().fail("42704", -204, "undefined name");
  // The sizes are written in exponent form, 100 as 1.000000e+02, and the two unset ones as zeros.
  scripted_db2().expect(
      "CREATE INDEX A12_IX1 ON GIS.ROADS (SHAPE) EXTEND USING db2gse.spatial_index "
      "(1.000000e+02,0.000000e+00,0.000000e+00) ");
  scripted_db2().fail("38613", -20000, "grid size too small");
  EXPECT_EQ(DB_sqltype_create_index(inst_, &layer_), QO_GRID_SIZE_TOO_SMALL);
  // The message kept in the instance names the index that could not be made.
  EXPECT_NE(vyr::core::narrow(inst_->common.xerr.message).find("(A12_IX1)"), std::string::npos);
}

TEST(Db2LayerIndexKinds, GridSizesPassOnlyAsTheCoreLibraryReadsThem) {
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(db_coordref_create_with_text(&ref, 1024), 0);
  ref->xyunits = 1000;
  QO_LAYER layer{};
  layer.coordref = ref;
  layer.eflags = QO_STORAGE_GEOMETRY_TYPE;
  struct Case {
    double g1;
    bool valid;
  };
  // Zero and -1 pass while -1.5 does not, so a test for negative sizes alone would refuse a value
  // that is allowed.
  for (const Case& c : {Case{100, true}, Case{-1, true}, Case{0, true}, Case{std::nan(""), false}, Case{-1.5, false}}) {
    SCOPED_TRACE(c.g1);
    layer.gsize1 = c.g1;
    layer.gsize2 = layer.gsize3 = 0;
    const int rc = DB_layer_verify_spatial_index_parameters(&layer);
    EXPECT_EQ(rc == 0, c.valid) << rc;
  }
  // Without the Spatial Extender's storage the grid sizes are not tested.
  layer.eflags = 0;
  layer.gsize1 = 100;
  // Even units of 0 do not matter on this path.
  ref->xyunits = 0;
  EXPECT_EQ(DB_layer_verify_spatial_index_parameters(&layer), 0);
  db_coordref_free_with_text(ref);
}

}  // namespace

namespace {

TEST_F(Db2LayerVerify, AUserTableGetsItsColumnWhereItLacksItAndThenItsGridIndex) {
  vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
  layer_.eflags = 0x10 | 0x20;  // an auto-registered column keeps its Spatial Extender index
  layer_.gsize1 = 100;
  DB_REGINFO reg{};
  // The column is there: nothing added, the table's first NOT NULL integer its row-id
  // column, the index made through the grid-index call.
  expect_probe(nullptr);
  // The text is compared as it is sent, so the run of spaces and the trailing one belong to it.
  scripted_db2().expect(
      "SELECT COLNAME FROM SYSCAT.COLUMNS WHERE TABSCHEMA = UPPER(?)       AND TABNAME = UPPER(?) AND NULLS = 'N' AND "
      "TYPENAME = 'INTEGER' ");
  scripted_db2().binds({"GIS", "ROADS"});
  scripted_db2().column("COLNAME", SQL_VARCHAR, 128, 0, false);
  scripted_db2().row({"OBJECTID"});
  expect_minimum("1");
  // A grid size of 100 is already set, so no shapes are measured first, and the 0x20 bit keeps a
  // CREATE from following.
  scripted_db2().expect("DROP INDEX A12_IX1");
  EXPECT_EQ(DB_layer_alter_user_table(inst_, &layer_, &reg), 0);
  EXPECT_EQ(std::u16string(reg.rowid_column), u"OBJECTID");
  EXPECT_EQ(reg.object_flags & 0x1, 0x1);
  EXPECT_EQ(std::u16string(reg.table_name), u"ROADS");

  // Load-only: the column alone; row ids from 0 are numbered afresh from the
  // registration's first id.
  layer_.eflags = 0x10 | 0x100000;
  // Both rows below hold id 0, and they are numbered 5 and 6 from this value. A smallest id of 1,
  // as in the call before, leaves the rows alone.
  reg.minimum_id = 5;
  expect_probe("42S22");
  scripted_db2().expect("ALTER TABLE GIS.ROADS ADD  SHAPE DB2GSE.ST_Polygon");
  expect_minimum("0");
  scripted_db2().expect("SELECT OBJECTID FROM GIS.ROADS FOR UPDATE");
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, true);
  for (int i = 0; i < 2; ++i) scripted_db2().row({"0"});
  // The positioned UPDATE names the cursor of the open SELECT, so both texts must carry this same
  // name.
  scripted_db2().cursor_name("SQLCUR4");
  scripted_db2().expect("UPDATE GIS.ROADS SET OBJECTID = ? WHERE CURRENT OF SQLCUR4");
  for (const char* id : {"5", "6"}) scripted_db2().binds({id});
  // The registration is the one the first call filled, so it names OBJECTID already and the
  // catalog is not searched for a row-id column.
  EXPECT_EQ(DB_layer_alter_user_table(inst_, &layer_, &reg), 0);

  // A minimum that cannot be read is the answer.
  expect_probe("42S22");
  scripted_db2().expect("ALTER TABLE GIS.ROADS ADD  SHAPE DB2GSE.ST_Polygon");
  scripted_db2().expect("SELECT MIN(OBJECTID) FROM GIS.ROADS");
  scripted_db2().fail("57011", -904, "unavailable");
  // The column has been added by the time this fails; the error is still returned rather than
  // taken for an empty table.
  EXPECT_NE(DB_layer_alter_user_table(inst_, &layer_, &reg), 0);

  // A missing table stays a missing table.
  expect_probe("42S02");
  // SQLSTATE 42S22 leads to the ALTER, but 42S02 ends the call at the probe.
  EXPECT_EQ(DB_layer_alter_user_table(inst_, &layer_, &reg), QO_TABLE_NOEXIST);
}

TEST_F(Db2LayerVerify, AUserTablesGridIndexWithoutSizesIsMadeWithSizesMeasuredFromItsShapes) {
  vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
  // Measured sizes depend on the reference, so its origins are fixed at 0 and its xy units at 10.
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref_, 0, 0, 10, 0, 1, 0, 1), 0);
  layer_.eflags = 0x10 | 0x20;
  constexpr const char* kEnvelopes =
      "SELECT DB2GSE.ST_MinX(SHAPE),DB2GSE.ST_MinY(SHAPE),DB2GSE.ST_MaxX(SHAPE),DB2GSE.ST_MaxY(SHAPE) FROM GIS.ROADS "
      "WHERE SHAPE IS NOT NULL";
  struct Case {
    int rows;  // shapes measured; -1: the measuring fails
    int result;
    double g1;  // the sizes kept in the layer for its index; 0: none made
  };
  // Four shapes give a size and an index. No shapes is a success without either, and a failed
  // measurement returns its error with the size still 0.
  for (const Case& c : {Case{4, 0, 150}, Case{0, 0, 0}, Case{-1, QO_DB_IO_ERROR, 0}}) {
    SCOPED_TRACE(c.rows);
    // A fresh registration names no row-id column, so the catalog search is sent again in each
    // pass.
    DB_REGINFO reg{};
    // The first case leaves 150 here, and a size already set would skip the measuring.
    layer_.gsize1 = 0;
    expect_probe(nullptr);
    scripted_db2().expect(
        "SELECT COLNAME FROM SYSCAT.COLUMNS WHERE TABSCHEMA = UPPER(?)       AND TABNAME = UPPER(?) AND NULLS = 'N' "
        "AND TYPENAME = 'INTEGER' ");
    scripted_db2().binds({"GIS", "ROADS"});
    scripted_db2().column("COLNAME", SQL_VARCHAR, 128, 0, false);
    scripted_db2().row({"OBJECTID"});
    expect_minimum(nullptr);
    scripted_db2().expect(kEnvelopes);
    for (const char* n : {"1", "2", "3", "4"}) scripted_db2().column(n, SQL_DOUBLE, 15, 0, false);
    if (c.rows < 0) scripted_db2().fail("57011", -904, "unavailable");
    for (int i = 0; i < c.rows; ++i) {
      // The shapes stand at x 0, 100, 200 and 300, each 0 wide and 50 high, and the size expected
      // of them is 150.
      const std::string x = std::to_string(i * 100);
      scripted_db2().row({x.c_str(), "0", x.c_str(), "50"});
    }
    // The index call runs once sizes are there (an auto-registered column keeps its own).
    if (c.g1 != 0) scripted_db2().expect("DROP INDEX A12_IX1");
    EXPECT_EQ(DB_layer_alter_user_table(inst_, &layer_, &reg), c.result);
    EXPECT_DOUBLE_EQ(layer_.gsize1, c.g1);
    EXPECT_EQ(layer_.gsize2, 0);
  }
}

// GIS.ROADS registered as 12 with the flags the case sets, through the server's hook.
int32_t roads_registration(void* context, const VYRWCHAR* table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  if (std::u16string(table) != u"GIS.ROADS") return QO_TABLE_NOREGISTERED;
  out->registration_id = 12;
  // The flags are read through the pointer at the time of the call, so a test changes the
  // registration by assigning its own variable.
  out->object_flags = *static_cast<int32_t*>(context);
  out->minimum_id = 7;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  return 0;
}

// A registered table without a row-id column gets the engine's OBJECTID and its
// registration is rewritten; a view, or a registration with a row-id column, gets none.
TEST_F(Db2LayerVerify, ARegisteredTableWithoutARowIdColumnGetsObjectid) {
  int32_t flags = 0;
  // The hook receives this address as its context, so the variable must live as long as calls are
  // made.
  inst_->common.hooks.server_context = &flags;
  inst_->common.hooks.registration_by_name_hook = roads_registration;
  DB_REGINFO reg{};
  expect_view_check("T");
  expect_column(-98, "DB2GSE.ST_POLYGON", true);
  db2test::expect_type_names(primary_, false);
  scripted_db2().expect("ALTER TABLE GIS.ROADS ADD COLUMN OBJECTID  INTEGER NOT NULL WITH DEFAULT");
  scripted_db2().expect("call VYR.vyr_update_registr (?,?,?,?,?,?,?,?,?)");
  scripted_db2().on_connection(primary_);
  // Flags 0 from the hook go out as 3, bits 0x1 and 0x2 added with the new column, and 7 is the
  // minimum id the hook gave.
  scripted_db2().binds({"12", "OBJECTID", "<null>", "3", "<null>", "7", "<null>", "<out>", "<out>"});
  scripted_db2().output(8, "0");
  scripted_db2().output(9, "");
  ASSERT_EQ(DB_layer_verify_table(inst_, &layer_, &reg), 0);
  EXPECT_EQ(std::u16string(reg.rowid_column), u"OBJECTID");
  EXPECT_EQ(reg.object_flags & 0x3, 0x3) << "a row-id column the engine keeps";
  EXPECT_EQ(scripted_db2().faults(), "");
  // The loop below queues its own script, so what was sent and queued so far is cleared.
  scripted_db2().reset();

  // Either condition is enough by itself: the view has no row-id flag, and the table with the flag
  // is no view. No ALTER and no procedure call is queued for them.
  for (const auto& [type, kept] : {std::pair{"V", 0}, std::pair{"T", 0x1}}) {
    SCOPED_TRACE(type);
    flags = kept;
    reset_layer();
    expect_view_check(type);
    expect_column(-98, "DB2GSE.ST_POLYGON", true);
    EXPECT_EQ(DB_layer_verify_table(inst_, &layer_, &reg), 0);
    EXPECT_EQ(scripted_db2().faults(), "");
    scripted_db2().reset();
  }
}

// A multiversioned table read through its view: the view would have to be made again
// over the new column, which this does not do; nothing is sent.
TEST_F(Db2LayerVerify, AMultiversionedViewKeepsTheTableWithoutObjectid) {
  vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
  DB_REGINFO reg{};
  reg.registration_id = 12;
  // The registration is handed in directly with both flags set, so neither the catalog nor the
  // hook is needed to reach the refusal.
  reg.object_flags = DB_REG_MULTIVERSION | DB_REG_HAS_MV_VIEW;
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(vyr::db2::db_table_add_objectid_column(inst_, layer_, u"GIS.ROADS", u"GIS.A12", &reg, nullptr),
            QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(scripted_db2().statements(), before);
}

}  // namespace
