// The state-tree diagnosis and repair of a CLI back-end: the versioning catalogue
// (versions of missing states, states with a missing parent, lineage and modified-table
// rows of missing states) and the multiversioned tables (adds and delete rows of states
// that are gone, row ids a version state sees more than once, delete entries that repeat
// an earlier deletion of the same copy). The statements are plain SQL over the names the
// back-end hands in; its transactions, locks and working log of shapes come in the policy.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/cli/versioning/delta_rows.h"
#include "vyr/common/extended_error_report.h"
#include "vyr/common/state_parentage.h"
#include "vyr/common/state_tree_selector.h"
#include "vyr/reginfo.h"
#include "vyr/server_config.h"

namespace vyr::cli {

// The shapes of the adds rows the repair removes, logged before the rows go and deleted
// afterwards where no row uses them any more.
class StateTreeFeatureLog {
 public:
  virtual ~StateTreeFeatureLog() = default;
  // Opens the log, adds the shapes of the adds rows under the condition, closes it.
  virtual int log(const std::u16string& condition) = 0;
  // Whether the table has shapes to clean up at all.
  virtual bool active() const = 0;
  // Deletes the shapes no row uses, then the log.
  virtual int clean_up() = 0;
  // Deletes the log alone (after a failure).
  virtual void discard() = 0;
};

// What differs per DBMS.
struct StateTreePolicy {
  // The tools run for the instance's administrator only.
  bool (*user_is_admin)(DB_INSTANCE* inst);
  // Qualified names of the versioning catalogue's tables.
  std::u16string (*versions_table)(DB_INSTANCE* inst);
  std::u16string (*states_table)(DB_INSTANCE* inst);
  std::u16string (*lineages_table)(DB_INSTANCE* inst);
  std::u16string (*modified_table)(DB_INSTANCE* inst);
  // The owner of the admin's versions, as versions keep it.
  std::u16string (*admin_owner)(DB_INSTANCE* inst);
  // A registration by id from the shared-state store.
  int (*registration_get_by_id)(DB_INSTANCE* inst, int32_t id, DB_REGINFO* out);
  // The delta tables of a registration.
  int (*delta_names)(DB_INSTANCE* inst, const DB_REGINFO& registration, DeltaNames* out);
  // The shape log of a registration's removed adds rows.
  std::unique_ptr<StateTreeFeatureLog> (*feature_log)(DB_INSTANCE* inst, const DB_REGINFO& registration,
                                                      const DeltaNames& names);
  // A one-row 64-bit integer query.
  int (*fetch_int64)(DB_INSTANCE* inst, const std::u16string& sql, int64_t* value);
  // The primary connection's unit of work: whether one is open, its start, whether the
  // client holds it, its commit (restarting it) and its rollback.
  bool (*transaction_open)(DB_INSTANCE* inst);
  int (*transaction_start)(DB_INSTANCE* inst);
  bool (*in_user_transaction)(DB_INSTANCE* inst);
  int (*commit_or_restart)(DB_INSTANCE* inst);
  void (*rollback)(DB_INSTANCE* inst);
  // A table's lock in the shared-state store (shared or exclusive) and its release.
  int (*table_lock)(DB_INSTANCE* inst, int32_t registration_id, bool exclusive);
  int (*table_unlock)(DB_INSTANCE* inst, int32_t registration_id);
  // Where the instance keeps its settings record.
  DB_SERVER_CONFIG** (*server_config)(DB_INSTANCE* inst);
  // The back-end's own texts of a table's checks of kind 1, 3 or 4 (as
  // db_state_tree_query_build describes them) with the lineage pairs each takes; null:
  // the shared texts.
  int (*query_build)(DB_INSTANCE* inst, const DB_REGINFO& registration, const DeltaNames& names, int kind,
                     std::u16string* sql, int* pairs);
  // Its own kind 2 for the row ids `ids`: what the text reads made first, and `done`
  // set to remove it again after the read (a failed read's error kept; a failed removal
  // fails the step); null: the shared text with the ids listed in it.
  int (*copies_build)(DB_INSTANCE* inst, const DB_REGINFO& registration, const DeltaNames& names,
                      const std::vector<int64_t>& ids, std::u16string* sql, int* pairs, std::function<int()>* done);
  // The DELETE of the delete entries that `redundant` (kind 4) selects; null: a join on
  // the deletes table.
  std::u16string (*redundant_delete)(const DeltaNames& names, const std::u16string& redundant);
  // Its own removal of the redundant delete entries of every (state, lineage name), in
  // the table's unit of work (nothing committed); null: the DELETE above at each state.
  int (*remove_redundant)(DB_INSTANCE* inst, const DB_REGINFO& registration, const DeltaNames& names,
                          const std::vector<int64_t>& states, const std::vector<int64_t>& lineage_names,
                          int32_t* removed);
  // How the state argument names a state or a version; null: "State:" needs a number.
  const vyr::common::StateTreeSelectorRules* selector_rules;
  // The rasters and documents of a table with a raster or XML column: their ids logged
  // before its adds rows of missing states go, those no row holds deleted after them in
  // the table's unit of work (a failure the table's), its logs deleted when it goes,
  // after that unit ends, on every path;
  // null (or none made): such a table keeps those rows and the log says why.
  std::unique_ptr<StateTreeFeatureLog> (*column_log)(DB_INSTANCE* inst, const DB_REGINFO& registration,
                                                     const DeltaNames& names);
};

using vyr::common::db_print_extended_error;

using StateParent = vyr::common::StateParent;
// The states to examine besides the version states (ascending): where the tree between
// two versions branches below a run of states no version uses, the branch state itself.
// `tree` is every state with its parent in state-id order; `ancestors` gives a state's
// lineage (oldest first) for a state whose parent has not been met.
int db_state_tree_branch_states(const std::vector<int64_t>& version_states, const std::vector<StateParent>& tree,
                                const std::function<int(int64_t, std::vector<int64_t>*)>& ancestors,
                                std::vector<int64_t>* extra);

// The repair's removal of the adds rows and delete entries of states that are gone from
// the states table and from every lineage, in order.
std::vector<std::u16string> db_state_tree_unread_rows_deletes(const StateTreePolicy& p, DB_INSTANCE* inst,
                                                              const DeltaNames& names);

// The texts of one table's checks at a state, every lineage selection a (lineage name,
// state) pair of markers: kind 1 the row ids the state sees more than once with their
// counts (3 the same with the copy test written the other way round), 2 every copy the
// state sees of the ids `ids` lists with its state (newest first), 4 the delete entries
// (deleted at, row id, state of the copy) that repeat an earlier deletion of the same
// copy in the lineage. Other kinds, and kind 2 without ids, give an empty text.
std::u16string db_state_tree_query_build(const StateTreePolicy& p, DB_INSTANCE* inst, const DeltaNames& names,
                                         int kind, const std::u16string* ids);

// The exports' bodies (their names without the prefix), each after the policy.
int db_instance_state_tree_diagnose_metadata(const StateTreePolicy& p, DB_INSTANCE* inst, FILE* report);
int db_instance_state_tree_repair_metadata(const StateTreePolicy& p, DB_INSTANCE* inst, FILE* report);
int db_instance_state_tree_diagnose_tables(const StateTreePolicy& p, DB_INSTANCE* inst, const VYRWCHAR* tables,
                                           const VYRWCHAR* versions, FILE* report);
int db_instance_state_tree_repair_tables(const StateTreePolicy& p, DB_INSTANCE* inst, const VYRWCHAR* tables,
                                         const VYRWCHAR* versions, FILE* report);

}  // namespace vyr::cli
