/*
 * Holds the SYSCAT form of the grant copy's query and turns a grantee's type letter into the
 * keyword for GRANT.
 */
#include "tables/db2_grant_copy_rows.h"

#include <string>

#include "vyr/core/wstring.h"

namespace vyr::db2 {

Db2GrantCopyQuery db_grant_copy_query() {
  return {u"SELECT DISTINCT auth.grantee, auth.ALTERAUTH || auth.DELETEAUTH || auth.INDEXAUTH || auth.INSERTAUTH || "
          u"auth.SELECTAUTH || auth.REFAUTH || auth.UPDATEAUTH || auth.CONTROLAUTH, auth.granteetype FROM "
          u"syscat.tabauth auth WHERE auth.tabschema = ? AND auth.tabname = ? AND auth.grantee != ? ORDER BY "
          u"auth.grantee, auth.granteetype",
          true};
}

// An empty type counts as U, and a letter other than G or R also gives USER; case does not matter,
// so g gives GROUP.
std::u16string db_grant_grantee_word(const std::u16string& grantee, const std::u16string& type) {
  if (MUB_wstrcasecmp(grantee.c_str(), u"PUBLIC") == 0) return std::u16string();
  const char16_t t = vyr::core::ascii_upper(type.empty() ? u'U' : type[0]);
  return t == u'G' ? u"GROUP " : t == u'R' ? u"ROLE " : u"USER ";
}

}  // namespace vyr::db2
