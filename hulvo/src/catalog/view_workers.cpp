// Views made through the engine: the view, its registration, the view layer when it
// selects a layer's shape column, its column registry and the administrator's read
// grant. To the client it is one operation: a failure removes what the call made.
#include <cstring>
#include <vector>

#include <vyr/core/errlog.h>
#include <vyr/errors.h>
#include <vyr/sm_registration.h>

#include "catalog/svr_catalog.h"
#include "layer/svr_layers.h"
#include "privilege/svr_privileges.h"
#include "query/svr_query.h"
#include "raster/svr_raster.h"
#include "registry/svr_registry.h"

namespace {

constexpr int32_t kSelect = 2;
constexpr int32_t kViewUserLen = DB_REGINFO_NAME_LEN + 32;

struct ViewNames {
  VYRWCHAR database[DB_REGINFO_NAME_LEN] = {};
  VYRWCHAR owner[DB_REGINFO_NAME_LEN] = {};
  VYRWCHAR table[DB_REGINFO_TABLE_LEN] = {};
};

// The view's names as its registration holds them: an empty database is the current one,
// an empty owner the connection's user.
int32_t view_names(SVR_HANDLE* h, const VYRWCHAR* view, ViewNames* n) {
  int32_t rc = DB_table_parse_name(h->instance, view, n->database, n->owner, n->table);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  if (!n->database[0]) DB_database_get_current(h->instance, n->database);
  if (!n->owner[0]) {
    VYRWCHAR user[kViewUserLen] = {};
    DB_instance_get_current_user(h->instance, user);
    svr_wcopy(n->owner, user, DB_REGINFO_NAME_LEN);
  }
  return 0;
}

// What a failed step leaves behind goes; the extended error of the failure survives.
void view_undo(SVR_HANDLE* h, const VYRWCHAR* view) {
  DB_XERR kept = h->last_xerr;
  DB_view_drop(h->instance, view);
  table_registration_delete(h->reg_cache, view);
  h->last_xerr = kept;
}

// The view layer goes with its views, definition and id.
void view_layer_undo(SVR_HANDLE* h, const VYRWCHAR* view, const VYRWCHAR* column) {
  DB_XERR kept = h->last_xerr;
  int32_t rc = layer_delete(h, view, column, 1);
  if (rc != 0)
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "table_create_view: the view layer of %U was not removed (%d).\n",
                     view, rc);
  h->last_xerr = kept;
}

// Steps 7 to 9 undone: views, definition, then the id once the definition is gone.
void view_layer_create_undo(SVR_HANDLE* h, const QO_LAYER& l, LayerTransaction* trans) {
  DB_layer_drop_views(h->instance, l.layer_id);
  if (layer_def_delete(h, l.layer_id) == 0) layer_id_return(h, l.layer_id);
  trans->rollback();
}

}  // namespace

int32_t view_layer_create(SVR_HANDLE* h, const VYRWCHAR* view, const VYRWCHAR* column, int32_t base_layer_id) {
  LayerTransaction trans(h);
  int32_t rc = trans.start();
  if (rc != 0) return rc;

  QO_LAYER* base = nullptr;
  if ((rc = layer_get_by_id(h, base_layer_id, &base)) != 0) return rc;
  SM_layer_touch(h->sm_handle, base_layer_id);

  QO_LAYER l = *base;
  VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, table[DB_REGINFO_TABLE_LEN] = {};
  if ((rc = DB_table_parse_name(h->instance, view, database, owner, table)) != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  DB_database_get_current(h->instance, l.database_name);
  svr_wcopy(l.owner, h->user_name, QO_LAYER_NAME_LEN);
  svr_wcopy(l.table_name, table, QO_LAYER_TABLE_LEN);
  svr_wcopy(l.spatial_column, column, QO_LAYER_NAME_LEN);
  l.base_layer_id = base_layer_id;
  l.eflags = base->eflags | LAYER_OVER_VIEW;
  l.layer_id = 0;

  DB_REGINFO reg;
  std::memset(&reg, 0, sizeof reg);
  if ((rc = DB_layer_verify_table(h->instance, &l, &reg)) != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  int32_t versioned = 0;
  if ((rc = layer_rowid_column_check(h->reg_cache, &l, &versioned)) != 0) return rc;

  int32_t id = layer_id_new(h);
  if (id < 0) return id;
  if (id == 0) return QO_LAYER_ID_ZERO;
  l.layer_id = id;

  if ((rc = layer_def_insert(h, &l)) != 0) {
    if (rc == QO_NO_PERMISSIONS)
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                       "Check that table permisions (SELECT/UPDATE/INSERT/DELETE)\nhave been granted to %U.\n",
                       h->user_name);
    // No definition was written: the id goes back at once.
    layer_id_return(h, id);
    return rc;
  }
  if ((rc = DB_layer_create_views(h->instance, l.layer_id, view, l.eflags, base_layer_id)) != 0) {
    last_xerr_from_instance(h);
    DB_XERR kept = h->last_xerr;
    view_layer_create_undo(h, l, &trans);
    h->last_xerr = kept;
    return rc;
  }
  DB_XERR before = h->last_xerr;
  if ((rc = DB_layer_grant_vyr_privileges(h->instance, &l, 1)) != 0) {
    // A missing table keeps the error the connection had; the grant's otherwise.
    if (rc != QO_TABLE_NOEXIST) last_xerr_from_instance(h);
    else h->last_xerr = before;
    DB_XERR kept = h->last_xerr;
    view_layer_create_undo(h, l, &trans);
    h->last_xerr = kept;
    return rc;
  }
  if ((rc = trans.commit()) != 0) {
    DB_XERR kept = h->last_xerr;
    DB_layer_grant_vyr_privileges(h->instance, &l, 0);
    view_layer_create_undo(h, l, &trans);
    h->last_xerr = kept;
    return rc;
  }
  // The layer stands; a registration that cannot take the layer mark is only logged.
  rc = layer_registration_set(h->reg_cache, &l);
  if (rc != 0 && rc != QO_ALREADY_REGISTERED)
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Error %d occured when attempting to register layer %U.%U/%U.\n", rc,
                     l.database_name, table, column);
  return 0;
}

int32_t svr_table_create_view(SVR_HANDLE* h, const VYRWCHAR* view, int32_t view_column_count, int32_t select_count,
                              const VYRWCHAR* const* view_columns, const VYRWCHAR* const* select_columns,
                              const DB_SQL_CONSTRUCT* construct) {
  if (h->read_only) return h->read_only_code;
  if (view_column_count < 0 || select_count < 1 || !select_columns || !construct || construct->table_count < 1)
    return QO_INVALID_PARAM_VALUE;
  // The view runs as the connection's own user over the caller's own texts: one
  // expression each, no second statement and no comment to hide what follows.
  for (int32_t i = 0; i < select_count; ++i)
    if (int32_t rc = client_sql_check(select_columns[i])) return rc;
  for (int32_t i = 0; i < construct->table_count; ++i)
    if (int32_t rc = client_sql_check(construct->tables[i])) return rc;
  if (int32_t rc = client_sql_check(construct->where)) return rc;

  // The DBMS replaces a view of the same name: one the engine knows is refused before
  // that, so that no undo below can take away a registered view.
  ViewNames names;
  if (int32_t rc = view_names(h, view, &names)) return rc;
  DB_REGINFO r;
  int32_t found = SM_registration_find(h->sm_handle, names.database, names.owner, names.table, &r);
  if (found == 0) return QO_REGISTRATION_EXISTS;
  if (found != QO_TABLE_NOREGISTERED) return found;

  DB_QUERYINFO query;
  std::memset(&query, 0, sizeof query);
  query.table_count = construct->table_count;
  query.tables = construct->tables;
  query.where = construct->where;
  int32_t base_layer_id = 0, raster_id = 0;
  VYRWCHAR shape[QO_LAYER_NAME_LEN] = {}, raster[QO_LAYER_NAME_LEN] = {};
  int32_t rc = DB_table_create_view(h->instance, view, view_column_count, select_count, view_columns, select_columns,
                                    &query, &base_layer_id, shape, &raster_id, raster);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }

  if ((rc = view_registration_create(h->reg_cache, view, base_layer_id)) != 0) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Error %d occured when attempting to register view %U", rc, view);
    // A view registered meanwhile by another connection is not this call's to remove.
    if (rc != QO_REGISTRATION_EXISTS) view_undo(h, view);
    return rc;
  }
  const bool layered = base_layer_id > 0;
  if (layered && (rc = view_layer_create(h, view, shape, base_layer_id)) != 0) {
    view_undo(h, view);
    return rc;
  }
  if (raster_id > 0 && (rc = rastercolumn_create_for_view(h, view, raster, raster_id)) != 0) {
    if (layered) view_layer_undo(h, view, shape);
    view_undo(h, view);
    return rc;
  }
  // Each view column's source text; the view's own names where the client gave them.
  std::vector<const VYRWCHAR*> columns(static_cast<size_t>(select_count), nullptr);
  for (int32_t i = 0; i < select_count && i < view_column_count; ++i) columns[static_cast<size_t>(i)] = view_columns[i];
  rc = view_column_metadata_create(h->reg_cache, view, select_count, columns.data(), select_columns,
                                   construct->table_count, construct->tables);
  if (rc != 0) {
    if (raster_id > 0) rastercolumn_delete_for_table(h, view, raster, 1);
    if (layered) view_layer_undo(h, view, shape);
    view_undo(h, view);
    return rc;
  }

  if ((rc = SM_registration_find(h->sm_handle, names.database, names.owner, names.table, &r)) != 0) return rc;
  VYRWCHAR admin[kViewUserLen] = {};
  DB_instance_get_admin_user(h->instance, admin);
  return registered_table_grant(h, &r, kSelect, 1, admin);
}
