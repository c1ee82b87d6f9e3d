// ST_Raster values that keep the whole raster in the value, bound over the scripted
// client: the serialized content with its type code, the band list of fourteen numbers a
// band with the pixel block's bytes (zero bytes without one), every part NULL for a NULL
// value, the band list emptied between rows, and nothing bound for the other kinds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "../statement/ora_test_instance.h"
#include "statement/ora_vya.h"
#include "stream/ora_st_raster_values.h"
#include "stream/ora_stream.h"
#include "vyr/backend/stream_query.h"
#include "vyr/core/raster.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

const char* kContentInsert =
    "INSERT INTO GIS.IMAGES (IMG) VALUES (VYR.ST_RASTER(NULL,:stType,NULL,NULL,NULL,NULL,:stContent))";
const char* kBandListInsert =
    "INSERT INTO GIS.IMAGES (IMG) VALUES (VYR.ST_RASTER(NULL,:stType,NULL,NULL,:stBandList,NULL,:stContent))";

class OraStRasterValuesTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    DB_STREAM_OPTIONS options{};
    const DB_STREAM_CALLER caller{u"GIS", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
    stream->raster.kind = 3;
    db_vya_init(&inst, &vya);
  }
  void TearDown() override {
    db_vya_free(&vya);
    if (stream) {
      DB_stream_free(stream);
      std::free(stream);
    }
    OraInstanceTest::TearDown();
  }
  // The row's value bound on a fresh statement of the text and executed once.
  int32_t write(const char* sql, const QO_RASTERATTR* value, bool null_value) {
    db_vya_free(&vya);
    db_vya_init(&inst, &vya);
    vya.bind_count = 3;
    const std::string s = sql;
    const std::u16string text(s.begin(), s.end());
    if (int32_t rc = db_stream_prepare_stmt(stream, &vya, text.c_str())) return rc;
    if (int32_t rc = db_st_raster_prepare_metadata(stream, value, &vya, null_value)) return rc;
    return db_vya_execute(&vya, 1);
  }
  DB_STREAM* stream = nullptr;
  DB_VYA vya{};
};

QO_RASTERBAND band(int32_t id, int32_t seq) {
  QO_RASTERBAND b{};
  b.rasterband_id = id;
  b.sequence_nbr = seq;
  b.band_types = 64 << 16;
  b.band_width = 1000;
  b.band_height = 600;
  b.eminx = 0.5, b.eminy = 1, b.emaxx = 100, b.emaxy = 60.25;
  b.block_origin_x = 0.5, b.block_origin_y = 60.25;
  b.block_width = b.block_height = 256;
  b.band_flags = 0x20001;
  return b;
}

TEST_F(OraStRasterValuesTest, SerializedContent) {
  stream->raster.model_type = kStRasterContent;
  SerializedObject content;
  ASSERT_EQ(content.setObject("\x05\x00\x00\x00\x07", 5), 0);
  QO_RASTERATTR value{};
  value.object = &content;
  script.expect(kContentInsert);
  script.binds({":stType 3/4=3; :stContent 24/5=x'0500000007'"});
  EXPECT_EQ(write(kContentInsert, &value, false), 0);
  script.expect(kContentInsert);
  script.binds({":stType 3/4=<null>; :stContent 24/0=<null>"});
  EXPECT_EQ(write(kContentInsert, nullptr, true), 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraStRasterValuesTest, BandListWithThePixelBlock) {
  stream->raster.model_type = kStRasterBandList;
  QO_RASTERBAND bands[2] = {band(9, 1), band(10, 2)};
  QoPixelBlock pixels;
  ASSERT_EQ(pixels.allocSerializedObject(3), 0);
  ASSERT_EQ(pixels.getSerializedObject()->setObject("\x01\x02\x03", 3), 0);
  QO_RASTERATTR value{};
  value.band_count = 2;
  value.bands = bands;
  value.pixel_block = &pixels;
  const std::string b9 = "VYR.ST_RASTERBAND(9, 1, 4194304, 1000, 600, 0.5, 1, 100, 60.25, 0.5, 60.25, 256, 256, 131073)";
  const std::string b10 =
      "VYR.ST_RASTERBAND(10, 2, 4194304, 1000, 600, 0.5, 1, 100, 60.25, 0.5, 60.25, 256, 256, 131073)";
  script.expect(kBandListInsert);
  script.binds({":stType 3/4=4; :stBandList 108/0=VYR.ST_RASTERBAND_LIST(" + b9 + ", " + b10 +
                "); :stContent 24/3=x'010203'"});
  EXPECT_EQ(write(kBandListInsert, &value, false), 0);
  // The next row's list holds its own band only; a value without pixel block binds no
  // bytes; a NULL value binds every part NULL.
  value.band_count = 1;
  value.bands = &bands[1];
  value.pixel_block = nullptr;
  script.expect(kBandListInsert);
  script.binds({":stType 3/4=4; :stBandList 108/0=VYR.ST_RASTERBAND_LIST(" + b10 + "); :stContent 24/0=x''"});
  EXPECT_EQ(write(kBandListInsert, &value, false), 0);
  script.expect(kBandListInsert);
  script.binds({":stType 3/4=<null>; :stBandList 108/0=<null>; :stContent 24/0=<null>"});
  EXPECT_EQ(write(kBandListInsert, nullptr, true), 0);
  EXPECT_EQ(script.faults(), "");
  // The band list lives until the close; a missing band array is refused.
  EXPECT_EQ(script.objects_live(), 1);
  value.band_count = 2;
  value.bands = nullptr;
  db_vya_free(&vya);
  db_vya_init(&inst, &vya);
  EXPECT_EQ(db_st_raster_prepare_metadata(stream, &value, &vya, false), QO_INVALID_POINTER);
  db_stream_raster_reset(stream, 1);
  EXPECT_EQ(script.objects_live(), 0);
}

// The object form: bound only for an ST_Raster column whose value is not its content or
// band list; a row written as a new version in a state carries write mark 0.
TEST_F(OraStRasterValuesTest, TheObjectFormMarksARowsNewVersion) {
  const char* insert = "INSERT INTO GIS.IMAGES (IMG) VALUES (:a1)";
  const auto bind = [&]() -> int32_t {
    db_vya_free(&vya);
    db_vya_init(&inst, &vya);
    vya.bind_count = 1;
    const std::string s = insert;
    const std::u16string text(s.begin(), s.end());
    if (int32_t rc = db_stream_prepare_stmt(stream, &vya, text.c_str())) return rc;
    return db_bind_st_raster_column(stream, &vya, ":a1");
  };
  for (auto [kind, type] : {std::pair{2, 0}, std::pair{3, kStRasterContent}, std::pair{3, kStRasterBandList}}) {
    stream->raster.kind = kind, stream->raster.model_type = type;
    script.expect(insert);
    EXPECT_EQ(bind(), 0);
    EXPECT_EQ(script.objects_live(), 0) << "no object for kind " << kind << " type " << type;
    script.reset();
  }
  stream->raster.kind = 3, stream->raster.model_type = 0;
  stream->raster.version_write = 1;
  QO_RASTERBAND b = band(9, 1);
  b.raster_id = 21, b.rastercolumn_id = 5;
  QO_RASTERATTR value{};
  value.band_count = 1;
  value.bands = &b;
  script.expect(insert);
  script.binds({":a1 108/0=VYR.ST_RASTER(21, 0, NULL, VYR.QO_RASTERPROPERTY_LIST(VYR.QO_RASTERPROPERTY("
                "'rastercolumnID', 5, NULL)), VYR.ST_RASTERBAND_LIST(VYR.ST_RASTERBAND(9, 1, 4194304, 1000, 600, "
                "0.5, 1, 100, 60.25, 0.5, 60.25, 256, 256, 131073)), NULL, NULL)"});
  ASSERT_EQ(bind(), 0);
  ASSERT_EQ(db_st_raster_prepare_metadata(stream, &value, nullptr, false), 0);
  EXPECT_EQ(db_vya_execute(&vya, 1), 0);
  EXPECT_EQ(script.faults(), "");
  db_stream_raster_reset(stream, 1);
  EXPECT_EQ(script.objects_live(), 0);
}

// Types that keep bands and tiles in the column's tables bind nothing here unless their
// object is bound; the value must be there unless it is NULL.
TEST_F(OraStRasterValuesTest, OtherKindsBindNothing) {
  QO_RASTERATTR value{};
  for (int32_t type : {0, 1, 2, 5}) {
    stream->raster.model_type = type;
    EXPECT_EQ(db_st_raster_prepare_metadata(stream, &value, &vya, false), 0);
  }
  stream->raster.model_type = kStRasterContent;
  EXPECT_EQ(db_st_raster_prepare_metadata(stream, nullptr, &vya, false), QO_INVALID_POINTER);
  EXPECT_EQ(script.counts().executes, 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
