// Table creation and new columns of the Netezza build: the type clauses, a geometry
// column sized to the room a row leaves, distribution on the key, defaults and keys, and
// the rows of INZA.GEOMETRY_COLUMNS the back-end writes itself. A create that fails
// after its table was made drops that table again.
#include <algorithm>
#include <string>

#include "vyr/backend_api.h"
#include "catalog/nz_names.h"
#include "catalog/nz_sref.h"
#include "connection/nz_instance.h"
#include "tables/nz_table.h"
#include "vyr/backend/layers.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/light/odbc/light_table_ddl.h"
#include "vyr/light/odbc/names.h"

// Turns a table description into DDL and catalogue rows. A create checks the description, makes
// the table, and then sets defaults, adds the keys, clears stale geometry rows and inserts new
// ones for the shape columns. These later steps run in a fixed order on one return code, and a
// failure among them undoes the whole create. Adding a column builds a single ALTER TABLE from the
// same type clauses. Altering a column runs no DDL and returns an error code on each path.
#define NZ_FAMILY "dbtable_io"

namespace vyr::netezza {

namespace {

// The widest row, in bytes, that the sizing reckons with. What the estimate of the other columns
// leaves of it is the room for a geometry column.
constexpr int32_t kRowLimit = 65535;
// The upper bound of a geometry column, which holds even when a narrow table leaves more room.
constexpr int32_t kShapeCeiling = 64000;
// This bit of shape_flags and the next each add one to the coordinate dimension in the catalogue
// row.
constexpr int32_t kGeomZ = 0x10000;
constexpr int32_t kGeomM = 0x80000;

// Kinds a table of this build never holds: left out of the table and the estimate.
bool left_out(int32_t type) {
  // A create passes over such a column without an error and passes over its default too. Adding
  // one of these kinds to an existing table is refused instead.
  return type == DB_CT_BLOB || type == DB_CT_RASTER || type == DB_CT_XML || type == DB_CT_CLOB ||
         type == DB_CT_NCLOB || type == DB_CT_OTHER;
}

// The create asks this before it asks for an ordinary type clause, because S_make_dbms_column_type
// knows no geometry kind and would refuse the column.
bool is_geometry(int32_t type) {
  switch (type) {
    case DB_CT_SHAPE: case 20: case 22: case 24: case 28: case 29: case 30: case DB_CT_SHAPE_BY_KEYWORD:
      return true;
    default:
      return false;
  }
}

std::u16string decimal(int32_t n) {
  // The digits and the sign are plain ASCII, so widening each char gives the right UTF-16 text.
  const std::string text = std::to_string(n);
  return std::u16string(text.begin(), text.end());
}

// A negative b means that there is no second number. NUMERIC with 10 and 2 gives NUMERIC(10,2),
// and VARCHAR with 255 alone gives VARCHAR(255).
std::u16string number_clause(const char16_t* head, int32_t a, int32_t b = -1) {
  std::u16string out = head;
  out += u"(" + decimal(a);
  if (b >= 0) out += u"," + decimal(b);
  return out + u")";
}

}  // namespace

// Estimates the bytes of a row apart from its geometry, which adds only its one byte of the column
// count. An INTEGER, a VARCHAR of 50 and a shape column give 3 + 28 = 31, then 4 and 52 more, so
// 87; that leaves 65448 of the row limit.
int32_t S_table_estimate_row_width(const DB_TABLE_METADATA& m) {
  int32_t width = m.column_count + 28;
  for (int32_t i = 0; i < m.column_count; ++i) {
    const DB_COLUMN_METADATA& c = m.columns[i];
    switch (c.column_type) {
      case DB_CT_SMALLINT: width += 2; break;
      case DB_CT_INTEGER: width += 4; break;
      case DB_CT_FLOAT:
      // The size is a count of digits: up to 9 take 4 bytes, up to 18 take 8, and more take 16.
      case DB_CT_DOUBLE: width += c.size <= 9 ? 4 : c.size <= 18 ? 8 : 16; break;
      // Size 0 stands for the 255 characters that the type clause gives it; two more bytes make
      // 257.
      case DB_CT_STRING: width += c.size == 0 ? 257 : c.size + 2; break;
      case DB_CT_DATE:
      case DB_CT_INT64: width += 8; break;
      // The column is made as CHAR(38), and two more bytes make 40.
      case DB_CT_UUID: width += 40; break;
      // Reckoned at four bytes for each character, so size 0, made as 255 characters, takes 1020.
      case DB_CT_NSTRING: width += c.size == 0 ? 1020 : 4 * c.size; break;
      default: break;
    }
  }
  return width;
}

// The clause starts with a blank so that it can follow the column name directly. For a kind
// without a clause the code is non-zero and out is left untouched. This and the estimate must
// agree on sizes: a changed default length here needs the same change there.
int S_make_dbms_column_type(const DB_COLUMN_METADATA& c, std::u16string* out) {
  switch (c.column_type) {
    case DB_CT_SMALLINT: *out = u" SMALLINT"; return 0;
    case DB_CT_INTEGER: *out = u" INTEGER"; return 0;
    // Decimal digits decide the type: size 8 with 2 digits gives NUMERIC(8,2), and no digits give
    // REAL.
    case DB_CT_FLOAT:
      *out = c.decimal_digits != 0 ? number_clause(u" NUMERIC", c.size, c.decimal_digits) : u" REAL";
      return 0;
    // Size 19 without decimal digits becomes BIGINT, whose largest value has 19 digits. A DOUBLE
    // PRECISION column would round whole numbers of that length.
    case DB_CT_DOUBLE:
      *out = c.decimal_digits != 0 ? number_clause(u" NUMERIC", c.size, c.decimal_digits)
             : c.size == 19        ? u" BIGINT"
                                   : u" DOUBLE PRECISION";
      return 0;
    case DB_CT_STRING: *out = number_clause(u" VARCHAR", c.size == 0 ? 255 : c.size); return 0;
    case DB_CT_DATE: *out = u" TIMESTAMP"; return 0;
    case DB_CT_INT64: *out = u" BIGINT"; return 0;
    // 38 characters hold a UUID in braces: 32 hex digits, 4 hyphens and 2 braces.
    case DB_CT_UUID: *out = u" CHAR(38)"; return 0;
    case DB_CT_NSTRING: *out = number_clause(u" NVARCHAR", c.size == 0 ? 255 : c.size); return 0;
    default: return QO_INVALID_COLUMN_TYPE;
  }
}

int S_table_create_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_TABLE_METADATA& m) {
  // The estimate has to be ready before the loop, because a geometry column may stand ahead of the
  // columns that use up the row.
  const int32_t room = kRowLimit - S_table_estimate_row_width(m);
  const bool toolkit = inst->vyr_st_functions != 0;
  std::u16string sql = u"CREATE TABLE " + vyr::core::wstr(table) + u" (";
  bool first = true;
  for (int32_t i = 0; i < m.column_count; ++i) {
    const DB_COLUMN_METADATA& c = m.columns[i];
    if (left_out(c.column_type)) continue;
    std::u16string clause;
    if (is_geometry(c.column_type)) {
      // Without the package the catalogue listing finds a spatial column by the name SHAPE alone,
      // so a geometry column of another name is refused before any SQL runs.
      if (!toolkit && MUB_wstrcasecmp(c.name, u"SHAPE") != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                         "S_table_create_with_metadata::Invalid spatial column name (%U)\n", c.name);
        return QO_NAME_TOO_LONG;
      }
      // A column counts as points only when bit 0x2 is set and 0x40000 is not.
      const bool points_only = (c.shape_flags & 2) && !(c.shape_flags & 0x40000);
      const int32_t floor = toolkit ? 140 : 80;
      // A column for points takes the floor whatever the room. For others an estimate of 87 leaves
      // 65448, cut to 64000, while an estimate of 65500 leaves 35, raised to 140 with the package
      // and to 80 without it.
      const int32_t size = points_only ? floor : std::clamp(room, floor, kShapeCeiling);
      clause = number_clause(toolkit ? u" ST_GEOMETRY" : u" VARCHAR", size);
    } else if (S_make_dbms_column_type(c, &clause) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "S_table_create_with_metadata::Invalid column type (%d)\n",
                       c.column_type);
      return QO_INVALID_COLUMN_TYPE;
    }
    // The flag and not the index decides on the comma: if column 0 is left out, testing the index
    // would put a comma before the first column written.
    if (!first) sql += u", ";
    first = false;
    sql += c.name + clause;
    if (c.nullable == 0) sql += u" NOT NULL";
  }
  sql += u" ) ";
  // Rows are spread over the data slices by the key.
  for (int32_t k = 0; k < m.pk_column_count; ++k)
    sql += (k == 0 ? u" DISTRIBUTE ON ( " : u" , ") + vyr::core::wstr(m.pk_columns[k]);
  // The bracket is closed only if the loop opened it. A key of REGION and ID gives DISTRIBUTE ON (
  // REGION , ID ), and a table without a key gets no such clause.
  if (m.pk_column_count > 0) sql += u" ) ";
  return db_run_ddl(inst, sql);
}

// A default the DBMS refuses fails the create: the table asked for has it.
int S_table_set_default_values(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_TABLE_METADATA& m) {
  for (int32_t i = 0; i < m.column_count; ++i) {
    const DB_COLUMN_METADATA& c = m.columns[i];
    // Columns of the left-out kinds are not in the table, so an ALTER COLUMN on them would fail
    // the create.
    if (!c.default_text || left_out(c.column_type)) continue;
    // The default goes into the statement as text, so it must be one expression; anything after it
    // would become part of the ALTER TABLE.
    if (!light_sql_is_one_expression(c.default_text)) return QO_INVALID_PARAM_VALUE;
    const std::u16string sql = u" ALTER TABLE " + vyr::core::wstr(table) + u" ALTER COLUMN " + c.name +
                               u" SET DEFAULT " + c.default_text + u" ";
    if (int rc = db_run_ddl(inst, sql)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "error setting default value for table %U, column %U.\n",
                       table, c.name);
      // Defaults set before this one stay in place; the create that called drops the whole table.
      return rc;
    }
  }
  return 0;
}

int S_table_add_primary_key(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_TABLE_METADATA& m) {
  // A table without a key is valid, so this is a success and no DDL is run.
  if (m.pk_column_count <= 0) return 0;
  std::u16string sql = u" ALTER TABLE " + vyr::core::wstr(table);
  // A key the DBMS named for itself is added without a name.
  const bool named = m.pk_constraint[0] && std::u16string(m.pk_constraint).rfind(u"(Unnamed Index)", 0) != 0;
  // A constraint called ROADS_PK gives ADD CONSTRAINT ROADS_PK PRIMARY KEY. An empty name, or one
  // that begins with (Unnamed Index), gives plain ADD PRIMARY KEY and leaves the naming to the
  // DBMS.
  sql += named ? u" ADD CONSTRAINT " + vyr::core::wstr(m.pk_constraint) + u" PRIMARY KEY "
                            : std::u16string(u" ADD PRIMARY KEY ");
  for (int32_t k = 0; k < m.pk_column_count; ++k) sql += (k == 0 ? u" ( " : u" , ") + vyr::core::wstr(m.pk_columns[k]);
  sql += u" )";
  return db_run_ddl(inst, sql);
}

int S_table_insert_geocol_metadata(DB_INSTANCE* inst, const DB_TABLE_METADATA& m, int32_t column, KxCoordRef* ref) {
  const DB_COLUMN_METADATA& c = m.columns[column];
  int32_t type = 0;
  db_eflags_to_geometry_type(c.shape_flags, &type);
  // Plain x and y count 2, and Z and M add one each: flags of 0x90000 hold both bits and give 4.
  int32_t dimension = 2 + ((c.shape_flags & kGeomZ) ? 1 : 0) + ((c.shape_flags & kGeomM) ? 1 : 0);
  int32_t srid = -1;
  // The reference is required. A create with a shape column but no layer, or with a layer that has
  // no coordinate reference, fails here and its table is dropped.
  int rc = ref ? DB_connection_get_valid_srid(inst, 0, ref, &srid) : QO_INVALID_POINTER;
  // A reference system without a number yet is not a failure: it is entered first, and the
  // geometry row then uses the srid that comes back.
  if (rc == QO_SRID_UNKNOWN)
    rc = inst->vyr_st_functions ? S_table_insert_spatial_reference_new(inst, ref, &srid)
                                : S_table_insert_spatial_reference_old(inst, ref, &srid);
  if (rc != 0) return rc;
  VYRWCHAR database[NZ_DATABASE_LEN + 1] = {}, owner[NZ_OWNER_LEN + 1] = {}, table[NZ_TABLE_LEN + 1] = {},
           name[260] = {};
  const std::u16string full = vyr::core::wstr(m.owner) + u"." + vyr::core::wstr(m.table_name) + u"." + c.name;
  // The joined name is split again, so the row holds owner, table and column as the parser gives
  // them. Null is passed for the database, which is taken from the connection below.
  if (int prc = db_parse_column_name(inst, full.c_str(), inst->current_user, nullptr, owner, table, name)) return prc;
  vyr::core::wcopy(database, NZ_DATABASE_LEN, inst->database_name);
  // The names go with a length the driver chooses.
  const vyr::common::CursorParam markers[] = {{DB_CT_NSTRING, 0}, {DB_CT_NSTRING, 0}, {DB_CT_NSTRING, 0},
                                              {DB_CT_NSTRING, 0}, {DB_CT_INTEGER, 0}, {DB_CT_INTEGER, 0},
                                              {DB_CT_INTEGER, 0}};
  vyr::odbc::CliCursor cursor;
  rc = cursor.prepareWithParams(inst, nullptr,
                                u" INSERT INTO INZA.GEOMETRY_COLUMNS  (    f_table_catalog,    f_table_schema,    "
                                u"f_table_name,    f_geometry_column,    geometry_type,    coord_dimension,    srid  )  "
                                u"VALUES (?, ?, ?, ?, ?, ?, ?) ",
                                markers);
  int n = 1;
  // The two loops follow the column list of the INSERT: n runs from 1 to 4 for the texts and from
  // 5 to 7 for the numbers. A change to that list needs the same change here and in the markers.
  for (VYRWCHAR* text : {database, owner, table, name})
    if (rc == 0) rc = cursor.setWString(n++, 0, text);
  for (int32_t number : {type, dimension, srid})
    if (rc == 0) rc = cursor.setInt(n++, 0, number);
  if (rc == 0) rc = cursor.execute();
  // An insert that reports success but touches no row counts as a failure, since the shape column
  // would be left without its catalogue row. The call after it gives the instance a diagnostic for
  // that case.
  if (rc == 0 && cursor.touchedNoRow()) rc = QO_NO_MORE_ROWS;
  if (rc == QO_NO_MORE_ROWS) light_no_row_xerr(inst);
  return rc;
}

}  // namespace vyr::netezza

using namespace vyr::netezza;

extern "C" {

int DB_dbms_table_create_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* /*user*/, const DB_TABLE_METADATA* metadata,
                                       QO_LAYER* layer) {
  if (!inst || !metadata) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  // The copy is shallow. The owner can be filled in without changing the caller's record, but the
  // columns and the key arrays are still the caller's.
  DB_TABLE_METADATA m = *metadata;
  if (m.column_count > 0 && !m.columns) return NZ_EXIT(inst, QO_INVALID_POINTER);
  // One owner for the table and its catalogue rows: the record's, or the current user.
  if (!m.owner[0]) vyr::core::wcopy(m.owner, DB_METADATA_NAME_LEN, inst->current_user);
  if (int rc = light_check_sql_names({m.owner, m.table_name})) return NZ_EXIT(inst, rc);
  // Both checks come before the first DDL, so a description refused here leaves the database as it
  // was.
  if (int rc = light_check_table_description(m)) return NZ_EXIT(inst, rc);
  const std::u16string table = vyr::core::wstr(m.owner) + u"." + vyr::core::wstr(m.table_name);
  // A failure here returns at once and skips the clean-up below. This call has made no table then,
  // and a DROP could remove an existing table of the same name.
  if (int rc = S_table_create_with_metadata(inst, table.c_str(), m)) return NZ_EXIT(inst, rc);
  int rc = S_table_set_default_values(inst, table.c_str(), m);
  if (rc == 0) rc = S_table_add_primary_key(inst, table.c_str(), m);
  if (rc == 0) rc = light_table_add_unique_constraints(inst, table.c_str(), m);
  // Rows left by an earlier table of this name would otherwise stand beside the new ones.
  if (rc == 0) rc = S_table_delete_geocol_metadata(inst, table.c_str());
  KxCoordRef* ref = layer ? layer->coordref : nullptr;
  for (int32_t i = 0; rc == 0 && i < m.column_count; ++i)
    if (m.columns[i].column_type == DB_CT_SHAPE) rc = S_table_insert_geocol_metadata(inst, m, i, ref);
  if (rc != 0) {
    // The table this call made goes again, with the rows it got; the failing step's
    // diagnostic stays the one reported.
    DB_XERR kept = inst->common.xerr;
    // The results of both clean-up calls are ignored, because rc already holds the code of the
    // step that failed.
    S_table_delete_geocol_metadata(inst, table.c_str());
    db_run_ddl(inst, u"DROP TABLE " + table);
    inst->common.xerr = kept;
  }
  return NZ_EXIT(inst, rc);
}

int DB_table_add_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_METADATA* column) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  if (!table || !column) return NZ_EXIT(inst, QO_INVALID_POINTER);
  const DB_COLUMN_METADATA& c = *column;
  if (c.column_type == DB_CT_BLOB || c.column_type == DB_CT_CLOB || c.column_type == DB_CT_NCLOB) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "DB_table_add_column_with_metadata::Invalid column type (%d)\n",
                     c.column_type);
    return NZ_EXIT(inst, QO_OPERATION_NOT_AVAILABLE);
  }
  // An autoincrement column is refused and not quietly added as an ordinary one.
  if (c.serial) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                     "DB_table_add_column_with_metadata::Cannot add autoincrement column.\n");
    return NZ_EXIT(inst, QO_OPERATION_NOT_AVAILABLE);
  }
  std::u16string clause;
  // The geometry kinds have no clause here, so a spatial column cannot be added through this call
  // either.
  if (S_make_dbms_column_type(c, &clause) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "DB_table_add_column_with_metadata::Invalid column type (%d)\n",
                     c.column_type);
    return NZ_EXIT(inst, QO_INVALID_COLUMN_TYPE);
  }
  if (int rc = light_check_sql_names({table, c.name})) return NZ_EXIT(inst, rc);
  // An empty default text counts as no default, both in this test and when the clause is built.
  if (c.default_text && c.default_text[0] && !light_sql_is_one_expression(c.default_text))
    return NZ_EXIT(inst, QO_INVALID_PARAM_VALUE);
  std::u16string sql = u" ALTER TABLE " + vyr::core::wstr(table) + u" ADD COLUMN " + c.name + u" " + clause + u" ";
  if (c.nullable == 0) sql += u" NOT NULL ";
  if (c.unique) sql += u" UNIQUE ";
  // A given default wins. Without one, a NOT NULL column needs a filler, as the table may already
  // hold rows: an INTEGER ends in NOT NULL DEFAULT 0. A nullable column gets no DEFAULT clause.
  if (c.default_text && c.default_text[0]) {
    sql += u" DEFAULT " + vyr::core::wstr(c.default_text);
  } else if (c.nullable == 0) {
    // The value the existing rows take.
    switch (c.column_type) {
      case DB_CT_STRING: case DB_CT_NSTRING: sql += u" DEFAULT  '' "; break;
      case DB_CT_DATE: sql += u" DEFAULT  CURRENT_TIMESTAMP "; break;
      case DB_CT_UUID: sql += u" DEFAULT  '{00000000-0000-0000-0000-000000000000}' "; break;
      // Only the number types get this far; the other kinds have a case above or were refused
      // earlier.
      default: sql += u" DEFAULT  0 "; break;
    }
  }
  return NZ_EXIT(inst, db_run_ddl(inst, sql));
}

int DB_table_alter_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_METADATA* old_column,
                                        const DB_COLUMN_METADATA* new_column) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  if (!table || !old_column || !new_column) return NZ_EXIT(inst, QO_INVALID_POINTER);
  // Taking autoincrement away from a column has its own code; every other change, even one that
  // alters nothing, is reported as unsupported.
  if (old_column->serial && !new_column->serial) return NZ_EXIT(inst, QO_OPERATION_NOT_AVAILABLE);
  return NZ_EXIT(inst, QO_UNSUPPORTED);
}

}  // extern "C"

#undef NZ_FAMILY  // the trace family of this file only
