// CREATE TABLE, ADD of a column and ADD of a column the DBMS's metadata describes, on
// Informix. Every refusal of the type map comes before any statement; names that reach
// the DDL pass the identifier rule, DBTUNE's storage texts the storage-clause check.
#include "tables/ifx_table_create.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <new>

#include "catalog/ifx_data_types.h"
#include "catalog/ifx_describe.h"
#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "catalog/ifx_storage_clause.h"
#include "connection/ifx_statement.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// DBTUNE parameters of a created table.
constexpr int32_t kParamBStorage = 0, kParamAStorage = 6, kParamDStorage = 12, kParamSStorage = 15;
constexpr char16_t kEmptyUuid[] = u"{00000000-0000-0000-0000-000000000000}";

Text num(int64_t n) { return vyr::core::widen(std::to_string(n)); }

// The upper bound is one past the last number that shape_type_name has a name for; type 31 is
// spatial but falls to the general ST_Geometry there.
bool is_spatial(int32_t type) { return type == DB_CT_SHAPE || (type >= 20 && type <= 31); }

// The names stand in the order of the type numbers from 20, so type 24 reads kNames[4],
// ST_Polygon, and type 30 reads the last one. Reordering the list would change the type of created
// columns.
const char16_t* shape_type_name(int32_t type) {
  static const char16_t* kNames[] = {u"ST_Point",        u"ST_Curve",           u"ST_LineString",
                                     u"ST_Surface",      u"ST_Polygon",         u"ST_GeometryCollection",
                                     u"ST_MultiSurface", u"ST_MultiCurve",      u"ST_MultiPoint",
                                     u"ST_MultiLineString", u"ST_MultiPolygon"};
  return type >= 20 && type <= 30 ? kNames[type - 20] : u"ST_Geometry";
}

Text decimal(const IfxTypeNames& n, int32_t precision, int32_t scale) {
  return u" " + n.decimal + u"(" + num(precision) + u"," + num(scale) + u")";
}

// The default an added NOT NULL column gives the rows already there; empty for none.
Text not_null_default(int32_t type, bool metadata_form) {
  // The metadata form leaves out the word DEFAULT because DB_table_add_column_with_metadata writes
  // it itself; the other form carries it for DB_table_add_column, which appends the text as it is.
  switch (type) {
    case DB_CT_SMALLINT:
    case DB_CT_INTEGER:
    case DB_CT_FLOAT:
    case DB_CT_DOUBLE:
    case DB_CT_INT64:
      return metadata_form ? u" 0 " : u" DEFAULT 0 ";
    case DB_CT_STRING:
    case DB_CT_NSTRING:
      return metadata_form ? u" '' " : u" DEFAULT '' ";
    case DB_CT_DATE:
      // The range is the same YEAR TO SECOND that db_column_type_text gives an added date column;
      // the two have to change together.
      return metadata_form ? u" CURRENT YEAR TO SECOND " : u" DEFAULT CURRENT YEAR TO SECOND ";
    case DB_CT_UUID:
      return metadata_form ? Text(u" '") + kEmptyUuid + u"' " : Text(u" DEFAULT '") + kEmptyUuid + u"' ";
    default:
      // The remaining types, the large objects among them, get no default, so such a NOT NULL
      // column is sent to the DBMS without one.
      return u"";
  }
}

bool identifier_start(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }

Text param_text(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  return vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, id));
}

}  // namespace

// Names go into the DDL unquoted, so this test stands between a caller's text and the statement.
// The empty check has to come first, since front() needs a character.
bool db_ddl_identifier_ok(std::u16string_view name) {
  return !name.empty() && name.size() <= 128 && identifier_start(name.front()) && db_plain_name(name);
}

// Accepts a bare name with an optional database and an optional owner before it, peeling them off
// from the left: "db:own.roads" is tested as db, then own, then roads. Each part must pass the
// identifier rule by itself, so an empty part such as in ".roads" is refused.
bool db_ddl_table_name_ok(std::u16string_view name) {
  const size_t colon = name.find(u':');
  if (colon != std::u16string_view::npos) {
    if (!db_ddl_identifier_ok(name.substr(0, colon))) return false;
    name.remove_prefix(colon + 1);
  }
  const size_t dot = name.find(u'.');
  if (dot != std::u16string_view::npos) {
    if (!db_ddl_identifier_ok(name.substr(0, dot))) return false;
    name.remove_prefix(dot + 1);
  }
  return db_ddl_identifier_ok(name);
}

// Every lookup must succeed, even for types the table at hand does not use. The first failure ends
// the loop with the struct partly filled, so a caller must not use it after an error.
int db_table_type_names(DB_INSTANCE* inst, IfxTypeNames* out) {
  struct Lookup {
    int16_t sql_type;
    Text* name;
  } lookups[] = {{SQL_INTEGER, &out->integer}, {SQL_SMALLINT, &out->smallint}, {SQL_BIGINT, &out->bigint},
                 {SQL_CHAR, &out->fixed_char}, {SQL_VARCHAR, &out->varchar},   {SQL_DOUBLE, &out->dbl},
                 {SQL_DECIMAL, &out->decimal}, {SQL_NUMERIC, &out->decimal},   {kSqlInfxClob, &out->clob},
                 {-102, &out->blob}};
  for (const Lookup& l : lookups)
    if (int rc = db_get_data_type(inst, l.sql_type, l.name)) return rc;
  return 0;
}

// The text starts with a blank, so it can follow the column's name directly. A size or digit count
// outside a type's range gives QO_NAME_TOO_LONG, a type without a mapping QO_INVALID_COLUMN_TYPE,
// and both leave out empty. Only kCreate changes the mapping; the two ways of adding a column are
// treated alike.
int db_column_type_text(const DB_COLUMN_DEF& c, ColumnUse use, int16_t buffer_type, const IfxTypeNames& n,
                        Text* out) {
  out->clear();
  const int32_t size = c.size, dec = c.decimal_digits;
  const bool create = use == ColumnUse::kCreate;
  switch (c.type) {
    case DB_CT_SMALLINT:
      if (size > 5 || dec != 0) return QO_NAME_TOO_LONG;
      *out = u" " + n.smallint;
      return 0;
    case DB_CT_RASTER:
    case DB_CT_XML:
      // A created raster or XML column follows the INTEGER rules below; an added one is refused as
      // an invalid type.
      if (!create) break;
      [[fallthrough]];
    case DB_CT_INTEGER:
      if (dec != 0) return QO_NAME_TOO_LONG;
      // Size 0 or 10 gives the native integer, and 5 to 9 a decimal of that precision, so 7
      // becomes (7,0). Sizes 1 to 4 and those above 10 are refused.
      if (size == 0 || size == 10)
        *out = u" " + n.integer;
      else if (size >= 5 && size <= 9)
        *out = decimal(n, size, 0);
      else
        return QO_NAME_TOO_LONG;
      return 0;
    case DB_CT_FLOAT:
      // Without size and digits a float becomes a decimal of (6,2). Otherwise the size must be 1
      // to 9 and the digits not negative: (9,3) is kept as it is, while size 10 is refused.
      if (size == 0 && dec == 0) {
        *out = u" " + n.decimal + u"(6,2)";
        return 0;
      }
      // A precision below one is no type at all.
      if (size < 1 || ((size > 7 || dec != 0) && !(size <= 9 && dec >= 0))) return QO_NAME_TOO_LONG;
      *out = decimal(n, std::min(size, 32), dec);
      return 0;
    case DB_CT_DOUBLE:
      // Sizes 1 to 6 are refused here. From 7 on the column is a decimal whose precision is capped
      // at 32, so (38,8) becomes (32,8).
      if (size == 0 && dec == 0)
        *out = u" " + n.dbl;
      else if (size > 6 && dec >= 0)
        *out = decimal(n, std::min(size, 32), dec);
      else
        return QO_NAME_TOO_LONG;
      return 0;
    case DB_CT_STRING:
    case DB_CT_NSTRING:
      // An Informix VARCHAR holds at most 255 bytes, so longer strings change type: 255 is still a
      // VARCHAR, 256 to 4000 a fixed CHAR, and 4001 a CLOB. Size 0 without digits takes the full
      // 255.
      if (size == 0 && dec == 0)
        *out = u" " + n.varchar + u"(255)";
      else if (size < 1)
        return QO_NAME_TOO_LONG;
      else if (size <= 255)
        *out = u" " + n.varchar + u"(" + num(size) + u")";
      else if (size <= 4000)
        *out = u" " + n.fixed_char + u"(" + num(size) + u")";
      else
        *out = u" " + n.clob;
      return 0;
    case DB_CT_BLOB:
      *out = u" " + n.blob;
      return 0;
    case DB_CT_DATE:
      // Only a CREATE with buffer types can narrow the range to a date or a time. DB_table_create
      // passes none, so its date columns are YEAR TO SECOND.
      if (create && buffer_type == SQL_C_DATE)
        *out = u" DATETIME YEAR TO DAY";
      else if (create && buffer_type == SQL_C_TIME)
        *out = u" DATETIME HOUR TO SECOND";
      else
        *out = u" DATETIME YEAR TO SECOND";
      return 0;
    case DB_CT_INT64:
      if (dec != 0) return QO_NAME_TOO_LONG;
      // Size 20 is taken as a native 64-bit integer only in a CREATE; on an added column it is
      // refused. Sizes 10 to 19 become decimals, and 1 to 9 are refused in both cases.
      if (size == 0 || (create && size == 20))
        *out = u" " + n.bigint;
      else if (size >= 10 && size <= 19)
        *out = decimal(n, size, 0);
      else
        return QO_NAME_TOO_LONG;
      return 0;
    // The width is that of 32 digits, four hyphens and two braces, the form of kEmptyUuid.
    case DB_CT_UUID:
      *out = u" " + n.fixed_char + u"(38)";
      return 0;
    case DB_CT_CLOB:
    case DB_CT_NCLOB:
      *out = u" " + n.clob;
      return 0;
    default:
      // Spatial types are mapped for a CREATE only; adding such a column ends in
      // QO_INVALID_COLUMN_TYPE.
      if (create && is_spatial(c.type)) {
        *out = Text(u" ") + shape_type_name(c.type);
        return 0;
      }
      break;
  }
  return QO_INVALID_COLUMN_TYPE;
}

// The whole statement is built and checked before CREATE is sent, so a refusal up to that point
// leaves no table behind. The table is then made, its spatial storage set, the work committed and
// PUBLIC's rights withdrawn, in that order. The type texts are filled while the statement is built
// and may be there even when the call fails.
int db_table_create_with_defaults(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count,
                                  const DB_COLUMN_DEF* columns, const VYRWCHAR* keyword, int32_t kind,
                                  const std::vector<ColumnDefault>* defaults, const int16_t* buffer_types,
                                  std::vector<Text>* type_texts) {
  inst->common.xerr.code = 0;
  const Text name = vyr::core::wstr(table);
  if (!db_ddl_table_name_ok(name)) return QO_INVALID_NAME;
  IfxTypeNames names;
  if (int rc = db_table_type_names(inst, &names)) return rc;

  DB_DBTUNE_KEYWORD* k = nullptr;
  if (keyword && keyword[0]) {
    DB_REGINFO reg{};
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    // A missing hook or any failed lookup counts as no registration: whatever the hook had filled
    // in is cleared, and the keyword is looked up with flags 0. A table is often created before it
    // can be registered, so this is no error.
    if (!h.registration_by_name_hook || h.registration_by_name_hook(h.server_context, table, &reg) != 0) reg = {};
    int64_t flags = reg.object_flags;
    if (kind == DB_TABLE_KIND_HISTORY) flags |= DB_REG_HISTORY;
    if (int rc = vyr::common::db_dbtune_get_keyword(inst, flags, keyword, &k)) return rc;
    // A keyword without rows of its own reads as DEFAULTS: that storage is not the one asked for.
    if (!k || !vyr::common::db_dbtune_keyword_found(k, keyword)) return QO_DBTUNE_KEYWORD_NOTFOUND;
  }

  Text sql = u"CREATE TABLE " + name + u" (";
  int spatial = 0;
  Text spatial_column;
  // Sized before the loop so that entry i always belongs to column i. A negative count gives an
  // empty list, and the loop does not run.
  if (type_texts) type_texts->assign(size_t(count > 0 ? count : 0), Text());
  for (int32_t i = 0; i < count; ++i) {
    const DB_COLUMN_DEF& c = columns[i];
    const Text column = vyr::core::wstr(c.name);
    if (!db_ddl_identifier_ok(column)) return QO_INVALID_NAME;
    Text type;
    int rc = db_column_type_text(c, ColumnUse::kCreate, buffer_types ? buffer_types[i] : 0, names, &type);
    if (rc == QO_INVALID_COLUMN_TYPE)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_table_create_with_defaults()::Invalid column type (%d)\n",
                       int(c.type));
    if (rc != 0) return rc;
    if (is_spatial(c.type)) {
      // The storage step after the CREATE handles a single column name, so a second spatial column
      // ends the build here.
      if (++spatial > 1) return QO_MULTIPLE_SPATIAL_COLUMNS;
      // Where the engine's tables are, a layer's shapes may be missing.
      if (c.nullable != 1 && inst->system_tables) return QO_COLUMN_NOT_NULLABLE;
      spatial_column = column;
    }
    sql += (i ? u", " : u"") + column + type;
    if (type_texts) (*type_texts)[size_t(i)] = type;
    // Only the value 1 means nullable; anything else makes the column NOT NULL.
    if (c.nullable != 1) sql += u" NOT NULL";
    if (defaults)
      for (const ColumnDefault& d : *defaults) {
        // Names are compared exactly, case included, so a default spelled differently from its
        // column is passed over.
        if (d.column != column || d.text.empty()) continue;
        // A default is one expression of the source table's catalogue: nothing may follow it.
        if (vyr::common::db_sql_fragment_check(d.text) != 0) return QO_INVALID_PARAM_VALUE;
        sql += u" DEFAULT " + d.text;
      }
  }
  sql += u") ";
  Text spatial_storage;
  if (k) {
    // Adds and deletes tables have storage parameters of their own; the other kinds, history
    // included, use kParamBStorage.
    const int32_t slot =
        kind == DB_TABLE_KIND_ADDS ? kParamAStorage : kind == DB_TABLE_KIND_DELETES ? kParamDStorage : kParamBStorage;
    const Text clause = param_text(k, slot);
    if (!db_storage_clause_ok(clause)) return QO_INVALID_PARAM_VALUE;
    sql += clause;
    // Blanks and tabs are dropped before the check, so "sb1, sb2" is checked and later sent as
    // "sb1,sb2". A text of blanks alone becomes empty, which means no ALTER for storage.
    for (char16_t ch : param_text(k, kParamSStorage))
      if (ch != u' ' && ch != u'\t') spatial_storage += ch;
    if (!db_storage_clause_ok(spatial_storage)) return QO_INVALID_PARAM_VALUE;
  }

  int rc = db_execute_ddlsql(inst, sql, true, kKeepOpen);
  // These two codes reach the caller unchanged, so an existing table or a lost connection can be
  // told from the other failures. Those become QO_DB_IO_ERROR, with the table's name added to the
  // DBMS's message.
  if (rc == QO_OBJECT_EXISTS || rc == QO_DB_CONNECTION_LOST) return rc;
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_table_create_with_defaults() Execute Error (%d)\n", rc);
    const Text message = vyr::core::wstr(inst->common.xerr.message) + u" (" + name + u")";
    vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, message);
    return QO_DB_IO_ERROR;
  }
  // Without a keyword the storage text is empty and this step is skipped. In Informix, PUT names
  // the spaces that hold a column's smart large objects.
  if (!spatial_column.empty() && !spatial_storage.empty()) {
    rc = db_execute_ddlsql(inst, u"ALTER TABLE " + name + u" PUT " + spatial_column + u" IN (" + spatial_storage + u")",
                           false, kCommitAfter);
    if (rc != 0) {
      // The table is this call's and holds nothing yet: it goes again.
      (void)db_execute_ddlsql(inst, u"DROP TABLE " + name, false, kCommitAfter);
      // The ALTER's code is the answer; the result of the DROP is ignored so that it cannot hide
      // the cause.
      return rc;
    }
  }
  // The commit comes before the REVOKE, so a failure there cannot undo the table. Informix may
  // give PUBLIC rights on a new table by default, hence the REVOKE; its result is ignored, and the
  // table still counts as created.
  if ((rc = ifx_primary_calls().commit(inst)) != 0) return rc;
  (void)db_execute_ddlsql(inst, u"REVOKE ALL ON " + name + u" FROM PUBLIC", false, kCommitAfter);
  return 0;
}

}  // namespace vyr::informix

extern "C" {

// columns may be null only when count is not above zero.
int DB_table_create(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count, const DB_COLUMN_DEF* columns,
                    const VYRWCHAR* keyword, int32_t kind) {
  if (!inst || !table || (count > 0 && !columns)) return QO_INVALID_POINTER;
  try {
    return vyr::informix::db_table_create_with_defaults(inst, table, count, columns, keyword, kind, nullptr, nullptr,
                                                        nullptr);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The type rules for added columns apply, so spatial, raster and XML columns are refused before
// any ALTER is sent.
int DB_table_add_column(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_DEF* column, const DB_REGINFO*) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  try {
    using namespace vyr::informix;
    const std::u16string name = vyr::core::wstr(table);
    const std::u16string column_name = vyr::core::wstr(column->name);
    if (!db_ddl_table_name_ok(name) || !db_ddl_identifier_ok(column_name)) return QO_INVALID_NAME;
    IfxTypeNames names;
    if (int rc = db_table_type_names(inst, &names)) return rc;
    std::u16string type;
    int rc = db_column_type_text(*column, ColumnUse::kAdd, 0, names, &type);
    if (rc == QO_INVALID_COLUMN_TYPE)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_add_column()::Invalid column type (%d)\n",
                       int(column->type));
    if (rc != 0) return rc;
    std::u16string sql = u"ALTER TABLE " + name + u" ADD " + column_name + u" " + type;
    // The rows already there take the type's default.
    if (column->nullable != 1) sql += u" NOT NULL" + not_null_default(column->type, false);
    rc = db_execute_ddlsql(inst, sql, false, 3);
    if (rc == 0) return 0;
    // This code is translated for the caller and not logged; other failures are logged and
    // returned as they are.
    if (rc == QO_ALREADY_REGISTERED) return QO_COLUMN_EXISTS;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_add_column(%U) Execute DDL Error (%d)\n ", table, rc);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Unlike DB_table_add_column, this can carry over the source column's default and uniqueness, and
// it returns the DDL's code untranslated, so QO_COLUMN_EXISTS is not produced here.
int DB_table_add_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_METADATA* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  try {
    using namespace vyr::informix;
    // An identity column is numbered over the rows already there: not built here yet.
    if (column->serial) return QO_FUNCTION_NOT_SUPPORTED;
    const std::u16string name = vyr::core::wstr(table);
    const std::u16string column_name = vyr::core::wstr(column->name);
    if (!db_ddl_table_name_ok(name) || !db_ddl_identifier_ok(column_name)) return QO_INVALID_NAME;
    IfxTypeNames names;
    if (int rc = db_table_type_names(inst, &names)) return rc;
    // The metadata is copied into a plain definition so that the one type map serves both kinds of
    // ADD; fields not copied stay zero.
    DB_COLUMN_DEF def{};
    vyr::core::wcopy(def.name, DB_COLUMN_NAME_LEN, column_name);
    def.type = column->column_type;
    def.size = column->size;
    def.decimal_digits = column->decimal_digits;
    def.nullable = column->nullable;
    std::u16string type;
    int rc = db_column_type_text(def, ColumnUse::kAddFromMetadata, 0, names, &type);
    if (rc == QO_INVALID_COLUMN_TYPE)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_add_column_with_metadata::Invalid column type (%d)\n",
                       int(column->column_type));
    if (rc != 0) return rc;
    std::u16string sql = u" ALTER TABLE " + name + u" ADD " + column_name + u" " + type + u" ";
    const std::u16string given = column->default_text ? vyr::core::wstr(column->default_text) : u"";
    // The source's own default comes first. When it is empty or suppressed, a NOT NULL column gets
    // its type's fill value and a nullable one no default: a NOT NULL integer with the text "7"
    // gets DEFAULT 7, and with that suppressed DEFAULT 0.
    if (!given.empty() && !column->suppress_default) {
      // A default is one expression of the source table's catalogue: nothing may follow it.
      if (vyr::common::db_sql_fragment_check(given) != 0) return QO_INVALID_PARAM_VALUE;
      sql += u" DEFAULT " + given;
    } else if (column->nullable != 1) {
      const std::u16string fill = not_null_default(column->column_type, true);
      if (!fill.empty()) sql += u" DEFAULT " + fill;
    }
    if (column->nullable != 1) sql += u" NOT NULL ";
    if (column->unique) sql += u" UNIQUE ";
    return db_execute_ddlsql(inst, sql, true, 3);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
