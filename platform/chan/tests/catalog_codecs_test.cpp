// Spatial-reference, metadata and locator records: round trips, the fields' bounds and
// what a reader allocates.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/chan/catalog_codecs.h>
#include <vyr/errors.h>
#include <vyr/shape/coordref.h>

#include "pair.h"

namespace {

template <size_t N>
void put(VYRWCHAR (&dst)[N], const std::u16string& s) {
  std::memset(dst, 0, sizeof dst);
  std::memcpy(dst, s.data(), std::min(s.size(), N - 1) * sizeof(VYRWCHAR));
}

TEST(CatalogCodecs, SpatialReferenceRoundTripFillsTheCallersReference) {
  ChannelPair p(Transport::InProcess);
  char text[] = "PROJCS[\"vyr_grid\"]";
  KxCoordRef sent_ref{};
  sent_ref.falsex = -1000;
  sent_ref.xyunits = 100;
  sent_ref.srid = 3;
  sent_ref.description = text;
  DB_SREFINFO sent[2] = {};
  for (int i = 0; i < 2; ++i) {
    sent[i].srid = 3 + i;
    put(sent[i].description, u"gis grid");
    put(sent[i].auth_name, u"vyr");
    sent[i].auth_srid = 900 + i;
    sent[i].coordref = &sent_ref;
  }
  ASSERT_EQ(0, CH_write_spatialref(p.server, &sent[0]));
  ASSERT_EQ(0, CH_write_spatialref_list(p.server, 2, sent));
  ASSERT_EQ(0, CH_flush(p.server));

  KxCoordRef refs[3] = {};
  DB_SREFINFO got[3] = {};
  for (int i = 0; i < 3; ++i) got[i].coordref = &refs[i];
  ASSERT_EQ(0, CH_read_spatialref(p.client, &got[0]));
  ASSERT_EQ(0, CH_read_spatialref_list(p.client, 2, &got[1]));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(&refs[i], got[i].coordref);
    ASSERT_NE(nullptr, refs[i].description);  // made for the record, freed by its owner
    EXPECT_STREQ(text, refs[i].description);
    EXPECT_EQ(100, refs[i].xyunits);
    EXPECT_EQ(std::u16string(u"vyr"), std::u16string(got[i].auth_name));
    std::free(refs[i].description);
  }
  EXPECT_EQ(4, got[2].srid);
  EXPECT_EQ(901, got[2].auth_srid);

  // A record without a coordinate reference is refused before anything is written.
  DB_SREFINFO bare = sent[0];
  bare.coordref = nullptr;
  EXPECT_EQ(QO_INVALID_POINTER, CH_write_spatialref(p.server, &bare));
}

TEST(CatalogCodecs, MetadataDateIsThirtyTwoBitsOnTheWire) {
  struct Case {
    int64_t date;
    int32_t rc;
  } cases[] = {{0, 0}, {1700000000, 0}, {-1, 0}, {int64_t{1} << 31, QO_VALUE_TOO_LARGE_FOR_CLIENT}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.date);
    ChannelPair p(Transport::InProcess);
    DB_METADATA_RECORD r{};
    r.record_id = 12;
    put(r.object_name, u"parcels");
    put(r.object_owner, u"gis");
    r.object_type = 1;
    put(r.class_name, u"vyr internal");
    put(r.property, u"Locator ID");
    put(r.prop_value, std::u16string(255, u'v'));
    r.creation_date = k.date;
    ASSERT_EQ(k.rc, CH_write_metadata_list(p.server, 1, &r));
    if (k.rc != 0) continue;
    ASSERT_EQ(0, CH_flush(p.server));
    DB_METADATA_RECORD got{};
    ASSERT_EQ(0, CH_read_metadata(p.client, &got));
    EXPECT_EQ(0, std::memcmp(&r, &got, sizeof r));
  }
}

TEST(CatalogCodecs, LocatorPropertiesTravelAndComeBackAsOneBlockEach) {
  ChannelPair p(Transport::InProcess);
  VYRWCHAR n0[] = u"street", n1[] = u"zone", v0[] = u"Main", v1[] = u"";
  VYRWCHAR* names[] = {n0, n1};
  VYRWCHAR* values[] = {v0, v1};
  DB_LOCATOR_INFO l{};
  l.locator_id = 4;
  put(l.name, u"streets");
  put(l.owner, u"editor1");
  put(l.category, u"Address");
  l.type = 2;
  l.property_count = 2;
  l.property_names = names;
  l.property_values = values;
  DB_LOCATOR_INFO none = l;
  none.property_count = 0;
  none.property_names = none.property_values = nullptr;
  ASSERT_EQ(0, CH_write_locator(p.server, &l));
  ASSERT_EQ(0, CH_write_locator_list(p.server, 1, &none));
  ASSERT_EQ(0, CH_flush(p.server));

  DB_LOCATOR_INFO got{}, got_none{};
  ASSERT_EQ(0, CH_read_locator(p.client, &got));
  ASSERT_EQ(0, CH_read_locator_list(p.client, 1, &got_none));
  EXPECT_EQ(4, got.locator_id);
  EXPECT_EQ(2, got.type);
  ASSERT_EQ(2, got.property_count);
  EXPECT_EQ(std::u16string(u"zone"), std::u16string(got.property_names[1]));
  EXPECT_EQ(std::u16string(u"Main"), std::u16string(got.property_values[0]));
  EXPECT_EQ(std::u16string(u""), std::u16string(got.property_values[1]));
  EXPECT_EQ(0, got_none.property_count);
  EXPECT_EQ(nullptr, got_none.property_names);
  CH_locator_properties_free(&got);
  EXPECT_EQ(nullptr, got.property_names);
}

TEST(CatalogCodecs, OverlongLocatorTextsAreRefusedOnWriteAndOnRead) {
  ChannelPair p(Transport::InProcess);
  std::u16string long_name(DB_LOCATOR_PROPERTY_LEN, u'n');  // no room for the terminator
  std::vector<VYRWCHAR> buf(long_name.begin(), long_name.end());
  buf.push_back(0);
  VYRWCHAR v[] = u"x";
  VYRWCHAR* names[] = {buf.data()};
  VYRWCHAR* values[] = {v};
  DB_LOCATOR_INFO l{};
  l.property_count = 1;
  l.property_names = names;
  l.property_values = values;
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, CH_write_locator(p.server, &l));

  // The same text sent by hand: the reader drops the connection instead of overrunning.
  ASSERT_EQ(0, CH_write_long(p.server, 1));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(0, CH_write_nstring(p.server, u""));
  ASSERT_EQ(0, CH_write_long(p.server, 0));
  ASSERT_EQ(0, CH_write_nstring(p.server, u""));
  ASSERT_EQ(0, CH_write_long(p.server, 1));
  ASSERT_EQ(0, CH_write_nstring(p.server, buf.data()));
  ASSERT_EQ(0, CH_write_nstring(p.server, v));
  ASSERT_EQ(0, CH_flush(p.server));
  DB_LOCATOR_INFO got{};
  EXPECT_EQ(QO_NET_FAILURE, CH_read_locator(p.client, &got));
  EXPECT_EQ(nullptr, got.property_names);
}

}  // namespace
