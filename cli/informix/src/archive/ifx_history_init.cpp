// A new history table filled from a state of its business table: the to-date index, the
// business table's indexes (never unique), every row the state sees as an open version from the archive
// moment, then the catalogue row that makes the table archive. The fill is one unit of
// work on the primary connection, committed before the catalogue row is written on the
// secondary: a failure leaves no catalogue row, and the server drops the history table.
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "archive/ifx_archive_catalogue.h"
#include "archive/ifx_history_copies.h"
#include "archive/ifx_history_rows.h"
#include "catalog/ifx_names.h"
#include "catalog/ifx_storage_clause.h"
#include "connection/ifx_statement.h"
#include "connection/ifx_instance.h"
#include "tables/ifx_table_index.h"
#include "versioning/ifx_table_like.h"
#include "vyr/archive_record.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/cli/archive/history_steps.h"
#include "vyr/column_def.h"
#include "vyr/common/backend.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/shared_state_stamps.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/common/state_select_one.h"
#include "vyr/core/errlog.h"
#include "vyr/core/vtime.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

constexpr int32_t kFilterNormal = 2;
constexpr int32_t kParamBIndexToDate = 4;

// The versioned read of the columns as the state sees them, with its markers' values
// (lineage name and state id by turns).
int state_rows(DB_INSTANCE* inst, const DB_REGINFO& business, const std::vector<Text>& names, int64_t state_id,
               Text* source, std::vector<int64_t>* values, int64_t* lineage_name) {
  if (!inst->state_read_from) return QO_FUNCTION_NOT_SUPPORTED;
  DB_STATE_INFO state{};
  if (int rc = DB_state_get_by_id(inst, state_id, 0, &state)) return rc;
  std::free(state.lineage_list);
  state.lineage_list = nullptr;
  VYRWCHAR* lineage = nullptr;
  if (int rc = DB_state_lineage_string(inst, &state, nullptr, 0, &lineage, 1, 0, 0)) {
    std::free(lineage);
    return rc;
  }
  vyr::common::OneTableStateSelect one;
  vyr::common::db_state_select_one_table(business.registration_id, vyr::core::wstr(business.table_name),
                                         vyr::core::wstr(business.rowid_column), names, kFilterNormal, state.state_id,
                                         state.lineage_name, &one);
  one.select.lineage_text = lineage;
  const Text table = db_history_qualified_name(business);
  VYRWCHAR* from = nullptr;
  int64_t uses = 0;
  const int rc = inst->state_read_from(inst, nullptr, &one.select, table.c_str(), &from, &uses);
  std::free(lineage);
  if (rc == 0) *source = vyr::core::wstr(from);
  std::free(from);
  if (rc != 0) return rc;
  values->clear();
  for (int64_t i = 0; i < uses; ++i) values->push_back(i % 2 ? state.state_id : state.lineage_name);
  *lineage_name = state.lineage_name;
  return 0;
}

// The to-date index with the keyword's storage; its failure is told and the fill goes on.
void to_date_index(DB_INSTANCE* inst, const DB_REGINFO& business, const DB_REGINFO& history,
                   const DB_ARCHIVE_INFO& archive, const DB_DBTUNE_KEYWORD* k) {
  Text storage = k ? vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, kParamBIndexToDate)) : Text();
  if (!db_storage_clause_ok(storage)) storage.clear();
  const Text sql = vyr::cli::db_history_to_date_index_sql(history.registration_id, db_history_qualified_name(history),
                                                          vyr::core::wstr(archive.to_date),
                                                          vyr::core::wstr(business.rowid_column), storage);
  if (int rc = db_execute_ddlsql(inst, sql, true, kKeepOpen))
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_archive_init_history: %d Error creating the to-date index.\n",
                     rc);
}

int fill(DB_INSTANCE* inst, int32_t column_count, const DB_COLUMN_DEF* columns, const DB_REGINFO& business,
         const DB_REGINFO& history, const DB_ARCHIVE_INFO& archive, int64_t state_id, int64_t* moment) {
  for (const VYRWCHAR* name : {business.owner, business.table_name, business.rowid_column, history.owner,
                               history.table_name, history.rowid_column, archive.from_date, archive.to_date})
    if (!db_plain_name(vyr::core::wstr(name))) return QO_INVALID_PARAM_VALUE;
  // The history's own columns (its row id and the two dates) are written by the insert.
  std::vector<Text> names;
  std::vector<const VYRWCHAR*> listed;
  for (int32_t i = 0; i < column_count; ++i) {
    const Text c = vyr::core::wstr(columns[i].name);
    if (vyr::core::wequal_nocase(c, vyr::core::wstr(history.rowid_column)) ||
        vyr::core::wequal_nocase(c, vyr::core::wstr(archive.from_date)) ||
        vyr::core::wequal_nocase(c, vyr::core::wstr(archive.to_date)))
      continue;
    if (!db_plain_name(c)) return QO_INVALID_PARAM_VALUE;
    names.push_back(c);
    listed.push_back(columns[i].name);
  }
  if (names.empty()) return QO_NOTHING_TO_DESCRIBE;
  // The history's keyword, as its registration reads it (the set for archives first).
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = vyr::cli::db_history_keyword(inst, history, &k)) return rc;
  to_date_index(inst, business, history, archive, k);
  // The copies are never unique: a row's versions share its keys.
  const Text source_table = db_history_qualified_name(business), target = db_history_qualified_name(history);
  std::vector<Text> skip = {u"r" + vyr::core::widen(std::to_string(business.registration_id)) + u"_vyr_rowid_uk"};
  // The raster column's unique index: versions of a row share a raster, and the history's
  // raster column has an index of its own.
  if (business.object_flags & DB_REG_RASTER) {
    const Text table = vyr::core::wstr(business.owner) + u"." + vyr::core::wstr(business.table_name);
    QO_RASTERCOLUMN raster{};
    if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), nullptr, nullptr, &raster)) return rc;
    skip.push_back(u"VYR_RIX_" + vyr::core::widen(std::to_string(raster.rastercolumn_id)));
  }
  if (int rc = db_table_copy_indexes(inst, source_table.c_str(), target.c_str(), skip, true, {},
                                     history.config_keyword, kTableLikeHistory))
    return rc;
  Text source;
  std::vector<int64_t> values;
  int64_t lineage_name = 0;
  if (int rc = state_rows(inst, business, names, state_id, &source, &values, &lineage_name)) return rc;
  // The documents and rasters the rows name travel with them.
  if (history.object_flags & DB_REG_XML)
    if (int rc = vyr::cli::db_populate_history_xmls(inst, ifx_history_copy_names(), business, history, source, names,
                                                    lineage_name, state_id))
      return rc;
  if (history.object_flags & DB_REG_RASTER)
    if (int rc = vyr::cli::db_populate_history_raster(inst, ifx_history_copy_names(), business, history, source,
                                                      lineage_name, state_id))
      return rc;
  // The moment: the DBMS's clock as the archives' change stamp, or the record's earlier
  // date.
  if (int rc = DB_dbms_current_time(inst, moment)) return rc;
  int64_t stamp = *moment;
  if (int rc = vyr::common::backend().shared_state_store().table_touch(inst, SM_STAMP_ARCHIVES, &stamp)) return rc;
  if (archive.archive_date != 0 && archive.archive_date < *moment) *moment = archive.archive_date;
  return S_history_table_insert(inst, int32_t(listed.size()), listed.data(), vyr::core::wstr(archive.from_date),
                                vyr::core::wstr(archive.to_date), u" FROM " + source, business, history, *moment,
                                values);
}

}  // namespace

}  // namespace vyr::informix

extern "C" int DB_archive_init_history(DB_INSTANCE* inst, int32_t column_count, const DB_COLUMN_DEF* columns,
                                       const DB_REGINFO* business, const DB_REGINFO* history,
                                       const DB_ARCHIVE_INFO* archive, int64_t state_id) {
  using namespace vyr::informix;
  if (!inst || !business || !history || !archive || (column_count > 0 && !columns)) return QO_INVALID_POINTER;
  if (column_count <= 0) return QO_INVALID_PARAM_VALUE;
  // The fill commits its unit of work: a client's open transaction would end with it.
  if (inst->user_trans_active) return QO_TRANS_IN_PROGRESS;
  try {
    int64_t moment = 0;
    int rc = fill(inst, column_count, columns, *business, *history, *archive, state_id, &moment);
    if (rc != 0) {
      (void)DB_trans_updt_rollback(inst);
      return rc;
    }
    if ((rc = DB_trans_updt_commit(inst)) != 0) return rc;
    // The start is kept in UTC, as an in-place archive's: a local time names the hour the
    // clocks repeat twice and would read back an hour early.
    const std::time_t seconds = std::time_t(moment);
    std::tm utc{};
    if (!gmtime_r(&seconds, &utc)) return QO_INVALID_PARAM_VALUE;
    return S_sp_archive_def_insert(inst, business->registration_id, history->registration_id, utc, *archive);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
