#include "catalog/ora_names.h"

#include <new>
#include <string>
#include <vector>

#include "session/ora_proxy.h"
#include "vyr/backend/locks.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/backend_api.h"
#include "vyr/common/codepage.h"
#include "vyr/common/table_name_answer.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Name = std::u16string;

// The raw parts of a column name before the identifier rule: owner and table empty
// for a bare column; has_owner tells whether the name itself gave one.
struct RawColumn {
  Name owner, table, column;
  bool has_table = false, has_owner = false;
};

RawColumn split_column(std::u16string_view name) {
  RawColumn raw;
  const size_t dot = db_last_dot_outside_quotes(name);
  if (dot == std::u16string_view::npos) {
    raw.column = Name(name);
    return raw;
  }
  raw.column = Name(name.substr(dot + 1));
  raw.has_table = true;
  const std::u16string_view rest = name.substr(0, dot);
  const size_t second = db_last_dot_outside_quotes(rest);
  if (second == std::u16string_view::npos) {
    raw.table = Name(rest);
  } else {
    raw.table = Name(rest.substr(second + 1));
    raw.owner = Name(rest.substr(0, second));
    raw.has_owner = true;
  }
  return raw;
}

// Upper case as Oracle folds an unquoted name (ICU's root rules, which may lengthen a
// text: the output is sized for that).
Name fold_upper(std::u16string_view part) {
  Name text(part);
  text.resize(part.size() * 3 + 1, u'\0');
  int32_t needed = 0;
  if (MUB_wstrToUpper(text.data(), int32_t(text.size()), "", &needed) != 0 || needed < 0) {
    // ICU refused: ASCII folding keeps the name usable.
    Name out(part);
    for (char16_t& c : out) c = vyr::core::ascii_upper(c);
    return out;
  }
  text.resize(size_t(needed));
  return text;
}

// A table-name part as it may stand in a statement: each of its dot-separated names (an
// owner may keep dots, as a.b.c gives A.B) is a plain identifier once folded, or a
// quoted one holding something. Else a client's owner could carry a second statement.
bool statement_part(std::u16string_view part) {
  size_t start = 0;
  bool quoted = false;
  for (size_t i = 0; i <= part.size(); ++i) {
    if (i < part.size() && part[i] == u'"') quoted = !quoted;
    if (i < part.size() && (quoted || part[i] != u'.')) continue;
    const std::u16string_view name = part.substr(start, i - start);
    start = i + 1;
    if (name.empty() || name.front() != u'"') {
      if (db_name_needs_quotes(name)) return false;
      continue;
    }
    // Inner quotes doubled, the last one closing the name.
    if (name.size() < 3 || name.back() != u'"') return false;
    for (size_t k = 1; k + 1 < name.size(); ++k) {
      if (name[k] != u'"') continue;
      if (k + 2 >= name.size() || name[k + 1] != u'"') return false;
      ++k;
    }
  }
  return !quoted;
}

int apply_rule(const RawColumn& raw, std::u16string_view default_owner, OraColumnName* out) {
  *out = OraColumnName{};
  if (int rc = db_identifier_part(raw.column, kColumnPartUnits, &out->column)) return rc;
  if (!raw.has_table) return 0;
  if (int rc = db_identifier_part(raw.table, kTablePartUnits, &out->table)) return rc;
  return db_identifier_part(raw.has_owner ? std::u16string_view(raw.owner) : default_owner, kOwnerPartUnits,
                            &out->owner);
}

}  // namespace

size_t db_last_dot_outside_quotes(std::u16string_view name) {
  size_t last = std::u16string_view::npos;
  bool quoted = false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == u'"') quoted = !quoted;
    else if (name[i] == u'.' && !quoted) last = i;
  }
  return last;
}

int db_identifier_part(std::u16string_view part, size_t max_units, std::u16string* out) {
  out->clear();
  if (part.size() > max_units) return QO_NAME_TOO_LONG;
  if (part.empty() || part.front() != u'"') {
    Name folded = fold_upper(part);
    // Folding may lengthen a name (a sharp s becomes SS); the field still bounds it.
    if (folded.size() > max_units) return QO_NAME_TOO_LONG;
    *out = std::move(folded);
    return 0;
  }
  // "...": inner quotes come in pairs, and the last one closes the part.
  if (part.size() < 2 || part.back() != u'"') return QO_INVALID_NAME;
  for (size_t i = 1; i + 1 < part.size(); ++i) {
    if (part[i] != u'"') continue;
    if (i + 2 >= part.size() || part[i + 1] != u'"') return QO_INVALID_NAME;
    ++i;
  }
  *out = Name(part);
  return 0;
}

std::u16string db_connected_user(DB_INSTANCE* inst) {
  if (!inst) return {};
  VYRWCHAR user[64] = {};
  if (DB_instance_get_current_user(inst, user) != 0) return {};
  return vyr::core::wstr(user);
}

int db_split_table_name(std::u16string_view name, std::u16string_view default_owner, OraTableName* out) {
  *out = OraTableName{};
  const size_t dot = db_last_dot_outside_quotes(name);
  const std::u16string_view owner = dot == std::u16string_view::npos ? default_owner : name.substr(0, dot);
  const std::u16string_view table = dot == std::u16string_view::npos ? name : name.substr(dot + 1);
  OraTableName parts;
  if (int rc = db_identifier_part(owner, kOwnerPartUnits, &parts.owner)) return rc;
  if (int rc = db_identifier_part(table, kTablePartUnits, &parts.table)) return rc;
  *out = std::move(parts);
  return 0;
}

int db_parse_table_name(std::u16string_view name, std::u16string_view default_owner, OraTableName* out) {
  *out = OraTableName{};
  OraTableName parts;
  if (int rc = db_split_table_name(name, default_owner, &parts)) return rc;
  if (!statement_part(parts.owner) || !statement_part(parts.table)) return QO_INVALID_NAME;
  *out = std::move(parts);
  return 0;
}

int db_parse_column_name(std::u16string_view name, std::u16string_view default_owner, OraColumnName* out) {
  return apply_rule(split_column(name), default_owner, out);
}

int db_parse_column_with_aggregate(std::u16string_view name, std::u16string_view default_owner, OraColumnName* out,
                                   std::u16string* function) {
  if (!function) return db_parse_column_name(name, default_owner, out);
  function->clear();
  RawColumn raw = split_column(name);
  if (raw.has_table && !raw.column.empty() && raw.column.back() == u')') {
    // The function opens in the owner part when the name gave one, else in the table.
    Name& opening = raw.has_owner && raw.owner.find(u'(') != Name::npos ? raw.owner : raw.table;
    const size_t open = opening.find(u'(');
    if (open != Name::npos) {
      raw.column.pop_back();
      Name fn = opening.substr(0, open);
      opening.erase(0, open + 1);
      OraColumnName parts;
      if (int rc = apply_rule(raw, default_owner, &parts)) return rc;
      *function = fold_upper(fn);
      *out = std::move(parts);
      return 0;
    }
  }
  // No aggregate: the column part keeps its closing parenthesis.
  return apply_rule(raw, default_owner, out);
}

bool db_equal_table_names(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view owner,
                          std::u16string_view table) {
  OraTableName parts;
  if (db_parse_table_name(name, db_connected_user(inst), &parts) != 0) return false;
  return vyr::core::wequal_nocase(parts.owner, owner) && vyr::core::wequal_nocase(parts.table, table);
}

bool db_equal_column_names(std::u16string_view name, std::u16string_view default_owner, std::u16string_view owner,
                           std::u16string_view table, std::u16string_view column) {
  OraColumnName parts;
  if (db_parse_column_name(name, default_owner, &parts) != 0) return false;
  // A quoted name is the bare one it spells: "SHAPE" is the column SHAPE.
  if (db_strip_identifier_quotes(parts.column) != db_strip_identifier_quotes(column)) return false;
  if (parts.table.empty()) return true;
  if (db_strip_identifier_quotes(parts.table) != db_strip_identifier_quotes(table)) return false;
  // A quoted owner given by the caller compares without case, a bare one exactly.
  if (!owner.empty() && owner.front() == u'"') return vyr::core::wequal_nocase(parts.owner, owner);
  return parts.owner == owner;
}

std::u16string db_strip_identifier_quotes(std::u16string_view text) {
  if (text.size() >= 2 && text.front() == u'"') return Name(text.substr(1, text.size() - 2));
  if (text.size() == 1 && text.front() == u'"') return {};
  return Name(text);
}

std::u16string db_escape_quotes(std::u16string_view text) {
  Name out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) {
    out += c;
    if (c == u'\'') out += c;
  }
  return out;
}

}  // namespace vyr::ora

using namespace vyr::ora;

namespace {

// The table-name outputs' units, terminators included.
constexpr vyr::common::TableNameFieldUnits kTableNameUnits{1, kOwnerPartUnits + 1, kTablePartUnits + 1};

// An export's output field: nothing is written to a null one.
void put(VYRWCHAR* out, size_t units, const std::u16string& part) {
  if (out) vyr::core::wcopy(out, units + 1, part);
}

int column_export(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table,
                  VYRWCHAR* column, bool default_owner) {
  try {
    put(database, 0, u"");
    put(owner, kOwnerPartUnits, u"");
    put(table, kTablePartUnits, u"");
    put(column, kColumnPartUnits, u"");
    if (!text || !column) return QO_INVALID_POINTER;
    // A table without its owner takes the connected user, unless the caller wants only
    // what the name gives.
    const RawColumn raw = split_column(text);
    OraColumnName parts;
    const std::u16string user = default_owner && raw.has_table && !raw.has_owner ? db_connected_user(inst) : u"";
    if (int rc = apply_rule(raw, user, &parts)) return rc;
    put(owner, kOwnerPartUnits, parts.owner);
    put(table, kTablePartUnits, parts.table);
    put(column, kColumnPartUnits, parts.column);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace

extern "C" {

// Oracle names have no database part: the database output stays empty.
int DB_table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                        VYRWCHAR* table) {
  return vyr::common::db_table_parse_name_answer_of<OraTableName>(
      name, database, owner, table, kTableNameUnits,
      [&](OraTableName* parts) { return db_parse_table_name(name, db_connected_user(inst), parts); });
}

int DB_column_parse_name(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                         VYRWCHAR* table, VYRWCHAR* column) {
  return column_export(inst, text, database, owner, table, column, true);
}

int DB_column_parse_name_no_user(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                                 VYRWCHAR* table, VYRWCHAR* column) {
  return column_export(inst, text, database, owner, table, column, false);
}

// The owner folds unless quoted; the version name keeps its case. -171 for an empty
// name or a part longer than its field.
int DB_version_parse_name(DB_INSTANCE* inst, const VYRWCHAR* qualified, VYRWCHAR* owner, VYRWCHAR* name) {
  try {
    if (owner) owner[0] = 0;
    if (name) name[0] = 0;
    if (!qualified || !owner || !name) return QO_INVALID_POINTER;
    const std::u16string_view text(qualified);
    const size_t dot = db_last_dot_outside_quotes(text);
    const std::u16string who = dot == std::u16string_view::npos ? db_connected_user(inst) : std::u16string(text.substr(0, dot));
    const std::u16string_view version = dot == std::u16string_view::npos ? text : text.substr(dot + 1);
    std::u16string folded;
    if (version.empty() || version.size() > kVersionNameUnits || who.empty() ||
        db_identifier_part(who, kOwnerPartUnits, &folded) != 0)
      return QO_INVALID_VERSION_NAME;
    put(owner, kOwnerPartUnits, folded);
    put(name, kVersionNameUnits, std::u16string(version));
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
