// The state-tree diagnosis and repair of the versioning catalogue: versions of missing
// states, states with a missing parent, lineage rows and modified-table rows of missing
// states. Findings go to the caller's report file and, with the tool's prefix, to the
// error log.
#include <array>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/cli/maintenance/state_tree_tools.h"
#include "vyr/common/state.h"
#include "vyr/common/state_tree_version_repair.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {


namespace {

using IdPair = std::array<int64_t, 2>;

struct ToolReport {
  DB_INSTANCE* inst;
  FILE* file;
  const char* prefix;
  void line(const std::string& text, bool log = true) const {
    if (log) MUB_print_vyrerr(common_state(inst)->log, 0, "%s%s", prefix, text.c_str());
    if (file) std::fputs(text.c_str(), file);
  }
  void end_check() const {
    if (file) std::fputs("\n", file);
  }
};

std::string id_text(int64_t v) { return std::to_string(v); }

std::string version_name(const DB_VERSION_INFO& v) {
  return vyr::core::narrow(vyr::core::wstr(v.owner)) + "." + vyr::core::narrow(vyr::core::wstr(v.name));
}

// Two 64-bit columns of every row.
int fetch_pairs(DB_INSTANCE* inst, const std::u16string& sql, std::vector<IdPair>* out) {
  out->clear();
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecute(inst, nullptr, sql, vyr::odbc::kCursorAutocommit);
  for (; rc == 0; rc = cursor.fetch()) {
    IdPair p{0, 0};
    int null = 0;
    if ((rc = cursor.getInt64(1, &null, &p[0])) != 0 || (rc = cursor.getInt64(2, &null, &p[1])) != 0) return rc;
    out->push_back(p);
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}


struct Catalogue {
  std::u16string versions, states, lineages, modified;
  Catalogue(const StateTreePolicy& p, DB_INSTANCE* inst)
      : versions(p.versions_table(inst)),
        states(p.states_table(inst)),
        lineages(p.lineages_table(inst)),
        modified(p.modified_table(inst)) {}
  std::u16string not_a_state(std::u16string_view column) const {
    return std::u16string(column) + u" NOT IN (SELECT state_id FROM " + states + u")";
  }
  std::u16string versions_of_missing_states() const {
    return u"SELECT version_id,state_id FROM " + versions + u" WHERE " + not_a_state(u"state_id");
  }
  std::u16string states_with_invalid_parents() const {
    return u"SELECT state_id,parent_state_id FROM " + states + u" WHERE " + not_a_state(u"parent_state_id");
  }
};

// A delete of catalogue rows, committed at once; its failure is logged with the context.
int delete_rows(const StateTreePolicy& p, DB_INSTANCE* inst, const ToolReport& rep, const std::u16string& sql, const char* context,
                int32_t* rows) {
  *rows = 0;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, sql, 0);
  if (rc != 0) {
    MUB_print_vyrerr(common_state(inst)->log, 0, "S_execute_sql (\"%U\") Parse error (%d).\n%s\n", sql.c_str(), rc, context);
    return rc;
  }
  if ((rc = cursor.executeCount(rows)) == 0) rc = p.commit_or_restart(inst);
  if (rc != 0) {
    MUB_print_vyrerr(common_state(inst)->log, 0, "S_execute_sql (\"%U\") Execute error (%d).\n%s\n", sql.c_str(), rc, context);
    if (rc == QO_DB_IO_ERROR) {
      if (rep.file)
        std::fprintf(rep.file, "S_execute_sql (\"%s\") Execute Immediate error (%d).\n%s\n",
                     vyr::core::narrow(sql).c_str(), rc, context);
      db_print_extended_error(inst, rep.file);
    }
  }
  return rc;
}

int diagnose(const StateTreePolicy& p, DB_INSTANCE* inst, FILE* file) {
  const ToolReport rep{inst, file, "Diagnose Metadata: "};
  const Catalogue c(p, inst);
  std::vector<IdPair> rows;
  if (int rc = fetch_pairs(inst, c.versions_of_missing_states(), &rows)) return rc;
  for (const IdPair& r : rows) {
    DB_VERSION_INFO v{};
    if (int rc = DB_version_get_by_id(inst, int32_t(r[0]), &v))
      rep.line("Error " + std::to_string(rc) + " when trying to read version " + id_text(r[0]) +
               " associated with missing state " + id_text(r[1]) + "\n");
    else
      rep.line("Version " + version_name(v) + " references state " + id_text(r[1]) + ", which does not exist.\n",
               false);
  }
  if (rows.empty()) rep.line("All versions reference valid states.\n");
  rep.end_check();
  if (int rc = fetch_pairs(inst, c.states_with_invalid_parents(), &rows)) return rc;
  for (const IdPair& r : rows)
    rep.line("State " + id_text(r[0]) + " has a parent id of " + id_text(r[1]) + ", which is invalid.\n");
  if (rows.empty()) rep.line("All states have valid parent ids.\n");
  rep.end_check();
  if (int rc = fetch_pairs(inst, u"SELECT lineage_id,lineage_name FROM " + c.lineages + u" WHERE " +
                                     c.not_a_state(u"lineage_id"),
                           &rows))
    return rc;
  for (const IdPair& r : rows)
    rep.line("Lineage entry for lineage " + id_text(r[1]) + " has a state id of " + id_text(r[0]) +
             ", which is invalid.\n");
  if (rows.empty()) rep.line("All lineage entries have valid state ids.\n");
  rep.end_check();
  if (int rc = fetch_pairs(inst, u"SELECT state_id,registration_id FROM " + c.modified + u" WHERE " +
                                     c.not_a_state(u"state_id"),
                           &rows))
    return rc;
  for (const IdPair& r : rows) {
    DB_REGINFO reg{};
    int rc = p.registration_get_by_id(inst, int32_t(r[1]), &reg);
    if (rc == QO_TABLE_NOREGISTERED)
      rep.line("Modification entry found for nonexistant table and state (" + id_text(r[1]) + "," + id_text(r[0]) +
               ")\n");
    else if (rc != 0)
      rep.line("Error " + std::to_string(rc) + " when trying to read registration " + id_text(r[1]) +
               " associated with missing state " + id_text(r[0]) + "\n");
    else
      rep.line("Table " + vyr::core::narrow(vyr::core::wstr(reg.owner)) + "." +
               vyr::core::narrow(vyr::core::wstr(reg.table_name)) + " was reported modified in non-existing state " +
               id_text(r[0]) + "\n");
  }
  rep.end_check();
  return 0;
}

// The admin's DEFAULT is matched with case ignored, in its name and its owner.
void repair_versions(const StateTreePolicy& p, DB_INSTANCE* inst, const ToolReport& rep, const std::vector<IdPair>& rows) {
  std::vector<vyr::common::VersionOfMissingState> versions;
  for (const IdPair& r : rows) versions.push_back({r[0], r[1]});
  vyr::common::VersionRepairFace face;
  face.is_admin_default = [admin = p.admin_owner(inst)](const DB_VERSION_INFO& v) {
    return vyr::core::wequal_nocase(vyr::core::wstr(v.name), u"DEFAULT") &&
           vyr::core::wequal_nocase(vyr::core::wstr(v.owner), admin);
  };
  face.line = [&rep](const std::string& text) { rep.line(text); };
  vyr::common::db_repair_versions_of_missing_states(inst, versions, face);
}

int repair(const StateTreePolicy& p, DB_INSTANCE* inst, FILE* file) {
  const ToolReport rep{inst, file, "Repair Metadata: "};
  const Catalogue c(p, inst);
  std::vector<IdPair> rows;
  if (int rc = fetch_pairs(inst, c.versions_of_missing_states(), &rows)) return rc;
  if (rows.empty())
    rep.line("All versions already reference valid states.\n");
  else
    repair_versions(p, inst, rep, rows);
  if (int rc = fetch_pairs(inst, c.states_with_invalid_parents(), &rows)) return rc;
  for (const IdPair& r : rows)
    rep.line("State " + id_text(r[0]) + " has a parent id of " + id_text(r[1]) +
             ", which is invalid -- contact TULO support.\n");
  if (rows.empty()) rep.line("All states have valid parent ids.\n");
  int32_t removed = 0;
  if (int rc = delete_rows(p, inst, rep, u"DELETE FROM " + c.lineages + u" WHERE " + c.not_a_state(u"lineage_id"),
                           "Unable to remove state lineage rows with invalid state ids", &removed))
    return rc;
  rep.line(std::to_string(removed) + " lineage entries with invalid state ids removed.\n");
  if (int rc = delete_rows(p, inst, rep, u"DELETE FROM " + c.modified + u" WHERE " + c.not_a_state(u"state_id"),
                           "Unable to remove mvtables modified rows with invalid state ids", &removed))
    return rc;
  rep.line(std::to_string(removed) + " mvtables modified rows with invalid state ids removed.\n");
  return 0;
}

}  // namespace

void db_print_extended_error(DB_INSTANCE* inst, FILE* report) {
  const DB_XERR& x = common_state(inst)->xerr;
  if (!x.message[0]) return;
  const std::string message = vyr::core::narrow(vyr::core::wstr(x.message));
  const std::string text = vyr::core::narrow(vyr::core::wstr(x.text));
  MUB_print_vyrerr(common_state(inst)->log, 0, "EXTENDED ERROR:\n  %s\n", message.c_str());
  if (!text.empty()) MUB_print_vyrerr(common_state(inst)->log, 0, "  %s\n", text.c_str());
  if (report) {
    std::fprintf(report, "EXTENDED ERROR:\n  %s\n", message.c_str());
    if (!text.empty()) std::fprintf(report, "  %s\n", text.c_str());
  }
}

int db_instance_state_tree_diagnose_metadata(const StateTreePolicy& p, DB_INSTANCE* inst, FILE* report) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    if (!p.user_is_admin(inst)) return QO_NO_PERMISSIONS;
    return diagnose(p, inst, report);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_instance_state_tree_repair_metadata(const StateTreePolicy& p, DB_INSTANCE* inst, FILE* report) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    if (!p.user_is_admin(inst)) return QO_NO_PERMISSIONS;
    return repair(p, inst, report);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
