// The facts the server reads of the Oracle build.
#include <gtest/gtest.h>

#include <cstring>

#include "vyr/backend/dbms_facts.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/types.h"

namespace {

TEST(OraServerFactsTest, OracleIsToldByItsFactsNotItsId) {
  EXPECT_EQ(DB_dbms_get_server_facts(nullptr), QO_INVALID_POINTER);
  DB_SERVER_FACTS f;
  std::memset(&f, 0x5A, sizeof f);
  ASSERT_EQ(DB_dbms_get_server_facts(&f), 0);
  EXPECT_EQ(f.dbms_id, VYR_DBMS_ORACLE);
  // Connection: the instance text names the engine's schema and is upper-cased; the
  // database text has no server part; a default transaction starts at connect.
  EXPECT_EQ(f.server_part, DB_SERVER_PART_NONE);
  EXPECT_EQ(f.instance_name_upper, 1);
  EXPECT_EQ(f.user_from_session, 0);
  EXPECT_EQ(f.schema_lock_switch, 0);
  EXPECT_EQ(f.admin_by_admin_user_name, 0);
  EXPECT_EQ(f.upgrade_checks_dbms_version, 1);
  EXPECT_EQ(f.caches_all_layers, 1);
  // Registry: upper-case names, no leading blanks, owners compared exactly.
  EXPECT_EQ(f.registration_name_case, DB_NAME_CASE_UPPER);
  EXPECT_EQ(f.raster_name_case, DB_NAME_CASE_UPPER);
  EXPECT_EQ(f.raster_check_name_case, DB_NAME_CASE_UPPER);
  EXPECT_EQ(f.owner_names_fold, 1);
  EXPECT_EQ(f.database_name_blank | f.owner_name_blank | f.owner_names_by_dbms_case, 0);
  EXPECT_EQ(f.describes_views_from_dbms, 1);
  EXPECT_EQ(f.registration_sets_rowid_info, 1);
  EXPECT_EQ(f.native_rowid_name_fixed, 1);
  EXPECT_EQ(f.state_id_before_insert, 0);
  // Layers: Oracle Spatial indexes SDO_GEOMETRY and SDO_TOPO_GEOMETRY itself, binary
  // storage alone alters the table before the commit.
  EXPECT_EQ(f.layer_dbms_index_kind, -2);
  EXPECT_EQ(f.layer_dbms_index_storage, QO_STORAGE_GEOMETRY_TYPE | 0x800000);
  EXPECT_EQ(f.layer_binary_grid_from_extent, 1);
  EXPECT_EQ(f.layer_unindexed_grid_kept, 1);
  EXPECT_EQ(f.layer_user_table_alter, DB_LAYER_ALTER_BINARY_ONLY | DB_LAYER_ALTER_AFTER_REGISTER);
  EXPECT_EQ(f.layer_high_precision_forced, DB_LAYER_HIGH_STGEOM | DB_LAYER_HIGH_DBMS_TYPES);
  EXPECT_EQ(f.layer_shape_kinds_fixed | f.layer_registration_touched | f.layer_registration_reread_storage, 0);
  // Queries.
  EXPECT_EQ(f.query_shape_search, 1);
  EXPECT_EQ(f.execute_reply_after_fill, 1);
  EXPECT_EQ(f.commit_after_last_row, 0);
  EXPECT_EQ(f.logfile_query_envelope, 1);
  EXPECT_EQ(f.grid_order_refused_eflags, QO_STORAGE_GEOMETRY_TYPE);
  EXPECT_EQ(f.reduced_build, 0);
}

}  // namespace
