// DB2 for z/OS has no row-value IN list: rows of one state go as an IN list of row ids
// under that state, rows of several states as an OR of (row id, state) comparisons.
#include "stream/db2_adds_delete.h"

#include "vyr/core/wstring.h"

namespace vyr::db2 {

void db_state_adds_delete(const vyr::cli::StateDeleteContext& x, const std::u16string& rowid, std::u16string* sql,
                          std::u16string* unpin) {
  auto number = [](int64_t v) { return vyr::core::widen(std::to_string(v)); };
  unpin->clear();
  const auto& rows = x.pending;
  bool one_state = true;
  for (const auto& r : rows) one_state = one_state && r.second == rows.front().second;
  if (one_state && !rows.empty()) {
    *sql = u"DELETE FROM " + x.adds + u" WHERE VYR_STATE_ID = " + number(rows.front().second) + u" AND " + rowid +
           u" IN ( ";
    for (size_t i = 0; i < rows.size(); ++i) *sql += (i ? u", " : u"") + number(rows[i].first) + u" ";
  } else {
    *sql = u"DELETE FROM " + x.adds + u" WHERE ( ";
    for (size_t i = 0; i < rows.size(); ++i)
      *sql += (i ? u"OR " : u"") + (u"( " + rowid + u" = " + number(rows[i].first) + u" AND VYR_STATE_ID = " +
                                    number(rows[i].second) + u" ) ");
  }
  *sql += u") ";
}

}  // namespace vyr::db2
