// The start-up test that the instance's system tables are all there: one statement over
// every table, prepared and not run, then the shared-state objects.
#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "connection/mss_cli_profile.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using namespace vyr::sqlserver;

// Returns 0 only when both checks pass. A missing object in either one comes back as
// QO_RELEASE_MISMATCH, while other failures keep their own code.
extern "C" int DB_instance_system_tables_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  std::u16string sql = u"SELECT 1 FROM ";
  const char16_t* const tables[] = {u"VYR_layers",         u"VYR_spatial_references", u"VYR_table_registry",
                                    u"VYR_versions",       u"VYR_geometry_columns",   u"VYR_raster_columns",
                                    u"VYR_states",         u"VYR_state_lineages",     u"VYR_mvtables_modified",
                                    u"VYR_metadata",       u"VYR_locators",           u"VYR_xml_index_tags",
                                    u"VYR_column_registry", u"VYR_server_config",     u"VYR_layer_stats",
                                    u"VYR_logfile_pool",   u"VYR_dbtune"};
  for (const char16_t* t : tables) {
    // The XML tables come with the second version level.
    if (level <= 1 && std::u16string_view(t) == u"VYR_xml_index_tags") continue;
    // Each name leaves a trailing comma, so a table must follow the loop to keep the FROM list
    // valid, even when the last entry is skipped.
    sql += db_make_systab_name(inst, t) + u", ";
  }
  sql += vyr::core::wstr(inst->admin_schema) + u".dbtune";
  vyr::odbc::CliCursor cursor;
  // The list has no join condition, so running it would ask for the product of all the tables.
  // Preparing is enough, since one unresolved name fails the whole statement.
  int rc = cursor.prepare(inst, nullptr, sql, kCursorPrimary);
  cursor.close();
  if (rc != 0) {
    // Logged for any prepare failure, not just a missing table, and without naming the table.
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_instance_system_tables_exists parse error.\n");
    return rc == QO_TABLE_NOEXIST ? QO_RELEASE_MISMATCH : rc;
  }
  // Reached only once every table name has resolved.
  rc = DB_instance_shared_memory_exists(inst);
  return rc == QO_TABLE_NOEXIST ? QO_RELEASE_MISMATCH : rc;
}
