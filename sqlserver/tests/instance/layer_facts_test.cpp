// What the server's layer creation is told of SQL Server: a layer made without a spatial
// index keeps the grid sizes it was given (SQL Server is among the DBMSs whose
// unindexed layers are not marked -1), and layers of the geometry and geography types
// are always made at high precision.
#include <vyr/backend/dbms_facts.h>
#include <vyr/layer_record.h>

#include <gtest/gtest.h>

namespace {

TEST(MssLayerFacts, CreationKeepsUnindexedGridsAndForcesNativeTypesHigh) {
  DB_SERVER_FACTS f{};
  ASSERT_EQ(0, DB_dbms_get_server_facts(&f));
  struct Case {
    const char* name;
    int32_t value, want;
  } cases[] = {
      {"an unindexed layer keeps its grid sizes", f.layer_unindexed_grid_kept != 0, 1},
      {"native types forced to high precision", f.layer_high_precision_forced & DB_LAYER_HIGH_DBMS_TYPES,
       DB_LAYER_HIGH_DBMS_TYPES},
      {"ST_Geometry storage not forced", f.layer_high_precision_forced & DB_LAYER_HIGH_STGEOM, 0},
      {"native index kind", f.layer_dbms_index_kind, -6},
      {"native index storage", f.layer_dbms_index_storage, QO_STORAGE_GEOMETRY_TYPE | QO_STORAGE_GEOGRAPHY_TYPE},
  };
  for (const Case& k : cases) EXPECT_EQ(k.want, k.value) << k.name;
}

}  // namespace
