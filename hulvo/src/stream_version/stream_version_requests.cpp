// Handlers of the global-id and archive stream requests. Each reads all of its arguments
// before any check, so a refusal never leaves bytes of the request on the channel.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include <vyr/backend/stream_archive.h>
#include <vyr/chan/channel.h>
#include <vyr/chan/logfile_codecs.h>
#include <vyr/core/memory.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>

#include "core/svr_reply.h"
#include "core/svr_request_io.h"
#include "stream_version/svr_stream_version.h"

namespace {

constexpr int32_t kStreamTableBound = 226;
constexpr int32_t kDifferenceTableBound = 227;
constexpr int32_t kUuidColumnBound = 259;
constexpr int32_t kUuidBound = 39;

bool stream_wide_ids(const SVR_HANDLE* h) { return h->client_release >= CH_RELEASE_64BIT_IDS; }

int32_t read_count(SVR_HANDLE* h, int64_t* count) {
  if (stream_wide_ids(h)) return CH_read_int64(h->channel, count);
  int32_t n = 0;
  int32_t rc = CH_read_long(h->channel, &n);
  *count = n;
  return rc;
}

int32_t write_stream_id(SVR_HANDLE* h, int64_t id) {
  return stream_wide_ids(h) ? CH_write_int64(h->channel, id) : CH_write_long(h->channel, static_cast<int32_t>(id));
}

bool fits_old_client(const SVR_HANDLE* h, int64_t v) { return stream_wide_ids(h) || v <= INT32_MAX; }

// The stream of a request; with `clear` its last error starts over.
int32_t stream_of(SVR_HANDLE* h, int32_t id, SVR_STREAM** s, bool clear) {
  int32_t rc = stream_find(id, h, s);
  if (rc == 0 && clear) stream_errors_reset(*s);
  return rc;
}

struct StreamVersionTexts {
  VYRWCHAR** v = nullptr;
  int32_t n = 0;
  ~StreamVersionTexts() { std::free(v); }  // one block
};

// The arguments of requests 256 and 292: stream, table, global-id column and global ids.
// StreamVersionTexts that find no memory are read and dropped, and *late is -12.
int32_t read_uuid_args(SVR_HANDLE* h, int32_t* id, VYRWCHAR* table, VYRWCHAR* column, StreamVersionTexts* uuids, int32_t* late) {
  *late = 0;
  int64_t count = 0;
  if (CH_read_long(h->channel, id) || CH_read_safe_string(h->channel, table, kStreamTableBound) ||
      CH_read_safe_string(h->channel, column, kUuidColumnBound) || read_count(h, &count))
    return QO_NET_FAILURE;
  if (count < 0 || count > INT32_MAX) return QO_NET_FAILURE;
  // Held as they arrive, so a count that no texts follow costs no memory.
  std::vector<std::u16string> got;
  bool memory = true;
  for (int64_t i = 0; i < count; ++i) {
    VYRWCHAR text[kUuidBound];
    if (CH_read_safe_string(h->channel, text, kUuidBound)) return QO_NET_FAILURE;
    if (!memory) continue;
    try {
      got.emplace_back(text);
    } catch (...) {
      memory = false;
      got.clear();
    }
  }
  if (memory && count > 0 && MUB_allocate_wstring_array(&uuids->v, static_cast<int32_t>(count), kUuidBound) != 0) {
    uuids->v = nullptr;
    memory = false;
  }
  if (!memory) {
    *late = QO_OUT_OF_MEMORY;
    return 0;
  }
  uuids->n = static_cast<int32_t>(count);
  for (int32_t i = 0; i < uuids->n; ++i)
    std::copy(got[size_t(i)].c_str(), got[size_t(i)].c_str() + got[size_t(i)].size() + 1, uuids->v[i]);
  return 0;
}

int32_t query_rowid_by_uuid(SVR_HANDLE* h, int32_t) {
  int32_t id = 0, late = 0;
  VYRWCHAR table[kStreamTableBound] = {}, column[kUuidColumnBound] = {};
  StreamVersionTexts uuids;
  READ_ARG(read_uuid_args(h, &id, table, column, &uuids, &late));
  if (late) return reply(h, late);
  if (h->read_only) return reply(h, h->read_only_code);
  const size_t words = (static_cast<size_t>(uuids.n) + 31) / 32;
  struct Bits {
    uint32_t* v = nullptr;
    ~Bits() { std::free(v); }
  } bits;
  bits.v = static_cast<uint32_t*>(std::calloc(words ? words : 1, sizeof(uint32_t)));
  if (!bits.v) return reply(h, QO_OUT_OF_MEMORY);
  SVR_STREAM* s = nullptr;
  if (int32_t rc = stream_of(h, id, &s, true)) return reply(h, rc);
  DB_LOGFILE_INFO log{};
  int32_t rc = stream_query_rowid_by_uuid(s, table, column, uuids.v, uuids.n, bits.v, &log);
  if (rc == 0 && !stream_wide_ids(h) && log.reginfo.minimum_id > int64_t(UINT32_MAX)) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  send_return_code(h, rc);
  if (rc != 0) return rc;
  WRITE_RESULT(CH_write_logfile(h->channel, &log));
  for (size_t i = 0; i < words; ++i) WRITE_RESULT(CH_write_ulong(h->channel, bits.v[i]));
  return 0;
}

int32_t query_rowid_by_uuid_array(SVR_HANDLE* h, int32_t) {
  int32_t id = 0, late = 0;
  VYRWCHAR table[kStreamTableBound] = {}, column[kUuidColumnBound] = {};
  StreamVersionTexts uuids;
  READ_ARG(read_uuid_args(h, &id, table, column, &uuids, &late));
  if (late) return reply(h, late);
  if (h->read_only) return reply(h, h->read_only_code);
  struct Ids {
    int64_t* v = nullptr;
    ~Ids() { std::free(v); }
  } ids;
  ids.v = static_cast<int64_t*>(std::calloc(uuids.n ? size_t(uuids.n) : 1, sizeof(int64_t)));
  if (!ids.v) return reply(h, QO_OUT_OF_MEMORY);
  SVR_STREAM* s = nullptr;
  if (int32_t rc = stream_of(h, id, &s, true)) return reply(h, rc);
  int32_t rc = stream_query_rowid_by_uuid_array(s, table, column, uuids.v, uuids.n, ids.v);
  for (int32_t i = 0; rc == 0 && i < uuids.n; ++i)
    if (!fits_old_client(h, ids.v[i])) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  send_return_code(h, rc);
  if (rc != 0) return rc;
  for (int32_t i = 0; i < uuids.n; ++i) WRITE_RESULT(write_stream_id(h, ids.v[i]));
  return 0;
}

int32_t stream_set_archive_time(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  double moment = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_lfloat(h->channel, &moment));
  SVR_STREAM* s = nullptr;
  if (int32_t rc = stream_of(h, id, &s, false)) return reply(h, rc);
  return reply(h, DB_stream_set_archive_time(s->db_stream, moment));
}

int32_t stream_get_archive_time(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  VYRWCHAR table[kStreamTableBound] = {};
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_safe_string(h->channel, table, kStreamTableBound));
  SVR_STREAM* s = nullptr;
  if (int32_t rc = stream_of(h, id, &s, false)) return reply(h, rc);
  double moment = 0;
  struct tm date{};
  int32_t rc = DB_stream_get_archive_time(s->db_stream, table, &moment, &date);
  send_return_code(h, rc);
  if (rc != 0) return rc;
  WRITE_RESULT(CH_write_lfloat(h->channel, moment));
  WRITE_RESULT(CH_write_date(h->channel, &date));
  return 0;
}

int32_t stream_query_archive_differences(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  VYRWCHAR table[kDifferenceTableBound] = {};
  double from = 0, to = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_safe_string(h->channel, table, kDifferenceTableBound));
  READ_ARG(CH_read_lfloat(h->channel, &from));
  READ_ARG(CH_read_lfloat(h->channel, &to));
  SVR_STREAM* s = nullptr;
  if (int32_t rc = stream_of(h, id, &s, false)) return reply(h, rc);
  struct Lists {
    int64_t counts[3] = {};
    int64_t* ids[3] = {};
    ~Lists() {
      for (int64_t* v : ids) std::free(v);
    }
  } l;
  int32_t rc = archive_query_differences(s, table, from, to, l.counts, l.ids);
  for (int k = 0; rc == 0 && k < 3; ++k) {
    if (!fits_old_client(h, l.counts[k])) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
    for (int64_t i = 0; rc == 0 && i < l.counts[k]; ++i)
      if (!fits_old_client(h, l.ids[k][i])) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  }
  send_return_code(h, rc);
  if (rc != 0) return rc;
  for (int k = 0; k < 3; ++k) {
    WRITE_RESULT(write_stream_id(h, l.counts[k]));
    if (l.counts[k] > 0) WRITE_RESULT(CH_write_fid_array(h->channel, l.ids[k], l.counts[k]));
  }
  return 0;
}

// Requests 348 and 349: the stream id, then the back-end's answer.
int32_t import_call(SVR_HANDLE* h, int (*call)(DB_STREAM*)) {
  int32_t id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  SVR_STREAM* s = nullptr;
  if (int32_t rc = stream_of(h, id, &s, false)) return reply(h, rc);
  return reply(h, call(s->db_stream));
}
int32_t stream_archive_import_edit(SVR_HANDLE* h, int32_t) { return import_call(h, DB_stream_archive_import_edit); }
int32_t stream_archive_import_error(SVR_HANDLE* h, int32_t) { return import_call(h, DB_stream_archive_import_error); }

int32_t stream_archive_error_next(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  SVR_STREAM* s = nullptr;
  if (int32_t rc = stream_of(h, id, &s, false)) return reply(h, rc);
  int64_t row_id = 0;
  struct Message {
    VYRWCHAR name[DB_ARCHIVE_ERROR_NAME_LEN] = {};
    VYRWCHAR text[DB_ARCHIVE_ERROR_MESSAGE_LEN] = {};
  };
  Message* m = new (std::nothrow) Message;
  if (!m) return reply(h, QO_OUT_OF_MEMORY);
  struct Free {
    Message* m;
    ~Free() { delete m; }
  } own{m};
  int32_t rc = DB_stream_archive_error_next(s->db_stream, &row_id, m->name, m->text);
  if (rc == 0 && !fits_old_client(h, row_id)) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  send_return_code(h, rc);
  if (rc != 0) return rc;
  WRITE_RESULT(write_stream_id(h, row_id));
  WRITE_RESULT(CH_write_nstring(h->channel, m->name));
  WRITE_RESULT(CH_write_nstring(h->channel, m->text));
  return 0;
}

}  // namespace

const SvrRequestEntry svr_stream_version_requests[] = {
    {SVR_REQ_STREAM_QUERY_ROWID_BY_UUID, query_rowid_by_uuid},
    {SVR_REQ_STREAM_QUERY_ROWID_BY_UUID_ARRAY, query_rowid_by_uuid_array},
    {SVR_REQ_STREAM_SET_ARCHIVE_TIME, stream_set_archive_time},
    {SVR_REQ_STREAM_GET_ARCHIVE_TIME, stream_get_archive_time},
    {SVR_REQ_STREAM_QUERY_ARCHIVE_DIFFERENCES, stream_query_archive_differences},
    {SVR_REQ_STREAM_ARCHIVE_IMPORT_EDIT, stream_archive_import_edit},
    {SVR_REQ_STREAM_ARCHIVE_IMPORT_ERROR, stream_archive_import_error},
    {SVR_REQ_STREAM_ARCHIVE_ERROR_NEXT, stream_archive_error_next},
};
const int32_t svr_stream_version_request_count = sizeof svr_stream_version_requests / sizeof *svr_stream_version_requests;
