// Typed helpers of the log-file requests.
#include <vyr/client/logfile.h>

#include "client_reply.h"

#include <cstring>

#include <vyr/chan/logfile_codecs.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>

namespace vyr::client {

namespace {

// The release the client reported with request 218 decides the width.
bool wide_ids(Client& c) { return CH_get_release(c.channel()) >= CH_RELEASE_64BIT_IDS; }

int32_t write_log_id(Client& c, int64_t v) {
  return wide_ids(c) ? CH_write_int64(c.channel(), v) : CH_write_long(c.channel(), static_cast<int32_t>(v));
}

int32_t read_log_id(Client& c, int64_t* v) {
  if (wide_ids(c)) return CH_read_int64(c.channel(), v);
  int32_t narrow = 0;
  int32_t rc = CH_read_long(c.channel(), &narrow);
  *v = narrow;
  return rc;
}

int32_t code_and_name(Client& c, SVR_REQUEST_CODE code, const std::u16string& name) {
  CHECK(CH_write_command(c.channel(), code));
  CHECK(CH_write_nstring(c.channel(), name.c_str()));
  return 0;
}

int32_t name_request(Client& c, SVR_REQUEST_CODE code, const std::u16string& name) {
  CHECK(code_and_name(c, code, name));
  return read_rc(c.channel());
}

int32_t count_reply(Client& c, int64_t* count) {
  *count = 0;
  int32_t rc = read_rc(c.channel());
  if (rc == 0) CHECK(read_log_id(c, count));
  return rc;
}

int32_t record_reply(Client& c, DB_LOGFILE_INFO* out) {
  int32_t rc = read_rc(c.channel());
  if (rc == 0) CHECK(CH_read_logfile(c.channel(), out));
  return rc;
}

int32_t records_reply(Client& c, std::vector<DB_LOGFILE_INFO>* out) {
  out->clear();
  int32_t rc = read_rc(c.channel());
  if (rc != 0) return rc;
  int32_t count = 0;
  CHECK(CH_read_long(c.channel(), &count));
  if (count > 0) {
    out->resize(static_cast<size_t>(count));
    CHECK(CH_read_logfile_list(c.channel(), count, out->data()));
  }
  return rc;
}

int32_t id_list(Client& c, SVR_REQUEST_CODE code, int32_t fd, const std::vector<int64_t>& ids, int64_t count) {
  CHECK(CH_write_command(c.channel(), code));
  CHECK(CH_write_long(c.channel(), fd));
  CHECK(write_log_id(c, count));
  if (count > 0 && !ids.empty()) CHECK(CH_write_fid_array(c.channel(), ids.data(), static_cast<int64_t>(ids.size())));
  return read_rc(c.channel());
}

}  // namespace

int32_t log_open(Client& c, const std::u16string& name, int32_t mode, const std::u16string& table,
                 int32_t persistent, int32_t* fd, std::u16string* table_out) {
  *fd = 0;
  CHECK(code_and_name(c, SVR_REQ_LOG_OPEN, name));
  CHECK(CH_write_long(c.channel(), mode));
  if (mode == 1 || mode == 3) {
    CHECK(CH_write_nstring(c.channel(), table.c_str()));
    CHECK(CH_write_long(c.channel(), persistent));
  }
  int32_t rc = read_rc(c.channel());
  if (rc != 0) return rc;
  if (mode == 2) {
    VYRWCHAR t[DB_LOG_TABLE_LEN + 1] = {};
    CHECK(CH_read_safe_string(c.channel(), t, DB_LOG_TABLE_LEN + 1));
    if (table_out) *table_out = t;
  }
  CHECK(CH_read_long(c.channel(), fd));
  return 0;
}

int32_t log_close(Client& c, int32_t fd) { return c.call(SVR_REQ_LOG_CLOSE, {fd}); }

int32_t log_delete(Client& c, const std::u16string& name) { return name_request(c, SVR_REQ_LOG_DELETE, name); }

int32_t log_add_id(Client& c, int32_t fd, int64_t id) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_LOG_ADD_ID));
  CHECK(CH_write_long(c.channel(), fd));
  CHECK(write_log_id(c, id));
  return read_rc(c.channel());
}

int32_t log_add_id_list(Client& c, int32_t fd, const std::vector<int64_t>& ids, const int64_t* count_override) {
  return id_list(c, SVR_REQ_LOG_ADD_ID_LIST, fd, ids,
                 count_override ? *count_override : static_cast<int64_t>(ids.size()));
}

int32_t log_delete_id_list(Client& c, int32_t fd, const std::vector<int64_t>& ids) {
  return id_list(c, SVR_REQ_LOG_DELETE_ID_LIST, fd, ids, static_cast<int64_t>(ids.size()));
}

int32_t log_sort(Client& c, const std::u16string& name, int64_t* count) {
  CHECK(code_and_name(c, SVR_REQ_LOG_SORT, name));
  return count_reply(c, count);
}

int32_t log_count(Client& c, int32_t fd, int64_t* count) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_LOG_COUNT));
  CHECK(CH_write_long(c.channel(), fd));
  return count_reply(c, count);
}

int32_t log_alter(Client& c, const std::u16string& name, int32_t change) {
  CHECK(code_and_name(c, SVR_REQ_LOG_ALTER, name));
  CHECK(CH_write_long(c.channel(), change));
  return read_rc(c.channel());
}

int32_t log_combine(Client& c, const std::u16string& first, const std::u16string& second,
                    const std::u16string& result, int32_t operation, int64_t* value) {
  CHECK(code_and_name(c, SVR_REQ_LOG_COMBINE, first));
  CHECK(CH_write_nstring(c.channel(), second.c_str()));
  CHECK(CH_write_nstring(c.channel(), result.c_str()));
  CHECK(CH_write_long(c.channel(), operation));
  CHECK(read_log_id(c, value));
  return *value < 0 ? static_cast<int32_t>(*value) : 0;
}

int32_t log_copy(Client& c, const std::u16string& source, const std::u16string& target) {
  CHECK(code_and_name(c, SVR_REQ_LOG_COPY, source));
  CHECK(CH_write_nstring(c.channel(), target.c_str()));
  return read_rc(c.channel());
}

int32_t log_make_name(Client& c, std::u16string* name) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_LOG_MAKE_NAME));
  int32_t rc = read_rc(c.channel());
  if (rc != 0) return rc;
  VYRWCHAR n[DB_LOG_NAME_LEN] = {};
  CHECK(CH_read_safe_string(c.channel(), n, DB_LOG_NAME_LEN));
  *name = n;
  return 0;
}

int32_t log_open_info(Client& c, DB_LOGFILE_INFO* info, int32_t mode, int32_t* fd) {
  *fd = 0;
  CHECK(CH_write_command(c.channel(), SVR_REQ_LOG_OPEN_INFO));
  CHECK(CH_write_logfile(c.channel(), info));
  CHECK(CH_write_long(c.channel(), mode));
  int32_t rc = read_rc(c.channel());
  if (rc != 0) return rc;
  CHECK(CH_read_logfile(c.channel(), info));
  CHECK(CH_read_long(c.channel(), fd));
  return 0;
}

int32_t log_get_by_name(Client& c, const std::u16string& name, DB_LOGFILE_INFO* out) {
  CHECK(code_and_name(c, SVR_REQ_LOG_GET_BY_NAME, name));
  return record_reply(c, out);
}

int32_t log_get_by_fdes(Client& c, int32_t fd, DB_LOGFILE_INFO* out) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_LOG_GET_BY_FDES));
  CHECK(CH_write_long(c.channel(), fd));
  return record_reply(c, out);
}

int32_t log_get_by_owner(Client& c, const std::u16string& owner, std::vector<DB_LOGFILE_INFO>* out) {
  CHECK(code_and_name(c, SVR_REQ_LOG_GET_BY_OWNER, owner));
  return records_reply(c, out);
}

int32_t log_get_by_table(Client& c, const std::u16string& owner, const std::u16string& table,
                         std::vector<DB_LOGFILE_INFO>* out) {
  CHECK(code_and_name(c, SVR_REQ_LOG_GET_BY_TABLE, owner));
  CHECK(CH_write_nstring(c.channel(), table.c_str()));
  return records_reply(c, out);
}

int32_t log_create(Client& c, DB_LOGFILE_INFO* info) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_LOG_CREATE));
  CHECK(CH_write_logfile(c.channel(), info));
  return record_reply(c, info);
}

int32_t log_alter_info(Client& c, const DB_LOGFILE_INFO& info) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_LOG_ALTER_INFO));
  CHECK(CH_write_logfile(c.channel(), &info));
  return read_rc(c.channel());
}

int32_t log_count_info(Client& c, const DB_LOGFILE_INFO& info, int64_t* count) {
  *count = 0;
  CHECK(CH_write_command(c.channel(), SVR_REQ_LOG_COUNT_INFO));
  CHECK(CH_write_logfile(c.channel(), &info));
  int32_t rc = read_rc(c.channel());
  if (rc != 0) return rc;
  if (wide_ids(c)) {
    CHECK(CH_read_int64(c.channel(), count));
  } else {
    int32_t narrow = 0;
    CHECK(CH_read_long(c.channel(), &narrow));
    *count = narrow;
  }
  return 0;
}

int32_t log_get_id_list(Client& c, int32_t fd, int64_t wanted, std::vector<int64_t>* ids) {
  ids->clear();
  CHECK(CH_write_command(c.channel(), SVR_REQ_LOG_GET_ID_LIST));
  CHECK(CH_write_long(c.channel(), fd));
  CHECK(write_log_id(c, wanted));
  int32_t rc = read_rc(c.channel());
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
  int64_t count = 0;
  CHECK(read_log_id(c, &count));
  if (count < 0 || count > 1000) return kNet;
  ids->resize(static_cast<size_t>(count));
  if (count > 0) CHECK(CH_read_fid_array(c.channel(), ids->data(), count));
  return rc;
}

int32_t log_grant_access(Client& c, const std::u16string& owner, const std::u16string& user) {
  CHECK(code_and_name(c, SVR_REQ_LOG_GRANT_ACCESS, owner));
  CHECK(CH_write_nstring(c.channel(), user.c_str()));
  return read_rc(c.channel());
}

int32_t log_revoke_access(Client& c, const std::u16string& owner, const std::u16string& user) {
  CHECK(code_and_name(c, SVR_REQ_LOG_REVOKE_ACCESS, owner));
  CHECK(CH_write_nstring(c.channel(), user.c_str()));
  return read_rc(c.channel());
}

}  // namespace vyr::client
