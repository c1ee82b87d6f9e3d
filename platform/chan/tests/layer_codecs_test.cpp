#include <cstring>
#include <string>
#include <vector>

#include <vyr/chan/layer_codecs.h>
#include <vyr/errors.h>

#include "pair.h"

namespace {

// Every byte of the record a pattern, the wide texts terminated, the two pointers the
// caller's: a field the codec forgot comes back zero and the comparison catches it.
void fill(QO_LAYER& l, KxCoordRef* ref, KxCoordRef* second) {
  auto* b = reinterpret_cast<uint8_t*>(&l);
  for (size_t i = 0; i < sizeof l; ++i) b[i] = uint8_t(i * 31 + 7);
  std::pair<VYRWCHAR*, size_t> texts[] = {{l.description, QO_LAYER_DESC_LEN}, {l.database_name, QO_LAYER_NAME_LEN},
                                          {l.owner, QO_LAYER_NAME_LEN},       {l.table_name, QO_LAYER_TABLE_LEN},
                                          {l.spatial_column, QO_LAYER_NAME_LEN}, {l.layer_config, QO_LAYER_KEYWORD_LEN}};
  for (auto [t, cap] : texts) {
    for (size_t i = 0; i + 1 < cap; ++i) t[i] = VYRWCHAR(u'a' + i % 26);
    t[cap - 1] = 0;
  }
  // Doubles from the pattern may be NaN; whole numbers compare exactly.
  double* doubles[] = {&l.minx, &l.miny, &l.maxx, &l.maxy, &l.gsize1, &l.gsize2, &l.gsize3,
                       &l.minz, &l.minm, &l.maxz, &l.maxm};
  for (size_t i = 0; i < sizeof doubles / sizeof doubles[0]; ++i) *doubles[i] = -50.0 + double(i);
  l.coordref = ref;
  l.secondary_coordref = second;
}

struct Ref {
  KxCoordRef r{};
  char text[64] = {};
  explicit Ref(const char* t = "") {
    r.description = text;
    std::snprintf(text, sizeof text, "%s", t);
    r.srid = 26917;
    r.xyunits = 1000;
    r.precision = 64;
  }
};

// Only the padding between fields may differ.
void expect_same_fields(const QO_LAYER& a, const QO_LAYER& b) {
  EXPECT_EQ(a.layer_id, b.layer_id);
  EXPECT_EQ(0, std::memcmp(&a.minx, &b.minx, sizeof(double) * 4));
  EXPECT_EQ(0, std::memcmp(a.description, b.description, sizeof a.description));
  EXPECT_EQ(0, std::memcmp(&a.gsize1, &b.gsize1, sizeof(double) * 3));
  EXPECT_EQ(a.eflags, b.eflags);
  EXPECT_EQ(0, std::memcmp(a.database_name, b.database_name, sizeof a.database_name));
  EXPECT_EQ(0, std::memcmp(a.owner, b.owner, sizeof a.owner));
  EXPECT_EQ(0, std::memcmp(a.table_name, b.table_name, sizeof a.table_name));
  EXPECT_EQ(0, std::memcmp(a.spatial_column, b.spatial_column, sizeof a.spatial_column));
  EXPECT_EQ(a.cdate, b.cdate);
  EXPECT_EQ(a.privileges, b.privileges);
  EXPECT_EQ(0, std::memcmp(a.layer_config, b.layer_config, sizeof a.layer_config));
  EXPECT_EQ(a.optimal_array_size, b.optimal_array_size);
  EXPECT_EQ(a.stats_date, b.stats_date);
  EXPECT_EQ(a.minimum_id, b.minimum_id);
  EXPECT_EQ(a.layer_mask, b.layer_mask);
  EXPECT_EQ(a.base_layer_id, b.base_layer_id);
  EXPECT_EQ(0, std::memcmp(&a.minz, &b.minz, sizeof(double) * 4));
}

TEST_P(OverEachTransport, LayerRecordRoundTripWithAndWithoutSecondaryReference) {
  struct Case {
    const char* name;
    bool secondary;
  } cases[] = {{"primary only", false}, {"both references", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ChannelPair p(GetParam());
    Ref sent_ref("PROJCS[\"NAD_1983_UTM_Zone_17N\"]"), sent_second("VERTCS[\"NAVD_1988\"]");
    QO_LAYER sent;
    fill(sent, &sent_ref.r, k.secondary ? &sent_second.r : nullptr);
    ASSERT_EQ(0, CH_write_layer(p.server, &sent));
    ASSERT_EQ(0, CH_flush(p.server));

    Ref got_ref, got_second;
    QO_LAYER got;
    std::memset(&got, 0, sizeof got);
    got.coordref = &got_ref.r;
    got.secondary_coordref = &got_second.r;
    ASSERT_EQ(0, CH_read_layer(p.client, &got, sizeof got_ref.text));
    expect_same_fields(sent, got);
    EXPECT_EQ(&got_ref.r, got.coordref) << "the caller's references stay in place";
    EXPECT_STREQ(sent_ref.text, got_ref.text);
    EXPECT_EQ(26917, got_ref.r.srid);
    EXPECT_STREQ(k.secondary ? sent_second.text : "", got_second.text);
  }
}

TEST_P(OverEachTransport, LayerRecordsThatCannotTravel) {
  ChannelPair p(GetParam());
  Ref ref;
  QO_LAYER l;
  fill(l, nullptr, nullptr);
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, CH_write_layer(p.server, &l)) << "no primary reference";
  fill(l, &ref.r, nullptr);
  l.owner[QO_LAYER_NAME_LEN - 1] = u'x';  // unterminated
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, CH_write_layer(p.server, &l));
  // A secondary reference sent to a record without one ends the connection.
  fill(l, &ref.r, &ref.r);
  ASSERT_EQ(0, CH_write_layer(p.server, &l));
  ASSERT_EQ(0, CH_flush(p.server));
  Ref got_ref;
  QO_LAYER got{};
  got.coordref = &got_ref.r;
  EXPECT_EQ(QO_NET_FAILURE, CH_read_layer(p.client, &got, sizeof got_ref.text));
}

TEST_P(OverEachTransport, LayerListAndStatisticsRoundTrip) {
  ChannelPair p(GetParam());
  Ref r1("one"), r2("two");
  QO_LAYER list[2];
  fill(list[0], &r1.r, nullptr);
  fill(list[1], &r2.r, nullptr);
  list[1].layer_id = 77;
  DB_LAYER_STATS stats;
  std::memset(&stats, 0, sizeof stats);
  stats.layer_id = 77;
  stats.total_count = 5000000000LL;
  stats.multi_simple_line_count = 6;
  stats.stats_date = 1700000000;
  stats.min_row_id = 8;
  stats.xmax = 12.5;
  stats.avg_length = 3.25;
  QO_SI_STATS si;
  std::memset(&si, 0, sizeof si);
  std::u16string t = u"vyrtest.gis.parcels";
  std::copy(t.begin(), t.end(), si.table);
  si.levels = 2;
  si.level[1][12] = 9;
  ASSERT_EQ(0, CH_write_layer_list(p.server, list, 2));
  ASSERT_EQ(0, CH_write_qo_layer_stats(p.server, &stats));
  ASSERT_EQ(0, CH_write_qo_si_stats(p.server, &si));
  ASSERT_EQ(0, CH_flush(p.server));

  Ref g1, g2;
  QO_LAYER got[2] = {};
  got[0].coordref = &g1.r;
  got[1].coordref = &g2.r;
  ASSERT_EQ(0, CH_read_layer_list(p.client, got, 2, sizeof g1.text));
  expect_same_fields(list[1], got[1]);
  EXPECT_STREQ("two", g2.text);
  DB_LAYER_STATS got_stats;
  ASSERT_EQ(0, CH_read_qo_layer_stats(p.client, &got_stats));
  EXPECT_EQ(0, std::memcmp(&stats, &got_stats, sizeof stats));
  QO_SI_STATS got_si;
  ASSERT_EQ(0, CH_read_qo_si_stats(p.client, &got_si));
  EXPECT_EQ(0, std::memcmp(&si, &got_si, sizeof si));
}

TEST_P(OverEachTransport, IndexStatisticsLevelsOutsideOneToThreeAreRefused) {
  ChannelPair p(GetParam());
  QO_SI_STATS si;
  std::memset(&si, 0, sizeof si);
  for (int32_t levels : {0, 4, -1}) {
    si.levels = levels;
    EXPECT_EQ(QO_INVALID_PARAM_VALUE, CH_write_qo_si_stats(p.server, &si)) << levels;
  }
}

}  // namespace
