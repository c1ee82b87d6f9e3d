// Grant, revoke and grant copies of tables (requests 85, 86, 304) and the grant-copy hook.
#include <cstdlib>
#include <vector>

#include <vyr/archive_record.h>
#include <vyr/backend/registration.h>
#include <vyr/backend/registry.h>
#include <vyr/common/layer_cache.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/layer_record.h>
#include <vyr/sm_locks.h>

#include "locks/svr_locks.h"
#include "privilege/svr_privileges.h"
#include "registry/svr_registry.h"

namespace {

constexpr int32_t kNeedsIdListForSchema = 0x200;
constexpr int32_t kFullNameLen = DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN;

void full_name(const DB_REGINFO& r, VYRWCHAR* out) { DB_table_make_name(r.database_name, r.owner, r.table_name, out); }

// The history table's registration of an archived, multiversioned table.
int32_t history_registration(SVR_HANDLE* h, const DB_REGINFO& r, DB_REGINFO* out) {
  VYRWCHAR full[kFullNameLen] = {};
  full_name(r, full);
  DB_ARCHIVE_INFO info{};
  int32_t rc = SM_archive_find(h->sm_handle, full, nullptr, &info);
  if (rc != 0) return rc;
  return registration_get_by_name(h->reg_cache, info.history_table_name, out);
}

bool archived_and_versioned(const DB_REGINFO& r) {
  return (r.object_flags & (DB_REG_MULTIVERSION | DB_REG_ARCHIVING)) == (DB_REG_MULTIVERSION | DB_REG_ARCHIVING);
}

// Layers and raster columns keep cached records that carry privileges: other
// connections must read them again.
int32_t touch_dependents(SVR_HANDLE* h, const DB_REGINFO& r) {
  if (r.object_flags & DB_REG_LAYER) {
    VYRWCHAR full[kFullNameLen] = {};
    full_name(r, full);
    QO_LAYER* layer = nullptr;
    int32_t rc = DB_layer_get_info_by_table_name(h->instance, nullptr, full, nullptr, h->user_name, &layer);
    if (rc == 0 && !layer) rc = QO_FAILURE;
    if (rc != 0) {
      last_xerr_from_instance(h);
      return rc;
    }
    if ((rc = SM_layer_touch(h->sm_handle, layer->layer_id)) != 0) return rc;
  }
  if (r.object_flags & DB_REG_RASTER) {
    // The shared state keeps one stamp for all raster columns.
    if (int32_t rc = SM_rastercolumn_touch(h->sm_handle, -1)) return rc;
  }
  return 0;
}

// The connection's own lock on the table before the revoke's exclusive one: the release
// puts it back.
struct OwnLock {
  int32_t connection_id;
  int32_t kind = -1;
};
int32_t own_lock_kind(void* user, const SM_TABLE_LOCK* lock) {
  auto* o = static_cast<OwnLock*>(user);
  if (lock->connection_id == o->connection_id && lock->kind > o->kind) o->kind = lock->kind;
  return 0;
}

// The revoke's exclusive table lock. Another connection's lock lets the revoke go on
// untaken unless the grantee is among the holders (-248).
int32_t revoke_lock_take(SVR_HANDLE* h, const VYRWCHAR* table, const DB_REGINFO& r, const VYRWCHAR* grantee,
                         int32_t* previous, bool* taken) {
  *taken = false;
  OwnLock own{h->connection_id};
  SM_locks_find_on_table(h->sm_handle, r.registration_id, nullptr, own_lock_kind, &own);
  *previous = own.kind;
  int32_t rc = SM_table_lock_add(h->sm_handle, r.registration_id, 2);
  if (rc == 0) {
    *taken = true;
    return 0;
  }
  if (rc == QO_LOCK_CONFLICT) {
    int32_t count = 0;
    SVR_TABLE_LOCK_HOLDER* holders = nullptr;
    rc = svr_table_locks_find(h, table, &count, &holders) == 0 ? 0 : QO_TABLE_LOCKED_BY_OTHER;
    for (int32_t i = 0; rc == 0 && i < count; ++i)
      if (registration_names_equal(h, holders[i].owner, grantee)) rc = QO_TABLE_LOCKED_BY_OTHER;
    lock_list_free(count, holders);
  }
  if (rc != 0) h->last_xerr.code = rc;
  return rc;
}

// Holds the administrator's name for skip_admin.
bool is_admin_name(SVR_HANDLE* h, const VYRWCHAR* name) { return DB_instance_user_is_vyr_admin(h->instance, name) != 0; }

struct GrantList {
  DB_GRANTINFO* list = nullptr;
  int32_t count = 0;
  GrantList() = default;
  GrantList(const GrantList&) = delete;
  GrantList& operator=(const GrantList&) = delete;
  GrantList(GrantList&& o) noexcept : list(o.list), count(o.count) { o.list = nullptr, o.count = 0; }
  ~GrantList() { std::free(list); }
};

int32_t grants_read(SVR_HANDLE* h, const VYRWCHAR* owner, const VYRWCHAR* table, GrantList* out) {
  int32_t rc = DB_table_get_grantinfo_list(h->instance, owner, table, &out->list, &out->count);
  if (rc == QO_CORE_OUT_OF_MEMORY) rc = QO_OUT_OF_MEMORY;
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

// A grantee left without the update, insert and delete rights on a row-locking table
// may not keep the rows it locked: its locks go, in every state.
int32_t row_locks_of_revoked_user_remove(SVR_HANDLE* h, const VYRWCHAR* table, const DB_REGINFO& r,
                                         const VYRWCHAR* grantee) {
  if (!(r.object_flags & DB_REG_ROW_LOCKING)) return 0;
  GrantList grants;
  if (int32_t rc = grants_read(h, r.owner, r.table_name, &grants)) return rc;
  int32_t kept = 0;
  for (int32_t i = 0; i < grants.count; ++i)
    if (registration_names_equal(h, grants.list[i].grantee, grantee))
      kept |= grants.list[i].with_grant_option | grants.list[i].without_grant_option;
  if (kept & (QO_PRIV_UPDATE | QO_PRIV_INSERT | QO_PRIV_DELETE)) return 0;
  int32_t rc = row_lock_remove_by_user(h, table, -1, grantee);
  // A back-end that does not lock rows holds none to remove.
  return rc == QO_OPERATION_NOT_AVAILABLE ? 0 : rc;
}

}  // namespace

int32_t grantee_check(SVR_HANDLE* h, const VYRWCHAR* grantee) {
  if (!grantee || !grantee[0]) return QO_INVALID_POINTER;
  if (MUB_wstrlen(grantee) >= SVR_GRANTEE_LEN) return QO_INVALID_NAME;
  return DB_check_identifier(h->instance, grantee) == 0 ? 0 : QO_INVALID_NAME;
}

int32_t registered_table_grant(SVR_HANDLE* h, const DB_REGINFO* r, int32_t mask, int16_t grant_option,
                               const VYRWCHAR* grantee) {
  int32_t rc = DB_registered_table_grant_access(h->instance, r, mask, grant_option, grantee);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  if ((rc = touch_dependents(h, *r)) != 0) return rc;
  return registration_touch(h->reg_cache, r->registration_id);
}

int32_t registered_table_revoke(SVR_HANDLE* h, const DB_REGINFO* r, int32_t mask, const VYRWCHAR* grantee) {
  int32_t rc = DB_registered_table_revoke_access(h->instance, r, mask, grantee);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  if ((rc = touch_dependents(h, *r)) != 0) return rc;
  return registration_touch(h->reg_cache, r->registration_id);
}

int32_t svr_table_grant_access(SVR_HANDLE* h, const VYRWCHAR* table, int32_t mask, int16_t grant_option,
                               const VYRWCHAR* grantee) {
  if (h->read_only) return h->read_only_code;
  if (int32_t rc = grantee_check(h, grantee)) return rc;
  DB_REGINFO r;
  int32_t rc = registration_get_by_name(h->reg_cache, table, &r);
  if (rc == QO_TABLE_NOREGISTERED) {
    rc = DB_table_grant_access(h->instance, table, mask, grant_option, grantee);
    if (rc != 0) last_xerr_from_instance(h);
    return rc;
  }
  if (rc != 0) return rc;
  if (id_list_required(h, &r, kNeedsIdListForSchema)) return QO_EDIT_NEEDS_ID_LIST;
  if ((rc = registered_table_grant(h, &r, mask, grant_option, grantee)) != 0) return rc;
  if (!archived_and_versioned(r)) return 0;
  DB_REGINFO history;
  if ((rc = history_registration(h, r, &history)) != 0) return rc;
  return registered_table_grant(h, &history, mask, grant_option, grantee);
}

int32_t svr_table_revoke_access(SVR_HANDLE* h, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
  if (h->read_only) return h->read_only_code;
  if (int32_t rc = grantee_check(h, grantee)) return rc;
  DB_REGINFO r;
  int32_t rc = registration_get_by_name(h->reg_cache, table, &r);
  if (rc == QO_TABLE_NOREGISTERED) {
    rc = DB_table_revoke_access(h->instance, table, mask, grantee);
    if (rc != 0) last_xerr_from_instance(h);
    return rc;
  }
  if (rc != 0) return rc;
  if (r.object_flags & DB_REG_MULTIVERSION) {
    VYRWCHAR admin[DB_REGINFO_NAME_LEN + 32] = {};
    DB_instance_get_admin_user(h->instance, admin);
    if (registration_names_equal(h, grantee, admin)) return QO_GRANT_REFUSED;
  }
  if (id_list_required(h, &r, kNeedsIdListForSchema)) return QO_EDIT_NEEDS_ID_LIST;
  int32_t previous = -1;
  bool taken = false;
  if ((rc = revoke_lock_take(h, table, r, grantee, &previous, &taken)) != 0) return rc;
  rc = registered_table_revoke(h, &r, mask, grantee);
  if (rc == 0) rc = row_locks_of_revoked_user_remove(h, table, r, grantee);
  if (rc == 0 && archived_and_versioned(r)) {
    DB_REGINFO history;
    rc = history_registration(h, r, &history);
    if (rc == 0) rc = registered_table_revoke(h, &history, mask, grantee);
  }
  // Released once, and only when this revoke took it; an own earlier lock comes back.
  registration_table_lock_restore(h, r.registration_id, previous, &taken);
  return rc;
}

int32_t grants_revoke_list(SVR_HANDLE* h, const VYRWCHAR* table, const DB_GRANTINFO* list, int32_t count,
                           bool skip_admin) {
  for (int32_t i = 0; i < count; ++i) {
    int32_t mask = list[i].with_grant_option | list[i].without_grant_option;
    if (mask == 0 || (skip_admin && is_admin_name(h, list[i].grantee))) continue;
    if (int32_t rc = svr_table_revoke_access(h, table, mask, list[i].grantee)) return rc;
  }
  return 0;
}

int32_t grants_apply_list(SVR_HANDLE* h, const VYRWCHAR* table, const DB_GRANTINFO* list, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (list[i].with_grant_option)
      if (int32_t rc = svr_table_grant_access(h, table, list[i].with_grant_option, 1, list[i].grantee)) return rc;
    if (list[i].without_grant_option)
      if (int32_t rc = svr_table_grant_access(h, table, list[i].without_grant_option, 0, list[i].grantee)) return rc;
  }
  return 0;
}

namespace {

int32_t copy_grants(SVR_HANDLE* h, const VYRWCHAR* owner, const VYRWCHAR* table, int32_t count,
                    const VYRWCHAR* const* targets) {
  if (!owner || !table || count < 0 || (count > 0 && !targets)) return QO_INVALID_POINTER;
  if (MUB_wstrcasecmp(owner, h->user_name) != 0) return QO_NOT_OWNER;
  GrantList source;
  int32_t rc = grants_read(h, owner, table, &source);
  if (rc != 0) return rc;
  std::vector<GrantList> saved;
  saved.reserve(static_cast<size_t>(count));
  // Every target is checked and read before any grant changes.
  for (int32_t i = 0; i < count; ++i) {
    VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, town[DB_REGINFO_NAME_LEN] = {}, name[DB_REGINFO_TABLE_LEN] = {};
    if ((rc = DB_table_parse_name(h->instance, targets[i], database, town, name)) != 0) return rc;
    if (MUB_wstrcasecmp(town, h->user_name) != 0) return QO_NOT_OWNER;
    GrantList own;
    if ((rc = grants_read(h, town, name, &own)) != 0) return rc;
    saved.push_back(std::move(own));
  }
  int32_t done = 0;
  for (; done < count; ++done) {
    const GrantList& own = saved[static_cast<size_t>(done)];
    rc = grants_revoke_list(h, targets[done], own.list, own.count, true);
    if (rc == 0) rc = grants_apply_list(h, targets[done], source.list, source.count);
    if (rc != 0) {
      grants_apply_list(h, targets[done], own.list, own.count);
      break;
    }
  }
  if (rc == 0) return 0;
  // The targets already done get their own grants back, last first.
  DB_XERR first = h->last_xerr;
  for (int32_t i = done - 1; i >= 0; --i) {
    const GrantList& own = saved[static_cast<size_t>(i)];
    grants_revoke_list(h, targets[i], source.list, source.count, false);
    grants_apply_list(h, targets[i], own.list, own.count);
  }
  h->last_xerr = first;
  return rc;
}

}  // namespace

int32_t svr_table_copy_grants(SVR_HANDLE* h, const VYRWCHAR* owner, const VYRWCHAR* table, int32_t count,
                              const VYRWCHAR* const* targets) {
  try {
    return copy_grants(h, owner, table, count, targets);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t copy_grants_hook(void* ctx, DB_REGINFO* r) {
  auto* h = static_cast<SVR_HANDLE*>(ctx);
  if (!h || !r) return QO_INVALID_POINTER;
  const VYRWCHAR* view = r->imv_view_name;
  return svr_table_copy_grants(h, r->owner, r->table_name, 1, &view);
}
