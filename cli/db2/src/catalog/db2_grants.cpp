#include "catalog/db2_grants.h"

#include <cstring>

#include "connection/db2_execute.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using std::u16string;
using std::u16string_view;

// DB2's longest authorization name.
constexpr size_t kGranteeWidth = 128;

bool ordinary_char(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'#' || c == u'$';
}

// The engine's own lists: privilege words separated by commas and blanks.
bool is_privilege_list(const char* privileges) {
  if (!privileges || !privileges[0]) return false;
  for (const char* p = privileges; *p; ++p) {
    const char c = *p;
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ',' || c == ' ' || c == '_')) return false;
  }
  return true;
}

}  // namespace

// A name DB2 reads as one identifier and nothing more: letters first, then letters,
// digits and _ # $; or a delimited name whose inner quotes are doubled.
bool db_grantee_is_identifier(u16string_view name) {
  if (name.empty()) return false;
  if (name.front() == u'"') {
    if (name.size() < 3 || name.back() != u'"' || name.size() > kGranteeWidth + 2) return false;
    for (size_t i = 1; i + 1 < name.size(); ++i) {
      const char16_t c = name[i];
      if (c < 0x20 || c == 0x7f) return false;
      if (c != u'"') continue;
      if (i + 2 >= name.size() || name[i + 1] != u'"') return false;
      ++i;
    }
    return true;
  }
  if (name.size() > kGranteeWidth) return false;
  const char16_t first = name.front();
  if (!((first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z'))) return false;
  for (char16_t c : name)
    if (!ordinary_char(c)) return false;
  return true;
}

int db_grant_execute(DB_INSTANCE* inst, const char* privileges, u16string_view object, u16string_view grantee,
                     bool grant, bool with_grant_option) {
  if (!inst) return QO_INVALID_POINTER;
  if (!is_privilege_list(privileges) || object.empty()) return QO_INVALID_PARAM_VALUE;
  u16string who;
  if (int rc = db_grantee_clause(grantee, &who)) return rc;
  const u16string list = vyr::core::widen(privileges);
  u16string sql = grant ? u"GRANT " + list + u" ON " + u16string(object) + u" TO " + who
                        : u"REVOKE " + list + u" ON " + u16string(object) + u" FROM " + who;
  if (grant && with_grant_option) sql += u" WITH GRANT OPTION";
  const int rc = db_execute_ddlsql(inst, sql, true, 1);
  return rc == kDb2NoRow ? 0 : rc;
}

}  // namespace vyr::db2

extern "C" {

// MVTABLES_MODIFIED is read by everyone and written by the engine's procedures alone: no
// write privilege, and no right to pass one on, goes to PUBLIC.
int DB_instance_modified_table_grant(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }

}  // extern "C"
