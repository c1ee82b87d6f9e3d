// Fake exports of versions and states beyond the registration spine's: version and state
// scans, the state-tree questions, the delta-row removals, the lineage texts and the
// DEFAULT state of the shared state. Settings:
//   "version_rows" = owner.name/id/status/state,...   rows of the version scan and of
//                    DB_version_get_by_id
//   "state_rows"   = id/lineage/closing,...           rows of the state scan
//   "child_rows_<id>" = the same                       rows of a scan for the state's children
//   "children_<id>", "versions_<id>" = 1               the state has children / versions
//   "modified_<id>" = registration ids changed in the state (shared with the list query)
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/backend/save_trim.h>
#include <vyr/backend/state_rows.h>
#include <vyr/backend/version_sql.h>
#include <vyr/core/bitmap.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/sm_locks.h>

#include "fake_internal.h"

using namespace fakebe;

namespace {

// Differs from split_table_fields at the end of the input: "5/7/" gives two fields, with no empty
// one added. Empty fields in the middle are kept. Rows can therefore be shorter than expected,
// which is why the readers below check the field count before using later fields.
std::vector<std::string> split_version_fields(const std::string& s, char sep) {
  std::vector<std::string> out;
  for (size_t pos = 0; pos < s.size();) {
    size_t end = s.find(sep, pos);
    out.push_back(s.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    pos = end == std::string::npos ? s.size() : end + 1;
  }
  return out;
}

// Records the call, then looks up its answer, as the table exports do, but fills the error message
// from "xerr_message" instead of a DBMS code. The space after the name is written even when the
// arguments are empty.
int log_version_call(DB_INSTANCE* i, const char* fn, const std::string& args) {
  record(std::string(fn) + " " + args);
  int rc = result(fn);
  if (rc != 0 && i) {
    i->common.xerr.code = rc;
    set_wide(i->common.xerr.message, DB_XERR_MSG_LEN, text("xerr_message"));
  }
  return rc;
}

// Parses row k afresh from the setting on each call, so a changed setting takes effect at once.
// Past the last row it returns false and leaves the output untouched; callers use that as their
// end test.
bool version_row(size_t k, DB_VERSION_INFO* out) {
  auto rows = split_version_fields(text("version_rows"), ',');
  if (k >= rows.size()) return false;
  auto f = split_version_fields(rows[k], '/');
  std::memset(out, 0, sizeof *out);
  // Four bytes are copied so that the terminating zero goes along with the three letters.
  std::memcpy(out->tag, "VeR", 4);
  // The last dot divides owner from name: "gis.main/4/1/12" gives owner gis, name main, version 4,
  // status 1 and state 12. Without a dot, rfind returns npos and npos + 1 wraps to 0, so the whole
  // text serves as both owner and name.
  size_t dot = f[0].rfind('.');
  set_wide(out->owner, DB_VERSION_OWNER_LEN, f[0].substr(0, dot));
  set_wide(out->name, DB_VERSION_NAME_LEN, f[0].substr(dot + 1));
  out->version_id = f.size() > 1 ? std::atoi(f[1].c_str()) : 0;
  out->status = f.size() > 2 ? static_cast<uint32_t>(std::atoi(f[2].c_str())) : 0;
  out->state_id = f.size() > 3 ? std::atoll(f[3].c_str()) : 0;
  return true;
}

// Scan positions are shared by the whole process and not kept per instance. Two scans of the same
// kind cannot be interleaved, since starting one rewinds the other.
size_t g_version_scan = 0, g_state_scan = 0;

}  // namespace

VYR_EXPORT int DB_version_get_by_id(DB_INSTANCE* i, int32_t id, DB_VERSION_INFO* out) {
  if (int rc = log_version_call(i, "DB_version_get_by_id", std::to_string(id))) return rc;
  // Each row is parsed into the caller's structure and then compared, so the structure holds the
  // matching row on return.
  for (size_t k = 0; version_row(k, out); ++k)
    if (out->version_id == id) return 0;
  // The search leaves the last non-matching row behind; clearing it keeps a caller from taking
  // that row for a result.
  std::memset(out, 0, sizeof *out);
  return QO_VERSION_NOEXIST;
}

VYR_EXPORT int DB_version_scan(DB_INSTANCE* i, int32_t mode, const VYRWCHAR* where, DB_VERSION_INFO* out) {
  // Mode 1 logs the filter, rewinds and then goes on to return the first row in the same call.
  // Other modes except 3 fetch the next row without a log entry. The filter is not applied to the
  // rows.
  if (mode == 1) {
    if (int rc = log_version_call(i, "DB_version_scan", vyr::core::narrow(where))) return rc;
    g_version_scan = 0;
  }
  if (mode == 3) return 0;
  // The end is reported as QO_NO_MORE_ROWS, and so it is for further fetches until mode 1 rewinds.
  return version_row(g_version_scan++, out) ? 0 : QO_NO_MORE_ROWS;
}

VYR_EXPORT int DB_state_scan(DB_INSTANCE* i, int32_t mode, const VYRWCHAR* where, int32_t, DB_STATE_INFO* out) {
  // Static because the returned rows point at it after the function has returned. All rows share
  // it, so a caller must neither free nor change it.
  static uint8_t empty[4] = {0, 0, 0, 0};
  if (mode == 1) {
    if (int rc = log_version_call(i, "DB_state_scan", vyr::core::narrow(where))) return rc;
    g_state_scan = 0;
  }
  // Ending a scan is not logged and does not reset the position; the next start does that.
  if (mode == 3) return 0;
  // A search for other children of a state answers "child_rows_<parent>".
  std::string w = vyr::core::narrow(where);
  const std::string children = "parent_state_id = ";
  std::string source = "state_rows";
  // The id is the text between the prefix and the next blank: "parent_state_id = 12 AND ..." reads
  // "child_rows_12". When no blank follows, the length becomes huge and substr stops at the end of
  // the text. The source is chosen anew on each fetch, so the caller must pass the same filter
  // every time, not just at the start.
  if (w.compare(0, children.size(), children) == 0)
    source = "child_rows_" + w.substr(children.size(), w.find(' ', children.size()) - children.size());
  auto rows = split_version_fields(text(source), ',');
  if (g_state_scan >= rows.size()) return QO_NO_MORE_ROWS;
  auto f = split_version_fields(rows[g_state_scan++], '/');
  std::memset(out, 0, sizeof *out);
  // State and lineage ids are 64-bit, hence atoll. A row "12/3" gives state 12, lineage 3 and a
  // closing time of 0.
  out->state_id = std::atoll(f[0].c_str());
  out->lineage_name = f.size() > 1 ? std::atoll(f[1].c_str()) : 0;
  out->closing_time = f.size() > 2 ? std::atoll(f[2].c_str()) : 0;
  set_wide(out->owner, DB_STATE_OWNER_LEN, text("state_owner", "vyr_user"));
  out->lineage_list = empty;  // the scan's own
  return 0;
}

// The flag is written before the answer is looked up, so it is set on failure too; a state without
// a setting has no children.
VYR_EXPORT int DB_state_has_children(DB_INSTANCE* i, int64_t id, int32_t* flag) {
  *flag = static_cast<int32_t>(num("children_" + std::to_string(id), 0));
  return log_version_call(i, "DB_state_has_children", std::to_string(id));
}

VYR_EXPORT int DB_state_has_versions(DB_INSTANCE* i, int64_t id, int32_t* flag) {
  *flag = static_cast<int32_t>(num("versions_" + std::to_string(id), 0));
  return log_version_call(i, "DB_state_has_versions", std::to_string(id));
}

// "modified_<state>" names the registration ids the state changed ("5/7").
VYR_EXPORT int DB_state_get_modified_mvtables(DB_INSTANCE* i, const DB_STATE_INFO* s, MUB_BITMAP* bitmap) {
  // A null state is read as state 0 and takes its ids from "modified_0". The ids are only added to
  // the bitmap on success; bits that the caller had set before are not cleared.
  const int64_t state = s ? s->state_id : 0;
  int rc = log_version_call(i, "DB_state_get_modified_mvtables", std::to_string(state));
  if (rc == 0 && bitmap)
    for (auto& id : split_version_fields(text("modified_" + std::to_string(state)), '/')) MUB_Bitmap_Set(bitmap, std::atoll(id.c_str()), 1);
  return rc;
}

// The range is not compared with any state rows; whether it may be deleted depends on the
// configured answer alone.
VYR_EXPORT int DB_state_range_delete_ok(DB_INSTANCE* i, int64_t low, int64_t high) {
  return log_version_call(i, "DB_state_range_delete_ok", std::to_string(low) + " " + std::to_string(high));
}

VYR_EXPORT int DB_registered_table_remove_state(DB_INSTANCE* i, const DB_REGINFO* r, int64_t state) {
  return log_version_call(i, "DB_registered_table_remove_state", vyr::core::narrow(r->table_name) + " " + std::to_string(state));
}

// The list is logged as the caller wrote it, so a test can check both the states chosen and their
// order.
VYR_EXPORT int DB_registered_table_remove_state_list(DB_INSTANCE* i, const DB_REGINFO* r, const VYRWCHAR* list) {
  return log_version_call(i, "DB_registered_table_remove_state_list", vyr::core::narrow(r->table_name) + " " + vyr::core::narrow(list));
}

// Of the lineage arguments only the text is logged; the subquery and the two plain integers are
// dropped.
VYR_EXPORT int DB_registered_table_save_to_base(DB_INSTANCE* i, const DB_REGINFO* r, int64_t state, int32_t,
                                                const DB_LINEAGE_SUBQUERY*, const VYRWCHAR* lineage, int32_t) {
  return log_version_call(i, "DB_registered_table_save_to_base",
              vyr::core::narrow(r->table_name) + " " + std::to_string(state) + " " + vyr::core::narrow(lineage));
}

VYR_EXPORT int DB_state_lineage_string(DB_INSTANCE* i, const DB_STATE_INFO* s, void*, int32_t registration_id,
                                       VYRWCHAR** out, int32_t, int32_t, int32_t kind) {
  *out = nullptr;
  // On failure the output stays null. On success the caller receives its own copy of a fixed text,
  // the same for every state, so tests can recognise it in the calls that take a lineage.
  if (int rc = log_version_call(i, "DB_state_lineage_string",
                    std::to_string(s->state_id) + " " + std::to_string(registration_id) + " " +
                        std::to_string(kind)))
    return rc;
  *out = MUB_wstrdup(u"lineage");
  return 0;
}

VYR_EXPORT int DB_state_lineage_subquery(DB_INSTANCE* i, const DB_STATE_INFO* s, DB_LINEAGE_SUBQUERY* out) {
  // No subquery text is produced, even on success. Setting the pointer to null keeps a caller from
  // reading or freeing whatever was in the structure before.
  out->text = nullptr;
  return log_version_call(i, "DB_state_lineage_subquery", std::to_string(s->state_id));
}

VYR_EXPORT int DB_state_partial_lineage_subquery(DB_INSTANCE* i, const DB_STATE_INFO* s, int64_t start,
                                                 DB_LINEAGE_SUBQUERY* out) {
  out->text = nullptr;
  return log_version_call(i, "DB_state_partial_lineage_subquery", std::to_string(s->state_id) + " " + std::to_string(start));
}

VYR_EXPORT int DB_state_partial_sublineage_subquery(DB_INSTANCE* i, const DB_STATE_INFO* s, int64_t start,
                                                    DB_LINEAGE_SUBQUERY* out) {
  out->text = nullptr;
  return log_version_call(i, "DB_state_partial_sublineage_subquery", std::to_string(s->state_id) + " " + std::to_string(start));
}

// The ids themselves are not logged, just their count and the lineage.
VYR_EXPORT int DB_state_list_subquery(DB_INSTANCE* i, const int64_t*, int32_t count, int64_t lineage,
                                      DB_LINEAGE_SUBQUERY* out) {
  out->text = nullptr;
  return log_version_call(i, "DB_state_list_subquery", std::to_string(count) + " " + std::to_string(lineage));
}



VYR_EXPORT int DB_registered_table_copy_state_rows(DB_INSTANCE* i, const DB_REGINFO* r, int64_t source,
                                                   const VYRWCHAR* source_lineage, int64_t, int64_t target,
                                                   const VYRWCHAR*, int64_t, const int64_t*, int64_t count) {
  // The line holds registration id, source state, source lineage, target state and count, in that
  // order. The target's lineage and the row ids are left out.
  return log_version_call(i, "DB_registered_table_copy_state_rows",
              std::to_string(r->registration_id) + " " + std::to_string(source) + " " + vyr::core::narrow(source_lineage) + " " +
                  std::to_string(target) + " " + std::to_string(count));
}

VYR_EXPORT int DB_registered_table_restore_rows(DB_INSTANCE* i, const DB_REGINFO* r, int64_t state, const int64_t*,
                                                int32_t count) {
  return log_version_call(i, "DB_registered_table_restore_rows",
              std::to_string(r->registration_id) + " " + std::to_string(state) + " " + std::to_string(count));
}

// Logs the lineage id between state and count, which sets its line apart from that of the plain
// restore; the row ids show only as a count in both.
VYR_EXPORT int DB_registered_table_restore_rows_from_lineage_by_rowid(DB_INSTANCE* i, const DB_REGINFO* r,
                                                                      int64_t state, int64_t lineage, const int64_t*,
                                                                      int64_t count) {
  return log_version_call(i, "DB_registered_table_restore_rows_from_lineage_by_rowid",
              std::to_string(r->registration_id) + " " + std::to_string(state) + " " + std::to_string(lineage) + " " +
                  std::to_string(count));
}

