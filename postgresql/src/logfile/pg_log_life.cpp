// Life of a log file: creation, change of persistence, deletion, lookup by name and
// reading of the catalogue.
#include <cstring>

#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "logfile/pg_log.h"
#include "statement/pg_names.h"
#include "registry/pg_registration.h"
#include "statement/pg_session.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/log_file_delete.h"
#include "vyr/layer_record.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

// Ignores case, as the catalogue statements do with lower(logfile_name) = lower($1), so the open
// list and the catalogue agree on which log file a name means.
bool same_name(const std::u16string& a, const std::u16string& b) { return wcasecmp(a.c_str(), b.c_str()) == 0; }

void put_log_name(VYRWCHAR* dst, size_t cap, const std::u16string& s) { wcopy(dst, cap, s.c_str()); }

// Statement on the secondary connection with text values bound in order.
struct LogIdBound {
  // The cursor lives as long as the struct. A temporary LogIdBound() is enough for one statement,
  // while a caller that reads columns or fetches further rows must keep a named one.
  DBCursor cur;
  explicit LogIdBound() {
    // The secondary connection keeps the commits and rollbacks of the bookkeeping out of the
    // caller's transaction on the primary.
    cur.useConnection(1);
    // Without a savepoint, a failed statement leaves the PostgreSQL transaction aborted, which is
    // why the writing callers roll back after an error.
    cur.disableSavepoint();
  }
  // Binds values[0] to $1, values[1] to $2 and so on, all as text, and returns the code of
  // execute. After 0 from a SELECT the first row is already current, so callers read columns
  // before any fetch. A statement that touches no row can give QO_NO_MORE_ROWS, which most callers
  // do not treat as an error.
  int run(DB_INSTANCE* inst, const std::string& sql, const std::vector<std::u16string>& values) {
    std::vector<PgParamDef> defs;
    std::vector<std::string> texts;
    for (const std::u16string& v : values) {
      texts.push_back(u8(v));
      // The length counts UTF-8 bytes plus the closing zero, not characters: "abc" gives 4, and a
      // single two-byte letter gives 3.
      defs.push_back({PG_CT_STRING, int32_t(texts.back().size() + 1)});
    }
    int rc = cur.prepareWithParams(inst, nullptr, from_utf8(sql).c_str(), int(defs.size()), defs.data());
    // Parameters count from 1 while the vector counts from 0. The first failed bind ends the loop
    // and skips execute. The texts vector outlives execute, so the pointers given to setString
    // stay valid.
    for (size_t i = 0; rc == 0 && i < texts.size(); ++i) rc = cur.setString(int(i + 1), 0, texts[i].c_str());
    return rc == 0 ? cur.execute() : rc;
  }
};

// Registration of the log file's table: from the server's hooks when it has them, else
// from the registry. Fills the id, the qualified table name and the record's copy.
int resolve_registration(DB_INSTANCE* inst, DB_LOGFILE_INFO* info) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  DB_REGINFO reg = {};
  int rc;
  // A record that already carries the registration for its id needs no lookup. An id of 0 or less
  // never matches here and is resolved by table name below.
  if (info->registration_id > 0 && info->registration_id == info->reginfo.registration_id) {
    reg = info->reginfo;
    rc = 0;
  } else if (info->registration_id > 0) {
    // The registry call takes a 32-bit id, and the cast would turn a larger one into some other
    // registration's number.
    if (info->registration_id > 2147483647) return QO_INVALID_PARAM_VALUE;
    rc = h.registration_by_id_hook ? h.registration_by_id_hook(h.server_context, info->registration_id, &reg)
                                   : db_registry_get_by_id(inst, int32_t(info->registration_id), &reg);
  } else {
    if (!info->table_name[0]) return QO_TABLE_NOEXIST;
    rc = h.registration_by_name_hook ? h.registration_by_name_hook(h.server_context, info->table_name, &reg)
                                     : db_registry_get_by_name(inst, info->table_name, &reg);
  }
  if (rc != 0) return rc;
  // A lookup may report success and still leave the record empty; id 0 therefore counts as a
  // missing table.
  if (reg.registration_id == 0) return QO_TABLE_NOEXIST;
  // The caller's record changes only from here on, after every check has passed. Its table name is
  // then replaced by the full database.owner.table form, whichever form was given.
  info->reginfo = reg;
  info->registration_id = reg.registration_id;
  put_log_name(info->table_name, DB_LOG_TABLE_LEN,
      std::u16string(reg.database_name) + u"." + reg.owner + u"." + reg.table_name);
  return 0;
}

// A column log file keeps values of an INTEGER column of its table.
int check_user_column(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info) {
  VYRWCHAR db[PG_DB_PART_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, table[PG_TABLE_PART_LEN] = {};
  std::u16string user = db_log_current_user(inst);
  // A table name without an owner is taken to belong to the current user.
  if (db_parse_table_name(inst, info.table_name, user.c_str(), db, owner, table) != 0) return QO_INVALID_PARAM_VALUE;
  LogIdBound b;
  std::u16string column = info.column_name;
  // PostgreSQL folds unquoted names to lower case in its catalogue, so "OBJ_Id" has to be looked
  // up as "obj_id". Only A to Z are changed.
  for (char16_t& c : column)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  // attnum > 0 leaves out system columns, and attisdropped leaves out dropped columns, whose rows
  // PostgreSQL keeps in pg_attribute.
  int rc = b.run(inst,
                 "SELECT CASE WHEN a.atttypid = 'int4'::regtype THEN 1 ELSE 0 END FROM pg_attribute a JOIN pg_class c ON "
                 "c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND "
                 "c.relname = $2 AND a.attname = $3 AND a.attnum > 0 AND NOT a.attisdropped",
                 {owner, table, column});
  int32_t is_int = 0;
  int ind = 0;
  if (rc == 0) b.cur.getInt(1, &ind, &is_int);
  // Ends the read on the secondary connection whatever the outcome, so no transaction stays open
  // behind the check.
  db_trans_commit_secondary(inst);
  // No row means that the column was not found in that table; a row holding 0 means that it exists
  // with a type other than int4.
  if (rc == QO_NO_MORE_ROWS) return QO_COLUMN_NOEXIST;
  if (rc != 0) return rc;
  return is_int ? 0 : QO_INVALID_COLUMN_TYPE;
}

// Completes the layer id and column of a layer log file. The lookup goes by table_name, so
// resolve_registration must have run first. Without a column name it accepts the layer found for
// the table and takes over that layer's spatial column. Each failure is reported as
// QO_TABLE_NOEXIST.
int check_layer(DB_INSTANCE* inst, DB_LOGFILE_INFO* info) {
  if (info->layer_id > 0 && info->column_name[0]) return 0;
  QO_LAYER* layer = nullptr;
  std::u16string user = db_log_current_user(inst);
  int rc = DB_layer_get_info_by_table_name(inst, nullptr, info->table_name, info->column_name[0] ? info->column_name : nullptr,
                                           user.c_str(), &layer);
  if (rc != 0 || !layer || layer->layer_id == 0) return QO_TABLE_NOEXIST;
  info->layer_id = layer->layer_id;
  put_log_name(info->column_name, DB_LOG_COLUMN_LEN, layer->spatial_column);
  return 0;
}

// Gives the entry's pool number back and adjusts the state: a session table is forgotten, so both
// session fields return to 0, while a standalone table lowers the count, never below 0. The entry
// itself stays in the list, and callers unlink it afterwards because its info is read here.
void release_pool(DB_INSTANCE* inst, LogFileEntry* e) {
  LogFileState* s = db_log_state(inst);
  db_log_pool_release_id(inst, e->info.pool_table);
  if (e->info.flags & DB_LOG_SESSION) {
    s->session_table = 0;
    s->session_pool = 0;
  } else if (s->standalone_count > 0) {
    --s->standalone_count;
  }
}

}  // namespace

// Empties and drops what a closed entry of that owner and name keeps, and frees it.
void db_log_drop_closed_entry(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& name) {
  LogFileState* s = db_log_state(inst);
  // Walks a copy of the list, because unlinking an entry changes s->list during the loop.
  for (LogFileEntry* e : std::vector<LogFileEntry*>(s->list)) {
    PgLogName n;
    if (!e->closed || db_log_parse_name(inst, e->info.name, nullptr, &n) != 0) continue;
    if (!same_name(n.owner, owner) || !same_name(n.name, name)) continue;
    const DB_LOGFILE_INFO& r = e->info;
    std::string table = db_log_data_table(inst, r);
    // The session table is shared by the session log files of the connection. While others still
    // use it, only this log file's rows may go, and the table and its pool number must stay.
    bool other_session = (r.flags & DB_LOG_SESSION) && vyr::common::db_log_session_entries(*s) > 0;
    // Each step commits on its own, so one failure does not undo the others.
    auto step = [&](int rc) {
      // A DELETE that finds nothing is as good as one that removed rows, so QO_NO_MORE_ROWS
      // commits too.
      if (rc == 0 || rc == QO_NO_MORE_ROWS) db_trans_commit_secondary(inst);
      else db_trans_rollback_secondary(inst);
      return rc == 0 || rc == QO_NO_MORE_ROWS;
    };
    // Three ways to clear the ids: a standalone table outside the pool is dropped, a session table
    // still in use loses only the rows of this data id, and any other own table is emptied whole.
    // Ids in the shared data table are left alone here.
    if ((r.flags & DB_LOG_STANDALONE) && r.pool_table == 0) {
      if (step(db_log_run(inst, "DROP TABLE " + table)) && s->standalone_count > 0) --s->standalone_count;
    } else if (other_session) {
      step(db_log_run(inst, "DELETE FROM " + table + " WHERE logfile_data_id = " + std::to_string(r.data_id)));
    } else if (db_log_in_own_table(r)) {
      step(db_log_empty_table(inst, r));
    }
    if (!(r.flags & DB_LOG_WHOLE_NAME))
      step(LogIdBound().run(inst, "DELETE FROM " + db_log_catalogue(owner) + " WHERE lower(logfile_name) = lower($1)",
                       {name}));
    // The pool number is released only after the attempt to empty the table, and the unlink comes
    // last because r and e are still in use until then.
    if (r.pool_table > 0 && !other_session) release_pool(inst, e);
    vyr::common::db_log_entry_unlink(s, e);
  }
}

int db_log_rename_catalogue_row(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& name,
                                int32_t logfile_id) {
  // The id goes into the text as a plain integer, while the name is bound as a parameter and so
  // needs no quoting.
  int rc = LogIdBound().run(inst, "UPDATE " + db_log_catalogue(owner) + " SET logfile_name = $1 WHERE logfile_id = " +
                                      std::to_string(logfile_id), {name});
  // An update that matches no row is not an error; the function then returns the result of the
  // commit.
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  return db_trans_commit_secondary(inst);
}

int db_log_find_open(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* owner, int64_t registration_id,
                     int32_t data_id, std::vector<DB_LOGFILE_INFO>* records) {
  PgLogName want;
  if (name && db_log_parse_name(inst, name, nullptr, &want) != 0) return QO_INVALID_PARAM_VALUE;
  for (LogFileEntry* e : db_log_state(inst)->list) {
    if (e->closed) continue;
    bool match = false;
    if (name) {
      PgLogName n;
      // The database part counts only when both names have one: "o.roads" matches "db1.o.roads",
      // but "db2.o.roads" does not.
      match = db_log_parse_name(inst, e->info.name, nullptr, &n) == 0 && same_name(n.owner, want.owner) &&
              same_name(n.name, want.name) &&
              (want.database.empty() || n.database.empty() || same_name(n.database, want.database));
    } else if (owner) {
      match = same_name(db_log_owner_of(inst, e->info), owner);
    } else {
      // Each id is compared only when it is above 0, so a caller can pass 0 for the one it does
      // not search by without matching entries that also hold 0.
      match = (registration_id > 0 && e->info.registration_id == registration_id) ||
              (data_id > 0 && e->info.data_id == data_id);
    }
    // The caller's vector may already hold records from an earlier call, so an entry whose
    // logfile_id is listed is not added twice.
    bool listed = false;
    for (const DB_LOGFILE_INFO& r : *records) listed = listed || r.logfile_id == e->info.logfile_id;
    if (match && !listed) records->push_back(e->info);
  }
  return 0;
}

int db_log_select_logfiles(DB_INSTANCE* inst, const std::u16string& owner, const std::string& condition,
                           const std::u16string& bound, int single, int all_columns,
                           std::vector<DB_LOGFILE_INFO>* out) {
  out->clear();
  // The column order is fixed by the numbered getters below, 1 to 7 and then 8 to 10 for the data
  // table's place; a new column must be added in both.
  std::string sql = "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name";
  if (all_columns) sql += ", logfile_data_db, logfile_data_owner, logfile_data_table";
  sql += " FROM " + db_log_catalogue(owner);
  if (!condition.empty()) sql += " WHERE " + condition;
  LogIdBound b;
  std::vector<std::u16string> values;
  // An empty bound adds no parameter, so the condition may contain $1 only when bound has text.
  if (!bound.empty()) values.push_back(bound);
  int rc = b.run(inst, sql, values);
  // SQLSTATE 3F000 means that the owner's schema does not exist. For callers this is the same as a
  // schema without log-file tables.
  if (rc == QO_DB_IO_ERROR && db_log_xerr_has(inst, "3F000")) rc = QO_TABLE_NOEXIST;
  // The first row comes from execute and later ones from the fetch at the end of the loop. The
  // normal end is QO_NO_MORE_ROWS, or 0 after a single row.
  while (rc == 0) {
    DB_LOGFILE_INFO r = {};
    int ind = 0;
    VYRWCHAR name[256] = {};
    int32_t reg = 0;
    b.cur.getWString(1, &ind, name, 256);
    b.cur.getInt(2, &ind, &r.logfile_id);
    b.cur.getInt(3, &ind, &r.data_id);
    b.cur.getInt(4, &ind, &reg);
    b.cur.getInt(5, &ind, &r.flags);
    b.cur.getInt(6, &ind, &r.session_tag);
    b.cur.getWString(7, &ind, r.column_name, DB_LOG_COLUMN_LEN);
    if (ind) r.column_name[0] = 0;
    if (all_columns) {
      b.cur.getWString(8, &ind, r.data_db, DB_LOG_PART_LEN);
      if (ind) r.data_db[0] = 0;
      b.cur.getWString(9, &ind, r.data_owner, DB_LOG_PART_LEN);
      if (ind) r.data_owner[0] = 0;
      b.cur.getWString(10, &ind, r.data_table, DB_LOG_PART_LEN);
      if (ind) r.data_table[0] = 0;
    }
    r.registration_id = reg;
    // The name is built as owner.name without a database part. Callers that need the full form put
    // the database in front themselves.
    put_log_name(r.name, DB_LOG_NAME_LEN, owner + u"." + name);
    // Without all_columns the place of the data table was not read, so log files that keep their
    // ids in a table of their own are left out of the result.
    if (all_columns || !db_log_in_own_table(r)) out->push_back(r);
    if (single) break;
    rc = b.cur.fetch();
  }
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
  db_trans_commit_secondary(inst);
  // The table of each registration, read once per registration.
  for (size_t i = 0; i < out->size(); ++i) {
    DB_LOGFILE_INFO& r = (*out)[i];
    bool copied = false;
    // An earlier row with the same registration supplies the table name and registration: rows
    // with registrations 7, 7 and 9 need two lookups, not three. The layer id is copied only when
    // both rows share the layer or the user-column flag.
    for (size_t j = 0; j < i && !copied; ++j)
      if ((*out)[j].registration_id == r.registration_id) {
        std::memcpy(r.table_name, (*out)[j].table_name, sizeof r.table_name);
        r.reginfo = (*out)[j].reginfo;
        if (((r.flags & (*out)[j].flags) & (DB_LOG_LAYER | DB_LOG_USER_COLUMN))) r.layer_id = (*out)[j].layer_id;
        copied = true;
      }
    if (copied || r.registration_id <= 0) continue;
    // A registration that cannot be resolved does not fail the call; the log file stays in the
    // result without its table name.
    if (resolve_registration(inst, &r) == 0 && (r.flags & DB_LOG_LAYER)) check_layer(inst, &r);
  }
  return 0;
}

int db_log_insert_catalogue_row(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& name,
                                DB_LOGFILE_INFO* info) {
  LogFileState* s = db_log_state(inst);
  int32_t id = 0;
  int rc = db_log_next_logfile_id(inst, owner, &id);
  // An id equal to a session tag would be taken for that session's rows.
  if (rc == 0 && id == s->session) rc = db_log_next_logfile_id(inst, owner, &id);
  if (rc != 0) return rc;
  // The column takes a 32-bit registration id. An id already drawn is simply not used.
  if (info->registration_id > 2147483647) return QO_INVALID_PARAM_VALUE;
  // The new id fills both logfile_id and logfile_data_id, so a log file numbered 42 also marks its
  // rows in the data table with 42.
  std::string sql = "INSERT INTO " + db_log_catalogue(owner) +
                    " (logfile_id,logfile_name,logfile_data_id,registration_id,flags,session_tag,column_name,"
                    "logfile_data_db,logfile_data_owner,logfile_data_table) VALUES (" +
                    std::to_string(id) + ",$1," + std::to_string(id) + "," + std::to_string(info->registration_id) +
                    "," + std::to_string(info->flags) + "," + std::to_string(info->session_tag) + ",$2,$3,$4,$5)";
  rc = LogIdBound().run(inst, sql, {name, info->column_name, info->data_db, info->data_owner, info->data_table});
  if (rc != 0) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  // The record takes its ids only after the insert worked, so a failed call leaves the caller's
  // ids as they were.
  info->logfile_id = id;
  info->data_id = id;
  if (!db_log_in_own_table(*info) && !(info->flags & DB_LOG_DELETE_BY_ID))
    s->shared_rows_written = 1;
  return db_trans_commit_secondary(inst);
}

int db_log_delete_by_name(DB_INSTANCE* inst, const VYRWCHAR* text) {
  if (int rc = vyr::common::db_log_delete_check(inst, db_log_policy(), db_log_combine_policy(), text)) return rc;
  PgLogName n;
  db_log_parse_name(inst, text, nullptr, &n);
  LogFileState* s = db_log_state(inst);
  // Stays true until an open entry with its own table is found. Log files in the shared data table
  // are passed over in the loop and deleted through the catalogue below.
  bool shared = true;
  for (LogFileEntry* e : std::vector<LogFileEntry*>(s->list)) {
    PgLogName en;
    if (e->closed || db_log_parse_name(inst, e->info.name, nullptr, &en) != 0) continue;
    if (!same_name(en.owner, n.owner) || !same_name(en.name, n.name)) continue;
    DB_LOGFILE_INFO& r = e->info;
    if (!db_log_in_own_table(r)) continue;
    shared = false;
    // The entry is closed before the session entries are counted, so the count speaks of the other
    // log files in the session table.
    e->closed = 1;
    e->opened = 0;
    bool other_session = (r.flags & DB_LOG_SESSION) && vyr::common::db_log_session_entries(*s) > 0;
    int rc = other_session ? db_log_run(inst, "DELETE FROM " + db_log_data_table(inst, r) +
                                                  " WHERE logfile_data_id = " + std::to_string(r.data_id))
                           : db_log_empty_table(inst, r);
    if (rc != 0 && rc != QO_NO_MORE_ROWS) {
      db_trans_rollback_secondary(inst);
      return rc;
    }
    db_trans_commit_secondary(inst);
    if (other_session) return 0;  // the session table stays with the connection
    // When the pool is held, the closed entry stays in the list with its table and any catalogue
    // row, ready for DB_log_create to reuse. Otherwise the pool number goes back and the entry is
    // freed.
    if (r.pool_table > 0 && !s->hold_pool) {
      release_pool(inst, e);
      vyr::common::db_log_entry_unlink(s, e);
    }
    break;
  }
  if (!shared) return 0;
  std::vector<DB_LOGFILE_INFO> rows;
  int rc = db_log_select_logfiles(inst, n.owner, "lower(logfile_name) = lower($1)", n.name, 1, 1, &rows);
  if (rc == QO_TABLE_NOEXIST || (rc == 0 && rows.empty())) return QO_LOG_NOEXIST;
  if (rc != 0) return rc;
  // The row belongs to a log file that was already deleted and is only kept for reuse, so a second
  // delete must report it as missing.
  if (vyr::common::db_log_kept_for_reuse(*s, rows[0].logfile_id)) return QO_LOG_NOEXIST;
  rc = LogIdBound().run(inst, "DELETE FROM " + db_log_catalogue(n.owner) + " WHERE lower(logfile_name) = lower($1)", {n.name});
  // Both deletes run in one transaction, and a failure of the second brings the catalogue row
  // back. Without DB_LOG_DELETE_BY_ID the data rows stay behind under an id no catalogue row
  // holds, the kind db_log_purge_orphan_rows removes.
  if (rc == 0 && (rows[0].flags & DB_LOG_DELETE_BY_ID))
    rc = db_log_run(inst, "DELETE FROM " + u8(n.owner) + ".vyr_logfile_data WHERE logfile_data_id = " +
                              std::to_string(rows[0].data_id));
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  if (!(rows[0].flags & DB_LOG_DELETE_BY_ID)) s->shared_rows_written = 1;
  return db_trans_commit_secondary(inst);
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_log_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* name, DB_LOGFILE_INFO* out) {
  if (int rc = db_log_begin(inst)) return rc;
  if (!name || !*name || !out) return QO_INVALID_PARAM_VALUE;
  PgLogName n;
  if (db_log_parse_name(inst, name, nullptr, &n) != 0) return QO_INVALID_PARAM_VALUE;
  std::vector<DB_LOGFILE_INFO> rows;
  // Open entries come first because a temporary log file in its own table may have no catalogue
  // row at all.
  if (int rc = db_log_find_open(inst, name, nullptr, 0, 0, &rows)) return rc;
  if (!rows.empty()) {
    *out = rows[0];
    return 0;
  }
  int rc = db_log_select_logfiles(inst, n.owner, "lower(logfile_name) = lower($1)", n.name, 1, 1, &rows);
  if (rc == QO_TABLE_NOEXIST || (rc == 0 && rows.empty())) return QO_LOG_NOEXIST;
  if (rc != 0) return rc;
  // A deleted log file whose row the connection keeps for reuse is gone for callers.
  for (LogFileEntry* e : db_log_state(inst)->list)
    if (e->closed && e->info.logfile_id == rows[0].logfile_id) return QO_LOG_NOEXIST;
  *out = rows[0];
  return 0;
}

int DB_log_delete(DB_INSTANCE* inst, const VYRWCHAR* name) {
  if (int rc = db_log_begin(inst)) return rc;
  if (!name || !*name) return QO_INVALID_PARAM_VALUE;
  return db_log_delete_by_name(inst, name);
}

int DB_log_create(DB_INSTANCE* inst, DB_LOGFILE_INFO* info) {
  if (int rc = db_log_begin(inst)) return rc;
  if (!info) return QO_INVALID_PARAM_VALUE;
  LogFileState* s = db_log_state(inst);
  PgLogName n;
  if (db_log_parse_name(inst, info->name, nullptr, &n) != 0) return QO_INVALID_PARAM_VALUE;
  if (!db_log_may_write(inst, n.owner)) return QO_LOGS_NOT_ENABLED;
  std::u16string user = db_log_current_user(inst);
  bool persistent = info->flags & DB_LOG_PERSISTENT;
  // Clears what a reused caller record may still hold from an earlier log file; a stale pool
  // number or table name would otherwise be read as this log file's place.
  info->pool_table = 0;
  info->data_db[0] = info->data_owner[0] = info->data_table[0] = 0;
  if (!(info->flags & DB_LOG_LAYER)) info->layer_id = 0;
  if (!(info->flags & (DB_LOG_LAYER | DB_LOG_USER_COLUMN))) info->column_name[0] = 0;
  // Tag 0 marks a persistent log file; a temporary one carries the number of the session it
  // belongs to.
  info->session_tag = persistent ? 0 : s->session;
  // The place of the ids is the back-end's choice, never the caller's.
  info->flags &= ~vyr::common::kLogPlaceFlags;
  if (int rc = resolve_registration(inst, info)) return rc;
  if ((info->flags & DB_LOG_ROWID) && !info->reginfo.rowid_column[0]) return QO_LOG_NO_ROWID_COLUMN;
  if (info->flags & DB_LOG_LAYER)
    if (int rc = check_layer(inst, info)) return rc;
  if (info->flags & DB_LOG_USER_COLUMN)
    if (int rc = check_user_column(inst, *info)) return rc;

  // Only temporary log files of the current user may get a table of their own. Persistent ones,
  // and those an admin creates for another owner, keep shared at 1 and use the owner's
  // vyr_logfile_data.
  bool own = same_name(n.owner, user);
  int shared = 1;
  LogFileEntry* reused = nullptr;
  bool same = false;
  if (!persistent && own) {
    // A closed entry kept from a deleted log file is tried first, which saves choosing a table
    // again. The callback tells whether the entry already has the wanted name, and same carries
    // that answer to the rename below.
    reused = vyr::common::db_log_reuse_closed_entry(
        s, info,
        [&](const LogFileEntry& e) {
          PgLogName en;
          return db_log_parse_name(inst, e.info.name, nullptr, &en) == 0 && same_name(en.name, n.name);
        },
        &same);
    PgLogStore store(inst);
    if (!reused)
      if (int rc = vyr::common::db_log_choose_data_table(s, inst->vyr_id, info, &shared, store)) return rc;
    if (reused) shared = !db_log_in_own_table(*info);
  }
  VYRWCHAR db[PG_CURRENT_DB_LEN] = {};
  DB_database_get_current(inst, db);
  // A reused entry brings its data place along. For a new one, pool table 5 becomes vyr_logpool_5
  // in the admin schema, while a shared log file points to vyr_logfile_data in the owner's schema.
  if (!reused) {
    put_log_name(info->data_db, DB_LOG_PART_LEN, db);
    if (info->pool_table > 0) {
      put_log_name(info->data_owner, DB_LOG_PART_LEN, db_admin_schema_name(inst));
      put_log_name(info->data_table, DB_LOG_PART_LEN, u"vyr_logpool_" + widen(std::to_string(info->pool_table).c_str()));
    } else {
      put_log_name(info->data_owner, DB_LOG_PART_LEN, n.owner);
      if (shared) put_log_name(info->data_table, DB_LOG_PART_LEN, u"vyr_logfile_data");
    }
  }
  // The check runs once per connection state, not once per owner; tables missing for a later owner
  // are caught by the retry after the insert.
  if (shared && !s->catalogue_checked) {
    if (db_log_tables_exist(inst, n.owner) != 0)
      if (int rc = db_log_create_tables(inst, n.owner)) return rc;
    s->catalogue_checked = 1;
  }
  bool catalogue_row = db_log_has_catalogue_row(*info);
  if (reused) {
    info->data_id = info->logfile_id;
    // The kept catalogue row still has the deleted log file's name, so it is renamed unless the
    // new name is the same.
    if (!same && catalogue_row)
      if (int rc = db_log_rename_catalogue_row(inst, n.owner, n.name, info->logfile_id)) return rc;
  } else if (!catalogue_row) {
    // A log file without a catalogue row takes its number from a counter in the state that runs
    // downwards: from -5 the next one gets -6 for both ids. No statement is needed.
    info->logfile_id = info->data_id = --s->countdown;
  } else {
    // A deleted log file of this name may still hold its catalogue row for reuse, and the insert
    // would then clash with a name that callers no longer see.
    if (shared) db_log_drop_closed_entry(inst, n.owner, n.name);
    int rc = db_log_insert_catalogue_row(inst, n.owner, n.name, info);
    if (rc == QO_TABLE_NOEXIST) {
      if ((rc = db_log_create_tables(inst, n.owner)) == 0) rc = db_log_insert_catalogue_row(inst, n.owner, n.name, info);
    }
    // SQLSTATE 23505 is PostgreSQL's unique violation, which here means that the name is already
    // taken.
    if (rc == QO_OBJECT_EXISTS || (rc == QO_DB_IO_ERROR && db_log_xerr_has(inst, "23505"))) rc = QO_LOG_EXISTS;
    if (rc != 0) return rc;
  }
  put_log_name(info->name, DB_LOG_NAME_LEN, n.database + u"." + n.owner + u"." + n.name);
  // The entry in the list must show the new log file, or later lookups by name would still find
  // the old one. A new log file in its own table is added to the list without being opened; shared
  // ones are found through the catalogue.
  if (reused) {
    reused->info = *info;
  } else if (!persistent && own && !shared) {
    int32_t d = 0;
    if (int rc = db_log_add_open_entry(inst, info, 1, 0, &d)) return rc;
  }
  return 0;
}

int DB_log_alter(DB_INSTANCE* inst, DB_LOGFILE_INFO* info) {
  if (int rc = db_log_begin(inst)) return rc;
  if (!info) return QO_INVALID_PARAM_VALUE;
  PgLogName n;
  if (db_log_parse_name(inst, info->name, nullptr, &n) != 0) return QO_INVALID_PARAM_VALUE;
  if (!db_log_may_write(inst, n.owner)) return QO_LOGS_NOT_ENABLED;
  DB_LOGFILE_INFO stored = {};
  if (int rc = DB_log_get_by_name(inst, info->name, &stored)) return rc;
  // Only the persistent bit is taken from the caller; all other flags stay as stored. If that bit
  // does not change, there is nothing to do.
  int32_t want = (stored.flags & ~DB_LOG_PERSISTENT) | (info->flags & DB_LOG_PERSISTENT);
  if (want == stored.flags) return 0;
  LogFileState* s = db_log_state(inst);
  DB_LOGFILE_INFO next = stored;
  next.flags = want;
  int rc = 0;
  // The table of a temporary log file belongs to the session or the pool, so a log file made
  // persistent must move its ids to the owner's shared data table. All other changes need only the
  // flags and the tag.
  if ((want & DB_LOG_PERSISTENT) && db_log_in_own_table(stored)) {
    next.flags &= ~vyr::common::kLogPlaceFlags;
    next.session_tag = 0;
    next.pool_table = 0;
    put_log_name(next.data_owner, DB_LOG_PART_LEN, n.owner);
    put_log_name(next.data_table, DB_LOG_PART_LEN, u"vyr_logfile_data");
    if (!s->catalogue_checked && db_log_tables_exist(inst, n.owner) != 0)
      if ((rc = db_log_create_tables(inst, n.owner)) != 0) return rc;
    s->catalogue_checked = 1;
    bool had_row = db_log_has_catalogue_row(stored);
    if (!had_row) {
      // Gives next a new logfile_id and data_id and commits at once; the rows are then copied
      // under the new data id, while stored keeps the old ones.
      if ((rc = db_log_insert_catalogue_row(inst, n.owner, n.name, &next)) != 0) return rc;
    } else {
      // Its catalogue row stays; the rows move under the same data id.
      rc = LogIdBound().run(inst, "UPDATE " + db_log_catalogue(n.owner) +
                                 " SET session_tag = 0, logfile_data_owner = $1, logfile_data_table = $2 WHERE "
                                 "logfile_id = " + std::to_string(stored.logfile_id),
                       {n.owner, u"vyr_logfile_data"});
      if (rc != 0) {
        db_trans_rollback_secondary(inst);
        return rc;
      }
    }
    // The condition restricts the copy to this log file's rows when the source table holds
    // several. The copy and the clearing of the source commit together, so a failure in either
    // leaves the ids where they were.
    rc = db_log_run(inst, "INSERT INTO " + u8(n.owner) + ".vyr_logfile_data (logfile_data_id, vyr_row_id) SELECT " +
                              std::to_string(next.data_id) + ", vyr_row_id FROM " + db_log_data_table(inst, stored) +
                              db_log_data_condition(stored, " WHERE "));
    if (rc == 0) {
      if (stored.flags & DB_LOG_SESSION) {
        // This log file is still open and counted itself, so only a count above 1 means that
        // others use the session table; then its rows alone are deleted.
        rc = vyr::common::db_log_session_entries(*s) > 1
                 ? db_log_run(inst, "DELETE FROM " + db_log_data_table(inst, stored) + " WHERE logfile_data_id = " +
                                        std::to_string(stored.data_id))
                 : db_log_empty_table(inst, stored);
      } else if (stored.pool_table == 0) {
        rc = db_log_run(inst, "DROP TABLE " + db_log_data_table(inst, stored));
      }
    }
    if (rc != 0 && rc != QO_NO_MORE_ROWS) {
      db_trans_rollback_secondary(inst);
      return rc;
    }
    if ((rc = db_trans_commit_secondary(inst)) != 0) return rc;
    // The pool number and the count change only after the commit, when the ids are stored in their
    // new place.
    if ((stored.flags & DB_LOG_STANDALONE) && stored.pool_table > 0) db_log_pool_release_id(inst, stored.pool_table);
    if (stored.flags & DB_LOG_STANDALONE && s->standalone_count > 0) --s->standalone_count;
    info->flags &= ~vyr::common::kLogPlaceFlags;
  }
  // A log file made temporary belongs to this session and goes with it.
  next.session_tag = (want & DB_LOG_PERSISTENT) ? 0 : s->session;
  // Writes the final flags and tag for both directions. A missing catalogue table is accepted
  // here.
  rc = db_log_run(inst, "UPDATE " + db_log_catalogue(n.owner) + " SET flags = " + std::to_string(next.flags) +
                            ", session_tag = " + std::to_string(next.session_tag) +
                            " WHERE logfile_id = " + std::to_string(next.logfile_id));
  if (rc != 0 && rc != QO_TABLE_NOEXIST) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  db_trans_commit_secondary(inst);
  put_log_name(next.name, DB_LOG_NAME_LEN, n.database + u"." + n.owner + u"." + n.name);
  // The entries are looked up under the old logfile_id, since next may carry a new one after the
  // insert above.
  vyr::common::db_log_entries_altered(s, stored.logfile_id, next, info);
  return 0;
}

}  // extern "C"
