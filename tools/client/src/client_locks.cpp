// Typed helpers of the lock requests and the instance-wide lock and process lists.
#include <vyr/client/client.h>

#include <vyr/errors.h>

namespace vyr::client {

namespace {

constexpr int32_t kNet = QO_NET_FAILURE;

#define CHECK(expr)               \
  do {                            \
    if ((expr) != 0) return kNet; \
  } while (0)

int32_t read_rc(VYR_CHANNEL* ch) {
  int32_t rc = 0;
  CHECK(CH_read_long(ch, &rc));
  return rc;
}

int32_t write_layer(VYR_CHANNEL* ch, int32_t code, const std::u16string& table, const std::u16string& column) {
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
  CHECK(write_layer(ch_, 9, table, column));
  CHECK(CH_write_long(ch_, type));
  return read_rc(ch_);
}

int32_t Client::layer_lock_area(int32_t code, const std::u16string& table, const std::u16string& column, int32_t type,
                                const double area[4]) {
  CHECK(write_layer(ch_, code, table, column));
  CHECK(CH_write_long(ch_, type));
  for (int i = 0; i < 4; ++i) CHECK(CH_write_lfloat(ch_, area[i]));
  return read_rc(ch_);
}

int32_t Client::layer_lock_delete(const std::u16string& table, const std::u16string& column) {
  CHECK(write_layer(ch_, 12, table, column));
  return read_rc(ch_);
}

int32_t Client::locks_release_all() { return call(13); }

int32_t Client::layer_locks_find(const std::u16string& table, const std::u16string& column,
                                 std::vector<SVR_LAYER_LOCK_ENTRY>* list) {
  CHECK(write_layer(ch_, 73, table, column));
  return read_list(ch_, read_rc(ch_), false, list, nullptr, svr_read_layer_lock_list);
}

int32_t Client::table_lock_add(const std::u16string& table, int32_t mode) {
  CHECK(CH_write_command(ch_, 93));
  CHECK(CH_write_nstring(ch_, table.c_str()));
  CHECK(CH_write_long(ch_, mode));
  return read_rc(ch_);
}

int32_t Client::table_lock_delete(const std::u16string& table) {
  CHECK(CH_write_command(ch_, 94));
  CHECK(CH_write_nstring(ch_, table.c_str()));
  return read_rc(ch_);
}

int32_t Client::table_locks_find(const std::u16string& table, std::vector<SVR_TABLE_LOCK_HOLDER>* list) {
  CHECK(CH_write_command(ch_, 95));
  CHECK(CH_write_nstring(ch_, table.c_str()));
  return read_list(ch_, read_rc(ch_), false, list, nullptr, svr_read_table_lock_holders);
}

int32_t Client::table_shared_schema_lock_add(const std::vector<std::u16string>& tables) {
  CHECK(CH_write_command(ch_, 353));
  CHECK(CH_write_long(ch_, static_cast<int32_t>(tables.size())));
  for (const auto& t : tables) CHECK(CH_write_nstring(ch_, t.c_str()));
  return read_rc(ch_);
}

int32_t Client::object_lock_add(const SVR_OBJECT_LOCK& lock, int16_t kind) {
  CHECK(CH_write_command(ch_, 196));
  CHECK(svr_write_object_lock(ch_, &lock));
  CHECK(CH_write_short(ch_, kind));
  return read_rc(ch_);
}

int32_t Client::object_lock_delete(const SVR_OBJECT_LOCK& lock) {
  CHECK(CH_write_command(ch_, 197));
  CHECK(svr_write_object_lock(ch_, &lock));
  return read_rc(ch_);
}

int32_t Client::object_locks_find(const SVR_OBJECT_LOCK& example, std::vector<SVR_OBJECT_LOCK>* list) {
  CHECK(CH_write_command(ch_, 198));
  CHECK(svr_write_object_lock(ch_, &example));
  return read_list(ch_, read_rc(ch_), true, list, nullptr, svr_read_object_lock_list);
}

int32_t Client::layer_locks_get_all(std::vector<SVR_INSTANCE_LAYER_LOCK>* list, int32_t* count) {
  return read_list(ch_, call(236), true, list, count, svr_read_instance_layer_locks);
}

int32_t Client::object_locks_get_all(std::vector<SVR_OBJECT_LOCK>* list, int32_t* count) {
  return read_list(ch_, call(237), true, list, count, svr_read_object_lock_list);
}

int32_t Client::state_locks_get_all(std::vector<SVR_INSTANCE_STATE_LOCK>* list, int32_t* count) {
  return read_list(ch_, call(238), true, list, count, svr_read_instance_state_locks);
}

int32_t Client::table_locks_get_all(std::vector<SVR_INSTANCE_TABLE_LOCK>* list, int32_t* count) {
  return read_list(ch_, call(239), true, list, count, svr_read_instance_table_locks);
}

int32_t Client::process_stats_get_all(std::vector<SVR_PROCESS_STATS>* list, int32_t* count) {
  return read_list(ch_, call(240), true, list, count, svr_read_process_stats);
}

int32_t Client::users_get_all(std::vector<SVR_USER_ENTRY>* list, int32_t* count) {
  return read_list(ch_, call(241), false, list, count, svr_read_user_list);
}

int32_t Client::version_locks_get_all(std::vector<SVR_INSTANCE_VERSION_LOCK>* list, int32_t* count) {
  return read_list(ch_, call(242), true, list, count, svr_read_instance_version_locks);
}

}  // namespace vyr::client
