// Typed helpers of the global-id and archive stream requests.
#include <vyr/client/stream_version.h>

#include "client_reply.h"

#include <cstdlib>

#include <vyr/chan/channel.h>
#include <vyr/chan/logfile_codecs.h>
#include <vyr/chan/xml_archive_codecs.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>

namespace vyr::client {

namespace {

bool wide(VYR_CHANNEL* ch) { return CH_get_release(ch) >= CH_RELEASE_64BIT_IDS; }

int32_t write_count(VYR_CHANNEL* ch, int64_t n) {
  return wide(ch) ? CH_write_int64(ch, n) : CH_write_long(ch, static_cast<int32_t>(n));
}

int32_t read_stream_id(VYR_CHANNEL* ch, int64_t* v) {
  if (wide(ch)) return CH_read_int64(ch, v);
  int32_t n = 0;
  int32_t rc = CH_read_long(ch, &n);
  *v = n;
  return rc;
}

int32_t uuid_request(VYR_CHANNEL* ch, int32_t code, int32_t stream, const std::u16string& table,
                     const std::u16string& column, const std::vector<std::u16string>& uuids) {
  CHECK(CH_write_command(ch, code));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_nstring(ch, table.c_str()));
  CHECK(CH_write_nstring(ch, column.c_str()));
  CHECK(write_count(ch, static_cast<int64_t>(uuids.size())));
  for (const std::u16string& u : uuids) CHECK(CH_write_nstring(ch, u.c_str()));
  return read_rc(ch);
}

int32_t stream_only(Client& c, int32_t code, int32_t stream) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, code));
  CHECK(CH_write_long(ch, stream));
  return read_rc(ch);
}

}  // namespace

int32_t stream_query_rowid_by_uuid(Client& c, int32_t stream, const std::u16string& table,
                                   const std::u16string& column, const std::vector<std::u16string>& uuids,
                                   DB_LOGFILE_INFO* log, std::vector<uint32_t>* bits) {
  VYR_CHANNEL* ch = c.channel();
  bits->clear();
  int32_t rc = uuid_request(ch, SVR_REQ_STREAM_QUERY_ROWID_BY_UUID, stream, table, column, uuids);
  if (rc != 0) return rc;
  CHECK(CH_read_logfile(ch, log));
  bits->resize((uuids.size() + 31) / 32);
  for (uint32_t& w : *bits) CHECK(CH_read_ulong(ch, &w));
  return 0;
}

int32_t stream_query_rowid_by_uuid_array(Client& c, int32_t stream, const std::u16string& table,
                                         const std::u16string& column, const std::vector<std::u16string>& uuids,
                                         std::vector<int64_t>* row_ids) {
  VYR_CHANNEL* ch = c.channel();
  row_ids->clear();
  int32_t rc = uuid_request(ch, SVR_REQ_STREAM_QUERY_ROWID_BY_UUID_ARRAY, stream, table, column, uuids);
  if (rc != 0) return rc;
  row_ids->resize(uuids.size());
  for (int64_t& id : *row_ids) CHECK(read_stream_id(ch, &id));
  return 0;
}

int32_t stream_set_archive_time(Client& c, int32_t stream, double moment) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_SET_ARCHIVE_TIME));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_lfloat(ch, moment));
  return read_rc(ch);
}

int32_t stream_get_archive_time(Client& c, int32_t stream, const std::u16string& table, double* moment,
                                struct tm* date) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_GET_ARCHIVE_TIME));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_nstring(ch, table.c_str()));
  int32_t rc = read_rc(ch);
  if (rc != 0) return rc;
  CHECK(CH_read_lfloat(ch, moment));
  CHECK(CH_read_date(ch, date));
  return 0;
}

int32_t stream_query_archive_differences(Client& c, int32_t stream, const std::u16string& table, double from,
                                         double to, std::vector<int64_t> lists[3]) {
  VYR_CHANNEL* ch = c.channel();
  for (int k = 0; k < 3; ++k) lists[k].clear();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_QUERY_ARCHIVE_DIFFERENCES));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_nstring(ch, table.c_str()));
  CHECK(CH_write_lfloat(ch, from));
  CHECK(CH_write_lfloat(ch, to));
  int32_t rc = read_rc(ch);
  if (rc != 0) return rc;
  for (int k = 0; k < 3; ++k) {
    int64_t n = 0;
    CHECK(read_stream_id(ch, &n));
    if (n < 0) return kNet;
    lists[k].resize(static_cast<size_t>(n));
    if (n > 0) CHECK(CH_read_fid_array(ch, lists[k].data(), n));
  }
  return 0;
}

int32_t stream_archive_import_edit(Client& c, int32_t stream) {
  return stream_only(c, SVR_REQ_STREAM_ARCHIVE_IMPORT_EDIT, stream);
}
int32_t stream_archive_import_error(Client& c, int32_t stream) {
  return stream_only(c, SVR_REQ_STREAM_ARCHIVE_IMPORT_ERROR, stream);
}

int32_t stream_archive_error_next(Client& c, int32_t stream, int64_t* row_id, std::u16string* name,
                                  std::u16string* message) {
  VYR_CHANNEL* ch = c.channel();
  int32_t rc = stream_only(c, SVR_REQ_STREAM_ARCHIVE_ERROR_NEXT, stream);
  if (rc != 0) return rc;
  CHECK(read_stream_id(ch, row_id));
  VYRWCHAR* text = nullptr;
  CHECK(CH_read_dynamic_string(ch, &text));
  *name = text ? text : u"";
  std::free(text);
  text = nullptr;
  CHECK(CH_read_dynamic_string(ch, &text));
  *message = text ? text : u"";
  std::free(text);
  return 0;
}

int32_t stream_set_row_locking(Client& c, int32_t stream, int32_t mode) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_SET_ROWLOCKING));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_long(ch, mode));
  return read_rc(ch);
}

int32_t archive_enable(Client& c, const DB_ARCHIVE_INFO& archive) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_ARCHIVE_ENABLE));
  CHECK(CH_write_archive(ch, &archive));
  return read_rc(ch);
}

int32_t archive_disable(Client& c, const std::u16string& table, int32_t option) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_ARCHIVE_DISABLE));
  CHECK(CH_write_nstring(ch, table.c_str()));
  if (CH_get_release(ch) >= 89310) CHECK(CH_write_long(ch, option));
  return read_rc(ch);
}

int32_t archive_get_info(Client& c, const std::u16string& table, bool by_history, DB_ARCHIVE_INFO* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, by_history ? SVR_REQ_ARCHIVE_GET_INFO2 : SVR_REQ_ARCHIVE_GET_INFO));
  CHECK(CH_write_nstring(ch, table.c_str()));
  int32_t rc = read_rc(ch);
  if (rc != 0) return rc;
  CHECK(CH_read_archive(ch, out));
  return 0;
}

int32_t archive_table(Client& c, int64_t low, int64_t high, int64_t* when) {
  VYR_CHANNEL* ch = c.channel();
  *when = 0;
  CHECK(CH_write_command(ch, SVR_REQ_ARCHIVE_TABLE));
  CHECK(CH_write_int64(ch, low));
  CHECK(CH_write_int64(ch, high));
  int32_t rc = read_rc(ch);
  if (rc != 0) return rc;
  CHECK(CH_read_int64(ch, when));
  return 0;
}

int32_t archive_differences_init(Client& c, const std::vector<std::u16string>& tables, double* moment) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_ARCHIVE_DIFFERENCES_INIT));
  CHECK(CH_write_long(ch, static_cast<int32_t>(tables.size())));
  for (const std::u16string& t : tables) CHECK(CH_write_nstring(ch, t.c_str()));
  int32_t rc = read_rc(ch);
  if (rc != 0) return rc;
  CHECK(CH_read_lfloat(ch, moment));
  return 0;
}

}  // namespace vyr::client
