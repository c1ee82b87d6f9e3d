// A lineage saved to base on a CLI back-end: before the business table changes, every
// other version's current state keeps its view of the rows the lineage changed; then
// the lineage's deletes, inserts and updates reach the business table, the states of
// other versions get the delete entries they lost, and the lineage's delta rows go.
// The statements are plain SQL over the names handed in, but for the updates that join
// the business table (and its CAD side table), which are the back-end's texts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/common/cursor.h"

namespace vyr::cli {

// The tables one save names; geometry is empty unless the layer's CAD side table is in use.
struct SaveTables {
  std::u16string business, adds, deletes, rowid, lineages, geometry;
};

// How a save reaches its tables: each statement with its values bound in marker order
// (the first `lead` of them 32-bit, the rest BIGINT); `rows`, when given, receives the
// first two columns of every row of the answer.
class SaveRunner {
 public:
  virtual ~SaveRunner() = default;
  virtual int run(const std::u16string& sql, int lead, const std::vector<int64_t>& values,
                  std::vector<std::pair<int64_t, int64_t>>* rows) = 0;
};

// The statements on the primary connection, bound as the runner is told; `failed`, when
// given, takes a failed statement's error record (for a back-end whose profile keeps it
// from the extended error).
class PrimarySaveRunner : public SaveRunner {
 public:
  explicit PrimarySaveRunner(DB_INSTANCE* inst,
                             void (*failed)(DB_INSTANCE*, const vyr::common::CursorError&) = nullptr)
      : inst_(inst), failed_(failed) {}
  int run(const std::u16string& sql, int lead, const std::vector<int64_t>& values,
          std::vector<std::pair<int64_t, int64_t>>* rows) override;

 private:
  DB_INSTANCE* inst_;
  void (*failed_)(DB_INSTANCE*, const vyr::common::CursorError&);
};

// What one save names: the tables, a column as statements write it, the business table
// as the versioned read parses it (database.owner.table), its columns, the row-id column
// as registered, the admin tables, and the saved state with its lineage subquery ("?"
// lineage name, "?" state, bound at each place it stands; or its numbers written out).
struct SaveTarget {
  SaveTables t;
  std::function<std::u16string(const std::u16string&)> column;
  // With a CAD side table in use: removes its rows that no row references any more.
  std::function<int()> orphan_cad_rows;
  std::u16string table, rowid_column, states, versions, modified, lineage;
  std::vector<std::u16string> columns;
  int32_t registration_id = 0;
  int64_t state = 0, lineage_name = 0;
};

// What differs per DBMS.
struct SaveToBasePolicy {
  // The versioned read of one table entry of a state selection.
  int (*versioned_table_sql)(DB_INSTANCE* inst, const DB_STATE_SELECT* select, const VYRWCHAR* table,
                             std::u16string* out);
  // Whether two names denote the same column.
  bool (*same_name)(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
  // The business rows (read as "B") set from the derived table's rows joined on the condition.
  std::u16string (*update_business)(const std::u16string& set, const std::u16string& business,
                                    const std::u16string& derived, const std::u16string& condition);
  // State 0's CAD rows given the CAD data of the derived table's versions (under its
  // alias), where the condition holds.
  std::u16string (*update_cad)(const std::u16string& geometry, const std::u16string& derived,
                               const std::u16string& alias, const std::u16string& rowid,
                               const std::u16string& condition);
  // State 0's CAD rows of the derived table's rows whose new versions have none.
  std::u16string (*delete_unused_cad)(const std::u16string& geometry, const std::u16string& derived);
};

// The save's statements in order through the runner. Before the business table
// changes, every other version's current state keeps its view of the rows the lineage
// changed: the version it sees, when it comes from the base table or the saved lineage,
// becomes an adds row of that state marked as a copy (states below it that had replaced
// that version get the matching delete entry), and the business row is hidden from it
// (marked too when the state never saw the row). Copies and marks are not the lineage's
// edits: the business table takes none of them. The first failure is printed and
// returned; nothing is committed or rolled back here.
int db_save_to_base_steps(const SaveToBasePolicy& p, DB_INSTANCE* inst, const SaveTarget& target, SaveRunner& runner);

}  // namespace vyr::cli
