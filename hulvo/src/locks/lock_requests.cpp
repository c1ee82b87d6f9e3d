// Handlers of the lock requests and of the instance-wide lock and process lists, and
// their part of the request table. Each reads all of its arguments before it answers,
// so a refusal leaves nothing of the request on the channel.
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <vyr/chan/channel.h>
#include <vyr/errors.h>
#include <vyr/sm_locks.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reduced.h"
#include "core/svr_reply.h"
#include "core/svr_request_io.h"
#include "core/svr_workers.h"
#include "locks/svr_locks.h"
#include "version/svr_version.h"

namespace {

#define LOCK_TABLE_LEN 227    // 226 characters and the terminator
#define COLUMN_LEN 33
#define VERSION_LEN 98   // a qualified version name: 97 and the terminator
#define ROW_USER_LEN 33

// Return code, then on success the count and, when there are any, the entries; the
// list is freed whatever happens.
template <class Entry, class Writer>
int32_t reply_found(SVR_HANDLE* h, int32_t rc, int32_t count, Entry* list, Writer write) {
  send_return_code(h, rc);
  int32_t out = rc;
  if (rc == 0) {
    if (CH_write_long(h->channel, count) != 0) {
      out = QO_NET_FAILURE;
    } else if (count > 0 && write(h->channel, list, count) != 0) {
      send_return_code(h, QO_NET_FAILURE);
      out = QO_NET_FAILURE;
    }
  }
  lock_list_free(count, list);
  return out;
}

// Return code, then the count in every case (0 after a failure) and the entries.
template <class Entry, class Writer>
int32_t reply_list(SVR_HANDLE* h, int32_t rc, int32_t count, Entry* list, Writer write) {
  send_return_code(h, rc);
  if (rc != 0) count = 0;
  int32_t out = rc;
  if (CH_write_long(h->channel, count) != 0)
    out = QO_NET_FAILURE;
  else if (count > 0 && write(h->channel, list, count) != 0)
    out = QO_NET_FAILURE;
  lock_list_free(count, list);
  return out;
}

int32_t read_layer(SVR_HANDLE* h, VYRWCHAR* table, VYRWCHAR* column) {
  if (CH_read_safe_string(h->channel, table, LOCK_TABLE_LEN) != 0) return QO_NET_FAILURE;
  return CH_read_safe_string(h->channel, column, COLUMN_LEN) != 0 ? QO_NET_FAILURE : 0;
}

bool wide_ids(const SVR_HANDLE* h) { return h->client_release >= CH_RELEASE_64BIT_IDS; }

// A count or row id: 32 bits to older clients, 64 from the release of 64-bit ids on.
int32_t read_id(SVR_HANDLE* h, bool wide, int64_t* v) {
  if (wide) return CH_read_int64(h->channel, v);
  int32_t narrow = 0;
  int32_t rc = CH_read_long(h->channel, &narrow);
  *v = narrow;
  return rc;
}

int32_t write_id(SVR_HANDLE* h, bool wide, int64_t v) {
  return wide ? CH_write_int64(h->channel, v) : CH_write_long(h->channel, static_cast<int32_t>(v));
}

// ---- layer locks ----

int32_t layer_lock_add(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[LOCK_TABLE_LEN], column[COLUMN_LEN];
  int32_t type = 0;
  READ_ARG(read_layer(h, table, column));
  READ_ARG(CH_read_long(h->channel, &type));
  return reply(h, svr_layer_lock_add(h, table, column, type));
}

int32_t read_area_request(SVR_HANDLE* h, VYRWCHAR* table, VYRWCHAR* column, int32_t* type, double area[4]) {
  if (read_layer(h, table, column) != 0 || CH_read_long(h->channel, type) != 0) return QO_NET_FAILURE;
  for (int i = 0; i < 4; ++i)
    if (CH_read_lfloat(h->channel, &area[i]) != 0) return QO_NET_FAILURE;
  return 0;
}

int32_t layer_lock_add_area(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[LOCK_TABLE_LEN], column[COLUMN_LEN];
  int32_t type = 0;
  double area[4] = {};
  READ_ARG(read_area_request(h, table, column, &type, area));
  return reply(h, svr_layer_lock_add_area(h, table, column, type, area));
}

int32_t layer_lock_modify_area(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[LOCK_TABLE_LEN], column[COLUMN_LEN];
  int32_t type = 0;
  double area[4] = {};
  READ_ARG(read_area_request(h, table, column, &type, area));
  return reply(h, svr_layer_lock_modify_area(h, table, column, type, area));
}

int32_t layer_lock_delete(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[LOCK_TABLE_LEN], column[COLUMN_LEN];
  READ_ARG(read_layer(h, table, column));
  return reply(h, svr_layer_lock_delete(h, table, column));
}

int32_t layer_locks_find(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[LOCK_TABLE_LEN], column[COLUMN_LEN];
  READ_ARG(read_layer(h, table, column));
  int32_t count = 0;
  SVR_LAYER_LOCK_ENTRY* list = nullptr;
  int32_t rc = svr_layer_locks_find(h, table, column, &count, &list);
  return reply_found(h, rc, count, list, CH_write_qo_layer_locks_list);
}

int32_t locks_release_all(SVR_HANDLE* h, int32_t) { return reply(h, svr_locks_release_all(h)); }

// ---- table locks ----

int32_t table_lock_add(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[LOCK_TABLE_LEN];
  int32_t mode = 0;
  READ_ARG(CH_read_safe_string(h->channel, table, LOCK_TABLE_LEN));
  READ_ARG(CH_read_long(h->channel, &mode));
  return reply(h, svr_table_lock_add(h, table, mode));
}

int32_t table_lock_delete(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[LOCK_TABLE_LEN];
  READ_ARG(CH_read_safe_string(h->channel, table, LOCK_TABLE_LEN));
  return reply(h, svr_table_lock_delete(h, table));
}

int32_t table_locks_find(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[LOCK_TABLE_LEN];
  READ_ARG(CH_read_safe_string(h->channel, table, LOCK_TABLE_LEN));
  int32_t count = 0;
  SVR_TABLE_LOCK_HOLDER* list = nullptr;
  int32_t rc = svr_table_locks_find(h, table, &count, &list);
  return reply_found(h, rc, count, list, CH_write_qo_table_lock_list);
}

// The names are held as they arrive, so a count that no names follow costs no memory;
// without memory for them they are still read, so the next request starts where the
// client's does.
int32_t table_shared_schema_lock_add(SVR_HANDLE* h, int32_t) {
  int32_t count = 0;
  READ_ARG(CH_read_long(h->channel, &count));
  if (count < 0) return reply(h, QO_INVALID_PARAM_VALUE);
  std::vector<std::u16string> tables;
  bool have_names = true;
  for (int32_t i = 0; i < count; ++i) {
    VYRWCHAR name[LOCK_TABLE_LEN];
    READ_ARG(CH_read_safe_string(h->channel, name, LOCK_TABLE_LEN));
    if (!have_names) continue;
    try {
      tables.emplace_back(name);
    } catch (...) {
      have_names = false;
      tables.clear();
    }
  }
  std::vector<const VYRWCHAR*> names;
  try {
    for (const std::u16string& t : tables) names.push_back(t.c_str());
  } catch (...) {
    have_names = false;
  }
  int32_t rc = have_names ? SM_table_shared_schema_lock_add(h->sm_handle, count, names.data()) : QO_OUT_OF_MEMORY;
  return reply(h, rc);
}

// ---- object locks ----

int32_t object_lock_add(SVR_HANDLE* h, int32_t) {
  SVR_OBJECT_LOCK rec;
  int16_t kind = 0;
  READ_ARG(CH_read_object_lock(h->channel, &rec));
  READ_ARG(CH_read_short(h->channel, &kind));
  return reply(h, svr_object_lock_add(h, &rec, kind));
}

int32_t object_lock_delete(SVR_HANDLE* h, int32_t) {
  SVR_OBJECT_LOCK rec;
  READ_ARG(CH_read_object_lock(h->channel, &rec));
  return reply(h, svr_object_lock_delete(h, &rec));
}

int32_t object_locks_find(SVR_HANDLE* h, int32_t) {
  SVR_OBJECT_LOCK rec;
  READ_ARG(CH_read_object_lock(h->channel, &rec));
  int32_t count = 0;
  SVR_OBJECT_LOCK* list = nullptr;
  int32_t rc = svr_object_locks_find(h, &rec, &count, &list);
  return reply_list(h, rc, count, list, CH_write_object_lock_list);
}

// ---- version locks ----

int32_t version_lock(SVR_HANDLE* h, int32_t) {
  VYRWCHAR version[VERSION_LEN];
  int16_t mode = 0;
  READ_ARG(CH_read_safe_string(h->channel, version, VERSION_LEN));
  READ_ARG(CH_read_short(h->channel, &mode));
  if (int32_t rc = 0; reduced_refused(h, &rc)) return rc;
  return reply(h, version_lock_by_name(h, version, mode));
}

int32_t version_unlock(SVR_HANDLE* h, int32_t) {
  VYRWCHAR version[VERSION_LEN];
  READ_ARG(CH_read_safe_string(h->channel, version, VERSION_LEN));
  if (int32_t rc = 0; reduced_refused(h, &rc)) return rc;
  return reply(h, version_unlock_by_name(h, version));
}

int32_t version_locks_find(SVR_HANDLE* h, int32_t) {
  VYRWCHAR version[VERSION_LEN];
  READ_ARG(CH_read_safe_string(h->channel, version, VERSION_LEN));
  if (int32_t rc = 0; reduced_refused(h, &rc)) return rc;
  int32_t count = 0;
  SVR_VERSION_LOCK_HOLDER* list = nullptr;
  int32_t rc = svr_version_locks_find(h, version, &count, &list);
  return reply_list(h, rc, count, list, CH_write_qo_version_lock_list);
}

// ---- row locks ----

typedef int32_t (*ROW_LOCK_BY_IDS_FN)(SVR_HANDLE*, const VYRWCHAR*, int64_t, int64_t*, int64_t, int64_t*);

int32_t row_lock_remove_ids(SVR_HANDLE* h, const VYRWCHAR* table, int64_t count, int64_t* ids, int64_t state,
                            int64_t* failed) {
  return svr_row_lock_remove_by_ids(h, table, count, ids, state, failed);
}

// Requests 160 and 161: table, count, ids, state; the failing id follows a failure.
int32_t row_lock_by_ids(SVR_HANDLE* h, ROW_LOCK_BY_IDS_FN worker) {
  VYRWCHAR table[LOCK_TABLE_LEN];
  const bool wide = wide_ids(h);
  int64_t count = 0, state = -1;
  READ_ARG(CH_read_safe_string(h->channel, table, LOCK_TABLE_LEN));
  READ_ARG(read_id(h, wide, &count));
  if (count < 0) count = 0;  // nothing follows a count below 1
  RequestIds ids;
  int32_t rc = read_request_ids(h, count, &ids);
  if (rc == QO_NET_FAILURE) return reply(h, rc);
  const bool wide_state = h->client_release >= CH_RELEASE_64BIT_STATES;
  if (read_id(h, wide_state, &state) != 0) return reply(h, QO_NET_FAILURE);
  if (reduced_refused(h, &rc)) return rc;
  int64_t failed = 0;
  if (rc == 0) rc = worker(h, table, count, ids.v, state, &failed);
  send_return_code(h, rc);
  if (rc != 0) {
    // An id an old client cannot hold is sent as 0 rather than cut.
    if (!wide && (failed > INT32_MAX || failed < INT32_MIN)) failed = 0;
    WRITE_RESULT(write_id(h, wide, failed));
  }
  return rc;
}

int32_t row_lock_add(SVR_HANDLE* h, int32_t) { return row_lock_by_ids(h, svr_row_lock_add); }

int32_t row_lock_remove_by_ids(SVR_HANDLE* h, int32_t) { return row_lock_by_ids(h, row_lock_remove_ids); }

// Request 162 (all locks, with their holders) and 163 (one user's).
int32_t row_lock_get_common(SVR_HANDLE* h, int32_t by_user) {
  VYRWCHAR table[LOCK_TABLE_LEN], user[ROW_USER_LEN] = {};
  READ_ARG(CH_read_safe_string(h->channel, table, LOCK_TABLE_LEN));
  if (by_user) READ_ARG(CH_read_safe_string(h->channel, user, ROW_USER_LEN));
  if (int32_t rc = 0; reduced_refused(h, &rc)) return rc;
  const bool wide = wide_ids(h);
  int64_t count = 0;
  int64_t* ids = nullptr;
  VYRWCHAR** users = nullptr;
  int32_t versioned = 0;
  int32_t rc = svr_row_lock_get(h, table, user, &count, &ids, &users, &versioned);
  if (rc == 0 && !wide) {
    bool fits = count <= INT32_MAX;
    for (int64_t i = 0; fits && i < count; ++i) fits = ids[i] <= INT32_MAX;
    if (!fits) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  }
  send_return_code(h, rc);
  int32_t out = rc;
  if (rc == 0) {
    if (write_id(h, wide, count) != 0) {
      out = QO_NET_FAILURE;
    } else if (count > 0) {
      bool written = CH_write_fid_array(h->channel, ids, count) == 0;
      for (int64_t i = 0; written && !by_user && i < count; ++i)
        written = CH_write_dynamic_string(h->channel, users && users[i] ? users[i] : u"") == 0;
      if (!written) {
        send_return_code(h, QO_NET_FAILURE);
        out = QO_NET_FAILURE;
      }
    }
  }
  row_lock_list_free(count, ids, users);
  return out;
}

int32_t row_lock_get(SVR_HANDLE* h, int32_t) { return row_lock_get_common(h, 0); }

int32_t row_lock_get_by_user(SVR_HANDLE* h, int32_t) { return row_lock_get_common(h, 1); }

// ---- instance-wide lists ----

int32_t layer_locks_get_all(SVR_HANDLE* h, int32_t) {
  int32_t count = 0;
  SVR_INSTANCE_LAYER_LOCK* list = nullptr;
  int32_t rc = svr_layer_locks_get_all(h, &count, &list);
  return reply_list(h, rc, count, list, CH_write_qo_instance_layer_lock_list);
}

int32_t object_locks_get_all(SVR_HANDLE* h, int32_t) {
  int32_t count = 0;
  SVR_OBJECT_LOCK* list = nullptr;
  int32_t rc = svr_object_locks_get_all(h, &count, &list);
  return reply_list(h, rc, count, list, CH_write_object_lock_list);
}

int32_t state_locks_get_all(SVR_HANDLE* h, int32_t) {
  int32_t count = 0;
  SVR_INSTANCE_STATE_LOCK* list = nullptr;
  int32_t rc = served(h, [&] { return svr_state_locks_get_all(h, &count, &list); });
  return reply_list(h, rc, count, list, CH_write_qo_instance_state_lock_list);
}

int32_t table_locks_get_all(SVR_HANDLE* h, int32_t) {
  int32_t count = 0;
  SVR_INSTANCE_TABLE_LOCK* list = nullptr;
  int32_t rc = svr_table_locks_get_all(h, &count, &list);
  return reply_list(h, rc, count, list, CH_write_qo_instance_table_lock_list);
}

int32_t process_stats_get_all(SVR_HANDLE* h, int32_t) {
  int32_t count = 0;
  SVR_PROCESS_STATS* list = nullptr;
  int32_t rc = svr_process_stats_get_all(h, &count, &list);
  return reply_list(h, rc, count, list, CH_write_qo_instance_statistics_lock_list);
}

// The count follows only a success.
int32_t users_get_all(SVR_HANDLE* h, int32_t) {
  int32_t count = 0;
  SVR_USER_ENTRY* list = nullptr;
  int32_t rc = svr_users_get_all(h, &count, &list);
  return reply_found(h, rc, count, list, CH_write_qo_instance_user_list);
}

int32_t version_locks_get_all(SVR_HANDLE* h, int32_t) {
  int32_t count = 0;
  SVR_INSTANCE_VERSION_LOCK* list = nullptr;
  int32_t rc = served(h, [&] { return svr_version_locks_get_all(h, &count, &list); });
  return reply_list(h, rc, count, list, CH_write_qo_instance_version_lock_list);
}

}  // namespace

const SvrRequestEntry svr_lock_requests[] = {
    {SVR_REQ_LAYER_LOCK_ADD, layer_lock_add},
    {SVR_REQ_LAYER_LOCK_ADD_AREA, layer_lock_add_area},
    {SVR_REQ_LAYER_LOCK_MODIFY_AREA, layer_lock_modify_area},
    {SVR_REQ_LAYER_LOCK_DELETE, layer_lock_delete},
    {SVR_REQ_LOCKS_RELEASE_ALL, locks_release_all},
    {SVR_REQ_LAYER_LOCKS_FIND, layer_locks_find},
    {SVR_REQ_TABLE_LOCK_ADD, table_lock_add},
    {SVR_REQ_TABLE_LOCK_DELETE, table_lock_delete},
    {SVR_REQ_TABLE_LOCKS_FIND, table_locks_find},
    {SVR_REQ_ROW_LOCK_ADD, row_lock_add},
    {SVR_REQ_ROW_LOCK_REMOVE_BY_IDS, row_lock_remove_by_ids},
    {SVR_REQ_ROW_LOCK_GET, row_lock_get},
    {SVR_REQ_ROW_LOCK_GET_BY_USER, row_lock_get_by_user},
    {SVR_REQ_OBJECT_LOCK_ADD, object_lock_add},
    {SVR_REQ_OBJECT_LOCK_DELETE, object_lock_delete},
    {SVR_REQ_OBJECT_LOCKS_FIND, object_locks_find},
    {SVR_REQ_VERSION_LOCK, version_lock},
    {SVR_REQ_VERSION_UNLOCK, version_unlock},
    {SVR_REQ_VERSION_LOCKS_FIND, version_locks_find},
    {SVR_REQ_LAYER_LOCKS_GET_ALL, layer_locks_get_all},
    {SVR_REQ_OBJECT_LOCKS_GET_ALL, object_locks_get_all},
    {SVR_REQ_STATE_LOCKS_GET_ALL, state_locks_get_all},
    {SVR_REQ_TABLE_LOCKS_GET_ALL, table_locks_get_all},
    {SVR_REQ_PROCESS_STATS_GET_ALL, process_stats_get_all},
    {SVR_REQ_USERS_GET_ALL, users_get_all},
    {SVR_REQ_VERSION_LOCKS_GET_ALL, version_locks_get_all},
    {SVR_REQ_TABLE_SHARED_SCHEMA_LOCK_ADD, table_shared_schema_lock_add},
};
const int32_t svr_lock_request_count = static_cast<int32_t>(sizeof svr_lock_requests / sizeof svr_lock_requests[0]);
