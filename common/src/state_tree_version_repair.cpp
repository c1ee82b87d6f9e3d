#include "vyr/common/state_tree_version_repair.h"

#include <set>

#include "vyr/core/wstring.h"

namespace vyr::common {
namespace {

std::string version_name(const DB_VERSION_INFO& v) {
  return vyr::core::narrow(vyr::core::wstr(v.owner)) + "." + vyr::core::narrow(vyr::core::wstr(v.name));
}

}  // namespace

void db_repair_versions_of_missing_states(DB_INSTANCE* inst, const std::vector<VersionOfMissingState>& rows,
                                          const VersionRepairFace& face) {
  std::set<int64_t> missing;
  for (const VersionOfMissingState& r : rows) missing.insert(r.state_id);
  for (const VersionOfMissingState& r : rows) {
    DB_VERSION_INFO v{};
    if (DB_version_get_by_id(inst, int32_t(r.version_id), &v) != 0) {
      face.line("Unable to fetch version description for version " + std::to_string(r.version_id) + ".\n");
      continue;
    }
    const std::string name = version_name(v), from = std::to_string(v.state_id);
    int64_t to = 0;
    if (face.is_admin_default(v)) {
      if (v.state_id == 0) {
        face.line("No base state id found!  Contact TULO support.\n");
        continue;
      }
    } else {
      // Read again each time: a parent moved earlier in this pass is followed to its new state.
      DB_VERSION_INFO parent{};
      if ((face.parent_id_must_be_positive && v.parent_version_id <= 0) ||
          DB_version_get_by_id(inst, v.parent_version_id, &parent) != 0) {
        face.line("Version " + name + " references state " + from +
                  ", which does not exist, nor does its parent version exist.\n");
        continue;
      }
      if (missing.count(parent.state_id)) {
        face.line("Version " + name + " references state " + from +
                  ", which does not exist, nor does its parent version have a valid state id\n");
        continue;
      }
      to = parent.state_id;
    }
    if (int rc = DB_sp_versions_def_change_state(inst, &v, to, 0)) {
      face.line("Unable to repair version " + name + "'s state: attempted a change from " + from + " to " +
                std::to_string(to) + ", but failed with " + std::to_string(rc) + ".\n");
      return;
    }
    face.line("Repaired version " + name + "'s state from " + from + " to " + std::to_string(to) + ".\n");
  }
}

}  // namespace vyr::common
