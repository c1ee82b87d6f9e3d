// Log-file workers over the back-end's DB_log_* exports. The server keeps no log-file
// state of its own: the back-end holds the catalogue, the ids and the open descriptors.
#include <climits>
#include <cstring>

#include <vyr/backend_api.h>
#include <vyr/common/layer_cache.h>
#include <vyr/errors.h>

#include "logfile/svr_logfile.h"

namespace {

// The back-end's code; a failure leaves its extended error for the error requests.
int32_t checked(SVR_HANDLE* h, int32_t rc) {
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

// Counts are non-negative; only a negative result is a failure.
int32_t count_result(SVR_HANDLE* h, int32_t rc) {
  if (rc < 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  return 0;
}

// The back-end takes 32-bit counts: longer arrays go in slices.
template <class Call>
int32_t in_slices(SVR_HANDLE* h, const int64_t* ids, int64_t count, Call call) {
  if (count <= 0) return 0;
  if (!ids) return QO_INVALID_PARAM_VALUE;
  for (int64_t done = 0; done < count;) {
    int32_t n = static_cast<int32_t>(count - done > INT32_MAX ? INT32_MAX : count - done);
    if (int32_t rc = checked(h, call(ids + done, n))) return rc;
    done += n;
  }
  return 0;
}

}  // namespace

int32_t svr_log_open(SVR_HANDLE* h, const VYRWCHAR* name, const VYRWCHAR* table, int32_t mode, int32_t persistent,
                     VYRWCHAR* table_out, int32_t table_out_cap, int32_t* descriptor) {
  *descriptor = 0;
  DB_LOGFILE_INFO info;
  std::memset(&info, 0, sizeof info);
  svr_wcopy(info.name, name, DB_LOG_NAME_LEN);
  info.flags = persistent == 1 ? DB_LOG_LAYER | DB_LOG_PERSISTENT : DB_LOG_LAYER;
  if (mode == 1 || mode == 3) {
    QO_LAYER* layer = nullptr;
    int32_t rc = DB_layer_get_info_by_table_name(h->instance, nullptr, table, nullptr, h->user_name, &layer);
    if (rc == 0 && !layer) rc = QO_LAYER_NOEXIST;
    if (rc != 0) return checked(h, rc);
    svr_wcopy(info.table_name, table, DB_LOG_TABLE_LEN);
    svr_wcopy(info.column_name, layer->spatial_column, DB_LOG_COLUMN_LEN);
  }
  int32_t fd = 0;
  if (int32_t rc = checked(h, DB_log_open(h->instance, &info, mode, &fd))) return rc;
  *descriptor = fd;
  if (mode != 2) return 0;
  // Appending: the client learns the table the log file belongs to.
  DB_LOGFILE_INFO open;
  std::memset(&open, 0, sizeof open);
  if (int32_t rc = checked(h, DB_log_get_by_fdes(h->instance, fd, &open))) return rc;
  if (table_out) svr_wcopy(table_out, open.table_name, table_out_cap);
  return 0;
}

int32_t svr_log_close(SVR_HANDLE* h, int32_t descriptor) {
  return checked(h, DB_log_close(h->instance, descriptor));
}

int32_t svr_log_delete(SVR_HANDLE* h, const VYRWCHAR* name) { return checked(h, DB_log_delete(h->instance, name)); }

int32_t svr_log_add_id_list(SVR_HANDLE* h, int32_t descriptor, const int64_t* ids, int64_t count) {
  return in_slices(h, ids, count,
                   [&](const int64_t* p, int32_t n) { return DB_log_add_id_list(h->instance, descriptor, p, n); });
}

int32_t svr_log_delete_id_list(SVR_HANDLE* h, int32_t descriptor, const int64_t* ids, int64_t count) {
  return in_slices(h, ids, count,
                   [&](const int64_t* p, int32_t n) { return DB_log_delete_id_list(h->instance, descriptor, p, n); });
}

int32_t svr_log_sort(SVR_HANDLE* h, const VYRWCHAR* name, int64_t* count) {
  *count = 0;
  return count_result(h, DB_log_sort(h->instance, name, count));
}

int32_t svr_log_count(SVR_HANDLE* h, int32_t descriptor, int64_t* count) {
  *count = 0;
  DB_LOGFILE_INFO info;
  std::memset(&info, 0, sizeof info);
  if (int32_t rc = checked(h, DB_log_get_by_fdes(h->instance, descriptor, &info))) return rc;
  return count_result(h, DB_log_count(h->instance, &info, count));
}

int32_t svr_log_alter(SVR_HANDLE* h, const VYRWCHAR* name, int32_t change) {
  if (change != 1 && change != 2) return QO_INVALID_PARAM_VALUE;
  DB_LOGFILE_INFO info;
  std::memset(&info, 0, sizeof info);
  if (int32_t rc = checked(h, DB_log_get_by_name(h->instance, name, &info))) return rc;
  // Only the persistence bit changes; the storage bits are the back-end's.
  if (change == 1)
    info.flags |= DB_LOG_PERSISTENT;
  else
    info.flags &= ~DB_LOG_PERSISTENT;
  return checked(h, DB_log_alter(h->instance, &info));
}

int32_t svr_log_combine(SVR_HANDLE* h, const VYRWCHAR* first, const VYRWCHAR* second, const VYRWCHAR* result,
                        int32_t operation, int64_t* count) {
  *count = 0;
  return checked(h, DB_log_combine(h->instance, first, second, result, operation, count));
}

int32_t svr_log_copy(SVR_HANDLE* h, const VYRWCHAR* source, const VYRWCHAR* target) {
  return checked(h, DB_log_copy(h->instance, source, target));
}

int32_t svr_log_make_name(SVR_HANDLE* h, VYRWCHAR* name) { return checked(h, DB_log_make_name(h->instance, name)); }

int32_t svr_log_open_info(SVR_HANDLE* h, DB_LOGFILE_INFO* info, int32_t mode, int32_t* descriptor) {
  *descriptor = 0;
  int32_t fd = 0;
  if (int32_t rc = checked(h, DB_log_open(h->instance, info, mode, &fd))) return rc;
  *descriptor = fd;
  // The client gets the ids, flags and names the back-end settled.
  return checked(h, DB_log_get_by_fdes(h->instance, fd, info));
}

int32_t svr_log_get_by_name(SVR_HANDLE* h, const VYRWCHAR* name, DB_LOGFILE_INFO* out) {
  return checked(h, DB_log_get_by_name(h->instance, name, out));
}

int32_t svr_log_get_by_fdes(SVR_HANDLE* h, int32_t descriptor, DB_LOGFILE_INFO* out) {
  return checked(h, DB_log_get_by_fdes(h->instance, descriptor, out));
}

int32_t svr_log_get_by_owner(SVR_HANDLE* h, const VYRWCHAR* owner, DB_LOGFILE_INFO** list, int32_t* count) {
  *list = nullptr;
  *count = 0;
  return checked(h, DB_log_get_by_owner(h->instance, owner && owner[0] ? owner : nullptr, list, count));
}

int32_t svr_log_get_by_table(SVR_HANDLE* h, const VYRWCHAR* owner, const VYRWCHAR* table, DB_LOGFILE_INFO** list,
                             int32_t* count) {
  *list = nullptr;
  *count = 0;
  return checked(h, DB_log_get_by_table(h->instance, owner && owner[0] ? owner : nullptr, table, list, count));
}

int32_t svr_log_create(SVR_HANDLE* h, DB_LOGFILE_INFO* info) { return checked(h, DB_log_create(h->instance, info)); }

int32_t svr_log_alter_info(SVR_HANDLE* h, DB_LOGFILE_INFO* info) {
  return checked(h, DB_log_alter(h->instance, info));
}

int32_t svr_log_count_info(SVR_HANDLE* h, const DB_LOGFILE_INFO* info, int64_t* count) {
  *count = 0;
  // Only the name counts: the rest of the client's record is not trusted.
  DB_LOGFILE_INFO stored;
  std::memset(&stored, 0, sizeof stored);
  if (int32_t rc = checked(h, DB_log_get_by_name(h->instance, info->name, &stored))) return rc;
  return count_result(h, DB_log_count(h->instance, &stored, count));
}

int32_t svr_log_get_id_list(SVR_HANDLE* h, int32_t descriptor, int32_t most, int64_t* ids, int32_t* count) {
  *count = 0;
  if (most > SVR_LOG_ID_BLOCK) most = SVR_LOG_ID_BLOCK;
  if (most < 0) most = 0;
  int32_t rc = DB_log_get_id_list(h->instance, descriptor, most, ids, count);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) last_xerr_from_instance(h);
  if (*count < 0 || *count > most) *count = 0;
  return rc;
}

int32_t svr_log_grant_access(SVR_HANDLE* h, const VYRWCHAR* owner, const VYRWCHAR* user) {
  return checked(h, DB_log_grant_access(h->instance, owner, user));
}

int32_t svr_log_revoke_access(SVR_HANDLE* h, const VYRWCHAR* owner, const VYRWCHAR* user) {
  return checked(h, DB_log_revoke_access(h->instance, owner, user));
}
