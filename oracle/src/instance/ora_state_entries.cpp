// A caller's condition appended to an SQL text, checked first on Oracle. (The state-tree
// entries of older clients are written once, in common/exports.)
#include "connection/ora_instance.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/common/older_entries.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

extern "C" {

// The condition is a client's filter: one balanced piece of the one statement, never a
// second SELECT joined by a leading UNION. Anything else is -42 with the text unchanged.
int DB_sql_append_constraint(VYRWCHAR* sql, const VYRWCHAR* condition) {
  if (condition) {
    try {
      const std::u16string text = condition;
      if (vyr::common::db_sql_fragment_check(text) != 0) return QO_SQL_SYNTAX_ERROR;
      const size_t first = text.find_first_not_of(u" \t\r\n");
      if (first != std::u16string::npos &&
          vyr::core::wequal_nocase(text.substr(first, 5), std::u16string(u"union")))
        return QO_SQL_SYNTAX_ERROR;
    } catch (const std::bad_alloc&) {
      return QO_OUT_OF_MEMORY;
    }
  }
  vyr::common::db_sql_append_constraint(sql, condition);
  return 0;
}

}  // extern "C"
