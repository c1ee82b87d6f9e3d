// The grid-index rows of a history layer whose grid differs from its business layer's:
// computed for the features that have none, read on the primary connection (they are the
// archive save's own uncommitted copies), nothing for a layer that keeps no index.
#include <sql.h>
#include <sqlext.h>

#include <string>

#include "../stream/grid_fixture.h"
#include "archive/mss_archive_table.h"
#include "vyr/errors.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace {

using msstest::GridLayer;
using msstest::GridLayerTest;

constexpr const char* kMissing =
    "SELECT fid,numofpts,entity,points,eminx,eminy,emaxx,emaxy FROM gisdb.EDITOR1.f7 WHERE fid NOT IN (SELECT sp_fid "
    "FROM gisdb.EDITOR1.s7)";

class MssHistorySpix : public GridLayerTest {
 protected:
  void start(int32_t eflags) {
    GridLayer g;
    g.eflags = eflags;
    open_with(g);
    inst_->schema_release_known = 1;
    inst_->schema_release[0] = 10, inst_->schema_release[1] = 1;
  }
};

TEST_F(MssHistorySpix, FeaturesWithoutIndexRowsGetThem) {
  start(0x1000000);
  KxShape s = nullptr;
  ASSERT_EQ(KxShapeCreate(layer_->coordref, &s), 0);
  int32_t kind = 0;
  ASSERT_EQ(KxShapeFromText(0, "POLYGON ((2 2, 2 3, 3 3, 3 2, 2 2))", &kind, s), 0);
  ASSERT_EQ(KxsNvelop(s), 0);
  s->fid = 41;
  ASSERT_EQ(MUB_feature_compress(s, 0), 0);
  const std::string bytes(reinterpret_cast<const char*>(s->data), size_t(s->data_size));
  odbc_.expect(kMissing);
  odbc_.column("fid", SQL_BIGINT, 19, 0, false);
  odbc_.column("numofpts", SQL_INTEGER, 10, 0, false);
  odbc_.column("entity", SQL_SMALLINT, 5, 0, false);
  odbc_.column("points", SQL_VARBINARY, 0, 0, true);
  for (const char* c : {"eminx", "eminy", "emaxx", "emaxy"}) odbc_.column(c, SQL_BIGINT, 19, 0, false);
  odbc_.row_bytes({"41", std::to_string(s->numofpts), std::to_string(s->entity), bytes, std::to_string(s->minx),
                   std::to_string(s->miny), std::to_string(s->maxx), std::to_string(s->maxy)});
  odbc_.expect(
      "INSERT INTO gisdb.EDITOR1.s7 (sp_fid, gx, gy, eminx, eminy, emaxx, emaxy)     VALUES ( ?, ?, ?, ?, ?, ?, ? )");
  // the feature in the first cell of the first level, with its envelope
  odbc_.binds({"41", "0", "0", std::to_string(s->minx), std::to_string(s->miny), std::to_string(s->maxx),
               std::to_string(s->maxy)});
  const std::string envelope = std::to_string(s->minx) + ";5=" + std::to_string(s->miny) + ";6=" +
                               std::to_string(s->maxx) + ";7=" + std::to_string(s->maxy) + ";";
  KxShapeFree(s);
  ASSERT_EQ(vyr::sqlserver::S_rebuild_history_spatial_index(inst_, layer_), 0) << odbc_.faults();
  // One cell of the first level (grid 100 system units) holds the feature.
  EXPECT_NE(odbc_.params_log().find("1=41;2=0;3=0;4=" + envelope), std::string::npos) << odbc_.params_log();
}

// Every feature has its rows already, or the layer keeps none (load-only, no index).
TEST_F(MssHistorySpix, NothingToDo) {
  start(0x1000000);
  odbc_.expect(kMissing);
  odbc_.column("fid", SQL_BIGINT, 19, 0, false);
  EXPECT_EQ(vyr::sqlserver::S_rebuild_history_spatial_index(inst_, layer_), 0);
  for (int32_t flag : {0x100000, 0x40000000}) {
    QO_LAYER l = *layer_;
    l.eflags |= flag;
    EXPECT_EQ(vyr::sqlserver::S_rebuild_history_spatial_index(inst_, &l), 0) << flag;
  }
}

}  // namespace
