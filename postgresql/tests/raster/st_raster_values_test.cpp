// ST_Raster values built for inserted rows: which pieces each data-model type carries,
// copied from the client's raster value, and their release.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "raster_store/pg_raster_stream.h"
#include "vyr/core/raster.h"

using namespace vyr::pg;

namespace {

// Builds ST_Raster values from a client's raster record without a server, and checks which pieces
// each data-model type takes along. This struct gives db_st_raster_prepare_metadata a stream whose
// raster part carries the type and the versioned flag. The destructor detaches that part because
// the stream does not own it: members are destroyed in reverse order, so raster is gone before the
// stream is.
struct StreamWithRaster {
  StreamWithRaster(int32_t type, bool versioned) {
    raster.data_model_type = type;
    raster.versioned_update = versioned;
    stream->rec.raster = &raster;
  }
  ~StreamWithRaster() { stream->rec.raster = nullptr; }
  std::unique_ptr<DB_STREAM> stream = std::make_unique<DB_STREAM>();
  PgStreamRaster raster;
};

QO_RASTERBAND band(int32_t id, int32_t sequence) {
  QO_RASTERBAND b = {};
  b.rasterband_id = id;
  b.sequence_nbr = sequence;
  b.raster_id = 77;
  b.rastercolumn_id = 5;
  b.band_width = 100, b.band_height = 50, b.block_width = 16, b.block_height = 8;
  b.band_flags = 2 << 16;
  b.eminx = -1.5, b.emaxy = 2.25;
  return b;
}

TEST(StRasterValues, PiecesOfEachKind) {
  QO_RASTERBAND bands[2] = {band(11, 1), band(12, 2)};
  // The object holds three bytes and the pixel block two, so the data length alone tells which of
  // them a value took.
  SerializedObject object;
  const unsigned char bytes[] = {9, 8, 7};
  ASSERT_EQ(object.setObject(bytes, 3), 0);
  QoPixelBlock pixels;
  ASSERT_EQ(pixels.allocSerializedObject(2), 0);
  const unsigned char pixel_bytes[] = {1, 2};
  ASSERT_EQ(pixels.getSerializedObject()->setObject(pixel_bytes, 2), 0);
  // The record offers every piece in every case, so a piece absent from a value was left out
  // because of its type.
  QO_RASTERATTR attr = {};
  attr.raster_id = 77;
  attr.band_count = 2;
  attr.band_capacity = 2;
  attr.bands = bands;
  attr.object = &object;
  attr.pixel_block = &pixels;

  struct Case {
    int32_t type;
    bool versioned;
    int32_t kind, properties, bands, data;
  } cases[] = {
      {0, false, -1, 1, 2, 0},  // an ordinary insert: the raster column in a property
      {0, true, 0, 1, 2, 0},    // a row's new version
      {3, false, 3, 0, 0, 3},   // only the serialized object
      {4, false, 4, 0, 2, 2},   // bands and the pixel block's object
  };
  for (const Case& k : cases) {
    StreamWithRaster s(k.type, k.versioned);
    ST_RASTER_VALUE* v = nullptr;
    ASSERT_EQ(db_st_raster_prepare_metadata(s.stream.get(), &attr, &v), 0);
    EXPECT_EQ(v->kind, k.kind) << "type " << k.type;
    EXPECT_EQ(v->property_count, k.properties);
    EXPECT_EQ(v->band_count, k.bands);
    EXPECT_EQ(v->data_length, k.data);
    if (k.properties) {
      EXPECT_EQ(std::u16string(v->properties[0].name), u"rastercolumnID");
      // The 5 is the column id band() puts in each band; the test sets none on the stream's
      // raster.
      EXPECT_EQ(v->properties[0].value, 5);
      EXPECT_EQ(v->raster_id, 77);
      // The box is inverted and does not follow the bands' extents, although these are set.
      EXPECT_EQ(v->xmin, 9.999e35);
      EXPECT_EQ(v->xmax, -9.999e35);
    }
    if (k.bands) {
      EXPECT_EQ(v->bands[0].rasterband_id, 11);
      EXPECT_EQ(v->bands[1].sequence, 2);
      EXPECT_EQ(v->bands[1].block_height, 8);
      EXPECT_EQ(v->bands[1].band_flags, 2 << 16);
      EXPECT_EQ(v->bands[1].emaxy, 2.25);
    }
    if (k.type == 3) {
      EXPECT_EQ(std::memcmp(v->data, bytes, 3), 0);
    }
    if (k.type == 4) {
      EXPECT_EQ(std::memcmp(v->data, pixel_bytes, 2), 0);
    }
    db_st_raster_free_metadata(v);  // the sanitizer finds what a kind leaves behind
  }
}

TEST(StRasterValues, MissingResultAllocatesNothing) {
  StreamWithRaster s(0, false);
  QO_RASTERATTR attr = {};
  EXPECT_EQ(db_st_raster_prepare_metadata(s.stream.get(), &attr, nullptr), QO_INVALID_POINTER);
  ST_RASTER_VALUE* v = nullptr;
  // Without a record the result pointer must stay null, so there is nothing to free.
  EXPECT_EQ(db_st_raster_prepare_metadata(s.stream.get(), nullptr, &v), QO_INVALID_POINTER);
  EXPECT_EQ(v, nullptr);
  // Releasing a null value has to be harmless.
  db_st_raster_free_metadata(nullptr);
}

}  // namespace
