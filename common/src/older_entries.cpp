#include "vyr/common/older_entries.h"

#include <cstddef>

#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::common {

namespace {

VYRWCHAR lower(VYRWCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<VYRWCHAR>(c - u'A' + u'a') : c; }

// The text starts with the word, in any case.
bool starts_with(const VYRWCHAR* text, const char* word) {
  for (; *word; ++word, ++text)
    if (lower(*text) != static_cast<VYRWCHAR>(*word)) return false;
  return true;
}

bool blank(VYRWCHAR c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

void append(VYRWCHAR*& end, const VYRWCHAR* text) {
  while (*text) *end++ = *text++;
  *end = 0;
}

}  // namespace

int db_obsolete_entry(VyrErrlog* log, const char* name) {
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Obsolete function %s() called!", name);
  return QO_FAILURE;
}

void db_sql_append_constraint(VYRWCHAR* sql, const VYRWCHAR* condition) {
  if (!sql || !condition) return;
  while (blank(*condition)) ++condition;
  if (!*condition) return;
  VYRWCHAR* end = sql;
  while (*end) ++end;
  append(end, u" ");
  if (starts_with(condition, "where ")) {
    append(end, u"and ");
    condition += 6;
  } else if (!starts_with(condition, "order") && !starts_with(condition, "group") && !starts_with(condition, "union")) {
    append(end, u"and ");
  }
  append(end, condition);
}

}  // namespace vyr::common
