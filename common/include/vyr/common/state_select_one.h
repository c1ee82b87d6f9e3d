// The versioned read of one registered table, as the saves, archives and row moves build
// it: the table's entry and the select that points at it, kept together.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/backend/stream_query.h"

namespace vyr::common {

struct OneTableStateSelect {
  OneTableStateSelect() = default;
  // The select points into the record itself.
  OneTableStateSelect(const OneTableStateSelect&) = delete;
  OneTableStateSelect& operator=(const OneTableStateSelect&) = delete;

  std::vector<const VYRWCHAR*> columns;
  DB_STATE_SELECT_TABLE table{};
  DB_STATE_SELECT select{};
};

// The read of the rows the state (`state_id` of lineage `lineage_name`) sees of the table
// registered as `registration_id`, under `alias`, with its row-id column `rowid`,
// presenting `columns` in order (the caller keeps the texts). `filter` is the select's
// filter type; the lineage texts and the log are the caller's to add.
void db_state_select_one_table(int32_t registration_id, std::u16string_view alias, std::u16string_view rowid,
                               const std::vector<std::u16string>& columns, int32_t filter, int64_t state_id,
                               int64_t lineage_name, OneTableStateSelect* out);

}  // namespace vyr::common
