// The layer record a DB2 stream hands back when it ends: grown by the envelope of what
// its edits wrote, as it stands when nothing grew, and -1 when the stream has no
// registered layer.
#include <gtest/gtest.h>

#include "stream/edit_stream_fixture.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace {

class Db2LayerExtent : public db2test::Db2EditStreamTest {
 protected:
  void TearDown() override {
    s_->common.layer = nullptr;  // the case's own record
    Db2EditStreamTest::TearDown();
  }
};

TEST_F(Db2LayerExtent, TheLayerGrowsByWhatTheStreamWrote) {
  QO_LAYER layer{};
  layer.layer_id = 7;
  layer.minx = layer.miny = 0, layer.maxx = layer.maxy = 10;
  layer.minz = layer.minm = 1, layer.maxz = layer.maxm = 0;  // no z or m range
  QO_LAYER out{};
  EXPECT_EQ(DB_layer_update_extent(s_, &out), QO_FAILURE) << "no layer";
  s_->common.layer = &layer;
  const double nothing[4] = {DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MAX,
                             DB_ENVELOPE_EMPTY_MAX};
  struct Case {
    const char* what;
    int32_t layer_id;
    const double* written;
    double z[2];
    int rc;
    double want[6];  // x and y, then z
  };
  const double inside[4] = {2, 2, 8, 8}, past[4] = {2, -3, 12, 8};
  for (const Case& c : {Case{"nothing written", 7, nothing, {1, 0}, 0, {0, 0, 10, 10, 1, 0}},
                        Case{"inside the extent", 7, inside, {1, 0}, 0, {0, 0, 10, 10, 1, 0}},
                        Case{"past two sides", 7, past, {1, 0}, 0, {0, -3, 12, 10, 1, 0}},
                        Case{"a z range where the layer had none", 7, inside, {4, 6}, 0, {0, 0, 10, 10, 4, 6}},
                        Case{"an unregistered column's record", -1, past, {1, 0}, QO_FAILURE, {}}}) {
    SCOPED_TRACE(c.what);
    layer.layer_id = c.layer_id;
    for (int i = 0; i < 4; ++i) s_->edit_extent[i] = c.written[i];
    s_->edit_z[0] = c.z[0], s_->edit_z[1] = c.z[1];
    s_->edit_m[0] = 1, s_->edit_m[1] = 0;
    ASSERT_EQ(DB_layer_update_extent(s_, &out), c.rc);
    if (c.rc != 0) continue;
    EXPECT_EQ(out.layer_id, 7);
    const double got[6] = {out.minx, out.miny, out.maxx, out.maxy, out.minz, out.maxz};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], c.want[i]) << i;
    EXPECT_EQ(layer.maxx, 10) << "the stream's own record stays";
  }
}

}  // namespace
