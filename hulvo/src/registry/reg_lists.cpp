// Registration lists filtered by the connection user's permissions, refreshing the
// registration cache on the way.
#include <cstring>
#include <new>
#include <vector>

#include <vyr/core/memory.h>
#include <vyr/errors.h>
#include <vyr/sm_registration.h>

#include "svr_registry.h"

void registration_list_free(int32_t count, DB_REGINFO* list) {
  if (count <= 0 || !list) return;
  MUB_buffer_free(list, static_cast<size_t>(list[count].minimum_id));
}

namespace {

void write_trailer(DB_REGINFO* list, int32_t count, int64_t size) {
  std::memset(&list[count], 0, sizeof list[count]);
  list[count].minimum_id = size;
  list[count].permissions = 2;
}

// Steps 3 to 8 of the permission filter over a raw list.
int32_t permission_filter(REG_CACHE* cache, bool filter, DB_REGINFO* list, int32_t* count) {
  SVR_HANDLE* h = cache->server;
  VYRWCHAR user[DB_REGINFO_NAME_LEN + 32] = {};
  DB_instance_get_current_user(h->instance, user);
  const bool admin = DB_instance_user_is_vyr_admin(h->instance, user) != 0;
  const int32_t n = *count;
  const int64_t size = static_cast<int64_t>(n + 1) * static_cast<int64_t>(sizeof(DB_REGINFO));
  std::vector<int64_t> stamps;
  std::vector<REG_CACHE_ENTRY*> entries;
  try {
    stamps.resize(static_cast<size_t>(n));
    entries.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  for (int32_t i = 0; i < n; ++i) stamps[i] = list[i].stamp;
  write_trailer(list, n, size);
  for (int32_t i = 0; i < n; ++i) {
    REG_CACHE_ENTRY* e = registration_cache_find(cache, list[i].registration_id);
    if (!e) {
      int32_t rc = registration_cache_add(cache, list[i].registration_id, &e);
      if (rc != 0) return rc;
    }
    entries[i] = e;
    if (e->stamp != 0 && e->stamp == stamps[i] && (e->valid & REG_VALID_PERMISSIONS)) {
      list[i].permissions = e->permissions;
    } else {
      list[i].permissions = -1;
      e->permissions = -1;
    }
  }
  int32_t rc = DB_registration_list_get_permissions(h->instance, list, n);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    REG_CACHE_ENTRY* e = entries[i];
    if (e->permissions == -1) {
      if (list[i].permissions == -1) {
        e->permissions = 0;
        e->valid &= ~REG_VALID_PERMISSIONS;
      } else {
        e->stamp = stamps[i];
        e->permissions = list[i].permissions;
        e->valid |= REG_VALID_PERMISSIONS;
      }
    }
    const int32_t p = list[i].permissions;
    if ((p != -1 && p != 0) || admin || !filter) list[kept++] = list[i];
  }
  write_trailer(list, kept, size);
  *count = kept;
  return 0;
}

}  // namespace

int32_t registration_get_masked_list(REG_CACHE* cache, int32_t mask, int32_t mode, bool filter,
                                     DB_REGINFO** out, int32_t* count) {
  SVR_HANDLE* h = cache->server;
  *out = nullptr;
  *count = 0;
  DB_REGINFO* list = nullptr;
  int32_t n = 0;
  int32_t rc = SM_registration_get_masked_list(h->sm_handle, mask, mode, &list, &n);
  if (rc != 0) return rc;
  if (n <= 0 || !list) {
    if (list) MUB_buffer_free(list, 0);
    return 0;
  }
  if (!filter) {
    write_trailer(list, n, static_cast<int64_t>(n + 1) * static_cast<int64_t>(sizeof(DB_REGINFO)));
    *out = list;
    *count = n;
    return 0;
  }
  rc = permission_filter(cache, filter, list, &n);
  if (rc != 0 || n == 0) {
    MUB_buffer_free(list, 0);
    return rc;
  }
  *out = list;
  *count = n;
  return 0;
}
