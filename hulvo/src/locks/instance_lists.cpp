// The instances the database holds and the status of this one.
#include <cstdlib>
#include <cstring>

#include <vyr/errors.h>

#include "locks/svr_locks.h"

int32_t instance_get_status(SVR_HANDLE* h, SVR_INSTANCE_STATUS* out) {
  std::memset(out, 0, sizeof *out);
  int32_t rc = DB_instance_get_process_count(h->instance, 0, &out->process_count);
  if (rc == 0) rc = DB_instance_get_status(h->instance, &out->status);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  out->major = VYR_RELEASE_MAJOR;
  out->minor = VYR_RELEASE_MINOR;
  out->bugfix = 0;
  out->release = VYR_RELEASE_NUMBER;
  char r1[DB_REV_LEN] = {}, r2[DB_REV_LEN] = {}, r3[DB_REV_LEN] = {};
  DB_dbms_get_rev(r1, r2, r3, out->revision);
  return 0;
}

// Changing the status is a write (the read-only rule) and the administrator's.
int32_t instance_set_status(SVR_HANDLE* h, int32_t status) {
  if (h->read_only) return h->read_only_code;
  if (!DB_instance_user_is_vyr_admin(h->instance, h->user_name)) return QO_NO_PERMISSIONS;
  int32_t rc = DB_instance_set_status(h->instance, status);
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

// One entry more per row; the end of the rows is success, any other end fails the list.
int32_t instance_list(SVR_HANDLE* h, int32_t* count, DB_INSTANCE_INFO** list) {
  *count = 0;
  *list = nullptr;
  DB_INSTANCE_INFO* items = nullptr;
  int32_t used = 0;
  DB_INSTANCE_INFO row{};
  int32_t rc = 0;
  for (int32_t mode = 1;; mode = 2) {
    row = DB_INSTANCE_INFO{};
    rc = DB_instance_scan(h->instance, mode, &row);
    if (rc != 0) break;
    void* grown = used < INT32_MAX ? std::realloc(items, (static_cast<size_t>(used) + 1) * sizeof *items) : nullptr;
    if (!grown) {
      std::free(items);
      DB_instance_scan(h->instance, 3, &row);
      return QO_OUT_OF_MEMORY;
    }
    items = static_cast<DB_INSTANCE_INFO*>(grown);
    items[used++] = row;
  }
  if (rc != QO_NO_MORE_ROWS) {
    last_xerr_from_instance(h);
    std::free(items);
    return rc;
  }
  *count = used;
  *list = items;
  return 0;
}

void instance_list_free(int32_t count, DB_INSTANCE_INFO* list) {
  if (count > 0 && list) std::free(list);
}
