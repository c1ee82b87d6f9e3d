/*
 * Turns SQL Server catalogue rows into client column definitions and answers a few related
 * questions about tables and columns. A describe call enters through the extern "C" functions and
 * runs the shared describe code with a policy whose catalogue step is catalog_columns; that step
 * maps each row with db_map_catalog_column_row and db_map_dbms_to_vyr_type. The catalogue views
 * answer for the connection's current database, so describing a table and verifying a registration
 * both go through an MssDatabaseVisit that is left again after the query. Cursor loops here take
 * the first row from execute and later ones from fetch, with QO_NO_MORE_ROWS as the normal end.
 */
#include "schema/mss_table_describe.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_database_visit.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_cursor_values.h"
#include "schema/mss_privileges.h"
#include "stream/mss_column_defs.h"
#include "stream/mss_stream_xml.h"
#include "vyr/cli/stream/column_defs.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

constexpr int32_t kRegView = 0x80;
// Counted in UTF-16 units: a column name of 31 is accepted, one of 32 is refused.
constexpr int32_t kLongestName = 31;
// The size reported for types without a declared limit, the largest int32_t.
constexpr int32_t kWhole = 2147483647;

// The view may be a slice without a terminator, so it is copied before db_compare_names, which
// takes terminated strings.
bool named(DB_INSTANCE* inst, std::u16string_view a, const char16_t* b) {
  Text x(a);
  return db_compare_names(inst, x.c_str(), b) == 0;
}

// A connection without a server configuration counts as supporting 64-bit integers; only an
// explicit 0 turns them off, and bigint columns are then described as doubles.
bool int64_types(const DB_INSTANCE* inst) { return !inst->server_config || inst->server_config->int64types != 0; }

}  // namespace

// The branches are tried in order and the first matching name wins; a type that matches none
// becomes DB_CT_OTHER with size 0. The definition is reset first, so nothing of its earlier
// content survives.
void db_map_dbms_to_vyr_type(DB_INSTANCE* inst, std::u16string_view column, std::u16string_view type_name,
                             bool nullable, int32_t max_length, int32_t precision, int32_t scale, DB_COLUMN_DEF* d) {
  *d = DB_COLUMN_DEF{};
  vyr::core::wcopy(d->name, DB_COLUMN_NAME_LEN, column);
  d->nullable = nullable ? 1 : 0;
  d->rowid_kind = 3;
  auto set = [&](int32_t type, int32_t size, int32_t digits) {
    d->type = type;
    d->size = size;
    d->decimal_digits = digits;
  };
  auto is = [&](std::initializer_list<const char16_t*> names) {
    for (const char16_t* n : names)
      if (named(inst, type_name, n)) return true;
    return false;
  };
  // The catalogue gives max_length in bytes and -1 for the MAX types. varchar(50) has 50 and
  // becomes a string of 50, while nvarchar(50) has 100 and is halved to 50 characters further
  // down. varchar(max) and nvarchar(max) become CLOB and NCLOB of size kWhole.
  if (is({u"varchar", u"char"})) set(max_length == -1 ? DB_CT_CLOB : DB_CT_STRING, max_length == -1 ? kWhole : max_length, 0);
  else if (is({u"int"})) set(DB_CT_INTEGER, precision, 0);
  else if (is({u"smallint", u"tinyint", u"bit"})) set(DB_CT_SMALLINT, precision, 0);
  else if (is({u"bigint"})) set(int64_types(inst) ? DB_CT_INT64 : DB_CT_DOUBLE, precision, 0);
  else if (is({u"datetime", u"datetime2", u"smalldatetime"})) set(DB_CT_DATE, 0, 0);
  else if (is({u"binary", u"varbinary", u"image", u"timestamp"})) set(DB_CT_BLOB, precision > 0 ? precision : kWhole, 0);
  else if (is({u"text"})) set(DB_CT_CLOB, kWhole, 0);
  else if (is({u"ntext"})) set(DB_CT_NCLOB, 1073741823, 0);
  else if (is({u"nchar", u"nvarchar"}))
    set(max_length == -1 ? DB_CT_NCLOB : DB_CT_NSTRING, max_length == -1 ? kWhole : max_length / 2, 0);
  else if (is({u"money", u"smallmoney"})) set(DB_CT_DOUBLE, precision, scale);
  else if (is({u"real", u"float"})) set(max_length <= 4 ? DB_CT_FLOAT : DB_CT_DOUBLE, 0, 0);
  else if (is({u"numeric", u"decimal"})) {
    // The default for numbers with a fraction, or with more digits than an integer type holds:
    // numeric(6,2) becomes a float, numeric(10,2) and numeric(20,0) become doubles.
    int32_t type = precision >= 7 ? DB_CT_DOUBLE : DB_CT_FLOAT;
    // Without a scale, the smallest integer type that holds every value of that many digits is
    // taken. numeric(4,0) reaches 9999 and fits 16 bits, numeric(9,0) reaches 999999999 and fits
    // 32 bits, and numeric(18,0) fits 64 bits. One more digit in each case could overflow, hence
    // the limits 5, 10 and 19.
    if (scale == 0 && precision < 5) type = DB_CT_SMALLINT;
    else if (scale == 0 && precision < 10) type = DB_CT_INTEGER;
    else if (scale == 0 && precision < 19) type = int64_types(inst) ? DB_CT_INT64 : DB_CT_DOUBLE;
    set(type, precision, scale);
  } else if (is({u"uniqueidentifier"})) set(DB_CT_UUID, 38, 0);
  else if (is({u"Geometry", u"Geography"})) set(DB_CT_SHAPE, 0, 0);
  else if (is({u"xml"})) set(DB_CT_XML, kWhole, 0);
  else if (is({u"ST_Raster"})) set(DB_CT_RASTER, 0, 0);
  else set(DB_CT_OTHER, 0, 0);
}

namespace {

// The table's columns from the catalogue views, unmarked.
int catalog_columns(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<DB_COLUMN_DEF>* out) {
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  TableNameParts p;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), db_current_user_name(inst), true, &p)) return rc;
  MssDatabaseVisit visit(inst);
  const Text database = db_bare_part(p.database);
  // Checked before the visit, so a database this connection may not use gives its own code instead
  // of whatever the switch would report.
  if (!db_database_is_usable(inst, nullptr, database.c_str())) return QO_INVALID_DATABASE;
  if (int rc = visit.enter(database)) return rc;

  std::vector<DB_COLUMN_DEF>& defs = *out;
  int rc = 0;
  {
    // This block ends before visit.leave() so that the cursor is closed before the connection goes
    // back to its former database.
    vyr::odbc::CliCursor st;
    const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32}};
    // t2 resolves a user-defined alias type to its system type: an alias over nvarchar gives
    // "nvarchar" in column seven. CLR types such as geometry have a system type id that matches no
    // user_type_id, so the outer join leaves t2 null and t.name stands. The order of the selected
    // columns is the contract of db_map_catalog_column_row.
    rc = db_cursor_prepare(
        st, inst,
        u"SELECT c.name,t.name,c.is_nullable,c.max_length,c.precision,c.scale,t2.name     FROM sys.columns c "
        u"INNER JOIN sys.types t ON t.user_type_id  = c.user_type_id     INNER JOIN sys.objects o ON "
        u"o.object_id = c.object_id     LEFT OUTER JOIN sys.types t2 on t.system_type_id = t2.user_type_id  "
        u"   WHERE o.name = ? and  schema_name(o.schema_id) = ?     ORDER BY c.column_id",
        params);
    if (rc == 0) rc = db_cursor_set_text(st, 1, db_bare_part(p.table));
    if (rc == 0) rc = db_cursor_set_text(st, 2, db_bare_part(p.owner));
    if (rc == 0) rc = st.execute();
    // No first row means that no such table is visible under this owner, which must stay distinct
    // from the normal end of rows below.
    if (rc == QO_NO_MORE_ROWS) rc = QO_TABLE_NOEXIST;
    for (; rc == 0; rc = st.fetch()) {
      DB_COLUMN_DEF def{};
      Text type;
      if ((rc = db_map_catalog_column_row(inst, st, &def, &type)) != 0) break;
      defs.push_back(def);
    }
    if (rc == QO_NO_MORE_ROWS) rc = 0;
  }
  // The visit is left after a failed query too, and the query's error takes precedence over an
  // error from leaving.
  int back = visit.leave();
  if (rc == 0) rc = back;
  return rc;
}

// The shared column definitions with the catalogue's describe and its marks.
const vyr::cli::ColumnDefsPolicy& describe_policy() {
  // Built once, on first use, from the shared stream policy; later calls return the same object,
  // so it must not depend on any one instance.
  static const vyr::cli::ColumnDefsPolicy policy = [] {
    vyr::cli::ColumnDefsPolicy p = db_column_defs_policy();
    p.describe_catalog = catalog_columns;
    p.mark_xml_columns = [](DB_INSTANCE* inst, const DB_REGINFO& reg, int16_t count, DB_COLUMN_DEF* defs) {
      // The XML hooks are optional: without them the columns stay unmarked and the step succeeds.
      const MssStreamXmlHooks* xml = inst->stream_xml_hooks;
      return xml && xml->mark_xml_columns ? xml->mark_xml_columns(inst, reg, count, defs) : 0;
    };
    return p;
  }();
  return policy;
}

}  // namespace

int db_table_describe_catalog(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* reg, int16_t* count,
                              DB_COLUMN_DEF** columns) {
  return vyr::cli::db_table_describe_marked(describe_policy(), inst, table, reg, count, columns);
}

// Reads the cursor's current row without moving it, so the caller keeps control of the loop. The
// type passed to the mapping is the one also returned in *type.
int db_map_catalog_column_row(DB_INSTANCE* inst, vyr::odbc::CliCursor& st, DB_COLUMN_DEF* def, std::u16string* type) {
  Text name, base;
  bool null = false, base_null = false;
  int64_t nullable = 0, max_length = 0, precision = 0, scale = 0;
  type->clear();
  db_cursor_text(st, 1, &null, &name);
  db_cursor_text(st, 2, &null, type);
  db_cursor_int64(st, 3, &null, &nullable);
  db_cursor_int64(st, 4, &null, &max_length);
  db_cursor_int64(st, 5, &null, &precision);
  db_cursor_int64(st, 6, &null, &scale);
  db_cursor_text(st, 7, &base_null, &base);
  // The length is checked before mapping, because the definition's name field has a fixed size.
  // The caller gets the column's name in the extended error and *def stays untouched.
  if (name.size() > size_t(kLongestName)) {
    const std::string text =
        "Column name '" + vyr::core::narrow(name) + "' exceeds " + std::to_string(kLongestName) + " characters long.";
    db_xerr_set_a(&inst->common.xerr, QO_NAME_TOO_LONG, 0, text.c_str());
    return QO_NAME_TOO_LONG;
  }
  // The base type's name replaces the alias; when there is none, the column's own type name is
  // kept, which is how geometry, geography and ST_Raster reach the mapping.
  if (!base_null && !base.empty()) *type = base;
  db_map_dbms_to_vyr_type(inst, name, *type, nullable != 0, int32_t(max_length), int32_t(precision), int32_t(scale), def);
  return 0;
}

// Two tests: a known prefix, or one letter followed by digits only. Text up to the first dot is
// taken as the owner, so "dbo.a12" is judged as "a12".
int db_is_support_table_name(DB_INSTANCE* inst, std::u16string_view table) {
  const size_t dot = table.find(u'.');
  const std::u16string_view part = dot == std::u16string_view::npos ? table : table.substr(dot + 1);
  for (const char16_t* prefix :
       {u"vyr_xml_doc", u"vyr_xml_idx", u"keyset_", u"VYR_GEOMETRY", u"VYR_logfile_data", u"VYR_logfiles"}) {
    const std::u16string_view p(prefix);
    if (part.size() >= p.size() && named(inst, part.substr(0, p.size()), prefix)) return 1;
  }
  // The letters are matched exactly as listed: "a12" and "A12" are support names, "F12" and "a12x"
  // are not.
  if (part.empty() || std::u16string_view(u"ADadfis").find(part.front()) == std::u16string_view::npos) return 0;
  for (char16_t c : part.substr(1))
    if (c < u'0' || c > u'9') return 0;
  return 1;
}

// Looks in the connection's current database only. The owner may come in quotes or brackets, but
// table and column are compared as given and must be bare names. *kind stays 0 on every failure.
int db_column_get_spatial_kind(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table,
                               std::u16string_view column, int32_t* kind) {
  *kind = 0;
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32}};
  int rc = db_cursor_prepare(
      st, inst,
      u"SELECT DATA_TYPE FROM INFORMATION_SCHEMA.COLUMNS WHERE    table_schema = ? AND table_name = ? "
      u"AND column_name = ?",
      params);
  if (rc == 0) rc = db_cursor_set_text(st, 1, db_bare_part(owner));
  if (rc == 0) rc = db_cursor_set_text(st, 2, Text(table));
  if (rc == 0) rc = db_cursor_set_text(st, 3, Text(column));
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_COLUMN_NOEXIST;
  if (rc != 0) return rc;
  Text type;
  bool null = false;
  if ((rc = db_cursor_text(st, 1, &null, &type)) != 0) return rc;
  if (named(inst, type, u"Geography")) *kind = 1;
  else if (named(inst, type, u"Geometry")) *kind = 2;
  else return QO_INVALID_COLUMN_KIND;
  return 0;
}

// Changes only the view bit of reg->object_flags, and only by setting it; a registration that
// already carries the bit keeps it even when the table is no view.
int db_registration_verify_table(DB_INSTANCE* inst, DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  MssDatabaseVisit visit(inst);
  const Text database = vyr::core::wstr(reg->database_name);
  // A registration without a database name is looked up in the current database, without a visit.
  if (!database.empty()) {
    if (!db_database_is_usable(inst, nullptr, database.c_str())) return QO_INVALID_DATABASE;
    if (int rc = visit.enter(database)) return rc;
  }
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32}};
  // Newer servers separate schemas from users, so the owner is matched as a schema there and as a
  // user on older ones.
  int rc = db_cursor_prepare(st, inst,
                             level >= 3 ? u"SELECT xtype from sys.sysobjects where name = ? and schema_name(uid) = ? "
                                        : u"SELECT xtype from dbo.sysobjects where name = ? and user_name(uid) = ? ",
                             params);
  if (rc == 0) rc = db_cursor_set_text(st, 1, vyr::core::wstr(reg->table_name));
  if (rc == 0) rc = db_cursor_set_text(st, 2, db_bare_part(vyr::core::wstr(reg->owner)));
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) rc = QO_TABLE_NOEXIST;
  Text xtype;
  bool null = false;
  if (rc == 0) rc = db_cursor_text(st, 1, &null, &xtype);
  // xtype is a two-character column padded with a blank, so a view reads as "V " and only the
  // first character is compared.
  if (rc == 0 && !xtype.empty() && xtype.front() == u'V') reg->object_flags |= kRegView;
  int back = visit.leave();
  return rc != 0 ? rc : back;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// The registration may be null and is handed on as it is. Running out of memory is turned into a
// return code because a C caller cannot take an exception; DB_table_describe does the same.
int DB_table_describe_from_dbms(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* registration,
                                int16_t* count, DB_COLUMN_DEF** columns) {
  if (!inst || !table || !count || !columns) return QO_INVALID_POINTER;
  try {
    return db_table_describe_catalog(inst, table, registration, count, columns);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Uses the same policy as DB_table_describe_from_dbms but the general describe entry of the shared
// code, where the other calls the marked catalogue describe directly.
int DB_table_describe(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* registration, int16_t* count,
                      DB_COLUMN_DEF** columns) {
  if (!inst || !table || !count || !columns) return QO_INVALID_POINTER;
  try {
    return vyr::cli::db_table_describe(describe_policy(), inst, table, registration, count, columns);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
