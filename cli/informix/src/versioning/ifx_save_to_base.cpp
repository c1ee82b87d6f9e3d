// Saving a lineage of a multiversioned Informix table to its business table: every other
// version keeps what it reads, the lineage's deletes, inserts and updates reach the
// business table, and its delta rows go, all in the primary connection's unit of work,
// which the caller commits; a failure rolls it back whole. Informix collects no orphaned
// rasters or documents here, so a table with a raster or an XML column is left as it is.
#include "versioning/ifx_save_to_base.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_param_groups.h"
#include "tables/ifx_table_create.h"
#include "versioning/ifx_version_sql.h"
#include "vyr/backend/save_trim.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/base_steps.h"
#include "vyr/cli/versioning/correlated_update.h"
#include "vyr/cli/versioning/delta_rows.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using U = std::u16string;

U save_num(int64_t v) { return vyr::core::widen(std::to_string(v)); }

// The derived table of the select's entry with the values its recorded groups stand for
// written in place of its markers: engine-held numbers only, so the save's runner binds
// nothing the text does not show. -66 when the markers and the values disagree.
int written_out(DB_INSTANCE* inst, const DB_STATE_SELECT* select, const VYRWCHAR* table, U* out) {
  VYRWCHAR* text = nullptr;
  int rc = db_state_select_generate_sql(inst, nullptr, select, nullptr, table, nullptr, 0, 0, &text);
  const U generated = text ? vyr::core::wstr(text) : U();
  std::free(text);
  if (rc != 0) return rc;
  ParamGroupSource source = db_lineage_group_source(inst);
  if (select->log) source.logfile_data_id = &select->log->data_id;
  std::vector<BoundParam> values;
  int16_t number = 1;
  if ((rc = db_param_groups_values(db_param_list_find(inst, select->tables[0].registration_id), source, &number,
                                   &values)))
    return rc;
  out->clear();
  size_t next = 0;
  for (char16_t c : generated) {
    if (c != u'?') {
      *out += c;
      continue;
    }
    if (next == values.size()) return QO_INVALID_PARAM_VALUE;
    *out += save_num(values[next++].value);
  }
  return next == values.size() ? 0 : QO_INVALID_PARAM_VALUE;
}

}  // namespace

const vyr::cli::SaveToBasePolicy& ifx_save_to_base_policy() {
  static const vyr::cli::SaveToBasePolicy p = {
      written_out,
      // Informix folds unquoted names to lower case.
      [](DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return a && b && vyr::core::wequal_nocase(a, b); },
      vyr::cli::db_correlated_update_business,
      // An Informix layer keeps its shapes in its own column: no CAD side table.
      [](const U&, const U&, const U&, const U&, const U&) { return U(); },
      [](const U&, const U&) { return U(); },
  };
  return p;
}

int db_save_target_names(DB_INSTANCE* inst, const DB_REGINFO& reg, int64_t state, int64_t lineage_name,
                         vyr::cli::SaveTarget* x) {
  for (const VYRWCHAR* part : {reg.owner, reg.table_name, reg.rowid_column})
    if (!db_ddl_identifier_ok(vyr::core::wstr(part))) return QO_INVALID_PARAM_VALUE;
  VYRWCHAR business[DB_REGINFO_NAME_LEN * 2 + DB_REGINFO_TABLE_LEN + 3] = {};
  if (int rc = DB_table_make_name(reg.database_name, reg.owner, reg.table_name, business)) return rc;
  x->t.business = vyr::core::wstr(business);
  x->t.adds = db_make_delta_table_name(inst, u'a', reg.registration_id, reg.database_name, reg.owner);
  x->t.deletes = db_make_delta_table_name(inst, u'd', reg.registration_id, reg.database_name, reg.owner);
  x->t.rowid = vyr::core::wstr(reg.rowid_column);
  x->t.lineages = db_make_system_table_name(inst, u"state_lineages");
  // Every name was checked as an identifier: written as it stands.
  x->column = [](const U& name) { return name; };
  x->table = x->t.business;
  x->rowid_column = x->t.rowid;
  x->states = db_make_system_table_name(inst, u"states");
  x->versions = db_make_system_table_name(inst, u"versions");
  x->modified = db_make_system_table_name(inst, u"mvtables_modified");
  x->registration_id = reg.registration_id;
  x->state = state;
  x->lineage_name = lineage_name;
  x->lineage = vyr::cli::db_delta_lineage_literal(x->t.lineages, lineage_name, state);
  return 0;
}

int db_save_to_base_run(DB_INSTANCE* inst, vyr::cli::SaveTarget& x, vyr::cli::SaveRunner& runner) {
  const LineageSlotText kept = *db_lineage_slot(inst, kFirstSublineageSlot);
  db_lineage_slot_set(inst, kFirstSublineageSlot,
                      u" SL.lineage_name = " + save_num(x.lineage_name) + u" AND SL.lineage_id <= " + save_num(x.state) +
                          u" AND SL.lineage_id > 0 ",
                      x.lineage_name, x.state, 0);
  const int rc = vyr::cli::db_save_to_base_steps(ifx_save_to_base_policy(), inst, x, runner);
  db_lineage_slot_restore(inst, kFirstSublineageSlot, kept);
  return rc;
}

}  // namespace vyr::informix

extern "C" {

// The lineage is written again from the record's values (lineage name, state id): no
// text from outside reaches the statements.
int DB_registered_table_save_to_base(DB_INSTANCE* inst, const DB_REGINFO* registration, int64_t state_id, int32_t,
                                     const DB_LINEAGE_SUBQUERY* lineage, const VYRWCHAR*, int32_t) {
  using namespace vyr::informix;
  if (!inst || !registration || !lineage) return QO_INVALID_POINTER;
  if (lineage->high_id != state_id) return QO_INVALID_PARAM_VALUE;
  const DB_REGINFO& r = *registration;
  if (r.object_flags & (DB_REG_RASTER | DB_REG_XML)) return QO_OPERATION_NOT_AVAILABLE;
  try {
    vyr::cli::SaveTarget x;
    if (int rc = db_save_target_names(inst, r, state_id, lineage->lineage_name, &x)) return rc;
    if (int rc = vyr::cli::db_base_column_names(inst, x.t.business, r, false, &x.columns)) return rc;
    for (const U& c : x.columns)
      if (!db_ddl_identifier_ok(c)) return QO_INVALID_PARAM_VALUE;
    vyr::cli::PrimarySaveRunner runner(inst, db_cli_set_instance_xerr);
    const int rc = db_save_to_base_run(inst, x, runner);
    if (rc != 0) {
      const DB_XERR kept = inst->common.xerr;
      (void)cli_profile().rollback_primary(inst);
      inst->common.xerr = kept;
    }
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
