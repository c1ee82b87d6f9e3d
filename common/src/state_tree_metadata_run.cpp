/*
 * Checks the version, state, lineage and modified-table metadata for references to missing states,
 * either reporting them or repairing them. Both runs take their queries from the face and handle
 * each kind in turn, stopping at the first query or removal that fails. Invalid parents are only
 * reported, even by the repair run.
 */
#include "vyr/common/state_tree_metadata_run.h"

#include "vyr/backend/registry.h"
#include "vyr/common/state.h"
#include "vyr/common/state_tree_version_repair.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::common {

namespace {

// Sends each line to the connection's log with the prefix and, if a file was given, to the file
// without it. It borrows the instance, the file and the prefix, so they must outlive it.
struct ToolReport {
  DB_INSTANCE* inst;
  FILE* file;
  const char* prefix;
  void line(const std::string& text, bool log = true) const {
    // The text is passed as an argument, not as the format, so a percent sign in an owner or table
    // name prints as it is.
    if (log) MUB_print_vyrerr(::common_state(inst)->log, 0, "%s%s", prefix, text.c_str());
    if (file) std::fputs(text.c_str(), file);
  }
  // The blank line that separates checks goes to the file only.
  void end_check() const {
    if (file) std::fputs("\n", file);
  }
};

std::string num(int64_t v) { return std::to_string(v); }

std::string narrow(const VYRWCHAR* s) { return vyr::core::narrow(vyr::core::wstr(s)); }

}  // namespace

int db_state_tree_diagnose_metadata_run(DB_INSTANCE* inst, FILE* file, const StateTreeMetadataFace& face) {
  const ToolReport rep{inst, file, "Diagnose Metadata: "};
  std::vector<StateTreeIdPair> rows;
  if (int rc = face.fetch_pairs(face.versions_of_missing_states, &rows)) return rc;
  // Each pair holds the version id first and the missing state second.
  for (const StateTreeIdPair& r : rows) {
    DB_VERSION_INFO v{};
    // A version that cannot be read is reported and the loop goes on, so one bad row does not hide
    // the others.
    if (int rc = DB_version_get_by_id(inst, int32_t(r[0]), &v))
      rep.line("Error " + std::to_string(rc) + " when trying to read version " + num(r[0]) +
               " associated with missing state " + num(r[1]) + "\n");
    else
      rep.line("Version " + narrow(v.owner) + "." + narrow(v.name) + " references state " + num(r[1]) +
                   ", which does not exist.\n",
               face.logs_missing_version_states);
  }
  if (rows.empty()) rep.line("All versions reference valid states.\n");
  rep.end_check();
  if (int rc = face.fetch_pairs(face.states_with_invalid_parents, &rows)) return rc;
  // Here the pair is the state and its parent.
  for (const StateTreeIdPair& r : rows)
    rep.line("State " + num(r[0]) + " has a parent id of " + num(r[1]) + ", which is invalid.\n");
  if (rows.empty()) rep.line("All states have valid parent ids.\n");
  rep.end_check();
  if (int rc = face.fetch_pairs(face.lineages_of_missing_states, &rows)) return rc;
  // The state id comes first and the lineage second, the reverse of the order in which the message
  // names them.
  for (const StateTreeIdPair& r : rows)
    rep.line("Lineage entry for lineage " + num(r[1]) + " has a state id of " + num(r[0]) + ", which is invalid.\n");
  if (rows.empty()) rep.line("All lineage entries have valid state ids.\n");
  rep.end_check();
  if (int rc = face.fetch_pairs(face.modified_of_missing_states, &rows)) return rc;
  // Pairs hold the state first and the registration id second. A registration that no longer
  // exists gets its own message, other read errors show their code, and none of them ends the run.
  for (const StateTreeIdPair& r : rows) {
    DB_REGINFO reg{};
    const int rc = face.registration_by_id(int32_t(r[1]), &reg);
    if (rc == QO_TABLE_NOREGISTERED)
      rep.line("Modification entry found for nonexistant table and state (" + num(r[1]) + "," + num(r[0]) + ")\n");
    else if (rc != 0)
      rep.line("Error " + std::to_string(rc) + " when trying to read registration " + num(r[1]) +
               " associated with missing state " + num(r[0]) + "\n");
    else
      rep.line("Table " + narrow(reg.owner) + "." + narrow(reg.table_name) +
               " was reported modified in non-existing state " + num(r[0]) + "\n");
  }
  // Unlike the checks above, an empty result here prints no line of its own, just the separator.
  rep.end_check();
  return 0;
}

int db_state_tree_repair_metadata_run(DB_INSTANCE* inst, FILE* file, const StateTreeMetadataFace& face) {
  const ToolReport rep{inst, file, "Repair Metadata: "};
  std::vector<StateTreeIdPair> rows;
  if (int rc = face.fetch_pairs(face.versions_of_missing_states, &rows)) return rc;
  // An empty list skips the repair call altogether, and the run goes on to the parents either way.
  if (rows.empty()) {
    rep.line("All versions already reference valid states.\n");
  } else {
    std::vector<VersionOfMissingState> versions;
    for (const StateTreeIdPair& r : rows) versions.push_back({r[0], r[1]});
    VersionRepairFace repair;
    repair.is_admin_default = face.is_admin_default;
    // The callback holds rep by reference, which is valid because repair is used only inside this
    // block. Lines from the version repair thus get the same prefix and destinations as the rest.
    repair.line = [&rep](const std::string& text) { rep.line(text); };
    repair.parent_id_must_be_positive = face.parent_id_must_be_positive;
    db_repair_versions_of_missing_states(inst, versions, repair);
  }
  if (int rc = face.fetch_pairs(face.states_with_invalid_parents, &rows)) return rc;
  for (const StateTreeIdPair& r : rows)
    rep.line("State " + num(r[0]) + " has a parent id of " + num(r[1]) +
             ", which is invalid -- contact TULO support.\n");
  if (rows.empty()) rep.line("All states have valid parent ids.\n");
  int64_t removed = 0;
  // Lineage rows are removed before the modified rows, so a failure here leaves the latter
  // untouched. The text passed along describes the failure.
  if (int rc = face.remove(face.delete_lineages, "Unable to remove state lineage rows with invalid state ids", &removed))
    return rc;
  rep.line(num(removed) + " lineage entries with invalid state ids removed.\n");
  // The counter is used again, so the line above must be printed before this call.
  if (int rc = face.remove(face.delete_modified, "Unable to remove mvtables modified rows with invalid state ids",
                           &removed))
    return rc;
  rep.line(num(removed) + " mvtables modified rows with invalid state ids removed.\n");
  return 0;
}

}  // namespace vyr::common
