// Version locks: object locks of the shared state that stand for a version, placed by
// the client's lock requests and by the version workers around a change.
#include <climits>
#include <cstdlib>

#include <vyr/errors.h>
#include <vyr/hulvo/lock_records.h>
#include <vyr/sm_locks.h>

#include "version/svr_version.h"

namespace {

// Row counts of the shared state's tables (SM_shared_info): the object locks.
constexpr int32_t kInfoVersionObjectLocks = 19;

// A version named by the client, read by owner and name.
int32_t version_find(SVR_HANDLE* h, const VYRWCHAR* version, DB_VERSION_INFO* out) {
  VYRWCHAR owner[DB_VERSION_OWNER_LEN] = {}, name[DB_VERSION_NAME_LEN] = {};
  int32_t rc = DB_version_parse_name(h->instance, version, owner, name);
  if (rc == 0) rc = DB_version_get_by_name(h->instance, owner, name, out);
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

SM_OBJECT_LOCK version_object_of(SVR_HANDLE* h, int32_t version_id, int16_t kind) {
  SM_OBJECT_LOCK l{};
  l.connection_id = h->connection_id;
  l.object_id = version_id;
  l.object_type = kVersionLockObjectType;
  l.application_id = kVersionLockApplication;
  l.kind = kind;
  return l;
}

// The holders of one version's locks, as the shared state lists them; rows placed after
// the count still get in, one entry more at a time.
struct HolderList {
  SVR_HANDLE* h;
  SVR_VERSION_LOCK_HOLDER* items = nullptr;
  int32_t capacity = 0;
  int32_t used = 0;
  int32_t error = 0;  // sticky: once set, every further row answers it
};

int32_t version_holder_add(void* user, const SM_OBJECT_LOCK* lock) {
  auto* list = static_cast<HolderList*>(user);
  if (list->error) return list->error;
  const SM_PINFO* p = lock_holder_pinfo(list->h, lock->connection_id);
  if (!p) return 0;  // a holder that is gone is not listed
  if (list->used == list->capacity) {
    if (list->capacity == INT32_MAX) return list->error = QO_OUT_OF_MEMORY;
    void* grown = std::realloc(list->items, (static_cast<size_t>(list->capacity) + 1) * sizeof *list->items);
    if (!grown) return list->error = QO_OUT_OF_MEMORY;
    list->items = static_cast<SVR_VERSION_LOCK_HOLDER*>(grown);
    ++list->capacity;
  }
  SVR_VERSION_LOCK_HOLDER& e = list->items[list->used++];
  e = SVR_VERSION_LOCK_HOLDER{};
  svr_wcopy(e.owner, p->owner, SM_PINFO_OWNER_LEN);
  e.kind = lock->kind;
  return 0;
}

}  // namespace

int32_t version_lock_place(SVR_HANDLE* h, int32_t version_id, int16_t kind) {
  SM_OBJECT_LOCK l = version_object_of(h, version_id, kind);
  return SM_object_lock_add(h->sm_handle, &l, kind);
}

int32_t version_lock_release(SVR_HANDLE* h, int32_t version_id, int32_t automatic) {
  SM_OBJECT_LOCK l = version_object_of(h, version_id, 0);
  return SM_object_lock_delete(h->sm_handle, &l, automatic);
}

// A shared lock needs read access to the version, the exclusive kinds (1, and 2 as the
// server's own automatic one) change access or ownership.
int32_t version_lock_by_name(SVR_HANDLE* h, const VYRWCHAR* version, int16_t mode) {
  if (h->read_only) return mode == 1 || mode == 2 ? h->read_only_code : 0;
  if (mode < 0 || mode > 2) return QO_INVALID_PARAM_VALUE;
  DB_VERSION_INFO v{};
  if (int32_t rc = version_find(h, version, &v)) return rc;
  if (version_check_access(h, &v, mode == 0 ? VERSION_ACCESS_READ : VERSION_ACCESS_CHANGE) != 0)
    return mode == 0 ? QO_VERSION_NOEXIST : QO_NO_PERMISSIONS;
  return version_lock_place(h, v.version_id, mode);
}

int32_t version_unlock_by_name(SVR_HANDLE* h, const VYRWCHAR* version) {
  if (h->read_only) return 0;
  DB_VERSION_INFO v{};
  if (int32_t rc = version_find(h, version, &v)) return rc;
  // A client's own automatic exclusive lock (kind 2) is released here too: no request
  // of the server holds one of its own between requests.
  int32_t rc = version_lock_release(h, v.version_id, 0);
  if (rc == QO_NO_LOCKS) rc = version_lock_release(h, v.version_id, 1);
  return rc;
}

int32_t svr_version_locks_find(SVR_HANDLE* h, const VYRWCHAR* version, int32_t* count,
                               SVR_VERSION_LOCK_HOLDER** list) {
  *count = 0;
  *list = nullptr;
  DB_VERSION_INFO v{};
  if (int32_t rc = version_find(h, version, &v)) return rc;
  int64_t rows = SM_shared_info(h->sm_handle, kInfoVersionObjectLocks);
  if (rows <= 0) return 0;
  SM_OBJECT_LOCK ex = version_object_of(h, v.version_id, 0);
  HolderList holders{h};
  if (rows > INT32_MAX) return QO_OUT_OF_MEMORY;
  holders.items = static_cast<SVR_VERSION_LOCK_HOLDER*>(std::calloc(static_cast<size_t>(rows), sizeof *holders.items));
  if (!holders.items) return QO_OUT_OF_MEMORY;
  holders.capacity = static_cast<int32_t>(rows);
  int32_t rc = SM_object_locks_find_by_example(h->sm_handle, &ex, nullptr, version_holder_add, &holders);
  if (rc == 0) rc = holders.error;
  // A failure or an empty result hands out nothing.
  if (rc != 0 || holders.used == 0) {
    std::free(holders.items);
    holders.items = nullptr;
    holders.used = 0;
  }
  *count = holders.used;
  *list = holders.items;
  return rc;
}

void version_lock_list_free(int32_t count, SVR_VERSION_LOCK_HOLDER* list) {
  if (count > 0 && list) std::free(list);
}

