// A table's column definitions from INFORMATION_SCHEMA.COLUMNS, the names bound, for
// the CREATE TABLE of its adds or history table.
#include "schema/mss_column_list.h"

#include <cstdio>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cursor_values.h"
#include "vyr/common/ascii_case.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;


// Matches the whole name after lowering ASCII letters, so "NVarChar" matches "nvarchar", while a
// name with a schema in front matches none of the lists.
bool one_of(const Text& type, std::initializer_list<const char*> names) {
  const std::string t = vyr::core::narrow(vyr::common::db_ascii_lower(type).c_str());
  for (const char* n : names)
    if (t == n) return true;
  return false;
}

// The type a column of a user type has when the catalogue gives neither a type nor a
// domain.
int user_type_name(DB_INSTANCE* inst, const DB_REGINFO* reg, const Text& column, Text* out) {
  // A cursor of its own, since the caller is still part way through the rows of its column query
  // when it asks.
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 32}};
  int rc =
      db_cursor_prepare(st, inst,
                        u"SELECT TYPE_NAME(c.user_type_id) FROM sys.objects AS o INNER JOIN sys.columns AS c ON "
                        u"o.object_id = c.object_id WHERE o.name = ? AND schema_name(o.schema_id) = ? AND c.name = ?",
                        params);
  // The registration may hold quoted names but sys.objects stores bare ones, so both are unquoted
  // before binding. The column name came from the catalogue and is bound as it is.
  if (rc == 0) rc = db_cursor_set_text(st, 1, db_unquote_name(vyr::core::wstr(reg->table_name)));
  if (rc == 0) rc = db_cursor_set_text(st, 2, db_unquote_name(vyr::core::wstr(reg->owner)));
  if (rc == 0) rc = db_cursor_set_text(st, 3, column);
  if (rc == 0) rc = st.execute();
  bool null = false;
  // execute() already stands on the first row, so the value is read without a fetch. out is
  // written only when every earlier step gave 0.
  if (rc == 0) db_cursor_text(st, 1, &null, out);
  return rc;
}

// The DBMS's own types, which a column names without a schema.
bool system_type(const Text& type) {
  // A name outside this list costs one more query in qualified_user_type, which leaves it
  // unchanged unless sys.types marks it as user-defined.
  return one_of(type, {"bigint", "binary", "bit", "char", "date", "datetime", "datetime2", "datetimeoffset",
                       "decimal", "float", "geography", "geometry", "hierarchyid", "image", "int", "money", "nchar",
                       "ntext", "numeric", "nvarchar", "real", "smalldatetime", "smallint", "smallmoney",
                       "sql_variant", "sysname", "text", "time", "timestamp", "tinyint", "uniqueidentifier",
                       "varbinary", "varchar", "xml"});
}

// A user-defined type (the engine's ST_Raster among them) named by its schema: a table
// made in another schema than the type's finds it only so. The name as it was when the
// catalogue holds no such type.
int qualified_user_type(DB_INSTANCE* inst, Text* type) {
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}};
  int rc = db_cursor_prepare(st, inst, u"SELECT SCHEMA_NAME(schema_id) FROM sys.types WHERE name = ? AND is_user_defined = 1",
                             params);
  if (rc == 0) rc = db_cursor_set_text(st, 1, *type);
  if (rc == 0) rc = st.execute();
  bool null = false;
  Text schema;
  if (rc == 0) db_cursor_text(st, 1, &null, &schema);
  // No row means no user-defined type of that name, which is no error: the caller goes on with the
  // name unqualified.
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  if (null || schema.empty()) return 0;
  // The schema becomes part of the statement text instead of a bound value, so it has to pass the
  // name check first.
  if (db_check_table_name(inst, schema.c_str()) != 0) return QO_INVALID_NAME;
  *type = db_bracket_identifier(schema) + u"." + *type;
  return 0;
}

}  // namespace

// On success the definitions are appended to *text, each ending in a comma, the last one too, so
// the caller has to deal with the trailing comma. On failure *text is untouched, *count is 0 and
// names is empty, but *large_values may already be true.
int db_table_build_column_list(DB_INSTANCE* inst, const DB_REGINFO* reg, Text* text, bool* large_values,
                               int32_t* count, std::vector<Text>* names) {
  *large_values = false;
  *count = 0;
  if (names) names->clear();
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 160}};
  // The reads in the loop go by position, 1 to 9, so the select list and those calls must change
  // together. The ordinal order gives the new table the same column order as the source.
  const std::u16string_view sql =
      u"SELECT COLUMN_NAME, DATA_TYPE, IS_NULLABLE, CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, "
      u"NUMERIC_SCALE, COLUMN_DEFAULT, COLLATION_NAME, DOMAIN_NAME FROM INFORMATION_SCHEMA.COLUMNS "
      u"WHERE TABLE_CATALOG = ? AND TABLE_SCHEMA = ? AND TABLE_NAME = ? ORDER BY ORDINAL_POSITION";
  int rc = db_cursor_prepare(st, inst, sql, params, true);
  // A failed run or fetch logs the text too.
  const auto logged = [&](int r) {
    // QO_NO_MORE_ROWS is the normal end of the rows and is not logged.
    if (r != 0 && r != QO_NO_MORE_ROWS) db_cursor_print_failed(inst, sql);
    return r;
  };
  Text database = vyr::core::wstr(reg->database_name);
  // A registration without a database name means the current database.
  if (database.empty()) database = db_current_database_name(inst);
  if (rc == 0) rc = db_cursor_set_text(st, 1, db_unquote_name(database));
  if (rc == 0) rc = db_cursor_set_text(st, 2, db_unquote_name(vyr::core::wstr(reg->owner)));
  if (rc == 0) rc = db_cursor_set_text(st, 3, db_unquote_name(vyr::core::wstr(reg->table_name)));
  if (rc == 0) rc = logged(st.execute());
  Text out;
  int32_t n = 0;
  // Definitions and names gather in locals and reach the caller only after the last row, so a
  // failure half way leaves no partial list behind.
  std::vector<Text> kept;
  // execute() delivers the first row and fetch() each later one; any nonzero code ends the loop,
  // the end of the rows included.
  for (; rc == 0; rc = logged(st.fetch())) {
    Text name, type, nullable, def, collation, domain;
    bool null = false, null_length = false, null_precision = false, null_scale = false, null_default = false;
    int64_t length = 0, precision = 0, scale = 0;
    db_cursor_text(st, 1, &null, &name);
    db_cursor_text(st, 2, &null, &type);
    db_cursor_text(st, 3, &null, &nullable);
    db_cursor_int64(st, 4, &null_length, &length);
    db_cursor_int64(st, 5, &null_precision, &precision);
    db_cursor_int64(st, 6, &null_scale, &scale);
    db_cursor_text(st, 7, &null_default, &def);
    db_cursor_text(st, 8, &null, &collation);
    db_cursor_text(st, 9, &null, &domain);
    // Three sources in turn: DATA_TYPE, then DOMAIN_NAME, then the sys.columns lookup, which runs
    // only if both were empty.
    if (type.empty()) type = domain;
    if (type.empty())
      if ((rc = user_type_name(inst, reg, name, &type)) != 0) break;
    // Type and collation are names of the DBMS's catalogue; anything else is refused.
    if (db_check_table_name(inst, type.c_str()) != 0 || type.empty() ||
        db_check_table_name(inst, collation.c_str()) != 0) {
      rc = QO_INVALID_NAME;
      break;
    }
    // Qualifying comes after the name check, which sees the bare name, and before the size tests
    // below. A qualified name matches none of those tests, so a user type gets no length, which
    // SQL Server would not accept on it.
    if (!system_type(type) && (rc = qualified_user_type(inst, &type)) != 0) break;
    // A nullable nvarchar column Name of length 50 with collation C comes out as "[Name] nvarchar
    // (50)  COLLATE C NULL,".
    out += db_bracket_identifier(name) + u" " + type + u" ";
    char size[48] = {};
    if (one_of(type, {"char", "nchar", "binary"})) {
      // CHARACTER_MAXIMUM_LENGTH counts characters for the character types, so nchar(10) gives 10
      // and not its 20 bytes; the number can go straight back into the definition.
      std::snprintf(size, sizeof size, "(%hd) ", int16_t(length));
    } else if (one_of(type, {"varchar", "nvarchar", "varbinary"})) {
      // The catalogue reports a (max) column with length -1, which can't be written as a number.
      if (length == -1) {
        std::snprintf(size, sizeof size, "(max) ");
        *large_values = true;
      } else {
        std::snprintf(size, sizeof size, "(%hd) ", int16_t(length));
      }
    } else if (one_of(type, {"decimal", "numeric"})) {
      // decimal(10,2) gives "(10,2) ".
      std::snprintf(size, sizeof size, "(%hd,%d) ", int16_t(precision), int(scale));
    } else if (one_of(type, {"float"})) {
      std::snprintf(size, sizeof size, "(%hd) ", int16_t(precision));
    } else if (one_of(type, {"image", "text", "ntext"})) {
      *large_values = true;
    }
    // size stays empty for types without a length or precision, such as int or datetime, so the
    // bare type name stands alone.
    out += vyr::core::widen(size);
    if (!collation.empty()) out += u" COLLATE " + collation + u" ";
    // The row-id column is NOT NULL even where the source table allows nulls; other columns follow
    // IS_NULLABLE.
    const bool is_rowid = db_compare_names(inst, name.c_str(), reg->rowid_column) == 0;
    out += !is_rowid && vyr::common::db_ascii_lower(nullable) == u"yes" ? u"NULL" : u"NOT NULL";
    // COLUMN_DEFAULT is already an SQL expression, for example ((0)), so it is appended without
    // quoting.
    if (!null_default && !def.empty()) out += u" DEFAULT " + def;
    out += u",";
    // The returned names are cut to 32 UTF-16 units while the definition keeps the full name, so
    // the two differ for longer names.
    if (names) kept.push_back(name.substr(0, 32));
    ++n;
  }
  // A query without rows ends here too: the result is 0 with *count 0, and a caller that needs
  // columns must look at the count.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) return rc;
  *text += out;
  *count = n;
  if (names) *names = std::move(kept);
  return 0;
}

}  // namespace vyr::sqlserver
