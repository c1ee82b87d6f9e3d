// Upgrades of older system tables on an installed engine database: each brings the old
// layout to the current one and a second run changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "engine_db.h"
#include "catalog/pg_systab_util.h"
#include "instance/pg_systables.h"
#include "vyr/errors.h"

namespace vyr::pg::testing {
namespace {

class SchemaUpgrade : public EngineDbTest<1> {
 protected:
  std::string types() {
    return q("SELECT string_agg(DISTINCT data_type, ',') FROM information_schema.columns WHERE table_name = "
             "'vyr_spatial_references' AND column_name IN ('falsex', 'xyunits', 'zcluster_tol', 'max_m')");
  }
  std::string view() {
    return q("SELECT count(*) FROM pg_views WHERE schemaname = 'vyr' AND viewname = 'st_spatial_references'");
  }
};

// Doubles of an older spatial-references table become NUMERIC although the view over the
// table pins its column types: the view is made again around the change.
TEST_F(SchemaUpgrade, SpatialReferenceDoublesBecomeNumericAroundTheView) {
  Session admin(db_->name());
  ASSERT_TRUE(admin.ok());
  ASSERT_EQ(types(), "numeric");
  ASSERT_EQ(view(), "1");
  ASSERT_EQ(q("DROP VIEW vyr.st_spatial_references; ALTER TABLE public.vyr_spatial_references ALTER falsex TYPE "
              "double precision, ALTER xyunits TYPE double precision, ALTER zcluster_tol TYPE double precision, "
              "ALTER max_m TYPE double precision"),
            "");
  ASSERT_EQ(db_st_spatial_references_view_create(admin.get(), nullptr), 0);
  ASSERT_EQ(types(), "double precision");
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(DB_instance_spatial_ref_table_exists(admin.get()), 0) << run;
    EXPECT_EQ(types(), "numeric") << run;
    EXPECT_EQ(view(), "1") << run;
  }
}

TEST_F(SchemaUpgrade, VersionsStateIndexIsMadeOnce) {
  Session admin(db_->name());
  ASSERT_TRUE(admin.ok());
  ASSERT_EQ(q("DROP INDEX vyr.ver_state_ix"), "");
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(db_upgrade_versions_indexes(admin.get()), 0) << run;
    EXPECT_EQ(q("SELECT count(*) FROM pg_indexes WHERE schemaname = 'vyr' AND tablename = 'vyr_versions' AND "
                "indexname = 'ver_state_ix'"),
              "1")
        << run;
  }
}

}  // namespace
}  // namespace vyr::pg::testing
