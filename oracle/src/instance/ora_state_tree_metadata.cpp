// The state-tree diagnosis and repair of the versioning catalogue: versions of missing
// states, states with a missing parent, lineage rows and modified-table rows of missing
// states. Each finding goes to the error log with the tool's prefix and, without it, to
// the caller's report file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/ora_names.h"
#include "instance/ora_state_tree_tools.h"
#include "statement/ora_vya.h"
#include "versioning/ora_mvdata_repair.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/common/state_tree_version_repair.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

struct IdPair {
  int64_t first, second;
};

struct ToolReport {
  DB_INSTANCE* inst;
  FILE* file;
  const char* prefix;
  void line(const std::string& text) const {
    MUB_print_vyrerr(inst->common.log, 0, "%s%s", prefix, text.c_str());
    if (file) std::fputs(text.c_str(), file);
  }
  void end_check() const {
    if (file) std::fputs("\n", file);
  }
};

std::string num(int64_t v) { return std::to_string(v); }

std::string version_name(const DB_VERSION_INFO& v) {
  return vyr::core::narrow(vyr::core::wstr(v.owner)) + "." + vyr::core::narrow(vyr::core::wstr(v.name));
}

// The first two columns of every row.
int fetch_pairs(DB_INSTANCE* inst, const std::u16string& sql, std::vector<IdPair>* out) {
  out->clear();
  int64_t *a = nullptr, *b = nullptr, n = 0;
  const int rc = S_fetch_id_columns(inst, sql.c_str(), 2, 0, 0, 0, 0, &a, &b, nullptr, &n);
  for (int64_t i = 0; rc == 0 && i < n; ++i) out->push_back({a[i], b[i]});
  std::free(a);
  std::free(b);
  return rc;
}

struct Catalogue {
  std::u16string admin;
  std::u16string not_a_state(const char16_t* column) const {
    return std::u16string(column) + u" NOT IN   (SELECT state_id FROM " + admin + u".states)";
  }
  std::u16string versions_of_missing_states() const {
    return u"SELECT version_id,state_id FROM   " + admin + u".versions WHERE  " + not_a_state(u"state_id");
  }
  std::u16string states_with_invalid_parents() const {
    return u"SELECT state_id,parent_state_id FROM   " + admin + u".states WHERE  " + not_a_state(u"parent_state_id");
  }
  std::u16string lineages_of_missing_states() const {
    return u"SELECT lineage_id,lineage_name FROM   " + admin + u".state_lineages WHERE  " + not_a_state(u"lineage_id");
  }
  std::u16string modified_of_missing_states() const {
    return u"SELECT state_id,registration_id FROM   " + admin + u".mvtables_modified WHERE  " +
           not_a_state(u"state_id");
  }
};

int diagnose(DB_INSTANCE* inst, FILE* file) {
  const ToolReport rep{inst, file, "Diagnose Metadata: "};
  const Catalogue c{inst->admin_schema};
  std::vector<IdPair> rows;
  if (int rc = fetch_pairs(inst, c.versions_of_missing_states(), &rows)) return rc;
  for (const IdPair& r : rows) {
    DB_VERSION_INFO v{};
    if (int rc = DB_version_get_by_id(inst, int32_t(r.first), &v))
      rep.line("Error " + std::to_string(rc) + " when trying to read version " + num(r.first) +
               " associated with missing state " + num(r.second) + "\n");
    else
      rep.line("Version " + version_name(v) + " references state " + num(v.state_id) + ", which does not exist.\n");
  }
  if (rows.empty()) rep.line("All versions reference valid states.\n");
  rep.end_check();
  if (int rc = fetch_pairs(inst, c.states_with_invalid_parents(), &rows)) return rc;
  for (const IdPair& r : rows)
    rep.line("State " + num(r.first) + " has a parent id of " + num(r.second) + ", which is invalid.\n");
  if (rows.empty()) rep.line("All states have valid parent ids.\n");
  rep.end_check();
  if (int rc = fetch_pairs(inst, c.lineages_of_missing_states(), &rows)) return rc;
  for (const IdPair& r : rows)
    rep.line("Lineage entry for lineage " + num(r.second) + " has a state id of " + num(r.first) +
             ", which is invalid.\n");
  if (rows.empty()) rep.line("All lineage entries have valid state ids.\n");
  rep.end_check();
  if (int rc = fetch_pairs(inst, c.modified_of_missing_states(), &rows)) return rc;
  for (const IdPair& r : rows) {
    DB_REGINFO reg{};
    const int rc = DBS_registration_get_by_id(inst, int32_t(r.second), &reg);
    if (rc == QO_TABLE_NOREGISTERED)
      rep.line("Modification entry found for nonexistant table and state (" + num(r.second) + "," + num(r.first) +
               ")\n");
    else if (rc != 0)
      rep.line("Error " + std::to_string(rc) + " when trying to read registration " + num(r.second) +
               " associated with missing state " + num(r.first) + "\n");
    else
      rep.line("Table " + vyr::core::narrow(vyr::core::wstr(reg.owner)) + "." +
               vyr::core::narrow(vyr::core::wstr(reg.table_name)) + " was reported modified in non-existing state " +
               num(r.first) + "\n");
  }
  rep.end_check();
  return 0;
}

// The admin's DEFAULT is matched exactly: both names come from the catalogue as stored.
void repair_versions(DB_INSTANCE* inst, const ToolReport& rep, const std::vector<IdPair>& rows) {
  std::vector<vyr::common::VersionOfMissingState> versions;
  for (const IdPair& r : rows) versions.push_back({r.first, r.second});
  vyr::common::VersionRepairFace face;
  face.is_admin_default = [inst](const DB_VERSION_INFO& v) {
    return vyr::core::wstr(v.owner) == inst->admin_schema && vyr::core::wstr(v.name) == u"DEFAULT";
  };
  face.line = [&rep](const std::string& text) { rep.line(text); };
  vyr::common::db_repair_versions_of_missing_states(inst, versions, face);
}

int repair(DB_INSTANCE* inst, FILE* file) {
  const ToolReport rep{inst, file, "Repair Metadata: "};
  const Catalogue c{inst->admin_schema};
  std::vector<IdPair> rows;
  if (int rc = fetch_pairs(inst, c.versions_of_missing_states(), &rows)) return rc;
  if (rows.empty())
    rep.line("All versions already reference valid states.\n");
  else
    repair_versions(inst, rep, rows);
  if (int rc = fetch_pairs(inst, c.states_with_invalid_parents(), &rows)) return rc;
  for (const IdPair& r : rows)
    rep.line("State " + num(r.first) + " has a parent id of " + num(r.second) +
             ", which is invalid -- contact TULO support.\n");
  if (rows.empty()) rep.line("All states have valid parent ids.\n");
  int64_t removed = 0;
  std::u16string sql = u"DELETE FROM " + c.admin + u".state_lineages WHERE  " + c.not_a_state(u"lineage_id");
  if (int rc = S_execute_sql(inst, sql.c_str(), kExecCommit,
                             "Unable to remove state lineage rows with invalid state ids", file, &removed))
    return rc;
  rep.line(num(removed) + " lineage entries with invalid state ids removed.\n");
  sql = u"DELETE FROM " + c.admin + u".mvtables_modified WHERE  " + c.not_a_state(u"state_id");
  if (int rc = S_execute_sql(inst, sql.c_str(), kExecCommit,
                             "Unable to remove mvtables modified rows with invalid state ids", file, &removed))
    return rc;
  rep.line(num(removed) + " mvtables modified rows with invalid state ids removed.\n");
  return 0;
}

}  // namespace

bool db_state_tree_tool_user_is_admin(DB_INSTANCE* inst) {
  return DB_instance_user_is_vyr_admin(inst, db_connected_user(inst).c_str()) == 1;
}

}  // namespace vyr::ora

extern "C" {

int DB_instance_state_tree_diagnose_metadata(DB_INSTANCE* inst, FILE* report) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    if (!vyr::ora::db_state_tree_tool_user_is_admin(inst)) return QO_NO_PERMISSIONS;
    return vyr::ora::diagnose(inst, report);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_instance_state_tree_repair_metadata(DB_INSTANCE* inst, FILE* report) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    if (!vyr::ora::db_state_tree_tool_user_is_admin(inst)) return QO_NO_PERMISSIONS;
    return vyr::ora::repair(inst, report);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
