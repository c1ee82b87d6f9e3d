#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/chan/shape_records.h>
#include <vyr/chan/table_codecs.h>

#include "pair.h"

namespace {

void wput(VYRWCHAR* dst, size_t cap, const std::u16string& s) {
  size_t n = std::min(s.size(), cap - 1);
  std::copy_n(s.data(), n, dst);
  dst[n] = 0;
}

TEST_P(OverEachTransport, IndexDefinitionsRoundTrip) {
  ChannelPair p(GetParam());
  VYRWCHAR names[2][DB_INDEX_COLUMN_LEN] = {};
  wput(names[0], DB_INDEX_COLUMN_LEN, u"objectid");
  wput(names[1], DB_INDEX_COLUMN_LEN, std::u16string(DB_INDEX_COLUMN_LEN - 1, u'c'));  // at its bound
  int32_t orders[2] = {1, 2};
  DB_INDEX_DESC sent[2] = {};
  wput(sent[0].index_name, DB_INDEX_NAME_LEN, u"parcels_ix");
  sent[0].unique = 1;
  sent[0].column_count = 2;
  sent[0].column_names = names;
  sent[0].sort_orders = orders;
  wput(sent[1].index_name, DB_INDEX_NAME_LEN, u"empty_ix");  // no columns at all
  ASSERT_EQ(0, CH_write_index_def(p.server, 2, sent));
  ASSERT_EQ(0, CH_flush(p.server));

  DB_INDEX_DESC got[2];
  ASSERT_EQ(0, CH_read_index_def(p.client, 2, got));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(std::u16string(sent[i].index_name), std::u16string(got[i].index_name));
    EXPECT_EQ(sent[i].unique, got[i].unique);
    ASSERT_EQ(sent[i].column_count, got[i].column_count);
    for (int k = 0; k < sent[i].column_count; ++k) {
      EXPECT_EQ(std::u16string(sent[i].column_names[k]), std::u16string(got[i].column_names[k]));
      EXPECT_EQ(sent[i].sort_orders[k], got[i].sort_orders[k]);
    }
  }
  EXPECT_EQ(nullptr, got[1].column_names);
  CH_index_defs_free(2, got);
}

// The layout, read back with the channel's own calls: name, unique flag, 16-bit column
// count, then each column's name and order.
TEST_P(OverEachTransport, IndexDefinitionLayout) {
  ChannelPair p(GetParam());
  VYRWCHAR names[1][DB_INDEX_COLUMN_LEN] = {};
  wput(names[0], DB_INDEX_COLUMN_LEN, u"label");
  int32_t orders[1] = {1};
  DB_INDEX_DESC d{};
  wput(d.index_name, DB_INDEX_NAME_LEN, u"ix");
  d.unique = 1;
  d.column_count = 1;
  d.column_names = names;
  d.sort_orders = orders;
  ASSERT_EQ(0, CH_write_index_def(p.server, 1, &d));
  ASSERT_EQ(0, CH_flush(p.server));
  VYRWCHAR text[64];
  int32_t v = 0;
  int16_t n = 0;
  ASSERT_EQ(0, CH_read_safe_string(p.client, text, 64));
  EXPECT_EQ(std::u16string(u"ix"), std::u16string(text));
  ASSERT_EQ(0, CH_read_long(p.client, &v));
  EXPECT_EQ(1, v);
  ASSERT_EQ(0, CH_read_short(p.client, &n));
  EXPECT_EQ(1, n);
  ASSERT_EQ(0, CH_read_safe_string(p.client, text, 64));
  EXPECT_EQ(std::u16string(u"label"), std::u16string(text));
  ASSERT_EQ(0, CH_read_long(p.client, &v));
  EXPECT_EQ(1, v);
}

TEST_P(OverEachTransport, MalformedIndexDefinitionsAreRefused) {
  struct Case {
    const char* name;
    int16_t count;
    std::u16string column;
  } cases[] = {{"negative column count", -1, u""},
               {"column name beyond its bound", 1, std::u16string(DB_INDEX_COLUMN_LEN, u'x')}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ChannelPair p(GetParam());
    ASSERT_EQ(0, CH_write_nstring(p.server, u"ix"));
    ASSERT_EQ(0, CH_write_long(p.server, 0));
    ASSERT_EQ(0, CH_write_short(p.server, k.count));
    if (k.count > 0) {
      ASSERT_EQ(0, CH_write_nstring(p.server, k.column.c_str()));
      ASSERT_EQ(0, CH_write_long(p.server, 1));
    }
    ASSERT_EQ(0, CH_flush(p.server));
    DB_INDEX_DESC got;
    EXPECT_NE(0, CH_read_index_def(p.client, 1, &got));
    EXPECT_EQ(nullptr, got.column_names) << "nothing is left allocated";
  }
}

TEST_P(OverEachTransport, ColumnMetadataListCarriesEveryField) {
  ChannelPair p(GetParam());
  std::u16string def = u"'none'::text";
  DB_COLUMN_METADATA sent[2];
  std::memset(sent, 0, sizeof sent);
  for (int i = 0; i < 2; ++i) {
    wput(sent[i].name, DB_METADATA_NAME_LEN, i ? u"shape" : u"label");
    int32_t* f = &sent[i].column_type;
    for (int k = 0; k < 11; ++k) f[k] = 100 * i + k + 1;  // every scalar field differs
    sent[i].shape_flags = 0x10000 + i;
  }
  sent[0].default_text = def.data();
  ASSERT_EQ(0, CH_write_column_metadata_list(p.server, 2, sent));
  ASSERT_EQ(0, CH_flush(p.server));

  DB_COLUMN_METADATA got[2];
  ASSERT_EQ(0, CH_read_column_metadata_list(p.client, 2, got));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(std::u16string(sent[i].name), std::u16string(got[i].name));
    EXPECT_EQ(0, std::memcmp(&sent[i].column_type, &got[i].column_type, 11 * sizeof(int32_t)));
    EXPECT_EQ(sent[i].shape_flags, got[i].shape_flags);
  }
  ASSERT_NE(nullptr, got[0].default_text);
  EXPECT_EQ(def, std::u16string(got[0].default_text));
  EXPECT_EQ(nullptr, got[1].default_text) << "no default stays none, not an empty text";
  CH_column_metadata_free(2, got);
}

TEST_P(OverEachTransport, ColumnMetadataCountMustMatch) {
  ChannelPair p(GetParam());
  DB_COLUMN_METADATA one;
  std::memset(&one, 0, sizeof one);
  wput(one.name, DB_METADATA_NAME_LEN, u"label");
  ASSERT_EQ(0, CH_write_column_metadata_list(p.server, 1, &one));
  ASSERT_EQ(0, CH_flush(p.server));
  DB_COLUMN_METADATA got[2];
  EXPECT_NE(0, CH_read_column_metadata_list(p.client, 2, got));
}

TEST_P(OverEachTransport, SpatialIndexInformationRoundTrip) {
  ChannelPair p(GetParam());
  char text[] = "PROJCS[\"test\"]";
  KxCoordRef sent_ref;
  std::memset(&sent_ref, 0, sizeof sent_ref);
  sent_ref.description = text;
  sent_ref.xyunits = 1000;
  SPATIAL_INDEX_INFO sent{};
  wput(sent.index_name, DB_SPATIAL_INDEX_NAME_LEN, u"a5_ix1");
  double* d = &sent.minx;
  for (int k = 0; k < 4; ++k) d[k] = k + 0.5;
  sent.dimension_flags = 0x90000;
  sent.minz = 1, sent.minm = 2, sent.maxz = 3, sent.maxm = 4;
  sent.gsize1 = 10, sent.gsize2 = 20, sent.gsize3 = 30;
  sent.coordref = &sent_ref;
  ASSERT_EQ(0, CH_write_spatial_indexinfo(p.server, &sent));
  ASSERT_EQ(0, CH_flush(p.server));

  KxCoordRef back;
  std::memset(&back, 0, sizeof back);
  char buf[256] = {};
  back.description = buf;
  SPATIAL_INDEX_INFO got{};
  got.coordref = &back;
  ASSERT_EQ(0, CH_read_spatial_indexinfo(p.client, &got, sizeof buf));
  EXPECT_EQ(std::u16string(u"a5_ix1"), std::u16string(got.index_name));
  EXPECT_EQ(0, std::memcmp(&sent.minx, &got.minx, 4 * sizeof(double)));
  EXPECT_EQ(sent.dimension_flags, got.dimension_flags);
  EXPECT_EQ(0, std::memcmp(&sent.minz, &got.minz, 7 * sizeof(double)));
  EXPECT_EQ(1000, back.xyunits);
  EXPECT_STREQ(text, buf);
}

}  // namespace
