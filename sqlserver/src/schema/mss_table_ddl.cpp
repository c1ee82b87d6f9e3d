/*
 * Composes and runs the statements that create, alter, rename, truncate and drop tables, and hands
 * out identity values. The extern "C" functions reject null pointers and then work themselves or
 * through the helpers above them; a failed allocation in their try blocks becomes
 * QO_OUT_OF_MEMORY. A table name is first split into parts, then put back into SQL text in
 * brackets or bound as a value. Creating a table and adding a column share one type writer,
 * steered by options read from a configuration keyword. Zero means success, and after a failure
 * the native code in the instance's error record can decide which error the caller gets.
 */
#include "schema/mss_table_ddl.h"

#include <new>
#include <span>
#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_generators.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "schema/mss_privileges.h"
#include "schema/mss_table_index.h"
#include "shared_state/mss_sm_store.h"
#include "stream/mss_column_defs.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

// A column type code taken beside the DB_CT_ ones; its SQL type comes from the geometry storage
// option alone.
constexpr int32_t kNativeSpatial = 31;
// Counted in UTF-16 units of the bare name: 128 passes, 129 is refused.
constexpr int32_t kLongestTablePart = 128;
// A bit of a registration's object_flags; table_drop skips its permission probe when it is set.
constexpr int32_t kRegViewFlag = 0x80;

bool same_text(const Text& a, const char16_t* b) { return vyr::core::wequal_nocase(a, Text(b)); }

// Both outputs are written only on success. A release of -1 sets no_release, which the date type
// treats like major 10 or later.
int release_major(DB_INSTANCE* inst, int32_t* major, bool* no_release) {
  RELEASE_RECORD release{};
  if (int rc = DB_instance_get_release(inst, &release)) return rc;
  *major = release.major;
  *no_release = release.release == -1;
  return 0;
}

}  // namespace

// A parameter that is not set comes back as empty text, so callers test empty() and need no null
// check. The keyword itself must not be null when the caller has none: they check that first.
Text db_keyword_text(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  const VYRWCHAR* v = vyr::common::db_dbtune_param_get_string(k, id);
  return v ? vyr::core::wstr(v) : Text();
}

// The part is reduced to its bare form before it is bracketed, so a name that arrives quoted is
// not quoted twice.
Text db_bracketed_part(const Text& part) { return db_bracket_identifier(db_bare_part(part)); }

// A column name as one identifier.
int db_column_identifier(DB_INSTANCE* inst, const VYRWCHAR* name, Text* out) {
  const Text n = vyr::core::wstr(name);
  if (n.empty()) return QO_INVALID_NAME;
  // A name that opens with a bracket or a double quote skips the identifier check, since quoting
  // permits characters a plain name may not have.
  if (n.front() != u'[' && n.front() != u'"' && DB_check_identifier(inst, n.c_str()) != 0) return QO_INVALID_NAME;
  // An unquoted dot would make this a path instead of one identifier: a.b is refused, [a.b] goes
  // on.
  if (n.find(u'.') != Text::npos && n.front() != u'[' && n.front() != u'"') return QO_INVALID_NAME;
  *out = db_bracketed_part(n);
  return 0;
}

// The keyword's record, or null without a keyword; -87 when the keyword has no rows.
int db_load_keyword(DB_INSTANCE* inst, const VYRWCHAR* keyword, bool must_exist, DB_DBTUNE_KEYWORD** out,
                    int64_t object_flags) {
  *out = nullptr;
  // No keyword is a success with a null record, so callers have to test the pointer and not just
  // the return code.
  if (!keyword || !keyword[0]) return 0;
  if (int rc = vyr::common::db_dbtune_get_keyword(inst, object_flags, keyword, out)) return rc;
  // With must_exist false a keyword without rows of its own is still handed out, and the caller
  // looks at own_rows itself.
  if (must_exist && !(*out)->own_rows) return QO_DBTUNE_KEYWORD_NOTFOUND;
  return 0;
}

// Writes the SQL type with a leading blank, so callers append it straight to the column name. Size
// and digits are checked against the type, and a pair that does not fit gives QO_NAME_TOO_LONG. On
// an error the text stays empty, because it is cleared first and set only in a branch that
// succeeds.
int db_native_type_text(DB_INSTANCE* inst, const DB_COLUMN_DEF& c, const NativeTypeOptions& o, Text* out) {
  out->clear();
  const int32_t size = c.size, digits = c.decimal_digits;
  // The widest NUMERIC to be written. A DOUBLE beyond it turns into FLOAT(53): at level 2 or
  // higher, size 38 with 8 digits is NUMERIC(38,8), size 39 is FLOAT(53).
  const int32_t max_precision = o.server_level >= 2 ? 38 : 28;
  // Without a collation nothing is added, and the column takes the default collation of the
  // database.
  const Text collate = o.collation.empty() ? Text() : u"COLLATE " + o.collation;
  auto numeric = [&] {
    return u" NUMERIC(" + vyr::common::db_decimal(size) + u"," + vyr::common::db_decimal(digits) + u")";
  };
  switch (c.type) {
    case DB_CT_SMALLINT:
      if (size > 5 || digits != 0) return QO_NAME_TOO_LONG;
      *out = u" SMALLINT";
      return 0;
    case DB_CT_INTEGER:
      // Zero means no size was given; otherwise 5 to 10 is accepted, so 4 and 11 are both refused.
      if (!(size == 0 || (size >= 5 && size <= 10)) || digits != 0) return QO_NAME_TOO_LONG;
      *out = u" INTEGER";
      return 0;
    case DB_CT_FLOAT:
      // No size and no digits is REAL; 6 with 2 digits is NUMERIC(6,2); 6 without digits and 8
      // with 2 are refused.
      if (size == 0 && digits == 0) *out = u" REAL";
      else if (size <= 7 && digits > 0) *out = numeric();
      else return QO_NAME_TOO_LONG;
      return 0;
    case DB_CT_DOUBLE:
      // The test against the maximum comes first, so the NUMERIC branch cannot get a size above
      // it. Size 8 with 2 digits gives NUMERIC(8,2), size 10 without digits NUMERIC(10,0), size 8
      // without digits is refused.
      if ((size == 0 && digits == 0) || size > max_precision) *out = u" FLOAT(53)";
      else if ((size >= 7 && digits > 0) || size >= 10) *out = numeric();
      else return QO_NAME_TOO_LONG;
      return 0;
    case DB_CT_STRING:
      // The flag is set by DB_instance_set_property. Metadata columns ignore it and keep the
      // narrow type below.
      if (inst->generic_string_type && !o.metadata) {
        const Text base = o.unicode ? u" NVARCHAR" : u" VARCHAR";
        // The longest length SQL Server takes before MAX is needed: size 5000 becomes
        // NVARCHAR(MAX) when unicode is on, but VARCHAR(5000) when it is off.
        const int32_t limit = o.unicode ? 4000 : 8000;
        *out = base + (size > limit ? u"(MAX) " : size == 0 ? u"(255) " : u"(" + vyr::common::db_decimal(size) + u") ");
        if (o.unicode) *out += collate;
        return 0;
      }
      // This path stays narrow whatever the unicode option says, and no collation is added.
      if (size == 0 && digits == 0) *out = u" VARCHAR(255)";
      else if (size >= 1 && size <= 8000) *out = u" VARCHAR(" + vyr::common::db_decimal(size) + u")";
      else if (size > 8000) *out = u" VARCHAR(MAX)";
      else return QO_NAME_TOO_LONG;
      return 0;
    case DB_CT_BLOB:
      *out = u" VARBINARY(MAX)";
      return 0;
    case DB_CT_DATE: {
      int32_t major = 0;
      bool no_release = false;
      // The release is asked for only from level 5 on; below that the answer is DATETIME in any
      // case. At level 5 a major of 9 still gives DATETIME, and 10 gives DATETIME2.
      if (o.server_level >= 5) {
        if (int rc = release_major(inst, &major, &no_release)) return rc;
      }
      *out = o.server_level >= 5 && (major >= 10 || no_release) ? u" DATETIME2" : u" DATETIME";
      return 0;
    }
    case DB_CT_SHAPE:
      // Outside metadata a shape has no native type here and ends in the error below. Within it, a
      // storage other than GEOMETRY, an empty one included, means geography.
      if (!o.metadata) break;
      *out = same_text(o.geometry_storage, u"GEOMETRY") ? u" geometry" : u" geography";
      return 0;
    case DB_CT_XML:
      *out = u" XML";
      return 0;
    case DB_CT_INT64:
      // Refused below level 2. A given size must be 10 to 19, so 9 fails although the value would
      // fit.
      if (o.server_level < 2 || !(size == 0 || (size >= 10 && size <= 19)) || digits != 0) return QO_NAME_TOO_LONG;
      *out = u" BIGINT";
      return 0;
    case DB_CT_UUID:
      *out = u" uniqueidentifier";
      return 0;
    case DB_CT_CLOB:
      *out = u" VARCHAR(MAX)";
      return 0;
    case DB_CT_NSTRING:
      // The blank after the length separates it from COLLATE; without a collation it is just a
      // trailing blank.
      if (size == 0 && digits == 0) *out = u" NVARCHAR(255) " + collate;
      else if (size >= 1 && size <= 4000) *out = u" NVARCHAR(" + vyr::common::db_decimal(size) + u") " + collate;
      else if (size > 4000) *out = u" NVARCHAR(MAX) " + collate;
      else return QO_NAME_TOO_LONG;
      return 0;
    case DB_CT_NCLOB:
      *out = u" NVARCHAR(MAX) " + collate;
      return 0;
    case kNativeSpatial:
      // Stricter than the shape case: the storage must be one of the two words, in either letter
      // case, and an empty one is refused.
      if (same_text(o.geometry_storage, u"GEOMETRY")) *out = u" geometry";
      else if (same_text(o.geometry_storage, u"GEOGRAPHY")) *out = u" geography";
      else {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "DB_table_create() - Invalid storage type. GEOMETRY_STORAGE type must be GEOMETRY or "
                         "GEOGRAPHY.\n");
        return QO_UNSUPPORTED_STORAGE;
      }
      return 0;
    default:
      break;
  }
  // Reached by an unknown type code and by a shape column outside metadata.
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_get_native_type()::Invalid column type (%d)\n", c.type);
  return QO_INVALID_COLUMN_TYPE;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

namespace {

// A native XML column where the keyword keeps XML in the engine's own tables: -53.
int refuse_native_xml(DB_INSTANCE* inst, const DB_COLUMN_DEF& column, const Text& xml_storage) {
  // With no keyword the storage text is empty, so an XML column passes.
  if (column.type != DB_CT_XML || !same_text(xml_storage, u"VYR_XML")) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "Attempt to create native DB XML type failed because the dbtune keyword XMLCOLUMN_STORAGE "
                   "parameter is set to VYR_XML type.\n");
  return QO_INVALID_COLUMN_TYPE;
}

// Names, types and keyword are all checked while the statement is being composed, before the
// commit and the CREATE. A refused column therefore leaves the database and the open transaction
// as they were.
int table_create(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count, const DB_COLUMN_DEF* columns,
                 const VYRWCHAR* keyword, int32_t kind) {
  // Cleared first, because the native code read after sp_tableoption has to belong to this call.
  vyr_xerr_clear(&inst->common.xerr);
  NativeTypeOptions o;
  if (int rc = db_get_server_version_level(inst, &o.server_level)) return rc;
  TableNameParts parts;
  Text object;
  if (int rc = db_split_in_current_database(inst, table, &parts, &object)) return rc;
  if (db_bare_part(parts.table).size() > size_t(kLongestTablePart)) return QO_INVALID_NAME;
  DB_DBTUNE_KEYWORD* k = nullptr;
  // A keyword without rows is an error here, so a non-null record below has own_rows set.
  if (int rc = db_load_keyword(inst, keyword, true, &k)) return rc;
  Text xml_storage, xml_schema, xml_type;
  if (k) {
    // Only the word FALSE, in any letter case, selects narrow strings; a parameter that is not set
    // counts as wide.
    o.unicode = !same_text(db_keyword_text(k, kUNICODE_STRING), u"FALSE");
    o.collation = db_keyword_text(k, kCOLLATION_NAME);
    xml_storage = db_keyword_text(k, kXML_COLUMN_STORAGE);
    xml_schema = db_keyword_text(k, kXML_COLUMN_SCHEMA);
    xml_type = db_keyword_text(k, kXML_COLUMN_TYPE);
    o.geometry_storage = db_keyword_text(k, kGEOMETRY_STORAGE);
  }
  // The table goes into the connection's default schema of the current database.
  Text sql = u"CREATE TABLE " + db_bracketed_part(parts.table) + u" (";
  // Set by BLOB, CLOB and NCLOB columns. A string column long enough to become a MAX type does not
  // set it.
  bool long_values = false;
  for (int32_t i = 0; i < count; ++i) {
    const DB_COLUMN_DEF& c = columns[i];
    if (i) sql += u", ";
    if (int rc = refuse_native_xml(inst, c, xml_storage)) return rc;
    Text name, type;
    if (int rc = db_column_identifier(inst, c.name, &name)) return rc;
    if (int rc = db_native_type_text(inst, c, o, &type)) return rc;
    sql += u" " + name + type;
    // Binds the column to an XML schema collection. With schema S and no type set, the column
    // reads XML (CONTENT S).
    if (c.type == DB_CT_XML && !xml_schema.empty())
      sql += u" (" + (xml_type.empty() ? Text(u"CONTENT") : xml_type) + u" " + xml_schema + u") ";
    // Any value of nullable other than 1 means NOT NULL.
    sql += c.nullable == 1 ? u" NULL" : u" NOT NULL";
    long_values = long_values || c.type == DB_CT_BLOB || c.type == DB_CT_CLOB || c.type == DB_CT_NCLOB;
  }
  sql += u") ";
  if (k && k->own_rows) {
    // Adds and deletes tables have storage parameters of their own; any other kind uses the base
    // table's. The text is appended unchanged, so it must be valid after the closing parenthesis
    // of CREATE TABLE.
    const int32_t id = kind == DB_TABLE_KIND_ADDS ? kA_STORAGE : kind == DB_TABLE_KIND_DELETES ? kD_STORAGE : kB_STORAGE;
    const Text storage = db_keyword_text(k, id);
    if (!storage.empty()) sql += u" " + storage;
  }
  // The caller's open transaction is ended before the DDL runs; if that fails, no table is
  // created.
  if (int rc = db_trans_commit_or_restart(inst)) return rc;
  if (int rc = db_execute_immediate(inst, sql, true, 1)) return rc;
  // The table is complete at this point. Only a keyword that asks for out-of-row storage, on a
  // table with a long column, needs the extra step.
  if (!(k && k->own_rows && vyr::common::db_dbtune_param_get_int(k, kB_OUT_OF_ROW) > 0 && long_values)) return 0;
  constexpr int32_t kOptionAlreadySet = 15386;
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam one[] = {{DB_CT_NSTRING, 160}};
  // With this option on, SQL Server keeps large values outside the data row and leaves a pointer
  // in it.
  int rc = db_cursor_prepare(st, inst, u"sp_tableoption ?,'large value types out of row','1' ", one);
  if (rc == 0) rc = db_cursor_set_text(st, 1, db_bare_part(parts.table));
  if (rc == 0) rc = st.execute();
  // The procedure returns no result set, so "no more rows" is success; so is the native code for
  // an option that already has this value.
  if (rc == QO_NO_MORE_ROWS || (rc != 0 && inst->common.xerr.dbms_code == kOptionAlreadySet)) return 0;
  if (rc == 0) return 0;
  // The option's error is the answer, not the drop's.
  const DB_XERR kept = inst->common.xerr;
  // The new table is dropped again, since it lacks the storage asked for. The result of this drop
  // is not looked at.
  db_execute_immediate(inst, u"drop table " + db_bracketed_part(parts.owner) + u"." + db_bracketed_part(parts.table), true, 1);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Set text in row option error\n");
  inst->common.xerr = kept;
  return rc;
}

// More lenient than table_create: a keyword without its own rows is accepted. Its XML and geometry
// storage are still read, while unicode and collation keep their defaults.
int table_add_column(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_DEF* column,
                     const DB_REGINFO* registration) {
  vyr_xerr_clear(&inst->common.xerr);
  TableNameParts parts;
  Text object;
  if (int rc = db_split_in_current_database(inst, table, &parts, &object)) return rc;
  NativeTypeOptions o;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (registration && registration->config_keyword[0]) {
    if (int rc = db_load_keyword(inst, registration->config_keyword, false, &k)) return rc;
  }
  Text xml_storage;
  if (k) {
    if (k->own_rows) {
      o.unicode = !same_text(db_keyword_text(k, kUNICODE_STRING), u"FALSE");
      o.collation = db_keyword_text(k, kCOLLATION_NAME);
    }
    xml_storage = db_keyword_text(k, kXML_COLUMN_STORAGE);
    o.geometry_storage = db_keyword_text(k, kGEOMETRY_STORAGE);
  }
  if (int rc = refuse_native_xml(inst, *column, xml_storage)) return rc;
  // Has to come before the type text, which reads the level for NUMERIC precision, BIGINT and
  // dates.
  if (int rc = db_get_server_version_level(inst, &o.server_level)) return rc;
  Text name, type;
  if (int rc = db_column_identifier(inst, column->name, &name)) return rc;
  if (int rc = db_native_type_text(inst, *column, o, &type)) return rc;
  Text sql = u"ALTER TABLE " + object + u" ADD " + name + type;
  // SQL Server needs a value for the rows already there when a NOT NULL column is added. A uuid
  // column gets the zero uuid as its default; for other types the server's refusal on a filled
  // table is returned. The default is a constraint, which DB_table_drop_column has to remove
  // before the column.
  if (column->nullable == 1) sql += u" NULL";
  else if (column->type == DB_CT_UUID) sql += u" NOT NULL DEFAULT '{00000000-0000-0000-0000-000000000000}'";
  else sql += u" NOT NULL";
  int rc = db_execute_immediate(inst, sql, true, 1);
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "DB_table_add_column(%U) Execute DDL Error (%d)\n", table, rc);
  return rc;
}

// Drops a table and, when it is registered, the id table and the two procedures that belong to its
// registration. The drops run one after another with their results kept, so a failed table drop
// does not by itself stop the cleanup.
int table_drop(DB_INSTANCE* inst, const VYRWCHAR* table) {
  vyr_xerr_clear(&inst->common.xerr);
  TableNameParts parts;
  Text object;
  if (int rc = db_split_in_current_database(inst, table, &parts, &object)) return rc;
  DB_REGINFO reg{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  // An installed hook answers with its own server context; otherwise the shared state store is
  // asked.
  int found = h.registration_by_name_hook ? h.registration_by_name_hook(h.server_context, table, &reg)
                                          : db_shared_state_store().registration_get_by_name(inst, table, &reg);
  // Without a registration there are no generator objects to find, so the plain drop is the whole
  // job.
  if (found != 0)
    return db_execute_immediate(inst, u"drop table " + db_bracketed_part(parts.database) + u"." + object, true, 1);

  // The generator of the registration, in its database and owner schema.
  IdGeneratorNames names;
  // The names come from the registration and are built before the first drop; a failure here
  // leaves everything in place.
  if (int rc = db_generator_names(inst, reg.database_name, reg.owner, reg.registration_id, &names)) return rc;
  const Text owner = vyr::core::wstr(reg.owner);
  const Text user = db_current_user_name(inst);
  // SQL Server reports a missing table and a missing right to drop it with the same error. When
  // the owner is somebody else, that error needs a second look.
  const bool others = db_compare_names(inst, db_bare_part(owner).c_str(), db_bare_part(user).c_str()) != 0;
  const Text registered = db_bracketed_part(owner) + u"." + db_bracketed_part(vyr::core::wstr(reg.table_name));
  int table_rc = db_execute_immediate(inst, u"drop table " + registered, true, 1);
  if (table_rc == QO_TABLE_NOEXIST && others && !(reg.object_flags & kRegViewFlag)) {
    vyr::odbc::CliCursor probe;
    // The condition is never true, so a readable table answers "no more rows" and is thereby shown
    // to exist. The return comes before the generator is touched, so a table that stays keeps its
    // ids.
    if (probe.prepareAndExecute(inst, nullptr, u"SELECT * FROM " + registered + u" WHERE 1 = 0", kCursorPrimary) ==
        QO_NO_MORE_ROWS)
      return QO_NO_PERMISSIONS;  // the table is there but this user may not drop it
  }
  int ids_rc = 0;
  {
    vyr::odbc::CliCursor probe;
    int rc = probe.prepareAndExecute(inst, nullptr, u"SELECT id_type, base_id, num_ids, last_id from " + names.table,
                                     kCursorPrimary);
    // A missing table or column means there is no id table of the expected form, and ids_rc stays
    // 0. Any other answer leads to the drop.
    if (rc != QO_TABLE_NOEXIST && rc != QO_COLUMN_NOEXIST) {
      // The select is closed first, so its open statement does not hold the table that is about to
      // be dropped.
      probe.reset();
      ids_rc = db_execute_immediate(inst, u"drop table " + names.table_ddl, true, 1);
      // The probe has just got past "no such table", so under another owner this answer means a
      // missing right.
      if (ids_rc == QO_TABLE_NOEXIST && others) return QO_NO_PERMISSIONS;
    }
  }
  int get_rc = db_execute_immediate(inst, u"DROP PROCEDURE " + names.get_ids_ddl, true, 1);
  int return_rc = db_execute_immediate(inst, u"DROP PROCEDURE " + names.return_ids_ddl, true, 1);
  // The first failure in order of weight is reported: the table, the id table, then the
  // procedures. A procedure that was already gone does not count as a failure.
  if (table_rc != 0) return table_rc;
  if (ids_rc != 0) return ids_rc;
  if (get_rc != 0 && get_rc != QO_TABLE_NOEXIST) return get_rc;
  if (return_rc != 0 && return_rc != QO_TABLE_NOEXIST) return return_rc;
  return 0;
}

// The next identity value: the seed while the table has never had a row, else the
// current value plus the increment; taken from the identity, which goes on past it.
int next_identity(DB_INSTANCE* inst, const VYRWCHAR* table, int64_t* value) {
  *value = 0;
  TableNameParts parts;
  Text object;
  if (int rc = db_split_in_current_database(inst, table, &parts, &object)) return rc;
  // Unbracketed owner.table, used both as a bound value and inside the DBCC literal.
  const Text name = db_bare_part(parts.owner) + u"." + db_bare_part(parts.table);
  bool seed_null = false, incr_null = false, current_null = false, last_null = false;
  int64_t seed = 0, incr = 0, current = 0, last = 0;
  int rc = 0;
  {
    // Closed before the reseed below, which runs on the same connection.
    vyr::odbc::CliCursor q;
    const vyr::common::CursorParam four[] = {
        {DB_CT_NSTRING, 200}, {DB_CT_NSTRING, 200}, {DB_CT_NSTRING, 200}, {DB_CT_NSTRING, 200}};
    rc = db_cursor_prepare(
        q, inst,
        u"SELECT CAST(IDENT_SEED(?) AS BIGINT), CAST(IDENT_INCR(?) AS BIGINT), CAST(IDENT_CURRENT(?) AS "
        u"BIGINT), CAST((SELECT last_value FROM sys.identity_columns WHERE object_id = OBJECT_ID(?)) AS BIGINT)",
        four);
    // The statement asks four questions about the same table, so one name fills all four markers.
    for (int i = 1; i <= 4 && rc == 0; ++i) rc = db_cursor_set_text(q, i, name);
    if (rc == 0) rc = q.execute();
    if (rc == QO_NO_MORE_ROWS) return QO_NO_AUTOINCREMENT;
    if (rc != 0) return rc;
    db_cursor_int64(q, 1, &seed_null, &seed);
    db_cursor_int64(q, 2, &incr_null, &incr);
    db_cursor_int64(q, 3, &current_null, &current);
    db_cursor_int64(q, 4, &last_null, &last);
  }
  // Seed and increment are null when the table has no identity column or cannot be found. A null
  // last value is different: the identity exists but has not produced a value yet.
  if (seed_null || incr_null) return QO_NO_AUTOINCREMENT;
  // No value was ever taken: the seed comes first.
  const int64_t next = last_null ? seed : current + incr;
  // The value is the client's: the identity is reseeded past it, or the next row the
  // DBMS numbers would take it too. A reseed of a table that never held a row hands its
  // value to the next row itself, else the value plus the increment.
  Text quoted;
  // The name stands inside a quoted literal in the DBCC statement, so a quote in it is doubled:
  // a'b becomes a''b.
  for (char16_t c : name) {
    quoted += c;
    if (c == u'\'') quoted += c;
  }
  // With seed 1, increment 1 and an unused identity, the caller gets 1 and the reseed is 2, which
  // the next row takes itself. With a current value of 7 the caller gets 8, the reseed is 8, and
  // the next row takes 9.
  const std::string reseed = std::to_string(last_null ? next + incr : next);
  rc = db_execute_on(inst, inst->primary,
                     u"DBCC CHECKIDENT (N'" + quoted + u"', RESEED, " + Text(reseed.begin(), reseed.end()) + u")", true);
  // The caller's value is still 0 here; it is set only once the identity has moved past it, so a
  // number that could be given out twice is not returned.
  if (rc != 0) return rc;
  *value = next;
  return 0;
}

}  // namespace

extern "C" {

int DB_table_create(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t column_count, const DB_COLUMN_DEF* columns,
                    const VYRWCHAR* keyword, int32_t kind) {
  // A null column array is accepted only together with a count of zero or less.
  if (!inst || !table || (column_count > 0 && !columns)) return QO_INVALID_POINTER;
  try {
    return table_create(inst, table, column_count, columns, keyword, kind);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_add_column(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_DEF* column,
                        const DB_REGINFO* registration) {
  // The registration may be null; the column is then written without a keyword.
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  try {
    return table_add_column(inst, table, column, registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_drop(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    return table_drop(inst, table);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// SQL Server refuses to drop a column that still has a default constraint or an index. The
// constraint goes first, then the indexes, then the column, and a failure stops the sequence
// there.
int DB_table_drop_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    TableNameParts parts;
    Text object, name;
    if (int rc = db_table_sql_name(inst, table, db_current_user_name(inst), &parts, &object)) return rc;
    if (!db_database_is_usable(inst, nullptr, db_bare_part(parts.database).c_str())) return QO_INVALID_DATABASE;
    if (int rc = db_column_identifier(inst, column, &name)) return rc;
    Text constraint;
    {
      // The constraint often has a name made up by the server, so it is looked up in the catalog.
      // The inner block closes this cursor before the ALTER statements run.
      vyr::odbc::CliCursor st;
      const vyr::common::CursorParam two[] = {{DB_CT_NSTRING, 226}, {DB_CT_NSTRING, 160}};
      int rc =
          db_cursor_prepare(st, inst,
                            u"SELECT o.name from sys.sysobjects o INNER JOIN sys.syscolumns c     ON o.id = c.cdefault "
                            u"WHERE c.id = OBJECT_ID(?) AND     c.name= ?",
                            two);
      if (rc == 0) rc = db_cursor_set_text(st, 1, object);
      // Bound as a value to compare with the catalog's name, so it is folded and bare, unlike the
      // bracketed name in the DDL.
      if (rc == 0) rc = db_cursor_set_text(st, 2, db_bare_part(db_fold_part(inst, vyr::core::wstr(column))));
      if (rc == 0) rc = st.execute();
      bool null = false;
      if (rc == 0) db_cursor_text(st, 1, &null, &constraint);
      // No row just means the column has no default; the constraint name stays empty and the next
      // step is skipped.
      if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
    }
    if (!constraint.empty()) {
      int rc = db_execute_immediate(inst, u"ALTER TABLE " + object + u" DROP CONSTRAINT " +
                                              db_bracket_identifier(constraint), true, 1);
      if (rc != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "DB_table_drop_column(%U) drop default constraint error (%d)\n", table, rc);
        return rc;
      }
    }
    if (int rc = db_drop_indexes_on_column(inst, table, column)) return rc;
    int rc = db_execute_immediate(inst, u"ALTER TABLE " + object + u" DROP COLUMN " + name, true, 1);
    if (rc != 0)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_drop_column(%U) Execute DDL Error (%d)\n", table,
                       rc);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_truncate(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    TableNameParts parts;
    Text object;
    if (int rc = db_table_sql_name(inst, table, db_current_user_name(inst), &parts, &object)) return rc;
    if (!db_database_is_usable(inst, nullptr, db_bare_part(parts.database).c_str())) return QO_INVALID_DATABASE;
    // TRUNCATE also puts an identity column back to its seed, and the server refuses it while a
    // foreign key refers to the table.
    return db_execute_immediate(inst, u"TRUNCATE TABLE " + db_bracketed_part(parts.database) + u"." + object, true, 1);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_rename(DB_INSTANCE* inst, const VYRWCHAR* old_name, const VYRWCHAR* new_name) {
  if (!inst || !old_name || !new_name) return QO_INVALID_POINTER;
  try {
    TableNameParts parts;
    Text object;
    if (int rc = db_table_sql_name(inst, old_name, db_current_user_name(inst), &parts, &object)) return rc;
    if (!db_database_is_usable(inst, nullptr, db_bare_part(parts.database).c_str())) return QO_INVALID_DATABASE;
    // sp_rename stores the new name literally, so it is checked before the call.
    if (db_check_table_name(inst, new_name) != 0) return QO_INVALID_NAME;
    // Both names go as values, never as text of the statement.
    vyr::odbc::CliCursor st;
    const vyr::common::CursorParam two[] = {{DB_CT_NSTRING, 226}, {DB_CT_NSTRING, 160}};
    int rc = db_cursor_prepare(st, inst, u"{ call sp_rename (?, ?) }", two);
    if (rc == 0) rc = db_cursor_set_text(st, 1, object);
    if (rc == 0) rc = db_cursor_set_text(st, 2, vyr::core::wstr(new_name));
    if (rc == 0) rc = st.execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc == 0) return db_trans_commit_or_restart(inst);
    const int32_t native = inst->common.xerr.dbms_code;
    // Errors of sp_rename arrive as a general I/O error; the native code tells a missing table
    // from a name already in use.
    if (rc == QO_DB_IO_ERROR && native == 15225) return QO_TABLE_NOEXIST;
    if (rc == QO_DB_IO_ERROR && native == 15335) return QO_OBJECT_EXISTS;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "DB_table_rename Execute error (%d).\n", rc);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_rename_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                           const VYRWCHAR* new_column) {
  if (!inst || !table || !column || !new_column) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    TableNameParts parts;
    Text object, old_name;
    if (int rc = db_table_sql_name(inst, table, db_current_user_name(inst), &parts, &object)) return rc;
    if (int rc = db_column_identifier(inst, column, &old_name)) return rc;
    // The new name must be a single plain identifier: sp_rename would make a dot part of the
    // column's name.
    if (DB_check_identifier(inst, new_column) != 0 || vyr::core::wstr(new_column).find(u'.') != Text::npos)
      return QO_INVALID_NAME;
    vyr::odbc::CliCursor st;
    const vyr::common::CursorParam two[] = {{DB_CT_NSTRING, 260}, {DB_CT_NSTRING, 32}};
    int rc = db_cursor_prepare(st, inst, u"{ call sp_rename (?, ?, 'COLUMN') }", two);
    // The procedure expects the column as a path below its table. The old name is bracketed so
    // that a special character in it is not read as a separator.
    if (rc == 0) rc = db_cursor_set_text(st, 1, object + u"." + old_name);
    if (rc == 0) rc = db_cursor_set_text(st, 2, vyr::core::wstr(new_column));
    if (rc == 0) rc = st.execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc == 0) return db_trans_commit_or_restart(inst);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_table_alter_rename_column (%U) Execute DDL Error (%d)\n",
                     table, rc);
    // The general I/O error is narrowed to a failed rename; other codes pass unchanged.
    return rc == QO_DB_IO_ERROR ? QO_COLUMN_RENAME_FAILED : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_set_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR*, int32_t flag) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    TableNameParts parts;
    Text object;
    if (int rc = db_table_sql_name(inst, table, db_current_user_name(inst), &parts, &object)) return rc;
    // The sense is reversed: automatic numbering on (a nonzero flag) means identity_insert off.
    // The setting belongs to the session, so it goes to the primary connection, and SQL Server
    // allows it on for one table at a time. The column argument is not needed, as a table has at
    // most one identity column.
    return db_execute_on(inst, inst->primary,
                         u"set identity_insert " + db_bracketed_part(parts.database) + u"." + object + (flag ? u" off" : u" on"),
                         true);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_get_next_aincr_id(DB_INSTANCE* inst, const VYRWCHAR* table, int64_t* value) {
  if (!inst || !table || !value) return QO_INVALID_POINTER;
  try {
    return next_identity(inst, table, value);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_reset_autoincrement(DB_INSTANCE* inst, const VYRWCHAR*) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return 0;
}

int DB_table_get_owner(DB_INSTANCE* inst, const VYRWCHAR* table, VYRWCHAR* owner) {
  if (!inst || !table || !owner) return QO_INVALID_POINTER;
  // Emptied before the lookup, so an error after this point leaves an empty owner and no stale
  // text. The buffer must have room for MSS_NAME_LEN units.
  owner[0] = 0;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    TableNameParts parts;
    Text object;
    if (int rc = db_split_in_current_database(inst, table, &parts, &object)) return rc;
    vyr::odbc::CliCursor st;
    const vyr::common::CursorParam two[] = {{DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32}};
    int rc = db_cursor_prepare(
        st, inst,
        u"SELECT USER_NAME(o.principal_id), USER_NAME(s.principal_id)    FROM sys.objects o INNER JOIN "
        u"sys.schemas s ON o.schema_id = s.schema_id    WHERE o.name = ? and o.schema_id = schema_id (?)",
        two);
    if (rc == 0) rc = db_cursor_set_text(st, 1, db_bare_part(parts.table));
    if (rc == 0) rc = db_cursor_set_text(st, 2, db_bare_part(parts.owner));
    if (rc == 0) rc = st.execute();
    if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOEXIST;
    if (rc != 0) return rc;
    Text name;
    bool null = false;
    db_cursor_text(st, 1, &null, &name);
    // An object has a principal of its own only when its ownership was set apart from its schema;
    // normally that is null and the schema's owner is the answer.
    if (null) db_cursor_text(st, 2, &null, &name);
    vyr::core::wcopy(owner, MSS_NAME_LEN, name);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_instance_set_property(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* value) {
  if (!inst || !name) return QO_INVALID_POINTER;
  const Text n = vyr::core::wstr(name);
  // Both names set the same switch and are matched exactly, while TRUE is accepted in any letter
  // case. A null or different value turns it off, and an unknown property name is ignored with a
  // return of 0.
  if (n == u"QO_UNICODE_STRING_TYPE_ONLY" || n == u"QO_GENERIC_DDL_STRING_TYPE") {
    const int32_t on = value && vyr::core::wequal_nocase(vyr::core::wstr(value), u"TRUE") ? 1 : 0;
    // One property: the type writer reads the instance's flag, a registered column's
    // change the hooks' one (a narrow text column widens as a wide one only with it).
    inst->generic_string_type = on;
    inst->common.hooks.unicode_string_types = on;
  }
  return 0;
}

}  // extern "C"
