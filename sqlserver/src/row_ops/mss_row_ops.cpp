/*
 * Supplies the SQL Server side of the delta-row code shared under vyr::cli: table names, layer
 * lookup, and a policy of functions that the shared logs call back. Several functions here are
 * thin wrappers that add the policy or the state lineages table name. db_delta_table_names comes
 * first in an operation, because the layer lookup and the log makers read the names it fills in.
 */
#include "row_ops/mss_row_ops.h"

#include <cstdlib>
#include <string>

#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_cli_profile.h"
#include <iterator>
#include "editing/mss_edit.h"
#include "layers/mss_layer_maintenance.h"
#include "logfile/mss_log.h"
#include "state_edits/mss_state_edit.h"
#include "xml_logs/mss_xml_log_cleanup.h"
#include "vyr/backend/logfile.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// Expects a layer; unlike the predicates at the end of the file, it does not test for null.
bool row_shapes(const QO_LAYER* l) { return (l->eflags & kLayerNativeStorage) != 0; }

}  // namespace

const vyr::cli::DeltaLogPolicy& db_delta_log_policy() {
  // Built on the first call and kept for the whole run, so the references and pointers that the
  // logs and move policies hold stay valid. Being local, it is also ready for namespace-scope
  // tables that take its address. The entries are positional and must follow the field order of
  // DeltaLogPolicy.
  static const vyr::cli::DeltaLogPolicy policy = {
      db_edit_column_name,
      db_delta_feature_cleanup,
      row_shapes,
      db_log_add_ids_by_query,
      db_log_data_table,
      db_layer_delete_orphan_shapes,
      db_xml_delete_orphan_docs_by_log,
      [](DB_INSTANCE* inst) { return db_make_xmlcolumns_table_name(inst); },
  };
  return policy;
}

int db_delta_table_names(DB_INSTANCE* inst, const DB_REGINFO& r, MssDeltaNames* out) {
  // Checked before anything is written, so out is untouched on this error.
  if (!r.rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
  out->business = db_edit_registered_name(inst, r);
  // Registration 42 has its adds table a42 and its deletes table d42 beside the business table.
  out->adds = db_edit_beside(inst, r, u"a" + vyr::common::db_decimal(r.registration_id));
  out->deletes = db_edit_beside(inst, r, u"d" + vyr::common::db_decimal(r.registration_id));
  out->rowid = db_edit_column_name(r.rowid_column);
  out->lookup = db_state_table_name(inst, r);
  // Keeps everything up to the last dot and swaps the table name: db.owner.roads with registration
  // 42 gives db.owner.a42. With no dot, rfind's npos plus 1 wraps to 0 and the result is a42
  // alone.
  out->adds_lookup =
      out->lookup.substr(0, out->lookup.rfind(u'.') + 1) + u"a" + vyr::common::db_decimal(r.registration_id);
  return 0;
}

int db_delta_refuse_side_values(const DB_REGINFO& r) {
  return (r.object_flags & DB_REG_RASTER) ? QO_OPERATION_NOT_AVAILABLE : 0;
}

std::u16string db_delta_lineage_select(DB_INSTANCE* inst, const DB_LINEAGE_SUBQUERY& q, MssLineageLow low,
                                       std::vector<int64_t>* values) {
  // The values go with the markers in the text; the trim passes one vector to two calls and binds
  // it whole, so selections must appear in the statement in call order.
  return vyr::cli::db_delta_lineage_select(db_make_state_lineages_table_name(inst), q, low, values);
}

std::u16string db_delta_lineage_literal(DB_INSTANCE* inst, int64_t lineage_name, int64_t high) {
  // Hands back no values to bind, so the text can go into statements executed directly.
  return vyr::cli::db_delta_lineage_literal(db_make_state_lineages_table_name(inst), lineage_name, high);
}

int db_delta_qualified_log(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, DB_LOGFILE_INFO* out) {
  return vyr::cli::db_delta_qualified_log(db_delta_log_policy(), inst, log, out);
}

int db_delta_xml_columns(DB_INSTANCE* inst, const DB_REGINFO& r, std::vector<XMLCOLUMN_CACHE_ENTRY>* out) {
  return vyr::cli::db_delta_xml_columns(db_delta_log_policy(), inst, r, out);
}

int db_delta_layer(DB_INSTANCE* inst, const DB_REGINFO& r, const MssDeltaNames& n, const QO_LAYER** layer) {
  *layer = nullptr;
  // Not being a layer is a success with a null layer, so callers must test the pointer as well as
  // the result.
  if (!(r.object_flags & DB_REG_LAYER)) return 0;
  QO_LAYER* l = nullptr;
  // Looked up into a local, so a failure leaves the caller's pointer null.
  if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, n.lookup.c_str(), nullptr, r.owner, &l)) return rc;
  *layer = l;
  return 0;
}

int db_delta_names_and_layer(DB_INSTANCE* inst, const DB_REGINFO& r, MssDeltaNames* n, const QO_LAYER** layer) {
  *layer = nullptr;
  // The names must come first: the layer is found by n->lookup.
  if (int rc = db_delta_table_names(inst, r, n)) return rc;
  return db_delta_layer(inst, r, *n, layer);
}

bool db_delta_cad_side_table(const QO_LAYER* l) {
  return l && (l->eflags & kLayerNativeStorage) && (l->layer_mask & kLayerMaskCadData) && !(l->layer_mask & DB_HAS_GEOM_COL_MASK);
}

bool db_delta_feature_cleanup(const QO_LAYER* l) {
  // Null gives false. The side-table test decides only for native layers: one with CAD data and no
  // geometry-column bit passes, other native layers do not.
  return l && (!(l->eflags & kLayerNativeStorage) || db_delta_cad_side_table(l));
}

}  // namespace vyr::sqlserver
