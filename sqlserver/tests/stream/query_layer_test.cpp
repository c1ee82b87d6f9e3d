// The layer of a query over several tables (the first that is a layer gives the stream
// its names and feature table), and the connection's layer cache it is looked up in.
#include <string>

#include "../mss_scripted.h"
#include "stream/mss_column_defs.h"
#include "stream_fixture.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/server_config.h"

namespace {

using msstest::Scripted;
using namespace vyr::sqlserver;

using MssQueryLayer = Scripted;

// No table of the query is a layer (VYR_layers has no row of either): the stream gets no
// layer and the answer is -38, with no error left behind.
TEST_F(MssQueryLayer, TablesThatAreNoLayersGiveNoQueryLayer) {
  open_ready();
  DB_SERVER_CONFIG config{};
  config.layer_cache_size = 10;
  ASSERT_EQ(DB_instance_init(inst_, &config), 0);
  DB_STREAM* s = msstest::make_stream(inst_, 10);
  ASSERT_NE(s, nullptr);
  const std::string by_table =
      "SELECT layer_id, ly.description, gsize1, gsize2, gsize3, minx, miny, maxx, maxy, minz, minm, maxz, maxm, "
      "eflags, layer_mask, ly.database_name, ly.table_name, ly.owner, spatial_column, cdate, layer_config, "
      "optimal_array_size, stats_date, ly.minimum_id, base_layer_id, sr.falsex, sr.falsey, sr.xyunits, "
      "sr.falsez,sr.zunits, sr.falsem, sr.munits, sr.srtext, ly.srid, sr.object_flags,sr.xycluster_tol, "
      "sr.zcluster_tol, sr.mcluster_tol, sr.auth_srid, sr2.falsex, sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, "
      "sr2.falsem, sr2.munits, ly.secondary_srid,sr2.object_flags FROM gisdb.vyr.VYR_layers ly LEFT OUTER JOIN "
      "gisdb.vyr.VYR_spatial_references sr2 ON ly.secondary_srid = sr2.srid, gisdb.vyr.VYR_spatial_references sr "
      "WHERE ly.srid = sr.srid AND ly.database_name = ? AND ly.table_name = ? AND ly.owner = ?";
  for (int i = 0; i < 2; ++i) {
    odbc_.expect(by_table.c_str());
    if (i == 0) odbc_.binds({"gisdb", "owners", "editor1"});
    if (i == 1) odbc_.binds({"gisdb", "roads", "editor2"});
    odbc_.column("layer_id", SQL_INTEGER, 10, 0, false);
  }
  const VYRWCHAR* plain[] = {u"owners", u"editor2.roads"};
  EXPECT_EQ(db_stream_set_query_layer(s, 2, plain), QO_COLUMN_NOEXIST);
  EXPECT_EQ(s->common.layer, nullptr);
  EXPECT_EQ(s->table_name[0], 0);
  EXPECT_EQ(inst_->common.xerr.code, 0) << "a table that is no layer is no error";
  EXPECT_EQ(db_stream_set_query_layer(s, 0, nullptr), QO_COLUMN_NOEXIST);
  DB_stream_close(s, 1, 1);
  msstest::free_stream(s);
}

// Without the engine's tables a connection still caches the layers it meets (500 of
// them); with them, a configured size of 0 means none.
TEST_F(MssQueryLayer, LayerCacheOfTheConnection) {
  open_ready();
  DB_SERVER_CONFIG config{};
  ASSERT_EQ(DB_instance_init(inst_, &config), 0);
  EXPECT_EQ(db_layer_cache_capacity(inst_), 0);
  close();
  odbc_.reset();
  msstest::Session none;
  none.admin_schema_found = false;
  expect_session(none);
  expect_read_only_check();
  ASSERT_EQ(open(), 0);
  ASSERT_EQ(DB_instance_init(inst_, &config), 0);
  EXPECT_EQ(db_layer_cache_capacity(inst_), 500);
}

}  // namespace
