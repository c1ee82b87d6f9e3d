// The state and version reads of DB2: the CLI family's reads over DB2's tables of the
// admin schema, its local TIMESTAMPs and its owner folding; the scans live in the
// instance from their first use to its close.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_time.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/state_reads.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

// An owner as VERSIONS keeps it: upper-cased, unless it is delimited.
std::u16string fold_owner(DB_INSTANCE*, const VYRWCHAR* owner) {
  std::u16string folded = vyr::core::wstr(owner);
  if (!folded.empty() && folded.front() == u'"') return folded;
  for (char16_t& c : folded) c = vyr::core::ascii_upper(c);
  return folded;
}

std::u16string table(DB_INSTANCE* inst, SystemTable t) { return db_make_system_table_name(inst, t); }

vyr::cli::VersioningScans* versioning_scans_of(DB_INSTANCE* inst) {
  if (!inst->versioning_scans) inst->versioning_scans = new (std::nothrow) vyr::cli::VersioningScans();
  return inst->versioning_scans;
}

vyr::cli::VersioningScans* versioning_scans_made(DB_INSTANCE* inst) { return inst->versioning_scans; }

const vyr::cli::StateReadPolicy kReadPolicy = {
    [](DB_INSTANCE* inst) { return table(inst, SystemTable::kStates); },
    [](DB_INSTANCE* inst) { return table(inst, SystemTable::kStateLineages); },
    [](DB_INSTANCE* inst) { return table(inst, SystemTable::kVersions); },
    [](DB_INSTANCE* inst) { return table(inst, SystemTable::kMvtablesModified); },
    db_timestamp_seconds,
    versioning_scans_of,
    versioning_scans_made,
    fold_owner,
    u"",
};

// Version names: the owner 32 characters, the name 64.
constexpr size_t kVersionOwnerWidth = DB_VERSION_OWNER_LEN - 1, kVersionNameWidth = DB_VERSION_NAME_LEN - 1;

// The last point outside double quotes, or npos.
size_t owner_point(const std::u16string& text) {
  size_t at = std::u16string::npos;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'"') quoted = !quoted;
    else if (text[i] == u'.' && !quoted) at = i;
  }
  return at;
}

}  // namespace

}  // namespace vyr::db2

namespace rd = vyr::cli;
using vyr::db2::kReadPolicy;

extern "C" {

// Without the engine's tables there is no version to read: the record cleared, 0.
int DB_version_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* name, DB_VERSION_INFO* out) {
  if (!inst || !owner || !name || !out) return QO_INVALID_POINTER;
  if (!inst->has_system_tables) {
    std::memset(out, 0, sizeof *out);
    return 0;
  }
  return rd::db_version_get_by_name(kReadPolicy, inst, owner, name, out);
}

// "owner.name", or a name alone of the connected user's; the owner folded as VERSIONS
// keeps it. A part empty or wider than its column is no version name.
int DB_version_parse_name(DB_INSTANCE* inst, const VYRWCHAR* qualified, VYRWCHAR* owner, VYRWCHAR* name) {
  if (owner) owner[0] = 0;
  if (name) name[0] = 0;
  if (!inst || !qualified || !owner || !name) return QO_INVALID_POINTER;
  const std::u16string text = vyr::core::wstr(qualified);
  const size_t at = vyr::db2::owner_point(text);
  const std::u16string who = at == std::u16string::npos ? vyr::core::wstr(inst->current_user) : text.substr(0, at);
  const std::u16string version = at == std::u16string::npos ? text : text.substr(at + 1);
  const std::u16string folded = vyr::db2::fold_owner(inst, who.c_str());
  if (folded.empty() || version.empty() || folded.size() > vyr::db2::kVersionOwnerWidth ||
      version.size() > vyr::db2::kVersionNameWidth)
    return QO_INVALID_VERSION_NAME;
  vyr::core::wcopy(owner, DB_VERSION_OWNER_LEN, folded);
  vyr::core::wcopy(name, DB_VERSION_NAME_LEN, version);
  return 0;
}

int DB_version_get_by_id(DB_INSTANCE* inst, int32_t version_id, DB_VERSION_INFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  if (!inst->has_system_tables) {
    std::memset(out, 0, sizeof *out);
    return 0;
  }
  return rd::db_version_get_by_id(kReadPolicy, inst, version_id, out);
}

int DB_version_scan(DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, DB_VERSION_INFO* out) {
  return rd::db_version_scan(kReadPolicy, inst, mode, where, out);
}

// Without the engine's tables the record is cleared (its list freed), 0.
int DB_state_get_by_id(DB_INSTANCE* inst, int64_t state_id, int32_t with_lineage, DB_STATE_INFO* out) {
  if (inst && out && !inst->has_system_tables) {
    std::free(out->lineage_list);
    std::memset(out, 0, sizeof *out);
    return 0;
  }
  return rd::db_state_get_by_id(kReadPolicy, inst, state_id, with_lineage, out);
}

int DB_state_has_children(DB_INSTANCE* inst, int64_t state_id, int32_t* flag) {
  return rd::db_state_has_children(kReadPolicy, inst, state_id, flag);
}

int DB_state_has_versions(DB_INSTANCE* inst, int64_t state_id, int32_t* flag) {
  return rd::db_state_has_versions(kReadPolicy, inst, state_id, flag);
}

int DB_state_scan(DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, int32_t with_lineage, DB_STATE_INFO* out) {
  return rd::db_state_scan(kReadPolicy, inst, mode, where, with_lineage, out);
}

int DB_state_range_scan(DB_INSTANCE* inst, int32_t mode, int64_t low, int64_t high, int64_t lineage_name,
                        int32_t with_lineage, DB_STATE_INFO* out) {
  return rd::db_state_range_scan(kReadPolicy, inst, mode, low, high, lineage_name, with_lineage, out);
}

int DB_state_parentage_scan(DB_INSTANCE* inst, int32_t mode, int64_t* state_id, int64_t* parent_id) {
  return rd::db_state_parentage_scan(kReadPolicy, inst, mode, state_id, parent_id);
}

int DB_state_lineage_get(DB_INSTANCE* inst, DB_STATE_INFO* state) {
  return rd::db_state_lineage_get(kReadPolicy, inst, state);
}

int DB_state_list_get_modified_mvtables(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR* state_list,
                                        const VYRWCHAR*, MUB_BITMAP* bitmap) {
  return rd::db_state_list_get_modified_mvtables(kReadPolicy, inst, state_list, bitmap);
}

int DB_state_get_modified_mvtables(DB_INSTANCE* inst, const DB_STATE_INFO* state, MUB_BITMAP* bitmap) {
  return rd::db_state_get_modified_mvtables(kReadPolicy, inst, state, bitmap);
}

}  // extern "C"
