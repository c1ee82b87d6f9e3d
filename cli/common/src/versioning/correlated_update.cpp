/*
 * Builds an UPDATE in which each assignment reads its value through its own correlated subselect,
 * while an EXISTS test over the same source keeps rows without a match from being set to null.
 */
#include "vyr/cli/versioning/correlated_update.h"

#include <string>

namespace vyr::cli {

std::u16string db_correlated_update_business(const std::u16string& set, const std::u16string& business,
                                             const std::u16string& derived, const std::u16string& condition) {
  using Text = std::u16string;
  // The closing parenthesis ends each subselect and the EXISTS alike. "A = d.X" becomes "A =
  // (SELECT d.X FROM ... )".
  const Text from = u" FROM " + derived + u" WHERE " + condition + u")";
  Text assignments;
  size_t at = 0;
  while (at < set.size()) {
    size_t end = set.find(u',', at);
    if (end == Text::npos) end = set.size();
    const Text item = set.substr(at, end - at);
    const size_t eq = item.find(u" = ");
    assignments += (assignments.empty() ? u"" : u", ") + item.substr(0, eq) + u" = (SELECT " + item.substr(eq + 3) + from;
    at = end + 1;
  }
  return u"UPDATE " + business + u" B SET " + assignments + u" WHERE EXISTS (SELECT 1" + from;
}

}  // namespace vyr::cli
