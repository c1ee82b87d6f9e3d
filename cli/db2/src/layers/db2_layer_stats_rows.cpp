/*
 * Reads and writes one statistics row, keyed by layer and version. Insert and update differ only
 * in the procedure named: both go through write_row, which turns the row into the procedure's
 * inputs. These two and the delete finish in end_write, so a caller never has a write left pending
 * on the primary connection. The read builds its own SELECT and leaves fetching and error mapping
 * to the shared reader.
 */
#include "layers/db2_layer_stats_rows.h"

#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_procs.h"
#include "connection/db2_instance.h"
#include "transactions/db2_transactions.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// A write's end on the primary: committed on success, else rolled back with its error kept.
int end_write(DB_INSTANCE* inst, int rc) {
  if (rc == 0) return db_commit_ddlsql(inst);
  // The rollback runs on the same instance and may overwrite its extended error, so the failed
  // write's error is set aside and put back.
  const DB_XERR kept = inst->common.xerr;
  (void)db_rollback_ddlsql(inst);
  inst->common.xerr = kept;
  return rc;
}

int write_row(DB_INSTANCE* inst, const char16_t* procedure, const vyr::cli::LayerStatsRow& r) {
  // A minimum above its maximum marks a range without values and goes out as NULL at both ends: 1
  // to 0 is empty, while 5 to 5 is a real range of one value.
  const bool z_empty = r.minz > r.maxz, m_empty = r.minm > r.maxm;
  // The order is the procedure's: both minimums (z, m) come before both maximums, unlike the
  // SELECT below, which pairs minz with maxz.
  const std::vector<PrimaryProcValue> in = {
      primary_int(r.layer_id),
      primary_int(r.version_id, r.version_id <= 0),
      primary_double(r.minx),
      primary_double(r.miny),
      primary_double(r.maxx),
      primary_double(r.maxy),
      primary_double(z_empty ? 0 : r.minz, z_empty),
      primary_double(m_empty ? 0 : r.minm, m_empty),
      primary_double(z_empty ? 0 : r.maxz, z_empty),
      primary_double(m_empty ? 0 : r.maxm, m_empty),
      primary_bigint(r.total_features),
      // The column is a BIGINT: the total is never cut.
      primary_bigint(r.total_points)};
  return end_write(inst, db_primary_procedure(inst, procedure, db_primary_call_text(procedure, 14), in));
}

}  // namespace

int db_get_layer_stats(DB_INSTANCE* inst, int32_t layer_id, int32_t version_id, vyr::cli::LayerStatsRow* row) {
  // Version ids count from 1. Zero or less asks for the base table's row, whose version is NULL
  // and which an equality test would never match.
  const Text version = version_id > 0 ? u"version_id = " + vyr::core::widen(std::to_string(version_id))
                                      : Text(u"version_id IS NULL");
  const Text sql =
      u"SELECT minx, miny, maxx, maxy, minz, maxz, minm, maxm, total_features, total_points, last_analyzed FROM " +
      db_make_system_table_name(inst, SystemTable::kLayerStats) + u" WHERE layer_id = " +
      vyr::core::widen(std::to_string(layer_id)) + u" AND " + version;
  return vyr::cli::db_layer_stats_read(inst, sql, layer_id, version_id, row);
}

int db_layer_stats_row_insert(DB_INSTANCE* inst, const vyr::cli::LayerStatsRow& row) {
  return write_row(inst, u"vyr_lyr_stats_ins", row);
}

int db_layer_stats_row_update(DB_INSTANCE* inst, const vyr::cli::LayerStatsRow& row) {
  return write_row(inst, u"vyr_lyr_stats_upd", row);
}

int db_layer_stats_row_delete(DB_INSTANCE* inst, int32_t layer_id, int32_t version_id) {
  const char16_t* procedure = u"vyr_lyr_stats_del";
  return end_write(inst, db_primary_procedure(inst, procedure, db_primary_call_text(procedure, 4),
                                              {primary_int(layer_id), primary_int(version_id)}));
}

}  // namespace vyr::db2
