// Size, decimal digits and object id go as values or NULL by the row's client type.
#include "registry/db2_column_registry.h"

#include <algorithm>
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_procs.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "connection/db2_statement_cache.h"
#include "tables/db2_table_describe.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/column_registry.h"
#include "vyr/cli/registry/column_registry_fill.h"
#include "vyr/common/backend.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/raster_column_record.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// COLUMN_REGISTRY's marks of a column.
constexpr int32_t kColMarkShape = 0x20000, kColMarkRaster = 0x80000, kColMarkXml = 0x100000;
// Bits that column_sql_type_mark takes from the described SQL type. It returns one of them or 0,
// so a column gets at most one of these six from its description.
constexpr int32_t kColMarkDbclob = 0x8000000, kColMarkWchar = 0x4000000, kColMarkBinary = 0x2000000;
constexpr int32_t kColMarkDate = 0x400000, kColMarkTime = 0x800000, kColMarkTimestamp = 0x1000000;
// DB2's SQL type of DBCLOB; the others are ODBC's.
constexpr int16_t kColSqlDbclob = -350;

// Which of size, decimal digits and object id the direct insert sends as NULL.
struct DirectInsertNulls {
  // True means the value is sent as NULL. False means it is sent as it stands, even when it is 0.
  bool size, digits, object_id;
};
// Chooses by the client type's number. Type 3 gives {false, false, true}: size and digits go as
// values, the object id as NULL. The table differs from procedure_nulls in type 10 alone, whose
// size is NULL here and a value there, so a change to one table has to be weighed for the other.
DirectInsertNulls direct_insert_nulls(int32_t type) {
  switch (type) {
    case 3: case 4: return {false, false, true};
    case 6: case 10: return {true, true, true};
    case 8: case 9: case 13: case 15: return {true, true, false};
    case 1: case 2: case 5: case 7: case 11: case 12: case 14: return {false, true, true};
    // An unlisted type suppresses nothing. Its object id then goes as the number the fill left,
    // which is 0 for a column that is neither shape nor raster.
    default: return {false, false, false};
  }
}

// The object id is a separate argument because db_column_registry_fill_object returns it beside
// the row. The arguments must stay in the order of the format's fields, as a printf-style call
// matches them by position.
void log_column_row(VYR_ERRLOG* log, const DB_COLUMN_REGINFO& r, int32_t object_id) {
  MUB_print_vyrerr(log, VYR_LOG_ERROR,
                   "table_name       = \"%U\"\nowner            = \"%U\"\ncolumn_name      = \"%U\"\nvyr_type         "
                   "= %d\nsize             = %d\ndecimal_digits   = %d\ndescription      = \"%U\"\nobject_flags     = "
                   "%x\nobject_id        = %d\n",
                   r.table_name, r.owner, r.column_name, r.vyr_type, r.column_size, r.decimal_digits, r.description,
                   r.object_flags, object_id);
}

// The marks DB2's SQL type of a described column adds.
int32_t column_sql_type_mark(int32_t client_type, int16_t sql_type) {
  // The client type picks the family first, and the SQL type is read within it. A DB_CT_STRING
  // described as SQL_WCHAR gives 0x4000000, while the same SQL type under a numeric client type
  // gives 0.
  switch (client_type) {
    case DB_CT_STRING: case DB_CT_BLOB: case DB_CT_CLOB: case DB_CT_NSTRING: case DB_CT_NCLOB:
      if (sql_type == kColSqlDbclob) return kColMarkDbclob;
      if (sql_type == SQL_WCHAR) return kColMarkWchar;
      if (sql_type == SQL_BINARY) return kColMarkBinary;
      return 0;
    case DB_CT_DATE:
      // Both the ODBC 2 codes (SQL_DATE, SQL_TIME, SQL_TIMESTAMP) and the ODBC 3 codes
      // (SQL_TYPE_...) are accepted, since either may stand for the same type. DB_CT_DATE covers
      // date, time and timestamp alike, so the mark is what tells them apart.
      if (sql_type == SQL_DATE || sql_type == SQL_TYPE_DATE) return kColMarkDate;
      if (sql_type == SQL_TIME || sql_type == SQL_TYPE_TIME) return kColMarkTime;
      if (sql_type == SQL_TIMESTAMP || sql_type == SQL_TYPE_TIMESTAMP) return kColMarkTimestamp;
      return 0;
    default:
      return 0;
  }
}

// The describe hook of both policies' shared code path for marks: definitions go out as a malloc
// block, which the receiver has to release with free, and the marks run parallel to them by index.
// If the describe fails, the count is 0 and the block pointer null.
int describe_column_marks(DB_INSTANCE* inst, const DB_REGINFO& reg, const VYRWCHAR* table, int16_t* count,
                        DB_COLUMN_DEF** defs, std::vector<int32_t>* marks) {
  *count = 0;
  *defs = nullptr;
  Db2Described d;
  if (int rc = db_table_describe_from_dbms(inst, table, &reg, &d)) return rc;
  *defs = static_cast<DB_COLUMN_DEF*>(std::malloc(d.defs.size() * sizeof(DB_COLUMN_DEF) + 1));
  // The extra byte in the request keeps its size above zero. malloc(0) may return null, and a
  // table described with no columns would then be taken for a lack of memory.
  if (!*defs) return QO_OUT_OF_MEMORY;
  std::memcpy(*defs, d.defs.data(), d.defs.size() * sizeof(DB_COLUMN_DEF));
  *count = int16_t(d.defs.size());
  // Zeroing first gives a mark to every definition, so the two arrays have the same length even if
  // fewer SQL types than definitions were described. A column without a SQL type keeps 0.
  marks->assign(d.defs.size(), 0);
  for (size_t i = 0; i < d.defs.size() && i < d.sql_types.size(); ++i)
    (*marks)[i] = column_sql_type_mark(d.defs[i].type, d.sql_types[i]);
  return 0;
}

// Built once, at the first call, and shared by later ones. The function-local static makes that
// first call thread-safe, and the policy must stay free of anything that belongs to one instance.
const vyr::cli::ColumnFillPolicy& column_fill_policy() {
  static const vyr::cli::ColumnFillPolicy policy = [] {
    vyr::cli::ColumnFillPolicy p;
    p.shape = kColMarkShape;
    p.raster = kColMarkRaster;
    p.raster_both = 0;
    p.xml = kColMarkXml;
    p.rowid_match = db_compare_names;
    p.describe = describe_column_marks;
    return p;
  }();
  return policy;
}

// Which of size, decimal digits and object id the procedures send as NULL; a type the
// table does not name sends all three.
DirectInsertNulls procedure_nulls(int32_t type) {
  // Type 10 keeps its size here, so vyr_insert_colreg and vyr_update_colreg receive it, whereas
  // the direct insert sends NULL for it.
  switch (type) {
    case 1: case 2: case 5: case 7: case 10: case 11: case 12: case 14: return {false, true, true};
    case 3: case 4: return {false, false, true};
    case 6: return {true, true, true};
    case 8: case 9: case 13: case 15: return {true, true, false};
    default: return {false, false, false};
  }
}

// A row of a table of another database (-162) or of another user's table (-25, but for
// the admin user) is not written.
int column_row_allowed(DB_INSTANCE* inst, const DB_COLUMN_REGINFO& r) {
  // An empty database name stands for the connected database and passes. This test comes first, so
  // a row that fails on both database and owner reports the database.
  if (r.database_name[0] && db_compare_names(r.database_name, inst->database) != 0) return QO_INVALID_DATABASE;
  // Either match is enough: the row's owner is the current user, or the current user is the admin
  // schema, which may write rows of other owners.
  if (db_compare_names(r.owner, inst->current_user) != 0 && db_compare_names(inst->current_user, kAdminSchema) != 0)
    return QO_NO_PERMISSIONS;
  return 0;
}

// Puts the instance's database in place of an empty name, in line with column_row_allowed, which
// lets an empty name pass as the connected database.
Text column_database(DB_INSTANCE* inst, const DB_COLUMN_REGINFO& r) {
  return vyr::core::wstr(r.database_name[0] ? r.database_name : inst->database);
}

// One row through vyr_insert_colreg or vyr_update_colreg: 0, -55 for a type the engine
// does not support (nothing sent), or the procedure's or statement's code.
int write_column_row(DB_INSTANCE* inst, const char16_t* procedure, const DB_COLUMN_REGINFO& entry) {
  if (entry.vyr_type == DB_CT_OTHER) return QO_INVALID_DATA_TYPE;
  // Tested before the fill, so a refused row costs no layer or raster lookup.
  if (int rc = column_row_allowed(inst, entry)) return rc;
  // The fill adds marks and perhaps a description, so it works on a copy and the caller's entry
  // stays as it was.
  DB_COLUMN_REGINFO r = entry;
  int32_t object_id = 0;
  if (int rc = db_column_registry_fill_object(inst, &r, &object_id)) return rc;
  // Must follow the fill, as must the list below: the object id, the marks and the description
  // sent are those the fill left. For type 8, size and digits go as NULL and the object id as a
  // value.
  const DirectInsertNulls n = procedure_nulls(r.vyr_type);
  // Values go by position, with the table before the owner. The call text is built for two
  // parameters more than this list has, 10 + 2 here and 4 + 2 in the delete, so a new input means
  // raising that count as well.
  const std::vector<PrimaryProcValue> in = {
      primary_text(column_database(inst, r), 32),
      primary_text(vyr::core::wstr(r.table_name), 160),
      primary_text(vyr::core::wstr(r.owner), 32),
      primary_text(vyr::core::wstr(r.column_name), 32),
      primary_int(r.vyr_type),
      primary_int(r.column_size, n.size),
      primary_int(r.decimal_digits, n.digits),
      primary_text(vyr::core::wstr(r.description), 64, r.description[0] == 0),
      primary_int(r.object_flags),
      primary_int(object_id, n.object_id),
  };
  PrimaryProcAnswer answer;
  const int rc = db_primary_procedure(inst, procedure, db_primary_call_text(procedure, 12), in, &answer);
  // A failure with an answer code of 0 did not come as a code from the procedure itself, so the
  // row is logged here. When the procedure did give a code, this function logs nothing and just
  // returns the result.
  if (rc != 0 && answer.code == 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_column_registry_def_insert() Exec error (%d).\n", rc);
    log_column_row(inst->common.log, r, object_id);
  }
  return rc;
}

// The archived table's own columns (archiving without multiversioning) have no rows.
bool archive_column(const DB_REGINFO& reg, const DB_COLUMN_DEF& d) {
  // With multiversioning on, or archiving off, the three names below are ordinary columns and keep
  // their rows.
  if (!(reg.object_flags & DB_REG_ARCHIVING) || (reg.object_flags & DB_REG_MULTIVERSION)) return false;
  for (const char16_t* c : {u"KWX_FROM_DATE", u"KWX_TO_DATE", u"KWX_ARCHIVE_OID"})
    if (MUB_wstrcasecmp(d.name, c) == 0) return true;
  return false;
}

// DB2's corrections after the shared ones: a 64-bit integer described over an integer
// row of another size, an XML column the registry does not leave alone (always written,
// size 0 marking it 0x40), and the caller's client type of the column.
void correct_column_row(const DB_COLUMN_DEF& d, const DB_COLUMN_REGINFO* given, vyr::cli::ColumnRow* r,
                        bool* changed) {
  // The order of the three corrections matters: the caller's type is applied last and so wins over
  // the integer correction.
  DB_COLUMN_REGINFO& c = r->c;
  // If a row says DB_CT_INTEGER with size 10 and the table describes DB_CT_INT64 with size 18, the
  // row becomes DB_CT_INT64 with size 18. Equal sizes leave it alone. This step does not touch the
  // changed flag.
  if (d.type == DB_CT_INT64 && c.vyr_type == DB_CT_INTEGER && d.size != c.column_size) {
    c.vyr_type = DB_CT_INT64;
    c.column_size = d.size;
  }
  // A described size other than 0 still sets the changed flag, but leaves the row's flags and size
  // as they are.
  if (c.vyr_type == DB_CT_XML && !(c.object_flags & kColMarkXml)) {
    *changed = true;
    if (d.size == 0) {
      c.object_flags |= 0x40;
      c.column_size = 0;
    }
  }
  // The given column is optional and counts only for the definition of its own name, compared
  // without regard to case. Its type alone is taken: the size stays as the steps above left it.
  if (given && MUB_wstrcasecmp(given->column_name, d.name) == 0 && given->vyr_type != c.vyr_type) {
    c.vyr_type = given->vyr_type;
    *changed = true;
  }
}

// The outputs are written only once the name has parsed, so a failure leaves the caller's texts
// untouched. A name without a database part gets the instance's database.
int split_registered_table(DB_INSTANCE* inst, const VYRWCHAR* table, Text* database, Text* owner, Text* bare) {
  TableName parts;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), vyr::core::wstr(inst->current_user), true, &parts))
    return rc;
  *database = parts.database.empty() ? vyr::core::wstr(inst->database) : parts.database;
  *owner = parts.owner;
  *bare = parts.table;
  return 0;
}

// Connects the shared registry code to DB2's names, procedures and transactions. The policy is
// value-initialised, so a member not set here holds its zero or default value. It is built once
// and serves all instances, which is why the hooks take the instance as an argument.
const vyr::cli::ColumnRegistryPolicy& registry_policy() {
  static const vyr::cli::ColumnRegistryPolicy policy = [] {
    vyr::cli::ColumnRegistryPolicy p{};
    p.registry_table = [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kTableRegistry); };
    p.column_registry_table = [](DB_INSTANCE* inst) {
      return db_make_system_table_name(inst, SystemTable::kColumnRegistry);
    };
    p.call_text = [](DB_INSTANCE*, const char16_t* procedure, int params) {
      return db_primary_call_text(procedure, params);
    };
    p.insert_procedure = u"vyr_insert_colreg";
    p.update_procedure = u"vyr_update_colreg";
    p.delete_procedure = u"vyr_delete_colreg";
    p.compare_names = [](DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(a, b); };
    p.current_user = [](DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_user); };
    p.admin_owner = [](DB_INSTANCE*) { return Text(kAdminSchema); };
    p.database_owner = kAdminSchema;
    p.split_table_name = split_registered_table;
    p.read_role = [](DB_INSTANCE*) { return vyr::odbc::kCursorPrimary; };
    p.describe = DB_table_describe_from_dbms;
    // Splits the name with the same function as the policy's split hook, so that the registration
    // lookup and the registry rows agree on database and owner.
    p.registration_by_name = [](DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out) {
      Text database, owner, bare;
      if (int rc = split_registered_table(inst, table, &database, &owner, &bare)) return rc;
      return vyr::common::backend().shared_state_store().registration_get_by_parts(inst, database.c_str(),
                                                                                   owner.c_str(), bare.c_str(), out);
    };
    p.commit = db_commit_ddlsql;
    // This hook returns nothing, so the rollback's code is dropped, while the commit hook hands
    // its code on.
    p.rollback = [](DB_INSTANCE* inst) { (void)db_rollback_ddlsql(inst); };
    p.layer_native_storage = 0x8000000;
    p.layer_geometry_attributes = 0;
    // Rows from the shared code take the same path as those of the exported functions, including
    // the type, database and owner checks of write_column_row.
    p.row_insert = [](DB_INSTANCE* inst, const vyr::cli::ColumnRow& r) {
      return write_column_row(inst, u"vyr_insert_colreg", r.c);
    };
    p.row_update = [](DB_INSTANCE* inst, const vyr::cli::ColumnRow& r) {
      return write_column_row(inst, u"vyr_update_colreg", r.c);
    };
    // Goes through the exported delete, so a failure of the procedure arrives as QO_DB_IO_ERROR,
    // whereas the insert and update hooks pass on the code they got.
    p.row_delete = [](DB_INSTANCE* inst, const DB_COLUMN_REGINFO& r) { return DB_column_registry_def_delete(inst, &r); };
    // The markers stand in the order database, owner, table. The procedures and the direct insert
    // take the table before the owner, so the two orders must not be mixed up when binding.
    p.read_text = [](DB_INSTANCE* inst) {
      return u"SELECT column_name,vyr_type,column_size,decimal_digits,object_flags,object_id,description FROM   " +
             db_make_system_table_name(inst, SystemTable::kColumnRegistry) +
             u" WHERE  database_name = ? AND owner = ? AND table_name = ? ";
    };
    p.skips_column = archive_column;
    p.keeps_type = vyr::cli::db_column_registry_keeps_uuid;
    p.corrects_row = correct_column_row;
    p.rows_changed = db_cache_archive_cursors_free;
    return p;
  }();
  return policy;
}

}  // namespace

// Completes a row in place before it is written. Types other than shape and raster pass through
// unchanged with object id 0, and a failed lookup returns before the row is altered.
int db_column_registry_fill_object(DB_INSTANCE* inst, DB_COLUMN_REGINFO* row, int32_t* object_id) {
  *object_id = 0;
  const Text table = vyr::core::wstr(row->table_name);
  if (row->vyr_type == DB_CT_SHAPE) {
    QO_LAYER* layer = nullptr;
    const int rc = DB_layer_get_info_by_table_name(inst, nullptr, table.c_str(), row->column_name, row->owner, &layer);
    // A shape column may have no layer yet. The row is then written without the shape mark and
    // with object id 0. A raster column is stricter: any failure of its lookup, a missing raster
    // column included, ends the write.
    if (rc == QO_LAYER_NOEXIST) return 0;
    if (rc != 0) return rc;
    if (!layer) return 0;
    *object_id = layer->layer_id;
    // The layer's description is only a fallback: a text already in the row stays.
    if (!row->description[0]) vyr::core::wcopy(row->description, DB_COLREG_DESCRIPTION_LEN, layer->description);
    row->object_flags |= kColMarkShape;
  } else if (row->vyr_type == DB_CT_RASTER) {
    QO_RASTERCOLUMN raster{};
    if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), row->column_name, row->owner, &raster))
      return rc;
    *object_id = raster.rastercolumn_id;
    if (!row->description[0]) vyr::core::wcopy(row->description, DB_COLREG_DESCRIPTION_LEN, raster.description);
    row->object_flags |= kColMarkRaster;
  }
  return 0;
}

int db_column_registry_fill(DB_INSTANCE* inst) { return vyr::cli::column_registry_fill(inst, column_fill_policy()); }

// Reads into a list of its own, so the caller's rows are replaced only after a successful read.
// std::bad_alloc from the copying is not caught here and reaches the caller.
int db_column_registry_rows(DB_INSTANCE* inst, const Text& table, std::vector<DB_COLUMN_REGINFO>* rows) {
  std::vector<vyr::cli::ColumnRow> read;
  if (int rc = vyr::cli::db_column_registry_read(registry_policy(), inst, table.c_str(), &read)) return rc;
  rows->clear();
  for (const vyr::cli::ColumnRow& r : read) rows->push_back(r.c);
  return 0;
}

}  // namespace vyr::db2

extern "C" {

// Used while the installation fills the registry: one commit after the last row.
int DB_column_registry_def_direct_insert(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entries, int32_t count) {
  using namespace vyr::db2;
  // A count of 0 with no entries is valid: the statement is prepared, no row is sent and the
  // commit still runs.
  if (!inst || count < 0 || (count > 0 && !entries)) return QO_INVALID_POINTER;
  try {
    db_instance_xerr_clear(inst);
    // One entry per marker of the insert, in the same order. The text widths 32, 160, 32, 32 and
    // 64 match those write_column_row uses for the procedures.
    const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32},
                                               {DB_CT_NSTRING, 32}, {DB_CT_INTEGER, 4},   {DB_CT_INTEGER, 4},
                                               {DB_CT_INTEGER, 4},  {DB_CT_NSTRING, 64},  {DB_CT_INTEGER, 4},
                                               {DB_CT_INTEGER, 4}};
    vyr::odbc::CliCursor st;
    // Prepared once for all rows. If this fails, the loop does not start and the report after it
    // handles the code.
    int rc = st.prepareWithParams(inst, nullptr,
                                  u"INSERT INTO " + db_make_system_table_name(inst, SystemTable::kColumnRegistry) +
                                      u"   (database_name, table_name, owner, column_name,   vyr_type, column_size, "
                                      u"decimal_digits, description,   object_flags, object_id)  VALUES "
                                      u"(?,?,?,?,?,?,?,?,?,?)",
                                  params, vyr::common::CursorRole::kPrimary);
    for (int32_t i = 0; rc == 0 && i < count; ++i) {
      // A copy again, since the fill changes it. Its database name goes as given, so the caller
      // fills it in: write_column_row's substitute for an empty name is not applied here.
      DB_COLUMN_REGINFO r = entries[i];
      int32_t object_id = 0;
      // Leaves the loop without the per-row log, as nothing was executed. The report after the
      // loop still runs.
      if ((rc = db_column_registry_fill_object(inst, &r, &object_id)) != 0) break;
      const DirectInsertNulls n = direct_insert_nulls(r.vyr_type);
      // The second argument is the NULL indicator. The first binding that fails skips the
      // remaining ones and the execute, so a row is not sent with a value left over from the row
      // before.
      rc = st.setWString(1, 0, r.database_name);
      if (rc == 0) rc = st.setWString(2, 0, r.table_name);
      if (rc == 0) rc = st.setWString(3, 0, r.owner);
      if (rc == 0) rc = st.setWString(4, 0, r.column_name);
      if (rc == 0) rc = st.setInt(5, 0, r.vyr_type);
      if (rc == 0) rc = st.setInt(6, n.size, r.column_size);
      if (rc == 0) rc = st.setInt(7, n.digits, r.decimal_digits);
      if (rc == 0) rc = st.setWString(8, r.description[0] == 0, r.description);
      if (rc == 0) rc = st.setInt(9, 0, r.object_flags);
      if (rc == 0) rc = st.setInt(10, n.object_id, object_id);
      if (rc == 0) rc = st.execute();
      // An insert yields no rows to fetch, so this code counts as success. Left as it is, it would
      // end the loop, which goes on only while the code is 0.
      if (rc == QO_NO_MORE_ROWS) rc = 0;
      if (rc != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_column_registry_def_direct_insert() Exec error (%d).\n",
                         rc);
        log_column_row(inst->common.log, r, object_id);
      }
    }
    // Returns without reaching the commit and without a rollback of its own, so what becomes of
    // the rows already executed is up to the caller.
    if (rc != 0) {
      const DB_XERR& x = inst->common.xerr;
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "DB_column_registry_def_direct_insert: %d, %U\nDB_column_registry_def_direct_insert: %U\n",
                       x.dbms_code, x.text, x.message);
      return rc;
    }
    return db_commit_ddlsql(inst);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The rows go into the caller's unit of work: nothing is committed here, and the rows
// before a failing one stay in it.
int DB_column_registry_def_insert(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entries, int16_t count) {
  using namespace vyr::db2;
  if (!inst || count < 0 || (count > 0 && !entries)) return QO_INVALID_POINTER;
  try {
    db_instance_xerr_clear(inst);
    for (int16_t i = 0; i < count; ++i)
      if (int rc = write_column_row(inst, u"vyr_insert_colreg", entries[i])) return rc;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Sends all values of the entry, not just changed ones, so the caller passes a complete row.
// Nothing is committed here.
int DB_column_registry_def_update(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entry) {
  using namespace vyr::db2;
  if (!inst || !entry) return QO_INVALID_POINTER;
  try {
    db_instance_xerr_clear(inst);
    return write_column_row(inst, u"vyr_update_colreg", *entry);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_column_registry_def_delete(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entry) {
  using namespace vyr::db2;
  if (!inst || !entry) return QO_INVALID_POINTER;
  try {
    // A refusal for the database or the owner comes back with its own code. Only a failure of the
    // procedure itself is turned into QO_DB_IO_ERROR.
    if (int rc = column_row_allowed(inst, *entry)) return rc;
    const char16_t* procedure = u"vyr_delete_colreg";
    // Only the four names that identify the row are read from the entry, so its type, size and
    // description need not be set.
    const std::vector<PrimaryProcValue> in = {
        primary_text(column_database(inst, *entry), 32),
        primary_text(vyr::core::wstr(entry->table_name), 160),
        primary_text(vyr::core::wstr(entry->owner), 32),
        primary_text(vyr::core::wstr(entry->column_name), 32),
    };
    const int rc = db_primary_procedure(inst, procedure, db_primary_call_text(procedure, 6), in);
    // Any code of the procedure is the DBMS's failure here.
    return rc == 0 ? 0 : QO_DB_IO_ERROR;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The first rows of a registered table: one per described column, the caller's client
// type winning where it names the column.
int DB_registered_column_metadata_create(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* columns,
                                         int16_t count) {
  using namespace vyr::db2;
  if (!inst || !reg || count < 0 || (count > 0 && !columns)) return QO_INVALID_POINTER;
  try {
    const Text table = vyr::core::wstr(reg->database_name[0] ? reg->database_name : inst->database) + u"." +
                       vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
    Db2Described d;
    if (int rc = db_table_describe_from_dbms(inst, table.c_str(), reg, &d)) return rc;
    std::vector<DB_COLUMN_REGINFO> rows;
    // The described table decides which rows exist: a caller's column that the table does not have
    // is ignored.
    for (const DB_COLUMN_DEF& c : d.defs) {
      DB_COLUMN_REGINFO r{};
      vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, reg->database_name[0] ? reg->database_name : inst->database);
      vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, reg->owner);
      vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, reg->table_name);
      vyr::core::wcopy(r.column_name, DB_COLREG_COLUMN_LEN, c.name);
      // Each column starts with the table's description. If that is not empty, the later fill
      // finds a text and does not take the layer's or raster column's own.
      vyr::core::wcopy(r.description, DB_COLREG_DESCRIPTION_LEN, reg->description);
      r.vyr_type = c.type;
      r.column_size = c.size;
      r.decimal_digits = c.decimal_digits;
      for (int16_t i = 0; i < count; ++i) {
        if (MUB_wstrcasecmp(columns[i].name, c.name) != 0) continue;
        r.vyr_type = columns[i].type;
        // The described size stays unless the caller asks for DB_CT_INT64 with size 0, which gives
        // 18. For a column described with size 10, a caller's DB_CT_INT64 of size 19 still leaves
        // 10.
        if (r.vyr_type == DB_CT_INT64 && columns[i].size == 0) r.column_size = 18;
        break;
      }
      // This comparison is exact, case included, unlike the match with the caller's columns above.
      // Just the two rowid bits of the registration are carried over to the column.
      if (reg->rowid_column[0] && vyr::core::wstr(reg->rowid_column) == vyr::core::wstr(c.name))
        r.object_flags |= reg->object_flags & (DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED);
      if (c.nullable) r.object_flags |= 0x4;
      // Comes after the caller's type was applied, so a column the caller calls XML is marked too:
      // 0x80 with a size, 0x40 with size 0, the same bit correct_column_row sets.
      if (r.vyr_type == DB_CT_XML) r.object_flags |= r.column_size != 0 ? 0x80 : 0x40;
      rows.push_back(r);
    }
    // The insert takes a 16-bit count. 32768 rows would turn into a negative number in the cast
    // below, so the limit is tested on the full size.
    if (rows.size() > size_t(INT16_MAX)) return QO_INVALID_PARAM_VALUE;
    return DB_column_registry_def_insert(inst, rows.data(), int16_t(rows.size()));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The registered columns of a table, its registry brought in line with the table first.
int DB_registered_columns_get_list(DB_INSTANCE* inst, const VYRWCHAR* table, DB_COLUMN_REGINFO** list,
                                   int16_t* count) {
  return vyr::cli::db_registered_columns_get_list(vyr::db2::registry_policy(), inst, table, list, count);
}

int DB_registered_column_metadata_update(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_REGINFO* column) {
  return vyr::cli::db_registered_column_metadata_update(vyr::db2::registry_policy(), inst, reg, column);
}

// The view's rows: those a describe since its registration wrote (the view's layer
// reads its columns) take the view's values, the others are inserted, so that no row is
// written twice.
int DB_registered_column_metadata_view(DB_INSTANCE* inst, const VYRWCHAR* view, const DB_COLUMN_REGINFO* columns,
                                       int16_t count) {
  if (!inst || !view || count < 0 || (count > 0 && !columns)) return QO_INVALID_POINTER;
  try {
    std::vector<vyr::cli::ColumnRow> stored;
    // The stored rows are read once, before any write, and decide for the whole call which columns
    // are updated and which inserted.
    if (int rc = vyr::cli::db_column_registry_read(vyr::db2::registry_policy(), inst, view, &stored)) return rc;
    std::vector<DB_COLUMN_REGINFO> fresh;
    for (int16_t i = 0; i < count; ++i) {
      const bool there = std::any_of(stored.begin(), stored.end(), [&](const vyr::cli::ColumnRow& s) {
        return vyr::db2::db_compare_names(s.c.column_name, columns[i].column_name) == 0;
      });
      if (!there) {
        // Set aside until the loop ends, so a failing update returns before any insert is sent.
        // Updates already made stay in the caller's unit of work.
        fresh.push_back(columns[i]);
        continue;
      }
      if (int rc = DB_column_registry_def_update(inst, &columns[i])) return rc;
    }
    // The new rows are a subset of the caller's, so their number fits the 16-bit count. As with
    // the updates, the commit is left to the caller.
    return fresh.empty() ? 0 : DB_column_registry_def_insert(inst, fresh.data(), int16_t(fresh.size()));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
