// A compressed lineage made the base, and the rows of one state kept when versioning
// goes. Both change the business table together with the delta tables, so each runs as
// one unit on the primary connection: a failure part way leaves nothing changed.
#include "base_saves/mss_base_saves.h"

#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_exec.h"
#include "editing/mss_edit.h"
#include "logfile/mss_log.h"
#include "row_ops/mss_raster_log.h"
#include "row_ops/mss_row_ops.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/tables.h"
#include "vyr/cli/versioning/base_steps.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/lineage_list.h"
#include "vyr/common/log_files.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/logfile_record.h"

namespace vyr::sqlserver {

namespace {

using U = std::u16string;


U num(int64_t v) { return vyr::common::db_decimal(v); }

// The feature log of making a state the base, opened on the adds table and closed at
// once, then filled by one statement on a connection of its own. Native layers log row
// ids (their CAD rows), others feature ids.
int S_log_state_base_features(DB_INSTANCE* inst, const DB_REGINFO& r, const MssDeltaTables& t, const QO_LAYER* layer,
                              const U& segment, const U& removed, MssFeatureLog& features) {
  MssDeltaNames n;
  int rc = db_delta_table_names(inst, r, &n);
  if (rc == 0) rc = features.open(n);
  if (rc == 0) rc = features.close();
  if (rc != 0 || !features.active()) return rc;
  const DB_LOGFILE_INFO& log = features.info();
  const U shape = db_edit_column_name(layer->spatial_column);
  const bool native = layer->eflags & kLayerNativeStorage;
  rc = features.fill(db_state_base_feature_fill(t, db_log_data_table(inst, log), vyr::common::db_log_has_data_id(log),
                                                log.data_id, native ? t.rowid : shape, shape, segment, removed));
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_registered_table_make_state_base: Error while adding base table rows to deleted feature "
                     "logfile.\n");
  return rc;
}

int S_log_state_base_rasters(DB_INSTANCE* inst, const DB_REGINFO& r, const U& segment, const U& removed,
                             MssRasterLog& rasters) {
  if (!rasters.wanted()) return 0;
  MssDeltaNames n;
  int rc = db_delta_table_names(inst, r, &n);
  if (rc == 0) rc = rasters.by_states(n, segment, removed);
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_registered_table_make_state_base: \n\tError adding base table rows to raster logfile.\n");
  return rc;
}

// The XML logs of making the high state the base, one per XML column: the documents of
// the same rows as the raster log's.
int S_log_state_base_documents(DB_INSTANCE* inst, const DB_REGINFO& r, const U& segment, const U& removed,
                               MssXmlLogs& documents) {
  MssDeltaNames n;
  int rc = db_delta_table_names(inst, r, &n);
  if (rc == 0) rc = documents.by_states(n, segment, removed);
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_registered_table_make_state_base: Error while adding base table rows to deleted xml "
                     "logfiles.\n");
  return rc;
}

// The CAD side table's joins of making a state the base, in T-SQL's DELETE ... FROM and
// UPDATE ... FROM forms; the unit of work on the primary connection.
const vyr::cli::BaseStepsPolicy kBaseSteps = {
    [](const vyr::cli::SaveTables& t, const U& kept, const U& segment) -> std::vector<U> {
      // Of a row whose kept version has no CAD row, the CAD rows of the base and of the
      // segment go; those of states outside it belong to other versions and stay.
      return {u"WITH geom_temp (objectid, vyr_state_id) as     (" + kept + u")     DELETE FROM " + t.geometry +
                  u" FROM " + t.geometry + u" g INNER JOIN geom_temp on g.GEOMETRY_ID = objectid     AND "
                  u"(g.VYR_STATE_ID = 0 OR g.VYR_STATE_ID IN (" + segment + u")) AND "
                  u"g.GEOMETRY_ID NOT IN (SELECT g1.GEOMETRY_ID FROM " + t.geometry +
                  u" g1 INNER JOIN geom_temp     ON g1.GEOMETRY_ID = objectid AND g1.VYR_STATE_ID = "
                  u"geom_temp.vyr_state_id)",
              u"DELETE FROM " + t.geometry + u" WHERE VYR_STATE_ID = 0 AND GEOMETRY_ID IN       (SELECT "
                  u"G.GEOMETRY_ID FROM " + t.geometry + u" G INNER JOIN        (" + kept +
                  u") a        ON G.GEOMETRY_ID = a." + t.rowid + u" AND G.VYR_STATE_ID = a.VYR_STATE_ID)",
              u"UPDATE " + t.geometry + u" SET VYR_STATE_ID = 0 FROM " + t.geometry + u" G INNER JOIN       (" + kept +
                  u") a       ON G.GEOMETRY_ID = a." + t.rowid + u" AND G.VYR_STATE_ID = a.VYR_STATE_ID"};
    },
    [](DB_INSTANCE* inst) { return bool(inst->trans_active); },
    db_trans_start,
    [](DB_INSTANCE* inst, const U& sql) { return db_execute_immediate(inst, sql, true, 0); },
    [](DB_INSTANCE* inst) { db_trans_rollback_work(inst); },
    [](DB_INSTANCE* inst) { return db_trans_in_user_transaction(inst) != 0; },
    db_trans_commit_or_restart,
};

}  // namespace

int db_registered_layer(DB_INSTANCE* inst, const DB_REGINFO& r, const QO_LAYER** layer) {
  *layer = nullptr;
  if (!(r.object_flags & DB_REG_LAYER)) return 0;
  const U name = db_registered_plain_name(inst, r, vyr::core::wstr(r.table_name));
  const U user = db_current_user_name(inst);
  QO_LAYER* found = nullptr;
  if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, name.c_str(), nullptr, user.c_str(), &found)) return rc;
  *layer = found;
  return found ? 0 : QO_LAYER_NOEXIST;
}

std::u16string MssDeltaTables::column(const std::u16string& name) const {
  return bracketed ? db_bracket_identifier(name) : name;
}

bool db_layer_cad_table_in_use(const QO_LAYER* layer) {
  return layer && (layer->eflags & kLayerNativeStorage) && (layer->layer_mask & kLayerMaskCadData) &&
         !(layer->layer_mask & DB_HAS_GEOM_COL_MASK);
}

MssDeltaTables db_delta_tables(DB_INSTANCE* inst, const DB_REGINFO& r, const QO_LAYER* layer) {
  MssDeltaTables t;
  t.business = db_edit_registered_name(inst, r);
  t.adds = db_edit_beside(inst, r, u"a" + num(r.registration_id));
  t.deletes = db_edit_beside(inst, r, u"d" + num(r.registration_id));
  t.rowid = db_edit_column_name(r.rowid_column);
  t.lineages = db_make_state_lineages_table_name(inst);
  if (db_layer_cad_table_in_use(layer)) t.geometry = db_edit_beside(inst, r, u"VYR_GEOMETRY" + num(layer->layer_id));
  return t;
}

namespace {

// The business table (or its adds table) as the describe takes it.
U base_table(DB_INSTANCE* inst, const DB_REGINFO& r, bool adds) {
  return db_registered_plain_name(inst, r, adds ? u"a" + num(r.registration_id) : vyr::core::wstr(r.table_name));
}

}  // namespace

int db_base_column_names(DB_INSTANCE* inst, const DB_REGINFO& r, bool adds, std::vector<U>* names) {
  return vyr::cli::db_base_column_names(inst, base_table(inst, r, adds), r, adds, names);
}

int db_base_columns(DB_INSTANCE* inst, const DB_REGINFO& r, bool adds, U* plain, U* prefixed) {
  return vyr::cli::db_base_columns(inst, base_table(inst, r, adds), r, adds,
                                   [](const U& name) { return db_bracket_identifier(name); }, plain, prefixed);
}

std::vector<MssBaseStep> db_state_base_steps(const MssDeltaTables& t, const U& columns, const U& a_columns,
                                             const U& segment, const U& removed, int64_t high) {
  return vyr::cli::db_state_base_steps(kBaseSteps, t, columns, a_columns, segment, removed, high);
}

U db_state_base_feature_fill(const MssDeltaTables& t, const U& log_data, bool keyed, int32_t data_id,
                             const U& id_column, const U& shape, const U& segment, const U& removed) {
  return vyr::cli::db_state_base_feature_fill(t, log_data, keyed, data_id, id_column, shape, segment, removed);
}

std::vector<MssBaseStep> db_single_version_steps(const MssDeltaTables& t, const U& a_columns, int64_t state,
                                                 int64_t lineage_name) {
  return vyr::cli::db_single_version_steps(t, a_columns, state, lineage_name);
}

int db_base_steps_run(DB_INSTANCE* inst, const std::vector<MssBaseStep>& steps, const U& head, bool commit) {
  return vyr::cli::db_base_steps_run(kBaseSteps, inst, steps, head, commit);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// The segment runs from state 0 to the high state; the removed states are the segment's
// others. One commit at the end: a failure of any step, the clean-ups' included, leaves
// the tables as they were. The shapes, rasters and XML documents the rows that go held
// are logged first, and those no row uses afterwards go before that commit; the logs go
// after it.
int DB_registered_table_make_state_base(DB_INSTANCE* inst, const DB_REGINFO* registration, int64_t state, int32_t,
                                        const VYRWCHAR* segment_text, const VYRWCHAR* removed_text) {
  if (!inst || !registration || !segment_text || !removed_text) return QO_INVALID_POINTER;
  try {
    const DB_REGINFO& r = *registration;
    U segment, removed, columns, a_columns;
    const QO_LAYER* layer = nullptr;
    // Lists that are neither ids nor the back-end's own lineage text are refused before
    // anything else.
    if (int rc = vyr::cli::db_base_segment_list(db_make_state_lineages_table_name(inst), segment_text, &segment))
      return rc;
    if (int rc = vyr::cli::db_base_removed_list(removed_text, &removed)) return rc;
    int rc = db_registered_layer(inst, r, &layer);
    MssDeltaTables t;
    if (rc == 0) {
      t = db_delta_tables(inst, r, layer);
      rc = db_base_columns(inst, r, false, &columns, &a_columns);
    }
    // After a failure the rollback comes first; the logs made so far go after it (as
    // they go out of scope), the error kept.
    MssFeatureLog features(inst, r, layer);
    MssRasterLog rasters(inst, r);
    MssXmlLogs documents(inst, r);
    auto undo = [inst](int code) {
      MssKeptError keep(inst);
      db_trans_rollback_work(inst);
      return code;
    };
    if (rc != 0) return undo(rc);
    if (db_delta_feature_cleanup(layer) && (rc = S_log_state_base_features(inst, r, t, layer, segment, removed,
                                                                           features)) != 0)
      return undo(rc);
    // The raster ids of the business rows the segment replaced or deleted and of the
    // removed states' adds rows.
    if ((rc = S_log_state_base_rasters(inst, r, segment, removed, rasters)) != 0) return undo(rc);
    if ((r.object_flags & DB_REG_XML) && (rc = S_log_state_base_documents(inst, r, segment, removed, documents)) != 0)
      return undo(rc);
    const U head = u"DB_registered_table_make_state_base (" + t.business + u"," + num(state) + u") Execute  error";
    // A failing step has rolled back and printed its texts.
    if ((rc = db_base_steps_run(inst, db_state_base_steps(t, columns, a_columns, segment, removed, state), head,
                                false)) != 0)
      return rc;
    if ((rc = features.delete_orphans()) != 0) return undo(rc);
    if ((rc = rasters.delete_orphans(0)) != 0) return undo(rc);
    if ((rc = documents.delete_orphans()) != 0) return undo(rc);
    if (!db_trans_in_user_transaction(inst) && (rc = db_trans_commit_or_restart(inst)) != 0) return undo(rc);
    features.finish();
    rasters.finish();
    documents.finish();
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// One transaction on the primary connection: a failing insert after the delete of the
// replaced rows takes the delete back with it.
int DB_registered_table_make_single_version(DB_INSTANCE* inst, const DB_REGINFO* registration, int64_t state_id,
                                            int64_t lineage_name) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  try {
    const DB_REGINFO& r = *registration;
    const QO_LAYER* layer = nullptr;
    U columns, a_columns;
    int rc = db_registered_layer(inst, r, &layer);
    MssDeltaTables t;
    if (rc == 0) {
      t = db_delta_tables(inst, r, layer);
      rc = db_base_columns(inst, r, true, &columns, &a_columns);
    }
    if (rc != 0) return rc;
    return db_base_steps_run(inst, db_single_version_steps(t, a_columns, state_id, lineage_name), U(), true);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
