// A version read by its owner and name on DB2: the CLI family's read over DB2's
// VERSIONS table, its local TIMESTAMPs and its owner folding.
#include <cstring>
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

// A read by key keeps no scan between calls: the instance holds none.
vyr::cli::VersioningScans* no_scans(DB_INSTANCE*) { return nullptr; }

const vyr::cli::StateReadPolicy kVersionReadPolicy = {
    [](DB_INSTANCE* inst) { return table(inst, SystemTable::kStates); },
    [](DB_INSTANCE* inst) { return table(inst, SystemTable::kStateLineages); },
    [](DB_INSTANCE* inst) { return table(inst, SystemTable::kVersions); },
    [](DB_INSTANCE* inst) { return table(inst, SystemTable::kMvtablesModified); },
    db_timestamp_seconds,
    no_scans,
    no_scans,
    fold_owner,
    u"",
};

}  // namespace

}  // namespace vyr::db2

extern "C" {

// Without the engine's tables there is no version to read: the record cleared, 0.
int DB_version_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* name, DB_VERSION_INFO* out) {
  if (!inst || !owner || !name || !out) return QO_INVALID_POINTER;
  if (!inst->has_system_tables) {
    std::memset(out, 0, sizeof *out);
    return 0;
  }
  return vyr::cli::db_version_get_by_name(vyr::db2::kVersionReadPolicy, inst, owner, name, out);
}

}  // extern "C"
