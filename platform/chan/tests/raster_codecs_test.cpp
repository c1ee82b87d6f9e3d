/*
 * Sends raster, band, raster column and raster attribute records over a connected channel pair and
 * checks what the far end decodes. A test writes on one end, flushes, then reads on the other in
 * the order of writing, since the channel is one byte stream and a record read short or long would
 * shift all that follows. Malformed records are assembled from single longs and strings, because
 * they must hold values the reader has to refuse. After a refused read the tests look at the
 * pointers in the target, which must be null so that nothing is leaked.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/chan/query_codecs.h>
#include <vyr/chan/raster_codecs.h>
#include <vyr/core/raster.h>
#include <vyr/core/raster_tile.h>
#include <vyr/errors.h>
#include <vyr/shape/coordref.h>

#include "pair.h"

namespace {

// Copies at most cap - 1 units and then ends the string, cutting a longer one. With cap 4 and five
// units, three are copied and the zero goes to dst[3]. cap must be at least 1, because cap - 1
// would wrap around at 0.
void raster_put(VYRWCHAR* dst, size_t cap, const std::u16string& s) {
  size_t n = std::min(s.size(), cap - 1);
  std::copy_n(s.data(), n, dst);
  dst[n] = 0;
}

TEST_P(OverEachTransport, RasterAndBandRecordsCarryTheirFields) {
  ChannelPair p(GetParam());
  QO_RASTER raster{};
  raster.raster_id = 11;
  raster.rastercolumn_id = 4;
  raster_put(raster.description, QO_RASTER_DESCRIPTION_LEN, u"scan");
  QO_RASTERBAND band{};
  // Treats the ten int32_t fields from rasterband_id on as one array, which needs them to stay
  // adjacent in the record. The memcmp below leans on the same layout, so a field added among them
  // affects both.
  int32_t* ints = &band.rasterband_id;
  for (int i = 0; i < 10; ++i) ints[i] = i + 1;  // band id up to block height
  band.block_origin_x = -1.5, band.block_origin_y = 2.25;
  band.raster_id = 11, band.rastercolumn_id = 4;
  band.eminx = 1, band.eminy = 2, band.emaxx = 3, band.emaxy = 4;
  // The longest name that fits: one unit short of the capacity, leaving the last slot for the
  // terminator.
  raster_put(band.name, QO_RASTERBAND_NAME_LEN, std::u16string(QO_RASTERBAND_NAME_LEN - 1, u'n'));
  band.statistics_mask = 5;
  ASSERT_EQ(0, CH_write_raster(p.server, &raster));
  ASSERT_EQ(0, CH_write_raster_band(p.server, &band));
  ASSERT_EQ(0, CH_flush(p.server));
  QO_RASTER got_raster;
  // The fill gives the target no zero bytes, so a field the reader leaves untouched cannot match
  // by luck. Strings also need their terminator from the reader.
  std::memset(&got_raster, 0x5a, sizeof got_raster);
  ASSERT_EQ(0, CH_read_raster(p.client, &got_raster));
  EXPECT_EQ(11, got_raster.raster_id);
  EXPECT_EQ(4, got_raster.rastercolumn_id);
  EXPECT_EQ(std::u16string(u"scan"), std::u16string(got_raster.description));
  QO_RASTERBAND got;
  std::memset(&got, 0x5a, sizeof got);
  ASSERT_EQ(0, CH_read_raster_band(p.client, &got));
  EXPECT_EQ(0, std::memcmp(&band.rasterband_id, &got.rasterband_id, 10 * sizeof(int32_t)));
  EXPECT_EQ(-1.5, got.block_origin_x);
  EXPECT_EQ(2.25, got.block_origin_y);
  EXPECT_EQ(11, got.raster_id);
  EXPECT_EQ(4, got.rastercolumn_id);
  EXPECT_EQ(1, got.eminx);
  EXPECT_EQ(4, got.emaxy);
  EXPECT_EQ(std::u16string(band.name), std::u16string(got.name));
  EXPECT_EQ(5, got.statistics_mask);
  // Both pointers were null in the band that was sent, so null here means the reader replaced the
  // 0x5a fill.
  EXPECT_EQ(nullptr, got.statistics) << "attached objects do not travel";
  EXPECT_EQ(nullptr, got.colormap);
}

TEST_P(OverEachTransport, RasterColumnCarriesItsCoordinateReference) {
  ChannelPair p(GetParam());
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(0, KxCoordRefCreate(&ref));
  char text[] = "GEOGCS[\"engine\"]";
  ref->description = text;
  ref->xy_round = 1000;
  ref->srid = 4326;
  QO_RASTERCOLUMN sent{};
  sent.rastercolumn_id = 6;
  raster_put(sent.owner, QO_RASTERCOLUMN_NAME_LEN, u"editor");
  raster_put(sent.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"images");
  raster_put(sent.column_name, QO_RASTERCOLUMN_NAME_LEN, u"raster");
  raster_put(sent.config_keyword, QO_RASTERCOLUMN_NAME_LEN, u"DEFAULTS");
  sent.minimum_id = 1;
  sent.base_rastercolumn_id = 3;
  // A named flag joined with another bit, to check that the mask comes back whole.
  sent.rastercolumn_mask = QO_RASTERCOLUMN_OF_VIEW | 0x20000;
  sent.coordref = ref;
  ASSERT_EQ(0, CH_write_rastercolumn(p.server, &sent));
  // The second record differs only in having no reference. It can be read correctly only if the
  // first read stops exactly at the end of its own record.
  sent.coordref = nullptr;
  ASSERT_EQ(0, CH_write_rastercolumn(p.server, &sent));
  ASSERT_EQ(0, CH_flush(p.server));
  // The description points at a local array, so it is detached before the reference is freed.
  // Freeing here, ahead of the reads, also shows that the client's copy does not depend on the
  // sender's.
  ref->description = nullptr;
  KxCoordRefFree(ref);

  for (bool with_ref : {true, false}) {
    SCOPED_TRACE(with_ref ? "with a coordinate reference" : "without one");
    QO_RASTERCOLUMN got;
    // The fill leaves a garbage pointer in coordref, so the reader must set that field in both
    // passes and must not follow or free the old value.
    std::memset(&got, 0x5a, sizeof got);
    ASSERT_EQ(0, CH_read_rastercolumn(p.client, &got));
    EXPECT_EQ(6, got.rastercolumn_id);
    EXPECT_EQ(std::u16string(u"editor"), std::u16string(got.owner));
    EXPECT_EQ(std::u16string(u"images"), std::u16string(got.table_name));
    EXPECT_EQ(std::u16string(u"raster"), std::u16string(got.column_name));
    EXPECT_EQ(std::u16string(u"DEFAULTS"), std::u16string(got.config_keyword));
    EXPECT_EQ(3, got.base_rastercolumn_id);
    EXPECT_EQ(QO_RASTERCOLUMN_OF_VIEW | 0x20000, got.rastercolumn_mask);
    if (with_ref) {
      ASSERT_NE(nullptr, got.coordref);
      EXPECT_EQ(std::string(text), std::string(got.coordref->description));
      EXPECT_EQ(1000, got.coordref->xy_round);
      EXPECT_EQ(4326, got.coordref->srid);
    } else {
      EXPECT_EQ(nullptr, got.coordref);
    }
    // Called in both passes, so it has to accept a column whose reference is already null as well
    // as one that holds an allocation.
    CH_rastercolumn_free_coordref(&got);
    EXPECT_EQ(nullptr, got.coordref);
  }
}

// The values below must follow the order in which the reader takes the fields. If a field is added
// to the record, it has to be added here too, or the 2 lands on something other than the presence
// flag.
TEST_P(OverEachTransport, RasterColumnWithABadPresenceFlagIsRefused) {
  ChannelPair q(GetParam());
  // The record's fields, then a presence flag of 2.
  ASSERT_EQ(0, CH_write_long(q.server, 0));
  for (int i = 0; i < 5; ++i) ASSERT_EQ(0, CH_write_nstring(q.server, u""));
  ASSERT_EQ(0, CH_write_long(q.server, 0));
  ASSERT_EQ(0, CH_write_long(q.server, 0));
  ASSERT_EQ(0, CH_write_nstring(q.server, u""));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(0, CH_write_long(q.server, 0));
  ASSERT_EQ(0, CH_write_long(q.server, 2));
  ASSERT_EQ(0, CH_flush(q.server));
  QO_RASTERCOLUMN got{};
  EXPECT_NE(0, CH_read_rastercolumn(q.client, &got));
  EXPECT_EQ(nullptr, got.coordref) << "nothing is left allocated";
}

// Gives "none" for a missing object and "" for an empty one, so that the tests can tell the two
// apart. The length is passed on explicitly, so zero bytes inside an object are kept.
std::string object_bytes(const SerializedObject* o) {
  if (!o) return "none";
  return std::string(reinterpret_cast<const char*>(o->getObject()), size_t(o->getObjectLength()));
}

TEST_P(OverEachTransport, BandRecordCarriesItsObjects) {
  ChannelPair p(GetParam());
  QoRasterBand sent;
  sent.record.rasterband_id = 7;
  sent.record.statistics = new QoStatistics();
  ASSERT_EQ(0, sent.record.statistics->getSerializedObject()->setObject("stat", 4));
  sent.record.colormap = new RasterColormap();
  // Length zero with the object present: the reader must create a colormap rather than leave the
  // pointer null.
  ASSERT_EQ(0, sent.record.colormap->getSerializedObject()->setObject("", 0));
  // Only the third slot is filled, so an object decoded into the wrong slot shows up in the checks
  // of the other four.
  sent.record.objects[2] = new SerializedObject();
  ASSERT_EQ(0, sent.record.objects[2]->setObject("kind eight", 10));
  ASSERT_EQ(0, CH_write_raster_band(p.server, &sent.record));
  ASSERT_EQ(0, CH_flush(p.server));
  QoRasterBand got;
  ASSERT_EQ(0, CH_read_raster_band(p.client, &got.record));
  EXPECT_EQ(7, got.record.rasterband_id);
  ASSERT_NE(nullptr, got.record.statistics);
  EXPECT_TRUE(got.record.statistics->isSerialized());
  EXPECT_EQ("stat", object_bytes(got.record.statistics->getSerializedObject()));
  ASSERT_NE(nullptr, got.record.colormap) << "an empty object is still an object";
  EXPECT_EQ("", object_bytes(got.record.colormap->getSerializedObject()));
  EXPECT_EQ(nullptr, got.record.transform);
  EXPECT_EQ("kind eight", object_bytes(got.record.objects[2]));
  for (int i : {0, 1, 3, 4}) EXPECT_EQ(nullptr, got.record.objects[i]) << i;
}

TEST_P(OverEachTransport, BandRecordWithABadObjectLengthLeavesNothingAllocated) {
  // The fields of a band (zero doubles are two zero longs), then a statistics object of
  // 4 bytes and a colormap whose length is past the limit: the read fails and what it
  // had made is released (the leak check sees it otherwise).
  for (int32_t bad : {(64 << 20) + 1, -2}) {
    // A new pair for each length, since a failed read leaves the stream in the middle of a record.
    ChannelPair q(GetParam());
    // Ten integers, two ids and six doubles of two longs each: 10 + 2 + 12 = 24. The name and the
    // statistics mask follow.
    for (int i = 0; i < 24; ++i) ASSERT_EQ(0, CH_write_long(q.server, 0));
    ASSERT_EQ(0, CH_write_nstring(q.server, u""));
    ASSERT_EQ(0, CH_write_long(q.server, 0));
    ASSERT_EQ(0, CH_write_long(q.server, 4));
    ASSERT_EQ(0, CH_write_long(q.server, 0x53544154));
    ASSERT_EQ(0, CH_write_long(q.server, bad));
    ASSERT_EQ(0, CH_flush(q.server));
    QO_RASTERBAND got{};
    EXPECT_NE(0, CH_read_raster_band(q.client, &got)) << bad;
    // The statistics object was complete before the colormap length failed, so null here means the
    // reader let go of something it had already stored.
    EXPECT_EQ(nullptr, got.statistics) << bad;
    EXPECT_EQ(nullptr, got.colormap) << bad;
  }
}

// From CH_RELEASE_BAND_OBJECTS on the attribute carries the band objects after its
// fields; to an earlier peer it keeps its earlier form, and one that needs objects is
// refused before anything is sent.
TEST_P(OverEachTransport, RasterAttributeCarriesBandObjectsFromTheirRelease) {
  // eight never gets any content, so it stands for an object that is present with length zero.
  SerializedObject five, eight;
  ASSERT_EQ(0, five.setObject("kind five", 9));
  QoStatistics first;
  ASSERT_EQ(0, first.getSerializedObject()->setObject("stat", 4));
  // The null second entry checks that a gap in the array keeps its position and still counts
  // towards statistics_count.
  QoStatistics* statistics[2] = {&first, nullptr};
  // The objects and the statistics array attached here are locals that the writer only borrows, so
  // sent must not be given to CH_raster_attribute_free_objects.
  QO_RASTERATTRIBUTE sent{};
  sent.band_count = 2, sent.flags = 1 << 5, sent.xmax = 8.5, sent.band_definitions = 0;
  sent.object_mask = 0x10 | 0x40 | 4;
  sent.objects[0] = &five, sent.objects[2] = &eight;  // eight: an empty object
  sent.statistics_count = 2, sent.statistics = statistics;
  QO_RASTERATTRIBUTE plain{};
  plain.band_count = 3, plain.pyramid_option = 1;
  constexpr int32_t kMarker = 0x5eed;
  {
    ChannelPair p(GetParam());
    // Both ends need the same release, because it decides whether the reader looks for objects
    // after the fields.
    ASSERT_EQ(0, CH_set_release(p.client, CH_RELEASE_BAND_OBJECTS));
    ASSERT_EQ(0, CH_set_release(p.server, CH_RELEASE_BAND_OBJECTS));
    ASSERT_EQ(0, CH_write_raster_attribute(p.client, &sent));
    ASSERT_EQ(0, CH_write_raster_attribute(p.client, &plain));
    // A known value after the records: it reads back intact only if both attributes were consumed
    // to their last byte.
    ASSERT_EQ(0, CH_write_long(p.client, kMarker));
    ASSERT_EQ(0, CH_flush(p.client));
    QO_RASTERATTRIBUTE got{};
    ASSERT_EQ(0, CH_read_raster_attribute(p.server, &got));
    EXPECT_EQ(2, got.band_count);
    EXPECT_EQ(1 << 5, got.flags);
    EXPECT_EQ(8.5, got.xmax);
    EXPECT_EQ(0x10 | 0x40 | 4, got.object_mask);
    EXPECT_EQ("kind five", object_bytes(got.objects[0]));
    ASSERT_NE(nullptr, got.objects[2]) << "an empty object is still an object";
    EXPECT_EQ("", object_bytes(got.objects[2]));
    EXPECT_EQ(nullptr, got.objects[1]);
    EXPECT_EQ(nullptr, got.objects[3]);
    ASSERT_EQ(2, got.statistics_count);
    ASSERT_NE(nullptr, got.statistics[0]);
    EXPECT_TRUE(got.statistics[0]->isSerialized());
    EXPECT_EQ("stat", object_bytes(got.statistics[0]->getSerializedObject()));
    EXPECT_EQ(nullptr, got.statistics[1]);
    // got is used again for the next read, so its objects are released first; the read would
    // otherwise overwrite the only pointers to them.
    CH_raster_attribute_free_objects(&got);
    EXPECT_EQ(nullptr, got.objects[0]);
    EXPECT_EQ(nullptr, got.statistics);
    EXPECT_EQ(0, got.statistics_count);
    ASSERT_EQ(0, CH_read_raster_attribute(p.server, &got));
    EXPECT_EQ(3, got.band_count);
    EXPECT_EQ(1, got.pyramid_option);
    EXPECT_EQ(0, got.object_mask);
    for (const SerializedObject* o : got.objects) EXPECT_EQ(nullptr, o);
    EXPECT_EQ(nullptr, got.statistics);
    int32_t marker = 0;
    ASSERT_EQ(0, CH_read_long(p.server, &marker));
    EXPECT_EQ(kMarker, marker);
  }
  {
    ChannelPair p(GetParam());
    ASSERT_EQ(0, CH_set_release(p.client, CH_RELEASE_BAND_OBJECTS - 1));
    ASSERT_EQ(0, CH_set_release(p.server, CH_RELEASE_BAND_OBJECTS - 1));
    EXPECT_EQ(QO_INVALID_PARAM_VALUE, CH_write_raster_attribute(p.client, &sent));
    // Each copy has a single reason to be refused, the mask in one and the statistics in the
    // other, so neither check can hide behind the other.
    QO_RASTERATTRIBUTE only_mask = plain, only_statistics = plain;
    only_mask.object_mask = 1;
    only_statistics.statistics_count = 2, only_statistics.statistics = statistics;
    EXPECT_EQ(QO_INVALID_PARAM_VALUE, CH_write_raster_attribute(p.client, &only_mask));
    EXPECT_EQ(QO_INVALID_PARAM_VALUE, CH_write_raster_attribute(p.client, &only_statistics));
    // The three refused writes must have put nothing on the stream, or this record and the marker
    // would be read from the wrong place.
    ASSERT_EQ(0, CH_write_raster_attribute(p.client, &plain));
    ASSERT_EQ(0, CH_write_long(p.client, kMarker));
    ASSERT_EQ(0, CH_flush(p.client));
    QO_RASTERATTRIBUTE got{};
    ASSERT_EQ(0, CH_read_raster_attribute(p.server, &got));
    EXPECT_EQ(3, got.band_count);
    int32_t marker = 0;
    ASSERT_EQ(0, CH_read_long(p.server, &marker));
    EXPECT_EQ(kMarker, marker) << "nothing follows the fields";
  }
}

// A trailer that cannot be read (an object past the limit, a statistics count past the
// bands a raster may have) fails the read and leaves nothing allocated.
TEST_P(OverEachTransport, RasterAttributeWithABadTrailerLeavesNothingAllocated) {
  // A trailer is the mask, four object slots, a statistics count and its entries. A slot or entry
  // is a length followed by its bytes, with -1 for none. In the third case 0x10 is the mask, 4 and
  // one long fill the first slot, three -1 leave the others empty, and 257 is the count.
  struct Case {
    const char* what;
    std::vector<int32_t> trailer;
  } cases[] = {
      {"an object too long", {0x10, 4, 0x41414141, (64 << 20) + 1}},
      {"a length below -1", {0x10, -2}},
      {"too many statistics", {0x10, 4, 0x41414141, -1, -1, -1, 257}},
      {"a statistics entry too long", {0x10, 4, 0x41414141, -1, -1, -1, 2, 4, 0x53544154, (64 << 20) + 1}},
  };
  for (const Case& c : cases) {
    ChannelPair p(GetParam());
    ASSERT_EQ(0, CH_set_release(p.client, CH_RELEASE_BAND_OBJECTS));
    ASSERT_EQ(0, CH_set_release(p.server, CH_RELEASE_BAND_OBJECTS));
    QO_RASTERATTRIBUTE fields{};
    // The fields alone, as a peer of the earlier form writes them, then the trailer.
    ASSERT_EQ(0, CH_set_release(p.client, CH_RELEASE_BAND_OBJECTS - 1));
    // The client, now one release back, writes the fields only, while the server still expects a
    // trailer and takes the longs that follow as one.
    ASSERT_EQ(0, CH_write_raster_attribute(p.client, &fields));
    for (int32_t v : c.trailer) ASSERT_EQ(0, CH_write_long(p.client, v));
    ASSERT_EQ(0, CH_flush(p.client));
    QO_RASTERATTRIBUTE got{};
    EXPECT_NE(0, CH_read_raster_attribute(p.server, &got)) << c.what;
    // Except for the -2 case, a four-byte object was read before the failure, so these checks
    // cover its release and not just an untouched target.
    for (const SerializedObject* o : got.objects) EXPECT_EQ(nullptr, o) << c.what;
    EXPECT_EQ(nullptr, got.statistics) << c.what;
  }
}

}  // namespace
