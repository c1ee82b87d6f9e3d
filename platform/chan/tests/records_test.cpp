#include <cstring>
#include <thread>

#include <vyr/chan/records.h>

#include "pair.h"

namespace {

// Fills every byte of a record with a position-dependent pattern, then makes each wide
// text area a terminated text of `len` units. Any field the codec forgot to carry then
// reads back as zero and the whole-record comparison catches it.
template <class R>
void fill(R& r, std::initializer_list<std::pair<VYRWCHAR*, size_t>> texts) {
  std::memset(&r, 0, sizeof r);
  auto* b = reinterpret_cast<uint8_t*>(&r);
  for (size_t i = 0; i < sizeof r; ++i) b[i] = uint8_t(i * 31 + 7);
  for (auto [t, cap] : texts) {
    for (size_t i = 0; i + 1 < cap; ++i) t[i] = VYRWCHAR(u'A' + i % 26);
    t[cap - 1] = 0;
  }
}

TEST_P(OverEachTransport, ReleaseRecordRoundTrip) {
  ChannelPair p(GetParam());
  RELEASE_RECORD r;
  fill(r, {{r.desc, RELEASE_DESC_LEN}});
  ASSERT_EQ(0, CH_write_release(p.server, &r));
  ASSERT_EQ(0, CH_flush(p.server));
  RELEASE_RECORD got;
  ASSERT_EQ(0, CH_read_release(p.client, &got));
  EXPECT_EQ(0, std::memcmp(&r, &got, sizeof r));
}

TEST_P(OverEachTransport, ServerConfigRoundTripCarriesEveryField) {
  ChannelPair p(GetParam());
  auto* c = new DB_SERVER_CONFIG;
  const size_t logs_len = DB_SERVER_CONFIG_LOGS_LEN, temp_len = DB_SERVER_CONFIG_TEMP_LEN;
  fill(*c, {{c->logs, logs_len}, {c->temp, temp_len}});
  std::thread w([&] {
    EXPECT_EQ(0, CH_write_serverInfo(p.client, c));
    EXPECT_EQ(0, CH_flush(p.client));
  });
  auto* got = new DB_SERVER_CONFIG;
  ASSERT_EQ(0, CH_read_serverInfo(p.server, got));
  w.join();
  EXPECT_EQ(0, std::memcmp(c, got, sizeof *c));
  EXPECT_EQ(temp_len - 1, std::u16string(got->temp).size());
  delete c;
  delete got;
}

TEST_P(OverEachTransport, ColumnDefinitionsWithTheirCount) {
  ChannelPair p(GetParam());
  DB_COLUMN_DEF defs[3];
  for (int i = 0; i < 3; ++i) {
    std::memset(&defs[i], 0, sizeof defs[i]);
    defs[i].type = 11 + i;
    defs[i].size = 1000 * i;
    defs[i].decimal_digits = 70000;  // beyond 16 bits: the wide form is kept
    defs[i].nullable = i % 2;
    defs[i].rowid_kind = 3;
  }
  std::u16string longest(DB_COLUMN_NAME_LEN - 1, u'c');
  std::memcpy(defs[0].name, longest.c_str(), (longest.size() + 1) * 2);
  std::memcpy(defs[1].name, u"objectid", 18);
  ASSERT_EQ(0, CH_write_column_def(p.server, 3, defs));
  ASSERT_EQ(0, CH_write_column_def(p.server, 0, nullptr));
  ASSERT_EQ(0, CH_flush(p.server));
  int16_t n = 0;
  ASSERT_EQ(0, CH_read_short(p.client, &n));
  ASSERT_EQ(3, n);
  DB_COLUMN_DEF got[3];
  ASSERT_EQ(0, CH_read_column_def(p.client, n, got));
  EXPECT_EQ(0, std::memcmp(defs, got, sizeof defs));
  ASSERT_EQ(0, CH_read_short(p.client, &n));
  EXPECT_EQ(0, n);
}

TEST_P(OverEachTransport, RecordTextWithoutTerminatorIsRefusedWhole) {
  ChannelPair p(GetParam());
  DB_COLUMN_DEF defs[2] = {};
  defs[0].type = 2;
  for (auto& ch : defs[1].name) ch = u'x';  // no terminator inside the field
  EXPECT_EQ(-66, CH_write_column_def(p.server, 2, defs));
  ASSERT_EQ(0, CH_write_long(p.server, 5));
  ASSERT_EQ(0, CH_flush(p.server));
  int32_t v = 0;
  ASSERT_EQ(0, CH_read_long(p.client, &v));  // nothing of the refused record went out
  EXPECT_EQ(5, v);
}

TEST_P(OverEachTransport, RecordTextLongerThanItsFieldLosesTheConnection) {
  ChannelPair p(GetParam());
  ASSERT_EQ(0, CH_write_short(p.client, 1));
  std::u16string name(DB_COLUMN_NAME_LEN, u'n');  // one unit too many for the field
  ASSERT_EQ(0, CH_write_nstring(p.client, name.c_str()));
  ASSERT_EQ(0, CH_flush(p.client));
  int16_t n;
  ASSERT_EQ(0, CH_read_short(p.server, &n));
  DB_COLUMN_DEF got;
  EXPECT_EQ(-10, CH_read_column_def(p.server, n, &got));
  EXPECT_EQ(1, CH_is_lost(p.server));
}


}  // namespace
