// Rows moved between states of a CLI back-end's multiversioned table: a source's changes
// written again as changes of a new state (a merge), in plain SQL over the delta tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/cli/versioning/delta_rows.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// Every column of a table in order; -37 and the like as the describe gives them.
int db_table_column_names(DB_INSTANCE* inst, const std::u16string& table, const DB_REGINFO& registration,
                          std::vector<std::u16string>* out);

// The statements of a merge into the new state, in order: the source states' adds rows,
// their CAD rows (with a geometry table), the delete entries. `columns` is the business
// table's columns as written, each followed by a comma; the lists are numbers.
std::vector<std::u16string> db_merge_statements(const DeltaNames& names, const std::u16string& columns,
                                                int64_t target, const std::u16string& target_lineage,
                                                const std::u16string& sources, const std::u16string& base_lineage,
                                                const std::u16string& geometry);

// What differs per DBMS.
struct CopyChangesPolicy {
  // The delta tables of a registration and its layer (null for another table).
  int (*names_and_layer)(DB_INSTANCE* inst, const DB_REGINFO& registration, DeltaNames* names,
                         const QO_LAYER** layer);
  // A column name as statements write it.
  std::u16string (*column_name)(const VYRWCHAR* column);
  // The layer's CAD side table when its CAD data live there, else empty.
  std::u16string (*cad_table)(const QO_LAYER* layer);
  // A statement in the primary connection's unit of work, its rollback and its commit
  // (restarting it).
  int (*execute)(DB_INSTANCE* inst, const std::u16string& sql);
  void (*rollback)(DB_INSTANCE* inst);
  int (*commit_or_restart)(DB_INSTANCE* inst);
};

// The export's body: the three lists are read as numbers; a failing statement ends it
// and rolls back, so the caller never keeps half of a merge; success commits once.
int db_registered_table_copy_changes(const CopyChangesPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* r,
                                     int64_t target, const VYRWCHAR* target_lineage, const VYRWCHAR* sources,
                                     const VYRWCHAR* base_lineage);

}  // namespace vyr::cli
