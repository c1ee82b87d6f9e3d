// The start-up test of the system tables: one statement over every table (the XML tags
// table only from the second version level on), prepared and never run; a missing table
// is -450, as is a missing shared-state object.
#include <string>

#include "../mss_scripted.h"
#include "vyr/backend_api.h"

namespace {

using msstest::Scripted;

class MssSystemTablesCheck : public Scripted {};

std::string tables_statement(bool xml) {
  std::string sql = "SELECT 1 FROM ";
  for (const char* t : {"VYR_layers", "VYR_spatial_references", "VYR_table_registry", "VYR_versions",
                        "VYR_geometry_columns", "VYR_raster_columns", "VYR_states", "VYR_state_lineages",
                        "VYR_mvtables_modified", "VYR_metadata", "VYR_locators", "VYR_xml_index_tags",
                        "VYR_column_registry", "VYR_server_config", "VYR_layer_stats", "VYR_logfile_pool",
                        "VYR_dbtune"}) {
    if (!xml && std::string(t) == "VYR_xml_index_tags") continue;
    sql += "gisdb.vyr." + std::string(t) + ", ";
  }
  return sql + "vyr.dbtune";
}

TEST_F(MssSystemTablesCheck, MissingTableOrObjectIsReleaseMismatch) {
  struct Case {
    const char* what;
    int level;
    const char* sqlstate;  // null: the statement prepares
    int native;
    int rc;
  } cases[] = {
      {"a table missing, level 1", 1, "42S02", 208, QO_RELEASE_MISMATCH},
      {"no right to a table", 6, "42000", 229, QO_NO_PERMISSIONS},
      {"tables there, a generator missing", 6, nullptr, 0, QO_RELEASE_MISMATCH},
  };
  for (const Case& c : cases) {
    odbc_.reset();
    open_ready();
    inst_->server_version_level = c.level;  // as read at the open
    const std::string sql = tables_statement(c.level > 1);
    odbc_.expect(sql.c_str());
    if (c.sqlstate) {
      odbc_.fail_prepare(c.sqlstate, c.native, "Invalid object name.");
    } else {
      odbc_.column("c", SQL_INTEGER, 10, 0, false);
      odbc_.expect("{call gisdb.vyr.VYR_get_primary_oid (?,?,?) }");
      odbc_.binds({"5", "0", "<out>"});  // the layers' generator, asked for no id
      odbc_.output(3, "<null>");
    }
    EXPECT_EQ(DB_instance_system_tables_exists(inst_), c.rc) << c.what;
    EXPECT_EQ(log_text().find("DB_instance_system_tables_exists parse error.") != std::string::npos,
              c.sqlstate != nullptr)
        << c.what;
    close();
    std::remove(log_path_.c_str());
    MUB_errlog_close(log_);
    ASSERT_EQ(MUB_errlog_open_path(log_path_.c_str(), "a+", &log_), 0);
  }
}

}  // namespace
