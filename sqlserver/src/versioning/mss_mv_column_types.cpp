/*
 * Finds the SQL type text of a table's columns, so that triggers can declare variables and
 * temporary-table columns of the same types. db_mv_column_types reads name, length, precision and
 * scale from the system tables and turns each matching row into text, stored at the index of the
 * column the caller asked for. db_mv_column_is_long then tells from such a text whether the type
 * is one of the long kinds. The texts should be passed to it as they were produced, since it
 * compares their beginnings, length included.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_cli_profile.h"
#include "versioning/mss_mv_view.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// The comparison is exact, so the caller must pass a lower-case name.
bool type_is(const std::u16string& type, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (vyr::core::narrow(type.c_str()) == n) return true;
  return false;
}

// The type text a trigger declares a variable of: the catalogue's name with its length
// (characters for the national types), precision and scale where the type takes them.
std::u16string column_type_text(const std::u16string& name, int length, int precision, int32_t scale) {
  // The lower-case copy serves the tests alone; the result keeps the catalogue's spelling. An
  // nvarchar with length 100 bytes becomes "nvarchar(50) ", a decimal with precision 10 and scale
  // 2 "decimal(10,2) ", and a length of -1 gives "(max) ". A type outside the lists, such as int,
  // comes back as its name with nothing added.
  std::u16string type = name;
  for (char16_t& c : type)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  char extent[40] = {};
  if (type_is(type, {"char", "varchar", "binary", "varbinary"}))
    length == -1 ? std::snprintf(extent, sizeof extent, "(max) ") : std::snprintf(extent, sizeof extent, "(%hd) ", length);
  else if (type_is(type, {"nchar", "nvarchar"}))
    length == -1 ? std::snprintf(extent, sizeof extent, "(max) ")
                 : std::snprintf(extent, sizeof extent, "(%hd) ", int16_t(length / 2));
  else if (type_is(type, {"decimal", "numeric"}))
    std::snprintf(extent, sizeof extent, "(%hd,%d) ", precision, scale);
  else if (type_is(type, {"float"}))
    std::snprintf(extent, sizeof extent, "(%hd) ", precision);
  return name + vyr::core::widen(extent);
}

}  // namespace

int db_mv_column_types(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* const* columns, int16_t count,
                       bool adds, std::vector<std::u16string>* types) {
  // The result has one entry per requested column, in the caller's order. A column the catalogue
  // does not return keeps an empty text.
  types->assign(size_t(count > 0 ? count : 0), std::u16string());
  // With `adds` set the adds table is described instead of the business table: registration 42
  // gives the name "a42".
  const std::u16string table =
      adds ? u"a" + vyr::core::widen(std::to_string(r->registration_id)) : vyr::core::wstr(r->table_name);
  const std::u16string owner = db_unquote_name(vyr::core::wstr(r->owner));
  // The level starts at 0, so the second, older query is used unless the call raises it above 2.
  int32_t level = 0;
  db_get_server_version_level(inst, &level);
  const char16_t* sql =
      level > 2 ? u"SELECT c.name,t.name,c.length,c.prec,c.scale       FROM syscolumns c INNER JOIN systypes t ON "
                  u"t.xusertype = c.xusertype       INNER JOIN sysobjects o ON o.id = c.id WHERE o.name = ? and       "
                  u"schema_name(o.uid) = ? ORDER BY c.colid"
                : u"SELECT c.name,t.name,c.length,c.prec,c.scale       FROM syscolumns c INNER JOIN systypes t ON "
                  u"t.xtype = c.xtype INNER JOIN       sysobjects o ON o.id = c.id WHERE o.name = ? and  "
                  u"user_name(o.uid) = ?       ORDER BY c.colid";
  const int32_t pairs[] = {DB_CT_NSTRING, 160, DB_CT_NSTRING, 32};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParams(inst, nullptr, sql, 2, pairs, true);
  if (rc == 0) rc = c.setWString(1, 0, table.c_str());
  if (rc == 0) rc = c.setWString(2, 0, owner.c_str());
  if (rc == 0) rc = c.executeRowset(100);
  // The loop reads a row before it fetches the next, so it relies on executeRowset having placed
  // the cursor on the first one. The end of the rows arrives as QO_NO_MORE_ROWS and becomes 0
  // below; other codes are returned after the cursor has been closed.
  while (rc == 0) {
    VYRWCHAR name[130] = {}, type[130] = {};
    int null = 0;
    int16_t length = 0, precision = 0;
    int32_t scale = 0;
    if ((rc = c.getWString(1, &null, name, 130)) != 0 || (rc = c.getWString(2, &null, type, 130)) != 0 ||
        (rc = c.getShort(3, &null, &length)) != 0 || (rc = c.getShort(4, &null, &precision)) != 0 ||
        (rc = c.getInt(5, &null, &scale)) != 0)
      break;
    for (int16_t i = 0; i < count; ++i)
      if (db_compare_names(inst, columns[i], name) == 0)
        (*types)[size_t(i)] = column_type_text(type, length, precision, scale);
    rc = c.fetch();
  }
  c.close();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

bool db_mv_column_is_long(const DB_INSTANCE* inst, const std::u16string& type) {
  // These are prefixes, so "varbinary(max) " with its trailing blank matches while "varbinary(8) "
  // does not. The lengths must equal the number of characters in the prefix.
  static const struct {
    const char16_t* prefix;
    size_t length;
  } kLong[] = {{u"image", 5}, {u"varbinary(max)", 14}, {u"text", 4}, {u"ntext", 5}};
  for (const auto& l : kLong)
    if (type.size() >= l.length && db_name_ncompare(inst, type.c_str(), l.prefix, l.length) == 0) return true;
  return false;
}

}  // namespace vyr::sqlserver
