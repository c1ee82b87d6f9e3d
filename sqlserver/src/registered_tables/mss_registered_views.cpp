// The view of a registered table: the multiversioned view of a versioned table (read one
// version, edit it through INSTEAD OF triggers) or the archive view of a table archived
// in place. The names are checked before they go into DDL; the object look-up binds them.
#include "registered_tables/mss_registered_views.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "registered_tables/mss_registered_columns.h"
#include "schema/mss_privileges.h"
#include "schema/mss_table_describe.h"
#include "shared_state/mss_sm_store.h"
#include "versioning/mss_mv_view.h"
#include "versioning/mss_nv_archive_view.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

constexpr int32_t kRasterInBlockTables = 0x80000;  // column registry: binary block storage
constexpr int32_t kClientRaster = 9;

// Owns the array that the catalog description allocates and frees it on scope exit. The entries of
// names point into that array rather than holding copies, so the object has to stay alive for as
// long as a generator reads names.data().
struct ColumnDefs {
  DB_COLUMN_DEF* defs = nullptr;
  int16_t count = 0;
  std::vector<const VYRWCHAR*> names;
  ~ColumnDefs() { std::free(defs); }
  // Meant for one call per object, because names is appended to and defs is overwritten. After a
  // failed description names stays empty and the code goes back unchanged.
  int read(DB_INSTANCE* inst, const Text& table, const DB_REGINFO* reg) {
    if (int rc = db_table_describe_catalog(inst, table.c_str(), reg, &count, &defs)) return rc;
    for (int16_t i = 0; i < count; ++i) names.push_back(defs[i].name);
    return 0;
  }
};

// An empty database name in the registration counts as the current database. The check matters
// because the DROP VIEW statements below name only owner and view, so they act on whatever
// database the connection is in.
bool in_current_database(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  VYRWCHAR current[MSS_NAME_LEN] = {};
  DB_database_get_current(inst, current);
  return !reg->database_name[0] || db_compare_names(inst, current, reg->database_name) == 0;
}

// Levels 0 and 1 are refused with QO_REDUCED_BUILD and level 2 is the first to pass. A failure to
// read the level is returned as it is.
int server_level_check(DB_INSTANCE* inst) {
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  return level > 1 ? 0 : QO_REDUCED_BUILD;
}

// One identifier without a dot, not empty: the part of a name that goes into DDL.
int check_part(DB_INSTANCE* inst, const VYRWCHAR* name) {
  // Null and empty are answered here, before the identifier check. A name that may rightly be
  // empty, such as database_name, therefore has to be tested by the caller first.
  if (!name || !name[0]) return QO_INVALID_NAME;
  return db_check_table_name(inst, name);
}

// The registry's row rewritten and its change stamp set to the DBMS's time.
int rewrite_registry_row(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  DB_sp_registry_def_update(inst, reg);
  // The stamp uses the server's clock, not this host's, and is set after the row has been written.
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  return db_shared_state_store().table_touch(inst, SM_STAMP_REGISTRY, &now);
}

// A table without the layer flag gives 0 with a null layer, so callers must test the pointer as
// well as the return code.
int read_layer(DB_INSTANCE* inst, const DB_REGINFO* reg, QO_LAYER** layer) {
  *layer = nullptr;
  if (!(reg->object_flags & DB_REG_LAYER)) return 0;
  const Text table = db_make_table_name(reg->database_name, vyr::core::wstr(reg->owner), vyr::core::wstr(reg->table_name));
  return DB_layer_get_info_by_table_name(inst, nullptr, table.c_str(), nullptr, reg->owner, layer);
}

// A text of a generator run as DDL and freed.
int run_text(DB_INSTANCE* inst, VYRWCHAR* text, int commit_kind) {
  // Takes ownership of the text whatever the outcome, so callers must not use or free it
  // afterwards. Commit kind 1 commits the statement; kind 0 leaves it in the open transaction.
  const int rc = db_execute_immediate(inst, vyr::core::wstr(text), true, commit_kind);
  std::free(text);
  return rc;
}

}  // namespace

int S_object_is_view(DB_INSTANCE* inst, const Text& name, const Text& owner, int* answer) {
  *answer = 0;
  // Two entries per parameter, type then length, so four numbers describe the two markers.
  const int32_t pairs[] = {DB_CT_NSTRING, 128, DB_CT_NSTRING, 128};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr,
                               u"SELECT type FROM sys.objects where name = ? and schema_id = schema_id (?)", 2, pairs,
                               true, kCursorPrimary);
  if (rc == 0) rc = c.setWString(1, 0, name.c_str());
  if (rc == 0) rc = c.setWString(2, 0, owner.c_str());
  if (rc == 0) rc = c.execute();
  VYRWCHAR type[8] = {};
  int null = 0;
  if (rc == 0) rc = c.getWString(1, &null, type, 8);
  // The catalog's type column is two characters wide, so a view arrives padded as "V "; the bare
  // "V" is accepted too. A table's "U " leaves the answer at 0.
  if (rc == 0) *answer = vyr::core::narrow(type) == "V " || vyr::core::narrow(type) == "V" ? 1 : 0;
  return rc;
}

int S_view_is_own_archive_view(DB_INSTANCE* inst, const Text& owner, const Text& view, int32_t registration_id, bool* ours) {
  *ours = false;
  Text trigger;
  // The trigger name is built from the registration id, so registration 42 looks for NVV42_INSERT.
  // A view of the right name that lacks this trigger, or carries one of another registration,
  // counts zero and is not ours.
  if (!db_make_nvv_trigger_name(registration_id, 0, &trigger)) return QO_INVALID_NAME;
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam three[] = {{DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 160}};
  int rc = db_cursor_prepare(
      st, inst,
      u"SELECT COUNT(*) FROM sys.triggers t JOIN sys.objects o ON o.object_id = t.parent_id WHERE o.type = 'V' AND "
      u"o.name = ? AND o.schema_id = SCHEMA_ID(?) AND t.name = ?",
      three);
  if (rc == 0) rc = db_cursor_set_text(st, 1, view);
  if (rc == 0) rc = db_cursor_set_text(st, 2, owner);
  if (rc == 0) rc = db_cursor_set_text(st, 3, trigger);
  if (rc == 0) rc = st.execute();
  int64_t count = 0;
  bool null = false;
  if (rc == 0) rc = db_cursor_int64(st, 1, &null, &count);
  // An empty result is read as "not ours" and not as an error. Any other failure also leaves the
  // answer false, so the return code has to be looked at before the answer.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  *ours = rc == 0 && !null && count > 0;
  return rc;
}

int S_create_imv_view_and_triggers(DB_INSTANCE* inst, DB_REGINFO* reg) {
  // Column kinds the view cannot carry are refused before the first DDL statement, so a refusal
  // leaves nothing to undo.
  if (reg->object_flags & DB_REG_XML) return QO_MVV_UNSUPPORTED_COLUMN;
  const Text owner = vyr::core::wstr(reg->owner), table = vyr::core::wstr(reg->table_name);
  const Text business = db_make_table_name(reg->database_name, owner, table);
  if (reg->object_flags & DB_REG_RASTER) {
    std::vector<DB_COLUMN_REGINFO> rows;
    if (int rc = db_registered_column_rows(inst, business, &rows)) return rc;
    // Both conditions must hold on the same column. A raster column without the block storage flag
    // does not stop the view.
    for (const DB_COLUMN_REGINFO& c : rows)
      if (c.vyr_type == kClientRaster && (c.object_flags & kRasterInBlockTables)) return QO_MVV_UNSUPPORTED_COLUMN;
  }
  // These names end up in DDL text, where they cannot be bound as parameters, so each is checked
  // before a generator sees it. The row id column and the view name are required here: an empty
  // one ends in QO_INVALID_NAME.
  for (const VYRWCHAR* part : {reg->owner, reg->table_name, reg->rowid_column, reg->imv_view_name})
    if (int rc = check_part(inst, part)) return rc;
  if (reg->database_name[0])
    if (int rc = check_part(inst, reg->database_name)) return rc;
  QO_LAYER* layer = nullptr;
  if (int rc = read_layer(inst, reg, &layer)) return rc;
  if (layer)
    if (int rc = check_part(inst, layer->spatial_column)) return rc;
  ColumnDefs adds;
  // The column list is that of the adds table, while the archive view further down takes the
  // business table's.
  if (int rc = adds.read(inst, db_make_adds_table_name(inst, reg->registration_id, reg->database_name, reg->owner), reg))
    return rc;
  for (const VYRWCHAR* c : adds.names)
    if (int rc = check_part(inst, c)) return rc;

  VYRWCHAR* text = nullptr;
  int rc = db_imv_view_make_sql(inst, reg, adds.names.data(), adds.count, 0, &text);
  if (rc != 0) return rc;
  // Commit kind 1 makes the view permanent at once. A later failure can no longer be rolled back,
  // which is why the trigger loop removes the view with an explicit drop.
  if ((rc = run_text(inst, text, 1)) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to create IMV view %U for table %U.%U",
                     reg->imv_view_name, reg->owner, reg->table_name);
    return rc;
  }
  static const char* const failures[3] = {"Unable to create IMV insert trigger for view %U for table %U.%U",
                                          "Unable to create IMV delete trigger for view %U for table %U.%U",
                                          "Unable to create IMV update trigger for view %U for table %U.%U"};
  // The kind also indexes the messages above: 0 insert, 1 delete, 2 update. Keep the two orders in
  // step.
  for (int32_t kind = 0; kind < 3; ++kind) {
    text = nullptr;
    rc = db_imv_trigger_make_sql(inst, reg, layer, adds.names.data(), adds.count, kind, 0, &text);
    if (rc != 0) {
      std::free(text);
      return rc;
    }
    if ((rc = run_text(inst, text, 1)) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, failures[kind], reg->imv_view_name, reg->owner,
                       reg->table_name);
      // A view without all its triggers would take edits it cannot version.
      const DB_XERR kept = inst->common.xerr;
      // The drop clears the instance's error record on entry, so the trigger's error is saved
      // before and put back after. SQL Server drops a view's triggers along with the view, so
      // those already made need no statement of their own.
      DB_registered_table_delete_imv_view(inst, reg);
      inst->common.xerr = kept;
      return rc;
    }
  }
  return 0;
}

int S_nv_archive_view_create(DB_INSTANCE* inst, DB_REGINFO* reg, const QO_LAYER* layer) {
  // The name is stored first because the generators get it through the registration. For a table
  // PARCELS it becomes PARCELS_EVW.
  vyr::core::wcopy(reg->imv_view_name, DB_REGINFO_TABLE_LEN, db_make_edit_view_name(vyr::core::wstr(reg->table_name)));
  // Each failure leaves through here, so the registration never keeps the name of a view that was
  // not made. Rolling back the statements already run is left to the caller.
  auto fail = [&](int rc) {
    reg->imv_view_name[0] = 0;
    return rc;
  };
  const Text owner = vyr::core::wstr(reg->owner), table = vyr::core::wstr(reg->table_name);
  ColumnDefs business;
  if (int rc = business.read(inst, db_make_table_name(reg->database_name, owner, table), reg)) return fail(rc);
  VYRWCHAR* text = nullptr;
  int rc = db_nv_archive_view_make_sql(inst, reg, business.names.data(), business.count, &text);
  if (rc != 0) return fail(rc);
  // Commit kind 0 holds the view, its triggers and the grants in one transaction. They become
  // permanent together at the commit below, or vanish together when the caller rolls back.
  if ((rc = run_text(inst, text, 0)) != 0) return fail(rc);
  for (int32_t kind : {0, 2, 1}) {
    text = nullptr;
    rc = db_nv_archive_trigger_make_sql(inst, reg, layer, business.names.data(), business.count, kind, &text);
    if (rc != 0) {
      std::free(text);
      return fail(rc);
    }
    if ((rc = run_text(inst, text, 0)) != 0) return fail(rc);
  }
  const Text view = vyr::core::wstr(reg->imv_view_name);
  // The grants are copied before the commit, so no other session meets the finished view without
  // them.
  if ((rc = db_table_copy_grants(inst, reg->owner, reg->table_name, {view}, false, 0)) != 0) return fail(rc);
  if ((rc = db_trans_commit_or_restart(inst)) != 0) return fail(rc);
  return 0;
}

int S_nv_archive_view_drop(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  // No view name in the registration means there is nothing to drop, which counts as success.
  if (!reg->imv_view_name[0]) return 0;
  for (const VYRWCHAR* part : {reg->owner, reg->imv_view_name})
    if (int rc = check_part(inst, part)) return rc;
  const int rc = db_execute_immediate(
      inst, u"DROP VIEW " + vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->imv_view_name), true, 1);
  // Either "does not exist" code means the wanted end state is already there.
  if (rc == 0 || rc == QO_VIEW_NOEXIST || rc == QO_TABLE_NOEXIST) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to drop NV archive view %U on table %U.%U",
                   reg->imv_view_name, reg->owner, reg->table_name);
  return rc;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_registered_table_create_imv_view(DB_INSTANCE* inst, DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  try {
    const bool versioned = reg->object_flags & DB_REG_MULTIVERSION;
    if (versioned && inst->azure) return QO_REDUCED_BUILD;
    inst->common.xerr = DB_XERR{};
    if (int rc = server_level_check(inst)) return rc;
    if (!in_current_database(inst, reg)) return QO_INVALID_DATABASE;
    const Text default_name = db_make_edit_view_name(vyr::core::wstr(reg->table_name));
    if (versioned) {
      // A view name the caller has set is kept, and the default fills in only for an empty one. On
      // failure the name is cleared in both cases.
      if (!reg->imv_view_name[0]) vyr::core::wcopy(reg->imv_view_name, DB_REGINFO_TABLE_LEN, default_name);
      if (int rc = S_create_imv_view_and_triggers(inst, reg)) {
        reg->imv_view_name[0] = 0;
        return rc;
      }
      // The registry row is written only once the view and its triggers exist, so it does not name
      // a view that failed to be made.
      rewrite_registry_row(inst, reg);
      const DB_INSTANCE_HOOKS& h = inst->common.hooks;
      // The hook is optional. When it is set, its result becomes the result of the whole call,
      // although the view is already committed.
      return h.copy_grants_hook ? h.copy_grants_hook(h.server_context, reg) : 0;
    }
    if (!(reg->object_flags & DB_REG_ARCHIVING)) return QO_TABLE_NOT_VERSIONED;
    // The default view name is derived from the table name and is joined into DROP VIEW below, so
    // owner and table name are checked first.
    for (const VYRWCHAR* part : {reg->owner, reg->table_name})
      if (int rc = check_part(inst, part)) return rc;
    const Text owner = vyr::core::wstr(reg->owner);
    int is_view = 0;
    // A missing object comes back as a non-zero code, so 0 here means that something of that name
    // exists, whatever its type.
    const int found = S_object_is_view(inst, default_name, owner, &is_view);
    if (found == 0 && !is_view) return QO_DBMS_OBJECT_EXISTS;
    if (found == 0) {
      // Only the engine's own archive view is replaced; a user's view of that name stays.
      bool ours = false;
      if (int rc = S_view_is_own_archive_view(inst, owner, default_name, reg->registration_id, &ours)) return rc;
      if (!ours) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "An object named %U already exists.Non versioned archive view for table %U - Not created.\n",
                         default_name.c_str(), reg->table_name);
        return QO_DBMS_OBJECT_EXISTS;
      }
      // Commit kind 0 keeps this drop in the same transaction as the new view, so the rollback
      // after a failed creation brings the old view back.
      if (int rc = db_execute_immediate(inst, u"DROP VIEW " + owner + u"." + default_name, true, 0)) {
        db_trans_commit_or_restart(inst);
        return rc;
      }
    }
    QO_LAYER* layer = nullptr;
    if (int rc = read_layer(inst, reg, &layer)) return rc;
    if (int rc = S_nv_archive_view_create(inst, reg, layer)) {
      db_trans_rollback_work(inst);
      return rc;
    }
    rewrite_registry_row(inst, reg);
    return 0;
  } catch (const std::bad_alloc&) {
    // Callers come in through a C interface, so the allocation failure is turned into a return
    // code and does not leave as an exception.
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_delete_imv_view(DB_INSTANCE* inst, DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  try {
    inst->common.xerr = DB_XERR{};
    if (int rc = server_level_check(inst)) return rc;
    if (!in_current_database(inst, reg)) return QO_INVALID_DATABASE;
    if (!(reg->object_flags & (DB_REG_MULTIVERSION | DB_REG_ARCHIVING))) return QO_TABLE_NOT_VERSIONED;
    // An empty view name is an error here, whereas S_nv_archive_view_drop treats it as nothing to
    // do.
    for (const VYRWCHAR* part : {reg->owner, reg->imv_view_name})
      if (int rc = check_part(inst, part)) return rc;
    const int rc = db_execute_immediate(
        inst, u"DROP VIEW " + vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->imv_view_name), true, 1);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to drop IMV view %U on table %U.%U",
                       reg->imv_view_name, reg->owner, reg->table_name);
      return rc;
    }
    DB_REGINFO stored{};
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    // The registration is read afresh and only its view name is blanked, so other fields the
    // caller may have changed in reg are not written to the registry. The caller's own reg keeps
    // the view name.
    const int read = h.registration_by_id_hook
                         ? h.registration_by_id_hook(h.server_context, reg->registration_id, &stored)
                         : db_shared_state_store().registration_get_by_id(inst, reg->registration_id, &stored);
    if (read == 0) {
      stored.imv_view_name[0] = 0;
      DB_sp_registry_def_update(inst, &stored);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
