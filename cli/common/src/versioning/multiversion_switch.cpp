/*
 * Switches a registered table to multiversioned editing and back, through steps the caller
 * supplies. Switching on finds the table's writers first, then creates the adds and deletes
 * tables, grants access to them, analyzes and runs the raster step; a failure after the first
 * table exists can drop what was created. Switching off works the other way round: it carries on
 * past most failures and reports the first one. Both directions share the instance's extended
 * error, which is saved and put back so that cleanup does not hide the cause.
 */
#include "vyr/cli/versioning/multiversion_switch.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "vyr/backend/registration.h"
#include "vyr/backend/tables.h"
#include "vyr/common/state.h"
#include "vyr/common/versioned_writers.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

using Text = std::u16string;
using Writer = vyr::common::VersionedWriter;

// Drops the named tables, the extended error of the failure that made the caller undo
// kept.
int undo(DB_INSTANCE* inst, int rc, std::initializer_list<Text> tables) {
  const DB_XERR kept = ::common_state(inst)->xerr;
  for (const Text& t : tables) (void)DB_table_drop(inst, t.c_str());
  ::common_state(inst)->xerr = kept;
  return rc;
}

int switch_on(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t options, const MultiversionSteps& steps) {
  const Text business = vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name);
  std::vector<Writer> writers;
  // Read before any table is created, so a failure here or while widening grants has no delta
  // tables to drop.
  if (int rc = vyr::common::db_versioned_writers_missing(inst, reg, &writers)) return rc;
  if (options & DB_MULTIVERSION_WIDEN_WRITER_GRANTS)
    if (int rc = vyr::common::db_versioned_writers_widen_base(inst, reg, business, writers)) return rc;
  const bool allow_unique = (options & DB_MULTIVERSION_ALLOW_UNIQUE_INDEXES) != 0;
  if (int rc = steps.create_adds(inst, reg, allow_unique)) return rc;
  const Text adds = steps.delta_table(inst, reg, u'A'), deletes = steps.delta_table(inst, reg, u'D');
  // Only the adds table exists at this point; later failures name both tables.
  if (int rc = steps.create_deletes(inst, reg)) return undo(inst, rc, {adds});
  // A versioned edit writes adds and deletes rows whatever the edit: every writer of the
  // table needs all four privileges there.
  for (const Writer& wr : writers)
    for (const Text* t : {&adds, &deletes})
      if (int rc = steps.grant_access(inst, t->c_str(), vyr::common::kVersionedWriterPrivileges - wr.held,
                                      wr.with_grant_option, wr.grantee.c_str()))
        return undo(inst, rc, {adds, deletes});
  if (int rc = steps.grant_admin(inst, business)) return undo(inst, rc, {adds, deletes});
  if (int rc = steps.analyze(inst, reg)) {
    MUB_print_vyrerr(::common_state(inst)->log, VYR_LOG_ERROR, "Unable to ANALYZE VYR table %U.\n", reg.table_name);
    return undo(inst, rc, {adds, deletes});
  }
  if (!steps.raster_on || !(reg.object_flags & DB_REG_RASTER)) return 0;
  // The raster step decides through this flag whether its failure also costs the delta tables. If
  // it fails with the flag still false, the tables stay and only the code is returned.
  bool undo_deltas = false;
  const int rc = steps.raster_on(inst, reg, &undo_deltas);
  return rc != 0 && undo_deltas ? undo(inst, rc, {adds, deletes}) : rc;
}

int switch_off(DB_INSTANCE* inst, DB_REGINFO* reg, const MultiversionSteps& steps) {
  // The first failure is the answer, its extended error the one kept; a delta table
  // already gone is none.
  int first = 0;
  DB_XERR first_error{};
  // Records a step's failure only if none came before it. A missing table counts as success, and
  // the extended error from before the call is put back.
  auto keep = [&](int rc, const DB_XERR& before) {
    if (rc == QO_TABLE_NOEXIST) {
      ::common_state(inst)->xerr = before;
      rc = 0;
    }
    if (rc != 0 && first == 0) {
      first = rc;
      first_error = ::common_state(inst)->xerr;
    }
  };
  for (char16_t letter : {u'A', u'D'}) {
    const DB_XERR before = ::common_state(inst)->xerr;
    keep(DB_table_drop(inst, steps.delta_table(inst, *reg, letter).c_str()), before);
  }
  // A failure here ends the switch at once, but an earlier failed drop still takes precedence as
  // the reported error.
  if (int rc = steps.clear_modified(inst, reg->registration_id)) {
    if (first == 0) return rc;
    ::common_state(inst)->xerr = first_error;
    return first;
  }
  if (steps.raster_off && (reg->object_flags & DB_REG_RASTER)) {
    const int rc = steps.raster_off(inst, *reg);
    if (rc != 0 && first == 0) {
      first = rc;
      first_error = ::common_state(inst)->xerr;
    }
  }
  if (reg->imv_view_name[0]) keep(DB_registered_table_delete_imv_view(inst, reg), ::common_state(inst)->xerr);
  // Later steps may have overwritten the extended error, so the one belonging to the returned code
  // is restored.
  if (first != 0) ::common_state(inst)->xerr = first_error;
  return first;
}

}  // namespace

int db_registered_table_multiversion(DB_INSTANCE* inst, DB_REGINFO* reg, bool on, int32_t options,
                                     const MultiversionSteps& steps) {
  return on ? switch_on(inst, *reg, options, steps) : switch_off(inst, reg, steps);
}

}  // namespace vyr::cli
