// Layer removal and truncation. Every change runs in the connection's transaction; the
// layer's update lock is held from the first destructive step to the end and released
// on every path by its guard.
#include <cstring>

#include <vyr/core/errlog.h>
#include <vyr/sm_locks.h>
#include <vyr/sm_registration.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>

#include "layer/svr_layers.h"
#include "registry/svr_registry.h"

namespace {

constexpr int32_t kDeleteStgeom = 0x4000000, kDeleteGeometryType = 0x8000000;
constexpr int32_t kTypedStorage = kDeleteStgeom | kDeleteGeometryType | LAYER_STORAGE_SECOND_TYPE;

bool is_view(const DB_REGINFO& r) { return (r.object_flags & DB_REG_VIEW) != 0; }
bool is_versioned(const DB_REGINFO& r) { return (r.object_flags & DB_REG_MULTIVERSION) != 0; }

int32_t layer_delete_fail(SVR_HANDLE* h, int32_t rc) {
  last_xerr_from_instance(h);
  return rc;
}

// Deleting another user's layer, or truncating it, is for its owner or the administrator.
int32_t owner_check(SVR_HANDLE* h, const QO_LAYER& l) {
  if (l.layer_id == 0 || MUB_wstrcasecmp(l.owner, h->user_name) == 0) return 0;
  return owner_or_admin_check(h, l.owner);
}

void fids_restart(SVR_HANDLE* h, const QO_LAYER& l) {
  layer_fid_reset(h, l.layer_id);
  SM_layer_set_fid_start(h->sm_handle, l.layer_id, fid_start_from_minimum(&l));
}

int32_t truncate_core(SVR_HANDLE* h, const VYRWCHAR* table, const QO_LAYER& l, const DB_REGINFO& reg) {
  if (is_view(reg)) return QO_EDITS_REFUSED;
  DB_REGINFO r = reg;
  int32_t rc = (l.eflags & LAYER_STORAGE_BINARY) ? DB_layer_truncate(h->instance, l.layer_id, &r)
                                                 : DB_layer_null_spatial_column(h->instance, &l, &r, nullptr);
  if (rc != 0) return layer_delete_fail(h, rc);
  if ((rc = registration_tables_truncate(h->reg_cache, table)) != 0) return rc;
  fids_restart(h, l);
  return 0;
}

// Puts back what the removal took off the business table before its storage failed.
void business_table_restore(SVR_HANDLE* h, int32_t layer_id, const DB_REGINFO& reg) {
  QO_LAYER* again = nullptr;
  if (layer_get_by_id(h, layer_id, &again) != 0) return;
  if (!is_versioned(reg) && !(again->eflags & (kDeleteGeometryType | kDeleteStgeom))) DB_layer_create_user_trigger(h->instance, again);
  DB_layer_enable_attr_indices(h->instance, again);
  if (is_versioned(reg)) DB_layer_enable_adds_indices(h->instance, again, reg.registration_id);
}

// Spatial column, attribute and adds indexes of the business table; missing objects and
// missing privileges on them are warnings.
int32_t business_table_clear(SVR_HANDLE* h, const QO_LAYER& l, const DB_REGINFO& reg) {
  int32_t rc = DB_layer_null_spatial_column(h->instance, &l, &reg, nullptr);
  if (rc == QO_NO_PERMISSIONS) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                     "Warning::User %U does not have UPDATE permissions on the business table for layer %d.\n",
                     h->user_name, l.layer_id);
  } else if (rc == QO_TABLE_NOEXIST) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                     "Warning::The business table for layer %d does not exist, or is not visible to user %U.\n",
                     l.layer_id, h->user_name);
  } else if (rc != 0) {
    last_xerr_from_instance(h);
    if (!is_versioned(reg)) DB_layer_create_user_trigger(h->instance, &l);
    return rc;
  }
  rc = DB_layer_disable_attr_indices(h->instance, l.layer_id);
  if (rc == QO_NO_PERMISSIONS) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                     "Warning::User %U does not have DROP INDEX permissions on the business table for layer %d.\n",
                     h->user_name, l.layer_id);
  } else if (rc == QO_INDEX_NOEXIST) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                     "Warning::The index on the business table for layer %d does not exist, or is not visible to "
                     "user %U.\n",
                     l.layer_id, h->user_name);
  } else if (rc != 0) {
    last_xerr_from_instance(h);
    if (!is_versioned(reg) && !(l.eflags & (kDeleteGeometryType | kDeleteStgeom))) DB_layer_create_user_trigger(h->instance, &l);
    return rc;
  }
  if (!is_versioned(reg)) return 0;
  rc = DB_layer_disable_adds_indices(h->instance, l.layer_id, reg.registration_id);
  if (rc == QO_NO_PERMISSIONS) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                     "Warning::User %U does not have DROP INDEX permissions on the adds table for layer %d.\n",
                     h->user_name, l.layer_id);
  } else if (rc == QO_INDEX_NOEXIST) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                     "Warning::The index on the adds table for layer %d does not exist, or is not visible to user "
                     "%U.\n",
                     l.layer_id, h->user_name);
  } else if (rc != 0) {
    DB_layer_enable_attr_indices(h->instance, &l);
    return layer_delete_fail(h, rc);
  }
  return 0;
}

// Views of a layer over a view, or the storage tables of any other; the warnings of
// missing objects. A storage failure puts the business table back.
int32_t storage_drop(SVR_HANDLE* h, const QO_LAYER& l, const DB_REGINFO& reg, bool over_view) {
  if (over_view) {
    int32_t rc = DB_layer_drop_views(h->instance, l.layer_id);
    if (rc == QO_NO_PERMISSIONS) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Warning::User %U did not have permissions drop some views for layer %d.\n",
                       h->user_name, l.layer_id);
    } else if (rc == QO_VIEW_NOEXIST || rc == QO_LAYER_NOEXIST) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                       "Warning::Some views for layer %d do not exist, or are not visible to user %U.\n", l.layer_id,
                       h->user_name);
    } else if (rc != 0) {
      return layer_delete_fail(h, rc);
    }
    return 0;
  }
  int32_t rc = DB_layer_drop_tables(h->instance, l.layer_id);
  if (rc == QO_NO_PERMISSIONS) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Warning::User %U did not have permissions drop some tables for layer %d.\n",
                     h->user_name, l.layer_id);
  } else if (rc == QO_TABLE_NOEXIST || rc == QO_LAYER_NOEXIST) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                     "Warning::Some tables for layer %d do not exist, or are not visible to user %U.\n", l.layer_id,
                     h->user_name);
  } else if (rc != 0) {
    DB_XERR kept;
    last_xerr_from_instance(h);
    kept = h->last_xerr;
    business_table_restore(h, l.layer_id, reg);
    h->last_xerr = kept;
    return rc;
  }
  return 0;
}

int32_t delete_core(SVR_HANDLE* h, const VYRWCHAR* table, const QO_LAYER& l, const DB_REGINFO& reg) {
  const bool view = is_view(reg);
  int32_t rc = 0;
  if (!is_versioned(reg) && !view && !(l.eflags & kTypedStorage)) {
    if ((rc = DB_layer_drop_user_trigger(h->instance, l.layer_id)) != 0) {
      if (rc == QO_NO_PERMISSIONS)
        MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Check that table permisions (ALTER TABLE) have been granted to %U.\n",
                         h->user_name);
      else
        rc = QO_DB_IO_ERROR;
      last_xerr_from_instance(h);
      return rc;
    }
  }
  if (l.layer_id != 0 && !view && !(l.eflags & (kTypedStorage | LAYER_STORAGE_DBMS_TYPES))) {
    if ((rc = business_table_clear(h, l, reg)) != 0) return rc;
  }
  if ((rc = storage_drop(h, l, reg, view)) != 0) return rc;
  if ((l.eflags & kDeleteGeometryType) && (rc = DB_layer_delete_sqltype_metadata(h->instance, &l)) != 0)
    return layer_delete_fail(h, rc);

  SM_layer_clear_fids(h->sm_handle, l.layer_id);
  // The id goes back to the pool only once its definition is gone.
  if ((rc = layer_def_delete(h, l.layer_id)) != 0) return rc;
  layer_id_return(h, l.layer_id);

  rc = layer_registration_clear(h->reg_cache, &l);
  if (rc == 0 && !view) rc = view_layers_drop(h, l.layer_id, 1);
  if (rc == 0 && reg.registration_id > 0) registered_column_metadata_update(h->reg_cache, table, nullptr);
  return rc;
}

}  // namespace

int32_t layer_delete_core(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t mode,
                          const DB_REGINFO* registration) {
  QO_LAYER* cached = nullptr;
  int32_t rc = layer_get_by_name(h, table, column, &cached);
  if (rc != 0) {
    if (rc == QO_NO_PERMISSIONS)
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                       "Check that table permisions (SELECT/UPDATE/INSERT/DELETE) have been granted to %U.\n",
                       h->user_name);
    return rc;
  }
  // The cache's record may be refreshed by the calls below: work on a copy.
  const QO_LAYER l = *cached;
  if ((rc = stream_layer_in_use(h, l.layer_id)) != 0) {
    h->last_xerr.code = rc;
    return rc;
  }
  if ((rc = owner_check(h, l)) != 0) return rc;
  LayerUpdateLock lock(h);
  if ((rc = lock.take(l.layer_id)) != 0) return rc;
  return mode == 0 ? truncate_core(h, table, l, *registration) : delete_core(h, table, l, *registration);
}

int32_t layer_delete(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t mode) {
  if (h->read_only) return h->read_only_code;
  DB_REGINFO reg;
  std::memset(&reg, 0, sizeof reg);
  int32_t rc = registration_get_by_name(h->reg_cache, table, &reg);
  if (rc == QO_TABLE_NOREGISTERED) {
    std::memset(&reg, 0, sizeof reg);
  } else if (rc != 0) {
    h->last_xerr.code = rc;
    return rc;
  }
  if (id_list_required(h, &reg, 0x200)) return QO_EDIT_NEEDS_ID_LIST;
  LayerTransaction trans(h);
  if ((rc = trans.start()) != 0) return rc;
  if ((rc = layer_delete_core(h, table, column, mode, &reg)) != 0) return rc;
  if ((reg.object_flags & DB_REG_ARCHIVING) && is_versioned(reg)) {
    // The history table's layer goes in the same transaction. A history table made
    // without one (or whose layer went already) has nothing to remove.
    DB_REGINFO history{};
    if ((rc = archive_history_registration_get(h, &reg, &history)) != 0) return rc;
    VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
    if ((rc = DB_table_make_name(history.database_name, history.owner, history.table_name, full)) != 0) return rc;
    rc = layer_delete_core(h, full, column, mode, &history);
    if (rc != 0 && rc != QO_LAYER_NOEXIST) return rc;
  }
  return trans.commit();
}

int32_t layer_remove_for_table(SVR_HANDLE* h, const QO_LAYER* layer, int32_t mode) {
  const QO_LAYER l = *layer;
  int32_t rc = owner_check(h, l);
  if (rc != 0) return rc;
  LayerTransaction trans(h);
  if ((rc = trans.start()) != 0) return rc;
  if ((rc = stream_layer_in_use(h, l.layer_id)) != 0) {
    h->last_xerr.code = rc;
    return rc;
  }
  LayerUpdateLock lock(h);
  if ((rc = lock.take(l.layer_id)) != 0) return rc;
  const bool over_view = (l.eflags & LAYER_OVER_VIEW) != 0;
  DB_REGINFO reg;
  std::memset(&reg, 0, sizeof reg);
  if (mode == 1) {
    if ((rc = storage_drop(h, l, reg, over_view)) != 0) return rc;
    SM_layer_clear_fids(h->sm_handle, l.layer_id);
    if ((rc = layer_def_delete(h, l.layer_id)) != 0) return rc;
    layer_id_return(h, l.layer_id);
    if (!over_view && (rc = view_layers_drop(h, l.layer_id, 0)) != 0) return rc;
    return trans.commit();
  }
  if (over_view) return QO_EDITS_REFUSED;
  VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
  layer_qualified_name(&l, full);
  rc = registration_get_by_name(h->reg_cache, full, &reg);
  if (rc == QO_TABLE_NOREGISTERED) {
    std::memset(&reg, 0, sizeof reg);
  } else if (rc != 0) {
    h->last_xerr.code = rc;
    return rc;
  }
  rc = DB_layer_truncate(h->instance, l.layer_id, &reg);
  if (rc != 0) last_xerr_from_instance(h);
  fids_restart(h, l);
  if (rc != 0) return rc;
  return trans.commit();
}
