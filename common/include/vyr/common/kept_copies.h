// What a save to base keeps of other versions' views: the rows a lineage's save changes
// in the base table are copied into the current state of every other version that read
// them, and the rows it adds are hidden from the versions that never saw them. The
// statements are neutral SQL; a back-end supplies the names, the views of a state and
// the running of a statement (binding the saved lineage's values where its text binds).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "vyr/backend_api.h"

namespace vyr::common {

// The mark of a kept copy and of a hidden row: a deletes entry with this state (no adds
// row has it), at the state that holds the copy. Neither is an edit of that version, so
// a later save of the version writes neither back. An edit or delete of the copy in
// place drops the mark.
constexpr int64_t kPinnedRowMark = -1;

// The tables and columns of one registration, as its statements write them.
struct KeptCopyNames {
  std::u16string adds, deletes;
  std::u16string geometry;  // the CAD rows' table, empty without one
  std::u16string rowid;     // the row-id column
  std::u16string states, lineages;
  std::vector<std::u16string> columns;  // the base table's columns, in the table's order
  // What a copy takes for a column, by the columns' order: "v.<column>" where empty or
  // absent (a value INSERT ... SELECT cannot move gets a placeholder, then its value).
  std::vector<std::u16string> copied_values;
};

// "NOT EXISTS (...)": the version under the alias (its row id and VYR_STATE_ID) is the
// lineage's own edit, not a copy an earlier save of another lineage kept there.
std::u16string db_kept_own_edit(const KeptCopyNames& n, const std::u16string& alias);

// "<alias>.VYR_STATE_ID <> -1 AND NOT EXISTS (...)": the deletes entry under the alias is
// a state's own delete: no mark, and not the entry that hides, beside a mark, the version
// a kept copy replaces or a row the state never saw.
std::u16string db_kept_own_delete(const KeptCopyNames& n, const std::u16string& alias);

// The row ids the saved lineage changed: its adds rows and the rows of its delete
// entries, other saves' copies and marks left out.
std::u16string db_kept_touched(const KeptCopyNames& n, const std::u16string& lineage);

// " AND <rowid> IN (...)": a base row's delete is the lineage's own, not the mark of a
// row a state never saw.
std::u16string db_kept_hidden_by_lineage(const KeptCopyNames& n, const std::u16string& lineage);

// "<alias>.VYR_STATE_ID = -1 AND ...": over the deletes table under `alias`, the marks of
// copies kept at a state of `stretch` that a state of `replacing` replaced (a delete entry
// of the copy's version made there). When a trim or a merge folds those states into one,
// such a mark has to go first: moved onto the state that holds the replacing edit, it
// would make that edit look like a kept copy, and the next save would skip it.
std::u16string db_kept_replaced_marks(const std::u16string& deletes, const std::u16string& alias,
                                      const std::u16string& stretch, const std::u16string& replacing);

// " WHERE ...": over the derived table of what a head reads (alias v), the versions it
// sees that the save takes away or changes under it, which its copies take.
std::u16string db_kept_copied_rows(const KeptCopyNames& n, const std::u16string& lineage);

// The current states of every version off the lineage, with their lineage names.
std::u16string db_kept_other_heads_sql(const std::u16string& states, const std::u16string& versions,
                                       const std::u16string& lineage);

// The statements that keep state `head`'s view: `view` is the derived table of what the
// head reads (the base columns and VYR_STATE_ID, under the alias v), `head_lineage` its
// lineage with the numbers written out.
std::vector<std::u16string> db_kept_view_statements(const KeptCopyNames& n, const std::u16string& lineage,
                                                    int64_t head, const std::u16string& view,
                                                    const std::u16string& head_lineage);

// A state's lineage with its numbers written out, as DB_state_lineage_string gives it
// (empty on a failure, whose code is returned).
int db_state_lineage_written(DB_INSTANCE* instance, int64_t state, int64_t lineage_name, std::u16string* out);

// What a back-end answers for one save.
struct KeepOtherVersionsFace {
  // The other versions' current states and their lineage names.
  std::function<int(std::vector<std::pair<int64_t, int64_t>>* heads)> other_heads;
  // A state's lineage with its numbers written out.
  std::function<int(int64_t state, int64_t lineage_name, std::u16string* text)> lineage_of;
  // The derived table of what the state reads, aliased v.
  std::function<int(int64_t state, int64_t lineage_name, const std::u16string& lineage, std::u16string* view)> view_of;
  std::function<int(const std::u16string& sql)> run;
  // After a head's statements, when set: what its copies need beyond them (the head, the
  // derived table of what it reads).
  std::function<int(int64_t head, const std::u16string& view)> copied;
};

// Every other version's current state keeps what it read; the first failure ends it.
int db_keep_other_versions(const KeptCopyNames& n, const std::u16string& lineage, const KeepOtherVersionsFace& face);

}  // namespace vyr::common
