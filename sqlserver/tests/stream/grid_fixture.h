// Binary layer 7 of EDITOR1.PARCELS in the connection's layer cache with a stream on it,
// for the grid index and grid search tests.
#pragma once

#include <string>

#include "../mss_scripted.h"
#include "stream_fixture.h"
#include "vyr/common/layer_cache.h"
#include "vyr/server_config.h"
#include "vyr/shape/coordref.h"

namespace msstest {

struct GridLayer {
  double gsize1 = 10, gsize2 = 40;
  double xyunits = 10;  // origin 0
  int32_t eflags = 0x2000000 | 0x10;
  int32_t mask = 0;
  int32_t max_grids = 8000;
};

class GridLayerTest : public Scripted {
 protected:
  void open_with(const GridLayer& g) {
    open_ready();
    config_ = DB_SERVER_CONFIG{};
    config_.layer_cache_size = 10;
    config_.maxgridsperfeat = g.max_grids;
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
    QO_LAYER l{};
    ASSERT_EQ(db_coordref_create_with_text(&l.coordref, 1024), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(l.coordref, 0, 0, g.xyunits, 0, 1, 0, 1), 0);
    l.layer_id = 7;
    std::u16string(u"gisdb").copy(l.database_name, 5);
    std::u16string(u"EDITOR1").copy(l.owner, 7);
    std::u16string(u"PARCELS").copy(l.table_name, 7);
    std::u16string(u"SHAPE").copy(l.spatial_column, 5);
    l.eflags = g.eflags;
    l.layer_mask = g.mask;
    l.gsize1 = g.gsize1;
    l.gsize2 = g.gsize2;
    l.minx = l.miny = 0;
    l.maxx = l.maxy = 1000;
    ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &l, &layer_, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(l.coordref);
    stream_ = make_stream(inst_, 250);
    ASSERT_NE(stream_, nullptr);
    stream_->common.layer = layer_;
  }
  // Frees the stream; the instance stays for the fixture.
  void release_stream() {
    if (stream_) free_stream(stream_);
    stream_ = nullptr;
  }
  void TearDown() override {
    release_stream();
    Scripted::TearDown();
  }

  DB_SERVER_CONFIG config_{};  // the instance keeps a pointer to it
  QO_LAYER* layer_ = nullptr;
  DB_STREAM* stream_ = nullptr;
};

}  // namespace msstest
