// The state-tree diagnosis and repair of the multiversioned tables: for every selected
// table, adds and delete rows of states that are gone, row ids an examined state sees
// more than once, and delete entries that repeat an earlier deletion of the same copy.
// The examined states are those of a version, one state, or every version state with
// the branch points between them that no version uses. Each table is worked on under
// the engine's table lock (shared to diagnose, exclusive to repair).
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "catalog/ora_names.h"
#include "instance/ora_state_tree_tools.h"
#include "shared_state/ora_sm_store.h"
#include "versioning/ora_mvdata_repair.h"
#include "versioning/ora_table_op_helpers.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/repair_table_list.h"
#include "vyr/common/state_tree_selector.h"
#include "vyr/common/state_tree_table_run.h"
#include "vyr/common/state_tree_branches.h"
#include "vyr/common/state_tree_diagnosis.h"
#include "vyr/common/state_tree_examined_states.h"
#include "vyr/common/state_tree_report.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

namespace {

// A state whose parent is not met is a fault of the tree here, and the base state's use is
// read apart: the base state ends no run, so a branch point right below it stays unnamed.
vyr::common::StateTreeWalkRules walk_rules() {
  vyr::common::StateTreeWalkRules rules;
  rules.unmet_parent = vyr::common::StateTreeWalkRules::UnmetParent::kInvalid;
  rules.base_use_known = true;
  rules.base_in_runs = false;
  return rules;
}

}  // namespace

int db_versionless_states(const std::vector<OraStateParent>& tree, const std::vector<int64_t>& version_states,
                          bool base_has_versions, std::vector<int64_t>* out, OraStateParent* invalid) {
  vyr::common::StateTreeWalkRules rules = walk_rules();
  rules.base_is_version = base_has_versions;
  return vyr::common::db_state_tree_extra_states(tree, version_states, rules, nullptr, out, invalid);
}

namespace {

using U = std::u16string;
constexpr int32_t kSharedLock = 1, kExclusiveLock = 2;

std::string narrow(const U& s) { return vyr::core::narrow(s); }

using StateAt = vyr::common::StateTreeState;

// Findings go to the log with the tool's prefix and, without it, to the report.
struct Report : vyr::common::StateTreeReport {
  Report(DB_INSTANCE* i, FILE* f, const char* w, std::string p) : StateTreeReport{i, f, std::move(p)}, word(w) {}
  const char* word;  // "Diagnose" or "Repair"
};

// The base state examines none: the run goes on without states.
int examined_states(DB_INSTANCE* inst, const Report& rep, const VYRWCHAR* selector, std::vector<StateAt>* out) {
  const U& a = inst->admin_schema;
  vyr::common::StateTreeStatesFace face;
  face.versions_table = a + u".versions";
  face.states_table = a + u".states";
  face.fetch_pairs = [inst](const U& sql, std::vector<StateAt>* rows) {
    int64_t *ids = nullptr, *names = nullptr, n = 0;
    const int rc = S_fetch_id_columns(inst, sql.c_str(), 2, 0, 0, 0, 0, &ids, &names, nullptr, &n);
    for (int64_t i = 0; rc == 0 && i < n; ++i) rows->push_back({ids[i], names[i]});
    std::free(ids);
    std::free(names);
    return rc;
  };
  face.walk = walk_rules();
  face.counts_states = true;
  face.selector.reports_failures = true;
  const int rc = vyr::common::db_state_tree_examined_states(inst, face, rep.word, selector, out);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// One table ("[owner.]table", the owner the connected user by default) or "file=" and
// a file of such names.
int parse_tables(DB_INSTANCE* inst, const VYRWCHAR* selector, std::vector<OraTableName>* out) {
  const U user = db_connected_user(inst);
  std::string unopened;
  const int rc = vyr::common::db_repair_table_list(
      selector,
      [&](const U& text) {
        OraTableName n;
        int e = text.size() >= DB_REGINFO_TABLE_LEN ? QO_INVALID_PARAM_VALUE : db_split_table_name(text, user, &n);
        if (e == 0 && (n.table.empty() || n.owner.size() >= DB_REGINFO_NAME_LEN)) e = QO_INVALID_PARAM_VALUE;
        if (e != 0) {
          MUB_print_vyrerr(inst->common.log, 0, "Invalid table name in repair list: %U\n", text.c_str());
          return e;
        }
        out->push_back(n);
        return 0;
      },
      &unopened);
  if (!unopened.empty())
    MUB_print_vyrerr(inst->common.log, 0, "Mvdata Clean: Unable to open table name file '%s'.\n", unopened.c_str());
  return rc;
}

bool selected(const DB_REGINFO& r, const std::vector<OraTableName>& list) {
  if (list.empty()) return true;
  for (const OraTableName& e : list)
    if (vyr::core::wequal_nocase(e.table, vyr::core::wstr(r.table_name)) &&
        vyr::core::wequal_nocase(e.owner, vyr::core::wstr(r.owner)))
      return true;
  return false;
}

using Findings = vyr::common::StateTreeFindings;

int count_of(DB_INSTANCE* inst, const U& sql, int64_t* count) {
  int64_t *values = nullptr, n = 0;
  const int rc = S_fetch_id_columns(inst, sql.c_str(), 1, 0, 0, 0, 0, &values, nullptr, nullptr, &n);
  *count = rc == 0 && n > 0 ? values[0] : 0;
  std::free(values);
  return rc;
}

// Each state's version scan is closed once its versions are listed.
int diagnose_table(DB_INSTANCE* inst, const Report& rep, const DB_REGINFO& r, const std::vector<StateAt>& states,
                   Findings* f) {
  OraDeltaNames n;
  if (int rc = db_delta_names_of(&r, &n)) return rc;
  const U& a = inst->admin_schema;
  vyr::common::StateTreeDiagnosisFace face;
  face.business = narrow(n.business);
  face.adds = narrow(n.adds);
  face.deletes = narrow(n.deletes);
  face.count_dead_adds = [&](int64_t* count) {
    return count_of(inst,
                    u"SELECT COUNT (vyr_state_id) FROM " + n.adds + u" WHERE VYR_STATE_ID NOT IN (SELECT state_id FROM " +
                        a + u".states)",
                    count);
  };
  face.count_dead_deletes = [&](int64_t* count) {
    // The marks a save keeps on its copies name no state: they are no orphans.
    return count_of(inst,
                    u"SELECT COUNT (DELETED_AT) FROM " + n.deletes + u" WHERE DELETED_AT NOT IN (SELECT state_id "
                        u"FROM " + a + u".states) OR (VYR_STATE_ID NOT IN (SELECT state_id FROM " + a +
                        u".states) AND VYR_STATE_ID <> -1)",
                    count);
  };
  face.closes_version_scan = true;
  // Each query is prepared once for the table and run once a state.
  const bool not_in = std::getenv("VYRREPAIR_USE_NOT_IN_QRY") != nullptr;
  VYRWCHAR* sql = nullptr;
  face.begin_check = [&](vyr::common::StateTreeCheck check) {
    const int32_t kind = check == vyr::common::StateTreeCheck::kRedundant ? 4 : not_in ? 3 : 1;
    return S_build_lineage_query(inst, &r, n.business.c_str(), n.adds.c_str(), n.deletes.c_str(), kind, nullptr, &sql);
  };
  face.rows_at = [&](vyr::common::StateTreeCheck check, const StateAt& s,
                     std::vector<vyr::common::StateTreeDeleteEntry>* rows) {
    const bool redundant = check == vyr::common::StateTreeCheck::kRedundant;
    const int32_t reuse = redundant ? kRepairReuseRedundant : not_in ? kRepairReuseNotIn : kRepairReuseDuplicates;
    int64_t *c1 = nullptr, *c2 = nullptr, *c3 = nullptr, count = 0;
    const int rc = S_fetch_id_columns(inst, sql, redundant ? 3 : 2, 2, s.state_id, s.lineage_name, reuse, &c1, &c2,
                                      redundant ? &c3 : nullptr, &count);
    for (int64_t i = 0; rc == 0 && i < count; ++i) rows->push_back({c1[i], c2[i], c3 ? c3[i] : 0});
    std::free(c1);
    std::free(c2);
    std::free(c3);
    return rc;
  };
  face.end_check = [&](vyr::common::StateTreeCheck) {
    S_release_repair_statement(inst);
    std::free(sql);
    sql = nullptr;
  };
  return vyr::common::db_state_tree_diagnose_table(rep, face, states, f);
}

enum class Tool { kDiagnose, kRepair };

int run_tables(DB_INSTANCE* inst, Tool tool, const VYRWCHAR* tables, const VYRWCHAR* versions, FILE* report) {
  const bool diagnose = tool == Tool::kDiagnose;
  const Report rep{inst, report, diagnose ? "Diagnose" : "Repair", diagnose ? "Diagnose Tables: " : "Repair Tables: "};
  if (!db_state_tree_tool_user_is_admin(inst)) return QO_NO_PERMISSIONS;
  if (!diagnose) {
    int64_t layers = 0;
    if (int rc = DB_instance_get_layer_count(inst, &layers)) {
      rep.log_only("Error " + std::to_string(rc) + " in getting layer count for instance.\n");
      rep.to_file("Error " + std::to_string(rc) + " in getting layer count for instance.\n");
      return rc;
    }
    const int32_t slots = int32_t((layers / 5) * 5 + 10);
    if (int rc = db_layer_cache_init(inst, slots)) {
      const std::string line = "Error " + std::to_string(rc) + " when trying to create layer cache for " +
                               std::to_string(slots) + " layers (rounded up).\n";
      rep.log_only(line);
      rep.to_file(line);
      return rc;
    }
  }
  std::vector<StateAt> states;
  if (int rc = examined_states(inst, rep, versions, &states)) return rc;
  std::vector<OraTableName> list;
  if (int rc = parse_tables(inst, tables, &list)) return rc;
  OraSharedStateStore& store = db_shared_state_store();
  vyr::common::StateTreeTableFace face;
  face.diagnose = diagnose;
  face.multiversion_flag = DB_REG_MULTIVERSION;
  face.selected = [&list](const DB_REGINFO& reg) { return selected(reg, list); };
  face.lock = [&](const DB_REGINFO& reg) {
    return store.table_lock_add(inst, inst->vyr_id_in_effect, reg.registration_id,
                                diagnose ? kSharedLock : kExclusiveLock);
  };
  face.lock_failure = [&](int rc, const std::string& name) { vyr::common::db_state_tree_lock_failure(rep, rc, name); };
  face.work = [&](const DB_REGINFO& reg, const std::string& name, bool* found, bool* stop) {
    if (diagnose) {
      Findings f;
      vyr_xerr_clear(&inst->common.xerr);
      if (int drc = diagnose_table(inst, rep, reg, states, &f))
        rep.both("Error " + std::to_string(drc) + " encountered when examining " + name + "\n");
      *found = f.any();
    } else {
      std::vector<int64_t> ids, names;
      for (const StateAt& s : states) ids.push_back(s.state_id), names.push_back(s.lineage_name);
      vyr::common::StateTreeCleaned c;
      int32_t quit = 0;
      const int crc = S_registered_table_clean_mvdata(inst, &reg, ids.data(), names.data(), int32_t(ids.size()),
                                                      report, &quit, &c.adds_removed, &c.deletes_removed,
                                                      &c.deletes_recreated, &c.redundant_removed);
      c.quit = quit != 0;
      vyr::common::db_state_tree_report_cleaned(rep, crc, c, name, "repairing");
      *found = c.any();
      *stop = c.quit;
    }
  };
  face.unlock = [&](const DB_REGINFO& reg) {
    return store.table_lock_delete(inst, inst->vyr_id_in_effect, reg.registration_id);
  };
  face.unlock_failure = [&](int rc, const std::string& name) {
    vyr::common::db_state_tree_unlock_failure(rep, rc, name);
  };
  face.unlock_code_is_result = true;
  face.scan_failure = [&](int scan) {
    rep.both("Registration Scan failed with error " + std::to_string(scan) + "\n");
    if (scan == QO_DB_IO_ERROR) db_print_extended_error(inst, report);
  };
  face.log = [inst](int level, const std::string& text) {
    MUB_print_vyrerr(inst->common.log, level, "%s", text.c_str());
  };
  face.to_file = [&rep](const std::string& text) { rep.to_file(text); };
  int32_t examined = 0;
  return vyr::common::db_state_tree_run_tables(inst, face, &examined);
}

}  // namespace
}  // namespace vyr::ora

extern "C" {

int DB_instance_state_tree_diagnose_tables(DB_INSTANCE* inst, const VYRWCHAR* tables, const VYRWCHAR* versions,
                                           FILE* report) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return vyr::ora::run_tables(inst, vyr::ora::Tool::kDiagnose, tables, versions, report);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_instance_state_tree_repair_tables(DB_INSTANCE* inst, const VYRWCHAR* tables, const VYRWCHAR* versions,
                                         FILE* report) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return vyr::ora::run_tables(inst, vyr::ora::Tool::kRepair, tables, versions, report);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
