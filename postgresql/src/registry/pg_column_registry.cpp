/*
 * Stores and reads the per-column rows of registered tables and brings them in line with what the
 * DBMS reports. The usual path is a read that fills a list of entries, then a sync that compares
 * them with the described columns and inserts, updates or deletes one row per difference. Inserts,
 * updates and deletes call installed functions through a SELECT, so their outcome arrives as a
 * result value, while reads query the registry directly. Names are lowered before they are bound,
 * which lets equality in SQL find them again. The instance also carries one answer fetched ahead,
 * which the next read either takes or throws away.
 */
#include "registry/pg_column_registry.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <libpq-fe.h>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "catalog/pg_instance_query.h"
#include "statement/pg_names.h"
#include "registry/pg_registration.h"
#include "catalog/pg_systab_util.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "connection/pg_error.h"
#include "vyr/backend_api.h"
#include "vyr/common/desc_cache.h"
#include "vyr/errors.h"

namespace vyr::pg {

int db_table_describe_from_dbms(DB_INSTANCE* inst, const VYRWCHAR* name, const DB_REGINFO* reg, int16_t* count,
                                DB_COLUMN_DEF** out);

namespace {

constexpr int32_t kFlagRowid = DB_COLREG_ROWID;
constexpr int32_t kFlagManaged = DB_COLREG_ROWID_MANAGED;
constexpr int32_t kFlagNullable = DB_COLREG_NULLABLE;
// The two XML flags are alternatives: new_entry sets one or the other, depending on whether the
// column has a size.
constexpr int32_t kFlagXmlNoSize = 0x40;
constexpr int32_t kFlagXmlSize = 0x80;
constexpr int32_t kFlagSpatial = 0x10000;
constexpr int32_t kFlagRasterBinary = 0x80000;
constexpr int32_t kFlagRasterStRaster = 0x10000000;

}  // namespace

// The order is database, table, owner, column, type, size, digits, description, flags, object id.
// Shorter statements reuse the front of this list: the delete takes the first four and the
// registration count the first three. Reordering it therefore affects them as well as the
// ten-value writers.
const PgParamDef kColumnRegistryParams[10] = {{PG_CT_NSTRING, 32}, {PG_CT_NSTRING, 160}, {PG_CT_NSTRING, 32},
                                   {PG_CT_NSTRING, 32}, {PG_CT_INTEGER, 4},   {PG_CT_INTEGER, 4},
                                   {PG_CT_INTEGER, 4},  {PG_CT_NSTRING, 64},  {PG_CT_INTEGER, 4},
                                   {PG_CT_INTEGER, 4}};

namespace {

const PgParamDef* const kEntryDefs = kColumnRegistryParams;

// Takes null as empty and cuts a longer name to cap characters. The resize pads a shorter one with
// NULs so the lowering can work in place over cap characters, and the copy from c_str() drops that
// padding again.
std::u16string lowered(DB_INSTANCE* inst, const VYRWCHAR* s, size_t cap) {
  std::u16string b(s ? s : u"");
  b.resize(cap);
  db_wstr_to_lower(inst, b.data(), int(cap));
  return std::u16string(b.c_str());
}

// Ignores case because names from a caller or from the description are compared with lowered ones
// from the registry.
bool same_column_name(const VYRWCHAR* a, const VYRWCHAR* b) { return wcasecmp(a, b) == 0; }

// Which of size, digits and object id a row of this client type writes as NULL.
struct Nulls {
  bool size, digits, object_id;
};
// A true member means NULL. DB_CT_DOUBLE, for example, writes size and digits but no object id,
// while DB_CT_SHAPE writes the object id alone. as_stored applies the same table, so a change here
// alters both what is written and what an unwritten sync shows.
Nulls nulls_of(int32_t type, bool function_insert) {
  switch (type) {
    case DB_CT_SMALLINT: case DB_CT_INTEGER: case DB_CT_STRING: case DB_CT_DATE: case DB_CT_INT64:
    case DB_CT_UUID: case DB_CT_NSTRING:
      return {false, true, true};
    case DB_CT_FLOAT: case DB_CT_DOUBLE:
      return {false, false, true};
    case DB_CT_BLOB: case DB_CT_NCLOB:
      return {true, true, true};
    case DB_CT_XML:
      // Only the function-based insert keeps the size of an XML column.
      return {!function_insert, true, true};
    case DB_CT_SHAPE: case DB_CT_RASTER: case DB_CT_CLOB:
      return {true, true, false};
    default:
      return {false, false, false};
  }
}

// An entry that names no database is filed under the instance's own.
std::u16string database_of(DB_INSTANCE* inst, const DB_COLUMN_REGINFO& c) {
  return lowered(inst, c.database_name[0] ? c.database_name : inst->database, DB_REGINFO_NAME_LEN);
}

}  // namespace

int db_column_registry_bind(DB_INSTANCE* inst, DBCursor& cur, const PgColumnEntry& e, bool function_insert) {
  const DB_COLUMN_REGINFO& c = e.c;
  // Refused before any value is bound, so the cursor has no partly bound row from this call.
  if (c.vyr_type == DB_CT_OTHER) return QO_INVALID_DATA_TYPE;
  Nulls n = nulls_of(c.vyr_type, function_insert);
  // The first setter that fails skips the rest, and its code is what the caller gets.
  int rc = cur.setWString(1, 0, database_of(inst, c).c_str());
  if (rc == 0) rc = cur.setWString(2, 0, lowered(inst, c.table_name, DB_REGINFO_TABLE_LEN).c_str());
  if (rc == 0) rc = cur.setWString(3, 0, lowered(inst, c.owner, DB_REGINFO_NAME_LEN).c_str());
  if (rc == 0) rc = cur.setWString(4, 0, lowered(inst, c.column_name, DB_COLREG_COLUMN_LEN).c_str());
  if (rc == 0) rc = cur.setInt(5, 0, c.vyr_type);
  // The second argument is the NULL indicator: for a DB_CT_BLOB column n.size is true, so the size
  // passed here is not what gets stored.
  if (rc == 0) rc = cur.setInt(6, n.size, c.column_size);
  if (rc == 0) rc = cur.setInt(7, n.digits, c.decimal_digits);
  // An empty description is written as NULL, and db_column_registry_read turns NULL back into an
  // empty one.
  if (rc == 0) rc = cur.setWString(8, c.description[0] == 0, c.description);
  if (rc == 0) rc = cur.setInt(9, 0, c.object_flags);
  if (rc == 0) rc = cur.setInt(10, n.object_id, e.object_id);
  return rc;
}

namespace {

// The result of an installed writer: -1 is its refusal.
int function_result(DBCursor& cur) {
  // A statement that executes without error may still carry a refusal in its single value, so the
  // writers call this after executeDiscard and before they decide to commit.
  int32_t v = 0;
  int ind = 0;
  cur.getInt(1, &ind, &v);
  return v == 0 ? 0 : (v == -1 ? QO_NO_PERMISSIONS : db_function_result(v));
}

// Builds the call from the argument count: n = 3 gives "$1, $2, $3". Types come from the shared
// ten-entry list, so n may not exceed 10. The caller's name serves the log line alone.
int prepare_writer(DB_INSTANCE* inst, DBCursor& cur, const char* fn, int n, const char* caller) {
  std::string args;
  for (int i = 1; i <= n; ++i) args += (i > 1 ? ", $" : "$") + std::to_string(i);
  std::u16string sql = from_utf8(" SELECT " + db_systab_name(inst, fn) + " (" + args + ") ");
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), n, kEntryDefs);
  if (rc != 0) log_print(inst, 0, "%s parse error.\n", caller);
  return rc;
}

// The entry's database is the current one (-162), and the caller owns the table or is
// the admin (-25).
int check_rights(DB_INSTANCE* inst, const DB_COLUMN_REGINFO& c) {
  // An entry without a database name passes, since database_of will file it under the instance's
  // own.
  if (c.database_name[0] && !db_is_current_database(inst, nullptr, c.database_name)) return QO_INVALID_DATABASE;
  VYRWCHAR user[PG_USER_LEN] = {};
  int rc = DB_instance_get_current_user(inst, user);
  if (rc != 0) return rc;
  // The admin passes before ownership is looked at; for others the owner is compared without
  // regard to case.
  if (DB_instance_user_is_vyr_admin(inst, user)) return 0;
  return same_column_name(user, c.owner) ? 0 : QO_NO_PERMISSIONS;
}

// Tells sync which described columns to leave out of the registry. Names match by prefix, so
// "KWX_TO_DATE2" counts as "kwx_to_date". The first prefix is left out for every table, the other
// three only when the registration has archiving on and multiversion off.
bool archive_column(const DB_REGINFO* reg, const VYRWCHAR* name) {
  std::string n;
  n = vyr::core::narrow(name);
  for (char& ch : n) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  if (n.compare(0, 17, "kwx_geomattr_data") == 0) return true;
  if (!reg || !(reg->object_flags & DB_REG_ARCHIVING) || (reg->object_flags & DB_REG_MULTIVERSION)) return false;
  return n.compare(0, 12, "kwx_from_dat") == 0 || n.compare(0, 11, "kwx_to_date") == 0 ||
         n.compare(0, 15, "kwx_archive_oid") == 0;
}


}  // namespace

// Binds with function_insert false, so the size of an XML column goes out as NULL.
int db_column_registry_update_row(DB_INSTANCE* inst, const PgColumnEntry& e) {
  DBCursor cur;
  cur.useConnection(1);
  // Without a savepoint a failed statement spoils the whole PostgreSQL transaction, which is why
  // the error path below rolls the connection back instead of just returning.
  cur.disableSavepoint();
  int rc = prepare_writer(inst, cur, "VYR_column_registry_def_update", 10, "DB_column_registry_def_update");
  if (rc == 0) rc = db_column_registry_bind(inst, cur, e, false);
  if (rc == 0) rc = cur.executeDiscard();
  if (rc == 0) rc = function_result(cur);
  cur.close();
  if (rc != 0) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  return db_trans_commit_secondary(inst);
}

// Unlike the update and the insert, this stays on the cursor's default connection and ends with
// db_trans_commit. On failure it returns the code and leaves the transaction to the caller.
int db_column_registry_delete_row(DB_INSTANCE* inst, const DB_COLUMN_REGINFO& c) {
  DBCursor cur;
  std::u16string sql = from_utf8(" SELECT " + db_systab_name(inst, "VYR_column_registry_def_delete") +
                                 " ($1, $2, $3, $4) ");
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 4, kEntryDefs);
  if (rc != 0) {
    log_print(inst, 0, "DB_column_registry_def_delete parse error.\n");
    return rc;
  }
  rc = cur.setWString(1, 0, database_of(inst, c).c_str());
  if (rc == 0) rc = cur.setWString(2, 0, lowered(inst, c.table_name, DB_REGINFO_TABLE_LEN).c_str());
  if (rc == 0) rc = cur.setWString(3, 0, lowered(inst, c.owner, DB_REGINFO_NAME_LEN).c_str());
  if (rc == 0) rc = cur.setWString(4, 0, lowered(inst, c.column_name, DB_COLREG_COLUMN_LEN).c_str());
  if (rc == 0) rc = cur.executeDiscard();
  if (rc == 0) rc = function_result(cur);
  cur.close();
  return rc == 0 ? db_trans_commit(inst) : rc;
}

namespace {

// The registration's bits are copied unchanged into a column's flags, which relies on both flag
// sets using the same bit positions.
int32_t rowid_flags(const DB_REGINFO* reg) {
  return reg->object_flags & (DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED);
}

// A registry entry for a described column of the registration's table.
PgColumnEntry new_entry(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF& d, int32_t type) {
  // Starts from a zeroed entry and leaves object_id at 0; sync fills it through
  // db_column_registry_set_object_id. The type is a separate argument because a column the caller
  // named may override the described one.
  PgColumnEntry e = {};
  std::u16string db = lowered(inst, reg->database_name[0] ? reg->database_name : inst->database, DB_REGINFO_NAME_LEN);
  wcopy(e.c.database_name, DB_REGINFO_NAME_LEN, db.c_str());
  wcopy(e.c.owner, DB_REGINFO_NAME_LEN, lowered(inst, reg->owner, DB_REGINFO_NAME_LEN).c_str());
  wcopy(e.c.table_name, DB_REGINFO_TABLE_LEN, lowered(inst, reg->table_name, DB_REGINFO_TABLE_LEN).c_str());
  wcopy(e.c.column_name, DB_COLREG_COLUMN_LEN, lowered(inst, d.name, DB_COLREG_COLUMN_LEN).c_str());
  e.c.vyr_type = type;
  e.c.column_size = d.size;
  e.c.decimal_digits = d.decimal_digits;
  if (same_column_name(d.name, reg->rowid_column)) e.c.object_flags |= rowid_flags(reg);
  if (d.nullable) e.c.object_flags |= kFlagNullable;
  // A described size of 4000 sets kFlagXmlSize, and a size of 0 sets kFlagXmlNoSize.
  if (type == DB_CT_XML) e.c.object_flags |= d.size > 0 ? kFlagXmlSize : kFlagXmlNoSize;
  return e;
}

}  // namespace

int db_column_registry_insert_rows(DB_INSTANCE* inst, const PgColumnEntry* entries, int32_t count, int check) {
  // A count of 0 is accepted even with a null list: the loop is not entered and the call ends in
  // the commit.
  if (!inst || count < 0 || (count > 0 && !entries)) return QO_INVALID_POINTER;
  DBCursor ins, reg;
  ins.useConnection(1);
  ins.disableSavepoint();
  reg.useConnection(1);
  reg.disableSavepoint();
  // Each is parsed in its first execution's round trip (a list of one table's rows runs
  // the registration's count once).
  ins.prepareAtFirstExecute();
  reg.prepareAtFirstExecute();
  int rc = prepare_writer(inst, ins, "VYR_column_registry_def_insert", 10, "DB_column_registry_def_insert");
  if (rc != 0) return rc;
  std::u16string sql = from_utf8("SELECT count(*) FROM " + db_systab_name(inst, "vyr_table_registry") +
                                 " WHERE database_name = $1 AND table_name = $2 AND owner = $3");
  if ((rc = reg.prepareWithParams(inst, nullptr, sql.c_str(), 3, kEntryDefs)) != 0) {
    log_print(inst, 0, "DB_column_registry_def_insert error.\n");
    return rc;
  }
  // Rights and registration are checked when the table differs from the previous entry's. A list
  // ordered A, A, B, A runs the checks three times, so grouping rows by table saves round trips
  // but does not change the result.
  const DB_COLUMN_REGINFO* previous = nullptr;
  for (int32_t i = 0; i < count && rc == 0; ++i) {
    const DB_COLUMN_REGINFO& c = entries[i].c;
    bool new_table = !previous || !same_column_name(previous->database_name, c.database_name) ||
                     !same_column_name(previous->owner, c.owner) || !same_column_name(previous->table_name, c.table_name);
    previous = &c;
    if (new_table) {
      // The break keeps rc set, so a refusal halfway through the list still reaches the rollback
      // below and takes the earlier rows with it.
      if (check && (rc = check_rights(inst, c)) != 0) break;
      rc = reg.setWString(1, 0, database_of(inst, c).c_str());
      if (rc == 0) rc = reg.setWString(2, 0, lowered(inst, c.table_name, DB_REGINFO_TABLE_LEN).c_str());
      if (rc == 0) rc = reg.setWString(3, 0, lowered(inst, c.owner, DB_REGINFO_NAME_LEN).c_str());
      if (rc == 0) rc = reg.executeDiscard();
      int64_t n = 0;
      int ind = 0;
      if (rc == 0) reg.getInt64(1, &ind, &n);
      // The count itself succeeds for an unregistered table, so zero has to be turned into an
      // error here.
      if (rc == 0 && n == 0) rc = QO_TABLE_NOREGISTERED;
      if (rc != 0) break;
    }
    // Binding with function_insert true keeps the size of an XML column.
    rc = db_column_registry_bind(inst, ins, entries[i], true);
    if (rc == 0) rc = ins.executeDiscard();
    if (rc == 0) rc = function_result(ins);
  }
  ins.close();
  reg.close();
  // Rows written before a failure are not left for the next bookkeeping commit.
  if (rc != 0) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  return db_trans_commit_secondary(inst);
}

int db_column_registry_set_object_id(DB_INSTANCE* inst, DB_COLUMN_REGINFO* entry, int32_t* object_id) {
  if (!inst || !entry || !object_id) return QO_INVALID_POINTER;
  *object_id = 0;
  // Other types leave with id 0 before any statement is sent.
  if (entry->vyr_type != DB_CT_SHAPE && entry->vyr_type != DB_CT_RASTER) return 0;
  const bool shape = entry->vyr_type == DB_CT_SHAPE;
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  // Read once and committed at once: parsed, executed and committed in one round trip.
  cur.prepareAtFirstExecute();
  cur.commitWithExecution();
  // Both queries return id, description and mask in the same positions; the layer query supplies a
  // literal 0 for the mask so the code below can read either one.
  std::string sql = shape ? "SELECT layer_id, description, 0 FROM " + db_systab_name(inst, "vyr_layers") +
                                " WHERE owner = $1 AND table_name = $2 AND spatial_column = $3"
                          : "SELECT rastercolumn_id, description, rastercolumn_mask FROM " +
                                db_systab_name(inst, "vyr_raster_columns") +
                                " WHERE owner = $1 AND table_name = $2 AND raster_column = $3";
  // These parameters run owner, table, column, so the shared list with its leading database does
  // not fit.
  static const PgParamDef defs[3] = {{PG_CT_NSTRING, 32}, {PG_CT_NSTRING, 160}, {PG_CT_NSTRING, 128}};
  std::u16string w = from_utf8(sql);
  int rc = cur.prepareWithParams(inst, nullptr, w.c_str(), 3, defs);
  if (rc == 0) rc = cur.setWString(1, 0, lowered(inst, entry->owner, DB_REGINFO_NAME_LEN).c_str());
  if (rc == 0) rc = cur.setWString(2, 0, lowered(inst, entry->table_name, DB_REGINFO_TABLE_LEN).c_str());
  if (rc == 0) rc = cur.setWString(3, 0, lowered(inst, entry->column_name, DB_COLREG_COLUMN_LEN).c_str());
  if (rc == 0) rc = cur.executeDiscard();
  if (rc == 0) {
    int ind = 0;
    int32_t mask = 0;
    cur.getInt(1, &ind, object_id);
    VYRWCHAR desc[DB_COLREG_DESCRIPTION_LEN] = {};
    cur.getWString(2, &ind, desc, DB_COLREG_DESCRIPTION_LEN);
    // A description the entry already has is kept; the one found fills an empty one.
    if (!ind && !entry->description[0]) wcopy(entry->description, DB_COLREG_DESCRIPTION_LEN, desc);
    // Both bits of 0x30000 must be set for kFlagRasterStRaster: a mask of 0x30000 qualifies, while
    // 0x10000 alone gives kFlagRasterBinary.
    cur.getInt(3, &ind, &mask);
    if (shape)
      entry->object_flags |= kFlagSpatial;
    else
      entry->object_flags |= (mask & 0x30000) == 0x30000 ? kFlagRasterStRaster : kFlagRasterBinary;
  }
  const bool committed = cur.committedWithExecution();
  cur.close();
  // Runs after a failed read too, so the connection is not left inside this transaction.
  if (!committed) db_trans_commit_secondary(inst);
  // A missing layer is reported under its own code, which sync accepts and carries on with id 0.
  if (rc == QO_NO_MORE_ROWS) return shape ? QO_LAYER_NOEXIST : 0;  // a raster column not found keeps id 0
  return rc;
}

namespace {

// The registry's read of a table's rows: its text and its values, database, owner, table.
int registry_rows_read(DB_INSTANCE* inst, const VYRWCHAR* table, std::string* sql, std::u16string parts[3]) {
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  // A name without a database part means the current database.
  parts[0] = t.database.empty() ? db_lower(db_current_database(inst)) : t.database;
  parts[1] = t.owner;
  parts[2] = t.table;
  *sql = "SELECT column_name, vyr_type, column_size, decimal_digits, object_flags, object_id, description FROM " +
         db_systab_name(inst, "vyr_column_registry") + " WHERE database_name = $1 AND schema = $2 AND table_name = $3";
  return 0;
}

std::vector<std::string> utf8_values(const std::u16string parts[3]) {
  return {db_utf8(parts[0]), db_utf8(parts[1]), db_utf8(parts[2])};
}

void take_registry_rows_ahead(DB_INSTANCE* inst, const PGresult* r) {
  inst->registry_columns_ahead.answer(r);
}

// The rows asked for ahead for this read, handed over once; null when none serve.
PGresult* registry_rows_ahead_take(DB_INSTANCE* inst, const std::string& sql, const std::u16string parts[3]) {
  PgRowsAhead& a = inst->registry_columns_ahead;
  PGresult* rows = nullptr;
  // All conditions must hold: the request was sent and answered, the secondary's send counter has
  // not moved since the mark, and text and values are the same. Otherwise the rows could be
  // outdated or belong to another table.
  if (a.sent && a.answered && a.secondary_at == inst->secondary_sends && a.sql == sql && a.values == utf8_values(parts))
    rows = a.rows.release();
  // Dropped whether or not it matched, so an answer gets one chance. The release above has to come
  // first, or the drop would free the rows being handed out.
  db_column_registry_ahead_drop(inst);
  return rows;
}

}  // namespace

bool db_column_registry_ahead(DB_INSTANCE* inst, const VYRWCHAR* table, DBCursor* registration_read) {
  // Comes before the argument checks, so a refused request also clears the previous one.
  db_column_registry_ahead_drop(inst);
  if (!inst || !table || !registration_read || !inst->open.system_tables) return false;
  std::string sql;
  std::u16string parts[3];
  if (registry_rows_read(inst, table, &sql, parts) != 0) return false;
  PgRowsAhead& a = inst->registry_columns_ahead;
  a.sql = sql;
  a.values = utf8_values(parts);
  a.sent = true;
  // In the form the reader's own execution takes its rows in.
  registration_read->alsoWithExecution(a.sql, a.values, 1, take_registry_rows_ahead);
  return true;
}

void db_column_registry_ahead_mark(DB_INSTANCE* inst) {
  // A count of 7 recorded here stops matching once the counter reads 8, and the answer is then
  // ignored.
  if (inst && inst->registry_columns_ahead.sent) inst->registry_columns_ahead.secondary_at = inst->secondary_sends;
}

void db_column_registry_ahead_drop(DB_INSTANCE* inst) {
  if (inst) inst->registry_columns_ahead = PgRowsAhead{};
}

int db_column_registry_read(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<PgColumnEntry>* out) {
  if (!inst || !table || !out) return QO_INVALID_POINTER;
  out->clear();
  std::string text;
  std::u16string parts[3];
  int rc = registry_rows_read(inst, table, &text, parts);
  if (rc != 0) {
    // The answer is discarded on this path as well, because the read it was meant for has now been
    // used up.
    db_column_registry_ahead_drop(inst);
    return rc;
  }
  const std::u16string& db = parts[0];
  PgTableRef t;
  t.owner = parts[1];
  t.table = parts[2];
  DBCursor cur;
  if (PGresult* rows = registry_rows_ahead_take(inst, text, parts)) {
    // Read in the registration read's round trip: the transaction it ran in ends below.
    rc = cur.adoptRows(inst, rows);
  } else {
    cur.useConnection(1);
    cur.disableSavepoint();
    cur.prepareAtFirstExecute();
    cur.commitWithExecution();
    // Owner comes before table here, matching the WHERE clause built in registry_rows_read.
    static const PgParamDef defs[3] = {{PG_CT_NSTRING, 32}, {PG_CT_NSTRING, 32}, {PG_CT_NSTRING, 160}};
    std::u16string sql = from_utf8(text);
    rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 3, defs);
    if (rc != 0) {
      log_print(inst, 0, "DB_registered_columns_get_list error.\n");
      return rc;
    }
    rc = cur.setWString(1, 0, db.c_str());
    if (rc == 0) rc = cur.setWString(2, 0, t.owner.c_str());
    if (rc == 0) rc = cur.setWString(3, 0, t.table.c_str());
    if (rc == 0) rc = cur.executeRowset(100);
  }
  // The body runs before the first fetch, so executing or adopting must already have placed the
  // cursor on the first row. With no rows, rc is nonzero at once and the list stays empty.
  for (; rc == 0; rc = cur.fetch()) {
    PgColumnEntry e = {};
    // The query does not select these three names; they are filled from the resolved table name it
    // was filtered by.
    wcopy(e.c.database_name, DB_REGINFO_NAME_LEN, db.c_str());
    wcopy(e.c.owner, DB_REGINFO_NAME_LEN, t.owner.c_str());
    wcopy(e.c.table_name, DB_REGINFO_TABLE_LEN, t.table.c_str());
    int ind = 0;
    cur.getWString(1, &ind, e.c.column_name, DB_COLREG_COLUMN_LEN);
    // NULL values read as 0 or empty.
    auto num = [&](int col, int32_t* v) {
      int i = 0;
      cur.getInt(col, &i, v);
      if (i) *v = 0;
    };
    num(2, &e.c.vyr_type);
    num(3, &e.c.column_size);
    num(4, &e.c.decimal_digits);
    num(5, &e.c.object_flags);
    num(6, &e.object_id);
    cur.getWString(7, &ind, e.c.description, DB_COLREG_DESCRIPTION_LEN);
    if (ind) e.c.description[0] = 0;
    out->push_back(e);
  }
  cur.close();
  if (!cur.committedWithExecution()) db_trans_commit_secondary(inst);
  // Running out of rows is the normal end. Any other code is returned, with the rows read so far
  // still in the list.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

namespace {

// An entry as a read of its row gives it back: the values its type writes as NULL read
// as 0.
void as_stored(PgColumnEntry* e, bool function_insert) {
  Nulls n = nulls_of(e->c.vyr_type, function_insert);
  if (n.size) e->c.column_size = 0;
  if (n.digits) e->c.decimal_digits = 0;
  if (n.object_id) e->object_id = 0;
}

}  // namespace

int db_column_registry_sync(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* column,
                            const VYRWCHAR* table, std::vector<PgColumnEntry>* entries, int32_t* changed,
                            int16_t* def_count, DB_COLUMN_DEF** defs, bool write) {
  if (!inst || !reg || !table || !entries || !changed || !def_count || !defs) return QO_INVALID_POINTER;
  *changed = 0;
  *def_count = 0;
  *defs = nullptr;
  // The description stays in a local until the end, so after an error the caller's pointer is
  // still null and freeing it does nothing.
  int16_t n = 0;
  DB_COLUMN_DEF* d = nullptr;
  int rc = db_table_describe_from_dbms(inst, table, reg, &n, &d);
  if (rc == QO_TABLE_NOEXIST) rc = 0, n = 0;  // a table that is gone keeps no rows
  if (rc != 0) return rc;
  // Frees the description on every error after this point. Rows written earlier in the loop stay,
  // because each writer commits its own row, and *changed may already be 1.
  auto fail = [&](int code) {
    std::free(d);
    return code;
  };
  // Called at each change rather than once at the end, so the cached description is also dropped
  // when a later column fails.
  auto touched = [&]() {
    *changed = 1;
    db_desc_cache_invalidate(inst, reg->registration_id);
  };
  // Runs parallel to entries by index, so an entry added below needs its flag pushed with it.
  // Whatever is still false after the loop is deleted, which for a table that is gone means every
  // row.
  std::vector<bool> described(entries->size(), false);
  for (int16_t i = 0; i < n; ++i) {
    const DB_COLUMN_DEF& col = d[i];
    // Skipping happens before the entry is marked, so a row already stored for such a column is
    // removed by the last pass.
    if (archive_column(reg, col.name)) continue;
    const bool wins = column && same_column_name(column->name, col.name);
    // Kinds 4 and 5 are folded into 1 and 2, which leaves the branches below fewer values to test.
    int kind = col.rowid_kind == 4 ? 1 : col.rowid_kind == 5 ? 2 : col.rowid_kind;
    size_t k = 0;
    while (k < entries->size() && !same_column_name((*entries)[k].c.column_name, col.name)) ++k;
    if (k == entries->size()) {
      PgColumnEntry e = new_entry(inst, reg, col, wins ? column->type : col.type);
      rc = db_column_registry_set_object_id(inst, &e.c, &e.object_id);
      // A spatial column without a layer is still registered, with object id 0.
      if (rc != 0 && rc != QO_LAYER_NOEXIST) return fail(rc);
      if (!write) as_stored(&e, true);
      else if ((rc = db_column_registry_insert_rows(inst, &e, 1, 0)) != 0) return fail(rc);
      entries->push_back(e);
      described.push_back(true);
      touched();
      continue;
    }
    described[k] = true;
    PgColumnEntry& e = (*entries)[k];
    const PgColumnEntry before = e;
    auto numeric = [](int32_t t) { return (t >= DB_CT_SMALLINT && t <= DB_CT_DOUBLE) || t == DB_CT_INT64; };
    // A document-table XML column is an integer column of document ids in the catalogue.
    const bool xml_ids = e.c.vyr_type == DB_CT_XML && col.type == DB_CT_INTEGER;
    // Two differing numeric types are tolerated: a stored DB_CT_DOUBLE survives a described
    // DB_CT_INTEGER. A described DB_CT_STRING replaces a stored DB_CT_INTEGER. A stored DB_CT_UUID
    // is kept whatever the DBMS reports.
    if (col.type != e.c.vyr_type && !(numeric(col.type) && numeric(e.c.vyr_type)) && e.c.vyr_type != DB_CT_UUID &&
        !xml_ids) {
      e.c.vyr_type = col.type;
      // The object id belongs to the old type, so it is looked up again; types that refer to no
      // object get 0.
      rc = db_column_registry_set_object_id(inst, &e.c, &e.object_id);
      if (rc != 0 && rc != QO_LAYER_NOEXIST) return fail(rc);
    }
    // The exception to the numeric tolerance: between these two integer types the description
    // wins, and the size follows the type.
    if (col.type != e.c.vyr_type && e.c.vyr_type != DB_CT_UUID &&
        ((col.type == DB_CT_SMALLINT && e.c.vyr_type == DB_CT_INTEGER) ||
         (col.type == DB_CT_INTEGER && e.c.vyr_type == DB_CT_SMALLINT))) {
      e.c.vyr_type = col.type;
      e.c.column_size = col.size;
    }
    // For the registration's row id column, kind 1 sets both flags, kind 2 sets kFlagRowid and
    // clears kFlagManaged, and any other kind clears both.
    if (same_column_name(col.name, reg->rowid_column)) {
      if (kind == 1)
        e.c.object_flags |= kFlagRowid | kFlagManaged;
      else if (kind == 2)
        e.c.object_flags = (e.c.object_flags | kFlagRowid) & ~kFlagManaged;
      else if (e.c.object_flags & kFlagRowid)
        e.c.object_flags &= ~(kFlagRowid | kFlagManaged);
    } else if (kind == 3 && (e.c.object_flags & kFlagRowid)) {
      e.c.object_flags &= ~kFlagRowid;
    }
    e.c.object_flags = col.nullable ? (e.c.object_flags | kFlagNullable) : (e.c.object_flags & ~kFlagNullable);
    if (e.c.vyr_type == DB_CT_STRING) e.c.column_size = col.size;
    // On an existing row the caller's type counts only when it is DB_CT_UUID; other types it names
    // take effect only when the row is new. It comes after the type changes above so that they
    // cannot undo it.
    if (wins && column->type == DB_CT_UUID) e.c.vyr_type = DB_CT_UUID;
    // Compared with the copy taken before the adjustments, so a row already in line causes no
    // write and no cache invalidation.
    if (std::memcmp(&before, &e, sizeof e) != 0) {
      if (!write) as_stored(&e, false);
      else if ((rc = db_column_registry_update_row(inst, e)) != 0) return fail(rc);
      touched();
    }
  }
  // Rows of columns the table no longer has.
  for (size_t k = entries->size(); k-- > 0;) {
    if (described[k]) continue;
    // The row is deleted before the entry is erased, so a failed delete leaves the entry in the
    // list.
    if (write && (rc = db_column_registry_delete_row(inst, (*entries)[k].c)) != 0) return fail(rc);
    entries->erase(entries->begin() + std::ptrdiff_t(k));
    touched();
  }
  *def_count = n;
  *defs = d;
  return 0;
}

int db_column_registry_sync_table(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* column,
                                  const VYRWCHAR* table) {
  std::vector<PgColumnEntry> entries;
  if (int rc = db_column_registry_read(inst, table, &entries)) return rc;
  int32_t changed = 0;
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  const int rc = db_column_registry_sync(inst, reg, column, table, &entries, &changed, &n, &defs, true);
  // Also reached after a failed sync, where defs is still null.
  std::free(defs);
  return rc;
}

int db_table_is_empty(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst || !table) return 0;
  PgTableRef t;
  // A null argument or a name that cannot be resolved answers 0, the same as a table with rows.
  if (db_table_ref(inst, table, &t) != 0) return 0;
  int64_t rows = 0;
  // A savepoint keeps a missing table from spoiling the caller's transaction.
  DBCursor cur;
  // The inner LIMIT stops at the first row, so a table of a million rows counts as 1 without being
  // scanned to the end.
  std::u16string sql = from_utf8("SELECT count(*) FROM (SELECT 1 FROM " + t.quoted() + " LIMIT 1) x");
  int rc = cur.prepare(inst, nullptr, sql.c_str());
  if (rc == 0) rc = cur.executeDiscard();
  int ind = 0;
  if (rc == 0) cur.getInt64(1, &ind, &rows);
  cur.close();
  if (rc == QO_TABLE_NOEXIST) return 1;
  // Any other error answers 0, so a 1 means the table was found empty or does not exist.
  return rc == 0 && rows == 0 ? 1 : 0;
}

}  // namespace vyr::pg
