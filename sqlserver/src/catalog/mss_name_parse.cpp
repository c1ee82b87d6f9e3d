/*
 * Cuts dotted names into parts, supplies the missing ones and offers the result to C callers as
 * separate buffers. split_qualified_name does the cutting; the parsers then assign parts from the
 * right, since the table or column stands last, add the default owner and current database, and
 * fold the case. The comparison functions parse a name the same way and hold its parts against
 * given ones. Nothing is kept between calls: the connection supplies only the current user, the
 * current database and the case rule.
 */
#include "catalog/mss_name_parse.h"

#include <new>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "vyr/backend/locks.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/backend_api.h"
#include "vyr/common/table_name_answer.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Name = std::u16string;

// Limits in char16_t units, with quotes and brackets counted because the parts keep them: a
// bracketed column name of 30 letters just fits in 32 units.
constexpr size_t kDatabasePartUnits = 32;
constexpr size_t kOwnerPartUnits = 32;
constexpr size_t kTablePartUnits = 160;
constexpr size_t kColumnPartUnits = 32;

// The dot-separated parts of a name; dots inside double quotes or brackets belong to
// the part, which keeps its quotes. QO_INVALID_PARAM_VALUE for more than max_parts.
int split_qualified_name(std::u16string_view name, size_t max_parts, std::vector<Name>* parts) {
  // Starting with one empty part keeps back() valid from the first character on. An empty name
  // thus gives one empty part, and "db..parcels" gives three with the middle one empty.
  parts->assign(1, Name());
  char16_t closing = 0;
  for (char16_t c : name) {
    // Inside quotes or brackets only the matching closing character has a meaning. If it never
    // comes, the rest of the text stays in this part and no error is raised.
    if (closing) {
      if (c == closing) closing = 0;
    } else if (c == u'[') {
      closing = u']';
    } else if (c == u'"') {
      closing = u'"';
    } else if (c == u'.') {
      parts->emplace_back();
      continue;
    }
    // Opening and closing characters arrive here too, which is how a part keeps its quotes; only a
    // separating dot is skipped.
    parts->back() += c;
  }
  return parts->size() > max_parts ? QO_INVALID_PARAM_VALUE : 0;
}

bool is_quoted_part(std::u16string_view part) { return !part.empty() && (part.front() == u'"' || part.front() == u'['); }

// The view need not end in a zero, which the C-string comparison needs, hence the copy.
bool same_identifier(DB_INSTANCE* inst, const Name& a, std::u16string_view b) {
  Name other(b);
  return db_compare_names(inst, a.c_str(), other.c_str()) == 0;
}

bool column_parts_fit(const ColumnNameParts& p) {
  return p.database.size() <= kDatabasePartUnits && p.owner.size() <= kOwnerPartUnits &&
         p.table.size() <= kTablePartUnits && p.column.size() <= kColumnPartUnits;
}

// An export's output field: a null field is skipped.
void put_part_field(VYRWCHAR* out, size_t cap, const Name& part) {
  if (out) vyr::core::wcopy(out, cap, part);
}

}  // namespace

// The form without a connection: it neither folds case nor looks up the current database, so
// "gis.parcels" leaves the database empty. When the split fails, out is not touched.
int db_parse_table_name(std::u16string_view name, std::u16string_view default_owner, TableNameParts* out) {
  std::vector<Name> parts;
  if (int rc = split_qualified_name(name, 3, &parts)) return rc;
  *out = TableNameParts{};
  out->table = parts.back();
  out->owner = parts.size() >= 2 ? parts[parts.size() - 2] : Name(default_owner);
  if (parts.size() == 3) out->database = parts[0];
  if (out->owner.empty()) out->owner = default_owner;  // "db..table"
  if (out->database.size() > kDatabasePartUnits || out->owner.size() > kOwnerPartUnits ||
      out->table.size() > kTablePartUnits)
    return QO_NAME_TOO_LONG;
  return 0;
}

// The return code is not looked at; the zeroed buffer makes a call that writes nothing come out as
// an empty name, as does a null connection.
Name db_current_user_name(DB_INSTANCE* inst) {
  VYRWCHAR user[MSS_NAME_LEN] = {};
  if (inst) DB_instance_get_current_user(inst, user);
  return vyr::core::wstr(user);
}

Name db_current_database_name(DB_INSTANCE* inst) {
  VYRWCHAR db[MSS_NAME_LEN] = {};
  if (inst) DB_database_get_current(inst, db);
  return vyr::core::wstr(db);
}

Name db_fold_part(const DB_INSTANCE* inst, std::u16string_view part) {
  if (is_quoted_part(part)) return Name(part);
  return db_name_fold_case(inst, part);
}

Name db_bare_part(std::u16string_view part) {
  // The length test keeps a lone quote character from counting as both the opening and the closing
  // one.
  if (part.size() >= 2 && ((part.front() == u'[' && part.back() == u']') || (part.front() == u'"' && part.back() == u'"'))) {
    const char16_t closing = part.back();
    Name out;
    // Runs over the inside only. Of a doubled closing character the second is skipped, so [a]]b]
    // becomes a]b; the i + 2 bound keeps the final bracket from being taken as half of a pair.
    for (size_t i = 1; i + 1 < part.size(); ++i) {
      out += part[i];
      if (part[i] == closing && i + 2 < part.size() && part[i + 1] == closing) ++i;
    }
    return out;
  }
  return Name(part);
}

bool db_registry_parts_equal(const DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) {
  const Name x = db_bare_part(vyr::core::wstr(a)), y = db_bare_part(vyr::core::wstr(b));
  return db_compare_names(inst, x.c_str(), y.c_str()) == 0;
}

int db_parse_table_name(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view default_owner,
                        bool want_database, TableNameParts* out) {
  if (int rc = db_parse_table_name(name, default_owner, out)) return rc;
  if (!want_database) out->database.clear();
  else if (out->database.empty()) out->database = db_current_database_name(inst);
  out->database = db_fold_part(inst, out->database);
  out->owner = db_fold_part(inst, out->owner);
  out->table = db_fold_part(inst, out->table);
  // The first parse measured only a database written in the name; one filled in from the
  // connection is measured here.
  return out->database.size() > kDatabasePartUnits ? QO_NAME_TOO_LONG : 0;
}

// Takes parts off the back: "gis.parcels.shape" gives column shape, then table parcels, then owner
// gis. The output is emptied before the split, so a name with too many parts leaves it empty.
int db_parse_column_name(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view default_owner,
                         bool want_database, ColumnNameParts* out) {
  std::vector<Name> parts;
  *out = ColumnNameParts{};
  if (int rc = split_qualified_name(name, 4, &parts)) return rc;
  out->column = parts.back();
  parts.pop_back();
  if (!parts.empty()) {
    out->table = parts.back();
    parts.pop_back();
    out->owner = parts.empty() ? Name(default_owner) : parts.back();
    if (out->owner.empty()) out->owner = default_owner;
    // The owner was read but not popped, so two remaining parts are the database and the owner.
    if (parts.size() == 2) out->database = parts.front();
  }
  // Comes before the length check, so an unwanted database is not measured while a filled-in
  // current one is.
  if (!want_database) out->database.clear();
  else if (out->database.empty()) out->database = db_current_database_name(inst);
  if (!column_parts_fit(*out)) return QO_NAME_TOO_LONG;
  out->database = db_fold_part(inst, out->database);
  out->owner = db_fold_part(inst, out->owner);
  out->table = db_fold_part(inst, out->table);
  out->column = db_fold_part(inst, out->column);
  return 0;
}

int db_parse_column_with_aggregate(DB_INSTANCE* inst, std::u16string_view text, std::u16string_view default_owner,
                                   bool want_database, ColumnNameParts* out, Name* function) {
  std::u16string_view column = text;
  if (function) {
    function->clear();
    size_t open = text.find(u'(');
    if (!text.empty() && text.back() == u')' && open != std::u16string_view::npos) {
      *function = Name(text.substr(0, open));
      // Drops both parentheses: in "count(shape)" the opening one is at 5 and the length is 12,
      // leaving 5 units. As the text ends in a closing one, the length cannot go below zero. With
      // either parenthesis missing, the whole text is parsed as the column and the function stays
      // empty.
      column = text.substr(open + 1, text.size() - open - 2);
    }
  }
  return db_parse_column_name(inst, column, default_owner, want_database, out);
}

bool db_equal_table_names(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view database,
                          std::u16string_view owner, std::u16string_view table) {
  TableNameParts p;
  // A name that cannot be parsed counts as no match; the caller does not see the error.
  if (db_parse_table_name(inst, name, db_current_user_name(inst), true, &p) != 0) return false;
  return same_identifier(inst, p.database, database) && same_identifier(inst, p.owner, owner) && same_identifier(inst, p.table, table);
}

bool db_equal_column_names(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view default_owner,
                           std::u16string_view database, std::u16string_view owner, std::u16string_view table,
                           std::u16string_view column) {
  ColumnNameParts p;
  if (db_parse_column_name(inst, name, default_owner, true, &p) != 0) return false;
  if (!same_identifier(inst, p.column, column)) return false;
  if (p.table.empty()) return true;
  if (!same_identifier(inst, p.table, table) || !same_identifier(inst, p.owner, owner)) return false;
  // The parse has already put the current database in for a missing one, so this part is empty
  // only when that could not be read; any database then matches.
  return p.database.empty() || same_identifier(inst, p.database, database);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                        VYRWCHAR* table) {
  // The database part only for a caller that asks for it.
  return vyr::common::db_table_parse_name_answer_of<TableNameParts>(
      name, database, owner, table, {kDatabasePartUnits + 1, kOwnerPartUnits + 1, kTablePartUnits + 1},
      [&](TableNameParts* parts) {
        return db_parse_table_name(inst, vyr::core::wstr(name), db_current_user_name(inst), database != nullptr, parts);
      });
}

int DB_column_parse_name(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                         VYRWCHAR* table, VYRWCHAR* column) {
  try {
    // The database field is emptied before the checks, so it is empty after a failure too. The
    // other fields are written only on success.
    put_part_field(database, kDatabasePartUnits + 1, Name());
    if (!text || !column) return QO_INVALID_POINTER;
    ColumnNameParts parts;
    int rc = db_parse_column_name(inst, vyr::core::wstr(text), db_current_user_name(inst), database != nullptr, &parts);
    if (rc != 0) return rc;
    put_part_field(database, kDatabasePartUnits + 1, parts.database);
    put_part_field(owner, kOwnerPartUnits + 1, parts.owner);
    put_part_field(table, DB_REGINFO_TABLE_LEN, parts.table);
    put_part_field(column, DB_REGINFO_TABLE_LEN, parts.column);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Only what the name itself gives: the default owner and database of a shorter name
// are left out.
int DB_column_parse_name_no_user(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                                 VYRWCHAR* table, VYRWCHAR* column) {
  try {
    // The full parse checks the name and fills the fields; the second split, which cannot exceed
    // four parts any more, only counts what was written. "parcels.shape" has two parts, so owner
    // and database are both emptied; "gis.parcels.shape" loses only the database.
    if (int rc = DB_column_parse_name(inst, text, database, owner, table, column)) return rc;
    std::vector<Name> parts;
    split_qualified_name(vyr::core::wstr(text), 4, &parts);
    if (parts.size() < 3) put_part_field(owner, kOwnerPartUnits + 1, Name());
    if (parts.size() < 4) put_part_field(database, kDatabasePartUnits + 1, Name());
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Both outputs are emptied first, so they hold no old text after an error. A missing, empty or
// overlong part answers QO_INVALID_VERSION_NAME, also when the current user cannot be read. Only
// the owner is folded; the version name keeps its case as written.
int DB_version_parse_name(DB_INSTANCE* inst, const VYRWCHAR* qualified, VYRWCHAR* owner, VYRWCHAR* name) {
  try {
    if (owner) owner[0] = 0;
    if (name) name[0] = 0;
    if (!qualified || !owner || !name) return QO_INVALID_POINTER;
    std::vector<Name> parts;
    if (split_qualified_name(vyr::core::wstr(qualified), 2, &parts) != 0) return QO_INVALID_VERSION_NAME;
    Name version = parts.back();
    Name who = parts.size() == 2 ? parts.front() : db_current_user_name(inst);
    constexpr size_t kVersionNameUnits = 64;
    if (version.empty() || who.empty() || who.size() > kOwnerPartUnits || version.size() > kVersionNameUnits)
      return QO_INVALID_VERSION_NAME;
    put_part_field(owner, kOwnerPartUnits + 1, db_fold_part(inst, who));
    put_part_field(name, kVersionNameUnits + 1, version);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
