// The statistics refresh: refused without dbo or db_owner and for options that are not
// plain statistics options; the system tables in their order (missing ones passed
// over), then each registered table with its adds and deletes tables, a registration
// flagged 0x80 passed over entirely.
#include <algorithm>
#include <string>

#include "../mss_scripted.h"
#include "../versioning/registry_rows.h"

namespace {

using msstest::Scripted;

using MssTableStats = Scripted;

// Checks the statistics refresh by the statements it sends, first who may run it and with which
// options, then one full run. The array fixes the order of the system tables, since one UPDATE
// STATISTICS is queued for each entry in turn.
constexpr const char* kSystemTables[] = {
    "VYR_archives",       "VYR_column_registry", "VYR_compress_log",      "VYR_geometry_columns", "VYR_layers",
    "VYR_layer_locks",    "VYR_layer_stats",     "VYR_lineages_modified", "VYR_locators",         "VYR_metadata",
    "VYR_mvtables_modified", "VYR_object_ids",   "VYR_object_locks",      "VYR_raster_columns",   "VYR_server_config",
    "VYR_spatial_references", "VYR_state_lineages", "VYR_state_locks",    "VYR_states",           "VYR_table_locks",
    "VYR_table_registry", "VYR_tables_modified", "VYR_versions",          "VYR_xml_columns",      "VYR_xml_index_tags",
    "VYR_xml_indexes"};

// Changes the instance's record of the user alone; the scripted session was still opened as
// editor1.
void set_user(DB_INSTANCE* inst, const std::u16string& user) {
  std::copy(user.begin(), user.end() + 1, inst->user_at_connect);
}

TEST_F(MssTableStats, RefusedWithoutTheRightOrForForeignOptions) {
  open_ready();
  // editor1 outside the single-database model: nothing is sent
  inst_->single_database = 0;
  EXPECT_EQ(DB_instance_update_table_stats(inst_, nullptr), QO_NO_PERMISSIONS);
  inst_->single_database = 1;
  odbc_.expect("SELECT IS_MEMBER('db_owner')");
  odbc_.row({"0"});
  EXPECT_EQ(DB_instance_update_table_stats(inst_, nullptr), QO_NO_PERMISSIONS);
  set_user(inst_, u"dbo");
  // For dbo no membership question is queued, so the options themselves are judged. They stand
  // behind WITH in the statement, where a separator, a comment mark or a stray parenthesis would
  // change its meaning.
  for (const char16_t* options : {u"FULLSCAN; DROP TABLE x", u"FULLSCAN -- x", u"SAMPLE 5 PERCENT)"})
    EXPECT_EQ(DB_instance_update_table_stats(inst_, options), QO_INVALID_PARAM_VALUE);
}

TEST_F(MssTableStats, SystemTablesThenRegisteredTables) {
  open_ready();
  set_user(inst_, u"dbo");
  inst_->permission_threshold = -1;
  for (const char* t : kSystemTables) {
    odbc_.expect(("UPDATE STATISTICS gisdb.vyr." + std::string(t) + " WITH FULLSCAN").c_str());
    // State 42S02 with error 208 means a missing object: the run goes on to the next table and
    // still returns 0.
    if (std::string(t) == "VYR_compress_log") odbc_.fail("42S02", 208, "Invalid object name 'VYR_compress_log'.");
  }
  odbc_.expect(
      "SELECT registration_id, database_name, table_name, owner, rowid_column, description, object_flags, "
      "registration_date, config_keyword, minimum_id, imv_view_name FROM gisdb.vyr.VYR_table_registry");
  msstest::registry_columns(odbc_, true);
  odbc_.row({"3", "gisdb", "PARCELS", "editor1", "OBJECTID", "parcels", "8", "1700000000", "DEFAULTS", "1", nullptr});
  // 136 is 128 + 8, so this row has the 8 of PARCELS and also 0x80. No statement is queued for
  // OLDROADS, a4 or d4.
  odbc_.row({"4", "gisdb", "OLDROADS", "editor1", "OBJECTID", "roads", "136", "1700000000", "DEFAULTS", "1",
             nullptr});
  odbc_.expect("UPDATE STATISTICS gisdb.editor1.PARCELS WITH FULLSCAN");
  odbc_.expect("UPDATE STATISTICS gisdb.editor1.a3 WITH FULLSCAN");
  odbc_.expect("UPDATE STATISTICS gisdb.editor1.d3 WITH FULLSCAN");
  EXPECT_EQ(DB_instance_update_table_stats(inst_, u"FULLSCAN"), 0);
}

}  // namespace
