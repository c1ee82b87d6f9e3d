// Typed helpers of the lock requests and the instance-wide lock and process lists.
#include <vyr/client/client.h>

#include "client_reply.h"

#include <cstdlib>

#include <vyr/errors.h>
#include <vyr/request_codes.h>

namespace vyr::client {

namespace {

int32_t write_layer(VYR_CHANNEL* ch, SVR_REQUEST_CODE code, const std::u16string& table, const std::u16string& column) {
  CHECK(CH_write_command(ch, code));
  CHECK(CH_write_nstring(ch, table.c_str()));
  CHECK(CH_write_nstring(ch, column.c_str()));
  return 0;
}

// A count and its entries after the return code: always (count_always) or on success only.
template <class Entry, class Reader>
int32_t read_list(VYR_CHANNEL* ch, int32_t rc, bool count_always, std::vector<Entry>* list, int32_t* count_out,
                  Reader read) {
  list->clear();
  if (count_out) *count_out = -1;
  if (rc == kNet || (!count_always && rc != 0)) return rc;
  int32_t count = 0;
  CHECK(CH_read_long(ch, &count));
  if (count_out) *count_out = count;
  if (count > 0) {
    list->resize(static_cast<size_t>(count));
    CHECK(read(ch, list->data(), count));
  }
  return rc;
}

}  // namespace

int32_t Client::layer_lock_add(const std::u16string& table, const std::u16string& column, int32_t type) {
  CHECK(write_layer(ch_, SVR_REQ_LAYER_LOCK_ADD, table, column));
  CHECK(CH_write_long(ch_, type));
  return read_rc(ch_);
}

int32_t Client::layer_lock_area(SVR_REQUEST_CODE code, const std::u16string& table, const std::u16string& column, int32_t type,
                                const double area[4]) {
  CHECK(write_layer(ch_, code, table, column));
  CHECK(CH_write_long(ch_, type));
  for (int i = 0; i < 4; ++i) CHECK(CH_write_lfloat(ch_, area[i]));
  return read_rc(ch_);
}

int32_t Client::layer_lock_delete(const std::u16string& table, const std::u16string& column) {
  CHECK(write_layer(ch_, SVR_REQ_LAYER_LOCK_DELETE, table, column));
  return read_rc(ch_);
}

int32_t Client::locks_release_all() { return call(SVR_REQ_LOCKS_RELEASE_ALL); }

int32_t Client::layer_locks_find(const std::u16string& table, const std::u16string& column,
                                 std::vector<SVR_LAYER_LOCK_ENTRY>* list) {
  CHECK(write_layer(ch_, SVR_REQ_LAYER_LOCKS_FIND, table, column));
  return read_list(ch_, read_rc(ch_), false, list, nullptr, CH_read_qo_layer_locks_list);
}

int32_t Client::table_lock_add(const std::u16string& table, int32_t mode) {
  CHECK(CH_write_command(ch_, SVR_REQ_TABLE_LOCK_ADD));
  CHECK(CH_write_nstring(ch_, table.c_str()));
  CHECK(CH_write_long(ch_, mode));
  return read_rc(ch_);
}

int32_t Client::table_lock_delete(const std::u16string& table) {
  CHECK(CH_write_command(ch_, SVR_REQ_TABLE_LOCK_DELETE));
  CHECK(CH_write_nstring(ch_, table.c_str()));
  return read_rc(ch_);
}

int32_t Client::table_locks_find(const std::u16string& table, std::vector<SVR_TABLE_LOCK_HOLDER>* list) {
  CHECK(CH_write_command(ch_, SVR_REQ_TABLE_LOCKS_FIND));
  CHECK(CH_write_nstring(ch_, table.c_str()));
  return read_list(ch_, read_rc(ch_), false, list, nullptr, CH_read_qo_table_lock_list);
}

int32_t Client::table_shared_schema_lock_add(const std::vector<std::u16string>& tables) {
  CHECK(CH_write_command(ch_, SVR_REQ_TABLE_SHARED_SCHEMA_LOCK_ADD));
  CHECK(CH_write_long(ch_, static_cast<int32_t>(tables.size())));
  for (const auto& t : tables) CHECK(CH_write_nstring(ch_, t.c_str()));
  return read_rc(ch_);
}

int32_t Client::object_lock_add(const SVR_OBJECT_LOCK& lock, int16_t kind) {
  CHECK(CH_write_command(ch_, SVR_REQ_OBJECT_LOCK_ADD));
  CHECK(CH_write_object_lock(ch_, &lock));
  CHECK(CH_write_short(ch_, kind));
  return read_rc(ch_);
}

int32_t Client::object_lock_delete(const SVR_OBJECT_LOCK& lock) {
  CHECK(CH_write_command(ch_, SVR_REQ_OBJECT_LOCK_DELETE));
  CHECK(CH_write_object_lock(ch_, &lock));
  return read_rc(ch_);
}

int32_t Client::object_locks_find(const SVR_OBJECT_LOCK& example, std::vector<SVR_OBJECT_LOCK>* list) {
  CHECK(CH_write_command(ch_, SVR_REQ_OBJECT_LOCKS_FIND));
  CHECK(CH_write_object_lock(ch_, &example));
  return read_list(ch_, read_rc(ch_), true, list, nullptr, CH_read_object_lock_list);
}

int32_t Client::version_lock(const std::u16string& version, int16_t mode) {
  CHECK(CH_write_command(ch_, SVR_REQ_VERSION_LOCK));
  CHECK(CH_write_nstring(ch_, version.c_str()));
  CHECK(CH_write_short(ch_, mode));
  return read_rc(ch_);
}

int32_t Client::version_unlock(const std::u16string& version) {
  CHECK(CH_write_command(ch_, SVR_REQ_VERSION_UNLOCK));
  CHECK(CH_write_nstring(ch_, version.c_str()));
  return read_rc(ch_);
}

int32_t Client::version_locks_find(const std::u16string& version, std::vector<SVR_VERSION_LOCK_HOLDER>* list,
                                   int32_t* count) {
  CHECK(CH_write_command(ch_, SVR_REQ_VERSION_LOCKS_FIND));
  CHECK(CH_write_nstring(ch_, version.c_str()));
  return read_list(ch_, read_rc(ch_), true, list, count, CH_read_qo_version_lock_list);
}

namespace {

// A count or id: 32 bits to clients below the release of 64-bit ids.
int32_t write_lock_id(VYR_CHANNEL* ch, bool wide, int64_t v) {
  return wide ? CH_write_int64(ch, v) : CH_write_long(ch, static_cast<int32_t>(v));
}

int32_t read_lock_id(VYR_CHANNEL* ch, bool wide, int64_t* v) {
  if (wide) return CH_read_int64(ch, v);
  int32_t n = 0;
  int32_t rc = CH_read_long(ch, &n);
  *v = n;
  return rc;
}

int32_t row_lock_by_ids(VYR_CHANNEL* ch, SVR_REQUEST_CODE code, bool wide, const std::u16string& table,
                        const std::vector<int64_t>& ids, int64_t state, int64_t* failed_id) {
  CHECK(CH_write_command(ch, code));
  CHECK(CH_write_nstring(ch, table.c_str()));
  CHECK(write_lock_id(ch, wide, static_cast<int64_t>(ids.size())));
  if (!ids.empty()) CHECK(CH_write_fid_array(ch, ids.data(), static_cast<int64_t>(ids.size())));
  CHECK(write_lock_id(ch, CH_get_release(ch) >= CH_RELEASE_64BIT_STATES, state));
  int32_t rc = read_rc(ch);
  int64_t failed = 0;
  if (rc != 0 && rc != kNet) CHECK(read_lock_id(ch, wide, &failed));
  if (failed_id) *failed_id = failed;
  return rc;
}

}  // namespace

int32_t Client::row_lock_add(const std::u16string& table, const std::vector<int64_t>& ids, int64_t state,
                             int64_t* failed_id) {
  return row_lock_by_ids(ch_, SVR_REQ_ROW_LOCK_ADD, wide_ids(), table, ids, state, failed_id);
}

int32_t Client::row_lock_remove_by_ids(const std::u16string& table, const std::vector<int64_t>& ids, int64_t state,
                                       int64_t* failed_id) {
  return row_lock_by_ids(ch_, SVR_REQ_ROW_LOCK_REMOVE_BY_IDS, wide_ids(), table, ids, state, failed_id);
}

int32_t Client::row_lock_get(const std::u16string& table, const std::u16string& user, std::vector<int64_t>* ids,
                             std::vector<std::u16string>* users) {
  ids->clear();
  if (users) users->clear();
  bool by_user = !user.empty();
  CHECK(CH_write_command(ch_, by_user ? SVR_REQ_ROW_LOCK_GET_BY_USER : SVR_REQ_ROW_LOCK_GET));
  CHECK(CH_write_nstring(ch_, table.c_str()));
  if (by_user) CHECK(CH_write_nstring(ch_, user.c_str()));
  int32_t rc = read_rc(ch_);
  if (rc != 0) return rc;
  int64_t count = 0;
  CHECK(read_lock_id(ch_, wide_ids(), &count));
  if (count <= 0) return 0;
  ids->resize(static_cast<size_t>(count));
  CHECK(CH_read_fid_array(ch_, ids->data(), count));
  if (by_user) return 0;
  for (int64_t i = 0; i < count; ++i) {
    VYRWCHAR* name = nullptr;
    CHECK(CH_read_dynamic_string(ch_, &name));
    if (users) users->push_back(name ? name : u"");
    std::free(name);
  }
  return 0;
}

int32_t Client::layer_locks_get_all(std::vector<SVR_INSTANCE_LAYER_LOCK>* list, int32_t* count) {
  return read_list(ch_, call(SVR_REQ_LAYER_LOCKS_GET_ALL), true, list, count, CH_read_qo_instance_layer_lock_list);
}

int32_t Client::object_locks_get_all(std::vector<SVR_OBJECT_LOCK>* list, int32_t* count) {
  return read_list(ch_, call(SVR_REQ_OBJECT_LOCKS_GET_ALL), true, list, count, CH_read_object_lock_list);
}

int32_t Client::state_locks_get_all(std::vector<SVR_INSTANCE_STATE_LOCK>* list, int32_t* count) {
  return read_list(ch_, call(SVR_REQ_STATE_LOCKS_GET_ALL), true, list, count, CH_read_qo_instance_state_lock_list);
}

int32_t Client::table_locks_get_all(std::vector<SVR_INSTANCE_TABLE_LOCK>* list, int32_t* count) {
  return read_list(ch_, call(SVR_REQ_TABLE_LOCKS_GET_ALL), true, list, count, CH_read_qo_instance_table_lock_list);
}

int32_t Client::process_stats_get_all(std::vector<SVR_PROCESS_STATS>* list, int32_t* count) {
  return read_list(ch_, call(SVR_REQ_PROCESS_STATS_GET_ALL), true, list, count, CH_read_qo_instance_statistics_lock_list);
}

int32_t Client::users_get_all(std::vector<SVR_USER_ENTRY>* list, int32_t* count) {
  return read_list(ch_, call(SVR_REQ_USERS_GET_ALL), false, list, count, CH_read_qo_instance_user_list);
}

int32_t Client::version_locks_get_all(std::vector<SVR_INSTANCE_VERSION_LOCK>* list, int32_t* count) {
  return read_list(ch_, call(SVR_REQ_VERSION_LOCKS_GET_ALL), true, list, count, CH_read_qo_instance_version_lock_list);
}

}  // namespace vyr::client
