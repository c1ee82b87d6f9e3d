// The statement lists that write a CLI back-end's versioned rows into the business
// table: a compressed lineage made the base (its state's rows become state 0's) and the
// rows of one state kept when versioning goes; and their run on the primary connection
// as one unit of work. The statements are plain SQL over the names handed in, but for
// the CAD side table's joins, which are the back-end's texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/reginfo.h"
#include "vyr/cli/versioning/save_to_base.h"

namespace vyr::cli {

// One statement of an operation and the text printed when it fails.
struct BaseStep {
  std::u16string sql;
  const char* failure = nullptr;
};

// What differs per DBMS.
struct BaseStepsPolicy {
  // Making a state the base with a CAD side table: the CAD rows of the base and of the
  // segment whose kept version has none go, the base's CAD rows of kept versions go,
  // and the kept versions' CAD rows become state 0's. `kept` selects (row id, state) of
  // the segment's kept versions.
  std::vector<std::u16string> (*state_base_cad)(const SaveTables& t, const std::u16string& kept,
                                                const std::u16string& segment);
  // The primary connection's unit of work: whether one is open, its start, a statement
  // in it, its rollback, whether the client holds it, and its commit (restarting it).
  bool (*transaction_open)(DB_INSTANCE* inst);
  int (*transaction_start)(DB_INSTANCE* inst);
  int (*execute)(DB_INSTANCE* inst, const std::u16string& sql);
  void (*rollback)(DB_INSTANCE* inst);
  bool (*in_user_transaction)(DB_INSTANCE* inst);
  int (*commit_or_restart)(DB_INSTANCE* inst);
};

// The columns of a business table (or of its adds table but VYR_STATE_ID) as the
// describe of `table` gives them; no column is -37.
int db_base_column_names(DB_INSTANCE* inst, const std::u16string& table, const DB_REGINFO& registration, bool adds,
                         std::vector<std::u16string>* names);
// The same as "c1, c2" and "a.c1, a.c2", each name as `quote` writes it.
int db_base_columns(DB_INSTANCE* inst, const std::u16string& table, const DB_REGINFO& registration, bool adds,
                    std::u16string (*quote)(const std::u16string& name), std::u16string* plain,
                    std::u16string* prefixed);

// A list of state ids written again from its numbers (the ids in `ids`).
int db_base_id_list(const VYRWCHAR* text, std::u16string* out, std::vector<int64_t>* ids);
// The segment as the server passes it: the back-end's own partial lineage text over
// `lineages` (its three numbers read and the text written again from them) or an id
// list; anything else is -42.
int db_base_segment_list(const std::u16string& lineages, const VYRWCHAR* text, std::u16string* out);
// The removed states: an id list, "-1" (no state) for an empty one.
int db_base_removed_list(const VYRWCHAR* text, std::u16string* out);

// The statements that make the high state the base: the lineage's replaced business rows
// go, its current versions come in (CAD rows too), and the delta rows of the removed
// states and of the high state go; delete entries left for versions of the segment then
// name the business rows. segment and removed are lists of state ids ("0,3,7").
std::vector<BaseStep> db_state_base_steps(const BaseStepsPolicy& p, const SaveTables& t, const std::u16string& columns,
                                          const std::u16string& a_columns, const std::u16string& segment,
                                          const std::u16string& removed, int64_t high);
// The statement that fills the feature log of making the high state the base, before
// any row changes: the shape ids (`id_column`) of the business rows the segment replaced
// or deleted and of the removed states' adds rows. `keyed`: the log's table holds other
// logs' ids too, under data ids.
std::u16string db_state_base_feature_fill(const SaveTables& t, const std::u16string& log_data, bool keyed,
                                          int32_t data_id, const std::u16string& id_column,
                                          const std::u16string& shape, const std::u16string& segment,
                                          const std::u16string& removed);
// The statements that give the business table the view of one state (lineage name,
// state id) before the delta tables go.
std::vector<BaseStep> db_single_version_steps(const SaveTables& t, const std::u16string& a_columns, int64_t state,
                                              int64_t lineage_name);

// One of those lists run on the primary connection as one unit: a transaction is opened
// when none is, the first failure is printed (after `head`) and rolls it back; success
// commits unless the caller's own transaction is open (commit) or leaves it (no commit).
int db_base_steps_run(const BaseStepsPolicy& p, DB_INSTANCE* inst, const std::vector<BaseStep>& steps,
                      const std::u16string& head, bool commit);

}  // namespace vyr::cli
