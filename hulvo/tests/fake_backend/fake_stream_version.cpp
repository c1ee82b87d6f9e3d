// Fake exports of the versioned and archive stream requests and the row-lock removal by
// query: each logs its call and answers the setting named as the function.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <vyr/backend/registry.h>
#include <vyr/backend/stream_archive.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/logfile_record.h>

#include "fake_internal.h"

using namespace fakebe;

// The ancestor list of a state, as DB_state_get_by_id gives it with its lineage.
VYR_EXPORT int DB_state_lineage_get(DB_INSTANCE* i, DB_STATE_INFO* state) {
  record("DB_state_lineage_get " + std::to_string(state->state_id));
  if (int rc = result("DB_state_lineage_get")) {
    i->common.xerr.code = rc;
    return rc;
  }
  DB_STATE_INFO full{};
  if (int rc = DB_state_get_by_id(i, state->state_id, 1, &full)) return rc;
  std::free(state->lineage_list);
  state->lineage_list = full.lineage_list;
  state->lineage_count = full.lineage_count;
  return 0;
}

namespace {

std::vector<std::string> split_stream_fields(const std::string& s, char sep) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  for (size_t pos = 0;;) {
    size_t end = s.find(sep, pos);
    out.push_back(s.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return out;
}

std::string narrow(const VYRWCHAR* w) {
  char buf[600] = {};
  MUB_wstrtoUTF8(buf, sizeof buf, w ? w : u"", -1);
  return buf;
}

// The archive-import errors a stream has read back so far (one stream at a time).
thread_local size_t g_errors_read = 0;

}  // namespace

// "uuid_missing" = positions the back-end marks; "uuid_log_minimum_id" the registration's
// smallest row id in the log record.
VYR_EXPORT int DB_stream_query_rowid_by_uuid(DB_STREAM*, const DB_REGINFO* reg, void*, const VYRWCHAR* column,
                                             const VYRWCHAR* const* uuids, int32_t count, uint32_t* bits,
                                             DB_LOGFILE_INFO* log) {
  record("DB_stream_query_rowid_by_uuid " + std::to_string(reg->registration_id) + " " + narrow(column) + " " +
         std::to_string(count) + (count > 0 ? " " + narrow(uuids[0]) : std::string()));
  if (int rc = result("DB_stream_query_rowid_by_uuid")) return rc;
  for (const std::string& at : split_stream_fields(text("uuid_missing"), ',')) {
    int32_t i = std::atoi(at.c_str());
    bits[i / 32] |= 1u << (i % 32);
  }
  set_wide(log->name, DB_LOG_NAME_LEN, "uuid_log");
  log->registration_id = reg->registration_id;
  log->reginfo.minimum_id = num("uuid_log_minimum_id", 1);
  return 0;
}

// "uuid_row_ids" = the row id of each position, in order.
VYR_EXPORT int DB_stream_query_rowid_by_uuid_array(DB_STREAM*, const DB_REGINFO* reg, void*, const VYRWCHAR* column,
                                                   const VYRWCHAR* const*, int32_t count, int64_t* row_ids) {
  record("DB_stream_query_rowid_by_uuid_array " + std::to_string(reg->registration_id) + " " + narrow(column) + " " +
         std::to_string(count));
  if (int rc = result("DB_stream_query_rowid_by_uuid_array")) return rc;
  auto ids = split_stream_fields(text("uuid_row_ids"), ',');
  for (int32_t i = 0; i < count; ++i) row_ids[i] = size_t(i) < ids.size() ? std::atoll(ids[size_t(i)].c_str()) : 0;
  return 0;
}

VYR_EXPORT int DB_stream_set_archive_time(DB_STREAM*, double moment) {
  char line[80];
  std::snprintf(line, sizeof line, "DB_stream_set_archive_time %.2f", moment);
  record(line);
  return result("DB_stream_set_archive_time");
}

// "archive_moment" the Julian day answered; its date is 2026-03-01 12:30:15.
VYR_EXPORT int DB_stream_get_archive_time(DB_STREAM*, const VYRWCHAR* table, double* moment, struct tm* date) {
  record("DB_stream_get_archive_time " + narrow(table));
  if (int rc = result("DB_stream_get_archive_time")) return rc;
  *moment = std::atof(text("archive_moment", "2461101.5").c_str());
  std::memset(date, 0, sizeof *date);
  date->tm_year = 126, date->tm_mon = 2, date->tm_mday = 1, date->tm_hour = 12, date->tm_min = 30, date->tm_sec = 15;
  return 0;
}

// "archive_differences" = inserted/updated/deleted ids, e.g. "1,2/5/".
VYR_EXPORT int DB_stream_query_archive_differences(DB_STREAM*, const DB_REGINFO* reg, const DB_ARCHIVE_INFO* archive,
                                                   double from, double to, int64_t counts[3], int64_t* ids[3]) {
  char line[200];
  std::snprintf(line, sizeof line, "DB_stream_query_archive_differences %d %s %.1f %.1f", reg->registration_id,
                narrow(archive->table_name).c_str(), from, to);
  record(line);
  for (int k = 0; k < 3; ++k) counts[k] = 0, ids[k] = nullptr;
  if (int rc = result("DB_stream_query_archive_differences")) return rc;
  auto lists = split_stream_fields(text("archive_differences", "//"), '/');
  for (size_t k = 0; k < 3 && k < lists.size(); ++k) {
    auto v = split_stream_fields(lists[k], ',');
    if (v.empty()) continue;
    ids[k] = static_cast<int64_t*>(std::malloc(sizeof(int64_t) * v.size()));
    for (size_t i = 0; i < v.size(); ++i) ids[k][i] = std::atoll(v[i].c_str());
    counts[k] = int64_t(v.size());
  }
  return 0;
}

// "archive_errors" = row id:name:message,... the collected import errors.
VYR_EXPORT int DB_stream_archive_import_edit(DB_STREAM*) {
  g_errors_read = 0;
  return answer("DB_stream_archive_import_edit");
}
VYR_EXPORT int DB_stream_archive_import_error(DB_STREAM*) {
  record("DB_stream_archive_import_error");
  return g_errors_read < split_stream_fields(text("archive_errors"), ',').size() ? 0 : -1;
}
VYR_EXPORT int DB_stream_archive_error_next(DB_STREAM*, int64_t* row_id, VYRWCHAR* name, VYRWCHAR* message) {
  record("DB_stream_archive_error_next");
  auto all = split_stream_fields(text("archive_errors"), ',');
  if (g_errors_read >= all.size()) return QO_NO_MORE_ROWS;
  auto f = split_stream_fields(all[g_errors_read++], ':');
  f.resize(3);
  *row_id = std::atoll(f[0].c_str());
  set_wide(name, 40, f[1]);
  set_wide(message, 4096, f[2]);
  return 0;
}

VYR_EXPORT int DB_row_lock_remove_by_query(DB_STREAM*, const VYRWCHAR* user, int64_t state_id) {
  record("DB_row_lock_remove_by_query " + narrow(user) + " " + std::to_string(state_id));
  return result("DB_row_lock_remove_by_query");
}

// Archive switches: each records its call and answers the scripted result.
VYR_EXPORT int DB_archive_create_history(DB_INSTANCE*, const DB_REGINFO* reg, const VYRWCHAR* history,
                                         const VYRWCHAR* from, const VYRWCHAR* to, int64_t start) {
  record("DB_archive_create_history " + std::to_string(reg->registration_id) + " " + narrow(history) + " " +
         narrow(from) + " " + narrow(to) + " " + std::to_string(start));
  return result("DB_archive_create_history");
}

VYR_EXPORT int DB_archive_init_history(DB_INSTANCE*, int32_t, const DB_COLUMN_DEF*, const DB_REGINFO* business,
                                       const DB_REGINFO* history, const DB_ARCHIVE_INFO*, int64_t state) {
  record("DB_archive_init_history " + std::to_string(business->registration_id) + " " +
         std::to_string(history->registration_id) + " " + std::to_string(state) +
         (history->object_flags & DB_REG_LAYER ? " layer" : ""));
  return result("DB_archive_init_history");
}

VYR_EXPORT int DB_registered_table_archive_table(DB_INSTANCE*, const DB_REGINFO* business, int64_t when,
                                                 const DB_LINEAGE_SUBQUERY*) {
  record("DB_registered_table_archive_table " + std::to_string(business->registration_id) + " " + std::to_string(when));
  return result("DB_registered_table_archive_table");
}

VYR_EXPORT int DB_archive_delete(DB_INSTANCE*, int32_t archiving_id, const DB_REGINFO* history, int32_t option) {
  record("DB_archive_delete " + std::to_string(archiving_id) + " " +
         std::to_string(history ? history->registration_id : 0) + " " + std::to_string(option));
  return result("DB_archive_delete");
}

VYR_EXPORT int DB_archive_delete_metadata(DB_INSTANCE*, int32_t archiving_id) {
  record("DB_archive_delete_metadata " + std::to_string(archiving_id));
  return result("DB_archive_delete_metadata");
}

// "archive_moment" the OLE date answered.
VYR_EXPORT int DB_archive_differences_init(DB_INSTANCE*, int32_t count, const VYRWCHAR* const* tables,
                                           double* moment) {
  std::string line = "DB_archive_differences_init";
  for (int32_t i = 0; i < count; ++i) line += " " + narrow(tables[i]);
  record(line);
  if (int rc = result("DB_archive_differences_init")) return rc;
  *moment = std::atof(text("archive_moment", "46000.5").c_str());
  return 0;
}
