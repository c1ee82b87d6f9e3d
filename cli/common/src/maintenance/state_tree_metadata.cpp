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
#include "vyr/common/state_tree_metadata_run.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

using IdPair = vyr::common::StateTreeIdPair;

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
int delete_rows(const StateTreePolicy& p, DB_INSTANCE* inst, FILE* file, const std::u16string& sql, const char* context,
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
      if (file)
        std::fprintf(file, "S_execute_sql (\"%s\") Execute Immediate error (%d).\n%s\n",
                     vyr::core::narrow(sql).c_str(), rc, context);
      db_print_extended_error(inst, file);
    }
  }
  return rc;
}

// The catalogue's statements and reads for the shared metadata pass; the admin's DEFAULT
// is matched with case ignored, in its name and its owner.
vyr::common::StateTreeMetadataFace metadata_face(const StateTreePolicy& p, DB_INSTANCE* inst, FILE* file) {
  const Catalogue c(p, inst);
  vyr::common::StateTreeMetadataFace f;
  f.versions_of_missing_states = c.versions_of_missing_states();
  f.states_with_invalid_parents = c.states_with_invalid_parents();
  f.lineages_of_missing_states =
      u"SELECT lineage_id,lineage_name FROM " + c.lineages + u" WHERE " + c.not_a_state(u"lineage_id");
  f.modified_of_missing_states =
      u"SELECT state_id,registration_id FROM " + c.modified + u" WHERE " + c.not_a_state(u"state_id");
  f.delete_lineages = u"DELETE FROM " + c.lineages + u" WHERE " + c.not_a_state(u"lineage_id");
  f.delete_modified = u"DELETE FROM " + c.modified + u" WHERE " + c.not_a_state(u"state_id");
  f.fetch_pairs = [inst](const std::u16string& sql, std::vector<IdPair>* rows) { return fetch_pairs(inst, sql, rows); };
  f.remove = [&p, inst, file](const std::u16string& sql, const char* context, int64_t* removed) {
    int32_t rows = 0;
    const int rc = delete_rows(p, inst, file, sql, context, &rows);
    *removed = rows;
    return rc;
  };
  f.registration_by_id = [&p, inst](int32_t id, DB_REGINFO* out) { return p.registration_get_by_id(inst, id, out); };
  f.is_admin_default = [&p, inst](const DB_VERSION_INFO& v) {
    return vyr::core::wequal_nocase(vyr::core::wstr(v.name), u"DEFAULT") &&
           vyr::core::wequal_nocase(vyr::core::wstr(v.owner), p.admin_owner(inst));
  };
  f.logs_missing_version_states = false;
  return f;
}

}  // namespace

int db_instance_state_tree_diagnose_metadata(const StateTreePolicy& p, DB_INSTANCE* inst, FILE* report) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    if (!p.user_is_admin(inst)) return QO_NO_PERMISSIONS;
    return vyr::common::db_state_tree_diagnose_metadata_run(inst, report, metadata_face(p, inst, report));
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_instance_state_tree_repair_metadata(const StateTreePolicy& p, DB_INSTANCE* inst, FILE* report) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    if (!p.user_is_admin(inst)) return QO_NO_PERMISSIONS;
    return vyr::common::db_state_tree_repair_metadata_run(inst, report, metadata_face(p, inst, report));
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
