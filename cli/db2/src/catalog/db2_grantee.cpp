/*
 * Turns a grantee into the words GRANT and REVOKE take, choosing the keyword by a prefix matched
 * in any case: "group:sales" becomes "GROUP sales ".
 */
#include "catalog/db2_grants.h"

#include <string>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using std::u16string;
using std::u16string_view;

bool has_prefix_nocase(u16string_view text, u16string_view prefix) {
  return text.size() >= prefix.size() && vyr::core::wequal_nocase(u16string(text.substr(0, prefix.size())), prefix);
}

}  // namespace

int db_grantee_clause(u16string_view grantee, u16string* clause) {
  const char16_t* keyword = u"USER ";
  u16string_view name = grantee;
  if (has_prefix_nocase(grantee, u"group:")) {
    keyword = u"GROUP ";
    name = grantee.substr(6);
  } else if (has_prefix_nocase(grantee, u"role:")) {
    keyword = u"ROLE ";
    name = grantee.substr(5);
  } else if (vyr::core::wequal_nocase(u16string(grantee), u"PUBLIC")) {
    *clause = u16string(grantee);
    return 0;
  }
  // A bare "group:" leaves an empty name, which is refused here like any malformed one, and clause
  // stays as it was.
  if (!db_grantee_is_identifier(name)) return QO_INVALID_NAME;
  *clause = keyword + u16string(name) + u" ";
  return 0;
}

}  // namespace vyr::db2
