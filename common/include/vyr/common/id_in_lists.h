// Rows picked by id in literal IN lists of a bounded length, as the deletes by ids and
// the logs of their rows take them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vyr::common {

// "<column> IN (<id>,<id>,...)" over `ids` in order, at most `per_list` ids a condition.
std::vector<std::u16string> db_id_in_conditions(std::u16string_view column, const int64_t* ids, size_t count,
                                                size_t per_list);

// `remove` run on each condition in order, stopping at the first failure other than
// "no rows deleted" (-1002); a run whose last condition deleted nothing answers 0 when an
// earlier one deleted rows.
int db_delete_by_id_conditions(const std::vector<std::u16string>& conditions,
                               const std::function<int(const std::u16string&)>& remove);

}  // namespace vyr::common
