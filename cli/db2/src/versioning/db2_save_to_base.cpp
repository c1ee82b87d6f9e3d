// Saving a lineage of a multiversioned DB2 table to its business table: every other
// version keeps what it reads, the lineage's deletes, inserts and updates reach the
// business table, and its delta rows go, all in the primary connection's unit of work,
// which the caller commits; a failure rolls it back whole. The rasters and documents of
// the business rows the lineage deleted or replaced and of its adds rows are collected
// before, and those no row holds any more deleted after, in the same unit.
#include "versioning/db2_save_to_base.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "stream/db2_lineage_texts.h"
#include "stream/db2_version_sql.h"
#include "registry/db2_delta_rows.h"
#include "transactions/db2_transactions.h"
#include "versioning/db2_removed_rasters.h"
#include "versioning/db2_xml_state_logs.h"
#include "vyr/backend/save_trim.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/base_steps.h"
#include "vyr/cli/versioning/correlated_update.h"
#include "vyr/cli/versioning/delta_rows.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

}  // namespace

const vyr::cli::SaveToBasePolicy& db2_save_to_base_policy() {
  static const vyr::cli::SaveToBasePolicy p = {
      [](DB_INSTANCE* inst, const DB_STATE_SELECT* select, const VYRWCHAR* table, Text* out) {
        SQL_STRING s;
        db_sql_string_init(&s);
        const int rc = db_state_select_generate_sql(inst, nullptr, *select, nullptr, table, nullptr, 0, &s);
        if (rc == 0) *out = vyr::core::wstr(s.text);
        db_sql_string_free(&s);
        return rc;
      },
      [](DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(a, b) == 0; },
      // DB2 updates a column from a correlated row rather than from a join.
      vyr::cli::db_correlated_update_business,
      // A DB2 layer keeps its shapes in its own column: no CAD side table.
      [](const Text&, const Text&, const Text&, const Text&, const Text&) { return Text(); },
      [](const Text&, const Text&) { return Text(); },
  };
  return p;
}

int db_save_target_names(DB_INSTANCE* inst, const DB_REGINFO& reg, int64_t state, int64_t lineage_name,
                         vyr::cli::SaveTarget* x) {
  for (const VYRWCHAR* part : {reg.owner, reg.table_name, reg.rowid_column})
    if (!part[0] || DB_check_identifier(inst, part) != 0) return QO_INVALID_NAME;
  const Text owner = vyr::core::wstr(reg.owner);
  const Text database = vyr::core::wstr(reg.database_name);
  x->t.business = owner + u"." + vyr::core::wstr(reg.table_name);
  x->t.adds = db_make_adds_table_name(inst, reg.registration_id, database, owner);
  x->t.deletes = db_make_deletes_table_name(inst, reg.registration_id, database, owner);
  x->t.rowid = vyr::core::wstr(reg.rowid_column);
  x->t.lineages = db_make_system_table_name(inst, SystemTable::kStateLineages);
  // The names were checked as identifiers; one that needs quotes is delimited.
  x->column = [](const Text& name) { return db_identifier_needs_quotes(name) ? db_delimited_identifier(name) : name; };
  x->table = x->t.business;
  x->rowid_column = x->t.rowid;
  x->states = db_make_system_table_name(inst, SystemTable::kStates);
  x->versions = db_make_system_table_name(inst, SystemTable::kVersions);
  x->modified = db_make_system_table_name(inst, SystemTable::kMvtablesModified);
  x->registration_id = reg.registration_id;
  x->state = state;
  x->lineage_name = lineage_name;
  return 0;
}

int db_save_to_base_run(DB_INSTANCE* inst, vyr::cli::SaveTarget& x, vyr::cli::SaveRunner& runner) {
  DB_STATE_INFO state{};
  state.state_id = x.state;
  state.lineage_name = x.lineage_name;
  DB_LINEAGE_SUBQUERY own{};
  own.bind = 0;
  int rc = DB_state_lineage_subquery(inst, &state, &own);
  if (rc == 0) x.lineage = vyr::core::wstr(own.text);
  std::free(own.text);
  if (rc != 0) return rc;
  Db2LineagePredicate& part = db_lineage_predicate(inst, Db2Lineage::kSourceAfter);
  const Db2LineagePredicate kept = part;
  db_lineage_predicate_set(inst, Db2Lineage::kSourceAfter,
                           u" SL.lineage_name = " + vyr::core::widen(std::to_string(x.lineage_name)) +
                               u" AND SL.lineage_id <= " + vyr::core::widen(std::to_string(x.state)) +
                               u" AND SL.lineage_id > 0 ",
                           x.lineage_name, x.state, 0);
  rc = vyr::cli::db_save_to_base_steps(db2_save_to_base_policy(), inst, x, runner);
  db_lineage_predicate(inst, Db2Lineage::kSourceAfter) = kept;
  return rc;
}

}  // namespace vyr::db2

extern "C" {

// The lineage subquery is written again from the record's values (lineage name, state
// id): no text from outside reaches the statements.
int DB_registered_table_save_to_base(DB_INSTANCE* inst, const DB_REGINFO* registration, int64_t state_id, int32_t,
                                     const DB_LINEAGE_SUBQUERY* lineage, const VYRWCHAR*, int32_t) {
  using namespace vyr::db2;
  if (!inst || !registration || !lineage) return QO_INVALID_POINTER;
  if (lineage->high_id != state_id) return QO_INVALID_PARAM_VALUE;
  db_instance_xerr_clear(inst);
  const DB_REGINFO& r = *registration;
  try {
    vyr::cli::SaveTarget x;
    if (int rc = db_save_target_names(inst, r, state_id, lineage->lineage_name, &x)) return rc;
    if (int rc = vyr::cli::db_base_column_names(inst, x.t.business, r, false, &x.columns)) return rc;
    for (const Text& c : x.columns)
      if (c.find(u',') != Text::npos || c.find(u'=') != Text::npos) return QO_INVALID_NAME;
    // The logs go as they leave scope, after the rollback of a failure.
    const Db2DeltaNames n = db_delta_names(inst, r);
    const Text lineage = vyr::cli::db_delta_lineage_literal(x.t.lineages, x.lineage_name, x.state);
    Db2RemovedRasters rasters(inst, r);
    Db2XmlLogs documents(inst, r);
    int rc = rasters.collect_where(n.business, db_delimited_identifier(n.rowid) + u" IN (SELECT DISTINCT d." +
                                                   kDeletesRowIdColumn + u" FROM " + n.deletes + u" d WHERE d." +
                                                   kDeletedAtColumn + u" IN (" + lineage + u"))");
    if (rc == 0) rc = rasters.collect_where(n.adds, Text(kStateIdColumn) + u" IN (" + lineage + u")");
    if (rc == 0)
      rc = db_xml_deleted_logfiles_by_replaced(n, lineage, Text(kStateIdColumn) + u" IN (" + lineage + u")",
                                               &documents);
    vyr::cli::PrimarySaveRunner runner(inst, db_instance_set_cursor_xerr);
    if (rc == 0) rc = db_save_to_base_run(inst, x, runner);
    if (rc == 0) rc = rasters.remove_orphans();
    if (rc == 0 && (rc = documents.delete_orphans()) == 0) documents.finish();
    if (rc != 0) {
      const DB_XERR kept = inst->common.xerr;
      (void)db_rollback_ddlsql(inst);
      inst->common.xerr = kept;
    }
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
