// Fake log-file exports. Each call is logged with its arguments; its result is the setting
// of its name. Records read back carry "log_name" (LOG1), "log_table" (gis.parcels),
// "log_flags" (5) and "log_min_id" (1) as the first id of the registration copy.
#include <cstdlib>
#include <cstring>
#include <string>

#include <vyr/backend_api.h>
#include <vyr/core/wstring.h>

#include "fake_internal.h"

using namespace fakebe;

namespace {

std::string narrow_logfile_name(const VYRWCHAR* w) {
  if (!w) return "(null)";
  char s[1024] = {};
  MUB_wstrtoUTF8(s, sizeof s, w, -1);
  return s;
}

void fill(DB_LOGFILE_INFO* r, const std::string& name) {
  std::memset(r, 0, sizeof *r);
  set_wide(r->name, DB_LOG_NAME_LEN, name);
  set_wide(r->table_name, DB_LOG_TABLE_LEN, text("log_table", "gis.parcels"));
  set_wide(r->column_name, DB_LOG_COLUMN_LEN, "shape");
  r->flags = static_cast<int32_t>(num("log_flags", 5));
  r->logfile_id = 11;
  r->registration_id = 5;
  r->reginfo.registration_id = 5;
  r->reginfo.minimum_id = num("log_min_id", 1);
  std::memcpy(r->reginfo.tag, "ReG", 4);
}

int log_logfile_call(const std::string& call, const char* fn, DB_INSTANCE* inst) {
  record(call);
  int rc = result(fn);
  if (rc != 0 && inst) {
    inst->common.xerr.code = rc;
  }
  return rc;
}

int ids_call(const char* fn, DB_INSTANCE* inst, int32_t fd, const int64_t* ids, int32_t count) {
  std::string call = std::string(fn) + " " + std::to_string(fd) + " " + std::to_string(count);
  for (int32_t i = 0; i < count && i < 4; ++i) call += " " + std::to_string(ids[i]);
  return log_logfile_call(call, fn, inst);
}

int list_call(DB_LOGFILE_INFO** out, int32_t* count) {
  *out = nullptr;
  *count = static_cast<int32_t>(num("log_list_count", 2));
  if (*count <= 0) {
    *count = 0;
    return 0;
  }
  *out = static_cast<DB_LOGFILE_INFO*>(std::calloc(static_cast<size_t>(*count), sizeof(DB_LOGFILE_INFO)));
  for (int32_t i = 0; i < *count; ++i) fill(&(*out)[i], "LOG" + std::to_string(i + 1));
  return 0;
}

}  // namespace

extern "C" {

VYR_EXPORT int DB_log_open(DB_INSTANCE* inst, DB_LOGFILE_INFO* info, int32_t mode, int32_t* descriptor) {
  *descriptor = 0;
  int rc = log_logfile_call("DB_log_open " + narrow_logfile_name(info->name) + " " + narrow_logfile_name(info->table_name) + " " + narrow_logfile_name(info->column_name) + " " +
                      std::to_string(mode) + " " + std::to_string(info->flags),
                  "DB_log_open", inst);
  if (rc == 0) *descriptor = static_cast<int32_t>(num("log_fd", 3));
  return rc;
}
VYR_EXPORT int DB_log_get_by_fdes(DB_INSTANCE* inst, int32_t fd, DB_LOGFILE_INFO* out) {
  int rc = log_logfile_call("DB_log_get_by_fdes " + std::to_string(fd), "DB_log_get_by_fdes", inst);
  if (rc == 0) fill(out, text("log_name", "LOG1"));
  return rc;
}
VYR_EXPORT int DB_log_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* name, DB_LOGFILE_INFO* out) {
  int rc = log_logfile_call("DB_log_get_by_name " + narrow_logfile_name(name), "DB_log_get_by_name", inst);
  if (rc == 0) fill(out, narrow_logfile_name(name));
  return rc;
}
VYR_EXPORT int DB_log_create(DB_INSTANCE* inst, DB_LOGFILE_INFO* info) {
  int rc = log_logfile_call("DB_log_create " + narrow_logfile_name(info->name) + " " + std::to_string(info->flags), "DB_log_create", inst);
  if (rc == 0) {
    info->logfile_id = 12;
    info->reginfo.minimum_id = num("log_min_id", 1);
  }
  return rc;
}
VYR_EXPORT int DB_log_alter(DB_INSTANCE* inst, DB_LOGFILE_INFO* info) {
  return log_logfile_call("DB_log_alter " + narrow_logfile_name(info->name) + " " + std::to_string(info->flags), "DB_log_alter", inst);
}
VYR_EXPORT int DB_log_count(DB_INSTANCE* inst, const DB_LOGFILE_INFO* info, int64_t* count) {
  int rc = log_logfile_call("DB_log_count " + narrow_logfile_name(info->name), "DB_log_count", inst);
  *count = num("log_count", 7);
  return rc;
}
VYR_EXPORT int DB_log_sort(DB_INSTANCE* inst, const VYRWCHAR* name, int64_t* count) {
  int rc = log_logfile_call("DB_log_sort " + narrow_logfile_name(name), "DB_log_sort", inst);
  *count = num("log_count", 7);
  return rc;
}
VYR_EXPORT int DB_log_combine(DB_INSTANCE* inst, const VYRWCHAR* first, const VYRWCHAR* second,
                              const VYRWCHAR* result, int32_t op, int64_t* count) {
  int rc = log_logfile_call("DB_log_combine " + narrow_logfile_name(first) + " " + narrow_logfile_name(second) + " " + narrow_logfile_name(result) + " " + std::to_string(op),
                  "DB_log_combine", inst);
  if (rc == 0) *count = num("log_count", 7);
  return rc;
}
// "log_id_count" ids (default 3) from "log_id_base" (default 100), at most `most`.
VYR_EXPORT int DB_log_get_id_list(DB_INSTANCE* inst, int32_t fd, int32_t most, int64_t* ids, int32_t* count) {
  int rc = log_logfile_call("DB_log_get_id_list " + std::to_string(fd) + " " + std::to_string(most), "DB_log_get_id_list", inst);
  int64_t have = num("log_id_count", 3);
  *count = static_cast<int32_t>(have < most ? have : most);
  for (int32_t i = 0; i < *count; ++i) ids[i] = num("log_id_base", 100) + i;
  return rc;
}
VYR_EXPORT int DB_log_delete(DB_INSTANCE* inst, const VYRWCHAR* name) {
  return log_logfile_call("DB_log_delete " + narrow_logfile_name(name), "DB_log_delete", inst);
}
VYR_EXPORT int DB_log_make_name(DB_INSTANCE* inst, VYRWCHAR* name) {
  static int counter = 0;
  int rc = log_logfile_call("DB_log_make_name", "DB_log_make_name", inst);
  if (rc == 0) set_wide(name, DB_LOG_NAME_LEN, "TMP_LOG_" + std::to_string(++counter));
  return rc;
}
VYR_EXPORT int DB_log_add_id_list(DB_INSTANCE* inst, int32_t fd, const int64_t* ids, int32_t count) {
  return ids_call("DB_log_add_id_list", inst, fd, ids, count);
}
VYR_EXPORT int DB_log_delete_id_list(DB_INSTANCE* inst, int32_t fd, const int64_t* ids, int32_t count) {
  return ids_call("DB_log_delete_id_list", inst, fd, ids, count);
}
VYR_EXPORT int DB_log_get_by_owner(DB_INSTANCE* inst, const VYRWCHAR* owner, DB_LOGFILE_INFO** out, int32_t* count) {
  *out = nullptr;
  *count = 0;
  int rc = log_logfile_call("DB_log_get_by_owner " + narrow_logfile_name(owner), "DB_log_get_by_owner", inst);
  return rc != 0 ? rc : list_call(out, count);
}
VYR_EXPORT int DB_log_get_by_table(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                   DB_LOGFILE_INFO** out, int32_t* count) {
  *out = nullptr;
  *count = 0;
  int rc = log_logfile_call("DB_log_get_by_table " + narrow_logfile_name(owner) + " " + narrow_logfile_name(table), "DB_log_get_by_table", inst);
  return rc != 0 ? rc : list_call(out, count);
}
VYR_EXPORT int DB_log_grant_access(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* user) {
  return log_logfile_call("DB_log_grant_access " + narrow_logfile_name(owner) + " " + narrow_logfile_name(user), "DB_log_grant_access", inst);
}
VYR_EXPORT int DB_log_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* user) {
  return log_logfile_call("DB_log_revoke_access " + narrow_logfile_name(owner) + " " + narrow_logfile_name(user), "DB_log_revoke_access", inst);
}
VYR_EXPORT int DB_log_copy(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target) {
  return log_logfile_call("DB_log_copy " + narrow_logfile_name(source) + " " + narrow_logfile_name(target), "DB_log_copy", inst);
}

}  // extern "C"
