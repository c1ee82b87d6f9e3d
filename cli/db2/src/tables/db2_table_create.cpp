// CREATE TABLE, ADD COLUMN and TRUNCATE of a client's table on DB2. Names that reach the
// DDL are the client's checked as identifiers (a column name delimited when it must be),
// the DBMS's own type names come from the driver's type information.
#include "tables/db2_table_create.h"

#include <sql.h>
#include <sqlext.h>

#include <new>
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "catalog/db2_row_organisation.h"
#include "catalog/db2_table_catalogue.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "statement/db2_describe.h"
#include "tables/db2_table_names.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// The longest string that string_type() still writes as a VARCHAR; one character more makes it a
// CLOB.
constexpr int32_t kLongVarchar = 32672;
constexpr int32_t kLobMax = 2147483647;
// Not a length that gets written: this size with scale 0 is the mark by which
// db_create_column_type() recognises an XML column.
constexpr int32_t kXmlSize = 60000;
constexpr char16_t kGsePrefix[] = u"DB2GSE.";
// DB2's own SQL types the builders name.
constexpr int32_t kSqlBlob = -98, kSqlClob = -99, kSqlXml = -370;
// DBTUNE parameters of a created table.
constexpr int32_t kParamBStorage = 0, kParamAStorage = 6, kParamDStorage = 11, kParamBlobOption = 20,
                  kParamBlobSize = 21, kParamClobOption = 22, kParamClobSize = 23, kParamGeomInline = 24;

Text num(int64_t n) { return vyr::core::widen(std::to_string(n)); }

// The range reaches one past the names in typed_shape(), so 31 is spatial too and, like
// DB_CT_SHAPE, becomes the general ST_Geometry.
bool is_spatial(int32_t type) { return type == DB_CT_SHAPE || (type >= 20 && type <= 31); }

// The array's order is the numbering of the types from 20 on: type 24 gives index 4, ST_Polygon.
// Reordering it would silently create columns of another shape.
const char16_t* typed_shape(int32_t type) {
  static const char16_t* kNames[] = {u"ST_Point",        u"ST_Curve",        u"ST_LineString",
                                     u"ST_Surface",      u"ST_Polygon",      u"ST_GeometryCollection",
                                     u"ST_MultiSurface", u"ST_MultiCurve",   u"ST_MultiPoint",
                                     u"ST_MultiLineString", u"ST_MultiPolygon"};
  return type >= 20 && type <= 30 ? kNames[type - 20] : u"ST_Geometry";
}

// The numeric types both builders write alike; 1 when the type is none of them.
int numeric_type(const DB_COLUMN_DEF& c, const Db2TypeNames& n, Text* out) {
  // The result 1 is a signal between the builders and not an error code: on 1 they go on to their
  // own switch, on anything else they return it at once.
  const int32_t size = c.size, dec = c.decimal_digits;
  switch (c.type) {
    case DB_CT_SMALLINT:
      if (size > 5 || dec != 0) return QO_NAME_TOO_LONG;
      *out = u" " + n.smallint;
      return 0;
    // Written as a DECIMAL and not as a floating type: size 6 with scale 2 gives (6,2), the same
    // as size 0 with scale 0. Size 6 with scale 0 is refused, because an explicit size needs a
    // positive scale.
    case DB_CT_FLOAT:
      if (size == 0 && dec == 0)
        *out = u" " + n.decimal + u"(6,2)";
      else if (size < 7 && dec > 0)
        *out = u" " + n.decimal + u"(" + num(size) + u"," + num(dec) + u")";
      else
        return QO_NAME_TOO_LONG;
      return 0;
    // Only 0 with scale 0 gives the DBMS's double; a size from 7 to 31 becomes a DECIMAL, so 10
    // with scale 3 gives (10,3). Sizes 1 to 6 are refused here, being left to DB_CT_FLOAT.
    case DB_CT_DOUBLE:
      if (size == 0 && dec == 0)
        *out = u" " + n.dbl;
      else if (size >= 7 && size <= 31 && dec >= 0)
        *out = u" " + n.decimal + u"(" + num(size) + u"," + num(dec) + u")";
      else
        return QO_NAME_TOO_LONG;
      return 0;
    case DB_CT_UUID:
      *out = u" " + n.fixed_char + u"(38)";
      return 0;
    default:
      return 1;
  }
}

// Size 0 or 10 is the plain integer, 5 to 9 a DECIMAL without scale (7 gives (7,0)). Sizes 1 to 4
// and those above 10 are refused, as is a scale other than 0.
int integer_type(const DB_COLUMN_DEF& c, const Db2TypeNames& n, Text* out) {
  if (c.decimal_digits != 0) return QO_NAME_TOO_LONG;
  if (c.size == 0 || c.size == 10)
    *out = u" " + n.integer;
  else if (c.size >= 5 && c.size <= 9)
    *out = u" " + n.decimal + u"(" + num(c.size) + u",0)";
  else
    return QO_NAME_TOO_LONG;
  return 0;
}

// Size 32672 gives VARCHAR(32672), 32673 gives CLOB(32673) followed by the option text. The scale
// matters only at size 0, where it must be 0 to get the default of 255.
int string_type(const DB_COLUMN_DEF& c, const Db2TypeNames& n, const Text& clob_option, Text* out) {
  if (c.size == 0 && c.decimal_digits == 0)
    *out = u" " + n.varchar + u"(255)";
  else if (c.size >= 1 && c.size <= kLongVarchar)
    *out = u" " + n.varchar + u"(" + num(c.size) + u")";
  else if (c.size > kLongVarchar)
    *out = u" " + n.clob + u"(" + num(c.size) + u")" + clob_option;
  else
    return QO_NAME_TOO_LONG;
  return 0;
}

// Size 0 and the maximum 2147483647 both mean that the client named no size, so the default is
// written: a BLOB of size 0 becomes BLOB(1M) unless the keyword sets another size. Any size
// between them is written as a number.
int lob_type(const DB_COLUMN_DEF& c, const Text& name, const Text& default_size, const Text& option, Text* out) {
  if ((c.size == 0 && c.decimal_digits == 0) || c.size == kLobMax)
    *out = u" " + name + u"(" + default_size + u") " + option;
  else if (c.size >= 1 && c.size < kLobMax)
    *out = u" " + name + u"(" + num(c.size) + u") " + option;
  else
    return QO_NAME_TOO_LONG;
  return 0;
}

Text with_blank(const VYRWCHAR* text) {
  const Text t = vyr::core::wstr(text);
  return t.empty() ? t : t + u" ";
}

Text param_text(const DB_DBTUNE_KEYWORD* k, int32_t id) { return vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, id)); }

// The failure of the create as its code: the table exists (no extended error), or the
// record as the extended error naming the table.
int create_failure(DB_INSTANCE* inst, vyr::odbc::CliCursor& st, SQLRETURN r, const Text& table) {
  // The record is read from the statement, so the caller must not close it before this call.
  DB_CLI_ERROR record{};
  db_cli_get_diag_record(&record, inst, st.statement(), r);
  // Either sign is enough, the SQLSTATE or the native code. This return comes before the logging
  // and before the extended error is set, so an existing table leaves neither behind.
  if (vyr::core::narrow(record.sqlstate) == "42710" || record.native == -601) return QO_OBJECT_EXISTS;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_table_create_with_defaults() Execute Error (%d)\n", int(r));
  db_cli_set_instance_xerr(inst, record);
  // The extended error has to be set first: its message is read back here and extended by the
  // table name in parentheses.
  const Text message = vyr::core::wstr(inst->common.xerr.message) + u" (" + table + u")";
  vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, message);
  return QO_DB_IO_ERROR;
}

}  // namespace

// Stops at the first failed lookup, leaving the names after it empty. The DECIMAL lookup fills
// only `check`: its name is dropped but its failure still counts, and the name the builders use
// comes from SQL_NUMERIC.
int db_table_type_names(DB_INSTANCE* inst, bool with_xml, Db2TypeNames* out) {
  Text check;
  struct Lookup {
    int32_t sql_type;
    Text* name;
  } lookups[] = {{SQL_INTEGER, &out->integer}, {SQL_SMALLINT, &out->smallint}, {SQL_BIGINT, &out->bigint},
                 {SQL_CHAR, &out->fixed_char}, {SQL_VARCHAR, &out->varchar},   {SQL_DOUBLE, &out->dbl},
                 {SQL_DECIMAL, &check},        {SQL_NUMERIC, &out->decimal},   {kSqlClob, &out->clob},
                 {kSqlBlob, &out->blob},       {kSqlXml, &out->xml}};
  for (const Lookup& l : lookups) {
    // This may be a break only because XML is the last entry; one added after it would be skipped
    // for ADD COLUMN.
    if (l.sql_type == kSqlXml && !with_xml) break;
    if (int rc = db_get_data_type(inst, l.sql_type, l.name)) return rc;
  }
  return 0;
}

// On failure `out` stays empty, as it is cleared first and written only by the accepted cases.
// Each text begins with a blank, so it can follow the column name directly.
int db_create_column_type(const DB_COLUMN_DEF& c, int16_t buffer_type, const Db2TypeNames& n, const Db2LobOptions& lobs,
                          Text* out) {
  out->clear();
  if (int rc = numeric_type(c, n, out); rc != 1) return rc;
  switch (c.type) {
    case DB_CT_INTEGER:
    case DB_CT_RASTER:
    case DB_CT_XML:
      // The XML mark is accepted on all three types and must be tested first: integer_type() would
      // refuse 60000 as too large. Without the mark, all three become integer columns.
      if (c.decimal_digits == 0 && c.size == kXmlSize) {
        *out = u" " + n.xml;
        return 0;
      }
      return integer_type(c, n, out);
    case DB_CT_STRING:
    case DB_CT_NSTRING:
      return string_type(c, n, lobs.clob_option, out);
    case DB_CT_BLOB:
      return lob_type(c, n.blob, lobs.blob_size, lobs.blob_option, out);
    case DB_CT_CLOB:
    case DB_CT_NCLOB:
      return lob_type(c, n.clob, lobs.clob_size, lobs.clob_option, out);
    // The buffer type separates the three. Without a described source it is 0, and the column
    // becomes a TIMESTAMP.
    case DB_CT_DATE:
      *out = buffer_type == SQL_C_DATE ? u" DATE" : buffer_type == SQL_C_TIME ? u" TIME" : u" TIMESTAMP";
      return 0;
    case DB_CT_INT64:
      if (c.decimal_digits != 0) return QO_NAME_TOO_LONG;
      // Size 20 counts as the native width here, like 0. From 10 to 19 the size is kept in a
      // DECIMAL, 15 giving (15,0); below 10 is refused.
      if (c.size == 0 || c.size == 20)
        *out = u" " + n.bigint;
      else if (c.size >= 10 && c.size <= 19)
        *out = u" " + n.decimal + u"(" + num(c.size) + u",0)";
      else
        return QO_NAME_TOO_LONG;
      return 0;
    default:
      // The spatial types are a range and not cases of the switch, so they are sorted out here.
      // The schema is written out because the types belong to DB2GSE and not to the user.
      if (!is_spatial(c.type)) return QO_INVALID_COLUMN_TYPE;
      *out = Text(u" ") + kGsePrefix + typed_shape(c.type);
      return 0;
  }
}

int db_add_column_type(const DB_COLUMN_DEF& c, const Db2TypeNames& n, Text* out) {
  out->clear();
  if (int rc = numeric_type(c, n, out); rc != 1) return rc;
  switch (c.type) {
    case DB_CT_INTEGER:
      // The XML mark has no meaning in this builder: an integer of size 60000 is refused with
      // QO_NAME_TOO_LONG.
      return integer_type(c, n, out);
    case DB_CT_STRING:
    case DB_CT_NSTRING:
      // No keyword reaches ADD COLUMN, so a string above 32672 becomes a CLOB without options.
      return string_type(c, n, u"", out);
    case DB_CT_BLOB:
    case DB_CT_CLOB:
    case DB_CT_NCLOB: {
      const bool blob = c.type == DB_CT_BLOB;
      const Text& name = blob ? n.blob : n.clob;
      // The default sizes are fixed here, and unlike in lob_type() the size 2147483647 is written
      // as a number instead of being replaced by the default.
      if (c.size == 0 && c.decimal_digits == 0)
        *out = u" " + name + (blob ? u"(1M) " : u"(32K) ");
      else if (c.size >= 1)
        *out = u" " + name + u"(" + num(c.size) + u") ";
      else
        return QO_NAME_TOO_LONG;
      return 0;
    }
    case DB_CT_DATE:
      *out = u" TIMESTAMP";
      return 0;
    case DB_CT_INT64:
      if (c.decimal_digits != 0) return QO_NAME_TOO_LONG;
      // Size 20, which a create takes as BIGINT, is refused here.
      if (c.size == 0)
        *out = u" " + n.bigint;
      else if (c.size >= 10 && c.size <= 19)
        *out = u" " + n.decimal + u"(" + num(c.size) + u",0)";
      else
        return QO_NAME_TOO_LONG;
      return 0;
    default:
      return QO_INVALID_COLUMN_TYPE;
  }
}

int db_table_create_with_defaults(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count,
                                  const DB_COLUMN_DEF* columns, const VYRWCHAR* keyword, int32_t kind,
                                  const std::vector<Text>* default_names, const std::vector<Text>* default_texts,
                                  const int16_t* buffer_types, std::vector<Text>* type_texts) {
  // Cleared first, so that a return before any SQL runs does not leave the code of an earlier
  // call.
  inst->common.xerr.code = 0;
  // The table is made in the user's schema, and DB2 makes an unqualified one in the
  // current schema.
  if (inst->current_schema[0] && MUB_wstrcasecmp(inst->current_schema, inst->current_user) != 0)
    return QO_NOT_CURRENT_SCHEMA;
  const Text name = vyr::core::wstr(table);
  // The name goes into the CREATE and ALTER text unchanged, so this check must stay ahead of both.
  if (!db_table_name_as_given(name)) return QO_INVALID_NAME;
  Db2TypeNames names;
  if (int rc = db_table_type_names(inst, true, &names)) return rc;

  DB_DBTUNE_KEYWORD* k = nullptr;
  Db2LobOptions lobs;
  if (keyword && keyword[0]) {
    DB_REGINFO reg{};
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    // A failed lookup does not stop the create: the table then counts as having no flags, and the
    // keyword is searched with 0, or with the history bit alone for a history table.
    if (h.registration_by_name_hook && h.registration_by_name_hook(h.server_context, table, &reg) != 0) reg = {};
    int64_t flags = reg.object_flags;
    if (kind == kTableHistory) flags |= DB_REG_HISTORY;
    if (int rc = vyr::common::db_dbtune_get_keyword(inst, flags, keyword, &k)) return rc;
    if (!k) return QO_DBTUNE_KEYWORD_NOTFOUND;
    lobs.blob_option = with_blank(vyr::common::db_dbtune_param_get_string(k, kParamBlobOption));
    lobs.clob_option = with_blank(vyr::common::db_dbtune_param_get_string(k, kParamClobOption));
    // An empty size in the keyword leaves the default of 1M or 32K in place, since a LOB type
    // written with empty parentheses would not parse.
    if (Text s = param_text(k, kParamBlobSize); !s.empty()) lobs.blob_size = s;
    if (Text s = param_text(k, kParamClobSize); !s.empty()) lobs.clob_size = s;
  }

  Text sql = u"CREATE TABLE " + name + u" (";
  int spatial = 0;
  Text spatial_column;
  // Sized before the loop so that entry i belongs to column i; if a column is refused, its entry
  // and those after it stay empty.
  if (type_texts) type_texts->assign(size_t(count > 0 ? count : 0), Text());
  for (int32_t i = 0; i < count; ++i) {
    const DB_COLUMN_DEF& c = columns[i];
    const Text column = db_delimited_identifier(vyr::core::wstr(c.name));
    if (column.empty()) return QO_INVALID_NAME;
    Text type;
    int rc = db_create_column_type(c, buffer_types ? buffer_types[i] : 0, names, lobs, &type);
    if (rc == QO_INVALID_COLUMN_TYPE)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_table_create_with_defaults()::Invalid column type (%d)\n",
                       int(c.type));
    if (rc != 0) return rc;
    sql += (i ? u", " : u"") + column + type;
    // A refusal in this loop costs nothing in the database: the statement is still only text, and
    // nothing has been executed.
    if (is_spatial(c.type) && ++spatial > 1) return QO_MULTIPLE_SPATIAL_COLUMNS;
    if (type_texts) (*type_texts)[size_t(i)] = type;
    // Only exactly 1 means nullable; any other value, 0 included, makes the column NOT NULL.
    if (c.nullable != 1) sql += u" NOT NULL";
    if (is_spatial(c.type) && spatial == 1) {
      // Kept in its delimited form, ready to be pasted into the ALTER after the create.
      spatial_column = column;
      if (c.nullable != 1 && inst->has_system_tables) return QO_COLUMN_NOT_NULLABLE;
    }
    // Defaults are matched by name and not by position, so a column list that leaves out or
    // reorders source columns still gets the right ones. The comparison is exact and uses the
    // client's name before delimiting. An empty text means no default.
    if (default_names && default_texts)
      for (size_t d = 0; d < default_names->size() && d < default_texts->size(); ++d) {
        if ((*default_names)[d] != vyr::core::wstr(c.name) || (*default_texts)[d].empty()) continue;
        // A default is one expression of the source table's catalogue: nothing may follow it.
        if (vyr::common::db_sql_fragment_check((*default_texts)[d]) != 0) return QO_INVALID_PARAM_VALUE;
        sql += u" DEFAULT " + (*default_texts)[d];
      }
  }
  sql += u") ";
  if (db_tables_organised_by_row(inst)) sql += u" ORGANIZE BY ROW ";
  if (k) {
    // Only the adds and deletes tables have storage parameters of their own; a history table
    // shares the business table's.
    const int32_t storage = kind == kTableAdds ? kParamAStorage : kind == kTableDeletes ? kParamDStorage : kParamBStorage;
    const Text clause = param_text(k, storage);
    // The clause is pasted behind the column list, so it is tested before anything runs; a refused
    // one leaves no table behind.
    if (vyr::common::db_dbtune_clause_ends_ddl(clause)) return QO_INVALID_PARAM_VALUE;
    sql += clause;
  }

  vyr::odbc::CliCursor st;
  SQLRETURN r = st.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = st.prepareStatementText(sql);
  if (SQL_SUCCEEDED(r)) r = st.executeBound();
  if (!SQL_SUCCEEDED(r)) return create_failure(inst, st, r, name);
  st.close();
  // A second statement is needed because this setting is applied to the column of an existing
  // table. Without a keyword there is no parameter to read, and without a spatial column nothing
  // to apply it to.
  if (k && !spatial_column.empty()) {
    Text inline_storage;
    for (char16_t ch : param_text(k, kParamGeomInline))
      if (ch != u' ' && ch != u'\t') inline_storage += ch;
    if (!inline_storage.empty()) {
      if (vyr::common::db_dbtune_clause_ends_ddl(inline_storage)) return QO_INVALID_PARAM_VALUE;
      const Text alter = u"ALTER TABLE " + name + u" ALTER " + spatial_column + u" SET " + inline_storage;
      if (int rc = db_execute_ddlsql(inst, alter, false, 1)) return rc;
    }
  }
  // The CREATE ran on its own cursor and not through db_execute_ddlsql(), so when no ALTER
  // followed, this is what commits it.
  return db_commit_ddlsql(inst);
}

int db_table_get_column_defaults(DB_INSTANCE* inst, const Text& schema, const Text& table, int32_t count,
                                 std::vector<Text>* names, std::vector<Text>* defaults) {
  // Both lists get `count` entries up front, so they stay parallel and a column without a row or a
  // default has an empty text.
  names->assign(size_t(count > 0 ? count : 0), Text());
  defaults->assign(size_t(count > 0 ? count : 0), Text());
  const vyr::cli::PrimaryCalls& c = db2_primary_calls();
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  vyr::odbc::CliCursor st;
  int rc = c.prepare(st, inst, kColumnDefaultsQuery, params, false);
  if (rc == 0) rc = c.set_text(st, 1, schema);
  if (rc == 0) rc = c.set_text(st, 2, table);
  // The loop below reads columns before its first fetch(), so it relies on execute() standing on
  // the first row, or returning QO_NO_MORE_ROWS when there is none.
  if (rc == 0) rc = st.execute();
  // Rows beyond the count are read and dropped.
  for (int32_t row = 0; rc == 0; ++row, rc = st.fetch()) {
    if (row >= count) continue;
    bool null = false;
    Text value;
    // Leaving by break skips the loop's fetch(), which would otherwise overwrite the error in rc.
    if ((rc = c.text(st, 1, &null, &value)) != 0) break;
    (*names)[size_t(row)] = value;
    if ((rc = c.text(st, 2, &null, &value)) != 0) break;
    // A null default stays an empty text, which db_table_create_with_defaults() skips; so no
    // DEFAULT clause is written for that column.
    if (!null) (*defaults)[size_t(row)] = value;
  }
  // The loop ends only on a code other than 0, and running out of rows is the normal one.
  // Everything else, a failed prepare included, is reported as QO_DB_IO_ERROR with the details in
  // the extended error.
  if (rc == QO_NO_MORE_ROWS) return 0;
  db_instance_set_cursor_xerr(inst, st.lastError());
  return QO_DB_IO_ERROR;
}

int db_table_copy_check_constraints(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target) {
  const Text to = vyr::core::wstr(target);
  // Only the target is pasted into SQL and needs this check; the source's names travel as
  // parameters.
  if (!db_table_name_as_given(to)) return QO_INVALID_NAME;
  TableName parts;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(source), vyr::core::wstr(inst->current_user), false, &parts))
    return rc;
  const vyr::cli::PrimaryCalls& c = db2_primary_calls();
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  vyr::odbc::CliCursor st;
  int rc = c.prepare(st, inst, kCheckCopyQuery, params, false);
  // The catalogue holds names without their delimiters, so a source given as "Roads" in quotes has
  // to be looked up as Roads.
  if (rc == 0) rc = c.set_text(st, 1, db_unquote_identifier(parts.owner));
  if (rc == 0) rc = c.set_text(st, 2, db_unquote_identifier(parts.table));
  if (rc == 0) rc = st.execute();
  // The constraints are read first: each ALTER commits on the same connection.
  std::vector<Text> checks;
  for (; rc == 0; rc = st.fetch()) {
    bool null = false;
    Text text;
    if ((rc = c.text(st, 2, &null, &text)) != 0) break;
    if (!null) checks.push_back(text);
  }
  if (rc != QO_NO_MORE_ROWS) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  st.close();
  // Each ALTER commits by itself, so a failure part way leaves the earlier constraints on the
  // target: if the second of three fails, the first stays and the third is never tried.
  for (const Text& check : checks)
    if (db_execute_ddlsql(inst, u"ALTER TABLE " + to + u" ADD CHECK (" + check + u") ", true, 3) != 0)
      return QO_DB_IO_ERROR;
  return 0;
}

}  // namespace vyr::db2

extern "C" {

int DB_table_create(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count, const DB_COLUMN_DEF* columns,
                    const VYRWCHAR* keyword, int32_t kind) {
  // A null column array passes only when the count is not positive, as the loop over the columns
  // then never reads it.
  if (!inst || !table || (count > 0 && !columns)) return QO_INVALID_POINTER;
  // The texts allocate, and an exception must not leave a function with C linkage, so running out
  // of memory becomes a code here.
  try {
    return vyr::db2::db_table_create_with_defaults(inst, table, count, columns, keyword, kind, nullptr, nullptr,
                                                   nullptr, nullptr);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_add_column(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_DEF* column, const DB_REGINFO*) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  try {
    using Text = std::u16string;
    const Text name = vyr::core::wstr(table);
    if (!vyr::db2::db_table_name_as_given(name)) return QO_INVALID_NAME;
    const Text column_name = vyr::db2::db_delimited_identifier(vyr::core::wstr(column->name));
    if (column_name.empty()) return QO_INVALID_NAME;
    vyr::db2::Db2TypeNames names;
    if (int rc = vyr::db2::db_table_type_names(inst, false, &names)) return rc;
    Text type;
    int rc = vyr::db2::db_add_column_type(*column, names, &type);
    if (rc == QO_INVALID_COLUMN_TYPE)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_add_column()::Invalid column type (%d)\n",
                       int(column->type));
    if (rc != 0) return rc;
    // The type text brings its own leading blank, so two blanks follow the column name, which SQL
    // ignores: a string of size 20 gives ADD COLUMN NAME  VARCHAR(20).
    Text sql = u"ALTER TABLE " + name + u" ADD COLUMN " + column_name + u" " + type;
    // Existing rows take the type's default.
    if (column->nullable != 1) sql += u" NOT NULL WITH DEFAULT";
    rc = vyr::db2::db_execute_ddlsql(inst, sql, false, 3);
    if (rc == 0) return 0;
    // A column that exists already gets its own code and is not logged; other failures are logged
    // and passed on unchanged.
    if (rc == QO_ALREADY_REGISTERED) return QO_COLUMN_EXISTS;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_add_column(%U) Execute DDL Error (%d)\n ", table, rc);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
