// A view layer's storage: views of its base layer's feature and grid tables under its
// own names, with the grants of the view it is on. A failure leaves no view behind.
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_table_grants.h"
#include "layers/ora_layer_indexes.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_stgeom_extent.h"
#include "statement/ora_vya.h"
#include "stream/ora_query_cursors.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/layer_views_drop.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

// A binary layer's views of its feature and grid tables; the layer's cursors go with
// them.
int layer_views(DB_INSTANCE*, const QO_LAYER& layer, std::vector<Text>* names) {
  const int32_t kind = db_storage_kind_of(layer.eflags);
  if (kind == 0) return QO_UNSUPPORTED_STORAGE;
  // Layer 12 gives F12 and S12, the names S_create_layer_views builds; the two must stay in step
  // or a drop misses its views. Another known storage kind returns 0 and leaves the list as it
  // came.
  if (kind & kStorageBinaryKinds)
    *names = {u"F" + vyr::common::db_decimal(layer.layer_id), u"S" + vyr::common::db_decimal(layer.layer_id)};
  return 0;
}

constexpr vyr::common::LayerViewsDropPolicy kViewsDrop{
    [](DB_INSTANCE* inst, int32_t layer_id, QO_LAYER** layer) { return DB_layer_get_info(inst, nullptr, layer_id, layer); },
    layer_views, DB_view_drop, db_cache_release_layer_cursors};

// Used to undo a half-made pair: the error record is saved and put back, so the caller still sees
// the failure that began the undoing and not one from the drop, whose result is ignored.
void drop_quietly(DB_INSTANCE* inst, const Text& view) {
  const DB_XERR kept = inst->common.xerr;
  DB_view_drop(inst, view.c_str());
  inst->common.xerr = kept;
}

// Both names go into the statement's text as they stand, so the caller checks them first. The
// Oracle code reaches the log alone; the caller gets QO_DB_IO_ERROR for every failure.
int create_view(DB_INSTANCE* inst, const Text& view, const Text& base) {
  const int ora = db_execute_immediate(inst, (u"create view " + view + u" as select * from " + base).c_str(), 0,
                                       kExecEndsTransaction);
  if (ora == 0) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_create_layer_view(%s) Error(%d).\n",
                   vyr::core::narrow(view).c_str(), ora);
  return QO_DB_IO_ERROR;
}

int copy_grants(DB_INSTANCE* inst, const VYRWCHAR* source, const Text& view) {
  const int rc = db_table_copy_grants(inst, source, view, true);
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_create_layer_views, Error (%d), unable to duplicate %s's grants\n",
                     rc, vyr::core::narrow(source).c_str());
  return rc;
}

// Oracle commits each DDL statement by itself, so a rollback could not remove a view already made.
// Every later failure therefore drops by name what exists so far, the S view before the F view.
int S_create_layer_views(DB_INSTANCE* inst, int32_t view_layer_id, const VYRWCHAR* grant_source, int32_t base_layer_id) {
  QO_LAYER* base = nullptr;
  if (int rc = DB_layer_get_info(inst, nullptr, base_layer_id, &base)) return rc;
  const Text f = u"F" + vyr::common::db_decimal(view_layer_id), s = u"S" + vyr::common::db_decimal(view_layer_id);
  const Text fb = db_layer_feature_table(inst, *base), sb = db_layer_spix_table(inst, *base);
  // All four names are checked before the first create, so a bad one returns with nothing to undo.
  for (const Text& n : {f, s, fb, sb})
    if (int rc = db_ddl_name_check(n)) return rc;
  if (int rc = create_view(inst, f, fb)) return rc;
  if (int rc = copy_grants(inst, grant_source, f)) {
    drop_quietly(inst, f);
    return rc;
  }
  if (int rc = create_view(inst, s, sb)) {
    drop_quietly(inst, f);
    return rc;
  }
  if (int rc = copy_grants(inst, grant_source, s)) {
    drop_quietly(inst, s);
    drop_quietly(inst, f);
    return rc;
  }
  return 0;
}

}  // namespace
}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_layer_create_views(DB_INSTANCE* inst, int32_t view_layer_id, const VYRWCHAR* grant_source, int32_t eflags,
                          int32_t base_layer_id) {
  if (!inst || !grant_source) return QO_INVALID_POINTER;
  try {
    // Of the three ways, only the last creates views. The SDO bit is tested first and wins if both
    // bits are set.
    if (eflags & kStorageSdoGeometry) return 0;
    if (eflags & kStorageStGeometry) {
      // No storage of its own: the view layer's extent is read from its values.
      QO_LAYER* cached = nullptr;
      if (int rc = DB_layer_get_info(inst, nullptr, view_layer_id, &cached)) return rc;
      // The copy is shallow: the extents are written to a local record, but pointers in it, such
      // as coordref, still lead to the cached layer's data.
      QO_LAYER view = *cached;
      return db_stgeom_get_extents(inst, &view);
    }
    vyr_xerr_clear(&inst->common.xerr);
    return S_create_layer_views(inst, view_layer_id, grant_source, base_layer_id);
  } catch (const std::bad_alloc&) {
    // Building the names can throw, and an exception must not leave a function with C linkage.
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_drop_views(DB_INSTANCE* inst, int32_t layer_id) {
  return vyr::common::db_layer_drop_views(inst, layer_id, kViewsDrop);
}

}  // extern "C"
