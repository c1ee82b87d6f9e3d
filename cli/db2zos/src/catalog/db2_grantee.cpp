// DB2 for z/OS grants to PUBLIC or to an authorization name written as it is: it has no
// group grantees, so a grantee with the engine's group: or role: prefix, like any that is
// no identifier, is refused before a statement is built.
#include "catalog/db2_grants.h"

#include <string>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

int db_grantee_clause(std::u16string_view grantee, std::u16string* clause) {
  if (!vyr::core::wequal_nocase(std::u16string(grantee), u"PUBLIC") && !db_grantee_is_identifier(grantee))
    return QO_INVALID_NAME;
  *clause = std::u16string(grantee);
  return 0;
}

}  // namespace vyr::db2
