// Fake exports of the state-tree compress, trim and merge. Settings:
//   "parentage"   = id/parent,...      rows of the parentage scan (ascending ids); its
//                                      count is the state count unless "state_count" says
//   "range_rows"  = id,...             rows of the range scan
//   "marked_<id>" = 1                  a connection marked the state
//   "compress_log" = status            the entry request 277 reads
// Each function's name programs a failure.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/backend/save_trim.h>
#include <vyr/backend/state_rows.h>
#include <vyr/backend/state_tree.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/sm_locks.h>

#include "fake_internal.h"

using namespace fakebe;

namespace {

std::string tree_utf8(const VYRWCHAR* w) {
  char buf[800] = {};
  MUB_wstrtoUTF8(buf, sizeof buf, w ? w : u"", -1);
  return buf;
}

std::vector<std::string> split_tree_fields(const std::string& s, char sep) {
  std::vector<std::string> out;
  for (size_t pos = 0; pos < s.size();) {
    size_t end = s.find(sep, pos);
    out.push_back(s.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    pos = end == std::string::npos ? s.size() : end + 1;
  }
  return out;
}

int line(DB_INSTANCE* i, const char* fn, const std::string& args) {
  record(std::string(fn) + " " + args);
  int rc = result(fn);
  if (rc != 0 && i) {
    i->common.xerr.code = rc;
    set_wide(i->common.xerr.message, DB_XERR_MSG_LEN, text("xerr_message"));
  }
  return rc;
}

size_t g_parentage = 0, g_range = 0;

}  // namespace

VYR_EXPORT int DB_instance_get_state_count(DB_INSTANCE* i, int64_t* count) {
  *count = num("state_count", static_cast<int64_t>(split_tree_fields(text("parentage"), ',').size()));
  return line(i, "DB_instance_get_state_count", std::to_string(*count));
}

VYR_EXPORT int DB_state_parentage_scan(DB_INSTANCE* i, int32_t mode, int64_t* id, int64_t* parent) {
  if (mode == 1) {
    if (int rc = line(i, "DB_state_parentage_scan", "")) return rc;
    g_parentage = 0;
  }
  if (mode == 3) return 0;
  auto rows = split_tree_fields(text("parentage"), ',');
  if (g_parentage >= rows.size()) return QO_NO_MORE_ROWS;
  auto f = split_tree_fields(rows[g_parentage++], '/');
  *id = std::atoll(f[0].c_str());
  *parent = f.size() > 1 ? std::atoll(f[1].c_str()) : 0;
  return 0;
}

VYR_EXPORT int DB_state_range_scan(DB_INSTANCE* i, int32_t mode, int64_t low, int64_t high, int64_t lineage, int32_t,
                                   DB_STATE_INFO* out) {
  if (mode == 1) {
    if (int rc = line(i, "DB_state_range_scan",
                      std::to_string(low) + " " + std::to_string(high) + " " + std::to_string(lineage)))
      return rc;
    g_range = 0;
  }
  if (mode == 3) return 0;
  auto rows = split_tree_fields(text("range_rows"), ',');
  if (g_range >= rows.size()) return QO_NO_MORE_ROWS;
  std::memset(out, 0, sizeof *out);
  out->state_id = std::atoll(rows[g_range++].c_str());
  out->lineage_name = lineage;
  set_wide(out->owner, DB_STATE_OWNER_LEN, text("state_owner_" + std::to_string(out->state_id),
                                                 text("state_owner", text("current_user", "vyr_user"))));
  return 0;
}

VYR_EXPORT int DB_trans_set_compress_mode(DB_INSTANCE* i, int32_t mode) {
  return line(i, "DB_trans_set_compress_mode", std::to_string(mode));
}

VYR_EXPORT int DB_instance_compress_log_start(DB_INSTANCE* i, int32_t direct_connect) {
  return line(i, "DB_instance_compress_log_start", std::to_string(direct_connect));
}

VYR_EXPORT int DB_instance_compress_log_finish(DB_INSTANCE* i, const char* status) {
  return line(i, "DB_instance_compress_log_finish", status);
}

VYR_EXPORT int DB_instance_compress_log_get_info(DB_INSTANCE* i, int32_t kind, DB_COMPRESS_LOG_INFO* info) {
  if (int rc = line(i, "DB_instance_compress_log_get_info", std::to_string(kind))) return rc;
  std::memcpy(info->tag, "ScP", 4);
  info->connection_id = 7;
  info->server_id = 3;
  info->start_state_count = 9;
  info->end_state_count = 4;
  info->start_time = 1700000000;
  info->end_time = 1700000060;
  set_wide(info->status, DB_COMPRESS_STATUS_LEN, text("compress_log", "SUCCESS"));
  return 0;
}


VYR_EXPORT int DB_registered_table_trim_states(DB_INSTANCE* i, const DB_REGINFO* r, int64_t high, int64_t start,
                                               int32_t, const VYRWCHAR* list, const DB_LINEAGE_SUBQUERY*,
                                               const DB_LINEAGE_SUBQUERY*, const DB_LINEAGE_SUBQUERY* k3,
                                               const DB_LINEAGE_SUBQUERY*, int32_t leaf) {
  return line(i, "DB_registered_table_trim_states",
              std::to_string(r->registration_id) + " " + std::to_string(start) + "->" + std::to_string(high) + " (" +
                  tree_utf8(list) + ") bound " + std::to_string(k3 ? k3->bind : 0) + " leaf " + std::to_string(leaf));
}

VYR_EXPORT int DB_registered_table_make_state_base(DB_INSTANCE* i, const DB_REGINFO* r, int64_t state, int32_t,
                                                   const VYRWCHAR* merged, const VYRWCHAR* discarded) {
  return line(i, "DB_registered_table_make_state_base",
              std::to_string(r->registration_id) + " " + std::to_string(state) + " (" + tree_utf8(merged) + ") (" +
                  tree_utf8(discarded) + ")");
}

VYR_EXPORT int DB_registered_table_copy_changes(DB_INSTANCE* i, const DB_REGINFO* r, int64_t target, int32_t,
                                                const VYRWCHAR* deletes_lineage, const VYRWCHAR* sources,
                                                const VYRWCHAR* adds_lineage) {
  return line(i, "DB_registered_table_copy_changes",
              std::to_string(r->registration_id) + " " + std::to_string(target) + " (" + tree_utf8(deletes_lineage) +
                  ") (" + tree_utf8(sources) + ") (" + tree_utf8(adds_lineage) + ")");
}
