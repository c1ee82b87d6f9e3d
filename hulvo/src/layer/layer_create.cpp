// Layer creation: a table's spatial column becomes a layer. To the client it is one
// operation: every failure after the first catalogue write undoes what was made.
#include <cstdlib>
#include <cstring>

#include <vyr/core/errlog.h>
#include <vyr/sm_locks.h>
#include <vyr/sm_registration.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/shape/layer.h>

#include "layer/svr_layers.h"
#include "registry/svr_registry.h"

namespace {

constexpr int32_t kUnmappedType = 99;  // a DBMS type with no engine type
constexpr int32_t kStgeom = 0x4000000, kGeometryType = 0x8000000;
// Registration flag the typed-storage alteration sets.
constexpr int32_t kRegTypedStorage = 0x20000;

bool storage_dbms_index(const DB_SERVER_FACTS& f, int32_t eflags) {
  return f.layer_dbms_index_kind != 0 && (f.layer_dbms_index_storage == 0 || (eflags & f.layer_dbms_index_storage));
}

bool is_stgeom(int32_t eflags) { return (eflags & kStgeom) && !(eflags & kGeometryType); }

void range_settle(double* lo, double* hi) {
  if (*lo > *hi) *lo = LAYER_EMPTY_MIN, *hi = LAYER_EMPTY_MAX;
}

bool ref_high(const KxCoordRef* r) { return (r->object_flags & KX_CR_PRECISION_64) != 0; }

void ref_precision_set(KxCoordRef* r, bool high) {
  r->object_flags &= ~(KX_CR_PRECISION_64 | KX_CR_PRECISION_32);
  r->object_flags |= high ? KX_CR_PRECISION_64 : KX_CR_PRECISION_32;
  KxCoordRefSetPrecision(r, high ? 64 : 32);
}

// The layer and its coordinate reference agree on precision; a layer that asks for the
// server's default takes it for both.
int32_t precision_settle(SVR_HANDLE* h, QO_LAYER* l, const DB_SERVER_FACTS& f) {
  if (l->layer_mask & LAYER_MASK_DEFAULT_PRECISION) {
    const bool high_default = h->default_precision == 64;
    l->layer_mask &= ~LAYER_MASK_DEFAULT_PRECISION;
    if (high_default) l->eflags |= LAYER_HIGH_PRECISION;
    else l->eflags &= ~LAYER_HIGH_PRECISION;
    ref_precision_set(l->coordref, high_default);
  }
  const bool layer_high = (l->eflags & LAYER_HIGH_PRECISION) != 0;
  // A reference that holds no value is settled by the back-end from the layer's flags.
  if (l->coordref->state_flags & KX_CR_STATE_EMPTY) return 0;
  if (layer_high != ref_high(l->coordref)) return QO_PRECISION_MISMATCH;
  if (layer_high) return 0;
  bool forced = ((f.layer_high_precision_forced & DB_LAYER_HIGH_STGEOM) && is_stgeom(l->eflags)) ||
                ((f.layer_high_precision_forced & DB_LAYER_HIGH_DBMS_TYPES) && (l->eflags & LAYER_STORAGE_DBMS_TYPES));
  if (forced) {
    l->eflags |= LAYER_HIGH_PRECISION;
    ref_precision_set(l->coordref, true);
  }
  return 0;
}

void xerr_keep(SVR_HANDLE* h, DB_XERR* kept) {
  last_xerr_from_instance(h);
  *kept = h->last_xerr;
}

// Removes what the storage step made before its commit: grants, storage, definition;
// the id goes back only when the definition is gone.
void storage_undo(SVR_HANDLE* h, const QO_LAYER* l, bool drop_tables, bool revoke, const DB_XERR& kept) {
  if (revoke) DB_layer_grant_vyr_privileges(h->instance, l, 0);
  if (drop_tables) DB_layer_drop_tables(h->instance, l->layer_id);
  if (!(l->eflags & LAYER_EXISTING_STORAGE) && layer_def_delete(h, l->layer_id) == 0) layer_id_return(h, l->layer_id);
  if (!h->user_trans_open) DB_trans_updt_rollback(h->instance);
  h->last_xerr = kept;
}

// The layer exists and was committed: a later failure removes it again and answers
// the failure with its extended error.
int32_t created_undo(SVR_HANDLE* h, const QO_LAYER* l, int32_t rc) {
  DB_XERR kept = h->last_xerr;
  VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
  layer_qualified_name(l, full);
  int32_t undo = layer_delete(h, full, l->spatial_column, 1);
  if (undo != 0)
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "layer_create: undo of layer %d failed (%d).\n", l->layer_id, undo);
  h->last_xerr = kept;
  h->last_xerr.code = rc;
  return rc;
}

int32_t registration_flag_add(SVR_HANDLE* h, DB_REGINFO* r, int32_t flag) {
  if (r->object_flags & flag) return 0;
  r->object_flags |= flag;
  return registration_alter(h->reg_cache, r);
}

}  // namespace

int32_t layer_create_storage(SVR_HANDLE* h, QO_LAYER* layer, int32_t size_a, int32_t size_b, int32_t versioned) {
  (void)size_a;
  (void)size_b;  // the storage code of this interface sizes its tables itself
  const DB_SERVER_FACTS f = server_facts();
  VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
  layer_qualified_name(layer, full);

  int16_t ncols = 0;
  DB_COLUMN_DEF* cols = nullptr;
  int32_t rc = DB_table_describe(h->instance, full, nullptr, &ncols, &cols);
  if (rc != 0) {
    std::free(cols);
    last_xerr_from_instance(h);
    return rc;
  }
  bool unmapped = false;
  for (int16_t i = 0; i < ncols; ++i) unmapped = unmapped || cols[i].type == kUnmappedType;
  std::free(cols);
  if (unmapped) return QO_INVALID_DATA_TYPE;

  int32_t id = layer_id_new(h);
  if (id < 0) return id;
  if (id == 0) return QO_LAYER_ID_ZERO;
  layer->layer_id = id;
  layer->base_layer_id = 0;

  const bool existing = (layer->eflags & LAYER_EXISTING_STORAGE) != 0;
  if (!existing && (rc = layer_def_insert(h, layer)) != 0) {
    if (rc == QO_NO_PERMISSIONS)
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                       "Check that table permisions (SELECT/UPDATE/INSERT/DELETE)\nhave been granted to %U.\n",
                       h->user_name);
    DB_XERR kept = h->last_xerr;
    layer_id_return(h, id);
    if (!h->user_trans_open) DB_trans_updt_rollback(h->instance);
    h->last_xerr = kept;
    return rc;
  }

  DB_XERR kept;
  if ((rc = DB_layer_grant_vyr_privileges(h->instance, layer, 1)) != 0) {
    if (rc == QO_TABLE_NOEXIST) kept = h->last_xerr;
    else xerr_keep(h, &kept);
    storage_undo(h, layer, false, false, kept);
    return rc;
  }
  if ((rc = DB_layer_create_tables(h->instance, layer->layer_id, layer->table_name, layer->eflags)) != 0) {
    xerr_keep(h, &kept);
    storage_undo(h, layer, true, false, kept);
    return rc;
  }

  DB_REGINFO reg;
  std::memset(&reg, 0, sizeof reg);
  if (!f.layer_registration_touched) {
    rc = registration_get_by_name(h->reg_cache, full, &reg);
    if (rc == 0 && (layer->eflags & f.layer_registration_reread_storage)) {
      // The storage wrote the registry row itself: the cached record is the one before.
      rc = registration_touch(h->reg_cache, reg.registration_id);
      if (rc == 0) rc = registration_get_by_name(h->reg_cache, full, &reg);
    }
    if (rc == QO_TABLE_NOREGISTERED && !versioned) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "layer_create: table is not registered. \n");
      std::memset(&reg, 0, sizeof reg);
    } else if (rc != 0) {
      kept = DB_XERR{};
      kept.code = rc;
      storage_undo(h, layer, true, true, kept);
      return rc;
    }
  }

  const bool binary = (layer->eflags & LAYER_STORAGE_BINARY) != 0;
  if ((f.layer_user_table_alter & DB_LAYER_ALTER_BEFORE_COMMIT) ||
      ((f.layer_user_table_alter & DB_LAYER_ALTER_BINARY_ONLY) && binary)) {
    if ((rc = DB_layer_alter_user_table(h->instance, layer, &reg)) != 0) {
      if (rc == QO_NO_PERMISSIONS)
        MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Check that table permisions (ALTER TABLE) have been granted to %U.\n",
                         h->user_name);
      xerr_keep(h, &kept);
      storage_undo(h, layer, true, true, kept);
      return rc;
    }
    // The alteration may have written the registry row itself (the row-id column it
    // set up): the cached one is the row before.
    if (f.layer_registration_touched && reg.registration_id >= 1)
      SM_shared_registration_touch(h->sm_handle, reg.registration_id);
  }

  if (!h->user_trans_open && (rc = DB_trans_updt_commit(h->instance)) != 0) {
    xerr_keep(h, &kept);
    storage_undo(h, layer, true, true, kept);
    return rc;
  }

  if (existing) {
    int32_t reg_id = registration_id_new(h);
    if (reg_id < 0) return created_undo(h, layer, reg_id);
    if (reg_id == 0) return created_undo(h, layer, QO_REGISTRATION_ID_ZERO);
    DB_REGINFO copy = reg;
    copy.registration_id = reg_id;
    if ((rc = DB_layer_register_spatial_table(h->instance, layer, &copy)) != 0) {
      last_xerr_from_instance(h);
      registration_id_return(h, reg_id);
      return created_undo(h, layer, rc);
    }
    registered_column_metadata_update(h->reg_cache, full, nullptr);
    return SM_shared_registration_set(h->sm_handle, reg_id, &copy);
  }

  // A registration that is not written is a failure, not a log line.
  if ((rc = layer_registration_set(h->reg_cache, layer)) != 0) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Error %d occured when attempting to register layer %U.%U/%U.\n", rc,
                     layer->owner, layer->table_name, layer->spatial_column);
    return created_undo(h, layer, rc);
  }

  const bool typed = (layer->eflags & (kStgeom | kGeometryType | LAYER_STORAGE_SECOND_TYPE)) != 0;
  if (typed && (f.layer_user_table_alter & DB_LAYER_ALTER_AFTER_REGISTER)) {
    // The alteration may run on a second session: the reads since the commit must not
    // hold the table.
    if (!h->user_trans_open && (rc = DB_trans_updt_commit(h->instance)) != 0) {
      last_xerr_from_instance(h);
      return created_undo(h, layer, rc);
    }
    // The alteration works on the layer's registration and reports into it.
    DB_REGINFO reported;
    if ((rc = registration_get_by_name(h->reg_cache, full, &reported)) != 0) return created_undo(h, layer, rc);
    if ((rc = DB_layer_alter_user_table(h->instance, layer, &reported)) != 0) {
      if (rc == QO_NO_PERMISSIONS)
        MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Check that table permisions (ALTER TABLE) have been granted to %U.\n",
                         h->user_name);
      last_xerr_from_instance(h);
      return created_undo(h, layer, rc);
    }
    // The alteration may have written the registry row itself (the row-id column it set
    // up): touched, the read below is that row and not the one cached before.
    if ((rc = registration_touch(h->reg_cache, reported.registration_id)) != 0) return created_undo(h, layer, rc);
    DB_REGINFO now;
    if ((rc = registration_get_by_name(h->reg_cache, full, &now)) != 0) return created_undo(h, layer, rc);
    if (!(now.object_flags & DB_REG_ROWID_COLUMN) && reported.rowid_column[0]) {
      svr_wcopy(now.rowid_column, reported.rowid_column, DB_REGINFO_NAME_LEN);
      now.object_flags |= DB_REG_ROWID_COLUMN | (reported.object_flags & DB_REG_ROWID_MANAGED);
      if ((rc = registration_alter(h->reg_cache, &now)) != 0) return created_undo(h, layer, rc);
    }
    if ((rc = registration_flag_add(h, &now, kRegTypedStorage)) != 0) return created_undo(h, layer, rc);
    if ((reported.object_flags & DB_REG_VIEW) && (rc = registration_flag_add(h, &now, DB_REG_VIEW)) != 0)
      return created_undo(h, layer, rc);
  }
  rc = registered_column_metadata_update(h->reg_cache, full, nullptr);
  return rc == 0 ? 0 : created_undo(h, layer, rc);
}

int32_t layer_create_for_history(SVR_HANDLE* h, const DB_REGINFO* business, const QO_LAYER* layer) {
  DB_REGINFO history{};
  int32_t rc = archive_history_registration_get(h, business, &history);
  if (rc != 0) return rc;
  // The business layer was settled when it was made: its copy is stored as it stands.
  QO_LAYER copy = *layer;
  svr_wcopy(copy.table_name, history.table_name, QO_LAYER_TABLE_LEN);
  return layer_create_storage(h, &copy, 0, 0, 0);
}

int32_t layer_create(SVR_HANDLE* h, QO_LAYER* layer, int32_t size_a, int32_t size_b) {
  // Every creation writes: the read-only rule holds for discovery too.
  if (h->read_only) return h->read_only_code;
  if (!layer->coordref) return QO_INVALID_PARAM_VALUE;
  // Existing storage keeps its owner only for that owner or the administrator.
  if (layer->eflags & LAYER_EXISTING_STORAGE) {
    if (int32_t rc = owner_or_admin_check(h, layer->owner)) return rc;
  }
  const DB_SERVER_FACTS f = server_facts();
  LayerTransaction trans(h);
  if (int32_t rc = trans.start()) return rc;

  if (!layer->layer_config[0]) svr_wcopy(layer->layer_config, u"DEFAULTS", QO_LAYER_KEYWORD_LEN);
  if (!(layer->eflags & LAYER_EXISTING_STORAGE)) svr_wcopy(layer->owner, h->user_name, QO_LAYER_NAME_LEN);

  DB_REGINFO reg;
  std::memset(&reg, 0, sizeof reg);
  int32_t rc = DB_layer_verify_table(h->instance, layer, &reg);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  if (f.layer_registration_touched && reg.registration_id >= 1)
    SM_shared_registration_touch(h->sm_handle, reg.registration_id);

  int32_t kind = 0;
  if ((rc = MUB_layerinfo_get_spatial_index_type(layer, &kind)) != 0) return rc;
  if (f.layer_binary_grid_from_extent && (layer->eflags & (LAYER_STORAGE_BINARY_A | LAYER_STORAGE_BINARY_C)) &&
      !layer_extent_inverted(layer) && kind == -2) {
    if ((rc = MUB_layerinfo_calculate_grid_sizes(layer, 256, 64)) != 0) return rc;
  }
  if (kind == 0) {
    if (storage_dbms_index(f, layer->eflags)) {
      layer->gsize1 = f.layer_dbms_index_kind;
    } else {
      layer->eflags |= LAYER_NO_INDEX;
      if (!(layer->eflags & LAYER_LOAD_ONLY) && !f.layer_unindexed_grid_kept) layer->gsize1 = -1;
    }
  }

  int32_t result = 0;
  rc = DB_layer_verify(h->instance, layer);
  if (rc == QO_INVALID_GRID_SIZES) {
    result = rc;
  } else if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }

  const int32_t e = layer->eflags;
  if ((e & LAYER_STORAGE_BINARY_B) && (e & (LAYER_ANNOTATION | LAYER_SHAPE_PROPERTIES))) return QO_INVALID_FLAGS;
  // Annotation needs storage of the engine's own: not ST_Geometry, not a native type
  // that keeps its own index kind (-6).
  if ((e & LAYER_ANNOTATION) &&
      ((e & kStgeom) || (f.layer_dbms_index_kind == -6 && (e & f.layer_dbms_index_storage))))
    return QO_ANNOTATION_REFUSED;

  if (layer_extent_inverted(layer)) {
    layer->minx = layer->miny = LAYER_EMPTY_MIN;
    layer->maxx = layer->maxy = LAYER_EMPTY_MAX;
  }
  range_settle(&layer->minz, &layer->maxz);
  range_settle(&layer->minm, &layer->maxm);

  int32_t versioned = 0;
  if ((rc = layer_rowid_column_check(h->reg_cache, layer, &versioned)) != 0) return rc;
  if ((rc = precision_settle(h, layer, f)) != 0) return rc;

  // From here the storage step owns the transaction: it commits or undoes.
  trans.release_to_caller();
  if ((rc = layer_create_storage(h, layer, size_a, size_b, versioned)) != 0) return rc;

  VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
  layer_qualified_name(layer, full);
  if (reg.registration_id <= 0) {
    // Only an archiving table needs more; an unregistered one has no history table.
    rc = registration_get_by_name(h->reg_cache, full, &reg);
    if (rc == QO_TABLE_NOREGISTERED) std::memset(&reg, 0, sizeof reg);
    else if (rc != 0) return created_undo(h, layer, rc);
  }
  if ((reg.object_flags & DB_REG_ARCHIVING) && (reg.object_flags & DB_REG_MULTIVERSION)) {
    // The history table gets the same layer; without it the business layer goes again.
    if ((rc = layer_create_for_history(h, &reg, layer)) != 0) return created_undo(h, layer, rc);
  }
  return result;
}
