// A table's grants on DB2 for z/OS, read from SYSIBM.SYSTABAUTH for their copy: users'
// grants alone (z/OS has no group grantees), a blank letter read as N, and no CONTROL
// letter. Grantees are written as given, with no kind word before them.
#include "tables/db2_grant_copy_rows.h"

#include <string>

namespace vyr::db2 {

Db2GrantCopyQuery db_grant_copy_query() {
  return {u"SELECT DISTINCT auth.grantee, REPLACE(auth.ALTERAUTH,' ','N') || REPLACE(auth.DELETEAUTH,' ','N') || "
          u"REPLACE(auth.INDEXAUTH,' ','N') || REPLACE(auth.INSERTAUTH,' ','N') || REPLACE(auth.SELECTAUTH,' ','N') "
          u"|| REPLACE(auth.REFERENCESAUTH,' ','N') || REPLACE(auth.UPDATEAUTH,' ','N') FROM sysibm.systabauth auth "
          u"WHERE auth.tcreator = ? AND auth.ttname = ? AND auth.grantee != ? AND auth.granteetype = ' ' ORDER BY "
          u"auth.grantee",
          false};
}

std::u16string db_grant_grantee_word(const std::u16string&, const std::u16string&) { return std::u16string(); }

}  // namespace vyr::db2
