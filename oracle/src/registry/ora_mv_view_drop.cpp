// A multiversioned table's view dropped (its triggers go with it) and the registry row
// cleared of its name; a view already gone counts as dropped once the row is cleared.
#include <string>

#include "catalog/ora_ddl_names.h"
#include "connection/ora_instance.h"
#include "layers/ora_layer_accessors.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_sdo_metadata.h"
#include "shared_state/ora_sm_store.h"
#include "registry/ora_nv_view_drop.h"
#include "statement/ora_catalog_describe.h"
#include "statement/ora_vya.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

constexpr int32_t kDropRegMultiversioned = 0x8;
constexpr int32_t kDropRegArchiving = 0x40000;

// DROP VIEW: 0, -37 when the view is gone, -25 without the right, else -51 logged.
int drop_view(DB_INSTANCE* inst, const DB_REGINFO* r, const Text& view) {
  const Text sql = u"DROP VIEW " + Text(r->owner) + u"." + view;
  const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  if (ora == 0) return 0;
  if (ora == 942) return QO_TABLE_NOEXIST;
  if (ora == 1031) return QO_NO_PERMISSIONS;
  if (ora < 0) return ora;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to drop IMV view %U on table %U.%U (%d).\n", view.c_str(),
                   r->owner, r->table_name, int(ora));
  return QO_DB_IO_ERROR;
}

int delete_imv_view(DB_INSTANCE* inst, DB_REGINFO* reg) {
  if (!(reg->object_flags & kDropRegMultiversioned)) {
    if (!(reg->object_flags & kDropRegArchiving)) return QO_TABLE_NOT_VERSIONED;
    // A table archived in place: its history view goes with its triggers when the name
    // the registration holds is a view (or a synonym that cannot be described).
    const Text view = reg->imv_view_name;
    if (view.empty() || db_ddl_name_check(view) != 0 || db_ddl_name_check(reg->owner) != 0) return QO_VIEW_NOEXIST;
    int32_t is_view = 0;
    uint32_t id = 0;
    const int32_t found = db_table_object_exists(inst, reg->owner, view.c_str(), &is_view, &id);
    if ((found == 0 && is_view) || found == 24372) return db_archive_drop_nv_view(inst, *reg, view);
    vyr_xerr_clear(&inst->common.xerr);
    return QO_VIEW_NOEXIST;
  }
  const Text view = reg->imv_view_name;
  if (view.empty() || db_ddl_name_check(view) != 0 || db_ddl_name_check(reg->owner) != 0) return QO_INVALID_NAME;
  QO_LAYER* layer = nullptr;
  if (int rc = db_registration_layer(inst, reg, &layer)) return rc;
  if (layer && (layer->eflags & kStorageSdoGeometry))
    db_sqltype_delete_sdo_geom_metadata(inst, view.c_str(), layer->spatial_column, inst->dbms_release);
  const int dropped = drop_view(inst, reg, view);
  if (dropped != 0 && dropped != QO_TABLE_NOEXIST) return dropped;
  DB_REGINFO row{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  const int read = h.registration_by_id_hook ? h.registration_by_id_hook(h.server_context, reg->registration_id, &row)
                                             : db_shared_state_store().registration_get_by_id(inst, reg->registration_id, &row);
  if (read != 0) return dropped;
  row.imv_view_name[0] = 0;
  if (DB_sp_registry_def_update(inst, &row) != 0) return dropped;
  // The caller's record keeps the name: a rebuild drops the view and makes it again from
  // the same record, under the name it had.
  return 0;
}

}  // namespace

}  // namespace vyr::ora

extern "C" int DB_registered_table_delete_imv_view(DB_INSTANCE* inst, DB_REGINFO* registration) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  try {
    return vyr::ora::delete_imv_view(inst, registration);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}
