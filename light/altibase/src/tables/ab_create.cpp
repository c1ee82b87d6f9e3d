// Tables made from a description with Altibase SQL: the CREATE with its key, defaults,
// unique columns, an autoincrement column (a sequence, a BEFORE INSERT trigger and a
// marker comment) and geometry columns registered with their kind as column comment. A
// create that fails after its CREATE drops what it made and returns the code. Every name
// and default written into a statement passes the name rules first.
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/ab_autoincrement.h"
#include "catalog/ab_names.h"
#include "catalog/ab_sref.h"
#include "stream/ab_geometry.h"
#include "tables/ab_table.h"
#include "vyr/backend_api.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/light/odbc/light_table_ddl.h"

namespace vyr::altibase {

namespace {

// Longest text still made as a character column. S_make_dbms_column_type and is_large_object share
// the limit, so 32000 is VARCHAR(32000) in both views and 32001 is a CLOB in both. Changing it in
// one place only would let a CLOB stand beside an autoincrement column.
constexpr int32_t kInlineMax = 32000;
// Both sides are upper-cased, so a row is found however its names were written. The markers are
// owner, table and column, in that order.
constexpr const char16_t* kDeleteGeocolSql =
    u"DELETE FROM GEOMETRY_COLUMNS WHERE UPPER(f_table_schema) = UPPER(?) AND UPPER(f_table_name) = UPPER(?) AND "
    u"UPPER(f_geometry_column) = UPPER(?)";

// Widens character by character, which is right for ASCII only. It is used for type words and
// numbers, not for names or data.
std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

bool is_shape_type(int32_t t) {
  return t == DB_CT_SHAPE || t == 20 || t == 22 || t == 24 || t == 28 || t == 29 || t == 30 || t == 31;
}

// Judges by the type the column will get in the table, so a string longer than kInlineMax counts
// as well.
bool is_large_object(const DB_COLUMN_METADATA& c) {
  const int32_t t = c.column_type;
  return t == DB_CT_BLOB || t == DB_CT_CLOB || t == DB_CT_NCLOB ||
         ((t == DB_CT_STRING || t == DB_CT_NSTRING) && c.size > kInlineMax);
}

// Types whose default is plain text and gets its quotes here. For the others, UUID included, the
// default is written as an expression, so it must bring its own quotes if it needs them.
bool quoted_default(int32_t type) {
  return type == DB_CT_STRING || type == DB_CT_DATE || type == DB_CT_CLOB || type == DB_CT_NSTRING ||
         type == DB_CT_NCLOB;
}

// Text between single quotes, each quote inside doubled.
std::u16string literal(const VYRWCHAR* text) {
  // O'Neil becomes O''Neil. The enclosing quotes are added by the caller.
  std::u16string out;
  for (const VYRWCHAR* p = text; *p; ++p) {
    out += *p;
    if (*p == u'\'') out += u'\'';
  }
  return out;
}

// Names pass the name rule; a default written as it stands must be one expression.
int check_description(const DB_TABLE_METADATA& m) {
  for (int32_t i = 0; i < m.column_count; ++i) {
    const DB_COLUMN_METADATA& c = m.columns[i];
    if (c.column_type == kLightSkippedColumn) continue;
    if (int rc = light_check_sql_name(c.name)) return rc;
    // True for a default that is not escaped by literal(): 5 on an integer column, or a text on a
    // string column that begins with a double quote. A string default abc is quoted later and
    // needs no check.
    const bool pasted = c.default_text && c.default_text[0] && (!quoted_default(c.column_type) || c.default_text[0] == u'"');
    if (pasted && !light_sql_is_one_expression(c.default_text)) return QO_INVALID_PARAM_VALUE;
  }
  for (int32_t i = 0; i < m.pk_column_count; ++i)
    if (int rc = light_check_sql_name(m.pk_columns[i])) return rc;
  // The rfind from position 0 tests the beginning of the name. A constraint that starts with the
  // placeholder (Unnamed Index) is not held to the name rule; a real name is.
  if (m.pk_column_count > 0 && m.pk_constraint[0] && std::u16string(m.pk_constraint).rfind(u"(Unnamed Index)", 0) != 0)
    if (int rc = light_check_sql_name(m.pk_constraint)) return rc;
  return 0;
}

// The geometry type word of shape flags.
const char* geometry_word(int32_t flags) {
  // The mask keeps bits 2, 4, 8, 16 and 0x40000 and ignores the rest. 0x40010 is 0x40000 with 16
  // and gives MULTIPOLYGON; 4, 8 or both give a line type. A mix such as 2 with 16 matches no case
  // and is plain GEOMETRY. No bits give a blank, which writes an empty-looking comment.
  switch (flags & 0x4001e) {
    case 0: return " ";
    case 2: return "POINT";
    case 4:
    case 8:
    case 12: return "LINESTRING";
    case 16: return "POLYGON";
    case 0x40002: return "MULTIPOINT";
    case 0x40004:
    case 0x40008:
    case 0x4000c: return "MULTILINESTRING";
    case 0x40010: return "MULTIPOLYGON";
    default: return "GEOMETRY";
  }
}

// Names and word go into the text as they are. The names must have passed the name rule, and the
// word must contain no quote, which holds for the fixed words and the blank used here.
int comment_on(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
               const char* word) {
  const std::u16string sql = u"COMMENT ON COLUMN " + std::u16string(owner) + u"." + table + u"." + column + u" IS '" +
                             wide(word) + u"' ";
  return db_execute_ddlsql(inst, sql.c_str(), 0);
}

// The table's name split with the current user as default owner; the text and both
// parts are names.
int split_checked(DB_INSTANCE* inst, const VYRWCHAR* table, VYRWCHAR* owner, VYRWCHAR* name) {
  if (!table || !table[0]) return QO_INVALID_NAME;
  // The name is also written as given.
  if (int rc = light_check_sql_name(table)) return rc;
  // Splitting may add the current user as owner, a part the check of the whole text has not seen,
  // so both parts are checked again.
  if (int rc = db_parse_table_name(inst, table, inst->current_user, nullptr, owner, name)) return rc;
  if (int rc = light_check_sql_name(owner)) return rc;
  return light_check_sql_name(name);
}

}  // namespace

// Writes the type with a leading space, ready to follow the column name. On an error *out is not
// set.
int S_make_dbms_column_type(const DB_COLUMN_METADATA& c, std::u16string* out) {
  const int32_t size = c.size, decimals = c.decimal_digits;
  auto numeric = [&] {
    return decimals ? wide(" NUMERIC(" + std::to_string(size) + "," + std::to_string(decimals) + ")")
                    : wide(" NUMERIC(" + std::to_string(size) + ")");
  };
  switch (c.column_type) {
    case DB_CT_SMALLINT: *out = u" SMALLINT"; return 0;
    case DB_CT_INTEGER: *out = u" INTEGER"; return 0;
    // REAL only when neither size nor decimals are given. A size of 8 with 2 decimals is
    // NUMERIC(8,2), and without decimals NUMERIC(8).
    case DB_CT_FLOAT: *out = size == 0 && decimals == 0 ? u" REAL" : numeric(); return 0;
    // Decimals are tested first, so size 19 with 2 decimals is NUMERIC(19,2), while 19 without
    // decimals is BIGINT. Size 10 gives NUMERIC(10), and size 0 gives DOUBLE.
    case DB_CT_DOUBLE:
      *out = decimals ? numeric() : size == 19 ? u" BIGINT" : size != 0 ? numeric() : u" DOUBLE";
      return 0;
    case DB_CT_STRING:
    case DB_CT_NSTRING: {
      if (size < 0) return QO_NAME_TOO_LONG;
      // Size 0 means not given and becomes 255; 40 gives VARCHAR(40) or NVARCHAR(40); above
      // kInlineMax both kinds turn into CLOB.
      const char* kind = c.column_type == DB_CT_STRING ? "VARCHAR" : "NVARCHAR";
      *out = size == 0           ? wide(std::string(" ") + kind + "(255)")
             : size > kInlineMax ? u" CLOB"
                                 : wide(std::string(" ") + kind + "(" + std::to_string(size) + ")");
      return 0;
    }
    case DB_CT_BLOB: *out = u" BLOB"; return 0;
    case DB_CT_DATE: *out = u" DATE"; return 0;
    case DB_CT_INT64: *out = u" BIGINT"; return 0;
    // Room for the 36 characters of a UUID with hyphens and its two braces, the form
    // DB_table_add_column_with_metadata uses as default.
    case DB_CT_UUID: *out = u" CHAR(38)"; return 0;
    case DB_CT_CLOB:
    case DB_CT_NCLOB: *out = u" CLOB"; return 0;
    default:
      // Any type that is neither listed above nor a shape type is refused. Columns holding points
      // alone take the default geometry size; lines, polygons and mixed kinds get the larger one.
      if (!is_shape_type(c.column_type)) return QO_INVALID_COLUMN_TYPE;
      *out = (c.shape_flags & 0x4001e) == 2 ? u" GEOMETRY" : u" GEOMETRY(100000000)";
      return 0;
  }
}

// The CREATE; the index of the one autoincrement column in *identity (-1 none).
int S_table_create_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_TABLE_METADATA& m,
                                 int32_t* identity) {
  *identity = -1;
  int32_t identities = 0;
  std::u16string sql = u"CREATE TABLE " + std::u16string(table) + u" (";
  bool first = true;
  for (int32_t i = 0; i < m.column_count; ++i) {
    const DB_COLUMN_METADATA& c = m.columns[i];
    // These columns are left out of the CREATE without an error.
    if (c.column_type == DB_CT_RASTER || c.column_type == DB_CT_XML || c.column_type == kLightSkippedColumn) continue;
    // A sequence can fill only an integer column that is NOT NULL and has no default, so anything
    // else is refused here, before a statement has run.
    if (c.serial) {
      if (!db_qualifies_as_autoincrement(c)) return QO_INVALID_COLUMN_TYPE;
      *identity = i;
      ++identities;
    }
    std::u16string clause;
    if (S_make_dbms_column_type(c, &clause) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "S_table_create_with_metadata::Invalid column type (%d)\n",
                       c.column_type);
      return QO_INVALID_COLUMN_TYPE;
    }
    // Driven by a flag and not by the index, because the first columns may have been skipped.
    if (!first) sql += u", ";
    first = false;
    sql += c.name + clause;
    if (c.nullable == 0) sql += u" NOT NULL";
  }
  // Counted over the whole list and checked before the statement runs, so a refusal leaves no
  // table behind.
  if (identities > 1) return QO_MULTIPLE_AUTOINCREMENT;
  // The column list is still open at this point; light_table_create_run completes the statement
  // from m and executes it.
  return light_table_create_run(inst, sql, m, u" , ");
}

// A default the DBMS refuses fails the call: the table asked for has it.
int S_table_set_default_values(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_TABLE_METADATA& m) {
  for (int32_t i = 0; i < m.column_count; ++i) {
    const DB_COLUMN_METADATA& c = m.columns[i];
    if (!c.default_text || !c.default_text[0] || c.column_type == kLightSkippedColumn) continue;
    std::u16string sql = u"ALTER TABLE " + std::u16string(table) + u" ALTER (" + c.name + u" SET DEFAULT ";
    // A string default abc gives SET DEFAULT 'abc'), an integer default 5 gives SET DEFAULT 5). A
    // text that starts with a double quote is written as it stands; check_description has made
    // sure it is one expression.
    sql += quoted_default(c.column_type) && c.default_text[0] != u'"' ? u"'" + literal(c.default_text) + u"')"
                                                                       : std::u16string(c.default_text) + u")";
    if (int rc = db_execute_ddlsql(inst, sql.c_str(), 0)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "error setting default value for table %U, column %U.\n",
                       table, c.name);
      return rc;
    }
  }
  return 0;
}

// A column that is the whole primary key is unique already.
int S_table_add_unique_constraints(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_TABLE_METADATA& m) {
  for (int32_t i = 0; i < m.column_count; ++i) {
    const DB_COLUMN_METADATA& c = m.columns[i];
    if (!c.unique || c.column_type == kLightSkippedColumn) continue;
    if (m.pk_column_count == 1 && MUB_wstrcasecmp(m.pk_columns[0], c.name) == 0) continue;
    const std::u16string sql = u" ALTER TABLE " + std::u16string(table) + u" ADD UNIQUE ( " + c.name + u" ) ";
    // The first refusal ends the loop. Constraints added before it stay until the caller undoes
    // the create.
    if (int rc = db_execute_ddlsql(inst, sql.c_str(), 0)) return rc;
  }
  return 0;
}

// Deletes one row for each shape column of m. The caller chooses the columns through their types:
// DB_table_drop_column marks the others as skipped, so their registrations survive.
int S_table_delete_geocol_metadata(DB_INSTANCE* inst, const DB_TABLE_METADATA& m) {
  vyr::light::db_instance_xerr_clear(inst);
  for (int32_t i = 0; i < m.column_count; ++i) {
    if (!is_shape_type(m.columns[i].column_type)) continue;
    // A row that is not there, or not alone, is no failure: the extended error stays as it was.
    const DB_XERR kept = inst->common.xerr;
    int rc = light_run_with_texts(inst, kDeleteGeocolSql, {{m.owner, 160}, {m.table_name, 160}, {m.columns[i].name, 160}});
    if (rc == QO_NO_MORE_ROWS || rc == QO_UNIQUE_VIOLATION) {
      rc = 0;
      inst->common.xerr = kept;
    }
    if (rc != 0) return rc;
  }
  return 0;
}

int S_table_set_geometry_type_comment(DB_INSTANCE* inst, const DB_TABLE_METADATA& m, const DB_COLUMN_METADATA& c) {
  int32_t present = 0;
  // The present comment is read first, because writing the kind would replace it.
  int rc = S_get_geometry_type_comment(inst, m.owner, m.table_name, c.name, &present);
  // A comment of the column's own (no kind word) stays.
  if (rc == QO_GEOMETRY_TYPE_UNKNOWN) return 0;
  if (rc != 0) return rc;
  return comment_on(inst, m.owner, m.table_name, c.name, geometry_word(c.shape_flags));
}

// A column whose reference has no SRID and cannot be registered stays unregistered.
int S_table_insert_geocol_metadata(DB_INSTANCE* inst, const DB_TABLE_METADATA& m, int32_t column, KxCoordRef* ref) {
  // Ends in one of two ways without an error: the column is registered with a positive SRID, or it
  // is left unregistered. No reference gives the second, an SRID of 5 the first.
  vyr::light::db_instance_xerr_clear(inst);
  int32_t srid = -1;
  int rc = ref ? DB_connection_get_valid_srid(inst, 0, ref, &srid) : QO_SRID_UNKNOWN;
  // A coordinate system that is not known is no reason to fail the create.
  if (rc == QO_COORDSYS_UNKNOWN) return 0;
  if (rc != 0 && rc != QO_SRID_UNKNOWN) return rc;
  // Without a usable SRID the reference is added to the catalogue and its new SRID taken. A lookup
  // that succeeded with exactly 0 is the exception and leaves the column unregistered.
  if (rc == QO_SRID_UNKNOWN || srid <= 0) {
    if (rc != QO_SRID_UNKNOWN && srid == 0) return 0;
    if (!ref || S_table_insert_spatial_reference(inst, ref, &srid) != 0) {
      // The failure is swallowed, so its diagnostic is removed too; otherwise a successful create
      // would leave an error behind.
      vyr::light::db_instance_xerr_clear(inst);
      return 0;
    }
  }
  return S_table_register_geocol(inst, m, column, srid);
}

int S_table_register_geocol(DB_INSTANCE* inst, const DB_TABLE_METADATA& m, int32_t column, int32_t srid) {
  vyr::light::db_instance_xerr_clear(inst);
  const DB_COLUMN_METADATA& c = m.columns[column];
  const vyr::common::CursorParam markers[] = {
      {DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 160}, {DB_CT_INTEGER, 0}};
  vyr::odbc::CliCursor cursor;
  // Names are upper-cased by the DBMS to match the dictionary. The SRID is the one integer marker.
  int rc = cursor.prepareWithParams(inst, nullptr, u"EXECUTE AddGeometryColumns (UPPER(?),UPPER(?),UPPER(?),?)", markers);
  if (rc == 0) rc = cursor.setWString(1, 0, m.owner);
  if (rc == 0) rc = cursor.setWString(2, 0, m.table_name);
  if (rc == 0) rc = cursor.setWString(3, 0, c.name);
  if (rc == 0) rc = cursor.setInt(4, 0, srid);
  if (rc == 0) rc = cursor.execute();
  cursor.close();
  // A procedure returns no rows, so this code is its normal end.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) return rc;
  // Comes after the registration, so a column that could not be registered gets no kind comment.
  return S_table_set_geometry_type_comment(inst, m, c);
}

}  // namespace vyr::altibase

using namespace vyr::altibase;

namespace {

// Removes what a create made after its CREATE; the failing step's diagnostic stays.
int undo_create(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_TABLE_METADATA& m, bool autoincrement, int rc) {
  // Saved first, because the cleanup statements set the extended error themselves. Their results
  // are ignored: the caller needs the code of the step that failed.
  const DB_XERR kept = inst->common.xerr;
  // Goes before DROP TABLE: the sequence is named from the table's id, which can be looked up only
  // while the table exists.
  if (autoincrement) S_table_drop_autoincrement(inst, table);
  S_table_delete_geocol_metadata(inst, m);
  db_execute_ddlsql(inst, (u"DROP TABLE " + std::u16string(table)).c_str(), 0);
  inst->common.xerr = kept;
  return rc;
}

// Reads a table's column properties; -580 when it has an autoincrement column.
int refuse_large_object_beside_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table, bool by_lobs) {
  DB_TABLE_METADATA m{};
  int rc = DB_table_get_dbms_metadata(inst, nullptr, table, 0x4, &m);
  // Works in both directions. With by_lobs, for a new autoincrement column, a large object is the
  // conflict; without it, for a new large object, an autoincrement column is. Mask 0x4 reads just
  // what both tests need.
  for (int32_t i = 0; rc == 0 && i < m.column_count; ++i)
    if (by_lobs ? is_large_object(m.columns[i]) : m.columns[i].serial != 0) rc = QO_AUTOINCREMENT_WITH_LOB;
  // Runs after a failed read as well. The record starts zeroed, so whatever was not allocated is
  // null or counted as 0.
  for (int32_t i = 0; i < m.column_count; ++i) std::free(m.columns[i].default_text);
  std::free(m.columns);
  std::free(m.pk_columns);
  return rc;
}

int S_table_add_autoincrement_column(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_METADATA& c) {
  vyr::light::db_instance_xerr_clear(inst);
  VYRWCHAR owner[LIGHT_NAME_LEN] = {}, name[LIGHT_TABLE_LEN] = {};
  if (int rc = split_checked(inst, table, owner, name)) return rc;
  if (int rc = light_check_sql_name(c.name)) return rc;
  if (!db_qualifies_as_autoincrement(c)) return QO_INVALID_COLUMN_TYPE;
  const std::u16string full = std::u16string(owner) + u"." + name, col(c.name);
  if (int rc = refuse_large_object_beside_autoincrement(inst, full.c_str(), true)) return rc;
  int32_t rows = 0;
  if (int rc = db_fetch_int(inst, (u"SELECT COUNT(*) FROM " + std::u16string(table)).c_str(), &rows)) return rc;
  // The check above lets through INT64 and INTEGER only, so two types are enough.
  const std::u16string type = c.column_type == DB_CT_INT64 ? u" BIGINT" : u" INTEGER";
  if (rows == 0)
    return db_execute_ddlsql(inst, (u"ALTER TABLE " + std::u16string(table) + u" ADD (" + col + type +
                                    u" NOT NULL UNIQUE)")
                                       .c_str(),
                             0);
  // A table with rows gets the column nullable at first, since its rows have no value for it yet.
  // NOT NULL or UNIQUE would be premature before they are numbered.
  if (int rc = db_execute_ddlsql(inst, (u"ALTER TABLE " + std::u16string(table) + u" ADD (" + col + type + u")").c_str(),
                                 0))
    return rc;
  // The sequence must exist before the UPDATE below, which draws its values from it.
  if (int rc = S_table_add_autoincrement(inst, table, c.name, 1)) return rc;
  int32_t id = 0;
  if (int rc = db_table_get_id(inst, owner, name, &id)) return rc;
  VYRWCHAR sequence[32] = {};
  db_make_aincr_sequence_name(id, sequence);
  // The order is needed: number the rows, then forbid NULL, then demand uniqueness. With three
  // rows and a start of 1 they get 1, 2 and 3 in no particular order. The sequence has then moved
  // past them, so later inserts do not collide.
  for (const std::u16string& sql :
       {u"UPDATE " + std::u16string(table) + u" SET " + col + u" = " + owner + u"." + sequence + u".nextval",
        u"ALTER TABLE " + std::u16string(table) + u" MODIFY (" + col + u" NOT NULL)",
        u"ALTER TABLE " + std::u16string(table) + u" ADD UNIQUE (" + col + u")"})
    if (int rc = db_execute_ddlsql(inst, sql.c_str(), 0)) return rc;
  return 0;
}

}  // namespace

extern "C" {

int DB_dbms_table_create_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* /*user*/, const DB_TABLE_METADATA* metadata,
                                       QO_LAYER* layer) {
  if (!inst || !metadata) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  // A shallow copy, so the owner can be filled in without touching the caller's record. The
  // columns and key arrays are shared with it and are not freed here.
  DB_TABLE_METADATA m = *metadata;
  if (m.column_count > 0 && !m.columns) return QO_INVALID_POINTER;
  // One owner for the table and its catalogue rows: the record's, or the current user.
  if (!m.owner[0]) MUB_wstrncpy(m.owner, inst->current_user, DB_METADATA_NAME_LEN - 1);
  if (int rc = light_check_sql_name(m.owner)) return rc;
  if (int rc = light_check_sql_name(m.table_name)) return rc;
  if (int rc = check_description(m)) return rc;
  VYRWCHAR table[LIGHT_OWNER_LEN + DB_METADATA_TABLE_LEN + 2] = {};
  DB_table_make_name(nullptr, m.owner, m.table_name, table);
  int32_t identity = -1;
  // A failure here returns directly, because there is no table to undo yet. Dropping one now could
  // remove a table of the same name that was there before. From the next step on, failures go
  // through undo_create.
  if (int rc = S_table_create_with_metadata(inst, table, m, &identity)) return rc;
  int rc = S_table_set_default_values(inst, table, m);
  if (rc == 0) rc = S_table_add_unique_constraints(inst, table, m);
  bool large_objects = false;
  for (int32_t i = 0; i < m.column_count; ++i)
    if (m.columns[i].column_type != kLightSkippedColumn && is_large_object(m.columns[i])) large_objects = true;
  // Large objects and an autoincrement column do not mix: the column stays plain.
  const bool autoincrement = identity >= 0 && !large_objects;
  if (rc == 0 && autoincrement) rc = S_table_add_autoincrement(inst, table, m.columns[identity].name, 1);
  // Rows left by an earlier table of the same name go before the new columns are registered.
  if (rc == 0) rc = S_table_delete_geocol_metadata(inst, m);
  KxCoordRef* ref = layer ? layer->coordref : nullptr;
  for (int32_t i = 0; rc == 0 && i < m.column_count; ++i)
    if (m.columns[i].column_type == DB_CT_SHAPE) rc = S_table_insert_geocol_metadata(inst, m, i, ref);
  return rc == 0 ? 0 : undo_create(inst, table, m, autoincrement, rc);
}

int DB_table_set_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, int32_t flag) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  VYRWCHAR owner[LIGHT_NAME_LEN] = {}, name[LIGHT_TABLE_LEN] = {};
  if (int rc = split_checked(inst, table, owner, name)) return rc;
  if (int rc = light_check_sql_name(column)) return rc;
  // The blank replaces the marker comment, so the column is no longer described as autoincrement.
  // The code returned is that of the drop.
  if (!flag) {
    const int rc = S_table_drop_autoincrement(inst, table);
    comment_on(inst, owner, name, column, " ");
    return rc;
  }
  DB_TABLE_METADATA m{};
  int rc = DB_table_get_dbms_metadata(inst, nullptr, table, 0x10, &m);
  // A column the table does not have is named as missing before any change.
  const DB_COLUMN_METADATA* c = nullptr;
  for (int32_t i = 0; rc == 0 && i < m.column_count; ++i)
    if (MUB_wstrcasecmp(m.columns[i].name, column) == 0) c = &m.columns[i];
  if (rc == 0 && !c) rc = QO_COLUMN_NOEXIST;
  // A key of one column is unique even when its flag is not set. Of a key with several columns no
  // single one is.
  const bool only_key = c && m.pk_column_count == 1 && MUB_wstrcasecmp(m.pk_columns[0], column) == 0;
  // Decided before the record is freed, because c points into it. When rc is 0 here c is not null,
  // so it can be read.
  if (rc == 0 && (!db_qualifies_as_autoincrement(*c) || !(c->unique || only_key))) rc = QO_INVALID_COLUMN_TYPE;
  for (int32_t i = 0; i < m.column_count; ++i) std::free(m.columns[i].default_text);
  std::free(m.columns);
  std::free(m.pk_columns);
  if (rc != 0) return rc;
  int64_t highest = 0;
  int ind = 0;
  const vyr::common::CursorParam columns[] = {{DB_CT_INT64, 0}};
  {
    // The cursor lives in its own block and is gone before the sequence and trigger are made.
    vyr::odbc::CliCursor cursor;
    rc = cursor.prepare(inst, nullptr, u"SELECT MAX(" + std::u16string(column) + u") FROM " + table);
    if (rc == 0) rc = cursor.readColumnsAs(columns);
    if (rc == 0) rc = cursor.execute();
    if (rc == 0) rc = cursor.getInt64(1, &ind, &highest);
  }
  if (rc == QO_NO_MORE_ROWS) rc = 0, ind = vyr::common::kCursorNull;
  if (rc != 0) return rc;
  // An empty table has a NULL maximum and negative values do not count, so both start at 1. A
  // maximum of 41 starts at 42. The conversion to unsigned comes before the addition, so the
  // largest 64-bit value does not overflow.
  if (ind == vyr::common::kCursorNull || highest < 0) highest = 0;
  return S_table_add_autoincrement(inst, table, column, uint64_t(highest) + 1);
}

int DB_table_add_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_METADATA* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  // Takes its own path because rows already present must be numbered.
  if (column->serial) return S_table_add_autoincrement_column(inst, table, *column);
  DB_TABLE_METADATA m{};
  if (int rc = split_checked(inst, table, m.owner, m.table_name)) return rc;
  m.column_count = 1;
  // A record of one column lets the helpers for whole tables be used. They take it as const, so
  // the caller's column is not changed, and nothing in m is freed.
  m.columns = const_cast<DB_COLUMN_METADATA*>(column);
  if (int rc = check_description(m)) return rc;
  VYRWCHAR full[LIGHT_OWNER_LEN + DB_METADATA_TABLE_LEN + 2] = {};
  DB_table_make_name(nullptr, m.owner, m.table_name, full);
  // The check for the opposite direction is in S_table_add_autoincrement_column, so the order in
  // which the two columns are added does not matter.
  if (is_large_object(*column))
    if (int rc = refuse_large_object_beside_autoincrement(inst, full, false)) return rc;
  const int32_t type = column->column_type;
  std::u16string clause;
  // The type text is built in the last test, so it is filled in only when all the others have
  // passed. Shape types are refused here, the numbers from 20 up by the range.
  if (type == DB_CT_SHAPE || type == DB_CT_RASTER || type == DB_CT_XML || type < 1 || type > 15 ||
      S_make_dbms_column_type(*column, &clause) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "S_table_add_column_with_metadata::Invalid column type (%d)\n",
                     type);
    return QO_INVALID_COLUMN_TYPE;
  }
  std::u16string tail;
  if (column->nullable == 0) tail += u" NOT NULL";
  // A default given by the caller wins. Without one a NOT NULL column needs a value for existing
  // rows: an INTEGER named N becomes ADD (N INTEGER NOT NULL DEFAULT 0). Large objects get none,
  // and a nullable column simply starts as NULL.
  if (column->default_text && column->default_text[0]) {
    tail += u" DEFAULT " + (quoted_default(type) && column->default_text[0] != u'"'
                                ? u"'" + literal(column->default_text) + u"'"
                                : std::u16string(column->default_text));
  } else if (column->nullable == 0) {
    // What the rows already there get.
    if (type == DB_CT_STRING || type == DB_CT_NSTRING)
      tail += u" DEFAULT  '' ";
    else if (type == DB_CT_DATE)
      tail += u" DEFAULT  SYSDATE ";
    else if (type == DB_CT_UUID)
      tail += u" DEFAULT  '{00000000-0000-0000-0000-000000000000}' ";
    else if (type != DB_CT_BLOB && type != DB_CT_CLOB && type != DB_CT_NCLOB)
      tail += u" DEFAULT  0 ";
  }
  const std::u16string sql = u"ALTER TABLE " + std::u16string(full) + u" ADD (" + column->name + clause + tail + u")";
  if (int rc = db_execute_ddlsql(inst, sql.c_str(), 0)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_table_add_column_with_metadata (%U) = %d\n", sql.c_str(), rc);
    return rc;
  }
  // m has no key columns here, so a unique flag leads to a constraint.
  return S_table_add_unique_constraints(inst, full, m);
}

int DB_table_alter_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_METADATA* old_column,
                                        const DB_COLUMN_METADATA* new_column) {
  if (!inst || !table || !old_column || !new_column) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  // Only the identity can be taken away.
  if (!old_column->serial || new_column->serial) return QO_UNSUPPORTED;
  VYRWCHAR owner[LIGHT_NAME_LEN] = {}, name[LIGHT_TABLE_LEN] = {};
  if (int rc = split_checked(inst, table, owner, name)) return rc;
  if (int rc = light_check_sql_name(new_column->name)) return rc;
  // The trigger and sequence go first and the marker comment after them, so a failed drop leaves
  // the column still marked as autoincrement.
  if (int rc = S_table_drop_autoincrement(inst, table)) return rc;
  return comment_on(inst, owner, name, new_column->name, " ");
}

int DB_table_rename_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                           const VYRWCHAR* new_column) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  if (int rc = light_check_sql_names({table, column, new_column})) return rc;
  const std::u16string sql =
      u"ALTER TABLE " + std::u16string(table) + u" RENAME COLUMN " + column + u" TO " + new_column + u" ";
  int rc = db_execute_ddlsql(inst, sql.c_str(), 0);
  // These codes tell the caller something it can act on and pass unchanged. Any other is logged
  // and becomes QO_DB_IO_ERROR, with the DBMS's own code left in the extended error.
  if (rc == 0 || rc == QO_COLUMN_EXISTS || rc == QO_COLUMN_NOEXIST || rc == QO_TABLE_NOEXIST ||
      rc == QO_NO_PERMISSIONS)
    return rc;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_rename_column (%U,%U,%U) Execute DDL Error (%d)\n", table,
                   column, new_column, inst->common.xerr.dbms_code);
  return QO_DB_IO_ERROR;
}

int DB_table_drop_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  if (int rc = light_check_sql_names({table, column})) return rc;
  DB_TABLE_METADATA m{};
  int rc = DB_table_get_dbms_metadata(inst, nullptr, table, 0x4 | 0x8, &m);
  bool autoincrement = false;
  // Marks every other column as skipped, so that S_table_delete_geocol_metadata later removes the
  // registration of the dropped column alone. If no name matches, the ALTER itself reports the
  // missing column.
  for (int32_t i = 0; i < m.column_count; ++i) {
    DB_COLUMN_METADATA& c = m.columns[i];
    if (MUB_wstrcasecmp(c.name, column) != 0) {
      c.column_type = kLightSkippedColumn;
      continue;
    }
    autoincrement = c.serial != 0;
  }
  auto release = [&m] {
    for (int32_t i = 0; i < m.column_count; ++i) std::free(m.columns[i].default_text);
    std::free(m.columns);
    std::free(m.pk_columns);
  };
  if (rc != 0) {
    release();
    return rc;
  }
  // The trigger writes to the column, so it goes before the column does.
  if (autoincrement) S_table_drop_autoincrement(inst, table);
  VYRWCHAR full[LIGHT_OWNER_LEN + DB_METADATA_TABLE_LEN + 2] = {};
  DB_table_make_name(nullptr, m.owner, m.table_name, full);
  rc = db_execute_ddlsql(inst, (u"ALTER TABLE " + std::u16string(full) + u" DROP COLUMN " + column).c_str(), 0);
  // Only after the DBMS has dropped the column; a refused drop keeps its geometry registration. It
  // reads m, so the record is released afterwards.
  if (rc == 0) rc = S_table_delete_geocol_metadata(inst, m);
  release();
  if (rc == 0 || rc == QO_COLUMN_NOEXIST || rc == QO_TABLE_NOEXIST || rc == QO_NO_PERMISSIONS) return rc;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_drop_column (%U,%U) Execute DDL Error (%d)\n", table,
                   column, inst->common.xerr.dbms_code);
  return QO_DB_IO_ERROR;
}

}  // extern "C"
