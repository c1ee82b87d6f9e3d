// The optimiser statistics of the system tables, then of every registered table with its
// side tables (feature and grid-index tables, raster band and block tables, XML document
// and index tables, adds and deletes tables). Tables that are gone are passed over.
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_connect.h"
#include "connection/mss_exec.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kRegNotMaintained = 0x80;
constexpr int32_t kRegMultiversion = 8;
constexpr int32_t kRegLayer = 4;
constexpr int32_t kRegRaster = 0x40;
constexpr int32_t kRegXml = 0x2000;

constexpr const char16_t* kStatisticsTables[] = {
    u"VYR_archives",         u"VYR_column_registry",    u"VYR_compress_log",   u"VYR_geometry_columns",
    u"VYR_layers",           u"VYR_layer_locks",        u"VYR_layer_stats",    u"VYR_lineages_modified",
    u"VYR_locators",         u"VYR_metadata",           u"VYR_mvtables_modified", u"VYR_object_ids",
    u"VYR_object_locks",     u"VYR_raster_columns",     u"VYR_server_config",  u"VYR_spatial_references",
    u"VYR_state_lineages",   u"VYR_state_locks",        u"VYR_states",         u"VYR_table_locks",
    u"VYR_table_registry",   u"VYR_tables_modified",    u"VYR_versions",       u"VYR_xml_columns",
    u"VYR_xml_index_tags",   u"VYR_xml_indexes"};

std::u16string stats_number(int64_t n) { return vyr::core::widen(std::to_string(n)); }

// 0 also for a table that is gone.
int db_update_table_statistics(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& suffix) {
  const std::u16string sql = u"UPDATE STATISTICS " + table + suffix;
  MUB_print_vyrerr(inst->common.log, 1, "S_update_table_statistics SQL: %U\n", sql.c_str());
  int rc = db_execute_immediate(inst, sql, true, 0);
  return rc == QO_TABLE_NOEXIST ? 0 : rc;
}

int may_update(DB_INSTANCE* inst) {
  if (vyr::core::wequal_nocase(vyr::core::wstr(inst->user_at_connect), u"dbo")) return 0;
  if (!inst->single_database) return QO_NO_PERMISSIONS;
  int32_t member = 0;
  if (db_fetch_int(inst, u"SELECT IS_MEMBER('db_owner')", &member) != 0 || member == 0) return QO_NO_PERMISSIONS;
  return 0;
}

int registered_table(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::u16string& suffix) {
  const std::u16string table = db_make_three_part_name(vyr::core::wstr(reg.database_name),
                                                       vyr::core::wstr(reg.owner), vyr::core::wstr(reg.table_name));
  DB_trans_def_start(inst);
  if (int rc = db_update_table_statistics(inst, table, suffix)) return rc;
  if (reg.object_flags & kRegLayer) {
    QO_LAYER* layer = nullptr;
    int rc = DB_layer_get_info_by_table_name(inst, nullptr, table.c_str(), nullptr, reg.owner, &layer);
    if (rc != 0 && rc != QO_LAYER_NOEXIST) return rc;
    if (rc == 0 && layer) {
      if ((rc = db_update_table_statistics(inst, db_make_feature_table_name_for_layer(layer, true), suffix))) return rc;
      if ((rc = db_update_table_statistics(inst, db_make_spix_table_name_for_layer(layer, true), suffix))) return rc;
    }
  }
  if (reg.object_flags & kRegRaster) {
    QO_RASTERCOLUMN raster{};
    int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), nullptr, reg.owner, &raster);
    if (rc != 0 && rc != QO_NO_RASTER_COLUMN) return rc;
    if (rc == 0)
      for (const char16_t* kind : {u"VYR_bnd_", u"VYR_blk_"})
        if ((rc = db_update_table_statistics(
                 inst, db_make_table_name(reg.database_name, vyr::core::wstr(reg.owner), kind + stats_number(raster.rastercolumn_id)),
                 suffix)))
          return rc;
  }
  if (reg.object_flags & kRegXml) {
    std::vector<std::u16string> ids(64);
    size_t count = 0;
    int rc = db_query_column(inst, nullptr,
                             u"SELECT column_id FROM " + db_make_systab_name(inst, u"VYR_xml_columns") +
                                 u" WHERE registration_id = " + stats_number(reg.registration_id),
                             ids.data(), &count, ids.size());
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
    for (size_t i = 0; i < count; ++i) {
      const int32_t id = int32_t(std::stol(std::string(vyr::core::narrow(ids[i]))));
      DB_trans_def_start(inst);
      if ((rc = db_update_table_statistics(inst, db_make_xml_doc_table_name(id, reg.database_name, reg.owner), suffix)) ||
          (rc = db_update_table_statistics(inst, db_make_xml_idx_table_name(id, reg.database_name, reg.owner), suffix)))
        return rc;
    }
  }
  if (reg.object_flags & kRegMultiversion) {
    DB_trans_def_start(inst);
    if (int rc = db_update_table_statistics(
            inst, db_make_adds_table_name(inst, reg.registration_id, reg.database_name, reg.owner), suffix))
      return rc;
    if (int rc = db_update_table_statistics(
            inst, db_make_deletes_table_name(inst, reg.registration_id, reg.database_name, reg.owner), suffix))
      return rc;
  }
  return 0;
}

// The options end up in the statement's text: only the words, numbers, commas and
// equal signs of statistics options are taken.
bool plain_options(std::u16string_view text) {
  for (char16_t c : text)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ' ||
          c == u',' || c == u'=' || c == u'_'))
      return false;
  return true;
}

int update_all(DB_INSTANCE* inst, const VYRWCHAR* options) {
  if (options && !plain_options(vyr::core::wstr(options))) return QO_INVALID_PARAM_VALUE;
  if (int rc = may_update(inst)) return rc;
  const std::u16string suffix = options && options[0] ? u" WITH " + vyr::core::wstr(options) : u"";
  DB_trans_def_start(inst);
  for (const char16_t* t : kStatisticsTables)
    if (int rc = db_update_table_statistics(inst, db_make_systab_name(inst, t), suffix)) {
      db_trans_commit_or_restart(inst);
      return rc;
    }
  DB_REGINFO reg{};
  int rc = 0;
  for (int first = 1; (rc = DB_registration_scan(inst, first, &reg)) == 0; first = 0) {
    if (reg.object_flags & kRegNotMaintained) continue;
    if ((rc = registered_table(inst, reg, suffix)) != 0) break;
  }
  db_trans_commit_or_restart(inst);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace

}  // namespace vyr::sqlserver

extern "C" int DB_instance_update_table_stats(DB_INSTANCE* inst, const VYRWCHAR* options) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return vyr::sqlserver::update_all(inst, options);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}
