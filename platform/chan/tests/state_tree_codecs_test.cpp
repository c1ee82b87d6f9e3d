#include <cstring>

#include <vyr/chan/state_tree_codecs.h>
#include <vyr/errors.h>

#include "pair.h"

namespace {

TEST_P(OverEachTransport, CompressLogEntryCarriesEveryField) {
  ChannelPair p(GetParam());
  DB_COMPRESS_LOG_INFO info{};
  info.connection_id = 41;
  info.server_id = 7;
  info.direct_connect = 1;
  info.start_time = 1700000000;
  info.end_time = 1700000300;
  info.start_state_count = int64_t(1) << 33;
  info.end_state_count = 2;
  std::u16string status(u"FAILURE -49");
  status.copy(info.status, status.size());
  ASSERT_EQ(0, CH_write_statecompressinfo(p.server, &info));
  ASSERT_EQ(0, CH_flush(p.server));
  DB_COMPRESS_LOG_INFO got;
  std::memset(&got, 0x5a, sizeof got);
  ASSERT_EQ(0, CH_read_statecompressinfo(p.client, &got));
  EXPECT_EQ(0, std::memcmp(got.tag, "ScP", 4));
  EXPECT_EQ(41, got.connection_id);
  EXPECT_EQ(7, got.server_id);
  EXPECT_EQ(1, got.direct_connect);
  EXPECT_EQ(info.start_time, got.start_time);
  EXPECT_EQ(info.end_time, got.end_time);
  EXPECT_EQ(info.start_state_count, got.start_state_count);
  EXPECT_EQ(2, got.end_state_count);
  EXPECT_EQ(status, got.status);
}

TEST_P(OverEachTransport, CompressLogStatusWithoutTerminatorIsRefused) {
  ChannelPair p(GetParam());
  DB_COMPRESS_LOG_INFO info{};
  for (auto& ch : info.status) ch = u'x';
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, CH_write_statecompressinfo(p.server, &info));
  // Nothing went out: the next record is read whole.
  info.status[0] = 0;
  info.connection_id = 3;
  ASSERT_EQ(0, CH_write_statecompressinfo(p.server, &info));
  ASSERT_EQ(0, CH_flush(p.server));
  DB_COMPRESS_LOG_INFO got{};
  ASSERT_EQ(0, CH_read_statecompressinfo(p.client, &got));
  EXPECT_EQ(3, got.connection_id);
}

}  // namespace
