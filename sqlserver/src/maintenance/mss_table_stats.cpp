// SQL Server's optimiser statistics (vyr/cli/maintenance/table_stats.h): UPDATE
// STATISTICS with the caller's options after WITH, for dbo or a db_owner member of a
// single-database instance, over its system tables and its companions' names.
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_connect.h"
#include "connection/mss_exec.h"
#include "vyr/backend_api.h"
#include "vyr/cli/maintenance/table_stats.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// Bare names, which the policy qualifies for the instance when it asks for the list. A new system
// table gets its statistics updated with the others only if it is added here.
constexpr const char16_t* kStatisticsTables[] = {
    u"VYR_archives",         u"VYR_column_registry",    u"VYR_compress_log",   u"VYR_geometry_columns",
    u"VYR_layers",           u"VYR_layer_locks",        u"VYR_layer_stats",    u"VYR_lineages_modified",
    u"VYR_locators",         u"VYR_metadata",           u"VYR_mvtables_modified", u"VYR_object_ids",
    u"VYR_object_locks",     u"VYR_raster_columns",     u"VYR_server_config",  u"VYR_spatial_references",
    u"VYR_state_lineages",   u"VYR_state_locks",        u"VYR_states",         u"VYR_table_locks",
    u"VYR_table_registry",   u"VYR_tables_modified",    u"VYR_versions",       u"VYR_xml_columns",
    u"VYR_xml_index_tags",   u"VYR_xml_indexes"};

// The name used at connect is tested first, so dbo needs no query. Outside a single-database
// instance everyone else is refused, also without one. A failed role query is answered with the
// same refusal and not with its own error, and member starts at 0 so that an answer never written
// counts as no membership.
int may_update(DB_INSTANCE* inst) {
  if (vyr::core::wequal_nocase(vyr::core::wstr(inst->user_at_connect), u"dbo")) return 0;
  if (!inst->single_database) return QO_NO_PERMISSIONS;
  int32_t member = 0;
  if (db_fetch_int(inst, u"SELECT IS_MEMBER('db_owner')", &member) != 0 || member == 0) return QO_NO_PERMISSIONS;
  return 0;
}

// Ids are appended to the caller's list, which is not cleared. The query is given room for 64 ids.
int xml_column_ids(DB_INSTANCE* inst, const DB_REGINFO& reg, std::vector<int32_t>* out) {
  std::vector<std::u16string> ids(64);
  size_t count = 0;
  int rc = db_query_column(inst, nullptr,
                           u"SELECT column_id FROM " + db_make_systab_name(inst, u"VYR_xml_columns") +
                               u" WHERE registration_id = " + vyr::common::db_decimal(reg.registration_id),
                           ids.data(), &count, ids.size());
  // Rows read before an error are still handed over, so the caller must look at the return code
  // before relying on the list. The ids arrive as text, and std::stol would throw on text that is
  // not a number.
  for (size_t i = 0; i < count; ++i) out->push_back(int32_t(std::stol(std::string(vyr::core::narrow(ids[i])))));
  return rc;
}

// The entries supply the pieces of one statement per table: the verb, a qualified name and the
// options. They are matched to the policy's members by position, and several of the name builders
// have the same signature, so their order matters.
const vyr::cli::TableStatsPolicy kTableStatsPolicy = {
    may_update,
    u"UPDATE STATISTICS ",
    [](const VYRWCHAR* options) {
      // The options are joined as written: FULLSCAN gives WITH FULLSCAN after the table name. Null
      // or empty text gives no clause at all, since a bare WITH would be a syntax error.
      return options && options[0] ? u" WITH " + vyr::core::wstr(options) : std::u16string();
    },
    [](DB_INSTANCE* inst, const std::u16string& sql) { return db_execute_immediate(inst, sql, true, 0); },
    db_trans_commit_or_restart,
    [](DB_INSTANCE* inst) {
      std::vector<std::u16string> out;
      for (const char16_t* t : kStatisticsTables) out.push_back(db_make_systab_name(inst, t));
      return out;
    },
    [](const DB_REGINFO& reg) {
      return db_make_three_part_name(vyr::core::wstr(reg.database_name), vyr::core::wstr(reg.owner),
                                     vyr::core::wstr(reg.table_name));
    },
    [](const QO_LAYER* layer) { return db_make_feature_table_name_for_layer(layer, true); },
    [](const QO_LAYER* layer) { return db_make_spix_table_name_for_layer(layer, true); },
    [](const DB_REGINFO& reg, int32_t id) {
      // The raster column's id completes the names, so id 7 gives VYR_bnd_7 and VYR_blk_7, in the
      // database and under the owner of the business table.
      std::vector<std::u16string> out;
      for (const char16_t* kind : {u"VYR_bnd_", u"VYR_blk_"})
        out.push_back(
            db_make_table_name(reg.database_name, vyr::core::wstr(reg.owner), kind + vyr::common::db_decimal(id)));
      return out;
    },
    xml_column_ids,
    [](int32_t id, const DB_REGINFO& reg) { return db_make_xml_doc_table_name(id, reg.database_name, reg.owner); },
    [](int32_t id, const DB_REGINFO& reg) { return db_make_xml_idx_table_name(id, reg.database_name, reg.owner); },
    [](DB_INSTANCE* inst, const DB_REGINFO& reg) {
      // The adds and deletes tables are named by the registration id and not by the business
      // table's name, so the record must carry a valid id, database and owner.
      return db_make_adds_table_name(inst, reg.registration_id, reg.database_name, reg.owner);
    },
    [](DB_INSTANCE* inst, const DB_REGINFO& reg) {
      return db_make_deletes_table_name(inst, reg.registration_id, reg.database_name, reg.owner);
    },
};

}  // namespace

}  // namespace vyr::sqlserver

// Nothing is tested here; the permission check reaches the shared code as the first entry of the
// policy.
extern "C" int DB_instance_update_table_stats(DB_INSTANCE* inst, const VYRWCHAR* options) {
  return vyr::cli::db_update_table_stats(vyr::sqlserver::kTableStatsPolicy, inst, options);
}
