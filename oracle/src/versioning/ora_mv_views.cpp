// A multiversioned table's view made: the view, then its three triggers
// (a trigger that fails drops the view again), the view's own Oracle Spatial metadata row
// for SDO_GEOMETRY layers, the registry row naming it, and the table's grants copied
// exactly (the triggers run with the owner's rights, so UPDATE grantees need nothing
// more). A registry write that fails is reported and leaves no view behind. The drop
// is the registry's (registry/ora_mv_view_drop.cpp).
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "catalog/ora_release.h"
#include "catalog/ora_table_grants.h"
#include "connection/ora_instance.h"
#include "layers/ora_sdo_dimensions.h"
#include "layers/ora_sdo_metadata.h"
#include "layers/ora_layer_accessors.h"
#include "layers/ora_layer_storage.h"
#include "shared_state/ora_sm_store.h"
#include "tables/ora_table_describe.h"
#include "versioning/ora_mv_view_texts.h"
#include "versioning/ora_nvv_view.h"
#include "versioning/ora_table_op_helpers.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/shared_state_stamps.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;


Text mvv_upper(Text t) {
  for (char16_t& c : t)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return t;
}

Text mvv_message(const char* what, const DB_REGINFO& r) {
  return vyr::core::widen(what) + u" " + r.imv_view_name + u" for table " + r.owner + u"." + r.table_name;
}

// A generated text run once; the text is freed whatever happened.
int mvv_run(DB_INSTANCE* inst, int rc, VYRWCHAR* text, const Text& what) {
  if (rc == 0) rc = S_execute_dmlsql(inst, text, kExecEndsTransaction, what.c_str());
  std::free(text);
  return rc;
}

// The registry's row rewritten, then the registry's change stamp set to the DBMS time.
int rewrite_registry(DB_INSTANCE* inst, const DB_REGINFO* r) {
  if (int rc = DB_sp_registry_def_update(inst, r)) return rc;
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  return db_shared_state_store().table_touch(inst, SM_STAMP_REGISTRY, &now);
}

// The view's metadata row: the table's, under the view's name, its first two
// dimensions marked as a view's.
int add_view_metadata(DB_INSTANCE* inst, const QO_LAYER* layer, const Text& view) {
  int32_t release = 0;
  if (int rc = db_get_dbms_release(inst, &release)) return rc;
  return db_sqltype_copy_layer_metadata(inst, layer, view.c_str(), kSdoImvMarker, release);
}

// A failure after the view exists: the view goes again, the failure's error is kept.
int undo_view(DB_INSTANCE* inst, DB_REGINFO* copy, int rc) {
  const DB_XERR kept = inst->common.xerr;
  DB_registered_table_delete_imv_view(inst, copy);
  inst->common.xerr = kept;
  return rc;
}

int create_imv_view(DB_INSTANCE* inst, DB_REGINFO* reg) {
  if (!(reg->object_flags & DB_REG_MULTIVERSION)) {
    if (!(reg->object_flags & DB_REG_ARCHIVING)) return QO_TABLE_NOT_VERSIONED;
    // A table archived in place: the archive code makes its history view and triggers
    // and records the view in the registration.
    const Text view = reg->imv_view_name[0] ? Text(reg->imv_view_name) : db_make_edit_view_name(reg->table_name);
    if (int rc = db_archive_create_nv_view(inst, *reg, view)) return rc;
    if (!vyr::core::wcopy_fit(reg->imv_view_name, DB_REGINFO_TABLE_LEN, view)) return QO_NAME_TOO_LONG;
    return 0;
  }
  // A table the triggers cannot serve is refused before anything is made.
  if (int rc = db_imv_check_columns(inst, reg)) return rc;
  QO_LAYER* layer = nullptr;
  if (int rc = db_registration_layer(inst, reg, &layer)) return rc;
  const Text adds = db_make_adds_table_name(reg->registration_id, reg->owner);
  std::vector<DB_COLUMN_DEF> defs;
  if (int rc = db_table_describe_columns(inst, adds.c_str(), reg, &defs)) return rc;
  std::vector<const VYRWCHAR*> columns;
  try {
    for (const DB_COLUMN_DEF& d : defs) columns.push_back(d.name);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
  DB_REGINFO copy = *reg;
  Text view = copy.imv_view_name[0] ? Text(copy.imv_view_name) : db_make_edit_view_name(copy.table_name);
  view = mvv_upper(view);
  if (db_ddl_name_check(view) != 0) return QO_INVALID_NAME;
  if (!vyr::core::wcopy_fit(copy.imv_view_name, DB_REGINFO_TABLE_LEN, view)) return QO_NAME_TOO_LONG;
  VYRWCHAR* text = nullptr;
  int rc = db_imv_view_generate_sql(inst, &copy, columns.data(), int32_t(columns.size()), 0, &text);
  if ((rc = mvv_run(inst, rc, text, mvv_message("Unable to create IMV view", copy))) != 0) return rc;
  const char* what[] = {"Unable to create IMV insert trigger for view", "Unable to create IMV delete trigger for view",
                        "Unable to create IMV update trigger for view"};
  for (int32_t kind = kImvInsertTrigger; kind <= kImvUpdateTrigger; ++kind) {
    text = nullptr;
    rc = db_imv_trigger_generate_sql(inst, &copy, layer, columns.data(), int32_t(columns.size()), kind, 0, &text);
    if ((rc = mvv_run(inst, rc, text, mvv_message(what[kind], copy))) != 0) return undo_view(inst, &copy, rc);
  }
  if (layer && (layer->eflags & kStorageSdoGeometry))
    if ((rc = add_view_metadata(inst, layer, view)) != 0) return undo_view(inst, &copy, rc);
  if ((rc = rewrite_registry(inst, &copy)) != 0) {
    // The registry must name the view the table has, or none.
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to record IMV view %U of table %U.%U (%d).\n",
                     copy.imv_view_name, copy.owner, copy.table_name, rc);
    return undo_view(inst, &copy, rc);
  }
  vyr::core::wcopy(reg->imv_view_name, DB_REGINFO_TABLE_LEN, copy.imv_view_name);
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (h.copy_grants_hook) return h.copy_grants_hook(h.server_context, &copy);
  return db_table_copy_grants(inst, copy.table_name, Text(copy.owner) + u"." + view, false);
}

}  // namespace

}  // namespace vyr::ora

extern "C" {

int DB_registered_table_create_imv_view(DB_INSTANCE* inst, DB_REGINFO* registration) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  try {
    return vyr::ora::create_imv_view(inst, registration);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
