// CREATE TABLE texts: from client column definitions and a DBTUNE keyword, from the
// described Oracle types of another table's columns, and from a metadata record.
// Every name is checked before it is written; a text that cannot be built runs nothing.
#include "tables/ora_table_create.h"

#include <new>
#include <string>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_dbtune.h"
#include "catalog/ora_names.h"
#include "layers/ora_sdo_layer.h"
#include "layers/ora_sdo_metadata.h"
#include "layers/ora_stgeom_columns.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "stream/ora_type_map.h"
#include "tables/ora_autoincrement.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/layers.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "vyr/shape/shape.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

// Compared without regard to case. A match only marks the column for a LOB clause, and that clause
// is written only when the table also has an SDO_GEOMETRY column, since `sdo_clauses` runs only
// then.
constexpr char16_t kCadColumn[] = u"QO_ANNO_CAD_DATA";
// Has no leading space, unlike the texts the helpers below return, so each use puts one in front.
constexpr char16_t kSdoGeometryType[] = u"MDSYS.SDO_GEOMETRY";

// The instance's ST_Geometry type as a column's type.
int st_type(DB_INSTANCE* inst, Text* out) {
  // Asked of the instance each time, because the type's schema is not fixed. A failed lookup
  // returns before `out` is touched.
  Text owner;
  if (int rc = db_stgeom_sql_owner(inst, &owner)) return rc;
  *out = u" " + owner + u".ST_GEOMETRY";
  return 0;
}
// The leading space lets the text follow a column name directly: `number(10, 0)` gives "
// NUMBER(10,0)".
Text number(int64_t p, int64_t s) {
  return u" NUMBER(" + vyr::common::db_decimal(p) + u"," + vyr::common::db_decimal(s) + u")";
}
Text sized(const char16_t* type, int64_t p) { return Text(u" ") + type + u"(" + vyr::common::db_decimal(p) + u")"; }

// A column name: one part, plain or well quoted.
int column_name_check(std::u16string_view name) {
  // The dot test is what keeps a column to one part: `A.B` ends as QO_INVALID_NAME, while the dot
  // in `"A.B"` lies inside quotes and does not count.
  if (int rc = db_ddl_name_check(name)) return rc;
  return db_last_dot_outside_quotes(name) == std::u16string_view::npos ? 0 : QO_INVALID_NAME;
}

// The numeric, date, UUID and LOB types every creator writes alike: 0 with the text, -56
// for a size or digits the type cannot take, 1 for a type not among them.
int common_type(int32_t type, int32_t p, int32_t s, Text* out) {
  // Size and digits both zero mean the client gave none, and the type gets its default. A zero
  // size with digits is not bare and goes through the range tests.
  const bool bare = p == 0 && s == 0;
  switch (type) {
    case DB_CT_SMALLINT:
      // No size gives NUMBER(4,0), yet a stated size may be up to 5: 5 gives NUMBER(5,0), 6 is
      // refused, and so are any digits.
      if (bare) *out = u" NUMBER(4,0)";
      else if (p > 5 || s != 0 || p < 0) return QO_NAME_TOO_LONG;
      else *out = number(p, 0);
      return 0;
    case DB_CT_INTEGER:
      // Sizes 5 to 10 need zero digits, while 38 is accepted with the digits as given. A size of 4
      // is refused rather than widened.
      if (bare) *out = u" INTEGER";
      else if ((p >= 5 && p <= 10 && s == 0) || p == 38) *out = number(p, s);
      else return QO_NAME_TOO_LONG;
      return 0;
    case DB_CT_INT64:
      if (bare) *out = u" INTEGER";
      else if ((p >= 10 && p <= 19 && s == 0) || p == 38) *out = number(p, s);
      else return QO_NAME_TOO_LONG;
      return 0;
    case DB_CT_FLOAT:
      // Digits are required once a size is given: 6 with 2 gives NUMBER(6,2), 6 with 0 is refused.
      if (bare) *out = u" NUMBER(6,2)";
      else if (p >= 1 && p <= 7 && s > 0) *out = number(p, s);
      else return QO_NAME_TOO_LONG;
      return 0;
    case DB_CT_DOUBLE:
      // The order of the tests decides the form: 12 with 3 gives NUMBER(12,3), 12 with 0 falls to
      // the third test and gives NUMBER(12), and 8 with 0 fits neither and is refused.
      if (bare) *out = u" NUMBER(15,4)";
      else if (p >= 7 && s > 0) *out = number(p, s);
      else if (p >= 10) *out = u" NUMBER(" + vyr::common::db_decimal(p) + u")";
      else return QO_NAME_TOO_LONG;
      return 0;
    case DB_CT_DATE: *out = u" DATE"; return 0;
    case DB_CT_UUID: *out = u" CHAR(38)"; return 0;
    case DB_CT_CLOB: *out = u" CLOB"; return 0;
    case DB_CT_NCLOB: *out = u" NCLOB"; return 0;
    // Positive on purpose, so callers can tell "not mine" from the negative error codes. `out` is
    // left as it was, and the caller's own switch must fill it.
    default: return 1;
  }
}

void log_invalid_type(DB_INSTANCE* inst, const char* caller, int32_t type) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s::Invalid column type (%d)\n", caller, type);
}

}  // namespace

// Three outcomes: 0 for success, a negative code when the statement could not be prepared, and 1
// when it was prepared but failed to execute. On 1 the caller reads Oracle's code from
// `inst->common.xerr`, as `run_create` does.
int db_ddl_run_once(DB_INSTANCE* inst, const std::u16string& sql) {
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc != 0) {
    db_vya_free(&vya);
    // A positive Oracle code is turned into a negative one here, so that 1 can only mean a failed
    // execution.
    return rc > 0 ? QO_DB_IO_ERROR : rc;
  }
  // Oracle commits implicitly around DDL, so work pending in the session's transaction is
  // committed along with it.
  rc = db_vya_execute_stmt(&vya, 1, kExecEndsTransaction);
  db_vya_free(&vya);
  return rc == 0 ? 0 : 1;
}

// A null or empty keyword is not an error: the result is 0 with `*k` null, and every user of `k`
// has to cope with null. On each failure `*k` is null too.
int db_table_load_keyword(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** k) {
  *k = nullptr;
  if (!keyword || !keyword[0]) return 0;
  DB_DBTUNE_KEYWORD* got = nullptr;
  const int rc = vyr::common::db_dbtune_get_keyword(inst, 0, keyword, &got);
  // A lookup that returns 0 is not enough. The record must also pass `db_dbtune_keyword_found`,
  // otherwise the keyword counts as missing.
  if (rc == QO_KEYWORD_NO_ROWS || (rc == 0 && !db_dbtune_keyword_found(got, keyword))) return QO_DBTUNE_KEYWORD_NOTFOUND;
  if (rc != 0) return rc;
  *k = got;
  return 0;
}

// Prefers the keyword's archive variant and falls back to the keyword itself; `name` tells the
// caller which one was loaded. It stays empty when no keyword was given or neither could be
// loaded.
int db_table_load_history_keyword(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** k,
                                  std::u16string* name) {
  *k = nullptr;
  name->clear();
  if (!keyword || !keyword[0]) return 0;
  // For a keyword `ROADS` the first try is `ROADS_ARCHIVE`, and only if that is not found is
  // `ROADS` loaded.
  const std::u16string archive = std::u16string(keyword) + u"_ARCHIVE";
  int rc = db_table_load_keyword(inst, archive.c_str(), k);
  if (rc == 0) {
    *name = archive;
    return 0;
  }
  // Only "not found" leads to the fallback. Any other failure is returned, so a database error is
  // not mistaken for a missing archive keyword.
  if (rc != QO_DBTUNE_KEYWORD_NOTFOUND) return rc;
  if ((rc = db_table_load_keyword(inst, keyword, k)) != 0) return rc;
  *name = keyword;
  return 0;
}

namespace {

int load_keyword(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** k) {
  return db_table_load_keyword(inst, keyword, k);
}

// No keyword and an unset parameter both come back as empty text, so callers can compare or append
// the result without testing for null.
Text param(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  if (!k) return Text();
  const VYRWCHAR* v = vyr::common::db_dbtune_param_get_string(k, id);
  return v ? Text(v) : Text();
}

// Any kind other than the adds and deletes tables gets the base table's storage parameter.
int32_t storage_param(int32_t kind) {
  return kind == DB_TABLE_KIND_ADDS ? kA_STORAGE : kind == DB_TABLE_KIND_DELETES ? kD_STORAGE : kB_STORAGE;
}

// The SDO column's VARRAY clauses and the CAD column's LOB clause, each only with its
// parameter set; `gap` follows each clause.
void sdo_clauses(const DB_DBTUNE_KEYWORD* k, const Text& sdo, const Text& cad, const char16_t* gap, Text* sql) {
  // The parameter texts go into the statement as they are. Each clause begins with a space but
  // ends without one, so `gap` matters when something follows: `table_create` writes these clauses
  // last and passes an empty gap, while `DB_table_create_using_dbmstypes` appends the storage text
  // after them and passes a space.
  const Text elem = param(k, kSDO_ELEM_INFO_VARRAY_STORAGE), ord = param(k, kSDO_ORDINATES_VARRAY_STORAGE),
             lob = param(k, kQO_ANNOCAD_LOB_STORAGE);
  if (!elem.empty()) *sql += u" VARRAY " + sdo + u".SDO_ELEM_INFO " + elem + gap;
  if (!ord.empty()) *sql += u" VARRAY " + sdo + u".SDO_ORDINATES " + ord + gap;
  if (!cad.empty() && !lob.empty()) *sql += u" LOB (" + cad + u") " + lob + gap;
}

// An unquoted name upper-cased, a quoted one as written, inside double quotes.
Text quoted_upper(DB_INSTANCE* inst, const Text& name) {
  // Oracle stores unquoted names in upper case, so `doc` must become `"DOC"` to name the same
  // column once quoted. `"doc"` already has its exact case and must not be changed.
  if (!name.empty() && name.front() == u'"') return name;
  Text up = name;
  db_wstr_toupper(inst, up.data(), int32_t(up.size()));
  return u"\"" + up + u"\"";
}

// Prepares and runs the text once: 0; -62 when the name is in use; -51 with Oracle's
// error as the extended error and the table's name on its message.
int run_create(DB_INSTANCE* inst, const Text& sql, const char* caller, const Text& table, bool log_exists) {
  // Success and failures to prepare return here, the latter without a log line. Only a failed
  // execution goes on to have its Oracle code examined.
  if (int rc = db_ddl_run_once(inst, sql); rc <= 0) return rc;
  const int32_t ora = inst->common.xerr.dbms_code;
  // ORA-00955 says the name is already used by an existing object. It gets its own return code so
  // that callers can tell it from other database errors.
  if (ora == 955) {
    if (log_exists)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error: Table already exists (%d)\nSQL \"%U\"\n", ora,
                       sql.c_str());
    return QO_OBJECT_EXISTS;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s Execute Error (%d)\nSQL \"%U\"\n", caller, ora, sql.c_str());
  db_instance_xerr_append_name(inst, table.c_str());
  return QO_DB_IO_ERROR;
}

// The type of a STRING or NSTRING column, alike in a creation and an added column: 255
// characters when no size is given; with generic strings a STRING column is national
// unless the keyword says otherwise, and a large object past its type's limit.
int text_type(DB_INSTANCE* inst, int32_t client_type, bool national, int32_t p, int32_t s, Text* type) {
  // An NSTRING column always takes this branch, whatever the instance's setting. The size has no
  // upper bound here and is left to Oracle; a negative size, or a zero size with digits, is
  // refused.
  if (client_type == DB_CT_NSTRING || !inst->generic_string_ddl) {
    const char16_t* name = client_type == DB_CT_NSTRING ? u"NVARCHAR2" : u"VARCHAR2";
    if (p == 0 && s == 0) *type = sized(name, 255);
    else if (p < 1) return QO_NAME_TOO_LONG;
    else *type = sized(name, p);
    return 0;
  }
  // Only STRING columns get this far. A size of 3000 becomes NCLOB when national, since it is over
  // 2000, but VARCHAR2(3000) otherwise. A size of 0 means 255, and digits are ignored.
  const int32_t limit = national ? 2000 : 4000;
  if (p < 0) return QO_NAME_TOO_LONG;
  if (p > limit) *type = national ? u" NCLOB" : u" CLOB";
  else *type = sized(national ? u"NVARCHAR2" : u"VARCHAR2", p == 0 ? 255 : p);
  return 0;
}

// The ADD text of a client column: the creation's types, a binary column as the
// keyword's ATTRIBUTE_BINARY says, and a UUID column always nullable (existing rows have
// no value for it).
int add_column_sql(DB_INSTANCE* inst, const Text& table, const DB_COLUMN_DEF& c, const DB_DBTUNE_KEYWORD* k,
                   Text* sql) {
  const Text col = c.name;
  if (int rc = column_name_check(col)) return rc;
  // National unless the keyword explicitly says FALSE: no keyword and an unset parameter both
  // count as national. It matters only to `text_type`, and there only with generic strings on.
  const bool national = !k || !vyr::core::wequal_nocase(param(k, kUNICODE_STRING), u"FALSE");
  const int32_t p = c.size, s = c.decimal_digits;
  Text type;
  int rc = common_type(c.type, p, s, &type);
  if (rc < 0) return rc;
  // 1 means the type is not among the common ones and `type` is still empty, so each case below
  // must set it or return.
  if (rc == 1) {
    switch (c.type) {
      case DB_CT_STRING:
      case DB_CT_NSTRING:
        if (int t = text_type(inst, c.type, national, p, s, &type)) return t;
        break;
      case DB_CT_BLOB: {
        const Text binary = param(k, kATTRIBUTE_BINARY);
        // No keyword gives BLOB. With one, anything other than BLOB, an unset parameter included,
        // gives LONG RAW; `table_create` treats unset the other way and keeps BLOB.
        type = !k ? Text(u" BLOB") : vyr::core::wequal_nocase(binary, u"BLOB") ? u" " + binary : Text(u" LONG RAW");
        break;
      }
      // XML and geometry columns end here as well: this path cannot add them, although
      // `table_create` can create them.
      default:
        log_invalid_type(inst, "DB_table_create()", c.type);
        return QO_INVALID_COLUMN_TYPE;
    }
  }
  // Both UUID texts leave the column nullable, as that is Oracle's default when nothing is said.
  // Other types keep the client's choice, and Oracle refuses a NOT NULL column without a default
  // on a table that has rows.
  const Text nulls = c.type == DB_CT_UUID ? (c.nullable ? u"" : u" NULL") : (c.nullable ? u" NULL" : u" NOT NULL");
  *sql = u"ALTER TABLE " + table + u" ADD (" + col + u" " + type + nulls + u") ";
  return 0;
}

int table_create(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count, const DB_COLUMN_DEF* columns,
                 const VYRWCHAR* keyword, int32_t kind) {
  const Text name = table;
  // Names, keyword and all columns are dealt with before the single statement is run at the end,
  // so an error return up to that point leaves the database unchanged.
  if (int rc = db_ddl_name_check(name)) return rc;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = load_keyword(inst, keyword, &k)) return rc;
  const bool national = !k || !vyr::core::wequal_nocase(param(k, kUNICODE_STRING), u"FALSE");
  // `xml`, `sdo` and `cad` keep the names of such columns, because their storage clauses can be
  // written only after the closing parenthesis.
  Text sql = u"CREATE TABLE " + name + u" (", xml, sdo, cad;
  for (int32_t i = 0; i < count; ++i) {
    const DB_COLUMN_DEF& c = columns[i];
    const Text col = c.name;
    if (int rc = column_name_check(col)) return rc;
    const int32_t p = c.size, s = c.decimal_digits;
    Text type;
    int rc = common_type(c.type, p, s, &type);
    if (rc < 0) return rc;
    if (rc == 1) {
      switch (c.type) {
        case DB_CT_STRING:
        case DB_CT_NSTRING:
          if (int t = text_type(inst, c.type, national, p, s, &type)) return t;
          break;
        case DB_CT_BLOB: {
          type = u" BLOB";
          const Text binary = param(k, kATTRIBUTE_BINARY);
          // The one-word spelling LONGRAW is rewritten as Oracle's two words. BLOB and LONG RAW
          // are used as given, and any other value, or none, leaves the column a BLOB.
          if (vyr::core::wequal_nocase(binary, u"LONGRAW")) type = u" LONG RAW";
          else if (vyr::core::wequal_nocase(binary, u"BLOB") || vyr::core::wequal_nocase(binary, u"LONG RAW"))
            type = u" " + binary;
          if (vyr::core::wequal_nocase(col, kCadColumn)) cad = col;
          break;
        }
        case DB_CT_XML:
          type = u" XMLTYPE";
          xml = col;
          break;
        case kColumnTypeNativeGeometry: {
          const Text storage = param(k, kGEOMETRY_STORAGE);
          // A geometry column has no default storage: without a keyword, or with another
          // GEOMETRY_STORAGE value, the whole creation is refused. Only the SDO choice is
          // remembered in `sdo`, as only it has further clauses here.
          if (k && vyr::core::wequal_nocase(storage, u"ST_GEOMETRY")) {
            if (int rc = st_type(inst, &type)) return rc;
          } else if (k && vyr::core::wequal_nocase(storage, u"SDO_GEOMETRY")) {
            type = Text(u" ") + kSdoGeometryType;
            sdo = col;
          } else {
            MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                             "DB_table_create() - Invalid storage type. GEOMETRY_STORAGE type must be ST_GEOMETRY or "
                             "SDO_GEOMETRY.\n");
            return QO_UNSUPPORTED_STORAGE;
          }
          break;
        }
        default:
          log_invalid_type(inst, "DB_table_create()", c.type);
          return QO_INVALID_COLUMN_TYPE;
      }
    }
    if (i > 0) sql += u", ";
    sql += col + type + (c.nullable ? u" NULL" : u" NOT NULL");
  }
  sql += u") ";
  // Written even without a keyword, unlike the clauses below. The name is quoted here, so it has
  // to be folded to upper case first to match the column just defined.
  if (!xml.empty()) sql += u" XMLTYPE COLUMN " + quoted_upper(inst, xml) + u" STORE AS BINARY XML ";
  if (k) {
    // The storage text comes directly after the ") " above or the XML clause, both of which end in
    // a space; the SDO clauses bring their own leading space.
    sql += param(k, storage_param(kind));
    if (!sdo.empty()) sdo_clauses(k, sdo, cad, u"", &sql);
  }
  return run_create(inst, sql, "DB_table_create()", name, true);
}

}  // namespace

// Turns one metadata column into the type text for both creating a table and adding a column.
// `spatial_column`, `st` and `sdo` are written only for a spatial column, so the caller must pass
// them empty and zero.
int S_metadata_column_ddl_type(DB_INSTANCE* inst, const DB_COLUMN_METADATA* column, const char* caller,
                               std::u16string* type, std::u16string* spatial_column, int32_t* st, int32_t* sdo) {
  const int32_t p = column->size, s = column->decimal_digits;
  // Must come before `common_type`, which would turn size 38 with 10 digits into NUMBER(38,10).
  // This pair stands for a NUMBER without precision.
  if (column->column_type == DB_CT_DOUBLE && p == 38 && s == 10) {
    *type = u" NUMBER";
    return 0;
  }
  int rc = common_type(column->column_type, p, s, type);
  // Both a finished type and a refused size leave here; only 1, a type not among the common ones,
  // goes on to the switch.
  if (rc <= 0) return rc;
  switch (column->column_type) {
    // The size alone decides here, not the instance's generic string setting: 4000 gives
    // VARCHAR2(4000), 4001 gives CLOB, 0 gives 255 characters and a negative size is refused.
    case DB_CT_STRING:
      if (p == 0) *type = u" VARCHAR2(255)";
      else if (p < 1) return QO_NAME_TOO_LONG;
      else if (p <= 4000) *type = sized(u"VARCHAR2", p);
      else *type = u" CLOB";
      return 0;
    // The national limit is half as large: 2000 gives NVARCHAR2(2000) and 2001 gives NCLOB.
    case DB_CT_NSTRING:
      if (p == 0) *type = u" NVARCHAR2(255)";
      else if (p < 1) return QO_NAME_TOO_LONG;
      else if (p <= 2000) *type = sized(u"NVARCHAR2", p);
      else *type = u" NCLOB";
      return 0;
    case DB_CT_BLOB: *type = u" BLOB"; return 0;
    case DB_CT_SHAPE:
      // The metadata's spatial kind picks the Oracle type, not a DBTUNE keyword as in
      // `table_create`. One of `st` and `sdo` is set, never both, and later steps rely on that.
      if (column->spatial_kind == kMetadataKindStGeometry) {
        if (int rc = st_type(inst, type)) return rc;
        *st = 1;
      } else if (column->spatial_kind == kMetadataKindSdo) {
        *type = Text(u" ") + kSdoGeometryType;
        *sdo = 1;
      } else {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "%s::Invalid spatial type (%d)\n", caller,
                         column->spatial_kind);
        return QO_INVALID_COLUMN_TYPE;
      }
      *spatial_column = column->name;
      return 0;
    default:
      log_invalid_type(inst, caller, column->column_type);
      return QO_INVALID_COLUMN_TYPE;
  }
}

// `columns` and `described` run in parallel: entry i of both is the same column, once as the
// client sees it and once as Oracle described it. Both need `count` entries.
int DB_table_create_using_dbmstypes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count,
                                    const DB_COLUMN_DEF* columns, const VYRWCHAR* keyword, int32_t kind,
                                    const DB_VYA_COLUMN* described) {
  if (!inst || !table || (count > 0 && (!columns || !described))) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    const char* caller = "DB_table_create_using_dbmstypes()";
    const Text name = table;
    if (int rc = db_ddl_name_check(name)) return rc;
    Text sql = u"CREATE TABLE " + name + u" (", st, sdo, xml, cad;
    for (int32_t i = 0; i < count; ++i) {
      const DB_COLUMN_DEF& c = columns[i];
      const DB_VYA_COLUMN& d = described[i];
      const Text col = c.name;
      if (int rc = column_name_check(col)) return rc;
      const int32_t p = c.size, s = c.decimal_digits;
      Text type;
      // The types named here skip `common_type` because the described Oracle type has a say in
      // them or they are written below. The rest try it first and reach the switch only when it
      // returns 1.
      const int32_t generic = c.type == DB_CT_STRING || c.type == DB_CT_NSTRING || c.type == DB_CT_BLOB ||
                                      c.type == DB_CT_CLOB || c.type == DB_CT_RASTER
                                  ? 1
                                  : common_type(c.type, p, s, &type);
      if (generic < 0) return generic;
      if (generic == 1) {
        switch (c.type) {
          case DB_CT_STRING: {
            // The described type keeps fixed-length columns fixed: code 96 gives CHAR, anything
            // else VARCHAR2. With size 10 that is CHAR(10) or VARCHAR2(10).
            const char16_t* t = d.type == 96 ? u"CHAR" : u"VARCHAR2";
            if (p == 0 && s == 0) type = sized(t, 255);
            else if (p < 1) return QO_NAME_TOO_LONG;
            else type = sized(t, p);
            break;
          }
          case DB_CT_NSTRING: {
            const char16_t* t = d.type == 96 ? u"NCHAR" : u"NVARCHAR2";
            if (p < 0 || (p == 0 && s != 0)) return QO_NAME_TOO_LONG;
            type = sized(t, p == 0 ? 255 : p);
            break;
          }
          case DB_CT_BLOB:
            // One client type covers three Oracle types, so the described code decides; a column
            // the client sees as a BLOB may well be created as a CLOB. Codes other than these
            // three are refused.
            if (d.type == 24) type = u" LONG RAW";
            else if (d.type == 113) type = u" BLOB";
            else if (d.type == 112) type = u" CLOB";
            else {
              log_invalid_type(inst, "DB_table_create()", c.type);
              return QO_INVALID_COLUMN_TYPE;
            }
            if (d.type == 113 && vyr::core::wequal_nocase(col, kCadColumn)) cad = col;
            break;
          case DB_CT_CLOB: type = u" CLOB"; break;
          case DB_CT_RASTER:
            if (d.type != 108) {
              log_invalid_type(inst, "DB_table_create()", c.type);
              return QO_INVALID_COLUMN_TYPE;
            }
            type = u" VYR.ST_RASTER";
            break;
          default: {
            // What is left can only be an Oracle object type, recognised by its schema and type
            // name. ST_Geometry is tested first, then the SDO type, then SYS.XMLTYPE, which must
            // match in exact case.
            const Text schema = d.type_schema, tname = d.type_name;
            if (d.type == 108 && db_is_stgeom_type(inst, schema, tname)) {
              if (int rc = st_type(inst, &type)) return rc;
              st = col;
            } else if (d.type == 108 && db_is_spatial_type_name(inst, schema, tname)) {
              type = Text(u" ") + kSdoGeometryType;
              sdo = col;
            } else if (d.type == 108 && schema == u"SYS" && tname == u"XMLTYPE") {
              type = u" SYS.XMLTYPE";
              xml = col;
            } else {
              log_invalid_type(inst, "DB_table_create()", c.type);
              return QO_INVALID_COLUMN_TYPE;
            }
          }
        }
      }
      if (i > 0) sql += u", ";
      sql += col + type + (c.nullable ? u" NULL" : u" NOT NULL");
    }
    sql += u") ";
    // Loaded after the column list is built, so an invalid column is reported ahead of a missing
    // keyword.
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (int rc = load_keyword(inst, keyword, &k)) return rc;
    // Without a keyword the table gets no LOB, VARRAY, XML or storage clause at all, and Oracle's
    // defaults apply.
    if (k) {
      if (!st.empty())
        sql += u" LOB (" + st + u".points) STORE AS (ENABLE STORAGE IN ROW CHUNK 8K PCTVERSION 0 CACHE) ";
      if (!sdo.empty()) sdo_clauses(k, sdo, cad, u" ", &sql);
      if (!xml.empty()) sql += u" XMLTYPE COLUMN \"" + xml + u"\" STORE AS BINARY XML ";
      // Has no space of its own in front, so every clause before it has to end in one.
      sql += param(k, storage_param(kind));
    }
    return run_create(inst, sql, caller, name, false);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Asks for a single row rather than a count, so the cost does not grow with the table. The name
// goes into the statement unquoted and unchecked, so the caller must have checked it. `*empty`
// stays 0 on failure.
int S_table_is_empty(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* empty) {
  *empty = 0;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int32_t one = 0;
  vya.define_count = 1;
  int rc = db_vya_prepare_stmt(&vya, (u"select 1 from " + Text(table)).c_str());
  // `one` only gives the fetched row somewhere to go; its value is not read afterwards.
  if (rc == 0) rc = db_vya_define_by_pos(&vya, 1, &one, sizeof one, SQLT_INT, nullptr, nullptr, nullptr);
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 1, kExecPlain);
  db_vya_free(&vya);
  // Oracle's "no data found" is the answer looked for here, not an error.
  if (rc == 1403) {
    *empty = 1;
    return 0;
  }
  return rc == 0 ? 0 : QO_DB_IO_ERROR;
}

// Expects table and column names already checked, as `DB_table_add_column_with_metadata` does
// before calling it, because they are written straight into the statements.
int S_add_autoincrement_column(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_METADATA* column) {
  const Text t = table, col = column->name;
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  // Without the hook there is nothing to ask about registrations, and the test is skipped.
  if (hooks.registration_by_name_hook) {
    OraTableName name;
    if (int rc = db_parse_table_name(t, db_connected_user(inst), &name)) return rc;
    DB_REGINFO reg{};
    const int rc = hooks.registration_by_name_hook(hooks.server_context, (name.owner + u"." + name.table).c_str(), &reg);
    // A registered table's row ids are the engine's; it takes no autoincrement column.
    if (rc == 0) return QO_REDUCED_BUILD;
    // Only the definite answer "not registered" lets the work go on; a failed lookup stops it
    // before the table is changed.
    if (rc != QO_TABLE_NOREGISTERED) return rc;
  }
  const bool has_default = column->default_text && column->default_text[0] && !column->suppress_default;
  // Stricter than a creation, which also takes 64-bit integers: here the column must be INTEGER
  // with no digits, NOT NULL and without a default.
  if (column->column_type != DB_CT_INTEGER || column->decimal_digits != 0 || column->nullable || has_default)
    return QO_INVALID_COLUMN_TYPE;
  int32_t empty = 0;
  if (int rc = S_table_is_empty(inst, table, &empty)) return rc;
  // Maps ORA-01031 to the permission error, so a missing privilege can be told from other failures
  // in each of the steps below.
  auto run = [&](const Text& sql) {
    const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
    return ora == 0 ? 0 : ora == 1031 ? QO_NO_PERMISSIONS : QO_DB_IO_ERROR;
  };
  // With no rows the column can be NOT NULL from the start, and numbering begins at 1.
  if (empty) {
    if (int rc = run(u"alter table " + t + u" ADD " + col + u" integer not null unique using index")) return rc;
    return db_table_create_autoincrement(inst, table, column->name, 1);
  }
  // Existing rows are numbered first, so the column can be made NOT NULL.
  if (int rc = run(u"alter table " + t + u" add " + col + u" integer unique using index")) return rc;
  // `rownum` gives the rows 1 to n, which satisfies both the unique index and the NOT NULL set
  // next.
  if (int rc = run(u"update " + t + u" set " + col + u" = rownum")) return rc;
  if (int rc = run(u"alter table " + t + u" modify (" + col + u" not null)")) return rc;
  int64_t highest = 0;
  if (int rc = db_table_column_max(inst, t, col, &highest)) return rc;
  // Continues after the values just assigned: three rows hold 1 to 3, the maximum is 3 and the
  // next number is 4.
  return db_table_create_autoincrement(inst, table, column->name, highest + 1);
}

}  // namespace vyr::ora

using namespace vyr::ora;

namespace {

using Text = std::u16string;

// The metadata record's CREATE TABLE text and what must follow its execution.
struct MetadataTable {
  // The names are kept as written, quotes included, since they go into SQL text. The catalogue
  // calls strip the quotes first.
  Text sql, qualified, owner, table;
  Text spatial;          // the ST_Geometry or SDO column
  // Set together from the same column, so at most one of them is 1.
  int32_t st = 0, sdo = 0;
  int32_t shape_flags = 0;     // the spatial column's
  // -1 means no such column; otherwise an index into the metadata's columns, used after the table
  // exists.
  int32_t autoincrement = -1;  // the column's position
};

int metadata_sql(DB_INSTANCE* inst, const VYRWCHAR* user, const DB_TABLE_METADATA& md, MetadataTable* out) {
  const char* caller = "DB_dbms_table_create_with_metadata";
  // From this release on the column itself is declared as an identity. On older ones the numbering
  // is added after the table is created, by `DB_dbms_table_create_with_metadata`.
  const bool identity = inst->dbms_release >= kIdentityRelease;
  // The owner named in the record wins, then the user passed in, then the connected user.
  Text owner = md.owner[0] ? Text(md.owner) : user && user[0] ? Text(user) : db_connected_user(inst);
  const Text table = md.table_name;
  if (int rc = db_ddl_name_check(owner)) return rc;
  if (int rc = db_ddl_name_check(table)) return rc;
  // Both are joined with a dot below, so each must be a single part; an owner `A.B` would
  // otherwise produce a three-part name.
  if (db_last_dot_outside_quotes(owner) != Text::npos || db_last_dot_outside_quotes(table) != Text::npos)
    return QO_INVALID_NAME;
  out->qualified = owner + u"." + table;
  out->owner = owner;
  out->table = table;
  const bool one_key = md.pk_column_count == 1 && md.pk_columns;
  bool key_given = false;
  int32_t serials = 0;
  Text& sql = out->sql;
  sql = u"CREATE TABLE " + out->qualified + u" (";
  for (int32_t i = 0; i < md.column_count; ++i) {
    const DB_COLUMN_METADATA& c = md.columns[i];
    const Text col = c.name;
    if (int rc = column_name_check(col)) return rc;
    Text type, spatial;
    int32_t st = 0, sdo = 0;
    if (int rc = S_metadata_column_ddl_type(inst, &c, caller, &type, &spatial, &st, &sdo)) return rc;
    if (st || sdo) {
      out->spatial = spatial;
      out->st = st;
      out->sdo = sdo;
      out->shape_flags = c.shape_flags;
    }
    if (i > 0) sql += u", ";
    sql += col + type;
    const bool has_default = c.default_text && c.default_text[0] && !c.suppress_default;
    // True when this column alone forms the primary key. It decides below between a UNIQUE
    // constraint, an inline primary key and the separate key clause.
    const bool only_key = one_key && vyr::core::wequal_nocase(col, md.pk_columns[0]);
    if (c.serial) {
      // An autoincrement column must be a whole number, NOT NULL and without a default. As a
      // default is ruled out here, the identity clause and a DEFAULT are never written for the
      // same column.
      if ((c.column_type != DB_CT_INTEGER && c.column_type != DB_CT_INT64) || c.decimal_digits != 0 || c.nullable ||
          has_default) {
        log_invalid_type(inst, caller, c.column_type);
        return QO_INVALID_COLUMN_TYPE;
      }
      // Generated numbers need a constraint behind them: the column has to be unique or be the
      // whole primary key.
      if (!c.unique && !only_key) return QO_INVALID_COLUMN_TYPE;
      ++serials;
      out->autoincrement = i;
      if (identity) sql += u" GENERATED BY DEFAULT AS IDENTITY";
    }
    if (has_default) {
      // The stored default is written as an expression: one balanced piece, no second
      // statement or comment.
      const Text def = c.default_text;
      if (int rc = vyr::common::db_sql_fragment_check(def)) return rc;
      sql += u" DEFAULT " + def;
    }
    if (!c.nullable) sql += u" NOT NULL";
    if (c.unique) {
      // A sole key column gets no UNIQUE, because its primary key already ensures that and Oracle
      // refuses both on the same column.
      if (!only_key) sql += u" UNIQUE";
      else if (c.serial && identity) {
        sql += u" PRIMARY KEY USING INDEX";
        // Stops the table-level clause below from declaring the primary key a second time.
        key_given = true;
      }
    }
  }
  // Checked after the loop, so a fault in any single column is reported first.
  if (serials > 1) return QO_MULTIPLE_AUTOINCREMENT;
  if (md.pk_column_count > 0 && md.pk_columns && !key_given) {
    Text keys;
    for (int32_t i = 0; i < md.pk_column_count; ++i) {
      const Text key = md.pk_columns[i];
      if (int rc = column_name_check(key)) return rc;
      keys += (i ? u", " : u" ") + key;
    }
    const Text constraint = md.pk_constraint;
    if (!constraint.empty()) {
      if (int rc = column_name_check(constraint)) return rc;
      // The index is created under the constraint's own name. With constraint `PK`, keys `A` and
      // `B` and table `O.T` the text is CONSTRAINT PK PRIMARY KEY ( A, B) USING INDEX (CREATE
      // INDEX PK ON O.T( A, B)).
      sql += u", CONSTRAINT " + constraint + u" PRIMARY KEY (" + keys + u") USING INDEX (CREATE INDEX " + constraint +
             u" ON " + out->qualified + u"(" + keys + u")) ";
    } else {
      sql += u", PRIMARY KEY (" + keys + u") USING INDEX ";
    }
  }
  sql += u") ";
  if (out->st) sql += u" LOB (" + out->spatial + u".POINTS) STORE AS (CACHE)";
  return 0;
}

// The new table's spatial column made known as the layer code makes it known: an
// ST_Geometry column listed in the type's catalogue under its srid with its dimension
// code, an SDO_GEOMETRY column given its metadata row over the reference's extent.
int created_spatial_column(DB_INSTANCE* inst, const MetadataTable& t, KxCoordRef* ref, bool* sdo_row) {
  if (!t.st && !t.sdo) return 0;
  const bool z = t.shape_flags & KX_TYPE_Z_FLAG, m = t.shape_flags & KX_TYPE_M_FLAG;
  // Quotes belong to SQL text and are not part of a name, so they are taken off before the names
  // are used as catalogue values.
  const Text owner = db_strip_identifier_quotes(t.owner), table = db_strip_identifier_quotes(t.table),
             column = db_strip_identifier_quotes(t.spatial);
  int32_t srid = kStgeomColumnNotListed;
  if (int rc = DB_connection_get_valid_srid(inst, t.st ? kMetadataKindStGeometry : kMetadataKindSdo, ref, &srid))
    return rc;
  if (t.st) {
    // Both flags must be tested first, or a column with Z and M would get the code for Z alone.
    const int32_t code = z && m ? 1004 : z ? 1003 : m ? 1005 : 1002;
    return db_stgeom_register_column(inst, owner.c_str(), table.c_str(), column.c_str(), srid, code);
  }
  // Only the Z and M bits are passed on; the column's other shape flags play no part in its extent
  // or metadata row.
  const int32_t flags = t.shape_flags & (KX_TYPE_Z_FLAG | KX_TYPE_M_FLAG);
  double xy[4], zm[4];
  if (int rc = db_coordref_default_extent(ref, flags, xy, zm)) return rc;
  OraSdoMetadata md;
  if (int rc = db_sdo_metadata_for_column(inst, owner.c_str(), table.c_str(), column.c_str(), flags, xy, zm, srid, &md))
    return rc;
  // `*sdo_row` is set only after this succeeds, so the caller's clean-up removes a metadata row
  // only when one was written here.
  if (int rc = db_sqltype_replace_sdo_geom_metadata(inst, &md, inst->dbms_release)) return rc;
  *sdo_row = true;
  // The row is plain DML after the DDL's commit: it is kept as the table is.
  if (!db_trans_in_user_trans(inst)) db_commit(inst);
  return 0;
}

}  // namespace

extern "C" {

int DB_table_create(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t column_count, const DB_COLUMN_DEF* columns,
                    const VYRWCHAR* keyword, int32_t kind) {
  if (!inst || !table || (column_count > 0 && !columns)) return QO_INVALID_POINTER;
  if (column_count < 1) return QO_INVALID_PARAM_VALUE;
  // Exceptions must not cross the C interface, so running out of memory while building the text
  // becomes a return code.
  try {
    vyr_xerr_clear(&inst->common.xerr);
    return table_create(inst, table, column_count, columns, keyword, kind);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_dbms_table_create_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* user, const DB_TABLE_METADATA* metadata,
                                       QO_LAYER* layer) {
  if (!inst || !metadata || (metadata->column_count > 0 && !metadata->columns)) return QO_INVALID_POINTER;
  if (metadata->column_count < 1) return QO_INVALID_PARAM_VALUE;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    MetadataTable t;
    // Only builds text and checks it. Up to `run_create` nothing has been changed, so the early
    // returns need no clean-up.
    if (int rc = metadata_sql(inst, user, *metadata, &t)) return rc;
    KxCoordRef* ref = layer ? layer->coordref : nullptr;
    // Tested before the table is created: the reference is needed only afterwards, but by then the
    // table would have to be dropped again.
    if ((t.st || t.sdo) && !ref) return QO_INVALID_POINTER;
    // USER_SDO_GEOM_METADATA keys its rows by table name within the connected user's
    // schema: another owner's table would get a row describing a namesake of ours.
    if (t.sdo && !vyr::core::wequal_nocase(db_strip_identifier_quotes(t.owner),
                                            db_strip_identifier_quotes(db_connected_user(inst))))
      return QO_NO_PERMISSIONS;
    // Runs the statement as DDL, so the table is committed once this succeeds. From here on a
    // failure must be undone by hand.
    if (int rc = run_create(inst, t.sql, "DB_dbms_table_create_with_metadata()", t.qualified, false)) return rc;
    bool sdo_row = false;
    int rc = created_spatial_column(inst, t, ref, &sdo_row);
    // On newer releases the column was already declared as an identity in the statement. The table
    // is new, so numbering starts at 1.
    if (rc == 0 && t.autoincrement >= 0 && inst->dbms_release < kIdentityRelease)
      rc = db_table_create_autoincrement(inst, t.qualified.c_str(), metadata->columns[t.autoincrement].name, 1);
    if (rc == 0) return 0;
    // A half-made table would only make the caller's retry fail with -62: it goes, with
    // the metadata row written for it, and the first failure is what the caller sees.
    const DB_XERR kept = inst->common.xerr;
    // The result is ignored, and the saved error is put back below because this statement may
    // overwrite it.
    db_execute_immediate(inst, (u"DROP TABLE " + t.qualified).c_str(), 0, kExecEndsTransaction);
    if (sdo_row &&
        db_sqltype_delete_sdo_geom_metadata(inst, db_strip_identifier_quotes(t.table).c_str(),
                                            db_strip_identifier_quotes(t.spatial).c_str(), inst->dbms_release) == 0 &&
        !db_trans_in_user_trans(inst))
      db_commit(inst);
    inst->common.xerr = kept;
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}


int DB_table_add_column(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_DEF* column,
                        const DB_REGINFO* registration) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    const Text t = table;
    if (int rc = db_ddl_name_check(t)) return rc;
    DB_DBTUNE_KEYWORD* k = nullptr;
    // The registration's keyword is optional, and one that no longer exists is tolerated: `k`
    // stays null and the types fall back to those used without a keyword. Other lookup errors
    // still stop the call.
    if (registration && registration->config_keyword[0]) {
      const int rc = db_table_load_keyword(inst, registration->config_keyword, &k);
      if (rc != 0 && rc != QO_DBTUNE_KEYWORD_NOTFOUND) return rc;
    }
    Text sql;
    if (int rc = add_column_sql(inst, t, *column, k, &sql)) return rc;
    const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
    if (ora == 0) return 0;
    // Oracle's codes for a missing table, insufficient privileges and a column that already exists
    // get their own results; the rest become a general database error.
    const int rc = ora == 942 ? QO_TABLE_NOEXIST : ora == 1031 ? QO_NO_PERMISSIONS : ora == 1430 ? QO_COLUMN_EXISTS
                                                                                              : QO_DB_IO_ERROR;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_add_column(%U) Execute DDL Error (%d)\n", table, rc);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_add_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_METADATA* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    const Text t = table, col = column->name;
    if (int rc = db_ddl_name_check(t)) return rc;
    if (int rc = column_name_check(col)) return rc;
    // An autoincrement column takes its own path, since it may need several statements. It must
    // branch off after the name checks, which that path relies on.
    if (column->serial) return S_add_autoincrement_column(inst, table, column);
    Text type, spatial;
    int32_t st = 0, sdo = 0;
    if (int rc = S_metadata_column_ddl_type(inst, column, "DB_table_add_column_with_metadata", &type, &spatial, &st,
                                            &sdo))
      return rc;
    // The order of the parts is Oracle's: type, then DEFAULT, then the constraints, then the LOB
    // clause for the column's points.
    Text sql = u"ALTER TABLE " + t + u" ADD " + col + type;
    if (column->default_text && column->default_text[0] && !column->suppress_default) {
      const Text def = column->default_text;
      // The default is spliced into the statement as an expression, so it must pass the same check
      // as in a table creation.
      if (int rc = vyr::common::db_sql_fragment_check(def)) return rc;
      sql += u" DEFAULT " + def;
    }
    if (!column->nullable) sql += u" NOT NULL";
    if (column->unique) sql += u" UNIQUE";
    if (st) sql += u" LOB (" + col + u".POINTS) STORE AS (CACHE)";
    DB_VYA vya;
    db_vya_init(inst, &vya);
    int rc = db_vya_prepare_stmt(&vya, sql.c_str());
    if (rc == 0) rc = db_vya_execute_stmt(&vya, 1, kExecEndsTransaction);
    db_vya_free(&vya);
    if (rc == 0) return 0;
    const int32_t ora = inst->common.xerr.dbms_code;
    // A missing table is reported by its own code, without a log line or the table's name on the
    // error.
    if (ora == 942) return QO_TABLE_NOEXIST;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_table_add_column_with_metadata() Execute Error (%d)\nSQL \"%U\"\n", ora, sql.c_str());
    db_instance_xerr_append_name(inst, table);
    return QO_DB_IO_ERROR;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_alter_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_METADATA* old_column,
                                        const DB_COLUMN_METADATA* new_column) {
  if (!inst || !table || !table[0] || !old_column || !new_column) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    // Only taking the autoincrement property away is a change Oracle's columns allow here.
    if (!old_column->serial || new_column->serial) return QO_UNSUPPORTED;
    OraTableName name;
    // Splits off the owner, with the connected user as the default, because the identity lookup
    // and the statements below need owner and table separately.
    if (int rc = db_parse_table_name(table, db_connected_user(inst), &name)) return rc;
    if (int rc = db_ddl_name_check(name.owner + u"." + name.table)) return rc;
    const Text col = new_column->name;
    if (int rc = column_name_check(col)) return rc;
    if (inst->dbms_release >= kIdentityRelease) {
      Text identity;
      int32_t found = 0;
      if (int rc = db_table_get_identity_column(inst, name.owner, name.table, &identity, &found)) return rc;
      // Finding none is not an error even on a newer release: control goes on to
      // `db_table_drop_autoincrement`, which serves columns numbered without an identity.
      if (found) {
        // Uses the column name found in the database, quoted to keep its exact case, rather than
        // the one in `new_column`.
        const int32_t ora = db_execute_immediate(
            inst,
            (u"ALTER TABLE " + name.owner + u"." + name.table + u" MODIFY " + db_quote_identifier(identity) +
             u" DROP IDENTITY")
                .c_str(),
            0, kExecEndsTransaction);
        return ora == 0 ? 0 : ora == 1031 ? QO_NO_PERMISSIONS : QO_DB_IO_ERROR;
      }
    }
    const int rc = db_table_drop_autoincrement(inst, table);
    // The statement after this one is a side step whose outcome is ignored; saving the error keeps
    // the one that belongs to `rc` for the caller.
    const DB_XERR kept = inst->common.xerr;
    db_execute_immediate(inst, (u"COMMENT ON COLUMN " + name.owner + u"." + name.table + u"." + col + u" IS ' ' ").c_str(),
                         0, kExecEndsTransaction);
    inst->common.xerr = kept;
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
