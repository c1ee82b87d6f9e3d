// Saving a lineage to base: the business table takes what the state sees (the rows its
// lineage deleted go, inserted rows come in, updated rows take their new version), the
// current states of other versions get delete entries for versions they would now see
// twice, and the lineage's delta rows go. Everything runs on the primary connection in
// one transaction that the caller commits; a failure rolls it back whole.
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base_saves/mss_base_saves.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "editing/mss_edit.h"
#include "layers/mss_layer_maintenance.h"
#include "row_ops/mss_raster_log.h"
#include "row_ops/mss_row_ops.h"
#include "stream/mss_version_sql.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/save_trim.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/version_sql.h"
#include "vyr/cli/versioning/save_to_base.h"
#include "vyr/common/kept_copies.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using U = std::u16string;

// The updates that join the business table and its CAD side table, in T-SQL's
// UPDATE ... FROM and DELETE ... FROM forms.
const vyr::cli::SaveToBasePolicy kSaveToBase = {
    [](DB_INSTANCE* inst, const DB_STATE_SELECT* select, const VYRWCHAR* table, U* out) {
      return db_versioned_table_sql(inst, nullptr, select, table, 0, out);
    },
    [](DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(inst, a, b) == 0; },
    [](const U& set, const U& business, const U& derived, const U& condition) {
      return u"UPDATE B SET " + set + u" FROM " + business + u" B INNER JOIN " + derived + u" ON " + condition;
    },
    [](const U& geometry, const U& derived, const U& alias, const U& rowid, const U& condition) {
      // The joins one after the other: the same inner joins as nested ones, in the form
      // every reader takes.
      return u"UPDATE geometry SET geometry.CAD=g.CAD FROM " + geometry + u" geometry INNER JOIN " + geometry +
             u" g ON geometry.GEOMETRY_ID = g.GEOMETRY_ID INNER JOIN " + derived + u" ON " + alias + u"." + rowid +
             u" = g.GEOMETRY_ID AND g.VYR_STATE_ID=" + alias + u".VYR_STATE_ID WHERE geometry.VYR_STATE_ID=0 AND " +
             condition;
    },
    [](const U& geometry, const U& derived) {
      return u"WITH geom_temp (objectid, vyr_state_id) AS " + derived + u"DELETE FROM " + geometry + u" FROM " +
             geometry + u" g INNER JOIN geom_temp ON g.geometry_id = objectid AND  g.VYR_STATE_ID = 0 AND "
             u"g.geometry_id NOT IN (SELECT g1.geometry_id FROM " + geometry +
             u" g1 INNER JOIN geom_temp ON g1.geometry_id = objectid AND  g1.VYR_STATE_ID = "
             u"geom_temp.vyr_state_id)";
    },
};

// The shapes the lineage's rows hold before the save (those of the business rows it
// deleted or updated, and of its adds rows) are logged: after the save, the ones no row
// uses any more go. Native layers log row ids (their CAD rows), others feature ids.
int S_log_lineage_features(DB_INSTANCE* inst, const DB_REGINFO& r, const MssSaveTarget& x, const QO_LAYER* layer,
                           MssFeatureLog& features) {
  MssDeltaNames n;
  if (int rc = db_delta_table_names(inst, r, &n)) return rc;
  if (int rc = features.open(n)) return rc;
  if (!features.active()) return 0;
  const U lineage = db_delta_lineage_literal(inst, x.lineage_name, x.state);
  const U shape = db_edit_column_name(layer->spatial_column);
  const bool native = layer->eflags & kLayerNativeStorage;
  int rc = features.add_from(u"b." + (native ? n.rowid : shape),
                             n.business + u" b WHERE b." + n.rowid + u" IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM " +
                                 n.deletes + u" WHERE  DELETED_AT IN (" + lineage + u")) AND b." + shape +
                                 u" IS NOT NULL");
  if (rc == 0) rc = features.add(u"VYR_STATE_ID IN (" + lineage + u") AND " + shape + u" IS NOT NULL");
  if (rc == 0) rc = features.close();
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_registered_table_make_state_base: \n\tError adding base table rows to layer logfile.\n");
  return rc;
}

// The rasters and XML documents of the same rows, logged before the save.
int S_log_lineage_side_values(DB_INSTANCE* inst, const DB_REGINFO& r, const MssSaveTarget& x,
                              MssRasterLog& rasters, MssXmlLogs& documents) {
  MssDeltaNames n;
  if (int rc = db_delta_table_names(inst, r, &n)) return rc;
  const U lineage = db_delta_lineage_literal(inst, x.lineage_name, x.state);
  if (int rc = rasters.by_states(n, lineage, lineage)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_registered_table_make_state_base: \n\tError adding base table rows to raster logfile.\n");
    return rc;
  }
  const int rc = documents.by_states(n, lineage, lineage);
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_registered_table_make_state_base: \n\tError adding base table rows to xml logfiles.\n");
  return rc;
}

}  // namespace

int db_save_to_base_steps(DB_INSTANCE* inst, const MssSaveTarget& target, MssSaveRunner& runner) {
  vyr::cli::SaveTarget x;
  x.t = target.t;
  x.column = [&target](const U& name) { return target.t.column(name); };
  x.orphan_cad_rows = target.orphan_cad_rows;
  x.table = target.table;
  x.rowid_column = target.rowid_column;
  x.states = target.states;
  x.versions = target.versions;
  x.modified = target.modified;
  x.lineage = target.lineage;
  x.columns = target.columns;
  x.registration_id = target.registration_id;
  x.state = target.state;
  x.lineage_name = target.lineage_name;
  return vyr::cli::db_save_to_base_steps(kSaveToBase, inst, x, runner);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// The lineage subquery is written here again from its values (lineage name, state id):
// no text from outside reaches the statements.
int DB_registered_table_save_to_base(DB_INSTANCE* inst, const DB_REGINFO* registration, int64_t state_id, int32_t,
                                     const DB_LINEAGE_SUBQUERY* lineage, const VYRWCHAR*, int32_t) {
  if (!inst || !registration || !lineage) return QO_INVALID_POINTER;
  if (lineage->high_id != state_id) return QO_INVALID_PARAM_VALUE;
  try {
    const DB_REGINFO& r = *registration;
    const QO_LAYER* layer = nullptr;
    if (int rc = db_registered_layer(inst, r, &layer)) return rc;
    MssSaveTarget x;
    x.t = db_delta_tables(inst, r, layer);
    x.orphan_cad_rows = [inst, &r, layer] { return db_layer_delete_orphan_cad_rows(inst, nullptr, &r, layer, nullptr); };
    x.table = db_registered_plain_name(inst, r, vyr::core::wstr(r.table_name));
    x.rowid_column = vyr::core::wstr(r.rowid_column);
    x.states = db_make_states_table_name(inst);
    x.versions = db_make_versions_table_name(inst);
    x.modified = db_make_mvtables_modified_table_name(inst);
    x.registration_id = r.registration_id;
    x.state = state_id;
    x.lineage_name = lineage->lineage_name;
    DB_STATE_INFO state{};
    state.state_id = state_id;
    state.lineage_name = lineage->lineage_name;
    DB_LINEAGE_SUBQUERY own{};
    int rc = DB_state_lineage_subquery(inst, &state, &own);
    if (rc == 0) x.lineage = vyr::core::wstr(own.text);
    std::free(own.text);
    if (rc == 0) rc = db_base_column_names(inst, r, false, &x.columns);
    if (rc != 0) return rc;
    // Outside a transaction every statement would commit by itself.
    if (!inst->trans_active && (rc = db_trans_start(inst)) != 0) return rc;
    // The logs go as they leave scope, after the rollback of a failure.
    MssFeatureLog features(inst, r, layer);
    MssRasterLog rasters(inst, r);
    MssXmlLogs documents(inst, r);
    if (db_delta_feature_cleanup(layer)) rc = S_log_lineage_features(inst, r, x, layer, features);
    if (rc == 0) rc = S_log_lineage_side_values(inst, r, x, rasters, documents);
    vyr::cli::PrimarySaveRunner runner(inst);
    if (rc == 0) rc = db_save_to_base_steps(inst, x, runner);
    if (rc == 0) rc = features.clean_up();
    if (rc == 0) rc = rasters.clean_up(0);
    if (rc == 0) rc = documents.clean_up();
    if (rc != 0) {
      const DB_XERR kept = inst->common.xerr;
      db_trans_rollback_work(inst);
      inst->common.xerr = kept;
    }
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
