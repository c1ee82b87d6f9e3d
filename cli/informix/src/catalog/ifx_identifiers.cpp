// Informix's ordinary identifiers: which names stand unquoted in a statement, and how a
// qualified table name splits into the parts Informix keeps.
#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

// Widths of the parts the callers' buffers hold (each plus its terminator); a longer part
// is refused rather than cut.
constexpr size_t kDatabaseChars = 32, kOwnerChars = 32, kTableChars = 160;

bool ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// Letters beyond ASCII: Latin-1's, and every code point past it (the scripts Informix
// accepts in names are all beyond Latin-1's punctuation).
bool letter(char32_t c) {
  if (ascii_letter(c)) return true;
  if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA;
  return c != 0xD7 && c != 0xF7;
}

// The code point at `i`, a surrogate pair taken whole; `i` moves past it.
char32_t next_point(const VYRWCHAR* s, size_t& i) {
  const char32_t hi = s[i++];
  if (hi >= 0xD800 && hi <= 0xDBFF && s[i] >= 0xDC00 && s[i] <= 0xDFFF)
    return 0x10000 + ((hi - 0xD800) << 10) + (char32_t(s[i++]) - 0xDC00);
  return hi;
}

// Informix folds an unquoted part to the case it stores; a quoted part stays as written.
std::u16string stored_case(const DB_INSTANCE* inst, std::u16string part) {
  if (!part.empty() && part.front() == u'"') return part;
  for (char16_t& c : part)
    c = inst->identifiers_upper ? vyr::core::ascii_upper(c) : vyr::core::ascii_lower(c);
  return part;
}

}  // namespace

extern "C" {

// A letter or '_' first; after it letters, digits, code points 270 to 32526, and '_',
// '$', '@', '#', '.' and ':' (a qualified name passes whole, its database's colon too).
// A null or empty name passes.
int DB_check_identifier(DB_INSTANCE*, const VYRWCHAR* name) {
  if (!name || !name[0]) return 0;
  size_t i = 0;
  const char32_t first = next_point(name, i);
  if (!letter(first) && first != U'_') return QO_INVALID_NAME;
  while (name[i]) {
    const char32_t c = next_point(name, i);
    const bool special = c == U'_' || c == U'$' || c == U'@' || c == U'#' || c == U'.' || c == U':';
    if (!letter(c) && !(c >= U'0' && c <= U'9') && !(c >= 270 && c <= 32526) && !special) return QO_INVALID_NAME;
  }
  return 0;
}

// "[database:][owner.]table" into its parts, the connected user standing in for a
// missing owner and the current database for a missing database.
int DB_table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                        VYRWCHAR* table) {
  if (!inst || !name || !owner || !table) return QO_INVALID_POINTER;
  vyr::common::ObjectName parts;
  if (int rc = vyr::informix::db_parse_table_name(inst, name, nullptr, &parts)) return rc;
  if (parts.table.empty() || parts.table.size() > kTableChars || parts.owner.size() > kOwnerChars ||
      parts.database.size() > kDatabaseChars)
    return QO_INVALID_NAME;
  if (database) vyr::core::wcopy(database, kDatabaseChars + 1, stored_case(inst, parts.database));
  vyr::core::wcopy(owner, kOwnerChars + 1, stored_case(inst, parts.owner));
  vyr::core::wcopy(table, kTableChars + 1, stored_case(inst, parts.table));
  return 0;
}

// Informix folds ordinary names to one case and compares them so.
int DB_dbms_is_case_sensitive(DB_INSTANCE*) { return 0; }

// An Informix connection adds no property bit to the DBMS's own.
int DB_connection_get_properties(DB_INSTANCE* inst, int32_t* bits) {
  if (bits) *bits = 0;
  return inst && bits ? 0 : QO_INVALID_POINTER;
}

}  // extern "C"
