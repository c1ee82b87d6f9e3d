#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <vyr/chan/shape_records.h>

#include "pair.h"

namespace {

KxCoordRef sample_ref(char* text) {
  KxCoordRef r;
  std::memset(&r, 0, sizeof r);
  double* d = &r.falsex;
  for (int i = 0; i < 13; ++i) d[i] = -400.0 + i * 0.125;
  r.description = text;
  r.srid = 4326;
  r.object_flags = 0x10000 | 0x2;
  r.state_flags = 0x1;
  r.precision = 64;
  r.xy_cluster_tol = -1;  // not set, as prepared for sending
  r.z_cluster_tol = 0.001;
  r.m_cluster_tol = -1;
  r.coordsys = reinterpret_cast<RqObject*>(0x1);  // must not travel
  return r;
}

TEST_P(OverEachTransport, CoordinateReferenceRoundTrip) {
  ChannelPair p(GetParam());
  char text[] = "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\"]]";
  KxCoordRef sent = sample_ref(text);
  ASSERT_EQ(0, CH_write_coordref(p.server, &sent));
  sent.description = nullptr;
  ASSERT_EQ(0, CH_write_coordref(p.server, &sent));
  ASSERT_EQ(0, CH_flush(p.server));

  std::vector<char> buf(1024, 'q');
  KxCoordRef got;
  std::memset(&got, 0, sizeof got);
  got.description = buf.data();
  got.coordsys = reinterpret_cast<RqObject*>(0x2);
  ASSERT_EQ(0, CH_read_coordref(p.client, &got, 1024));
  EXPECT_STREQ(text, got.description);
  EXPECT_EQ(buf.data(), got.description);  // the caller's buffer stays in place
  EXPECT_EQ(reinterpret_cast<RqObject*>(0x2), got.coordsys);
  EXPECT_EQ(-400.0 + 12 * 0.125, got.m_half);
  EXPECT_EQ(4326, got.srid);
  EXPECT_EQ(0x10002, got.object_flags);
  EXPECT_EQ(64, got.precision);
  EXPECT_EQ(-1, got.xy_cluster_tol);
  EXPECT_EQ(0.001, got.z_cluster_tol);
  ASSERT_EQ(0, CH_read_coordref(p.client, &got, 1024));
  EXPECT_STREQ("", got.description);  // no text sent: the buffer is emptied
}

TEST_P(OverEachTransport, CoordinateReferenceTextMustFitTheCallersBuffer) {
  struct Case {
    size_t text_len;
    int32_t cap;
    bool with_buffer;
    int32_t rc;
  };
  for (Case c : {Case{1023, 1024, true, 0}, Case{1024, 1024, true, -10}, Case{5, 0, false, -10}}) {
    ChannelPair p(GetParam());
    std::string text(c.text_len, 'P');
    KxCoordRef sent = sample_ref(text.data());
    ASSERT_EQ(0, CH_write_coordref(p.server, &sent));
    ASSERT_EQ(0, CH_flush(p.server));
    std::vector<char> buf(1025, '#');
    KxCoordRef got;
    std::memset(&got, 0, sizeof got);
    got.description = c.with_buffer ? buf.data() : nullptr;
    EXPECT_EQ(c.rc, CH_read_coordref(p.client, &got, c.cap)) << c.text_len;
    EXPECT_EQ('#', buf[1024]);
  }
}

TEST_P(OverEachTransport, CompressedFeatureRoundTripGrowsTheBuffer) {
  for (int32_t size : {0, 100, 300000}) {
    ChannelPair p(GetParam());
    COMPRESSED_FEATURE sent;
    std::memset(&sent, 0, sizeof sent);
    std::vector<uint8_t> bytes(size_t(size) + 1);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13);
    sent.fid = int64_t(1) << 40;
    sent.data = bytes.data();
    sent.data_size = size;
    std::thread w([&] {
      EXPECT_EQ(0, CH_write_compressed_feature(p.server, &sent));
      EXPECT_EQ(0, CH_flush(p.server));
    });
    COMPRESSED_FEATURE got;
    std::memset(&got, 0, sizeof got);
    got.data = static_cast<uint8_t*>(std::malloc(16));
    got.data_capacity = 16;
    got.flags = KX_SF_ACTIVE;
    ASSERT_EQ(0, CH_read_compressed_feature(p.client, &got));
    w.join();
    EXPECT_EQ(sent.fid, got.fid);
    ASSERT_EQ(size, got.data_size);
    EXPECT_GE(got.data_capacity, size);
    EXPECT_EQ(0, std::memcmp(bytes.data(), got.data, size_t(size)));
    EXPECT_EQ(0, got.flags & KX_SF_ACTIVE);  // to be uncompressed by the caller
    std::free(got.data);
  }
}

TEST_P(OverEachTransport, CompressedFeatureCutShortOrOversizedLosesTheConnection) {
  for (uint32_t announced : {1000u, uint32_t(CH_FEATURE_MAX_BYTES) + 1}) {
    ChannelPair p(GetParam());
    ASSERT_EQ(0, CH_write_int64(p.client, 7));
    ASSERT_EQ(0, CH_write_ulong(p.client, announced));
    ASSERT_EQ(0, CH_write_long(p.client, 0x01020304));  // 4 of the announced bytes
    ASSERT_EQ(0, CH_flush(p.client));
    p.close_client();
    COMPRESSED_FEATURE got;
    std::memset(&got, 0, sizeof got);
    EXPECT_EQ(-10, CH_read_compressed_feature(p.server, &got));
    EXPECT_LE(got.data_capacity, 65536);  // grew only with what arrived
    std::free(got.data);
  }
}


}  // namespace
