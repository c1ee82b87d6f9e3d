// Handlers of the log-file requests and their part of the request table. Each reads all
// of its arguments before it answers. Ids and counts travel as 32 bits to clients below
// the release of 64-bit ids; a value that does not fit such a client is refused with
// -410 instead of being cut.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <vyr/chan/channel.h>
#include <vyr/chan/logfile_codecs.h>
#include <vyr/chan/query_codecs.h>
#include <vyr/errors.h>

#include "core/svr_reply.h"
#include "core/svr_request_io.h"
#include "layer/svr_layers.h"
#include "logfile/svr_logfile.h"

namespace {

#define LOG_NAME_BOUND 227   // 226 characters and the terminator
#define OWNER_BOUND 33
// An id array larger than this is not allocated: the ids are taken one at a time.
#define ID_ARRAY_MAX (int64_t{1} << 24)

bool log_wide_ids(const SVR_HANDLE* h) { return h->client_release >= CH_RELEASE_64BIT_IDS; }

int32_t read_log_id(SVR_HANDLE* h, int64_t* v) {
  if (log_wide_ids(h)) return CH_read_int64(h->channel, v);
  int32_t narrow = 0;
  int32_t rc = CH_read_long(h->channel, &narrow);
  *v = narrow;
  return rc;
}

int32_t write_log_id(SVR_HANDLE* h, int64_t v) {
  return log_wide_ids(h) ? CH_write_int64(h->channel, v) : CH_write_long(h->channel, static_cast<int32_t>(v));
}

// A record an older client cannot hold: its registration's first id is past 32 bits.
bool record_too_wide(const SVR_HANDLE* h, const DB_LOGFILE_INFO& r) {
  return !log_wide_ids(h) && r.reginfo.minimum_id > int64_t{UINT32_MAX};
}

bool count_too_wide(const SVR_HANDLE* h, int64_t v) { return !log_wide_ids(h) && v > INT32_MAX; }

int32_t read_name(SVR_HANDLE* h, VYRWCHAR* name) { return CH_read_safe_string(h->channel, name, LOG_NAME_BOUND); }

// Return code, then on success a count.
int32_t reply_count(SVR_HANDLE* h, int32_t rc, int64_t count) {
  if (rc == 0 && count_too_wide(h, count)) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  send_return_code(h, rc);
  if (rc == 0) WRITE_RESULT(write_log_id(h, count));
  return rc;
}

// Return code, then on success the record; a failed record write is sent as a further
// return code.
int32_t reply_record(SVR_HANDLE* h, int32_t rc, const DB_LOGFILE_INFO& r) {
  if (rc == 0 && record_too_wide(h, r)) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  send_return_code(h, rc);
  if (rc != 0) return rc;
  if (int32_t wrc = CH_write_logfile(h->channel, &r)) {
    send_return_code(h, wrc);
    return wrc;
  }
  return 0;
}

// Return code, the count and, when there are any, the records; the list is freed.
int32_t reply_records(SVR_HANDLE* h, int32_t rc, DB_LOGFILE_INFO* list, int32_t count) {
  for (int32_t i = 0; rc == 0 && i < count; ++i)
    if (record_too_wide(h, list[i])) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  send_return_code(h, rc);
  int32_t out = rc;
  if (rc == 0) {
    if (CH_write_long(h->channel, count) != 0) {
      out = QO_NET_FAILURE;
    } else if (count > 0 && CH_write_logfile_list(h->channel, count, list) != 0) {
      send_return_code(h, QO_NET_FAILURE);
      out = QO_NET_FAILURE;
    }
  }
  std::free(list);
  return out;
}

// ---- opening, closing, deleting ----

int32_t log_open(SVR_HANDLE* h, int32_t) {
  VYRWCHAR name[LOG_NAME_BOUND], table[LOG_NAME_BOUND] = {};
  int32_t mode = 0, persistent = 0;
  READ_ARG(read_name(h, name));
  READ_ARG(CH_read_long(h->channel, &mode));
  if (mode == 1 || mode == 3) {
    READ_ARG(read_name(h, table));
    READ_ARG(CH_read_long(h->channel, &persistent));
  }
  VYRWCHAR log_table[LOG_NAME_BOUND] = {};
  int32_t fd = 0;
  int32_t rc = svr_log_open(h, name, table, mode, persistent, log_table, LOG_NAME_BOUND, &fd);
  send_return_code(h, rc);
  if (rc != 0) return rc;
  if (mode == 2) WRITE_RESULT(CH_write_nstring(h->channel, log_table));
  WRITE_RESULT(CH_write_long(h->channel, fd));
  return 0;
}

int32_t log_close(SVR_HANDLE* h, int32_t) {
  int32_t fd = 0;
  READ_ARG(CH_read_long(h->channel, &fd));
  return reply(h, svr_log_close(h, fd));
}

int32_t log_delete(SVR_HANDLE* h, int32_t) {
  VYRWCHAR name[LOG_NAME_BOUND];
  READ_ARG(read_name(h, name));
  return reply(h, svr_log_delete(h, name));
}

// ---- ids ----

int32_t log_add_id(SVR_HANDLE* h, int32_t) {
  int32_t fd = 0;
  int64_t id = 0;
  READ_ARG(CH_read_long(h->channel, &fd));
  READ_ARG(read_log_id(h, &id));
  return reply(h, svr_log_add_id_list(h, fd, &id, 1));
}

using IdListWorker = int32_t (*)(SVR_HANDLE*, int32_t, const int64_t*, int64_t);

// Descriptor, count, then the ids as one array. Without memory for the array the ids
// are taken one at a time; after a failure the rest are still read, so the next request
// starts where the client's does.
int32_t id_list_request(SVR_HANDLE* h, IdListWorker worker) {
  int32_t fd = 0;
  int64_t count = 0;
  READ_ARG(CH_read_long(h->channel, &fd));
  READ_ARG(read_log_id(h, &count));
  if (count <= 0) return reply(h, 0);
  int64_t* ids = count <= ID_ARRAY_MAX ? static_cast<int64_t*>(std::malloc(static_cast<size_t>(count) * sizeof(int64_t)))
                                       : nullptr;
  if (ids) {
    if (CH_read_fid_array(h->channel, ids, count) != 0) {
      std::free(ids);
      return reply(h, QO_NET_FAILURE);
    }
    int32_t rc = worker(h, fd, ids, count);
    std::free(ids);
    return reply(h, rc);
  }
  int32_t rc = 0;
  for (int64_t i = 0; i < count; ++i) {
    int64_t id = 0;
    if (CH_read_fid_array(h->channel, &id, 1) != 0) return reply(h, QO_NET_FAILURE);
    if (rc == 0) rc = worker(h, fd, &id, 1);
  }
  return reply(h, rc);
}

int32_t log_add_id_list(SVR_HANDLE* h, int32_t) { return id_list_request(h, svr_log_add_id_list); }
int32_t log_delete_id_list(SVR_HANDLE* h, int32_t) { return id_list_request(h, svr_log_delete_id_list); }

int32_t log_get_id_list(SVR_HANDLE* h, int32_t) {
  int32_t fd = 0;
  int64_t wanted = 0;
  READ_ARG(CH_read_long(h->channel, &fd));
  READ_ARG(read_log_id(h, &wanted));
  int32_t most = static_cast<int32_t>(wanted > SVR_LOG_ID_BLOCK ? SVR_LOG_ID_BLOCK : wanted < 0 ? 0 : wanted);
  int64_t ids[SVR_LOG_ID_BLOCK];
  int32_t count = 0;
  int32_t rc = svr_log_get_id_list(h, fd, most, ids, &count);
  if ((rc == 0 || rc == QO_NO_MORE_ROWS) && !log_wide_ids(h))
    for (int32_t i = 0; i < count; ++i)
      if (ids[i] > INT32_MAX) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  send_return_code(h, rc);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
  WRITE_RESULT(write_log_id(h, count));
  if (count > 0) WRITE_RESULT(CH_write_fid_array(h->channel, ids, count));
  return rc;
}

// ---- counts ----

int32_t log_sort(SVR_HANDLE* h, int32_t) {
  VYRWCHAR name[LOG_NAME_BOUND];
  READ_ARG(read_name(h, name));
  int64_t count = 0;
  int32_t rc = svr_log_sort(h, name, &count);
  return reply_count(h, rc, count);
}

int32_t log_get_envelope(SVR_HANDLE* h, int32_t) {
  VYRWCHAR name[LOG_NAME_BOUND];
  READ_ARG(read_name(h, name));
  ConstructArg search_arg;
  DB_SQL_CONSTRUCT& search = search_arg.c;
  int32_t rc = CH_read_construct(h->channel, &search);
  if (rc == QO_CORE_OUT_OF_MEMORY) return reply(h, QO_OUT_OF_MEMORY);
  READ_ARG(rc);
  double extent[6] = {};
  rc = svr_log_get_envelope(h, name, &search, extent);
  send_return_code(h, rc);
  if (rc != 0) return rc;
  for (double v : extent) WRITE_RESULT(CH_write_lfloat(h->channel, v));
  return 0;
}

int32_t log_count(SVR_HANDLE* h, int32_t) {
  int32_t fd = 0;
  READ_ARG(CH_read_long(h->channel, &fd));
  int64_t count = 0;
  int32_t rc = svr_log_count(h, fd, &count);
  return reply_count(h, rc, count);
}

int32_t log_count_info(SVR_HANDLE* h, int32_t) {
  DB_LOGFILE_INFO info;
  if (int32_t rrc = CH_read_logfile(h->channel, &info)) return reply(h, rrc);
  int64_t count = 0;
  int32_t rc = svr_log_count_info(h, &info, &count);
  return reply_count(h, rc, count);
}

// One value only: the failure code, or the count of the result.
int32_t log_combine(SVR_HANDLE* h, int32_t) {
  VYRWCHAR first[LOG_NAME_BOUND], second[LOG_NAME_BOUND], result[LOG_NAME_BOUND];
  int32_t op = 0;
  READ_ARG(read_name(h, first));
  READ_ARG(read_name(h, second));
  READ_ARG(read_name(h, result));
  READ_ARG(CH_read_long(h->channel, &op));
  int64_t count = 0;
  int32_t rc = svr_log_combine(h, first, second, result, op, &count);
  if (log_wide_ids(h)) {
    send_return_code64(h, rc != 0 ? int64_t{rc} : count);
    return rc;
  }
  if (rc == 0 && count > INT32_MAX) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  send_return_code(h, rc != 0 ? rc : static_cast<int32_t>(count));
  return rc;
}

// ---- names and properties ----

int32_t log_alter(SVR_HANDLE* h, int32_t) {
  VYRWCHAR name[LOG_NAME_BOUND];
  int32_t change = 0;
  READ_ARG(read_name(h, name));
  READ_ARG(CH_read_long(h->channel, &change));
  return reply(h, svr_log_alter(h, name, change));
}

int32_t log_copy(SVR_HANDLE* h, int32_t) {
  VYRWCHAR source[LOG_NAME_BOUND], target[LOG_NAME_BOUND];
  READ_ARG(read_name(h, source));
  READ_ARG(read_name(h, target));
  return reply(h, svr_log_copy(h, source, target));
}

int32_t log_make_name(SVR_HANDLE* h, int32_t) {
  VYRWCHAR name[DB_LOG_NAME_LEN] = {};
  int32_t rc = svr_log_make_name(h, name);
  send_return_code(h, rc);
  if (rc == 0) WRITE_RESULT(CH_write_nstring(h->channel, name));
  return rc;
}

int32_t access_request(SVR_HANDLE* h, int32_t (*worker)(SVR_HANDLE*, const VYRWCHAR*, const VYRWCHAR*)) {
  VYRWCHAR owner[LOG_NAME_BOUND], user[LOG_NAME_BOUND];
  READ_ARG(read_name(h, owner));
  READ_ARG(read_name(h, user));
  return reply(h, worker(h, owner, user));
}

int32_t log_grant_access(SVR_HANDLE* h, int32_t) { return access_request(h, svr_log_grant_access); }
int32_t log_revoke_access(SVR_HANDLE* h, int32_t) { return access_request(h, svr_log_revoke_access); }

// ---- records ----

int32_t log_open_info(SVR_HANDLE* h, int32_t) {
  DB_LOGFILE_INFO info;
  int32_t mode = 0;
  if (int32_t rrc = CH_read_logfile(h->channel, &info)) return reply(h, rrc);
  READ_ARG(CH_read_long(h->channel, &mode));
  int32_t fd = 0;
  int32_t rc = svr_log_open_info(h, &info, mode, &fd);
  if (rc == 0 && record_too_wide(h, info)) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  send_return_code(h, rc);
  if (rc != 0) return rc;
  if (int32_t wrc = CH_write_logfile(h->channel, &info)) {
    send_return_code(h, wrc);
    return wrc;
  }
  WRITE_RESULT(CH_write_long(h->channel, fd));
  return 0;
}

int32_t log_get_by_name(SVR_HANDLE* h, int32_t) {
  VYRWCHAR name[LOG_NAME_BOUND];
  READ_ARG(read_name(h, name));
  DB_LOGFILE_INFO info;
  std::memset(&info, 0, sizeof info);
  return reply_record(h, svr_log_get_by_name(h, name, &info), info);
}

int32_t log_get_by_fdes(SVR_HANDLE* h, int32_t) {
  int32_t fd = 0;
  READ_ARG(CH_read_long(h->channel, &fd));
  DB_LOGFILE_INFO info;
  std::memset(&info, 0, sizeof info);
  return reply_record(h, svr_log_get_by_fdes(h, fd, &info), info);
}

int32_t log_create(SVR_HANDLE* h, int32_t) {
  DB_LOGFILE_INFO info;
  if (int32_t rrc = CH_read_logfile(h->channel, &info)) return reply(h, rrc);
  return reply_record(h, svr_log_create(h, &info), info);
}

int32_t log_alter_info(SVR_HANDLE* h, int32_t) {
  DB_LOGFILE_INFO info;
  if (int32_t rrc = CH_read_logfile(h->channel, &info)) return reply(h, rrc);
  return reply(h, svr_log_alter_info(h, &info));
}

int32_t log_get_by_owner(SVR_HANDLE* h, int32_t) {
  VYRWCHAR owner[OWNER_BOUND];
  READ_ARG(CH_read_safe_string(h->channel, owner, OWNER_BOUND));
  DB_LOGFILE_INFO* list = nullptr;
  int32_t count = 0;
  int32_t rc = svr_log_get_by_owner(h, owner, &list, &count);
  return reply_records(h, rc, list, rc == 0 ? count : 0);
}

int32_t log_get_by_table(SVR_HANDLE* h, int32_t) {
  VYRWCHAR owner[OWNER_BOUND], table[LOG_NAME_BOUND];
  READ_ARG(CH_read_safe_string(h->channel, owner, OWNER_BOUND));
  READ_ARG(read_name(h, table));
  DB_LOGFILE_INFO* list = nullptr;
  int32_t count = 0;
  int32_t rc = svr_log_get_by_table(h, owner, table, &list, &count);
  return reply_records(h, rc, list, rc == 0 ? count : 0);
}

}  // namespace

const SvrRequestEntry svr_logfile_requests[] = {
    {SVR_REQ_LOG_OPEN, log_open},
    {SVR_REQ_LOG_CLOSE, log_close},
    {SVR_REQ_LOG_DELETE, log_delete},
    {SVR_REQ_LOG_ADD_ID, log_add_id},
    {SVR_REQ_LOG_ADD_ID_LIST, log_add_id_list},
    {SVR_REQ_LOG_SORT, log_sort},
    {SVR_REQ_LOG_COUNT, log_count},
    {SVR_REQ_LOG_GET_ENVELOPE, log_get_envelope},
    {SVR_REQ_LOG_ALTER, log_alter},
    {SVR_REQ_LOG_COMBINE, log_combine},
    {SVR_REQ_LOG_COPY, log_copy},
    {SVR_REQ_LOG_MAKE_NAME, log_make_name},
    {SVR_REQ_LOG_OPEN_INFO, log_open_info},
    {SVR_REQ_LOG_GET_BY_NAME, log_get_by_name},
    {SVR_REQ_LOG_GET_BY_OWNER, log_get_by_owner},
    {SVR_REQ_LOG_GET_BY_TABLE, log_get_by_table},
    {SVR_REQ_LOG_GET_BY_FDES, log_get_by_fdes},
    {SVR_REQ_LOG_CREATE, log_create},
    {SVR_REQ_LOG_ALTER_INFO, log_alter_info},
    {SVR_REQ_LOG_COUNT_INFO, log_count_info},
    {SVR_REQ_LOG_GET_ID_LIST, log_get_id_list},
    {SVR_REQ_LOG_DELETE_ID_LIST, log_delete_id_list},
    {SVR_REQ_LOG_GRANT_ACCESS, log_grant_access},
    {SVR_REQ_LOG_REVOKE_ACCESS, log_revoke_access},
};
const int32_t svr_logfile_request_count = static_cast<int32_t>(sizeof svr_logfile_requests / sizeof svr_logfile_requests[0]);
