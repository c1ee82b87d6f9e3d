// STATE_LINEAGES made, or made again from the state tree: one row (leaf, state) for
// every state on the path from each leaf state up to state 0, written in arrays and
// committed in slices; an older table is kept aside until the new one is complete and
// put back when it fails.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "catalog/mss_names.h"
#include "catalog/mss_procedures.h"
#include "catalog/mss_system_tables.h"
#include "catalog/mss_version_tables.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/lineage_rows.h"
#include "vyr/common/lineage_rows.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr char16_t kOldTable[] = u"VYR_state_lineages_old";

using Rows = vyr::cli::LineageRows;

// The storage text is put behind the statement with a blank when the configuration has one; an
// empty text leaves the bare CREATE INDEX, which is complete by itself.
std::u16string lineage_index(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  std::u16string sql = u"CREATE INDEX lineage_id_idx2 ON " + db_make_systab_name(inst, u"VYR_state_lineages") +
                       u" (lineage_id)";
  const std::u16string text = db_versioning_index_text(st, DB_SYSTAB_STATE_LINEAGES_INDEX);
  return text.empty() ? sql : sql + u" " + text;
}

// Builds the trigger that keeps the lineages in step with deleted states. When state 7 is deleted,
// the rows with lineage_id 7 go. With `former` set, the rows with state_id 7 are deleted too, as
// the older layout had it; undo asks for that form.
std::u16string trigger_text(DB_INSTANCE* inst, bool former) {
  const std::u16string states = db_make_systab_name(inst, u"VYR_states");
  const std::u16string lineages = db_make_systab_name(inst, u"VYR_state_lineages");
  std::u16string sql = u"CREATE TRIGGER vyr_lineage_delete ON " + states + u" FOR DELETE AS      ";
  if (former) sql += u"DELETE FROM " + lineages + u" WHERE state_id IN (SELECT state_id FROM deleted); ";
  return sql + u"DELETE FROM " + lineages + u" WHERE lineage_id IN (SELECT state_id FROM deleted)";
}

// sp_rename takes a qualified name for the object but a bare one for the new name. A qualified
// `to` would become part of the table's name, dots included.
int rename_table(DB_INSTANCE* inst, std::u16string_view from, std::u16string_view to, bool commit) {
  return db_execute_immediate(inst,
                              u"EXECUTE sp_rename '" + db_make_vyr_object_name(inst, from) + u"', '" +
                                  std::u16string(to) + u"'",
                              true, commit ? 1 : 0);
}

// After a failure: the new table goes, an older one comes back with its key, and the
// trigger of the older layout is made again.
void undo(DB_INSTANCE* inst, bool created, bool convert_old, bool states_new) {
  // The statements below overwrite the instance's error record. It is saved here and put back at
  // the end, so the caller sees the failure that led to the undo and not the outcome of the
  // cleaning up.
  const DB_XERR kept = inst->common.xerr;
  // The new table must go first, since the rename below needs its name. `created` is false when
  // the CREATE TABLE itself failed, and then nothing is dropped.
  if (created)
    db_execute_immediate(inst, u"DROP TABLE " + db_make_systab_name(inst, u"VYR_state_lineages"), false, 1);
  // The key is added again only when the rename worked; otherwise the statement would act on a
  // table that is not the old one.
  if (convert_old && rename_table(inst, kOldTable, u"VYR_state_lineages", true) == 0)
    db_execute_immediate(inst,
                         u"ALTER TABLE " + db_make_systab_name(inst, u"VYR_state_lineages") +
                             u" ADD CONSTRAINT state_lineages_pk PRIMARY KEY CLUSTERED (state_id, lineage_id)",
                         false, 1);
  if (!states_new) db_execute_immediate(inst, trigger_text(inst, true), false, 1);
  inst->common.xerr = kept;
}

int create_lineages(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, bool convert_old, bool states_new) {
  vyr_xerr_clear(&inst->common.xerr);
  const std::u16string lineages = db_make_systab_name(inst, u"VYR_state_lineages");
  int32_t states = 0;
  int rc = db_fetch_int(inst, u"SELECT count(*) FROM " + db_make_systab_name(inst, u"VYR_states"), &states);
  if (rc != 0) return rc;
  Rows rows;
  // The rows are collected before the old table is touched, so a failure to read the state tree
  // returns with the existing table still in place.
  if (states > 0 && !states_new)
    if ((rc = vyr::cli::db_lineage_rows_read(inst, db_make_systab_name(inst, u"VYR_states"), &rows)) != 0) return rc;
  if (convert_old) {
    // The key is dropped before the rename because a constraint keeps its name when its table is
    // renamed, and constraint names are unique within a schema. A missing key or a missing table
    // is accepted, so the conversion also runs where there is no older table.
    rc = db_execute_immediate(inst, u"ALTER TABLE " + lineages + u" DROP CONSTRAINT state_lineages_pk", false, 0);
    if (rc != 0 && rc != QO_INDEX_NOEXIST) return rc;
    rc = rename_table(inst, u"VYR_state_lineages", kOldTable, false);
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  }
  // The older trigger has to make way for the one created at the end under the same name. A
  // trigger that does not exist is reported as QO_TABLE_NOEXIST and is no error here.
  if (!states_new) {
    rc = db_execute_immediate(inst, u"DROP TRIGGER " + db_make_vyr_object_name(inst, u"vyr_lineage_delete"), false, 0);
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  }
  // The steps before this one asked for no commit; this statement does.
  rc = db_execute_immediate(inst,
                            db_sql_object_text(
                                inst, "VYR_state_lineages",
                                {{"index_text", db_versioning_index_text(st, DB_SYSTAB_STATE_LINEAGES_INDEX)},
                                 {"table_text", db_versioning_table_text(st, DB_SYSTAB_STATE_LINEAGES_TABLE)}}),
                            true, 1);
  bool exists = false;
  if (rc == QO_OBJECT_EXISTS) {
    exists = true;
    db_execute_immediate(inst, u"DROP INDEX vyr_temp_lineage_ix ON " + lineages, false, 1);
  } else if (rc != 0) {
    undo(inst, false, convert_old, states_new);
    return rc;
  }
  bool indexed = false;
  // The index is made at once for a table that already existed and for one that will get no rows.
  // In the other cases it waits until the rows are in, so that the load need not maintain it.
  if (exists || (rows.empty() && !states_new)) {
    rc = db_execute_immediate(inst, lineage_index(inst, st), true, 1);
    // For an existing table the work ends here, and an index that is already there counts as
    // success.
    if (exists) return rc == QO_INDEX_EXISTS ? 0 : rc;
    indexed = true;
  }
  if (rc == 0) rc = db_grant_select_to_public(inst, u"VYR_state_lineages");
  if (rc == 0 && rows.empty() && !states_new) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "No states found in %U.STATES table.\n",
                     db_admin_owner(inst).c_str());
    return 0;
  }
  // The commit function is passed in so that the shared insert can commit slice by slice. Part of
  // the rows may therefore be permanent when a later slice fails, which is why the undo drops the
  // table and does not rely on a rollback.
  if (rc == 0 && !rows.empty()) rc = vyr::cli::db_lineage_rows_insert(inst, lineages, rows, db_trans_commit);
  if (rc == 0 && !indexed) rc = db_execute_immediate(inst, lineage_index(inst, st), true, 1);
  // A non-zero result counts as a failure and leads into the undo like the steps around it.
  if (rc == 0 && states_new) rc = DB_instance_lineages_table_exists(inst);
  if (rc == 0) rc = db_execute_immediate(inst, trigger_text(inst, false), true, 1);
  if (rc != 0) {
    undo(inst, true, convert_old, states_new);
    return rc;
  }
  // By now the new table is complete, so a failed drop of the old one is logged and the function
  // still returns 0.
  if (convert_old &&
      db_execute_immediate(inst, u"DROP TABLE " + db_make_vyr_object_name(inst, kOldTable), false, 1) != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "Error %d when attempting to drop STATE_LINEAGES_OLD, continuing.\n", inst->common.xerr.dbms_code);
  return 0;
}

}  // namespace

}  // namespace vyr::sqlserver

extern "C" int DB_instance_lineages_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st,
                                                 int32_t convert_old, int32_t states_new) {
  if (!inst) return QO_INVALID_POINTER;
  return vyr::sqlserver::create_lineages(inst, st, convert_old != 0, states_new != 0);
}
