/*
 * Builds the SQL text only; running it is left to the caller.
 */
#include "stream/db2_adds_delete.h"

#include "vyr/core/wstring.h"

namespace vyr::db2 {

void db_state_adds_delete(const vyr::cli::StateDeleteContext& x, const std::u16string& rowid, std::u16string* sql,
                          std::u16string* unpin) {
  auto number = [](int64_t v) { return vyr::core::widen(std::to_string(v)); };
  unpin->clear();  // DB2 keeps no pinned copies in the deletes table
  *sql = u"DELETE FROM " + x.adds + u" WHERE (" + rowid + u",VYR_STATE_ID) IN (VALUES ";
  // Pairs (5,12) and (6,12) give "(VALUES ( 5 , 12 ) , ( 6 , 12 ) ) ". At least one pair is
  // needed, as VALUES takes no empty list.
  for (size_t i = 0; i < x.pending.size(); ++i)
    *sql += (i ? u", " : u"") + (u"( " + number(x.pending[i].first) + u" , " + number(x.pending[i].second) + u" ) ");
  *sql += u") ";
}

}  // namespace vyr::db2
