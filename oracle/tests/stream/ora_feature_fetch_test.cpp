// The feature half of a binary layer query's array fetch over the scripted Oracle
// client: the arrays' sizes from the stream options, the id list of a batch, and the
// feature statement on F<n> prepared once with its placeholders bound by address.
#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "stream/ora_feature_fetch.h"
#include "stream/ora_layer_query.h"
#include "stream/ora_stream.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/feature.h"

namespace ora_feature_fetch_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

TEST(OraFeatureSizesTest, PointsBufferSharedByTheRowsOfABatch) {
  struct Case {
    int32_t max_array, points;
    int rc;
    int32_t rows, per_row;
    int64_t fixed;
  } cases[] = {
      {100, 1000, QO_ARRAY_BUFFER_TOO_SMALL, 0, 0, 0},
      {100, 1600, 0, 100, 16, 60200},
      {400, 400000, 0, 250, 1600, 150500},  // batches of 250 rows at most
      {10, 4000, 0, 10, 400, 6020},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max_array);
    DB_STREAM stream{};
    stream.settings.maxarraysize = c.max_array;
    stream.settings.shapeptsbufsize = c.points;
    OraFeatureSizes sizes;
    EXPECT_EQ(db_size_feature_arrays(&stream, &sizes), c.rc);
    EXPECT_EQ(sizes.rows, c.rows);
    EXPECT_EQ(sizes.points_bytes_per_row, c.per_row);
    EXPECT_EQ(sizes.fixed_bytes, c.fixed);
  }
}

TEST(OraFeatureIdListTest, DistinctAscendingFromTheCurrentRowZeroFilled) {
  struct Case {
    std::vector<int64_t> ids;
    size_t from;
    std::vector<int64_t> list;
  } cases[] = {
      {{7, 3, 3, 0, 9}, 0, {3, 7, 9, 0, 0, 0}},
      {{7, 3, 3, 0, 9}, 2, {3, 9, 0, 0, 0, 0}},
      {{0, 0}, 0, {0, 0, 0, 0, 0, 0}},
      {{5, 4, 3, 2, 1, 6, 7, 8}, 0, {1, 2, 3, 4, 5, 6}},  // no more than the list holds
      {{4}, 3, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(db_feature_id_list(c.ids, c.from, 6), c.list);
}

class OraFeatureFetchTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"SCOTT";
    inst.admin_schema = u"VYR";
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 10;
    options.shapeptsbufsize = 4000;  // 400 bytes of points a row
    const DB_STREAM_CALLER caller{u"SCOTT", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
    layer.layer_id = 7;
    layer.eflags = 0x1000000;
    layer.privileges = QO_PRIV_SELECT;
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"SCOTT");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  }
  void TearDown() override {
    stream->common.layer = nullptr;
    DB_stream_free(stream);
    std::free(stream);
    MUB_comp_feature_free(&shape);
    OraInstanceTest::TearDown();
  }
  // The roads query and its batch of five rows, feature ids 7, 3, 3, NULL and 9.
  void query_roads() {
    static const VYRWCHAR* tables[1] = {u"SCOTT.ROADS"};
    static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = tables;
    query.column_count = 2;
    query.columns = columns;
    script.expect("SELECT NAME, SHAPE FROM SCOTT.ROADS");
    script.column("NAME", SQLT_CHR, 40);
    script.column("SHAPE", SQLT_NUM, 22, 9, 0);
    script.row({"Main", "7"});
    script.row({"Side", "3"});
    script.row({"Lane", "3"});
    script.row({"None", nullptr});
    script.row({"Last", "9"});
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    std::free(defs);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  }
  // The row's shape goes to the shape record, which the fixture releases.
  int next_row() {
    VYRWCHAR name[41] = {};
    void* values[2] = {name, &shape};
    int16_t indicators[2] = {};
    return DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr);
  }
  COMPRESSED_FEATURE shape{};
  DB_STREAM* stream = nullptr;
  QO_LAYER layer{};
};

// The batch's distinct ids go to the list once; the statement, prepared the first time,
// binds its ten placeholders to the list's elements, fetches the three features in fid
// order (a points value longer than a row's share comes cut, 1406), and ends with them.
// The next batch only rewrites the list.
TEST_F(OraFeatureFetchTest, FeaturesOfABatchByItsIdList) {
  query_roads();
  const std::string sql =
      "SELECT /*+ INDEX(F_ F7_UK1) */ F_.fid,F_.numofpts,F_.entity,F_.points,F_.rowid FROM SCOTT.F7 F_ WHERE F_.FID "
      "IN (:fid1,:fid2,:fid3,:fid4,:fid5,:fid6,:fid7,:fid8,:fid9,:fid10) ORDER BY F_.FID";
  script.expect(sql.c_str());
  script.column("FID", SQLT_NUM, 22, 38, 0);
  script.column("NUMOFPTS", SQLT_NUM, 22, 38, 0);
  script.column("ENTITY", SQLT_NUM, 22, 38, 0);
  script.column("POINTS", SQLT_LBI, 0);
  script.column("ROWID", SQLT_RDD, 18);
  // Placeholders 1 to 3 take the three ids from the last down, the rest the zeros.
  script.binds({":fid1 3/8=9", ":fid2 3/8=7", ":fid3 3/8=3", ":fid4 3/8=0", ":fid5 3/8=0", ":fid6 3/8=0",
                ":fid7 3/8=0", ":fid8 3/8=0", ":fid9 3/8=0", ":fid10 3/8=0"});
  script.defines({"1 3/8", "2 3/4", "3 3/2", "4 24/400", "5 1/36"});
  const std::string small(40, 'p'), cut(500, 'q');
  script.row({"3", "2", "2", small.c_str(), "AAAF3"});
  script.row({"7", "5", "2", cut.c_str(), "AAAF7"});
  script.row({"9", "1", "1", small.c_str(), "AAAF9"});
  // The first row's feature, 7, came cut: read again whole by its row id.
  script.expect("SELECT points FROM SCOTT.F7 WHERE rowid = :row_id");
  script.binds({":row_id 1/10=AAAF7"});
  script.row({cut.c_str()});
  script.pieces({"@1 first 500"});
  ASSERT_EQ(next_row(), 0);
  const OraFeatureArrays* f = stream->sql_text.features;
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fid_list, (std::vector<int64_t>{3, 7, 9, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(f->batch_rows, 3);
  EXPECT_EQ(f->fetch_status, 1403);  // fewer rows than asked: the last of them
  EXPECT_EQ(f->ids[0], 3);
  EXPECT_EQ(f->ids[2], 9);
  EXPECT_EQ(f->npoints[1], 5);
  EXPECT_EQ(f->entities[0], 2);
  EXPECT_EQ(f->points_lengths[0], 40);
  EXPECT_EQ(f->points_codes[0], 0);
  EXPECT_EQ(f->points_codes[1], 1406);
  EXPECT_EQ(f->points_lengths[1], 400);
  EXPECT_EQ(vyr::core::utf16_to_utf8(std::u16string(f->rowids.data() + 18, 5)), "AAAF7");
  EXPECT_EQ(shape.fid, 7);
  EXPECT_EQ(shape.numofpts, 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(shape.data), size_t(shape.data_size)), cut);
  // Rows of features the list holds take them without a round trip.
  ASSERT_EQ(next_row(), 0);
  EXPECT_EQ(shape.fid, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(shape.data), size_t(shape.data_size)), small);
  // The rest of the batch from the same list; nothing after its last rows.
  for (int k = 0; k < 3; ++k) ASSERT_EQ(next_row(), 0);
  EXPECT_EQ(shape.fid, 9);
  EXPECT_EQ(db_array_fetch_features(stream), 1403);

  // The last row of the batch: its list, the statement as it was.
  ASSERT_EQ(db_prepare_feature_batch(stream), 0);
  EXPECT_EQ(f->fid_list, (std::vector<int64_t>{9, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(f->query_unprepared, 0);
  DB_stream_close(stream, 0, 0);
  EXPECT_EQ(stream->sql_text.features, nullptr);
  EXPECT_EQ(script.faults(), "");
}

// Points far longer than a row's share are read again in pieces of 10,240 bytes, the
// last one short, and handed out whole.
TEST_F(OraFeatureFetchTest, LongPointsReadAgainInPieces) {
  query_roads();
  script.expect(
      "SELECT /*+ INDEX(F_ F7_UK1) */ F_.fid,F_.numofpts,F_.entity,F_.points,F_.rowid FROM SCOTT.F7 F_ WHERE F_.FID "
      "IN (:fid1,:fid2,:fid3,:fid4,:fid5,:fid6,:fid7,:fid8,:fid9,:fid10) ORDER BY F_.FID");
  script.binds({":fid1 3/8=9", ":fid2 3/8=7", ":fid3 3/8=3", ":fid4 3/8=0", ":fid5 3/8=0", ":fid6 3/8=0",
                ":fid7 3/8=0", ":fid8 3/8=0", ":fid9 3/8=0", ":fid10 3/8=0"});
  std::string whole;
  for (int k = 0; k < 25000; ++k) whole += char('a' + k % 26);
  script.row({"3", "2", "2", "", "AAAF3"});
  script.row({"7", "900", "2", "", "AAAF7"});
  script.row_bytes(3, whole);
  script.row({"9", "1", "1", "", "AAAF9"});
  script.expect("SELECT points FROM SCOTT.F7 WHERE rowid = :row_id");
  script.binds({":row_id 1/10=AAAF7"});
  script.row({""});
  script.row_bytes(0, whole);
  script.pieces({"@1 first 10240", "@1 next 10240", "@1 next 4520"});
  ASSERT_EQ(next_row(), 0);
  EXPECT_EQ(shape.fid, 7);
  EXPECT_EQ(shape.numofpts, 900);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(shape.data), size_t(shape.data_size)), whole);
  EXPECT_EQ(script.faults(), "");
}

// An annotation layer's feature rows bring their text: each shape takes its row's, a
// NULL text an empty one (not the text of the shape's last row).
TEST_F(OraFeatureFetchTest, AnAnnotationLayersShapesTakeTheirRowsText) {
  layer.eflags = 0x1000000 | 0x200000;
  query_roads();
  script.expect(
      "SELECT /*+ INDEX(F_ F7_UK1) */ F_.fid,F_.numofpts,F_.entity,F_.points,F_.rowid, F_.anno_text FROM SCOTT.F7 F_ "
      "WHERE F_.FID IN (:fid1,:fid2,:fid3,:fid4,:fid5,:fid6,:fid7,:fid8,:fid9,:fid10) ORDER BY F_.FID");
  script.binds({":fid1 3/8=9", ":fid2 3/8=7", ":fid3 3/8=3", ":fid4 3/8=0", ":fid5 3/8=0", ":fid6 3/8=0",
                ":fid7 3/8=0", ":fid8 3/8=0", ":fid9 3/8=0", ":fid10 3/8=0"});
  script.defines({"1 3/8", "2 3/4", "3 3/2", "4 24/400", "5 1/36", "6 1/510"});
  script.row({"3", "2", "2", "ppp", "AAAF3", nullptr});
  script.row({"7", "2", "2", "qqq", "AAAF7", "Main St"});
  script.row({"9", "1", "1", "rrr", "AAAF9", "Last Rd"});
  const struct {
    int64_t fid;
    const char16_t* text;
  } expected[] = {{7, u"Main St"}, {3, u""}, {3, u""}, {0, nullptr}, {9, u"Last Rd"}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.fid);
    ASSERT_EQ(next_row(), 0) << script.faults();
    if (!e.text) continue;  // the row without a shape
    EXPECT_EQ(shape.fid, e.fid);
    ASSERT_NE(shape.anno, nullptr);
    EXPECT_EQ(std::u16string(shape.anno->text), e.text);
  }
  EXPECT_EQ(script.faults(), "");
}

// A storage that keeps no feature table has no feature query: -196, nothing sent.
TEST_F(OraFeatureFetchTest, StorageWithoutFeatureTable) {
  layer.eflags = 0x8000000;
  stream->common.layer = &layer;
  EXPECT_EQ(db_init_feature_array(stream), QO_UNSUPPORTED_STORAGE);
  EXPECT_EQ(stream->sql_text.features, nullptr);
  stream->settings.shapeptsbufsize = 100;  // 10 bytes a row
  layer.eflags = 0x1000000;
  EXPECT_EQ(db_init_feature_array(stream), QO_ARRAY_BUFFER_TOO_SMALL);
  EXPECT_EQ(script.statements(), "");
}

}  // namespace ora_feature_fetch_test
