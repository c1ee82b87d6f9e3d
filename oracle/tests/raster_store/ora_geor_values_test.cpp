// The GeoRaster value of a stream's rows over the scripted client: the object bound once
// and filled before each row (raster type, the extent in cells, the data table by its
// name alone, the raster id and the metadata document its bands make), the previous
// row's document freed, nothing bound for other storage kinds, and every object freed
// with the stream.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../statement/ora_test_instance.h"
#include "raster_store/ora_raster_column.h"
#include "statement/ora_vya.h"
#include "stream/ora_st_raster_values.h"
#include "stream/ora_stream.h"
#include "stream/ora_tile_stream.h"
#include "vyr/backend/stream_query.h"
#include "vyr/errors.h"

namespace ora_geor_values_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

const char* kInsert = "INSERT INTO GIS.IMAGES (ID, IMG) VALUES (:id, :geor)";

QO_RASTERBAND band(int32_t id, int32_t width, int32_t height) {
  QO_RASTERBAND b{};
  b.rasterband_id = id;
  b.sequence_nbr = 1;
  b.band_types = 64 << 16;
  b.band_width = width;
  b.band_height = height;
  b.block_width = b.block_height = 256;
  b.eminx = b.eminy = 1;  // no extent: no spatial reference block
  return b;
}

class OraGeorValuesTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    DB_STREAM_OPTIONS options{};
    const DB_STREAM_CALLER caller{u"GIS", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
    stream->raster.kind = kRasterGeoRaster;
    stream->raster.column_id = 5;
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
  // The value's row written once: the statement prepared and bound, the value filled.
  int32_t write(const QO_RASTERATTR& value) {
    db_vya_free(&vya);
    db_vya_init(&inst, &vya);
    vya.bind_count = 2;
    const std::string s = kInsert;
    const std::u16string text(s.begin(), s.end());
    if (int32_t rc = db_stream_prepare_stmt(stream, &vya, text.c_str())) return rc;
    if (db_vya_bind_by_name(&vya, ":id", &id, sizeof id, SQLT_INT, nullptr, nullptr) != 0) return -1;
    if (int32_t rc = db_bind_geor_column(stream, &vya, ":geor")) return rc;
    if (int32_t rc = db_geor_prepare_metadata(stream, &value)) return rc;
    return db_vya_execute(&vya, 1);
  }
  std::string expected(const QO_RASTERBAND* bands, int32_t count, int32_t raster_id) {
    std::string doc;
    EXPECT_EQ(db_geor_metadata_text(bands, count, 0, &doc), 0);
    const QO_RASTERBAND& b = bands[0];
    return ":id 3/4=" + std::to_string(id) + "; :geor 108/0=MDSYS.SDO_GEORASTER(" +
           (count == 1 ? "20001" : "21001") +
           ", MDSYS.SDO_GEOMETRY(2003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), "
           "MDSYS.SDO_ORDINATE_ARRAY(0, 0, " +
           std::to_string(b.band_width) + ", " + std::to_string(b.band_height) + ")), 'VYR_RDT_5', " +
           std::to_string(raster_id) + ", SYS.XMLTYPE(" + doc + "))";
  }
  DB_STREAM* stream = nullptr;
  DB_VYA vya{};
  int32_t id = 1;
};

TEST_F(OraGeorValuesTest, EachRowGetsItsOwnValue) {
  QO_RASTERBAND one = band(1, 1000, 600);
  QO_RASTERATTR value{};
  value.raster_id = 3;
  value.band_count = 1;
  value.bands = &one;
  script.expect(kInsert);
  script.binds({expected(&one, 1, 3)});
  EXPECT_EQ(write(value), 0);
  EXPECT_EQ(script.faults(), "");
  // The object, its two collections and its document.
  EXPECT_EQ(script.objects_live(), 4);
  script.reset();
  // The next row: three bands, another size and raster; the first row's document goes.
  QO_RASTERBAND three[3] = {band(1, 300, 200), band(2, 300, 200), band(3, 300, 200)};
  value.raster_id = 4;
  value.band_count = 3;
  value.bands = three;
  id = 2;
  script.expect(kInsert);
  script.binds({expected(three, 3, 4)});
  EXPECT_EQ(write(value), 0);
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(script.objects_live(), 4);
  EXPECT_EQ(script.xml_contexts_live(), 1);
  // The stream's tile writes go to the raster of the row written last, in its data table.
  ASSERT_NE(stream->tiles, nullptr);
  EXPECT_EQ(stream->tiles->value_raster_id, 4);
  EXPECT_EQ(stream->tiles->value_column_id, 5);
  EXPECT_TRUE(stream->tiles->value_data_table == u"VYR_RDT_5");
  db_stream_raster_reset(stream, 1);
  EXPECT_EQ(script.objects_live(), 0);
  EXPECT_EQ(script.xml_contexts_live(), 0);
}

TEST_F(OraGeorValuesTest, RefusalsAndOtherKinds) {
  QO_RASTERATTR value{};
  EXPECT_EQ(db_geor_prepare_metadata(stream, &value), QO_INVALID_POINTER);
  EXPECT_EQ(db_geor_prepare_metadata(stream, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(db_bind_geor_column(stream, &vya, nullptr), QO_INVALID_POINTER);
  // Block tables and ST_Raster columns bind no GeoRaster object.
  for (int32_t kind : {kRasterLongRaw, kRasterBlob, kRasterStRaster}) {
    stream->raster.kind = kind;
    EXPECT_EQ(db_bind_geor_column(stream, &vya, ":geor"), 0);
  }
  EXPECT_EQ(script.objects_live(), 0);
  EXPECT_EQ(script.counts().executes, 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_geor_values_test
