/*
 * Splits a long list of ids into several IN conditions and deletes by them one after another, so
 * that no single condition holds more than per_list ids.
 */
#include "vyr/common/id_in_lists.h"

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::common {

std::vector<std::u16string> db_id_in_conditions(std::u16string_view column, const int64_t* ids, size_t count,
                                                size_t per_list) {
  std::vector<std::u16string> out;
  // Five ids with per_list 2 give three conditions of 2, 2 and 1 ids. per_list must be above zero,
  // or the loop never advances.
  for (size_t first = 0; first < count; first += per_list) {
    std::u16string condition = std::u16string(column) + u" IN (";
    for (size_t i = first; i < count && i < first + per_list; ++i)
      condition += (i > first ? u"," : u"") + vyr::core::widen(std::to_string(ids[i]));
    out.push_back(condition + u")");
  }
  return out;
}

int db_delete_by_id_conditions(const std::vector<std::u16string>& conditions,
                               const std::function<int(const std::u16string&)>& remove) {
  bool deleted = false;
  int rc = 0;
  for (const std::u16string& condition : conditions) {
    rc = remove(condition);
    if (rc == 0) deleted = true;
    else if (rc != QO_NO_ROWS_DELETED) return rc;
  }
  // The last condition may match nothing although an earlier one deleted rows; that still counts
  // as success.
  return rc == QO_NO_ROWS_DELETED && deleted ? 0 : rc;
}

}  // namespace vyr::common
