// The multiversioned view of a registered table and the DBMS statistics of a table:
// workers of the table requests that the catalogue requests call too.
#include <cstddef>

#include <vyr/backend/registration.h>
#include <vyr/backend/statistics.h>
#include <vyr/errors.h>

#include "core/svr_workers.h"
#include "registry/svr_registry.h"
#include "table/svr_table.h"

namespace {

constexpr int32_t kUserLen = DB_REGINFO_NAME_LEN + 32;

int32_t fail_xerr(SVR_HANDLE* h, int32_t rc) {
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

void current_user(SVR_HANDLE* h, VYRWCHAR* user) { DB_instance_get_current_user(h->instance, user); }

template <size_t N>
void wput(VYRWCHAR (&dst)[N], const VYRWCHAR* src) {
  svr_wcopy(dst, src ? src : u"", int32_t(N));
}

int32_t imv_view_start(SVR_HANDLE* h, const VYRWCHAR* table, DB_REGINFO* r) {
  if (h->read_only) return h->read_only_code;
  if (int32_t rc = registration_get_by_name(h->reg_cache, table, r)) return rc;
  if (!(r->object_flags & (DB_REG_MULTIVERSION | DB_REG_ARCHIVING))) return QO_TABLE_NOT_VERSIONED;
  return 0;
}

int32_t view_owner_check(SVR_HANDLE* h, const DB_REGINFO& r) {
  VYRWCHAR user[kUserLen] = {};
  current_user(h, user);
  return owner_names_equal(h, user, r.owner) ? 0 : QO_NOT_OWNER;
}

}  // namespace

int32_t svr_table_update_dbms_stats(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column,
                                    const VYRWCHAR* options, int32_t flags) {
  if (h->read_only) return h->read_only_code;
  return fail_xerr(h, DB_table_update_dbms_stats(h->instance, table, column, options, flags));
}

int32_t svr_table_create_imv_view(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* view) {
  DB_REGINFO r;
  if (int32_t rc = imv_view_start(h, table, &r)) return rc;
  if (r.imv_view_name[0]) return QO_VIEW_EXISTS;
  if (int32_t rc = view_owner_check(h, r)) return rc;
  const bool versioned = (r.object_flags & DB_REG_MULTIVERSION) != 0;
  if (versioned) wput(r.imv_view_name, view);
  if (int32_t rc = DB_registered_table_create_imv_view(h->instance, &r)) return fail_xerr(h, rc);
  if (!versioned) return registration_touch(h->reg_cache, r.registration_id);
  // The registration names the view; without that record the view goes again.
  int32_t rc = registration_update(h->reg_cache, &r);
  if (rc != 0) {
    DB_registered_table_delete_imv_view(h->instance, &r);
    return rc;
  }
  return registration_touch(h->reg_cache, r.registration_id);
}

int32_t svr_table_delete_imv_view(SVR_HANDLE* h, const VYRWCHAR* table) {
  DB_REGINFO r;
  if (int32_t rc = imv_view_start(h, table, &r)) return rc;
  if (!r.imv_view_name[0]) return QO_VIEW_NOEXIST;
  if (int32_t rc = view_owner_check(h, r)) return rc;
  int32_t rc = DB_registered_table_delete_imv_view(h->instance, &r);
  // A view already gone still leaves the registration.
  if (rc != 0 && rc != QO_TABLE_NOEXIST) return fail_xerr(h, rc);
  r.imv_view_name[0] = 0;
  if ((rc = registration_update(h->reg_cache, &r)) != 0) return rc;
  return registration_touch(h->reg_cache, r.registration_id);
}
