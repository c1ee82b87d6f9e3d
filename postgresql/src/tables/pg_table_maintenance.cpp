// DBMS statistics, index rebuilds and global-id fills of a table and of the tables the
// engine keeps for it (adds and deletes, raster, XML document and history tables).
#include "tables/pg_table_maintenance.h"

#include <cstring>
#include <string>
#include <vector>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "catalog/pg_systab_util.h"
#include "tables/pg_table_index.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "catalog/pg_instance_query.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/common/uuid_text.h"
#include "vyr/core/errlog.h"
#include "vyr/core/uuid.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/common/cursor_ids.h"

namespace vyr::pg {

namespace {


std::u16string widen_text(const std::string& s) { return from_utf8(s); }

// Returns the quoted form of a table name ready for SQL. A failed lookup gives an empty string
// with the code in *rc, so callers test rc before they build a statement.
std::string quoted(DB_INSTANCE* inst, const VYRWCHAR* name, int* rc) {
  PgTableRef ref;
  *rc = db_table_ref(inst, name, &ref);
  return *rc ? std::string() : ref.quoted();
}

// Puts database, owner and table of a registration into one name in the form the table lookups
// here accept. The returned string owns its text, so a c_str() passed straight into a call lives
// until that call ends.
std::u16string maint_registration_table(const DB_REGINFO* r) {
  VYRWCHAR full[PG_OBJECT_NAME_LEN] = {};
  DB_table_make_name(r->database_name, r->owner, r->table_name, full);
  return full;
}

// The raster column of a table: its id and storage mask; -226 when it has none.
int raster_column(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* id, int32_t* mask) {
  PgTableRef ref;
  if (int rc = db_table_ref(inst, table, &ref)) return rc;
  // The raster lookup goes by owner.table taken from the resolved reference, not by the caller's
  // spelling of the name. The two outputs are written only after both lookups succeed.
  std::u16string qualified = ref.owner + u"." + ref.table;
  QO_RASTERCOLUMN raster = {};
  if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, qualified.c_str(), nullptr, nullptr, &raster))
    return rc;
  *id = raster.rastercolumn_id;
  *mask = raster.rastercolumn_mask;
  return 0;
}

// XML column ids of a registration.
int xml_columns(DB_INSTANCE* inst, int32_t registration_id, std::vector<int32_t>* ids) {
  static const PgParamDef def = {DB_CT_INTEGER, 4};
  DBCursor cur;
  std::u16string sql =
      widen_text("SELECT column_id FROM " + db_systab_name(inst, "vyr_xml_columns") + " WHERE registration_id = $1");
  int rc = cur.prepareParams(inst, nullptr, sql.c_str(), 1, &def);
  if (rc == 0) rc = cur.setInt(1, 0, registration_id);
  if (rc == 0) rc = cur.execute();
  // The rc chain skips the remaining steps after the first failure, and the fetch is handed that
  // code. Reading to the end shows up as QO_NO_MORE_ROWS, which becomes 0 below; a registration
  // without XML columns is thus success with an empty list.
  rc = vyr::common::db_fetch_ids(cur, rc, ids);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

using TableBuilder = int (*)(DB_INSTANCE*, DB_STREAM*, int32_t, VYRWCHAR*);

// Runs one REINDEX at once without commit; a failure is printed, kept in the extended
// error and answered -1.
int reindex(DB_INSTANCE* inst, const std::string& sql, const char* where) {
  int rc = db_sql_run(inst, sql, 0, 0);
  if (rc == 0) return 0;
  log_print(inst, 0, "%s ExImmed Error (%d)\n SQL \"%s\"\n", where, rc, sql.c_str());
  // The caller gets only the general failure code, so the code from the statement itself has to be
  // kept here or it is lost.
  inst->common.xerr.code = rc;
  return QO_FAILURE;
}

// A name that cannot be resolved returns its own code, while a failed REINDEX returns QO_FAILURE.
// The log label is fixed, so a failure on an adds, history, raster or XML table is also logged
// under S_rebuild_index_table; the SQL text in the message tells which table it was.
int reindex_table(DB_INSTANCE* inst, const VYRWCHAR* table) {
  int rc = 0;
  std::string q = quoted(inst, table, &rc);
  if (rc != 0) return rc;
  return reindex(inst, "REINDEX TABLE " + q + " ", "S_rebuild_index_table");
}

// Plain case-sensitive substring search: the text must already be in upper case, and the word may
// stand anywhere in it.
bool has(const std::string& upper, const char* word) { return upper.find(word) != std::string::npos; }

}  // namespace

// Two paths: without a prefix a plain ANALYZE goes through db_table_ddl; with one the open
// transaction is committed, VACUUM ... ANALYZE runs outside it and a transaction is started again.
// On the second path the caller's pending work is therefore committed even if the VACUUM then
// fails.
int db_table_analyze_schema_object(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index,
                                   const char* prefix, int verbose) {
  int rc = 0;
  std::string t = quoted(inst, table, &rc);
  if (rc != 0) return rc;
  std::string keys;
  // The index serves only to choose columns: its key columns become the column list of ANALYZE.
  // With no index the list stays empty and the whole table is analysed.
  if (index && *index) {
    std::u16string key;
    int32_t unique = 0;
    if ((rc = db_table_get_index_columns(inst, table, index, &key, &unique)) != 0) return rc;
    keys = db_utf8(key);
  }
  const std::string columns = keys.empty() ? "" : " (" + keys + ") ";
  if (!prefix || !*prefix) {
    std::string sql = std::string(verbose ? "ANALYZE VERBOSE " : "ANALYZE ") + t + " " + columns;
    log_print(inst, VYR_LOG_INFO, "db_table_analyze_schema_object SQL: %s\n", sql.c_str());
    return db_table_ddl(inst, sql, 1);
  }
  // VACUUM runs only outside a transaction block: the open transaction would have to be
  // committed, and a user transaction is not the engine's to commit.
  if (inst->user_trans) return QO_TRANS_IN_PROGRESS;
  std::string options = prefix;
  size_t full = options.find("FULL");
  if (full != std::string::npos) {
    // A table another session holds is vacuumed without FULL rather than waited for.
    if (db_sql_run(inst, "LOCK TABLE " + t + " IN ACCESS EXCLUSIVE MODE NOWAIT", 0, 0) != 0) {
      // Cuts from FULL to the end of the text. "VACUUM FULL" has FULL at position 7, so "VACUUM "
      // remains; the loop below trims the blank and the statement starts "VACUUM ANALYZE".
      options.erase(full);
      // The refused lock only changes the kind of VACUUM, so its error must not stay behind as the
      // error of this call.
      vyr_xerr_clear(&inst->common.xerr);
    }
  }
  while (!options.empty() && options.back() == ' ') options.pop_back();
  // VERBOSE has to stand before ANALYZE in PostgreSQL's VACUUM syntax, and the column list after
  // the table name.
  std::string sql = options + (verbose ? " VERBOSE ANALYZE " : " ANALYZE ") + t + " " + columns;
  if ((rc = db_trans_commit_end(inst)) != 0) return rc;
  log_print(inst, VYR_LOG_INFO, "db_table_analyze_schema_object SQL: %s\n", sql.c_str());
  rc = db_sql_run(inst, sql, 1, 0);
  // Runs even when the statement failed, because the earlier transaction has already been ended.
  // The statement's error takes precedence over one from the restart.
  int begin = DB_trans_def_start(inst);
  return rc != 0 ? rc : begin;
}

// Walks the objects chosen by the flag bits, the table itself first, and analyses each through the
// same lambda, so index, prefix and verbose apply to all of them alike. With a VACUUM prefix each
// analysed table goes through its own commit and restart, so a later error does not undo earlier
// work.
int db_table_update_stats(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index, int32_t flags,
                          int verbose, const char* prefix) {
  // Only the exact value counts as "all". It decides whether a missing kind of object is passed
  // over or is an error: 0x60 on a table without a raster column analyses the table and then
  // returns QO_NO_RASTER_COLUMN, while 246 goes on to the next kind.
  const bool all = flags == PG_STATS_ALL;
  auto analyze = [&](const VYRWCHAR* t) { return db_table_analyze_schema_object(inst, t, index, prefix, verbose); };
  if (flags & PG_STATS_TABLE)
    if (int rc = analyze(table)) return rc;
  if (flags & PG_STATS_LAYER) {
    // A layer has no table of its own to analyse in this step. The lookup only decides whether
    // asking for layer statistics on this table is an error.
    QO_LAYER* layer = nullptr;
    int rc = DB_layer_get_info_by_table_name(inst, nullptr, table, nullptr, nullptr, &layer);
    if (rc != 0 && rc != QO_LAYER_NOEXIST) return rc;
    if (rc == QO_LAYER_NOEXIST && !all) return rc;
  }
  if (flags & PG_STATS_RASTER) {
    int32_t id = 0, mask = 0;
    int rc = raster_column(inst, table, &id, &mask);
    if (rc == 0) {
      VYRWCHAR band[PG_OBJECT_NAME_LEN] = {}, blocks[PG_OBJECT_NAME_LEN] = {}, aux[PG_OBJECT_NAME_LEN] = {},
               ras[PG_OBJECT_NAME_LEN] = {};
      db_make_rasterband_table_name(inst, nullptr, id, band);
      db_make_raster_blocks_table_name(inst, nullptr, id, blocks);
      db_make_raster_aux_table_name(inst, nullptr, id, aux);
      db_make_raster_table_name(inst, nullptr, id, ras);
      // Both bits, 0x10000 and 0x20000, must be set to take this branch, which analyses only the
      // block and auxiliary tables. A mask with just 0x10000 gives 0x10000 here and takes the
      // other branch with all four tables.
      if ((mask & 0x30000) == 0x30000) {
        analyze(blocks);
        analyze(aux);
      } else {
        for (const VYRWCHAR* t : {band, blocks, aux, ras})
          if ((rc = analyze(t)) != 0) return rc;
      }
    } else if (!(rc == QO_NO_RASTER_COLUMN && all)) {
      return rc;
    }
  }
  DB_REGINFO reg{};
  // An unregistered table is not an error yet. The code is kept in reg_rc, and the XML and
  // adds/deletes steps below decide what it means for them.
  int reg_rc = db_registration_get_by_name(inst, table, &reg);
  if (reg_rc != 0 && reg_rc != QO_TABLE_NOREGISTERED) return reg_rc;
  if (flags & PG_STATS_XML) {
    std::vector<int32_t> ids;
    if (reg_rc == 0)
      if (int rc = xml_columns(inst, reg.registration_id, &ids)) return rc;
    // An unregistered table and a registered one without XML columns both arrive here with an
    // empty list, so they get the same answer.
    if (ids.empty() && !all) return QO_NOT_XML_COLUMN;
    for (int32_t id : ids) {
      VYRWCHAR doc[PG_OBJECT_NAME_LEN] = {}, idx[PG_OBJECT_NAME_LEN] = {};
      db_make_xml_doc_table_name(id, reg.owner, doc);
      db_make_xml_idx_table_name(id, reg.owner, idx);
      int rc = analyze(doc);
      if (rc != 0 && !(rc == QO_TABLE_NOEXIST && all)) return rc;
      rc = analyze(idx);
      // A missing index table is passed over whatever the flags are, whereas a missing document
      // table is passed over only when everything was asked for.
      if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
    }
  }
  if (flags & (PG_STATS_ADDS | PG_STATS_DELETES)) {
    // Adds and deletes tables are looked for only when the registration was found and is
    // multiversioned. Asking for just one of the two bits on another table ends in
    // QO_TABLE_NOT_VERSIONED below.
    if (reg_rc == 0 && (reg.object_flags & DB_REG_MULTIVERSION)) {
      VYRWCHAR adds[PG_OBJECT_NAME_LEN] = {}, dels[PG_OBJECT_NAME_LEN] = {};
      db_make_adds_table_name(inst, reg.registration_id, reg.owner, adds);
      db_make_deletes_table_name(inst, reg.registration_id, reg.owner, dels);
      if (flags & PG_STATS_ADDS) {
        int rc = analyze(adds);
        if (rc != 0 && !(rc == QO_TABLE_NOEXIST && all)) return rc;
      }
      if (flags & PG_STATS_DELETES) {
        int rc = analyze(dels);
        if (rc != 0 && !(rc == QO_TABLE_NOEXIST && all)) return rc;
      }
    } else if (!all) {
      return QO_TABLE_NOT_VERSIONED;
    }
  }
  return 0;
}

// A mask without any statistics bit still analyses the table itself: 0, a negative value and 0x1
// (0x1 & 246 is 0) all fall through to the last line.
int db_table_analyze_all(DB_INSTANCE* inst, const VYRWCHAR* table, const char* prefix, int32_t mask, int verbose) {
  // Every column: the same walk over the objects, the table itself last.
  if (mask > 0 && (mask & PG_STATS_ALL)) return db_table_update_stats(inst, table, nullptr, mask, verbose, prefix);
  return db_table_analyze_schema_object(inst, table, nullptr, prefix, verbose);
}

// Asks the PostgreSQL catalog for a relation of that name and schema with relkind 'v', which
// leaves out materialized views. The flag is only ever added: for a table that is no view,
// object_flags stays as it came in.
int db_registration_check_view(DB_INSTANCE* inst, DB_REGINFO* r) {
  if (!inst || !r) return QO_INVALID_POINTER;
  PgTableRef ref;
  if (int rc = db_table_ref(inst, maint_registration_table(r).c_str(), &ref)) return rc;
  int64_t views = 0;
  std::string sql = "SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = "
                    "c.relnamespace WHERE c.relkind = 'v' AND c.relname = " +
                    db_sql_literal(db_utf8(ref.table)) + " AND n.nspname = " + db_sql_literal(db_utf8(ref.owner));
  if (int rc = db_sql_int64(inst, sql, &views)) return rc;
  if (views > 0) r->object_flags |= DB_REG_VIEW;
  return 0;
}

int S_rebuild_index_table(DB_INSTANCE* inst, const VYRWCHAR* table) { return reindex_table(inst, table); }

int S_rebuild_index_spatial(DB_INSTANCE* inst, const DB_REGINFO* r, const QO_LAYER* layer, int32_t flags) {
  // Bit 0x10 means the caller rebuilds the whole table with REINDEX TABLE, so a separate rebuild
  // is left out. A null layer means there is no index to name, which is success as well.
  if (!layer || (flags & 0x10)) return 0;
  // Quoted identifiers are case-sensitive in PostgreSQL, while unquoted ones are stored in lower
  // case, so the owner is lowered before it is quoted.
  std::string owner = db_utf8(db_lower(r->owner));
  std::string sql = "REINDEX INDEX " + db_quote_identifier(owner) + "." +
                    db_quote_identifier(db_utf8(db_layer_spatial_index_name(layer->layer_id)));
  int rc = db_sql_run(inst, sql, 0, 0);
  if (rc == 0) return 0;
  std::string name = db_utf8(maint_registration_table(r));
  log_print(inst, 0, "S_rebuild_index_spatial (%s) ExImmed Error (%d)\n", name.c_str(), rc);
  inst->common.xerr.code = rc;
  return QO_FAILURE;
}

int S_rebuild_index_adds_deletes(DB_INSTANCE* inst, const DB_REGINFO* r) {
  VYRWCHAR adds[PG_OBJECT_NAME_LEN] = {}, dels[PG_OBJECT_NAME_LEN] = {};
  db_make_adds_table_name(inst, r->registration_id, r->owner, adds);
  db_make_deletes_table_name(inst, r->registration_id, r->owner, dels);
  // Adds first; if that fails, the deletes table is not touched.
  if (int rc = reindex_table(inst, adds)) return rc;
  return reindex_table(inst, dels);
}

int S_rebuild_index_xml(DB_INSTANCE* inst, const DB_REGINFO* r, int32_t flags) {
  std::vector<int32_t> ids;
  if (int rc = xml_columns(inst, r->registration_id, &ids)) return rc;
  for (int32_t id : ids) {
    // Only this one index, in the administrator's schema, depends on bit 0x10. The document and
    // index tables further down are rebuilt in either case. For column id 12 the index is
    // vyr_xmlid_ix12.
    if (!(flags & 0x10)) {
      std::string sql = "REINDEX INDEX " + db_quote_identifier(db_admin_schema(inst)) + ".vyr_xmlid_ix" +
                        std::to_string(id) + " ";
      int rc = db_sql_run(inst, sql, 0, 0);
      if (rc != 0) {
        log_print(inst, 0, "S_rebuild_index_xml ExImmed Error (%d)\n", rc);
        inst->common.xerr.code = rc;
        return QO_FAILURE;
      }
    }
    VYRWCHAR doc[PG_OBJECT_NAME_LEN] = {}, idx[PG_OBJECT_NAME_LEN] = {};
    db_make_xml_doc_table_name(id, r->owner, doc);
    db_make_xml_idx_table_name(id, r->owner, idx);
    if (int rc = reindex_table(inst, doc)) return rc;
    if (int rc = reindex_table(inst, idx)) return rc;
  }
  return 0;
}

int S_rebuild_index_history(DB_INSTANCE* inst, const DB_REGINFO* r) {
  VYRWCHAR history[PG_OBJECT_NAME_LEN] = {};
  if (int rc = db_make_history_table_name(inst, r, history)) return rc;
  return reindex_table(inst, history);
}

int S_rebuild_index_raster(DB_INSTANCE* inst, const DB_REGINFO* r, int32_t) {
  int32_t id = 0, mask = 0;
  if (int rc = raster_column(inst, maint_registration_table(r).c_str(), &id, &mask)) return rc;
  // The four name builders share one signature, so a single loop can turn the raster column id
  // into each table name and rebuild it. The first failure stops the loop and leaves the later
  // tables as they were.
  const TableBuilder builders[4] = {db_make_raster_table_name, db_make_rasterband_table_name,
                                    db_make_raster_aux_table_name, db_make_raster_blocks_table_name};
  for (TableBuilder b : builders) {
    VYRWCHAR t[PG_OBJECT_NAME_LEN] = {};
    b(inst, nullptr, id, t);
    if (int rc = reindex_table(inst, t)) return rc;
  }
  return 0;
}

namespace {

// Names already quoted for direct use in SQL text. history stays empty unless the kind is
// PG_UUID_HISTORY, so statements for the other kinds must not use it.
struct UuidNames {
  std::string business, adds, history, rowid, column;
};

int uuid_names(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* column, int32_t kind, UuidNames* n) {
  int rc = 0;
  n->business = quoted(inst, maint_registration_table(r).c_str(), &rc);
  if (rc != 0) return rc;
  VYRWCHAR adds[PG_OBJECT_NAME_LEN] = {};
  if ((rc = db_make_adds_table_name(inst, r->registration_id, r->owner, adds)) != 0) return rc;
  n->adds = quoted(inst, adds, &rc);
  if (rc != 0) return rc;
  if (kind == PG_UUID_HISTORY) {
    VYRWCHAR history[PG_OBJECT_NAME_LEN] = {};
    if ((rc = db_make_history_table_name(inst, r, history)) != 0) return rc;
    n->history = quoted(inst, history, &rc);
    if (rc != 0) return rc;
  }
  const std::u16string id = db_lower(r->rowid_column), col = db_lower(column);
  // Column names cannot be bound as parameters and have to be written into the SQL text, so they
  // are checked before quoting. Lowering comes first so that the quoted form matches names
  // PostgreSQL folded to lower case.
  if (!db_identifier_ok(id) || !db_identifier_ok(col)) return QO_INVALID_NAME;
  n->rowid = db_quote_ident(id);
  n->column = db_quote_ident(col);
  return 0;
}

}  // namespace

// Reads the row ids that need a new value, then updates them one statement per id with commits in
// between. Which rows qualify depends on the kind: all base rows, adds rows without a base row, or
// history rows found in neither table.
int db_table_populate_uuid_rows(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* column, int32_t kind) {
  if (!inst || !r || !column) return QO_INVALID_POINTER;
  UuidNames n;
  if (int rc = uuid_names(inst, r, column, kind, &n)) return rc;
  std::string select, target;
  switch (kind) {
    case PG_UUID_BUSINESS:
      select = "SELECT " + n.rowid + " FROM " + n.business + " ";
      target = n.business;
      break;
    case PG_UUID_ADDS:
      // Rows that also stand in the business table are left out because db_table_copy_uuid_values
      // gives them the base row's value. NOT IN selects nothing if its subquery returns a NULL, so
      // this relies on row ids that are never null.
      select = "SELECT " + n.rowid + " FROM " + n.adds + " WHERE " + n.rowid + " NOT IN (Select " + n.rowid +
               " From " + n.business + ")  ";
      target = n.adds;
      break;
    case PG_UUID_HISTORY:
      select = "SELECT " + n.rowid + " FROM " + n.history + " WHERE " + n.rowid + " NOT IN (Select " + n.rowid +
               " From " + n.business + " Union All Select " + n.rowid + " From " + n.adds + ")  ";
      target = n.history;
      break;
    default:
      return QO_INVALID_PARAM_VALUE;
  }
  // The generator is created before any row is read or changed, so a failure here leaves the table
  // untouched.
  vyr::common::UuidGenerator gen;
  if (int rc = gen.create()) return rc;
  std::vector<int64_t> ids;
  {
    // The ids are collected completely and the cursor goes out of scope with this block, so the
    // commits made during the update do not fall on an open read.
    DBCursor rows;
    std::u16string s = widen_text(select);
    int rc = rows.executeImmediate(inst, nullptr, s.c_str());
    rc = vyr::common::db_fetch_ids(rows, rc, &ids);
    if (rc != QO_NO_MORE_ROWS) return rc;
  }
  if (ids.empty()) return 0;
  static const PgParamDef defs[2] = {{DB_CT_STRING, 39}, {DB_CT_INT64, 8}};
  DBCursor upd;
  // The match is by row id, not by single row: several versions of one object in the adds or
  // history table get the same value from one execution.
  std::u16string u = widen_text("UPDATE " + target + " SET " + n.column + " = $1 Where " + n.rowid + " = $2 ");
  if (int rc = upd.prepareParams(inst, nullptr, u.c_str(), 2, defs)) return rc;
  // Commits in batches. With an interval of 3 the first two calls only count, and the third resets
  // the counter and commits; an interval of 0 or less never commits here. The counter belongs to
  // the instance, so a count left by earlier work can bring the first commit sooner.
  const auto commit_step = [inst] {
    if (inst->autocommit_interval <= 0 || ++inst->autocommit_counter < inst->autocommit_interval) return 0;
    inst->autocommit_counter = 0;
    const int rc = db_trans_commit(inst);
    if (rc != 0) inst->common.xerr.code = rc;
    return rc;
  };
  if (int rc = vyr::common::db_uuid_fill_rows(upd, ids, gen.get(), commit_step)) return rc;
  // Commits the rows since the last full batch and starts the count afresh. If the fill above
  // fails instead, batches already committed stay in the table.
  inst->autocommit_counter = 0;
  if (int rc = db_trans_commit(inst)) {
    inst->common.xerr.code = rc;
    return rc;
  }
  return 0;
}

int db_table_copy_uuid_values(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* column, int32_t kind) {
  if (!inst || !r || !column) return QO_INVALID_POINTER;
  UuidNames n;
  if (int rc = uuid_names(inst, r, column, kind, &n)) return rc;
  // A row id may stand in the business table and in the adds table with different ids:
  // the business table's value wins, so no subquery ever finds two rows.
  std::string sql;
  if (kind == PG_UUID_ADDS) {
    // The WHERE clause matters as much as the subquery: without it, adds rows that have no base
    // row would be set to NULL instead of being left for the populate step.
    sql = "UPDATE " + n.adds + " a SET " + n.column + " = (SELECT b." + n.column + " FROM " + n.business +
          " b WHERE b." + n.rowid + " = a." + n.rowid + ") WHERE a." + n.rowid + " in (SELECT " + n.rowid +
          " FROM " + n.business + ") ";
  } else if (kind == PG_UUID_HISTORY) {
    // COALESCE tries the base row first and then the adds table. The adds table can hold several
    // versions of a row id, and a scalar subquery returning more than one row is an error, hence
    // LIMIT 1. History rows with no origin in either table are not touched.
    sql = "UPDATE " + n.history + " h SET " + n.column + " = COALESCE((SELECT b." + n.column + " FROM " +
          n.business + " b WHERE b." + n.rowid + " = h." + n.rowid + "), (SELECT a." + n.column + " FROM " + n.adds +
          " a WHERE a." + n.rowid + " = h." + n.rowid + " LIMIT 1)) WHERE h." + n.rowid + " in (SELECT " + n.rowid +
          " FROM " + n.business + " UNION ALL SELECT " + n.rowid + " FROM " + n.adds + ") ";
  } else {
    return QO_INVALID_PARAM_VALUE;
  }
  return db_table_ddl(inst, sql, 1);
}

}  // namespace vyr::pg

using namespace vyr::pg;

namespace {

// Upper-cases ASCII letters only. The bytes of multibyte UTF-8 characters lie outside a to z and
// pass unchanged; a null pointer gives an empty string.
std::string upper_maint_name(const VYRWCHAR* s) {
  std::string u = s ? db_utf8(s) : std::string();
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return u;
}

}  // namespace

extern "C" {

// The column argument picks the path: "ALL" in any case walks the objects by mask, another name
// analyses that one column, and null or empty text goes by the mask alone. A named column together
// with the full mask is refused with QO_INDEX_NOEXIST.
int DB_table_update_dbms_stats(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                               const VYRWCHAR* options, int32_t mask) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    PgTableRef ref;
    if (int rc = db_table_ref(inst, table, &ref)) return rc;  // -162 for another database
    const std::string o = upper_maint_name(options);
    const int verbose = has(o, "VERBOSE");
    // FULL counts only together with VACUUM. "vacuum full verbose" gives the prefix "VACUUM FULL"
    // and verbose 1, while "full" alone gives no prefix and so a plain ANALYZE.
    const char* prefix = has(o, "VACUUM") ? (has(o, "FULL") ? "VACUUM FULL" : "VACUUM") : "";
    if (column && *column) {
      if (upper_maint_name(column) == "ALL") return db_table_analyze_all(inst, table, prefix, mask, verbose);
      if (mask == PG_STATS_ALL) return QO_INDEX_NOEXIST;
      // A named column analyses that column alone.
      const std::u16string col = db_lower(column);
      if (!db_identifier_ok(col)) return QO_INVALID_NAME;
      if (*prefix && inst->user_trans) return QO_TRANS_IN_PROGRESS;
      std::string sql = std::string(*prefix ? prefix + std::string(" ") : "") + (verbose ? "VERBOSE " : "") +
                        "ANALYZE " + ref.quoted() + " (" + db_quote_ident(col) + ")";
      if (*prefix) {
        // VACUUM cannot run in a transaction block, so the open one is committed first and a new
        // one started afterwards, whether or not the statement worked.
        if (int rc = db_trans_commit_end(inst)) return rc;
        int rc = db_sql_run(inst, sql, 1, 0);
        int begin = DB_trans_def_start(inst);
        return rc ? rc : begin;
      }
      return db_table_ddl(inst, sql, 1);
    }
    // With no column named, a mask without a statistics bit does nothing and succeeds, unlike
    // db_table_analyze_all, which then still analyses the table.
    if (mask <= 0 || !(mask & PG_STATS_ALL)) return 0;
    return db_table_update_stats(inst, table, nullptr, mask, verbose, prefix);
  } catch (...) {
    // Strings and vectors used here can throw, and no C++ exception may pass through the C
    // interface, so whatever is caught becomes a return code.
    return QO_OUT_OF_MEMORY;
  }
}

// An object is rebuilt when the mask asks for it and the registration says the table has it: 0x1
// raster, 0x2 spatial index, 0x4 adds and deletes, 0x8 XML, 0x10 all of these plus the table and
// its history. Mask 0x6 on a versioned layer rebuilds the spatial index and the adds and deletes
// tables.
int DB_table_rebuild_index(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const DB_REGINFO* registration) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    std::u16string name = table;
    QO_LAYER* layer = nullptr;
    // A registration with neither owner nor table name counts as none. With a usable one, its own
    // name replaces the table argument for everything below.
    const bool reg = mask != 0 && registration && (registration->owner[0] || registration->table_name[0]);
    if (reg) {
      name = maint_registration_table(registration);
      int rc = DB_layer_get_info_by_table_name(inst, nullptr, name.c_str(), nullptr, nullptr, &layer);
      if (rc != 0 && rc != QO_LAYER_NOEXIST) return rc;
      // A table that is no layer is fine here; the null pointer makes S_rebuild_index_spatial
      // return without work.
      if (rc != 0) layer = nullptr;
    }
    int rc = 0;
    if (mask & 0x10) {
      if ((rc = S_rebuild_index_table(inst, name.c_str())) != 0) return rc;
      if (reg && (registration->object_flags & DB_REG_ARCHIVING))
        if ((rc = S_rebuild_index_history(inst, registration)) != 0) return rc;
    }
    // Without a registration only bit 0x10 has an effect, on the named table; other bits return 0
    // with nothing rebuilt.
    if (!reg) return rc;
    const int32_t f = registration->object_flags;
    const bool every = mask & 0x10;
    if ((every || (mask & 0x1)) && (f & DB_REG_RASTER))
      if ((rc = S_rebuild_index_raster(inst, registration, mask)) != 0) return rc;
    if ((every || (mask & 0x2)) && (f & DB_REG_LAYER))
      if ((rc = S_rebuild_index_spatial(inst, registration, layer, mask)) != 0) return rc;
    if ((every || (mask & 0x4)) && (f & DB_REG_MULTIVERSION))
      if ((rc = S_rebuild_index_adds_deletes(inst, registration)) != 0) return rc;
    if ((every || (mask & 0x8)) && (f & DB_REG_XML))
      if ((rc = S_rebuild_index_xml(inst, registration, mask)) != 0) return rc;
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Every row gets a value, and the rows that stand for one object (its base row, its
// versions in the adds table, its history rows) the same one: new objects of each table
// get new values once their origins' values are copied.
int DB_table_populate_uuid_column(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* column) {
  if (!inst || !registration || !column) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    // Example with base row ids 1 and 2, adds 2 and 3, history 1, 3 and 4: new values go to base
    // rows 1 and 2, adds row 2 copies from the base, adds row 3 gets a new one, history rows 1 and
    // 3 copy from base and adds, and history row 4 gets a new one.
    int rc = db_table_populate_uuid_rows(inst, registration, column, PG_UUID_BUSINESS);
    if (rc != 0 || !(registration->object_flags & DB_REG_MULTIVERSION)) return rc;
    if ((rc = db_table_copy_uuid_values(inst, registration, column, PG_UUID_ADDS)) != 0) return rc;
    if ((rc = db_table_populate_uuid_rows(inst, registration, column, PG_UUID_ADDS)) != 0) return rc;
    if (!(registration->object_flags & DB_REG_ARCHIVING)) return 0;
    // Must follow both adds steps, because history rows without a base row take their value from
    // the adds table, which has to be filled by then.
    if ((rc = db_table_copy_uuid_values(inst, registration, column, PG_UUID_HISTORY)) != 0) return rc;
    return db_table_populate_uuid_rows(inst, registration, column, PG_UUID_HISTORY);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
