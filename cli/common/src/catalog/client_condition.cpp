/*
 * Accepts a condition text if, outside quoted literals, it has no semicolon or comment start and
 * its quotes are balanced.
 */
#include "vyr/cli/catalog/client_condition.h"

namespace vyr::cli {

bool db_one_condition(const VYRWCHAR* where) {
  bool quoted = false;
  for (const VYRWCHAR* c = where; c && *c; ++c) {
    // A doubled quote toggles twice, so the text stays quoted.
    if (*c == u'\'') quoted = !quoted;
    if (quoted) continue;
    if (*c == u';' || (c[0] == u'-' && c[1] == u'-') || (c[0] == u'/' && c[1] == u'*')) return false;
  }
  return !quoted;
}

}  // namespace vyr::cli
