// Archiving a table in place: every version of a row lives in the table itself, stamped
// with kwx_from_date and kwx_to_date (UTC) and numbered by kwx_archive_oid; an editable
// view over the current versions, with an INSTEAD OF trigger, takes the clients' edits.
//
// PostgreSQL runs DDL inside transactions, so turning archiving on or off is one
// transaction on the primary connection: a failure anywhere rolls every step back and
// the table is as it was (no clean-up of half-made columns is ever needed, and nothing
// of an earlier archive is dropped to "start clean").
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "archive/pg_archive.h"
#include "statement/pg_names.h"
#include "statement/pg_connection.h"
#include "statement/pg_dbms.h"
#include "statement/pg_session.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "catalog/pg_systab_util.h"
#include "registry/pg_registration.h"
#include "statement/pg_cursor.h"
#include "tables/pg_table_privileges.h"
#include "versioning/pg_archive_view.h"
#include "versioning/pg_version_sql.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/desc_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/vtime.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

using U = std::u16string;

constexpr int32_t kGlobalIdColumn = 0x100;  // column registry flag of the global-id column

// Ids reach the SQL text as decimal digits through here, so they need no quoting or checking.
U num(int64_t v) { return from_utf8(std::to_string(v)); }
std::string to_utf8(const U& w) { return vyr::core::narrow(w.c_str()); }
// For names read back from the system catalogue, which may hold capitals or other characters that
// need quotes. Names that passed DB_check_identifier go into the text unquoted.
U db_quote_wide(const U& name) { return from_utf8(db_quote_identifier(to_utf8(name))); }
bool db_wide_ieq(const U& a, const char16_t* b) { return wcasecmp(a.c_str(), b) == 0; }

// The names the steps put into their SQL. qualified, rowid_index and function carry the owner as a
// prefix, while view is bare and gets its owner where it is used; id is the registration id as
// text, the suffix of the archive's index names.
struct Names {
  U owner, table, qualified, rowid, rowid_index, view, function, id;
};

// Fills every field or returns an error, in which case n may be half filled. The three names from
// the registration are checked first, because all later statements splice them in without quotes.
int names_of(DB_INSTANCE* inst, const DB_REGINFO* reg, Names* n) {
  for (const VYRWCHAR* part : {reg->owner, reg->table_name, reg->rowid_column})
    if (int rc = DB_check_identifier(inst, part)) return rc;
  n->owner = reg->owner, n->table = reg->table_name, n->rowid = reg->rowid_column;
  n->qualified = n->owner + u"." + n->table;
  n->id = num(reg->registration_id);
  // One buffer serves all three name makers, so each result is copied into n before the next call
  // overwrites it.
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  if (int rc = db_make_rowid_index_name(reg->registration_id, reg->owner, name)) return rc;
  n->rowid_index = name;
  if (int rc = db_make_edit_view_name(reg->table_name, name)) return rc;
  n->view = name;
  if (int rc = db_make_nvv_update_name(reg->registration_id, name)) return rc;
  n->function = n->owner + u"." + U(name);
  return 0;
}

// Neither commits nor rolls back: callers stop at the first non-zero result and leave the
// transaction to the exported functions.
int run(DB_INSTANCE* inst, const U& sql) { return db_execute_direct_primary(inst, sql.c_str(), 1, 0); }

// Unique indexes of the table (other than the archive's own) with their method and
// columns in key order.
struct UniqueIndex {
  U name, method;
  std::vector<U> columns;
};

// Appends to out one entry per index. The query gives one row per key column, ordered by index and
// then key position, so a change of index name starts a new entry: rows (a, x), (a, y), (b, z)
// become a with x and y, and b with z.
int unique_indexes(DB_INSTANCE* inst, const Names& n, std::vector<UniqueIndex>* out) {
  DBCursor cur;
  static const PgParamDef defs[2] = {{PG_CT_NSTRING, 64}, {PG_CT_NSTRING, 64}};
  // Table and owner are matched in lower case, as PostgreSQL stores unquoted names. The backslash
  // in the LIKE pattern makes the underscore literal, so just names starting with kwx_ct are left
  // out; primary keys are left out as well.
  const U sql =
      u"SELECT ic.relname::text, am.amname::text, a.attname::text FROM pg_catalog.pg_index x "
      u"JOIN pg_catalog.pg_class c ON c.oid = x.indrelid JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace "
      u"JOIN pg_catalog.pg_class ic ON ic.oid = x.indexrelid JOIN pg_catalog.pg_am am ON am.oid = ic.relam "
      u"JOIN LATERAL unnest(x.indkey) WITH ORDINALITY k(attnum, pos) ON true "
      u"JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum "
      u"WHERE x.indisunique AND NOT x.indisprimary AND c.relname = lower($1) AND s.nspname = lower($2) "
      u"AND ic.relname NOT LIKE 'kwx\\_ct%' ORDER BY 1, k.pos";
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 2, defs);
  if (rc == 0) rc = cur.setWString(1, 0, n.table.c_str());
  if (rc == 0) rc = cur.setWString(2, 0, n.owner.c_str());
  if (rc == 0) rc = cur.executeRowset(100);
  // The row is read before the first fetch, since executeRowset already stands on it. Running out
  // of rows arrives as QO_NO_MORE_ROWS, also for a table without such indexes, and is turned into
  // 0 after the loop.
  for (; rc == 0; rc = cur.fetch()) {
    VYRWCHAR index[PG_OBJECT_NAME_LEN] = {}, method[PG_OBJECT_NAME_LEN] = {}, column[PG_OBJECT_NAME_LEN] = {};
    int ind = 0;
    cur.getWString(1, &ind, index, PG_OBJECT_NAME_LEN);
    cur.getWString(2, &ind, method, PG_OBJECT_NAME_LEN);
    cur.getWString(3, &ind, column, PG_OBJECT_NAME_LEN);
    if (out->empty() || out->back().name != index) out->push_back({index, method, {}});
    out->back().columns.push_back(column);
  }
  cur.close();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Every unique index (the archive's own excepted) rebuilt with kwx_to_date as its last
// column, or without it.
int rebuild_unique_indexes(DB_INSTANCE* inst, const Names& n, bool with_to_date) {
  // The definitions are read completely before anything is dropped; after the DROP statements this
  // list is the one place that still has them.
  std::vector<UniqueIndex> list;
  if (int rc = unique_indexes(inst, n, &list)) return rc;
  for (const UniqueIndex& ix : list)
    if (int rc = run(inst, u"DROP INDEX " + n.owner + u"." + db_quote_wide(ix.name))) return rc;
  for (const UniqueIndex& ix : list) {
    U sql = u"CREATE UNIQUE INDEX " + db_quote_wide(ix.name) + u" ON " + n.qualified + u" USING " + ix.method + u" (";
    bool any = false;
    for (const U& c : ix.columns) {
      // An existing to-date column is skipped whatever the direction. That is what removes it when
      // archiving goes off, and it keeps the column from being listed twice when it is added at
      // the end.
      if (db_wide_ieq(c, u"kwx_to_date")) continue;
      sql += (any ? u", " : u"") + db_quote_wide(c);
      any = true;
    }
    if (with_to_date && any) sql += u", kwx_to_date";
    if (int rc = run(inst, sql + u")")) return rc;
  }
  return 0;
}

// Global-id columns of the registration (column registry flag 0x100).
int global_id_columns(DB_INSTANCE* inst, const Names& n, std::vector<U>* out) {
  DB_COLUMN_REGINFO* list = nullptr;
  int16_t count = 0;
  int rc = DB_registered_columns_get_list(inst, n.qualified.c_str(), &list, &count);
  // A table without column registrations simply has no global-id columns.
  if (rc == QO_TABLE_NOREGISTERED) return 0;
  if (rc != 0) return rc;
  for (int16_t i = 0; i < count; ++i)
    if (list[i].object_flags & kGlobalIdColumn) out->push_back(list[i].column_name);
  // The list was allocated for the caller; the names have been copied into out by now.
  std::free(list);
  return 0;
}

// While archiving is on, a global id repeats once per version and is unique only together with the
// to-date. Without archiving the index is a plain one on the column alone.
int global_id_indexes(DB_INSTANCE* inst, const Names& n, bool with_to_date) {
  std::vector<U> columns;
  if (int rc = global_id_columns(inst, n, &columns)) return rc;
  for (const U& c : columns) {
    if (int rc = DB_check_identifier(inst, c.c_str())) return rc;
    const U index = u"uuid_" + n.id;
    if (int rc = run(inst, u"DROP INDEX IF EXISTS " + n.owner + u"." + index)) return rc;
    const U sql = with_to_date ? u"CREATE UNIQUE INDEX " + index + u" ON " + n.qualified + u" (" + c + u", kwx_to_date)"
                               : u"CREATE INDEX " + index + u" ON " + n.qualified + u" (" + c + u")";
    if (int rc = run(inst, sql)) return rc;
  }
  return 0;
}

// Whether a catalogue row exists for the registration (as archiving table).
int catalogue_row_exists(DB_INSTANCE* inst, int32_t id, bool* exists) {
  int64_t count = 0;
  int rc = db_sql_int64(inst,
                        "SELECT count(*) FROM " + db_systab_name(inst, "vyr_archives") +
                            " WHERE archiving_regid = " + std::to_string(id),
                        &count);
  *exists = count > 0;
  // exists means something only when this is 0: a failed query leaves the count at 0 and so
  // reports false.
  return rc;
}

// Two kinds of failure share the return value: an error of the call itself, or the non-zero answer
// the stored function gives in its first column. Either one makes the callers abandon their
// transaction.
int catalogue_insert(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id, const VYRWCHAR* from,
                     const VYRWCHAR* to, int64_t archive_date) {
  static const PgParamDef defs[6] = {{PG_CT_INTEGER, 4},  {PG_CT_INTEGER, 4}, {PG_CT_NSTRING, 32},
                                     {PG_CT_NSTRING, 32}, {PG_CT_INT64, 8},   {PG_CT_INT64, 8}};
  const U sql = from_utf8("SELECT " + db_systab_name(inst, "VYR_archives_def_insert") + " ($1,$2,$3,$4,$5,$6)");
  DBCursor cur;
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 6, defs);
  if (rc == 0) rc = cur.setInt(1, 0, archiving_id);
  if (rc == 0) rc = cur.setInt(2, 0, history_id);
  if (rc == 0) rc = cur.setWString(3, 0, from);
  if (rc == 0) rc = cur.setWString(4, 0, to);
  if (rc == 0) rc = cur.setInt64(5, 0, archive_date);
  if (rc == 0) rc = cur.setInt64(6, 0, 0);
  if (rc == 0) rc = cur.executeRowset(1);
  int32_t answer = 0;
  int ind = 0;
  if (rc == 0) rc = cur.getInt(1, &ind, &answer);
  cur.close();
  return rc != 0 ? rc : answer;
}

// As with the insert, the stored function's own answer becomes the result when the call itself
// succeeded.
int catalogue_delete(DB_INSTANCE* inst, int32_t archiving_id) {
  int64_t answer = 0;
  int rc = db_sql_int64(
      inst, "SELECT " + db_systab_name(inst, "VYR_archives_def_delete") + " (" + std::to_string(archiving_id) + ")",
      &answer);
  return rc != 0 ? rc : int(answer);
}

// Order matters here: the checks come before any change, the columns before the stamps and indexes
// that use them, and the registration last.
int enable_steps(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t start_time) {
  Names n;
  if (int rc = names_of(inst, reg, &n)) return rc;
  if (reg->database_name[0] && !db_is_current_database(inst, nullptr, reg->database_name)) return QO_INVALID_DATABASE;
  // Enabling twice would turn every closed version into a row of its own: refused.
  bool exists = false;
  if (int rc = catalogue_row_exists(inst, reg->registration_id, &exists)) return rc;
  // A probe result of 0 means the column is there, so a table with a kwx_to_date column is refused
  // even when it has no catalogue row. Only QO_COLUMN_NOEXIST lets the work go on; other results
  // are real errors.
  int probe = db_probe_table(inst, "kwx_to_date", to_utf8(n.qualified), 1);
  if (exists || probe == 0) return QO_ALREADY_ARCHIVING;
  if (probe != QO_COLUMN_NOEXIST) return probe;
  int rc = 0;
  // SERIAL numbers the existing rows from its sequence as the column is added, so each gets its
  // own version number at once.
  if ((rc = run(inst, u"ALTER TABLE " + n.qualified + u" ADD COLUMN kwx_archive_oid SERIAL NOT NULL")) != 0) return rc;
  // Every stamp is UTC, whatever the session's or the server's time zone.
  if ((rc = run(inst, u"ALTER TABLE " + n.qualified +
                          u" ADD COLUMN kwx_from_date TIMESTAMP WITHOUT TIME ZONE NOT NULL "
                          u"DEFAULT (current_timestamp(3) AT TIME ZONE 'UTC')")) != 0)
    return rc;
  // The default makes every existing row, and every later insert that names no to-date, a current
  // version.
  if ((rc = run(inst, u"ALTER TABLE " + n.qualified +
                          u" ADD COLUMN kwx_to_date TIMESTAMP WITHOUT TIME ZONE NOT NULL DEFAULT '" +
                          from_utf8(kArchiveOpenEnd) + u"'")) != 0)
    return rc;
  if ((rc = run(inst, u"LOCK TABLE " + n.qualified + u" IN EXCLUSIVE MODE")) != 0) return rc;
  // Zero or a negative start time means now. The same value goes into the catalogue row below, so
  // the archive date and the first from-dates agree.
  const int64_t start = start_time > 0 ? start_time : int64_t(std::time(nullptr));
  struct tm t {};
  if ((rc = MUB_gmtime(start, &t)) != 0) return rc;
  char stamp[64];
  // tm_year counts from 1900 and tm_mon from 0. The parts are not padded, which PostgreSQL
  // accepts: 86400 gives 1970-1-2 0:0:0.
  std::snprintf(stamp, sizeof stamp, "%d-%d-%d %d:%d:%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  // Replaces the clock time that the column default gave the existing rows.
  if ((rc = run(inst, u"UPDATE " + n.qualified + u" SET kwx_from_date = '" + from_utf8(stamp) + u"'::timestamp")) != 0)
    return rc;
  // The kwx_ct prefix of these three indexes is what unique_indexes filters on; under another name
  // the unique ones would be rebuilt along with the table's own.
  if ((rc = run(inst, u"CREATE INDEX kwx_ct1_" + n.id + u" ON " + n.qualified + u" (kwx_from_date, kwx_to_date)")) != 0)
    return rc;
  // Allows one current version per row id, since all current versions carry the same open end.
  if ((rc = run(inst, u"CREATE UNIQUE INDEX kwx_ct2_" + n.id + u" ON " + n.qualified + u" (" + n.rowid +
                          u", kwx_to_date)")) != 0)
    return rc;
  if ((rc = run(inst, u"CREATE UNIQUE INDEX kwx_ct3_" + n.id + u" ON " + n.qualified + u" (kwx_archive_oid)")) != 0)
    return rc;
  // The row id now repeats once per version.
  if ((rc = run(inst, u"DROP INDEX IF EXISTS " + n.rowid_index)) != 0) return rc;
  // Has to run while the row-id index is gone. A unique one would otherwise be listed and
  // recreated with the to-date, and the CREATE INDEX below would then meet a name already taken.
  if ((rc = rebuild_unique_indexes(inst, n, true)) != 0) return rc;
  // CREATE INDEX takes no schema in the index name, so the owner and its dot are cut off: with
  // owner gis the text starts at position 4. The index lands in the table's schema.
  if ((rc = run(inst, u"CREATE INDEX " + n.rowid_index.substr(n.owner.size() + 1) + u" ON " + n.qualified + u" (" +
                          n.rowid + u")")) != 0)
    return rc;
  if ((rc = global_id_indexes(inst, n, true)) != 0) return rc;
  if ((rc = catalogue_insert(inst, reg->registration_id, reg->registration_id, u"kwx_from_date", u"kwx_to_date",
                             start)) != 0)
    return rc;
  // The caller's registration is const and stays as it is; flag and view name are set in this
  // copy, which is what gets written.
  DB_REGINFO copy = *reg;
  copy.object_flags |= DB_REG_ARCHIVING;
  const int view = db_archive_edit_view_create(inst, reg, copy.imv_view_name);
  if (view != 0) {
    // Archiving stays on without the view; the log says why.
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     view == QO_OBJECT_EXISTS || view == QO_VIEW_EXISTS
                         ? "An object named already exists. Non versioned archive view for table %U.%U - Not re-created.\n"
                         : "Non versioned archive view for table %U.%U - Not created (%d).\n",
                     reg->owner, reg->table_name, view);
    // Keeps the registration from naming a view that was not made.
    copy.imv_view_name[0] = 0;
  }
  // A cached description would still lack the three new columns.
  db_desc_cache_invalidate(inst, reg->registration_id);
  // The registration carries the flag in the same transaction; its write commits it all.
  return DB_sp_registry_def_update(inst, &copy);
}

int disable_steps(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  Names n;
  if (int rc = names_of(inst, reg, &n)) return rc;
  // Here the probe must find the column; its absence means the table is not archived in place.
  int probe = db_probe_table(inst, "kwx_to_date", to_utf8(n.qualified), 1);
  if (probe == QO_COLUMN_NOEXIST) return QO_NOT_ARCHIVED;
  if (probe != 0) return probe;
  int rc = 0;
  // Comes before the rebuild because it leaves the global-id index non-unique, and so out of the
  // list that the rebuild works from.
  if ((rc = global_id_indexes(inst, n, false)) != 0) return rc;
  if ((rc = rebuild_unique_indexes(inst, n, false)) != 0) return rc;
  // Only the current versions stay; the closed ones go before the columns.
  if ((rc = run(inst, u"DELETE FROM " + n.qualified + u" WHERE kwx_to_date <> '" + from_utf8(kArchiveOpenEnd) + u"'")) !=
      0)
    return rc;
  // The view reads the archive columns and its trigger calls the edit function, so it goes before
  // both.
  if ((rc = run(inst, u"DROP VIEW IF EXISTS " + n.owner + u"." + n.view)) != 0) return rc;
  // PostgreSQL drops an index together with any of its columns, so kwx_ct1, kwx_ct2 and kwx_ct3
  // disappear here without statements of their own.
  for (const char16_t* column : {u"kwx_from_date", u"kwx_to_date", u"kwx_archive_oid"})
    if ((rc = run(inst, u"ALTER TABLE " + n.qualified + u" DROP COLUMN " + column + u" CASCADE")) != 0) return rc;
  if ((rc = run(inst, u"DROP INDEX IF EXISTS " + n.rowid_index)) != 0) return rc;
  // Possible again now that each row is down to its current version. Should a row id still occur
  // twice, the statement fails and the whole switch-off is rolled back.
  if ((rc = run(inst, u"CREATE UNIQUE INDEX " + n.rowid_index.substr(n.owner.size() + 1) + u" ON " + n.qualified +
                          u" (" + n.rowid + u")")) != 0)
    return rc;
  // Without CASCADE this would be refused while a trigger still used the function; dropping the
  // view has removed that trigger.
  if ((rc = run(inst, u"DROP FUNCTION IF EXISTS " + n.function + u"()")) != 0) return rc;
  for (const char16_t* column : {u"kwx_from_date", u"kwx_to_date", u"kwx_archive_oid"}) {
    DB_COLUMN_REGINFO entry{};
    // Copies whole fixed-size arrays, so the registration's fields must be at least as large as
    // the entry's.
    std::memcpy(entry.owner, reg->owner, sizeof entry.owner);
    std::memcpy(entry.table_name, reg->table_name, sizeof entry.table_name);
    // The extra unit carries the terminator: kwx_to_date has 11 characters and 12 units are
    // copied.
    std::memcpy(entry.column_name, column, (std::char_traits<char16_t>::length(column) + 1) * sizeof(VYRWCHAR));
    DB_column_registry_def_delete(inst, &entry);  // entries exist only where a client registered them
  }
  db_desc_cache_invalidate(inst, reg->registration_id);
  return 0;
}

// Prefers the lookup the server has hooked in and reads the registry table only when there is
// none.
int registration_by_id(DB_INSTANCE* inst, int32_t id, DB_REGINFO* out) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  return h.registration_by_id_hook ? h.registration_by_id_hook(h.server_context, id, out)
                                   : db_registry_get_by_id(inst, id, out);
}

}  // namespace

// Opens the file-local insert to the history-table code. It does not commit, so the row stands or
// falls with the caller's transaction.
int db_archive_catalogue_insert(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id, const VYRWCHAR* from,
                                const VYRWCHAR* to, int64_t archive_date) {
  return catalogue_insert(inst, archiving_id, history_id, from, to, archive_date);
}

int db_archive_nv_enable(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t start_time) {
  // Refused inside a user transaction, because the commit or rollback here would also decide the
  // fate of the user's earlier work.
  if (db_trans_in_user_transaction(inst)) return QO_TRANS_IN_PROGRESS;
  // There is no commit after success, unlike in the disable function, because the last step has
  // already done it.
  int rc = enable_steps(inst, reg, start_time);
  if (rc != 0) {
    // The rollback is a database call of its own and may overwrite the error details, so those of
    // the failed step are kept and put back.
    const DB_XERR saved = inst->common.xerr;
    db_trans_rollback(inst);
    inst->common.xerr = saved;
  }
  return rc;
}

int db_archive_nv_disable(DB_INSTANCE* inst, int32_t registration_id) {
  if (db_trans_in_user_transaction(inst)) return QO_TRANS_IN_PROGRESS;
  DB_REGINFO reg{};
  int rc = registration_by_id(inst, registration_id, &reg);
  if (rc == 0) rc = disable_steps(inst, &reg);
  // Last of the changes, so the catalogue names the table as archiving until everything else has
  // succeeded.
  if (rc == 0) rc = catalogue_delete(inst, registration_id);
  if (rc == 0) return db_trans_commit(inst);
  const DB_XERR saved = inst->common.xerr;
  db_trans_rollback(inst);
  inst->common.xerr = saved;
  return rc;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" int DB_archive_create_history(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* history_table,
                                         const VYRWCHAR* from_column, const VYRWCHAR* to_column, int64_t start_time) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  // In place needs both a table that is not multiversioned and no history name. A plain table
  // given a history name takes the history-table path, where start_time is not used; in place, the
  // two column names are ignored.
  const bool in_place = !(registration->object_flags & DB_REG_MULTIVERSION) && (!history_table || !history_table[0]);
  try {
    if (!in_place) return db_archive_history_create(inst, registration, history_table, from_column, to_column);
    return db_archive_nv_enable(inst, registration, start_time);
  } catch (const std::bad_alloc&) {
    // Building the SQL strings can throw, and no exception may cross the C interface. Steps
    // already run are undone here.
    db_trans_rollback(inst);
    return QO_OUT_OF_MEMORY;
  }
}

// Without a history registration, or with one whose id is 0, the archive is in place and the table
// itself is converted back. Otherwise only the catalogue row is deleted, and the history table
// with its versions stays.
extern "C" int DB_archive_delete(DB_INSTANCE* inst, int32_t archiving_id, const DB_REGINFO* history, int32_t) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    if (!history || history->registration_id == 0) return db_archive_nv_disable(inst, archiving_id);
    if (db_trans_in_user_transaction(inst)) return QO_TRANS_IN_PROGRESS;
    int rc = catalogue_delete(inst, archiving_id);
    if (rc == 0) return db_trans_commit(inst);
    db_trans_rollback(inst);
    return rc;
  } catch (const std::bad_alloc&) {
    db_trans_rollback(inst);
    return QO_OUT_OF_MEMORY;
  }
}

// Removes the edit function and the catalogue row but leaves the table's archive columns and rows
// alone. It may run inside a user transaction.
extern "C" int DB_archive_delete_metadata(DB_INSTANCE* inst, int32_t archiving_id) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    VYRWCHAR fn[PG_OBJECT_NAME_LEN] = {};
    int rc = db_make_nvv_update_name(archiving_id, fn);
    if (rc != 0) return rc;
    DB_REGINFO reg{};
    // When the registration cannot be read there is no owner to qualify the function with; the
    // drop is skipped and the catalogue row is still deleted. CASCADE takes along a trigger that
    // uses the function.
    if (registration_by_id(inst, archiving_id, &reg) == 0 && DB_check_identifier(inst, reg.owner) == 0)
      run(inst, u"DROP FUNCTION IF EXISTS " + U(reg.owner) + u"." + U(fn) + u"() CASCADE");
    rc = catalogue_delete(inst, archiving_id);
    // Commits only work of its own; inside a user transaction that is left to the user.
    if (rc == 0 && !db_trans_in_user_transaction(inst)) return db_trans_commit(inst);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
