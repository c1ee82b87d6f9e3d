// Handlers of the lock requests and of the instance-wide lock and process lists. Each
// reads all of its arguments before it answers, so a refusal leaves nothing of the
// request on the channel.
#include <cstdlib>
#include <vector>

#include <vyr/chan/channel.h>
#include <vyr/errors.h>
#include <vyr/sm_locks.h>

#include "svr_locks.h"

namespace {

#define TABLE_LEN 227  // 226 characters and the terminator
#define COLUMN_LEN 33

// A failed argument read: answer -10 and end the loop.
#define READ_ARG(expr)                     \
  do {                                     \
    if ((expr) != 0) {                     \
      send_return_code(h, QO_NET_FAILURE); \
      return QO_NET_FAILURE;               \
    }                                      \
  } while (0)

#define WRITE_RESULT(expr)                  \
  do {                                      \
    if ((expr) != 0) return QO_NET_FAILURE; \
  } while (0)

int32_t reply(SVR_HANDLE* h, int32_t rc) {
  send_return_code(h, rc);
  return rc;
}

// Return code, then on success the count and, when there are any, the entries.
template <class Entry, class Writer>
int32_t reply_found(SVR_HANDLE* h, int32_t rc, const std::vector<Entry>& list, Writer write) {
  send_return_code(h, rc);
  if (rc != 0) return rc;
  int32_t count = static_cast<int32_t>(list.size());
  WRITE_RESULT(CH_write_long(h->channel, count));
  if (count > 0 && write(h->channel, list.data(), count) != 0) {
    send_return_code(h, QO_NET_FAILURE);
    return QO_NET_FAILURE;
  }
  return 0;
}

// Return code, then the count in every case (0 after a failure) and the entries.
template <class Entry, class Writer>
int32_t reply_list(SVR_HANDLE* h, int32_t rc, const std::vector<Entry>& list, Writer write) {
  send_return_code(h, rc);
  int32_t count = rc == 0 ? static_cast<int32_t>(list.size()) : 0;
  WRITE_RESULT(CH_write_long(h->channel, count));
  if (count > 0) WRITE_RESULT(write(h->channel, list.data(), count));
  return rc;
}

int32_t read_layer(SVR_HANDLE* h, VYRWCHAR* table, VYRWCHAR* column) {
  if (CH_read_safe_string(h->channel, table, TABLE_LEN) != 0) return QO_NET_FAILURE;
  return CH_read_safe_string(h->channel, column, COLUMN_LEN) != 0 ? QO_NET_FAILURE : 0;
}

}  // namespace

// ---- layer locks ----

int32_t req_layer_lock_add(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[TABLE_LEN], column[COLUMN_LEN];
  int32_t type = 0;
  READ_ARG(read_layer(h, table, column));
  READ_ARG(CH_read_long(h->channel, &type));
  return reply(h, layer_lock_add(h, table, column, type));
}

int32_t req_layer_lock_area(SVR_HANDLE* h, int32_t code) {
  VYRWCHAR table[TABLE_LEN], column[COLUMN_LEN];
  int32_t type = 0;
  double area[4] = {};
  READ_ARG(read_layer(h, table, column));
  READ_ARG(CH_read_long(h->channel, &type));
  for (double& v : area) READ_ARG(CH_read_lfloat(h->channel, &v));
  return reply(h, code == 10 ? layer_lock_add_area(h, table, column, type, area)
                             : layer_lock_modify_area(h, table, column, type, area));
}

int32_t req_layer_lock_delete(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[TABLE_LEN], column[COLUMN_LEN];
  READ_ARG(read_layer(h, table, column));
  return reply(h, layer_lock_delete(h, table, column));
}

int32_t req_layer_locks_find(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[TABLE_LEN], column[COLUMN_LEN];
  READ_ARG(read_layer(h, table, column));
  std::vector<SVR_LAYER_LOCK_ENTRY> list;
  int32_t rc = layer_locks_find(h, table, column, &list);
  return reply_found(h, rc, list, svr_write_layer_lock_list);
}

int32_t req_locks_release_all(SVR_HANDLE* h, int32_t) { return reply(h, locks_release_all(h)); }

// ---- table locks ----

int32_t req_table_lock_add(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[TABLE_LEN];
  int32_t mode = 0;
  READ_ARG(CH_read_safe_string(h->channel, table, TABLE_LEN));
  READ_ARG(CH_read_long(h->channel, &mode));
  return reply(h, table_lock_add(h, table, mode));
}

int32_t req_table_lock_delete(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[TABLE_LEN];
  READ_ARG(CH_read_safe_string(h->channel, table, TABLE_LEN));
  return reply(h, table_lock_delete(h, table));
}

int32_t req_table_locks_find(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[TABLE_LEN];
  READ_ARG(CH_read_safe_string(h->channel, table, TABLE_LEN));
  std::vector<SVR_TABLE_LOCK_HOLDER> list;
  int32_t rc = table_locks_find(h, table, &list);
  return reply_found(h, rc, list, svr_write_table_lock_holders);
}

// Without memory for the names they are still read, so the next request starts where
// the client's does.
int32_t req_table_shared_schema_lock_add(SVR_HANDLE* h, int32_t) {
  int32_t count = 0;
  READ_ARG(CH_read_long(h->channel, &count));
  if (count < 0) return reply(h, QO_INVALID_PARAM_VALUE);
  VYRWCHAR* block = count > 0 ? static_cast<VYRWCHAR*>(std::calloc(static_cast<size_t>(count), TABLE_LEN * sizeof(VYRWCHAR)))
                              : nullptr;
  std::vector<const VYRWCHAR*> names;
  bool have_names = block != nullptr || count == 0;
  if (have_names) {
    try {
      names.reserve(static_cast<size_t>(count));
    } catch (...) {
      have_names = false;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    VYRWCHAR scratch[TABLE_LEN];
    VYRWCHAR* into = have_names ? block + static_cast<size_t>(i) * TABLE_LEN : scratch;
    if (CH_read_safe_string(h->channel, into, TABLE_LEN) != 0) {
      std::free(block);
      send_return_code(h, QO_NET_FAILURE);
      return QO_NET_FAILURE;
    }
    if (have_names) names.push_back(into);
  }
  int32_t rc = have_names ? SM_table_shared_schema_lock_add(h->sm_handle, count, names.data()) : QO_OUT_OF_MEMORY;
  std::free(block);
  return reply(h, rc);
}

// ---- object locks ----

int32_t req_object_lock_add(SVR_HANDLE* h, int32_t) {
  SVR_OBJECT_LOCK rec;
  int16_t kind = 0;
  READ_ARG(svr_read_object_lock(h->channel, &rec));
  READ_ARG(CH_read_short(h->channel, &kind));
  return reply(h, object_lock_add(h, &rec, kind));
}

int32_t req_object_lock_delete(SVR_HANDLE* h, int32_t) {
  SVR_OBJECT_LOCK rec;
  READ_ARG(svr_read_object_lock(h->channel, &rec));
  return reply(h, object_lock_delete(h, &rec));
}

int32_t req_object_locks_find(SVR_HANDLE* h, int32_t) {
  SVR_OBJECT_LOCK rec;
  READ_ARG(svr_read_object_lock(h->channel, &rec));
  std::vector<SVR_OBJECT_LOCK> list;
  int32_t rc = object_locks_find(h, &rec, &list);
  return reply_list(h, rc, list, svr_write_object_lock_list);
}

// ---- instance-wide lists ----

int32_t req_layer_locks_get_all(SVR_HANDLE* h, int32_t) {
  std::vector<SVR_INSTANCE_LAYER_LOCK> list;
  int32_t rc = layer_locks_get_all(h, &list);
  return reply_list(h, rc, list, svr_write_instance_layer_locks);
}

int32_t req_object_locks_get_all(SVR_HANDLE* h, int32_t) {
  std::vector<SVR_OBJECT_LOCK> list;
  int32_t rc = object_locks_get_all(h, &list);
  return reply_list(h, rc, list, svr_write_object_lock_list);
}

int32_t req_state_locks_get_all(SVR_HANDLE* h, int32_t) {
  std::vector<SVR_INSTANCE_STATE_LOCK> list;
  int32_t rc = state_locks_get_all(h, &list);
  return reply_list(h, rc, list, svr_write_instance_state_locks);
}

int32_t req_table_locks_get_all(SVR_HANDLE* h, int32_t) {
  std::vector<SVR_INSTANCE_TABLE_LOCK> list;
  int32_t rc = table_locks_get_all(h, &list);
  return reply_list(h, rc, list, svr_write_instance_table_locks);
}

int32_t req_process_stats_get_all(SVR_HANDLE* h, int32_t) {
  std::vector<SVR_PROCESS_STATS> list;
  int32_t rc = process_stats_get_all(h, &list);
  return reply_list(h, rc, list, svr_write_process_stats);
}

// The count follows only a success.
int32_t req_users_get_all(SVR_HANDLE* h, int32_t) {
  std::vector<SVR_USER_ENTRY> list;
  int32_t rc = users_get_all(h, &list);
  return reply_found(h, rc, list, svr_write_user_list);
}

int32_t req_version_locks_get_all(SVR_HANDLE* h, int32_t) {
  std::vector<SVR_INSTANCE_VERSION_LOCK> list;
  int32_t rc = version_locks_get_all(h, &list);
  return reply_list(h, rc, list, svr_write_instance_version_locks);
}
