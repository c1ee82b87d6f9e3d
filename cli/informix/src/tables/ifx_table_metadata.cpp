// DB_table_get_dbms_metadata on Informix: the table's columns as the driver describes its
// SELECT *, and what the catalogue adds, each part read only when the caller asks for it.
#include "tables/ifx_table_metadata.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "catalog/ifx_describe_select.h"
#include "catalog/ifx_names.h"
#include "catalog/ifx_spatial_columns.h"
#include "connection/ifx_cli_profile.h"
#include "vyr/backend/layers.h"
#include "vyr/cli/tables/described_columns.h"
#include "vyr/column_def.h"
#include "vyr/common/table_metadata.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

namespace {

constexpr int32_t kAskPrivileges = 2, kAskDefaults = 4, kAskPrimaryKey = 8, kAskEverything = 0x10;
constexpr int32_t kOwnerPrivileges = 30;
constexpr int32_t kWritePrivileges = 4 | 8 | 16;
// The spatial kind of the extension's type.
constexpr int32_t kInformixGeometry = 6;
constexpr size_t kDefaultMax = 2048;
constexpr int32_t kKeyNameChars = 160;

constexpr char16_t kColumnsSql[] =
    u" SELECT sc.colname, sc.coltype, sc.collength, sd.type, sd.default  FROM informix.systables st ,      "
    u"informix.syscolumns sc  LEFT OUTER JOIN informix.sysdefaults sd  ON sd.tabid = sc.tabid  AND sd.colno = "
    u"sc.colno  WHERE st.owner = ?  AND st.tabname = ?  AND sc.tabid = st.tabid ";
constexpr char16_t kPrimaryKeySql[] =
    u" SELECT so.constrname, sc.colname, sc.colno,  si.part1, si.part2, si.part3, si.part4, si.part5, si.part6, "
    u"si.part7, si.part8,  si.part9, si.part10, si.part11, si.part12, si.part13, si.part14, si.part15, si.part16  "
    u"FROM informix.systables st ,      informix.sysconstraints so ,      informix.sysindexes si ,      "
    u"informix.syscolumns sc  WHERE st.owner = ?  AND st.tabname = ?  AND so.tabid = st.tabid  AND so.constrtype = "
    u"'P'  AND si.tabid = st.tabid  AND si.idxname = so.idxname  AND sc.tabid = st.tabid  AND sc.colno IN ( "
    u"ABS(si.part1), ABS(si.part2), ABS(si.part3), ABS(si.part4), ABS(si.part5), ABS(si.part6), ABS(si.part7), "
    u"ABS(si.part8), ABS(si.part9), ABS(si.part10), ABS(si.part11), ABS(si.part12), ABS(si.part13), ABS(si.part14), "
    u"ABS(si.part15), ABS(si.part16) ) ";
constexpr char16_t kUniqueSql[] =
    u" SELECT    sc.colname AS unique_colname  FROM    informix.systables st ,    informix.syscolumns sc ,    "
    u"informix.sysindexes si  WHERE st.owner = ?  AND st.tabname = ?  AND si.idxtype = 'U'  AND si.part2 = 0  AND "
    u"si.idxname NOT IN (    SELECT so.idxname    FROM informix.sysconstraints so    WHERE so.constrtype = 'P' ) AND "
    u"st.tabid = sc.tabid  AND sc.tabid = si.tabid  AND sc.colno = ABS ( si.part1 ) ";
constexpr char16_t kOwnerSql[] = u"SELECT COUNT(*) FROM INFORMIX.SYSTABLES WHERE OWNER = ? AND TABNAME = LOWER(?)";
constexpr char16_t kPermissionsSql[] =
    u" SELECT tabauth  FROM informix.systabauth au ,       informix.systables tab  WHERE au.tabid = tab.tabid  AND ( "
    u"au.grantee = ?    OR au.grantee = 'public'    OR au.grantee IN (      SELECT sr.rolename      FROM "
    u"informix.sysroleauth sr      WHERE sr.grantee = ? ) )  AND tab.owner = ?  AND tab.tabname = ?  UNION  SELECT "
    u"'SU-ID----'  FROM informix.sysusers su  WHERE su.usertype = 'D'  AND ( su.username = ?    OR su.username = "
    u"'public'    OR su.username IN (      SELECT sr.rolename      FROM   informix.sysroleauth sr      WHERE  "
    u"sr.grantee = ? ) ) ";

std::u16string trim(std::u16string_view s) {
  const size_t a = s.find_first_not_of(u" \t\r\n");
  if (a == std::u16string_view::npos) return u"";
  const size_t b = s.find_last_not_of(u" \t\r\n");
  return std::u16string(s.substr(a, b - a + 1));
}

const char16_t* qualifier(int32_t code) {
  switch (code) {
    case 0: return u" YEAR ";
    case 2: return u" MONTH ";
    case 4: return u" DAY ";
    case 6: return u" HOUR ";
    case 8: return u" MINUTE ";
    case 10: return u" SECOND ";
    case 11: return u" FRACTION(1) ";
    case 12: return u" FRACTION ";
    case 13: return u" FRACTION(3) ";
    case 14: return u" FRACTION(4) ";
    case 15: return u" FRACTION(5) ";
    default: return u" ";
  }
}

// `text` as a literal: in single quotes, a quote inside doubled.
std::u16string literal(std::u16string_view text) { return db_quote(text, u'\''); }

std::u16string read_text(vyr::odbc::CliCursor* c, int column, size_t capacity, bool* null = nullptr) {
  std::vector<VYRWCHAR> buffer(capacity + 1, 0);
  int ind = 0;
  if (c->getWString(column, &ind, buffer.data(), buffer.size()) != 0) ind = -1;
  if (null) *null = ind != 0;
  return ind == 0 ? vyr::core::wstr(buffer.data()) : u"";
}

DB_COLUMN_METADATA* find_column(DB_TABLE_METADATA* md, std::u16string_view name, bool exact) {
  for (int32_t i = 0; i < md->column_count; ++i) {
    const std::u16string have = vyr::core::wstr(md->columns[i].name);
    if (exact ? have == name : vyr::core::wequal_nocase(have, name)) return &md->columns[i];
  }
  return nullptr;
}

int db_metadata_get_identity_defaults(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                                      DB_TABLE_METADATA* md) {
  vyr::odbc::CliCursor cursor;
  int rc = db_catalog_query(inst, &cursor, kColumnsSql, db_name_pairs(2),
                            [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {owner, table}); });
  for (; rc == 0; rc = cursor.fetch()) {
    CatalogColumn c;
    c.name = read_text(&cursor, 1, 128);
    if (db_read_int(&cursor, 2, &c.coltype) != 0 || db_read_int(&cursor, 3, &c.collength) != 0)
      return QO_DB_IO_ERROR;
    c.default_kind = trim(read_text(&cursor, 4, 1));
    c.default_text = read_text(&cursor, 5, 256);
    DB_COLUMN_METADATA* column = find_column(md, c.name, true);
    if (!column) continue;
    column->serial = db_column_is_identity(c.coltype);
    const std::u16string text = db_column_default_text(c);
    if (text.empty()) continue;
    const size_t n = text.size() < kDefaultMax ? text.size() : kDefaultMax;
    auto* copy = static_cast<VYRWCHAR*>(std::calloc(n + 1, sizeof(VYRWCHAR)));
    if (!copy) return QO_OUT_OF_MEMORY;
    std::memcpy(copy, text.data(), n * sizeof(VYRWCHAR));
    std::free(column->default_text);
    column->default_text = copy;
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int db_metadata_get_primary_key(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                                DB_TABLE_METADATA* md) {
  vyr::odbc::CliCursor cursor;
  int rc = db_catalog_query(inst, &cursor, kPrimaryKeySql, db_name_pairs(2),
                            [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {owner, table}); });
  int32_t parts[16] = {};
  std::vector<KeyColumn> rows;
  std::u16string name;
  for (; rc == 0; rc = cursor.fetch()) {
    name = trim(read_text(&cursor, 1, kKeyNameChars));
    KeyColumn k;
    k.name = read_text(&cursor, 2, 128);
    if (db_read_int(&cursor, 3, &k.colno) != 0) return QO_DB_IO_ERROR;
    for (int i = 0; i < 16; ++i)
      if (db_read_int(&cursor, 4 + i, &parts[i]) != 0) return QO_DB_IO_ERROR;
    rows.push_back(std::move(k));
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  const std::vector<std::u16string> columns = db_key_columns_in_order(parts, rows);
  if (columns.empty()) return 0;
  vyr::core::wcopy(md->pk_constraint, DB_METADATA_TABLE_LEN, name);
  md->pk_columns = static_cast<VYRWCHAR(*)[DB_METADATA_NAME_LEN]>(
      std::calloc(columns.size(), sizeof(VYRWCHAR[DB_METADATA_NAME_LEN])));
  if (!md->pk_columns) return QO_OUT_OF_MEMORY;
  for (size_t i = 0; i < columns.size(); ++i) vyr::core::wcopy(md->pk_columns[i], DB_METADATA_NAME_LEN, columns[i]);
  md->pk_column_count = int32_t(columns.size());
  // A one-column key makes its column unique.
  if (columns.size() == 1)
    if (DB_COLUMN_METADATA* c = find_column(md, columns[0], false)) c->unique = 1;
  return 0;
}

int db_metadata_get_unique_columns(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                                   DB_TABLE_METADATA* md) {
  vyr::odbc::CliCursor cursor;
  int rc = db_catalog_query(inst, &cursor, kUniqueSql, db_name_pairs(2),
                            [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {owner, table}); });
  for (; rc == 0; rc = cursor.fetch())
    if (DB_COLUMN_METADATA* c = find_column(md, read_text(&cursor, 1, 128), false)) c->unique = 1;
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int table_metadata(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t mask,
                   DB_TABLE_METADATA* md) {
  std::u16string name = vyr::core::wstr(table), database;
  if (const size_t colon = name.find(u':'); colon != std::u16string::npos) {
    database = name.substr(0, colon);
    name = name.substr(colon + 1);
  }
  std::u16string owner, bare;
  db_split_table_name(inst, user, name, &owner, &bare);
  if ((!database.empty() && !db_plain_name(database)) || !db_plain_name(owner) || !db_plain_name(bare))
    return QO_INVALID_PARAM_VALUE;
  const std::u16string qualified = (database.empty() ? u"" : database + u":") + owner + u"." + bare;
  vyr::core::wcopy(md->database_name, DB_METADATA_NAME_LEN, database);
  vyr::core::wcopy(md->owner, DB_METADATA_NAME_LEN, owner);
  vyr::core::wcopy(md->table_name, DB_METADATA_TABLE_LEN, bare);

  if (int rc = db_table_is_view(inst, bare, owner, &md->is_view)) return rc;
  DescribedSelect described;
  if (int rc = db_describe_text(inst, u"SELECT * FROM " + qualified, true, KeepError::Always, &described)) return rc;
  if (int rc = vyr::cli::db_metadata_columns_from_defs(md, described.defs, [&](size_t i, DB_COLUMN_METADATA& c) {
        c.spatial_kind = c.column_type == DB_CT_SHAPE ? kInformixGeometry : 0;
        c.shape_flags = db_spatial_type_layer_flags(described.shape_types[i]);
        return 0;
      }))
    return rc;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  DB_REGINFO reg{};
  const std::u16string owned = owner + u"." + bare;
  if (h.registration_by_name_hook && h.registration_by_name_hook(h.server_context, owned.c_str(), &reg) == 0)
    md->registered = 1;
  if (mask & (kAskPrivileges | kAskEverything)) {
    const std::u16string me = vyr::core::wstr(inst->current_user);
    if (int rc = db_table_permissions(inst, me, owner, bare, &md->privileges)) return rc;
    // Nothing to change in any row: every column is read-only.
    const bool read_only = (md->privileges & kWritePrivileges) == 0;
    for (int32_t i = 0; i < md->column_count; ++i) md->columns[i].readonly = read_only ? 1 : 0;
  }
  if (mask & (kAskDefaults | kAskEverything))
    if (int rc = db_metadata_get_identity_defaults(inst, owner, bare, md)) return rc;
  if (mask & (kAskPrimaryKey | kAskEverything))
    if (int rc = db_metadata_get_primary_key(inst, owner, bare, md)) return rc;
  if (mask & kAskEverything)
    if (int rc = db_metadata_get_unique_columns(inst, owner, bare, md)) return rc;
  return 0;
}

}  // namespace

std::u16string db_column_type_name(int32_t coltype, int32_t collength) {
  auto n = [](int32_t v) { return vyr::core::widen(std::to_string(v)); };
  const int32_t high = (collength / 256) % 256, low = collength % 256;
  switch (coltype % 256) {
    case 0: return u"CHAR(" + n(collength) + u")";
    case 1: return u"SMALLINT";
    case 2: return u"INTEGER";
    case 3: return u"FLOAT";
    case 4: return u"SMALLFLOAT";
    case 5: return low == 255 ? u"DECIMAL(" + n(high) + u")" : u"DECIMAL(" + n(high) + u"," + n(low) + u")";
    case 7: return u"DATE";
    case 8: return u"MONEY(" + n(high) + u"," + n(low) + u")";
    case 10: return trim(u"DATETIME" + std::u16string(qualifier((collength % 256) / 16)) + u"TO" +
                         qualifier(collength % 16));
    case 13: return u"VARCHAR(" + n(low) + (high ? u"," + n(high) : u"") + u")";
    case 15: return u"NCHAR(" + n(collength) + u")";
    case 16: return u"NVARCHAR(" + n(low) + (high ? u"," + n(high) : u"") + u")";
    case 17: return u"INT8";
    case 43: return u"LVARCHAR(" + n(collength) + u")";
    case 45: return u"BOOLEAN";
    case 52: return u"BIGINT";
    default: return u"";
  }
}

int32_t db_column_is_identity(int32_t coltype) {
  const int32_t t = coltype % 256;
  return t == 6 || t == 18 || t == 53 ? 1 : 0;
}

std::u16string db_column_default_text(const CatalogColumn& c) {
  const std::u16string& kind = c.default_kind;
  if (kind == u"L") {
    const std::u16string& stored = c.default_text;
    switch (c.coltype % 256) {
      case 0:   // CHAR: blank-padded
      case 15:  // NCHAR
        return literal(stored.substr(0, stored.find_last_not_of(u' ') + 1));
      case 13:  // VARCHAR: the stored text ends in a character of its own
      case 16:  // NVARCHAR
      case 40:  // opaque, variable
      case 41:  // opaque, fixed
        return literal(stored.empty() ? stored : stored.substr(0, stored.size() - 1));
      default: {
        // Any other type's stored text holds its value from the first blank on.
        const std::u16string text = trim(stored);
        const size_t blank = text.find(u' ');
        return blank == std::u16string::npos ? text : trim(text.substr(blank));
      }
    }
  }
  if (kind == u"C") {
    const int32_t length = c.collength % 256;
    return trim(u"CURRENT" + std::u16string(qualifier(length / 16)) + u"TO" + qualifier(c.collength % 16));
  }
  if (kind == u"N") return u"NULL";
  if (kind == u"T") return u"TODAY";
  if (kind == u"U") return u"USER";
  return u"";
}

std::vector<std::u16string> db_key_columns_in_order(const int32_t (&parts)[16], const std::vector<KeyColumn>& rows) {
  int width = 0;
  for (int i = 0; i < 16; ++i)
    if (parts[i] != 0) width = i + 1;
  std::vector<std::u16string> out;
  for (int k = 0; k < width; ++k)
    for (const KeyColumn& r : rows)
      if (r.colno == (parts[k] < 0 ? -parts[k] : parts[k])) {
        out.push_back(r.name);
        break;
      }
  return out;
}

int32_t db_tabauth_mask(std::u16string_view tabauth) {
  const auto at = [&](size_t i, char16_t lower) {
    return tabauth.size() > i && (tabauth[i] == lower || tabauth[i] == char16_t(lower - 32));
  };
  return (at(0, u's') ? 2 : 0) | (at(1, u'u') ? 4 : 0) | (at(3, u'i') ? 8 : 0) | (at(4, u'd') ? 16 : 0);
}

namespace {

// A catalogue text of another database: each catalogue table prefixed with its name.
std::u16string in_database(std::u16string text, std::u16string_view database) {
  if (database.empty()) return text;
  const std::u16string prefix = std::u16string(database) + u":";
  for (const char16_t* schema : {u"informix.", u"INFORMIX."}) {
    const std::u16string s = schema;
    for (size_t at = text.find(s); at != std::u16string::npos; at = text.find(s, at + prefix.size() + s.size()))
      text.insert(at, prefix);
  }
  return text;
}

}  // namespace

int db_table_permissions(DB_INSTANCE* inst, std::u16string_view user, std::u16string_view owner,
                         std::u16string_view table, int32_t* mask, std::u16string_view database) {
  *mask = 0;
  vyr::odbc::CliCursor cursor;
  if (vyr::core::wequal_nocase(user, owner)) {
    int rc = db_catalog_query(inst, &cursor, in_database(kOwnerSql, database), db_name_pairs(2),
                              [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {owner, table}); });
    int32_t count = 0;
    if (rc == 0) rc = db_read_int(&cursor, 1, &count);
    if (rc != 0) return rc;
    if (count == 0) return QO_TABLE_NOEXIST;
    *mask = kOwnerPrivileges;
    return 0;
  }
  int rc = db_catalog_query(inst, &cursor, in_database(kPermissionsSql, database), db_name_pairs(6),
                            [&](vyr::odbc::CliCursor* c) {
    return db_bind_names(c, {user, user, owner, table, user, user});
  });
  int32_t found = 0;
  for (; rc == 0; rc = cursor.fetch()) {
    const std::u16string auth = read_text(&cursor, 1, 10);
    found |= db_tabauth_mask(auth);
    // A '*' says some of the table's columns carry grants of their own.
    if (auth.size() > 2 && auth[2] == u'*')
      if (int c = db_get_column_privileges(inst, owner, table, user, &found, database)) return c;
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  *mask = found;
  return 0;
}

int db_get_column_privileges(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table,
                             std::u16string_view user, int32_t* bits, std::u16string_view database) {
  static constexpr char16_t kColumnGrants[] =
      u" SELECT colauth  FROM informix.syscolauth au ,       informix.systables tab  WHERE au.tabid = tab.tabid  AND "
      u"tab.owner = ?  AND tab.tabname = ?  AND ( au.grantee = ?    OR au.grantee = 'public'    OR au.grantee IN (  "
      u"    SELECT sr.rolename      FROM   informix.sysroleauth sr      WHERE  sr.grantee = ? ) ) ";
  const int32_t pairs[] = {DB_CT_NSTRING, 64, DB_CT_NSTRING, 320, DB_CT_NSTRING, 64, DB_CT_NSTRING, 64};
  const std::u16string values[] = {std::u16string(owner), std::u16string(table), std::u16string(user),
                                   std::u16string(user)};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr, in_database(kColumnGrants, database), 4, pairs, true,
                                    vyr::odbc::kCursorPrimary);
  for (int i = 0; i < 4 && rc == 0; ++i) rc = cursor.setWString(i + 1, 0, values[i].c_str());
  for (rc = rc == 0 ? cursor.executeQuery() : rc; rc == 0; rc = cursor.fetch()) {
    VYRWCHAR auth[21] = {};
    int ind = 0;
    if ((rc = cursor.getWString(1, &ind, auth, 21)) != 0) break;
    if (ind != 0) continue;
    const std::u16string_view a(auth);
    const auto at = [&](size_t i, char16_t lower) {
      return a.size() > i && (a[i] == lower || a[i] == char16_t(lower - 32));
    };
    if (at(0, u's')) *bits |= 0x2;
    if (at(1, u'u')) *bits |= 0x4;
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  db_cli_set_instance_xerr(inst, cursor.lastError());
  return rc;
}

}  // namespace vyr::informix

extern "C" int DB_table_get_dbms_metadata(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table,
                                          int32_t mask, DB_TABLE_METADATA* metadata) {
  if (!inst || !table || !metadata) return QO_INVALID_POINTER;
  *metadata = DB_TABLE_METADATA{};
  vyr_xerr_clear(&inst->common.xerr);
  int rc = QO_OUT_OF_MEMORY;
  try {
    rc = vyr::informix::table_metadata(inst, user, table, mask, metadata);
  } catch (const std::bad_alloc&) {
  }
  if (rc != 0) vyr::common::db_table_metadata_release(metadata);
  return rc;
}
