// The catalogue counts of a DB2 instance: layers with the Spatial Extender's columns
// that are no layers yet, the simple counts and highest ids, the id bitmaps, and the
// client's metadata filter refused when it is more than one condition.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/bitmap.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

using db2test::kCandidateLayers;

// Checks the instance count, highest-id and bitmap functions against a scripted DB2. Each test
// first queues the statement it expects, with its result columns and rows or its failure, then
// calls the function on the shared inst_ and compares return code and answer. The script must be
// queued before the call, in the order the function sends its statements. Flags set on inst_
// choose which statements a layer count needs.
class Db2Counts : public db2test::Db2OpenTest {
 protected:
  // The user opened here matters later: an unqualified table name in the metadata count by table
  // takes VYR as its owner.
  void SetUp() override { open_as("VYR", u"vyr"); }
  // Queues one statement that answers a single row with one nullable BIGINT. A null value stands
  // for SQL NULL, which is how the test of highest ids plays an empty table.
  void expect_number(const char* sql, const char* value) {
    scripted_db2().expect(sql);
    scripted_db2().column("1", SQL_BIGINT, 19, 0, true);
    scripted_db2().row({value});
  }
};

// The layer count is the sum of two queries, the registered layers and the candidate tables. Here
// 4 layers are registered and 4 of the 6 candidate rows stay, which gives 8.
TEST_F(Db2Counts, GeometryColumnsOfAddsTablesAreNoCandidateLayers) {
  expect_number("SELECT COUNT(*) FROM GISDB.VYR.LAYERS", "4");
  scripted_db2().expect(kCandidateLayers);
  scripted_db2().column("TABLE_SCHEMA", SQL_VARCHAR, 32, 0, false);
  scripted_db2().column("TABLE_NAME", SQL_VARCHAR, 160, 0, false);
  // The names sit on both sides of the adds-table pattern, an A followed by a positive number.
  // A007 still reads as 7 and is dropped, while A0 gives no positive number and is counted.
  for (const char* t : {"A12", "A12X", "A0", "ADDRESSES", "A007", "A"}) scripted_db2().row({"GIS", t});
  int64_t count = 0;
  ASSERT_EQ(DB_instance_get_layer_count(inst_, &count), 0);
  // A12 and A007 are adds tables; A12X, A0, ADDRESSES and A are candidates.
  EXPECT_EQ(count, 8);
}

TEST_F(Db2Counts, DiscoveryOffCountsOnlyTheLayersAndNoTablesCountTheGeometryColumns) {
  // With discovery off only the LAYERS count is scripted, so the answer is that 4 with no
  // candidates added.
  inst_->discovery_off = 1;
  expect_number("SELECT COUNT(*) FROM GISDB.VYR.LAYERS", "4");
  int64_t count = 0;
  ASSERT_EQ(DB_instance_get_layer_count(inst_, &count), 0);
  EXPECT_EQ(count, 4);
  // Discovery goes back on so that the missing system tables alone explain the next answer.
  inst_->discovery_off = 0;
  inst_->has_system_tables = 0;
  // Without system tables there is no LAYERS table to count, so the 7 geometry columns are the
  // whole answer and no second query follows.
  expect_number("SELECT COUNT(*) FROM GISDB.DB2GSE.ST_GEOMETRY_COLUMNS", "7");
  ASSERT_EQ(DB_instance_get_layer_count(inst_, &count), 0);
  EXPECT_EQ(count, 7);
}

TEST_F(Db2Counts, AFailedCandidateQueryIsTheDbmsError) {
  expect_number("SELECT COUNT(*) FROM GISDB.VYR.LAYERS", "4");
  scripted_db2().expect(kCandidateLayers);
  // The first count has already succeeded with 4 when this query fails. The call must still fail
  // as a whole instead of answering with the partial count.
  scripted_db2().fail("42704", -204, "DB2GSE.ST_GEOMETRY_COLUMNS is an undefined name");
  int64_t count = 0;
  EXPECT_EQ(DB_instance_get_layer_count(inst_, &count), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -204);
}

TEST_F(Db2Counts, SimpleCountsAndHighestIdsReadTheirTable) {
  int64_t n = 0;
  int32_t v = 0;
  expect_number("SELECT count(*) FROM GISDB.VYR.RASTER_COLUMNS", "3");
  ASSERT_EQ(DB_instance_get_rascol_count(inst_, &n), 0);
  EXPECT_EQ(n, 3);
  expect_number("SELECT count(*) FROM GISDB.VYR.STATES", "41");
  ASSERT_EQ(DB_instance_get_state_count(inst_, &n), 0);
  EXPECT_EQ(n, 41);
  // Five thousand million does not fit in 32 bits, so this row shows that state ids pass through
  // as 64-bit values.
  expect_number("SELECT MAX(state_id) FROM GISDB.VYR.STATES", "5000000000");
  ASSERT_EQ(DB_instance_get_max_state_id(inst_, &n), 0);
  EXPECT_EQ(n, 5000000000);
  // n still holds 5000000000 from the call before, so the 0 below proves that a NULL maximum is
  // written as 0 and not skipped.
  expect_number("SELECT MAX(record_id) FROM GISDB.VYR.METADATA", nullptr);
  ASSERT_EQ(DB_instance_get_max_metadata_id(inst_, &n), 0);
  EXPECT_EQ(n, 0) << "an empty table's NULL maximum";
  expect_number("SELECT MAX(locator_id) FROM GISDB.VYR.LOCATORS", "9");
  ASSERT_EQ(DB_instance_get_max_locator_id(inst_, &n), 0);
  EXPECT_EQ(n, 9);
  // The highest version id comes back through a 32-bit integer, unlike the other ids here.
  expect_number("SELECT MAX(version_id) FROM GISDB.VYR.VERSIONS", "12");
  ASSERT_EQ(DB_instance_get_max_version_id(inst_, &v), 0);
  EXPECT_EQ(v, 12);
}

TEST_F(Db2Counts, AMetadataFilterIsOneConditionWithOrWithoutWhere) {
  int64_t n = 0;
  // Both spellings must lead to the same statement: a leading where is taken off before the
  // function adds its own WHERE, and leading blanks are dropped.
  for (const char16_t* filter : {u"where object_type = 1", u"  object_type = 1"}) {
    expect_number("SELECT count(*) FROM GISDB.VYR.METADATA WHERE object_type = 1", "2");
    ASSERT_EQ(DB_instance_get_metadata_count(inst_, filter, &n), 0);
    EXPECT_EQ(n, 2);
  }
  // A filter of blanks counts as no filter, so the statement ends without a WHERE that would have
  // no condition behind it.
  expect_number("SELECT count(*) FROM GISDB.VYR.METADATA", "5");
  ASSERT_EQ(DB_instance_get_metadata_count(inst_, u"   ", &n), 0);
  EXPECT_EQ(n, 5);
  // The semicolon and the two hyphens are plain text inside the quoted literal, so the check has
  // to follow quotes and not just search for characters.
  expect_number("SELECT count(*) FROM GISDB.VYR.METADATA WHERE name = 'a;b--c'", "1");
  ASSERT_EQ(DB_instance_get_metadata_count(inst_, u"name = 'a;b--c'", &n), 0) << "inside a literal";
  // The list of sent statements is kept here and compared after the loop, to show that a refused
  // filter stops before the driver.
  const std::string before = scripted_db2().statements();
  // The four refusals are a second statement, a line comment, a block comment and a literal that
  // is never closed.
  for (const char16_t* bad : {u"1 = 1; DROP TABLE VYR.LAYERS", u"1 = 1 -- x", u"1 = 1 /* x */", u"name = 'open"}) {
    EXPECT_EQ(DB_instance_get_metadata_count(inst_, bad, &n), QO_INVALID_PARAM_VALUE);
  }
  EXPECT_EQ(scripted_db2().statements(), before) << "nothing sent";
}

TEST_F(Db2Counts, AMetadataCountByTableBindsItsOwnerAndName) {
  scripted_db2().expect("SELECT count(*) FROM GISDB.VYR.METADATA WHERE object_name = ? AND object_owner = ?");
  // The table name is bound first and the owner second, in the order of the markers. The client's
  // gis.roads is split and put in upper case before it is bound.
  scripted_db2().binds({"ROADS", "GIS"});
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"4"});
  int32_t n = 0;
  ASSERT_EQ(DB_instance_get_metadata_count_by_table(inst_, u"gis.roads", &n), 0);
  EXPECT_EQ(n, 4);
  scripted_db2().expect("SELECT count(*) FROM GISDB.VYR.METADATA WHERE object_name = ? AND object_owner = ?");
  scripted_db2().binds({"ROADS", "VYR"});
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"0"});
  ASSERT_EQ(DB_instance_get_metadata_count_by_table(inst_, u"roads", &n), 0) << "the connected user owns it";
  EXPECT_EQ(n, 0);
}

TEST_F(Db2Counts, ALayerIdOutsideTheBitmapIsRefused) {
  scripted_db2().expect("SELECT layer_id FROM GISDB.VYR.LAYERS");
  scripted_db2().column("LAYER_ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"1"});
  scripted_db2().row({"3"});
  MUB_BITMAP* bits = nullptr;
  // With 5 as the limit, ids 1 to 5 take bits 0 to 4. An id is stored one bit lower than its
  // number.
  ASSERT_EQ(DB_instance_get_layer_number_bitmap(inst_, 5, &bits), 0);
  ASSERT_NE(bits, nullptr);
  // Ids 1 and 3 are bits 0 and 2.
  EXPECT_EQ(MUB_Bitmap_Scan(bits, 0, 1), 0);
  // The scan starts at the given bit and answers the position of the next set one: from 1 it finds
  // 2, and from 3 it finds nothing and gives -1.
  EXPECT_EQ(MUB_Bitmap_Scan(bits, 1, 1), 2);
  EXPECT_EQ(MUB_Bitmap_Scan(bits, 3, 1), -1);
  // The caller owns the bitmap and must destroy it before the pointer is used for the next call,
  // which overwrites it.
  MUB_Bitmap_Destroy(bits);
  scripted_db2().expect("SELECT layer_id FROM GISDB.VYR.LAYERS");
  scripted_db2().column("LAYER_ID", SQL_INTEGER, 10, 0, false);
  // Id 0 would need bit -1, so the whole call is refused and the pointer comes back null.
  scripted_db2().row({"0"});
  EXPECT_EQ(DB_instance_get_layer_number_bitmap(inst_, 5, &bits), QO_LAYER_NUMBER_OUT_OF_RANGE);
  EXPECT_EQ(bits, nullptr);
  scripted_db2().expect("SELECT rastercolumn_id FROM GISDB.VYR.RASTER_COLUMNS");
  scripted_db2().column("RASTERCOLUMN_ID", SQL_INTEGER, 10, 0, false);
  // Id 6 is one past the limit of 5, the upper edge of the same range check, and raster columns
  // have their own error code for it.
  scripted_db2().row({"6"});
  EXPECT_EQ(DB_instance_get_rascol_number_bitmap(inst_, 5, &bits), QO_RASTERCOLUMN_NUMBER_OUT_OF_RANGE);
  // A DBMS failure is -51 with the DBMS's own code kept; no bitmap is handed out.
  scripted_db2().expect("SELECT rastercolumn_id FROM GISDB.VYR.RASTER_COLUMNS");
  scripted_db2().fail_prepare("42501", -551, "not authorized");
  // Any non-null address will do as a marker. It is never followed, and the null seen afterwards
  // proves that the failing call cleared it.
  bits = reinterpret_cast<MUB_BITMAP*>(this);
  EXPECT_EQ(DB_instance_get_rascol_number_bitmap(inst_, 5, &bits), QO_DB_IO_ERROR);
  EXPECT_EQ(bits, nullptr);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -551);
}

}  // namespace
