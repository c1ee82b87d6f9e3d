/*
 * Decides whether an identifier has to be quoted, and strips the outer quotes in place.
 */
#include "vyr/odbc/names.h"

namespace {

bool in(VYRWCHAR c, const char* set) {
  for (const char* p = set; *p; ++p)
    if (c == static_cast<VYRWCHAR>(static_cast<unsigned char>(*p))) return true;
  return false;
}

}  // namespace

int db_identifier_needs_quotes(const VYRWCHAR* s) {
  if (!s || !s[0]) return 0;
  // These may stand inside a plain name but not begin it: A_1 passes, _A1 needs quotes.
  if (in(s[0], "0123456789_#$")) return 1;
  for (const VYRWCHAR* p = s; *p; ++p)
    if (in(*p, " !\"%&'()*+,-./:;<=>?@[\\]^`{|}~")) return 1;
  return 0;
}

void db_unquote_identifier(VYRWCHAR* s) {
  if (!s || s[0] != u'"') return;
  VYRWCHAR* w = s;
  for (const VYRWCHAR* r = s + 1; *r; ++r) *w++ = *r;
  *w = 0;
  if (w > s) *(w - 1) = 0;  // the closing quote, whatever it is
}
