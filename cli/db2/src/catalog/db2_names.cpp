/*
 * Builds and takes apart the names the DB2 backend puts into its SQL. Builders join a database, a
 * schema and a base name that is fixed or formed from a number, such as A12 for registration 12.
 * Parsers split a client's text at its periods, fill missing parts from the connection and fold
 * them to upper case, as DB2 does with ordinary identifiers. A last group decides when a name
 * needs double quotes, adds or removes them and compares names. The exported functions at the end
 * copy these results into the caller's buffers; no state is kept between calls.
 */
#include "catalog/db2_names.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "connection/db2_instance.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/qualified_names.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

using std::u16string;
using std::u16string_view;

// The digits are ASCII, so each char widens to one char16_t without a conversion.
u16string num(int64_t n) {
  const std::string s = std::to_string(n);
  return u16string(s.begin(), s.end());
}

// A null instance gives an empty text, which several builders below take as leave the database
// out.
u16string current_database(const DB_INSTANCE* inst) { return inst ? vyr::core::wstr(inst->database) : u""; }

// The width limits the folding and not the length: characters past it are kept as they came, and
// nothing is cut.
u16string upper(u16string_view s, size_t width) {
  u16string out(s);
  for (size_t i = 0; i < out.size() && i < width; ++i) out[i] = vyr::core::ascii_upper(out[i]);
  return out;
}

// "a.b.name", "b.name" or "name" by which qualifiers are there.
u16string qualified(u16string_view database, u16string_view owner, u16string_view name) {
  // A database counts only together with an owner. Database GIS, no owner and name T give plain T,
  // as GIS.T would read as schema GIS.
  if (!database.empty() && !owner.empty()) return u16string(database) + u"." + u16string(owner) + u"." + u16string(name);
  if (!owner.empty()) return u16string(owner) + u"." + u16string(name);
  return u16string(name);
}

// The last '.' outside double quotes, or npos.
size_t last_period(u16string_view s) {
  // For S."A.B" the result is 1, because the period at 4 stands between quotes. A doubled quote
  // inside a quoted part flips the flag twice and so changes nothing.
  size_t at = u16string_view::npos;
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'"') quoted = !quoted;
    else if (s[i] == u'.' && !quoted) at = i;
  }
  return at;
}

// One catalogue table, reached by using its SystemTable value as the index.
struct SystemTableName {
  const char16_t* schema;
  const char16_t* name;
};

// In the order of SystemTable.
constexpr SystemTableName kSystemTables[] = {
    {kSpatialSchema, u"ST_GEOMETRY_COLUMNS"}, {kSpatialSchema, u"ST_SPATIAL_REFERENCE_SYSTEMS"},
    {kSpatialSchema, u"ST_COORDINATE_SYSTEMS"}, {kAdminSchema, u"SPATIAL_REFERENCE_AUX"},
    {kAdminSchema, u"METADATA"}, {kAdminSchema, u"LOCATORS"}, {kAdminSchema, u"RASTER_COLUMNS"},
    {kAdminSchema, u"LAYERS"}, {kAdminSchema, u"STATES"}, {kAdminSchema, u"STATE_LINEAGES"},
    {kAdminSchema, u"TABLE_REGISTRY"}, {kAdminSchema, u"MVTABLES_MODIFIED"}, {kAdminSchema, u"VERSIONS"},
    {kAdminSchema, u"VERSION"}, {kAdminSchema, u"DBTUNE"}, {kAdminSchema, u"LAYER_LOCKS"},
    {kAdminSchema, u"STATE_LOCKS"}, {kAdminSchema, u"TABLE_LOCKS"}, {kAdminSchema, u"OBJECT_LOCKS"},
    {kAdminSchema, u"PROCESS_INFORMATION"}, {kAdminSchema, u"TABLES_MODIFIED"},
    {kAdminSchema, u"LINEAGES_MODIFIED"}, {kAdminSchema, u"SERVER_CONFIG"}, {kAdminSchema, u"VYR_XML_COLUMNS"},
    {kAdminSchema, u"VYR_XML_INDEXES"}, {kAdminSchema, u"VYR_XML_INDEX_TAGS"}, {kAdminSchema, u"COLUMN_REGISTRY"},
    {kAdminSchema, u"COMPRESS_LOG"}, {kAdminSchema, u"VYR_ARCHIVES"},
    // The one system table whose name is lower case.
    {kAdminSchema, u"vyr_layer_stats"},
};
// A new enumerator needs its row at the same position. The check compares the counts only, so
// swapped rows would still compile and give wrong names, and it relies on kLayerStats staying the
// last enumerator.
static_assert(std::size(kSystemTables) == size_t(SystemTable::kLayerStats) + 1);

// The name of a registration's adds (A) or deletes (D) table. The registration's own owner and
// database win over the ones passed in, which serve only when there is no hook or it does not find
// the registration.
u16string change_table_name(DB_INSTANCE* inst, char16_t letter, int64_t registration, u16string_view database,
                            u16string_view owner) {
  const u16string base = u16string(1, letter) + num(registration);
  if (inst && inst->common.hooks.registration_by_id_hook) {
    DB_REGINFO reg{};
    // A result other than 0 is not reported; the name is then made from the arguments.
    if (inst->common.hooks.registration_by_id_hook(inst->common.hooks.server_context, registration, &reg) == 0) {
      u16string db = vyr::core::wstr(reg.database_name);
      if (db.empty()) db = current_database(inst);
      return db + u"." + vyr::core::wstr(reg.owner) + u"." + base;
    }
  }
  // Without an owner the bare name is the answer, even if a database was passed. Otherwise letter
  // A, registration 12, owner VYR and database GIS give GIS.VYR.A12.
  if (owner.empty()) return base;
  u16string db(database);
  if (db.empty() && inst) db = current_database(inst);
  return db.empty() ? u16string(owner) + u"." + base : db + u"." + u16string(owner) + u"." + base;
}

// Prefix V, registration 12 and kind 1 give V12_DELETE.
bool trigger_name(const char16_t* prefix, int64_t registration, int kind, u16string* out) {
  static const char16_t* const kKinds[] = {u"_INSERT", u"_DELETE", u"_UPDATE"};
  // Kinds are 0 for insert, 1 for delete and 2 for update. On another value *out is left as it
  // was, so the caller has to look at the result.
  if (kind < 0 || kind > 2) return false;
  *out = prefix + num(registration) + kKinds[kind];
  return true;
}

}  // namespace

// Always a three-part name. The schema comes from the table's row, so the Spatial Extender's own
// tables and the engine's are asked for in the same way.
u16string db_make_system_table_name(const DB_INSTANCE* inst, SystemTable table) {
  const SystemTableName& t = kSystemTables[size_t(table)];
  return current_database(inst) + u"." + t.schema + u"." + t.name;
}

bool db_has_period_outside_quotes(u16string_view name) { return last_period(name) != u16string_view::npos; }

u16string db_make_vyr_object_name(u16string_view name) { return u16string(kAdminSchema) + u"." + u16string(name); }

u16string db_make_keyset_table_name(const DB_INSTANCE* inst, u16string_view database, u16string_view owner) {
  // The instance's vyr_id keeps the keyset tables of different instances apart; a null instance
  // gives KEYSET_0.
  const u16string base = u"KEYSET_" + num(inst ? inst->vyr_id : 0);
  if (!database.empty()) return u16string(database) + u"." + u16string(owner) + u"." + base;
  if (!owner.empty()) return u16string(owner) + u"." + base;
  return base;
}

u16string db_make_logfiles_table_name(const DB_INSTANCE* inst, u16string_view database, u16string_view owner) {
  u16string db(database);
  if (db.empty()) db = current_database(inst);
  return db.empty() ? u16string(owner) + u".VYR_LOGFILES" : db + u"." + u16string(owner) + u".VYR_LOGFILES";
}

u16string db_make_logpool_table_name(const DB_INSTANCE* inst, int32_t pool) {
  const u16string base = u"VYR_LOGPOOL_" + num(pool);
  // Without an instance the bare name comes back, without even the admin schema. With an instance
  // but no database the schema is still there.
  if (!inst) return base;
  const u16string db = current_database(inst);
  return db.empty() ? u16string(kAdminSchema) + u"." + base : db + u"." + kAdminSchema + u"." + base;
}

u16string db_make_logfile_pool_table_name(const DB_INSTANCE* inst) {
  const u16string base = u"VYR_LOGFILE_POOL";
  if (!inst) return base;
  const u16string db = current_database(inst);
  return db.empty() ? u16string(kAdminSchema) + u"." + base : db + u"." + kAdminSchema + u"." + base;
}

u16string db_make_trace_session_table_name(const DB_INSTANCE* inst) {
  // Trace tables stand in the connected user's schema and not in the admin schema, so each user
  // has a pair of their own.
  return current_database(inst) + u"." + (inst ? vyr::core::wstr(inst->current_user) : u"") + u".VYR_TRACE_SESSION";
}

u16string db_make_sql_trace_table_name(const DB_INSTANCE* inst) {
  return current_database(inst) + u"." + (inst ? vyr::core::wstr(inst->current_user) : u"") + u".VYR_SQL_TRACE";
}

u16string db_make_adds_table_name(DB_INSTANCE* inst, int64_t registration, u16string_view database,
                                  u16string_view owner) {
  return change_table_name(inst, u'A', registration, database, owner);
}

u16string db_make_deletes_table_name(DB_INSTANCE* inst, int64_t registration, u16string_view database,
                                     u16string_view owner) {
  return change_table_name(inst, u'D', registration, database, owner);
}

u16string db_make_adds_uk_name(int64_t registration, u16string_view owner) {
  return qualified(u"", owner, u"A" + num(registration) + u"_UK");
}

u16string db_make_adds_index_name(u16string_view index) {
  if (index.empty()) return u"";
  // The cut leaves room for the suffix: at most 126 + 2 = 128 characters. Two index names that
  // differ only after character 126 therefore give the same result.
  return u16string(index.substr(0, 126)) + u"_a";
}

// True for a bare upper-case A followed by digits that are not all zero: A12 passes, while A, A0,
// A1B and VYR.A12 do not. The layer count uses it to leave change tables out, so a user's table of
// that form is left out too.
bool db_is_adds_table_name(u16string_view name) {
  if (name.size() < 2 || name[0] != u'A') return false;
  bool nonzero = false;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') return false;
    nonzero = nonzero || name[i] != u'0';
  }
  return nonzero;
}

// Registration 12 and k 1 give D12_IDX1, with the owner in front when there is one.
u16string db_make_deletes_index_name(int64_t registration, u16string_view owner, int k) {
  return qualified(u"", owner, u"D" + num(registration) + u"_IDX" + num(k));
}

u16string db_make_rowid_index_name(int64_t registration, u16string_view owner) {
  return qualified(u"", owner, u"R" + num(registration) + u"_RK1");
}

u16string db_make_rowid_generator_name(int64_t registration, u16string_view database, u16string_view owner) {
  return qualified(database, owner, u"I" + num(registration));
}

u16string db_make_archive_lock_table_name(int64_t registration, u16string_view owner) {
  return qualified(u"", owner, u"L" + num(registration));
}

bool db_make_mv_trigger_name(int64_t registration, int kind, u16string* out) {
  return trigger_name(u"V", registration, kind, out);
}

bool db_make_nvv_trigger_name(int64_t registration, int kind, u16string* out) {
  return trigger_name(u"NVV", registration, kind, out);
}

u16string db_make_edit_view_name(u16string_view table) { return u16string(table) + u"_EVW"; }

// Registration 12 and index ROADS_IX give H12_ROADS_IX. The index name is not cut here, so the
// result is longer than the name given.
u16string db_make_history_index_name(u16string_view index, int64_t registration) {
  if (index.empty()) return u"";
  return u"H" + num(registration) + u"_" + u16string(index);
}

u16string db_make_xml_doc_table_name(int64_t column, u16string_view database, u16string_view owner) {
  return qualified(database, owner, u"VYR_XML_DOC" + num(column));
}

u16string db_make_xml_idx_table_name(int64_t column, u16string_view database, u16string_view owner) {
  return qualified(database, owner, u"VYR_XML_IDX" + num(column));
}

// Tells a blank that separates two words from one that is mere padding. "MY TABLE" has an inner
// blank; " A . B " has none, since its blanks stand at the ends or beside the period.
bool db_name_has_inner_blank(u16string_view name) {
  bool quoted = false;
  char16_t before = 0;  // the last character that is no blank
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == u'"') quoted = !quoted;
    if (name[i] != u' ') {
      before = name[i];
      continue;
    }
    // Blanks between quotes belong to the name, and those at the start or after a period are
    // padding.
    if (quoted || before == 0 || before == u'.') continue;
    size_t next = i;
    while (next < name.size() && name[next] == u' ') ++next;
    // A run of blanks that reaches the end or a period is padding as well; another character after
    // it means two words.
    if (next < name.size() && name[next] != u'.') return true;
  }
  return false;
}

// Splits a table name of one to three parts. For GIS.VYR.ROADS the last period gives table ROADS
// and the first one separates owner VYR from database GIS.
int db_parse_table_name(const DB_INSTANCE* inst, u16string_view name, u16string_view default_owner,
                        bool want_database, TableName* out) {
  *out = {};
  u16string text;
  for (char16_t c : name)
    if (c != u' ') text += c;
  // Measured after the blanks are gone, so padding does not count towards the width. *out is
  // already emptied at this point.
  if (text.size() > kQualifiedWidth) return QO_INVALID_PARAM_VALUE;
  const size_t last = last_period(text);
  u16string database, owner, table;
  if (last == u16string::npos) {
    owner = default_owner;
    table = text;
    database = current_database(inst);
  } else {
    table = text.substr(last + 1);
    const u16string before = text.substr(0, last);
    // A database in the text is read only if wanted; otherwise it is dropped without an error.
    const size_t first = before.find(u'.');
    if (first != u16string::npos) {
      owner = before.substr(first + 1);
      if (want_database) database = before.substr(0, first);
    } else {
      owner = before;
      database = current_database(inst);
    }
    // An owner in single quotes loses them here and is then folded like a plain one.
    if (owner.size() >= 2 && owner.front() == u'\'' && owner.back() == u'\'') owner = owner.substr(1, owner.size() - 2);
  }
  if (want_database) out->database = upper(database, kDatabaseWidth);
  // An owner in double quotes keeps both its case and its quotes, so later comparisons and SQL
  // texts see it as a delimited identifier.
  out->owner = !owner.empty() && owner.front() == u'"' ? owner : upper(owner, kOwnerWidth);
  out->table = upper(table, kTableWidth);
  return 0;
}

void db_parse_column_name(const DB_INSTANCE* inst, u16string_view name, u16string_view default_owner,
                          bool want_database, ColumnName* out) {
  *out = {};
  // A parenthesis marks an expression, whose periods are no separators. It goes whole into the
  // column, up to the expression width, and the table, owner and database stay empty.
  if (name.find(u'(') != u16string_view::npos) {
    out->column = upper(name.substr(0, kColumnExpressionWidth), kColumnWidth);
    return;
  }
  const u16string text(name);
  const size_t last = last_period(text);
  if (last == u16string::npos) {
    // A column named alone gets no table and no owner; the default owner is used only where a
    // table is named without one.
    out->column = text.substr(0, kColumnExpressionWidth);
  } else {
    out->column = text.substr(last + 1, kColumnExpressionWidth);
    const u16string before = text.substr(0, last);
    // Parts are peeled off from the right. For GIS.VYR.ROADS.SHAPE the periods found are 13, 7 and
    // 3, giving SHAPE, ROADS, VYR and GIS in turn.
    const size_t second = last_period(before);
    if (second == u16string::npos) {
      out->table = before.substr(0, kTableWidth - 1);
      out->owner = default_owner;
    } else {
      out->table = before.substr(second + 1, kTableWidth - 1);
      const u16string rest = before.substr(0, second);
      const size_t third = last_period(rest);
      if (third == u16string::npos) {
        out->owner = rest.substr(0, kOwnerWidth - 1);
      } else {
        out->owner = rest.substr(third + 1, kOwnerWidth - 1);
        if (want_database) out->database = rest.substr(0, std::min(third, kDatabaseWidth - 1));
      }
    }
  }
  // The connection's database fills in when the text names none, also for a column named alone.
  if (want_database && out->database.empty()) out->database = current_database(inst);
  out->column = upper(out->column, kColumnWidth);
  out->table = upper(out->table, kTableWidth);
  if (!out->owner.empty() && out->owner.front() != u'"') out->owner = upper(out->owner, kOwnerWidth);
  out->database = upper(out->database, kDatabaseWidth);
}

// Special characters count at any place, while a digit, underscore, # or $ counts only at the
// front: A_B needs no quotes, _AB does. Lower case is no reason for quotes, since names are
// compared without case.
bool db_identifier_needs_quotes(u16string_view name) {
  if (name.empty()) return false;
  // The double quote is in the list, so a name that is already quoted also answers true; callers
  // look at its first character before they ask.
  static constexpr char16_t kSpecial[] = u" !\"%&'()*+,-./:;<=>?@[]\\^`{}|~";
  for (char16_t c : name)
    if (u16string_view(kSpecial).find(c) != u16string_view::npos) return true;
  const char16_t first = name.front();
  return (first >= u'0' && first <= u'9') || first == u'_' || first == u'#' || first == u'$';
}

u16string db_unquote_identifier(u16string_view name) {
  // Takes one character off each end. A doubled quote inside the name stays doubled.
  if (name.size() >= 2 && name.front() == u'"') return u16string(name.substr(1, name.size() - 2));
  return u16string(name);
}

// Gives 0 for equal names. Two null pointers are equal, and a null and a name are not.
int db_compare_names(const VYRWCHAR* a, const VYRWCHAR* b) {
  if (!a || !b) return a == b ? 0 : 1;
  const u16string x = vyr::core::wstr(a), y = vyr::core::wstr(b);
  // Quotes are ignored only when one side is written without the quotes it needs: MY TABLE equals
  // "My Table". In other cases they count as characters, so ROADS and "ROADS" differ.
  const bool bare = (!x.empty() && x.front() != u'"' && db_identifier_needs_quotes(x)) ||
                    (!y.empty() && y.front() != u'"' && db_identifier_needs_quotes(y));
  if (!bare) return MUB_wstrcasecmp(a, b);
  const u16string ux = db_unquote_identifier(x), uy = db_unquote_identifier(y);
  return MUB_wstrcasecmp(ux.c_str(), uy.c_str());
}

// An empty result means the name was refused, so a caller has to test for it before building SQL.
u16string db_delimited_identifier(u16string_view name) {
  // The width applies to the name itself; the quotes added below come on top of it.
  if (name.empty() || name.size() > kIdentifierWidth) return u"";
  for (char16_t c : name)
    if (c < 0x20 || c == 0x7f) return u"";
  if (!db_identifier_needs_quotes(name)) return u16string(name);
  u16string out = u"\"";
  for (char16_t c : name) {
    // A quote inside is doubled, so that it does not end the identifier: A"B becomes "A""B".
    if (c == u'"') out += u'"';
    out += c;
  }
  return out + u"\"";
}

}  // namespace vyr::db2

extern "C" {

int DB_table_make_name(const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table, VYRWCHAR* out) {
  // With no table or no buffer nothing is written, yet the result is still 0.
  if (!table || !out) return 0;
  const std::u16string db = database ? vyr::core::wstr(database) : u"";
  const std::u16string own = owner ? vyr::core::wstr(owner) : u"";
  const std::u16string t = vyr::core::wstr(table);
  std::u16string name;
  // A database without an owner keeps the owner's place empty, as in GIS..ROADS, unlike the
  // builders that drop the database.
  if (!db.empty()) name = db + u"." + own + u"." + t;
  else if (!own.empty()) name = own + u"." + t;
  else name = t;
  // No size is passed, so the buffer must hold all parts, their periods and the terminator.
  std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(VYRWCHAR));
  return 0;
}

int DB_table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                        VYRWCHAR* table) {
  // The database buffer may be null, which means that the database is not wanted.
  if (!inst || !name || !owner || !table) return QO_INVALID_POINTER;
  // The split removes blanks; one inside a part would join two words into another
  // table's name, so a client's such name is refused.
  if (vyr::db2::db_name_has_inner_blank(vyr::core::wstr(name))) return QO_INVALID_NAME;
  vyr::db2::TableName parts;
  // The connected user becomes the owner of a name that has none.
  if (int rc = vyr::db2::db_parse_table_name(inst, vyr::core::wstr(name), vyr::core::wstr(inst->current_user),
                                             database != nullptr, &parts))
    return rc;
  // Each buffer must have room for its part's full width and a terminator.
  if (database) vyr::core::wcopy(database, vyr::db2::kDatabaseWidth + 1, parts.database);
  vyr::core::wcopy(owner, vyr::db2::kOwnerWidth + 1, parts.owner);
  vyr::core::wcopy(table, vyr::db2::kTableWidth + 1, parts.table);
  return 0;
}

int DB_column_parse_name(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                         VYRWCHAR* table, VYRWCHAR* column) {
  if (!inst || !text || !owner || !table || !column) return QO_INVALID_POINTER;
  vyr::db2::ColumnName parts;
  vyr::db2::db_parse_column_name(inst, vyr::core::wstr(text), vyr::core::wstr(inst->current_user),
                                 database != nullptr, &parts);
  if (database) vyr::core::wcopy(database, vyr::db2::kDatabaseWidth + 1, parts.database);
  vyr::core::wcopy(owner, vyr::db2::kOwnerWidth + 1, parts.owner);
  vyr::core::wcopy(table, vyr::db2::kTableWidth + 1, parts.table);
  // This buffer is sized by the expression width and not the column width, because an expression
  // comes back whole in it.
  vyr::core::wcopy(column, vyr::db2::kColumnExpressionWidth + 1, parts.column);
  return 0;
}

// The shared body is handed DB2's test of whether an owner is the connected user. It compares
// exactly, without the case folding that db_compare_names applies.
int DB_column_parse_name_no_user(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                                 VYRWCHAR* table, VYRWCHAR* column) {
  return vyr::cli::db_column_parse_name_no_user(
      inst, text, database, owner, table, column,
      [](DB_INSTANCE* i, const VYRWCHAR* o) { return MUB_wstrcmp(o, i->current_user) == 0; });
}

// A table with a period outside quotes is qualified already.
void DB_get_qualify_table_name(const QO_LAYER* layer, VYRWCHAR* name) {
  // The test respects quotes, so a table written "A.B" does not count as qualified.
  vyr::cli::db_qualify_layer_table(
      layer, name, [](const std::u16string& t) { return vyr::db2::db_has_period_outside_quotes(t); });
}

}  // extern "C"
