// The answers DB2 gives without asking the DBMS (other instances, ST_Geometry metadata,
// support tables, the deferred commit's end) and the upgrade question the procedures'
// release answers: codes, flags and the statements each sends.
#include <cstdint>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/layers.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Opens the instance as VYR before each test. The tests compare the scripted DBMS's statement log
// from before and after their calls, so a statement sent by mistake shows as a changed text.
class Db2FixedAnswers : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
};

TEST_F(Db2FixedAnswers, StorageMigrationsAreNotSupportedAndEveryLayerIsAFirstOne) {
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(DB_table_migrate_attribute_binary_storage(inst_, u"GIS.ROADS", u"NOTE", u"DEFAULTS"),
            QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(DB_rastercolumn_migrate_storage(inst_, u"GIS.IMAGES", u"RASTER", u"DEFAULTS"), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(DB_is_first_layer(inst_), 1);
  EXPECT_EQ(scripted_db2().statements(), before) << "nothing asked of the DBMS";
}

TEST_F(Db2FixedAnswers, OtherInstancesAreNotSupportedAndClearTheFlagWithoutAStatement) {
  const std::string before = scripted_db2().statements();
  // 7 is neither 0 nor 1, so a flag the call never wrote cannot pass for a cleared one. It is set
  // again before the second call, because the first has just made it 0.
  int32_t flag = 7;
  EXPECT_EQ(DB_instance_hasregdata_inother_instances(inst_, &flag), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(flag, 0);
  flag = 7;
  EXPECT_EQ(DB_instance_has_connections(inst_, &flag), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(flag, 0);
  // A null flag brings no code of its own here. The answer stays QO_FUNCTION_NOT_SUPPORTED, unlike
  // the upgrade question below, which refuses a null flag with QO_INVALID_POINTER.
  EXPECT_EQ(DB_instance_has_connections(inst_, nullptr), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(DB_instance_dependent_instances_exist(inst_), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(DB_trans_def_commit_end(inst_), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(DB_stgeom_check_metadata(inst_), 0);
  EXPECT_EQ(DB_stgeom_create_index(inst_, nullptr), 0);
  // The null first argument is accepted here and in the next call, since both answers are fixed.
  EXPECT_EQ(DB_table_is_support_table(nullptr, u"ROADS", u"GIS"), 0);
  EXPECT_EQ(DB_stream_set_invalidshape_mode(nullptr, 1), 0);
  // No ST_Geometry or ST_Raster type of the engine's, no coordinate-system table to load.
  VYRWCHAR* message = reinterpret_cast<VYRWCHAR*>(&flag);
  // The address of flag serves as a non-null marker and is not read through. The call has to put
  // null in its place, which a message that started as null could not show.
  EXPECT_EQ(DB_instance_st_geometry_create(inst_, nullptr, &message), 0);
  EXPECT_EQ(message, nullptr);
  message = reinterpret_cast<VYRWCHAR*>(&flag);
  EXPECT_EQ(DB_stgeom_create_schema(inst_, nullptr, &message), 0);
  EXPECT_EQ(message, nullptr);
  EXPECT_EQ(DB_instance_st_geometry_exists(inst_, nullptr), 0);
  EXPECT_EQ(DB_instance_st_geometry_remove(inst_), 0);
  EXPECT_EQ(DB_instance_st_raster_create(inst_, nullptr), 0);
  EXPECT_EQ(DB_instance_st_raster_upgrade(inst_, nullptr, 1), 0);
  EXPECT_EQ(DB_coordinate_sys_load(inst_), 0);
  // STATES and RASTER_COLUMNS have no older layout to bring forward.
  EXPECT_EQ(DB_instance_states_table_upgrade(inst_), 0);
  EXPECT_EQ(DB_instance_raster_tables_upgrade(inst_), 0);
  // A null instance is still refused, although the answer for an open one is a plain 0 with no
  // statement.
  EXPECT_EQ(DB_instance_states_table_upgrade(nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(scripted_db2().statements(), before);
}

TEST_F(Db2FixedAnswers, TheProceduresReleaseSaysWhetherTheInstanceIsUpgradeable) {
  // 89 and 90 lie on either side of the threshold: release 89 gives flag 1, release 90 gives flag
  // 0.
  for (const auto& [release, answer] : {std::pair{"89", 1}, std::pair{"90", 0}}) {
    SCOPED_TRACE(release);
    scripted_db2().expect("CALL VYR.vyr_release_proc(?)");
    scripted_db2().on_connection(autonomous_);
    scripted_db2().output(1, release);
    int32_t upgradeable = 7;
    EXPECT_EQ(DB_connection_is_instance_upgradeable(inst_, &upgradeable), 0);
    EXPECT_EQ(upgradeable, answer);
  }
  // No release call is scripted from here on. Both null pointers are to be refused before the DBMS
  // is asked, and a null instance leaves the flag at 7.
  int32_t untouched = 7;
  EXPECT_EQ(DB_connection_is_instance_upgradeable(nullptr, &untouched), QO_INVALID_POINTER);
  EXPECT_EQ(untouched, 7);
  EXPECT_EQ(DB_connection_is_instance_upgradeable(inst_, nullptr), QO_INVALID_POINTER);
}

}  // namespace
