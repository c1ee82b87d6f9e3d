// The optimiser statistics of the system tables, then of every registered table with its
// side tables. Tables that are gone are passed over.
#include "vyr/cli/maintenance/table_stats.h"

#include <string>
#include <vector>

#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

namespace {

// 0 also for a table that is gone.
int db_update_table_statistics(const TableStatsPolicy& p, DB_INSTANCE* inst, const std::u16string& table,
                               const std::u16string& suffix) {
  const std::u16string sql = p.statement_head + table + suffix;
  MUB_print_vyrerr(common_state(inst)->log, 1, "S_update_table_statistics SQL: %U\n", sql.c_str());
  int rc = p.execute(inst, sql);
  return rc == QO_TABLE_NOEXIST ? 0 : rc;
}

int registered_table(const TableStatsPolicy& p, DB_INSTANCE* inst, const DB_REGINFO& reg, const std::u16string& suffix) {
  const std::u16string table = p.business_table(reg);
  DB_trans_def_start(inst);
  if (int rc = db_update_table_statistics(p, inst, table, suffix)) return rc;
  if (reg.object_flags & DB_REG_LAYER) {
    QO_LAYER* layer = nullptr;
    int rc = DB_layer_get_info_by_table_name(inst, nullptr, table.c_str(), nullptr, reg.owner, &layer);
    if (rc != 0 && rc != QO_LAYER_NOEXIST) return rc;
    if (rc == 0 && layer) {
      if ((rc = db_update_table_statistics(p, inst, p.feature_table(layer), suffix))) return rc;
      if ((rc = db_update_table_statistics(p, inst, p.spix_table(layer), suffix))) return rc;
    }
  }
  if (reg.object_flags & DB_REG_RASTER) {
    QO_RASTERCOLUMN raster{};
    int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), nullptr, reg.owner, &raster);
    if (rc != 0 && rc != QO_NO_RASTER_COLUMN) return rc;
    if (rc == 0)
      for (const std::u16string& t : p.raster_tables(reg, raster.rastercolumn_id))
        if ((rc = db_update_table_statistics(p, inst, t, suffix))) return rc;
  }
  if (reg.object_flags & DB_REG_XML) {
    std::vector<int32_t> ids;
    int rc = p.xml_column_ids(inst, reg, &ids);
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
    for (int32_t id : ids) {
      DB_trans_def_start(inst);
      if ((rc = db_update_table_statistics(p, inst, p.xml_doc_table(id, reg), suffix)) ||
          (rc = db_update_table_statistics(p, inst, p.xml_idx_table(id, reg), suffix)))
        return rc;
    }
  }
  if (reg.object_flags & DB_REG_MULTIVERSION) {
    DB_trans_def_start(inst);
    if (int rc = db_update_table_statistics(p, inst, p.adds_table(inst, reg), suffix)) return rc;
    if (int rc = db_update_table_statistics(p, inst, p.deletes_table(inst, reg), suffix)) return rc;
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

int update_all(const TableStatsPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* options) {
  if (options && !plain_options(vyr::core::wstr(options))) return QO_INVALID_PARAM_VALUE;
  if (int rc = p.may_update(inst)) return rc;
  const std::u16string suffix = p.options_text(options);
  DB_trans_def_start(inst);
  for (const std::u16string& t : p.system_tables(inst))
    if (int rc = db_update_table_statistics(p, inst, t, suffix)) {
      p.commit(inst);
      return rc;
    }
  DB_REGINFO reg{};
  int rc = 0;
  for (int first = 1; (rc = DB_registration_scan(inst, first, &reg)) == 0; first = 0) {
    if (reg.object_flags & DB_REG_VIEW) continue;  // a view has no statistics of its own
    if ((rc = registered_table(p, inst, reg, suffix)) != 0) break;
  }
  p.commit(inst);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace

int db_update_table_stats(const TableStatsPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* options) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return update_all(p, inst, options);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
