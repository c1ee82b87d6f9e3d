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
#include "vyr/common/state_tree_metadata_run.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using IdPair = vyr::common::StateTreeIdPair;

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

// The catalogue's statements and reads for the shared metadata pass; the admin's DEFAULT
// is matched exactly: both names come from the catalogue as stored.
vyr::common::StateTreeMetadataFace metadata_face(DB_INSTANCE* inst, FILE* file) {
  const Catalogue c{inst->admin_schema};
  vyr::common::StateTreeMetadataFace f;
  f.versions_of_missing_states = c.versions_of_missing_states();
  f.states_with_invalid_parents = c.states_with_invalid_parents();
  f.lineages_of_missing_states = c.lineages_of_missing_states();
  f.modified_of_missing_states = c.modified_of_missing_states();
  f.delete_lineages = u"DELETE FROM " + c.admin + u".state_lineages WHERE  " + c.not_a_state(u"lineage_id");
  f.delete_modified = u"DELETE FROM " + c.admin + u".mvtables_modified WHERE  " + c.not_a_state(u"state_id");
  f.fetch_pairs = [inst](const std::u16string& sql, std::vector<IdPair>* rows) { return fetch_pairs(inst, sql, rows); };
  f.remove = [inst, file](const std::u16string& sql, const char* context, int64_t* removed) {
    return S_execute_sql(inst, sql.c_str(), kExecCommit, context, file, removed);
  };
  f.registration_by_id = [inst](int32_t id, DB_REGINFO* out) { return DBS_registration_get_by_id(inst, id, out); };
  f.is_admin_default = [inst](const DB_VERSION_INFO& v) {
    return vyr::core::wstr(v.owner) == inst->admin_schema && vyr::core::wstr(v.name) == u"DEFAULT";
  };
  return f;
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
    return vyr::common::db_state_tree_diagnose_metadata_run(inst, report, vyr::ora::metadata_face(inst, report));
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_instance_state_tree_repair_metadata(DB_INSTANCE* inst, FILE* report) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    if (!vyr::ora::db_state_tree_tool_user_is_admin(inst)) return QO_NO_PERMISSIONS;
    return vyr::common::db_state_tree_repair_metadata_run(inst, report, vyr::ora::metadata_face(inst, report));
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
