// Informix's ordinary identifiers: which names stand unquoted in a statement, and how a
// qualified table or column name splits into the parts Informix keeps.
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/qualified_names.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using Text = std::u16string;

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

// "[[owner.]table.]column" split at its periods: at most three parts, none empty.
bool dotted_parts(const Text& name, std::vector<Text>* parts) {
  for (size_t at = 0;;) {
    const size_t dot = name.find(u'.', at);
    parts->push_back(name.substr(at, dot == Text::npos ? Text::npos : dot - at));
    if (dot == Text::npos) break;
    at = dot + 1;
  }
  if (parts->size() > 3) return false;
  for (const Text& p : *parts)
    if (p.empty()) return false;
  return true;
}

// A part of a written name against the name Informix stores: a delimited part exactly,
// without its quotes; an undelimited one as Informix folds it, without case.
bool same_part(const Text& written, const VYRWCHAR* stored) {
  if (!stored) return false;
  if (written.size() >= 2 && written.front() == u'"' && written.back() == u'"')
    return written.substr(1, written.size() - 2) == vyr::core::wstr(stored);
  return vyr::core::wequal_nocase(written, vyr::core::wstr(stored));
}

}  // namespace

namespace vyr::informix {

bool db_equal_column_names(const VYRWCHAR* given, const VYRWCHAR* database, const VYRWCHAR* owner,
                           const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!given || !column) return false;
  Text name = vyr::core::wstr(given);
  // An expression's own text is its name.
  if (name.find(u'(') != Text::npos) return same_part(name, column);
  Text written_database;
  if (const size_t colon = name.find(u':'); colon != Text::npos) {
    written_database = name.substr(0, colon);
    name.erase(0, colon + 1);
  }
  std::vector<Text> parts;
  if (!dotted_parts(name, &parts)) return false;
  if (!same_part(parts.back(), column)) return false;
  if (parts.size() == 1) return true;
  if (!same_part(parts[parts.size() - 2], table)) return false;
  if (parts.size() == 3 && !same_part(parts[0], owner)) return false;
  return written_database.empty() || !database || !database[0] || same_part(written_database, database);
}

}  // namespace vyr::informix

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

// "[database:][[owner.]table.]column" into its parts: a table's owner missing is the
// connected user, the database missing the current one; an aggregate's text ("fn(...)")
// is the column whole. A part too long for its buffer is refused.
int DB_column_parse_name(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                         VYRWCHAR* table, VYRWCHAR* column) {
  if (!inst || !text || !owner || !table || !column) return QO_INVALID_POINTER;
  std::u16string rest = vyr::core::wstr(text), column_part;
  vyr::common::ObjectName parts;
  parts.database = vyr::core::wstr(inst->current_database);
  const size_t period = rest.find(u'(') == std::u16string::npos ? rest.rfind(u'.') : std::u16string::npos;
  if (period == std::u16string::npos) {
    column_part = rest;
  } else {
    column_part = rest.substr(period + 1);
    rest.resize(period);
    if (int rc = vyr::informix::db_parse_table_name(inst, rest.c_str(), nullptr, &parts)) return rc;
    if (parts.table.empty()) return QO_INVALID_NAME;
  }
  if (column_part.empty() || column_part.size() >= DB_REGINFO_TABLE_LEN || parts.table.size() > kTableChars ||
      parts.owner.size() > kOwnerChars || parts.database.size() > kDatabaseChars)
    return QO_INVALID_NAME;
  if (database) vyr::core::wcopy(database, kDatabaseChars + 1, stored_case(inst, parts.database));
  vyr::core::wcopy(owner, kOwnerChars + 1, stored_case(inst, parts.owner));
  vyr::core::wcopy(table, kTableChars + 1, stored_case(inst, parts.table));
  vyr::core::wcopy(column, DB_REGINFO_TABLE_LEN, stored_case(inst, column_part));
  return 0;
}

// The same, an owner that is the connected user left empty (with its database).
int DB_column_parse_name_no_user(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                                 VYRWCHAR* table, VYRWCHAR* column) {
  return vyr::cli::db_column_parse_name_no_user(inst, text, database, owner, table, column,
                                                [](DB_INSTANCE* i, const VYRWCHAR* o) {
                                                  return vyr::core::wstr(o) ==
                                                         stored_case(i, vyr::core::wstr(i->current_user));
                                                });
}

// The layer's table with its owner; one with a period is qualified already.
void DB_get_qualify_table_name(const QO_LAYER* layer, VYRWCHAR* name) {
  vyr::cli::db_qualify_layer_table(layer, name,
                                   [](const std::u16string& t) { return t.find(u'.') != std::u16string::npos; });
}

// Informix folds ordinary names to one case and compares them so.
int DB_dbms_is_case_sensitive(DB_INSTANCE*) { return 0; }

// An Informix connection adds no property bit to the DBMS's own.
int DB_connection_get_properties(DB_INSTANCE* inst, int32_t* bits) {
  if (bits) *bits = 0;
  return inst && bits ? 0 : QO_INVALID_POINTER;
}

}  // extern "C"
