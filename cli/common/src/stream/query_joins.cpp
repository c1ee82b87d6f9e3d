/*
 * Turns the client's join kind, hint and condition into pieces of SQL text, refusing input that
 * could change the statement around them. Hints and select prefixes may hold only blanks and ASCII
 * letters; a condition must start with ON and pass the shared fragment check. Each function stands
 * alone and keeps no state.
 */
#include "vyr/cli/stream/query_joins.h"

#include <string_view>

#include "vyr/backend/stream_query.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

// Blanks and letters alone: nothing the client writes so can end a word of the engine's.
bool letter_words(std::u16string_view text) {
  for (char16_t c : text)
    if (!(c == u' ' || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) return false;
  return true;
}

}  // namespace

// The join kind indexes kWords directly, so the table must follow the order of the DB_JOIN_
// constants. A left outer join with the hint "HASH" gives " LEFT OUTER HASH JOIN ". The hint is
// checked for every kind, though a cross join and kind 0 do not use it.
int db_query_join_words(int32_t join_kind, const VYRWCHAR* hint, std::u16string* out) {
  const std::u16string h = hint ? vyr::core::wstr(hint) : std::u16string();
  if (!letter_words(h)) return QO_INVALID_PARAM_VALUE;
  static constexpr const char16_t* kWords[] = {nullptr, u" INNER ", u" LEFT OUTER ", u" RIGHT OUTER ",
                                               u" FULL OUTER "};
  if (join_kind >= DB_JOIN_INNER && join_kind <= DB_JOIN_FULL_OUTER)
    *out = kWords[join_kind] + h + u" JOIN ";
  else if (join_kind == DB_JOIN_CROSS)
    *out = u" , ";
  else if (join_kind == 0)
    out->clear();
  else
    return QO_INVALID_PARAM_VALUE;
  return 0;
}

int db_query_join_condition(int32_t join_kind, const VYRWCHAR* condition, std::u16string* out) {
  out->clear();
  const std::u16string c = condition ? vyr::core::wstr(condition) : std::u16string();
  const size_t at = c.find_first_not_of(u" \t\r\n");
  if (join_kind == 0 || join_kind == DB_JOIN_CROSS || at == std::u16string::npos) return 0;
  // ON needs a delimiter after it: "ON(a.id = b.id)" passes, while "ONE = 1" fails on its third
  // character.
  if (c.size() - at < 3 || !vyr::core::wequal_nocase(std::u16string_view(c).substr(at, 2), u"ON") ||
      !(c[at + 2] == u' ' || c[at + 2] == u'(' || c[at + 2] == u'\t'))
    return QO_INVALID_PARAM_VALUE;
  // The word ON is dropped but its delimiter stays, so "on a.id = b.id" yields " a.id = b.id".
  std::u16string rest = c.substr(at + 2);
  if (int rc = vyr::common::db_sql_fragment_check(rest)) return rc;
  if (vyr::common::db_sql_count_markers(rest) != 0) return QO_INVALID_PARAM_VALUE;
  *out = std::move(rest);
  return 0;
}

int db_query_select_prefix_check(const VYRWCHAR* prefix) {
  if (!prefix) return 0;
  return letter_words(vyr::core::wstr(prefix)) ? 0 : int(QO_INVALID_PARAM_VALUE);
}

}  // namespace vyr::cli
