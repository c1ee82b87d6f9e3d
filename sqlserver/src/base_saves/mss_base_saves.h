// Writing versioned rows into the business table: a compressed lineage made the base
// (its state's rows become state 0's), a lineage saved to base while the table stays
// versioned, and the rows of one state kept when versioning goes. Each is one unit of
// work on the primary connection.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "connection/mss_instance.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "state_edits/mss_state_edit.h"
#include "editing/mss_edit.h"
#include "vyr/cli/versioning/base_steps.h"
#include "vyr/cli/versioning/save_to_base.h"

namespace vyr::sqlserver {

// The tables one operation names; geometry is empty unless the layer's CAD side table
// is in use.
struct MssDeltaTables : vyr::cli::SaveTables {
  bool bracketed = true;  // column names are written in brackets
  std::u16string column(const std::u16string& name) const;
};

// One statement of an operation and the text printed when it fails.
using MssBaseStep = vyr::cli::BaseStep;

// The layer of a registered layer table (null for another table).
int db_registered_layer(DB_INSTANCE* inst, const DB_REGINFO& registration, const QO_LAYER** layer);
// The names of a registration's tables, bracket-quoted; the layer decides geometry.
MssDeltaTables db_delta_tables(DB_INSTANCE* inst, const DB_REGINFO& registration, const QO_LAYER* layer);
// A native layer whose CAD data live in its side table (and not in KWX_GEOMATTR_DATA).
bool db_layer_cad_table_in_use(const QO_LAYER* layer);
// The business table's columns (or the adds table's but VYR_STATE_ID): bracket-quoted
// names, and the same behind "a.".
int db_base_column_names(DB_INSTANCE* inst, const DB_REGINFO& registration, bool adds,
                         std::vector<std::u16string>* names);
int db_base_columns(DB_INSTANCE* inst, const DB_REGINFO& registration, bool adds, std::u16string* plain,
                    std::u16string* prefixed);

// The statements that make the high state the base: the lineage's replaced business rows
// go, its current versions come in (CAD rows too), and the delta rows of the removed
// states and of the high state go; delete entries left for versions of the segment then
// name the business rows. segment and removed are lists of state ids ("0,3,7").
std::vector<MssBaseStep> db_state_base_steps(const MssDeltaTables& t, const std::u16string& columns,
                                             const std::u16string& a_columns, const std::u16string& segment,
                                             const std::u16string& removed, int64_t high);
// The statement that fills the feature log of making the high state the base, before
// any row changes: the shape ids (`id_column`: the row id of a native layer, else
// `shape`) of the business rows the segment replaced or deleted and of the removed
// states' adds rows. `keyed`: the log's table holds other logs' ids too, under data ids.
std::u16string db_state_base_feature_fill(const MssDeltaTables& t, const std::u16string& log_data, bool keyed,
                                          int32_t data_id, const std::u16string& id_column,
                                          const std::u16string& shape, const std::u16string& segment,
                                          const std::u16string& removed);

// The statements that give the business table the view of one state (lineage name,
// state id) before the delta tables go.
std::vector<MssBaseStep> db_single_version_steps(const MssDeltaTables& t, const std::u16string& a_columns,
                                                 int64_t state, int64_t lineage_name);

// How a save reaches its tables (vyr/cli/versioning/save_to_base.h).
using MssSaveRunner = vyr::cli::SaveRunner;

// What one save names: the tables, the business table as the versioned read parses it
// (database.owner.table), its columns, the row-id column as registered, the admin
// tables, and the saved state with its lineage subquery ("?" lineage name, "?" state).
struct MssSaveTarget {
  MssDeltaTables t;
  // With a CAD side table in use: removes its rows that no row references any more.
  std::function<int()> orphan_cad_rows;
  std::u16string table, rowid_column, states, versions, modified, lineage;
  std::vector<std::u16string> columns;
  int32_t registration_id = 0;
  int64_t state = 0, lineage_name = 0;
};


// The save's statements in order through the runner. Before the business table
// changes, every other version's current state keeps its view of the rows the lineage
// changed: the version it sees, when it comes from the base table or the saved lineage,
// becomes an adds row of that state marked as a copy (states below it that had replaced
// that version get the matching delete entry), and the business row is hidden from it
// (marked too when the state never saw the row). Copies and marks are not the lineage's
// edits: the business table takes none of them. The first
// failure is printed and returned; nothing is committed or rolled back here.
int db_save_to_base_steps(DB_INSTANCE* inst, const MssSaveTarget& target, MssSaveRunner& runner);

// One of those lists run on the primary connection as one unit: a transaction is opened
// when none is, the first failure is printed (after `head`) and rolls it back; success
// commits unless the caller's own transaction is open (commit) or leaves it (no commit).
int db_base_steps_run(DB_INSTANCE* inst, const std::vector<MssBaseStep>& steps, const std::u16string& head,
                      bool commit);

}  // namespace vyr::sqlserver
