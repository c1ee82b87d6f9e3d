/*
 * Builds one GRANT or REVOKE as text and runs it. Names and privilege words cannot be sent as
 * statement parameters, so each part is first matched against a narrow grammar: the privileges as
 * a list of known words, the object as up to three identifiers, the grantee as one. The text is
 * put together once all three pass, and the caller's own spelling goes into it.
 */
#include "statement/ifx_grants.h"

#include <cstring>
#include <new>
#include <string>

#include "connection/ifx_statement.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

// Informix's longest identifier.
constexpr size_t kIdentifierWidth = 128;

bool letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// One name as Informix reads one identifier: a letter or "_" first, then letters,
// digits, "_" and "$".
bool identifier(std::u16string_view name) {
  // The empty test has to come before name[0] is read; a name of 128 characters passes, one of 129
  // does not.
  if (name.empty() || name.size() > kIdentifierWidth || !(letter(name[0]) || name[0] == u'_')) return false;
  for (char16_t c : name)
    if (!(letter(c) || digit(c) || c == u'_' || c == u'$')) return false;
  return true;
}

// An object as the name builders write it: "[database:]['owner'.|owner.]name", each part
// an identifier.
bool object_name(std::u16string_view name) {
  // "city:'gis'.roads" is taken apart as city, 'gis' and roads; a second colon or dot stays in a
  // later part, where identifier refuses it.
  if (const size_t colon = name.find(u':'); colon != std::u16string_view::npos) {
    if (!identifier(name.substr(0, colon))) return false;
    name.remove_prefix(colon + 1);
  }
  if (const size_t dot = name.find(u'.'); dot != std::u16string_view::npos) {
    std::u16string_view owner = name.substr(0, dot);
    // A lone quote would be both front and back, hence the size test; '' leaves an empty owner,
    // which identifier refuses.
    if (owner.size() >= 2 && owner.front() == u'\'' && owner.back() == u'\'') owner = owner.substr(1, owner.size() - 2);
    if (!identifier(owner)) return false;
    name.remove_prefix(dot + 1);
  }
  return identifier(name);
}

// The privilege words of Informix's GRANT on tables, sequences and routines, one between
// commas, blanks around it.
bool privilege_list(const char* list) {
  static const char* const kWords[] = {"ALL",   "SELECT", "INSERT",  "UPDATE", "DELETE", "REFERENCES",
                                       "INDEX", "ALTER",  "EXECUTE", "UNDER",  "USAGE"};
  if (!list || !list[0]) return false;
  const std::string text(list);
  // With <= a trailing comma gets one more turn: "SELECT," comes back with from = 7, the text's
  // size, finds no word and is refused.
  for (size_t from = 0; from <= text.size();) {
    size_t to = text.find(',', from);
    if (to == std::string::npos) to = text.size();
    const size_t a = text.find_first_not_of(' ', from);
    const size_t b = text.find_last_not_of(' ', to - 1);
    // A blank item between commas puts a on the next comma, so a >= to; for a leading comma to - 1
    // wraps round, but a = to = 0 still refuses it.
    if (a == std::string::npos || a >= to || b < a) return false;
    std::string word = text.substr(a, b - a + 1);
    for (char& c : word) c = c >= 'a' && c <= 'z' ? char(c - 32) : c;
    bool known = false;
    for (const char* w : kWords) known = known || word == w;
    if (!known) return false;
    from = to + 1;
  }
  return true;
}

}  // namespace

int db_grant_privileges(DB_INSTANCE* inst, const char* privileges, std::u16string_view object,
                        std::u16string_view grantee, bool grant, bool with_grant_option) {
  if (!inst) return QO_INVALID_POINTER;
  const bool everyone = vyr::core::wequal_nocase(std::u16string(grantee), u"PUBLIC");
  if (!privilege_list(privileges) || !object_name(object) || !(everyone || identifier(grantee)))
    return QO_INVALID_PARAM_VALUE;
  try {
    // Grown to the statement's length: no fixed buffer to overrun.
    std::u16string sql = grant ? u"GRANT " : u"REVOKE ";
    sql += vyr::core::widen(privileges);
    sql += u" ON ";
    sql += object;
    sql += grant ? u" TO " : u" FROM ";
    sql += grantee;
    if (grant && with_grant_option) sql += u" WITH GRANT OPTION";
    return db_execute_ddlsql(inst, sql, true, kCommitAfter);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::informix
