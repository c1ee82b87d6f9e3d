/*
 * Creates, upgrades and checks the tables and id generators that connections share through the
 * database. DB_instance_shared_memory_create sets up the generators, then the lock, process and
 * stamp tables, probing first so that a repeated run touches only what is lacking or incomplete.
 * DB_instance_shared_memory_exists makes similar probes and reports what is absent. Ids come from
 * rows of vyr_object_ids through a server function that db_generator_get_range calls. Draws and
 * counts use the bookkeeping connection, whose transaction is ended straight afterwards so that
 * its locks do not block the primary one.
 */
#include "shared_state/pg_shared_tables.h"

#include <cstdio>
#include <string>

#include "statement/pg_cursor.h"
#include "statement/pg_session.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

std::string shared_state_table(DB_INSTANCE* inst, const char* table) { return db_systab_name(inst, table); }

// CREATE TABLE with the index clause inside the key and the table clause at the end.
int create_table(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st, const std::string& table,
                 const std::string& columns_and_key) {
  std::string tclause, iclause;
  int rc = db_storage_clause(st, DB_SYSTAB_B_STORAGE, &tclause);
  if (rc == 0) rc = db_storage_clause(st, DB_SYSTAB_B_INDEX_USER, &iclause);
  if (rc != 0) return rc;
  // The index clause lands just before the closing bracket and so attaches to whatever stands
  // last. The caller's text must therefore end with its PRIMARY KEY constraint; a column placed
  // behind the key would get the clause instead.
  std::string sql = "CREATE TABLE " + table + " (" + columns_and_key + (iclause.empty() ? "" : " " + iclause) + ")";
  sql += tclause.empty() ? " WITHOUT OIDS " : " " + tclause;
  return db_sql_run(inst, sql, 1, 1);
}

// PUBLIC is granted SELECT and nothing more, so other logins can read the shared rows but get no
// right here to write them directly.
int create_shared(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st, const std::string& table,
                  const std::string& columns_and_key) {
  int rc = create_table(inst, st, table, columns_and_key);
  return rc != 0 ? rc : db_grant_revoke(inst, "SELECT", table, "PUBLIC", 1);
}

// Ends the bookkeeping transaction first, since ALTER TABLE needs an exclusive lock and would wait
// for any lock that connection still holds on the table. Rows already present get the time of the
// upgrade as their lock_time. A column that exists counts as success, so the step can be repeated.
int add_lock_time(DB_INSTANCE* inst, const char* table) {
  db_trans_commit_secondary(inst);
  int rc = db_sql_run(inst,
                      "ALTER TABLE " + shared_state_table(inst, table) +
                          " ADD COLUMN lock_time TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP",
                      1, 1);
  return rc == QO_COLUMN_EXISTS ? 0 : rc;
}

// A read on the bookkeeping connection, ended at once: its locks must not stay behind
// to block the DDL the primary connection runs next.
int secondary_int64(DB_INSTANCE* inst, const std::string& sql, int64_t* out) {
  vyr_xerr_clear(&inst->common.xerr);
  std::u16string w = from_utf8(sql);
  int rc = db_select_int64_secondary(inst, w.c_str(), out);
  // The read counts as successful only if its transaction also ends well. After a failed read the
  // rollback's own result is dropped, so the caller sees the error that came first.
  if (rc == 0) return db_trans_commit_secondary(inst);
  db_trans_rollback_secondary(inst);
  return rc;
}

void print_upgrade_needed(const char* name) {
  std::fprintf(stderr,
               "\nError locating vyr system tables and stored procedures (%s).\nUpgrade the kwexstore using "
               "Brisko before starting pemvar. \n\n",
               name);
}

// Most ids one call may draw from an object-id generator, the admin excepted.
constexpr int kUserDrawMax = 1000;
// Most unused ids of a kind one user holds over all its live connections.
constexpr int kUserHeldMax = 10 * kUserDrawMax;

// The word is stored as object_type beside the generator's base, a VARCHAR(30) column, so a new
// word must fit in that. A kind without a word gets null, and db_object_ids_generator_create then
// refuses it.
const char* kind_word(int32_t id_type) {
  switch (id_type) {
    case 5: return "LAYERS";
    case 6: return "REGISTERED TABLES";
    case 7: return "RASTER COLUMNS";
    case 8: return "STATES";
    case 9: return "VERSIONS";
    case 10: return "METADATA";
    case 11: return "LOCATORS";
    case 12: return "CONNECTIONS";
    default: return nullptr;
  }
}

}  // namespace

// The envelope is not part of the key, so a connection has at most one row per layer, autolock
// value and lock type, whatever the area. The four envelope columns may be null, unlike the rest.
int db_layer_locks_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  return create_shared(inst, st, shared_state_table(inst, "vyr_layer_locks"),
                       "vyr_id INTEGER NOT NULL, layer_id INTEGER NOT NULL, autolock CHAR(1) NOT NULL, lock_type "
                       "CHAR(1) NOT NULL, lock_time TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, minx BIGINT, miny "
                       "BIGINT, maxx BIGINT, maxy BIGINT, CONSTRAINT layer_locks_pk PRIMARY KEY (vyr_id, layer_id, "
                       "autolock, lock_type)");
}

int db_state_locks_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  return create_shared(inst, st, shared_state_table(inst, "vyr_state_locks"),
                       "vyr_id INTEGER NOT NULL, state_id BIGINT NOT NULL, autolock CHAR(1) NOT NULL, lock_type "
                       "CHAR(1) NOT NULL, lock_time TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, CONSTRAINT "
                       "state_locks_pk PRIMARY KEY (vyr_id, state_id, autolock, lock_type)");
}

// With no autolock column, the key lets a connection hold one row per registration and lock type.
int db_table_locks_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  return create_shared(inst, st, shared_state_table(inst, "vyr_table_locks"),
                       "vyr_id INTEGER NOT NULL, registration_id INTEGER NOT NULL, lock_type CHAR(1) NOT NULL, "
                       "lock_time TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, CONSTRAINT table_locks_pk PRIMARY "
                       "KEY (vyr_id, registration_id, lock_type)");
}

// Everything except lock_time is in the key, so the same lock cannot be recorded twice for a
// connection, while another application_id or lock type makes a separate row.
int db_object_locks_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  return create_shared(inst, st, shared_state_table(inst, "vyr_object_locks"),
                       "vyr_id INTEGER NOT NULL, object_id INTEGER NOT NULL, object_type INTEGER NOT NULL, "
                       "application_id INTEGER NOT NULL, autolock CHAR(1) NOT NULL, lock_type CHAR(1) NOT NULL, "
                       "lock_time TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, CONSTRAINT object_locks_pk PRIMARY "
                       "KEY (vyr_id, object_id, object_type, application_id, autolock, lock_type)");
}

// One row per connection id. The counters have no defaults, so whoever inserts a row must supply
// them all.
int db_process_information_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  return create_shared(inst, st, shared_state_table(inst, "vyr_process_information"),
                       "vyr_id INTEGER NOT NULL, spid INTEGER NOT NULL, server_id INTEGER NOT NULL, start_time "
                       "TIMESTAMP NOT NULL, rcount INTEGER NOT NULL, wcount INTEGER NOT NULL, opcount INTEGER NOT "
                       "NULL, numlocks INTEGER NOT NULL, fb_partial INTEGER NOT NULL, fb_count INTEGER NOT NULL, "
                       "fb_fcount INTEGER NOT NULL, fb_kbytes INTEGER NOT NULL, owner VARCHAR(32) NOT NULL, "
                       "direct_connect VARCHAR(1) NOT NULL, sysname VARCHAR(32) NOT NULL, nodename VARCHAR(255) NOT "
                       "NULL, xdr_needed VARCHAR(1) NOT NULL, CONSTRAINT process_pk PRIMARY KEY (vyr_id)");
}

// Seeds six stamp rows before opening the table for reading. DB_instance_shared_memory_create
// compares the row count with 6, and DB_instance_shared_memory_exists looks for the
// vyr_xml_columns row, so adding or removing a name here must be matched there; otherwise the
// table would be dropped and rebuilt on every run of the former.
int db_tables_modified_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  std::string table = shared_state_table(inst, "vyr_tables_modified");
  int rc = create_table(inst, st, table,
                        "table_name VARCHAR(32) NOT NULL, time_last_modified TIMESTAMP NOT NULL, CONSTRAINT "
                        "tables_modified_pk PRIMARY KEY (table_name)");
  if (rc != 0) return rc;
  for (const char* name : {"vyr_layers", "vyr_table_registry", "vyr_archives", "vyr_xml_columns",
                           "vyr_raster_columns", "HISTORICAL_ARCHIVES"})
    if ((rc = db_sql_run(inst, "INSERT INTO " + table + " VALUES (" + db_sql_literal(name) + ",CURRENT_TIMESTAMP)",
                         1, 1)) != 0)
      return rc;
  return db_grant_revoke(inst, "SELECT", table, "PUBLIC", 1);
}

int db_lineages_modified_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  return create_shared(inst, st, shared_state_table(inst, "vyr_lineages_modified"),
                       "lineage_name BIGINT NOT NULL, time_last_modified TIMESTAMP NOT NULL, CONSTRAINT "
                       "lineages_mod_pk PRIMARY KEY (lineage_name)");
}

int db_layer_locks_table_upgrade(DB_INSTANCE* inst) { return add_lock_time(inst, "vyr_layer_locks"); }
int db_state_locks_table_upgrade(DB_INSTANCE* inst) { return add_lock_time(inst, "vyr_state_locks"); }
int db_table_locks_table_upgrade(DB_INSTANCE* inst) { return add_lock_time(inst, "vyr_table_locks"); }
int db_object_locks_table_upgrade(DB_INSTANCE* inst) { return add_lock_time(inst, "vyr_object_locks"); }
int db_process_information_table_upgrade(DB_INSTANCE*) { return 0; }

// The output is zeroed first and set again only on success, so a caller that ignores the result
// reads 0 after a failure. A null count is allowed and leaves just the success or failure of the
// query.
int db_table_get_row_count(DB_INSTANCE* inst, const char* table, int32_t* count) {
  if (count) *count = 0;
  int64_t n = 0;
  int rc = secondary_int64(inst, std::string("SELECT count(*) FROM ") + table, &n);
  if (rc == 0 && count) *count = int32_t(n);
  return rc;
}

// Counts the rows whose chosen column equals value, on the bookkeeping connection. Unlike
// db_table_get_row_count it insists on an output pointer, and it returns the full 64-bit count.
int db_table_get_row_count_where(DB_INSTANCE* inst, const char* table, PgCountFilter filter, int64_t value,
                                 int64_t* count) {
  if (count) *count = 0;
  if (!inst || !table || !count) return QO_INVALID_POINTER;
  // Indexed directly by the filter, so the names must stand in the order of PgCountFilter's
  // values: 0 picks registration_id, 2 picks vyr_id. A column name cannot be bound as a parameter,
  // which is why it comes from this fixed list while the value is sent as $1.
  static const char* const kColumns[] = {"registration_id", "layer_id", "vyr_id", "state_id"};
  vyr_xerr_clear(&inst->common.xerr);
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  static const PgParamDef defs[1] = {{PG_CT_INT64, 8}};
  std::u16string sql = from_utf8(std::string("SELECT count(*) FROM ") + table + " WHERE " +
                                 kColumns[static_cast<int>(filter)] + " = $1");
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 1, defs);
  if (rc == 0) rc = cur.setInt64(1, 0, value);
  if (rc == 0) rc = cur.executeDiscard();
  int ind = 0;
  if (rc == 0) cur.getInt64(1, &ind, count);
  // The cursor is closed before the transaction ends on either path.
  cur.close();
  if (rc != 0) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  return db_trans_commit_secondary(inst);
}

// The result seeds a generator: its caller adds one, so a highest id of 41 leads to 42 as the
// first id drawn.
int db_table_get_max_id(DB_INSTANCE* inst, const char* table, const char* column, int32_t* max_id) {
  if (max_id) *max_id = 0;
  int64_t n = 0;
  int rc = secondary_int64(inst, std::string("SELECT MAX(") + column + ") FROM " + table, &n);
  if (rc == 0 && max_id) *max_id = int32_t(n);
  return rc;
}

// Creates the table of unused draws, the function that uses up a draw, and the function that makes
// one, in that order. The statements can be run again over an existing installation: table and
// index use IF NOT EXISTS, and the functions are replaced in place. A nonzero grant lets PUBLIC
// execute the drawing function; the one that uses up draws is closed to PUBLIC in any case.
int db_primary_oid_function_create(DB_INSTANCE* inst, int grant) {
  std::string fn = shared_state_table(inst, "VYR_get_primary_oid"), table = shared_state_table(inst, "vyr_object_ids");
  std::string draws = shared_state_table(inst, "vyr_id_draws"), take = shared_state_table(inst, "vyr_id_draw_take");
  // The functions compare this literal with session_user, which still names the login inside a
  // SECURITY DEFINER function, whereas current_user would there be the function's owner.
  std::string admin = db_sql_literal(db_admin_schema(inst)), user_max = std::to_string(kUserDrawMax);
  // Both limits add the ids asked for to those held. With 990 unused ids of a kind on this
  // connection, a call for 10 passes and a call for 11 gets -66. This larger limit is tested in
  // the same way against the owner's draws over all live connections.
  const std::string held_max = std::to_string(kUserHeldMax);
  // The ids a user's connection drew and has not used yet, bound to the drawing backend
  // (process id and start). Only such an id may name a new row of that user; a row with
  // no connection is an id given back, handed out again before the base moves.
  int rc = db_sql_run(inst,
                      "CREATE TABLE IF NOT EXISTS " + draws +
                          " (id_type INTEGER NOT NULL, id BIGINT NOT NULL, owner VARCHAR(32), spid INTEGER, "
                          "start_time TIMESTAMP, CONSTRAINT id_draws_pk PRIMARY KEY (id_type, id))",
                      1, 1);
  // Process id and start time together identify a backend, because the system reuses process ids.
  // If backend 4711, started at 10:00, drew an id and has ended, a new backend 4711 started at
  // 11:00 does not inherit it: its start is later than the recorded one, so the draw function
  // gives the id back.
  if (rc == 0)
    rc = db_sql_run(inst, "CREATE INDEX IF NOT EXISTS id_draws_spid_ix ON " + draws + " (spid, start_time)", 1, 1);
  if (rc == 0) rc = db_grant_revoke(inst, "SELECT", draws, "PUBLIC", 1);
  if (rc != 0) return rc;
  // Uses up the caller's draw of an id; true only when the caller drew it. An id below
  // the base without a draw row may be another login's unused draw (or one of the
  // admin's, drawn before they were recorded), so a user never takes it; the admin may
  // name any id (a draw row of it goes, so the id is not handed out again). Serves the
  // functions that write rows under drawn ids only.
  std::string sql =
      "CREATE OR REPLACE FUNCTION " + take +
      " (i_id_type INTEGER, i_id BIGINT) RETURNS BOOLEAN AS $$\n"
      "BEGIN\n"
      "  DELETE FROM " + draws + " WHERE id_type = i_id_type AND id = i_id\n"
      "     AND (owner = session_user::text OR session_user::text = " + admin + ");\n"
      "  RETURN FOUND OR session_user::text = " + admin + ";\n"
      "END;\n$$ LANGUAGE plpgsql SECURITY DEFINER SET search_path = vyr, pg_catalog, pg_temp";
  if ((rc = db_sql_run(inst, sql, 1, 1)) != 0) return rc;
  // PostgreSQL lets PUBLIC execute a new function by default, so this right has to be withdrawn
  // explicitly.
  if ((rc = db_grant_revoke(inst, "EXECUTE", "FUNCTION " + take + " (integer,bigint)", "PUBLIC", 0)) != 0) return rc;
  // Any user may draw ids, so a draw is bounded: the engine takes one id at a time, a
  // user at most kUserDrawMax in one call, holds at most kUserDrawMax unused ids of a
  // kind per connection and kUserHeldMax over its live connections (-66); ids of the
  // 32-bit kinds never pass the 32-bit range (-41) and the base stays. A user's draws are
  // recorded for the connection; those of ended connections go back: a run of them at
  // the top rejoins the base, the others are handed out first (a draw of n ids takes the
  // lowest run of n given-back ids), so reconnecting wins no ids. The admin's draws of the kinds a take serves are recorded too (no
  // bound, no reuse): a take needs the caller's draw row. State ids (kind 8) are 64-bit
  // and not recorded; connection ids (kind 12) cycle through 1 .. 2^31-1 and are
  // recorded as cycled.
  sql =
      "CREATE OR REPLACE FUNCTION " + fn +
      " (IN i_id_type INTEGER, IN i_num_ids INTEGER, OUT o_sql_code INTEGER, OUT o_base_id BIGINT) AS $$\n"
      "DECLARE l_base BIGINT; l_start TIMESTAMP; l_held BIGINT; l_free BIGINT; l_record BOOLEAN;\n"
      "  l_user BOOLEAN := session_user::text <> " + admin + ";\nBEGIN\n"
      "  IF i_id_type = -1 THEN o_sql_code := 0; o_base_id := 1; RETURN; END IF;\n"
      "  IF i_num_ids IS NULL OR i_num_ids < 0 OR (i_num_ids > " + user_max +
      " AND l_user) THEN o_sql_code := -66; o_base_id := 0; RETURN; END IF;\n"
      "  SELECT base_id INTO l_base FROM " + table + " WHERE id_type = i_id_type FOR UPDATE;\n"
      "  IF NOT FOUND THEN o_sql_code := -1; o_base_id := 0; RETURN; END IF;\n"
      "  l_record := i_num_ids > 0 AND CASE WHEN l_user THEN i_id_type <> 8\n"
      "    ELSE i_num_ids <= " + user_max + " AND i_id_type IN (5, 6, 7, 9, 10, 11, 12) END;\n"
      "  l_user := l_user AND l_record;\n"
      "  IF l_record THEN\n"
      "    SELECT pg_catalog.pg_stat_get_backend_start(s.backendid) AT TIME ZONE 'UTC' INTO l_start\n"
      "      FROM pg_catalog.pg_stat_get_backend_idset() AS s(backendid)\n"
      "     WHERE pg_catalog.pg_stat_get_backend_pid(s.backendid) = pg_catalog.pg_backend_pid();\n"
      "  END IF;\n"
      "  IF l_user THEN\n"
      "    PERFORM pg_catalog.pg_stat_clear_snapshot();\n"
      "    UPDATE " + draws + " d SET owner = NULL, spid = NULL, start_time = NULL\n"
      "     WHERE d.id_type = i_id_type AND d.spid IS NOT NULL AND NOT EXISTS (\n"
      "       SELECT 1 FROM pg_catalog.pg_stat_get_backend_idset() AS s(backendid)\n"
      "        WHERE pg_catalog.pg_stat_get_backend_pid(s.backendid) = d.spid\n"
      "          AND (pg_catalog.pg_stat_get_backend_start(s.backendid) IS NULL OR d.start_time IS NULL\n"
      "               OR pg_catalog.pg_stat_get_backend_start(s.backendid) AT TIME ZONE 'UTC' <= d.start_time));\n"
      "    SELECT count(*) INTO l_held FROM " + draws + " WHERE id_type = i_id_type\n"
      "       AND spid = pg_catalog.pg_backend_pid() AND start_time IS NOT DISTINCT FROM l_start;\n"
      "    IF l_held + i_num_ids > " + user_max + " THEN o_sql_code := -66; o_base_id := 0; RETURN; END IF;\n"
      "    SELECT count(*) INTO l_held FROM " + draws + " WHERE id_type = i_id_type\n"
      "       AND owner = session_user::text AND spid IS NOT NULL;\n"
      "    IF l_held + i_num_ids > " + held_max + " THEN o_sql_code := -66; o_base_id := 0; RETURN; END IF;\n"
      "    IF i_id_type <> 12 THEN\n"
      // Given-back ids just below the base: the base comes down over them.
      "      SELECT min(r.id) INTO l_free FROM (SELECT id, row_number() OVER (ORDER BY id DESC) AS n FROM " + draws +
      "\n         WHERE id_type = i_id_type AND spid IS NULL AND id < l_base) r WHERE r.id + r.n = l_base;\n"
      "      IF l_free IS NOT NULL THEN\n"
      "        DELETE FROM " + draws + " WHERE id_type = i_id_type AND spid IS NULL AND id >= l_free AND id < l_base;\n"
      "        UPDATE " + table + " SET base_id = l_free WHERE id_type = i_id_type;\n"
      "        l_base := l_free;\n"
      "      END IF;\n"
      "    END IF;\n"
      // The lowest run of i_num_ids given-back ids, if there is one.
      "    SELECT min(g.first) INTO l_free FROM (SELECT min(id) AS first FROM (SELECT id, id - row_number() OVER "
      "(ORDER BY id) AS k FROM " + draws + "\n"
      "       WHERE id_type = i_id_type AND spid IS NULL) r GROUP BY r.k HAVING count(*) >= i_num_ids) g;\n"
      "    IF l_free IS NOT NULL THEN\n"
      "      UPDATE " + draws + " SET owner = session_user::text, spid = pg_catalog.pg_backend_pid(),\n"
      "             start_time = l_start WHERE id_type = i_id_type AND id >= l_free AND id < l_free + i_num_ids;\n"
      "      o_sql_code := 0; o_base_id := l_free; RETURN;\n"
      "    END IF;\n"
      "  END IF;\n"
      "  IF i_id_type NOT IN (8, 12) AND l_base + i_num_ids - 1 > 2147483647 THEN o_sql_code := -41; o_base_id := 0; "
      "RETURN; END IF;\n"
      "  UPDATE " + table + " SET base_id = base_id + i_num_ids WHERE id_type = i_id_type;\n"
      "  IF l_record THEN\n"
      "    INSERT INTO " + draws + " (id_type, id, owner, spid, start_time)\n"
      "    SELECT i_id_type, CASE WHEN i_id_type = 12 THEN (g - 1) % 2147483647 + 1 ELSE g END, session_user::text,\n"
      "           pg_catalog.pg_backend_pid(), l_start\n"
      "      FROM pg_catalog.generate_series(l_base, l_base + i_num_ids - 1) AS g\n"
      "    ON CONFLICT (id_type, id) DO UPDATE SET owner = EXCLUDED.owner, spid = EXCLUDED.spid,\n"
      "       start_time = EXCLUDED.start_time;\n"
      "  END IF;\n"
      "  o_sql_code := 0; o_base_id := l_base;\nEND;\n$$ LANGUAGE plpgsql SECURITY DEFINER "
      "SET search_path = vyr, pg_catalog, pg_temp";
  // Take base 100 with ids 40, 41, 97, 98 and 99 given back, and a user asking for 2. Numbered
  // downwards, 99+1, 98+2 and 97+3 all give 100, so those rows are deleted and the base drops to
  // 97. Among the rest, 40-1 and 41-2 are equal, which marks a run of two; it is bound to the
  // caller and 40 is returned. Asked for 3, no run is long enough, so the ids 97 to 99 come from
  // the base, which moves back to 100.
  rc = db_sql_run(inst, sql, 1, 1);
  // Only input types belong in the signature; PostgreSQL does not count the two OUT parameters
  // when it looks up the function.
  if (rc == 0 && grant) rc = db_grant_revoke(inst, "EXECUTE", "FUNCTION " + fn + " (integer,integer)", "PUBLIC", 1);
  return rc;
}

// Draws count consecutive ids, of which base receives the first: 5 ids from 200 are 200 to 204.
// Besides SQL errors it returns the function's own codes: -1 for a kind without a row, -66 for a
// count out of bounds and -41 when a 32-bit kind would run past 2147483647. A user's range can lie
// below an earlier one, since given-back ids are handed out again, so ids do not tell the order of
// creation.
int db_generator_get_range(DB_INSTANCE* inst, int32_t id_type, int32_t count, int64_t* base,
                           bool commit_with_draw) {
  if (base) *base = 0;
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  std::u16string sql = from_utf8("SELECT o_sql_code, o_base_id FROM " + shared_state_table(inst, "VYR_get_primary_oid") + "(" +
                                 std::to_string(id_type) + ", " + std::to_string(count) + ")");
  int rc;
  // Both settings must be made before the cursor is prepared and run. They let the commit travel
  // with the draw instead of following it as a separate step.
  if (commit_with_draw) {
    cur.commitWithExecution();
    cur.prepareAtFirstExecute();  // it runs once: its parse goes with the execution
    rc = cur.prepare(inst, nullptr, sql.c_str());
    if (rc == 0) rc = cur.execute();
  } else {
    rc = cur.executeImmediate(inst, nullptr, sql.c_str());
  }
  // Asking for a commit with the execution does not settle that it happened, so the cursor is
  // asked. The answer decides below whether this function still has a transaction to end.
  const bool committed = rc == 0 && cur.committedWithExecution();
  if (rc != 0) {
    cur.close();
    db_trans_rollback_secondary(inst);
    return rc;
  }
  int ind = 0;
  int32_t code = 0;
  int64_t b = 0;
  cur.getInt(1, &ind, &code);
  cur.getInt64(2, &ind, &b);
  cur.close();
  // The statement succeeded but the draw was refused. If the transaction is still open, rolling it
  // back releases the lock on the generator's row.
  if (code != 0) {
    if (!committed) db_trans_rollback_secondary(inst);
    return code;
  }
  // For kind 12 the base is passed on as it stands in vyr_object_ids, where it keeps growing,
  // while the draw is recorded folded into 1 .. 2147483647. A base of 2147483648 is recorded as id
  // 1.
  if (base) *base = b;
  // The draw locks its generator row FOR UPDATE, so other connections drawing the same kind wait
  // until this commit. Base is already set by then; a nonzero result means the range must not be
  // used.
  return committed ? 0 : db_trans_commit_secondary(inst);
}

// Returns 1 or 0, not an error code. It needs both the function and a row for the kind, and any
// failure of the test draw counts as missing.
int db_generator_exists(DB_INSTANCE* inst, int32_t id_type) {
  if (db_function_exists(inst, shared_state_table(inst, "VYR_get_primary_oid")) != 0) return 0;
  int64_t base = 0;
  // A draw of zero ids reads the base without moving it or recording anything, and gives -1 when
  // the kind has no row.
  return db_generator_get_range(inst, id_type, 0, &base) == 0 ? 1 : 0;
}

// Makes sure that the kind has a row in vyr_object_ids and that the drawing function exists.
// base_id is the next id to hand out, so start_id becomes the first one drawn. If the row is
// already there its base is kept and start_id is ignored, so repeating the call cannot hand out
// old ids again.
int db_object_ids_generator_create(DB_INSTANCE* inst, int32_t id_type, int64_t start_id) {
  const char* word = kind_word(id_type);
  if (!word) return QO_FAILURE;
  std::string table = shared_state_table(inst, "vyr_object_ids");
  int64_t n = 0;
  int rc = db_probe_table(inst, "*", table, 0);
  if (rc == 0) rc = db_sql_int64(inst, "select count(*) from " + table + " where id_type = " + std::to_string(id_type), &n);
  // The first kind set up creates the table for all of them; later kinds find it and just add
  // their row.
  if (rc == QO_TABLE_NOEXIST) {
    rc = db_sql_run(inst,
                    "CREATE TABLE " + table +
                        " (id_type INTEGER NOT NULL, base_id BIGINT NOT NULL,       object_type VARCHAR (30) NOT "
                        "NULL,      CONSTRAINT object_ids_pk PRIMARY KEY (id_type)) WITHOUT OIDS",
                    1, 1);
    if (rc == 0) rc = db_grant_revoke(inst, "SELECT", table, "PUBLIC", 1);
    n = 0;
  }
  if (rc != 0) return rc;
  if (n == 0 && (rc = db_sql_run(inst,
                                 "INSERT INTO " + table + " (id_type, base_id,  object_type) VALUES (" +
                                     std::to_string(id_type) + ", " + std::to_string(start_id) + ", " +
                                     db_sql_literal(word) + ")",
                                 1, 1)) != 0)
    return rc;
  // Tested after the row is in place, because the test draws from that row. If it fails, the
  // functions are created or replaced.
  if (db_generator_exists(inst, id_type)) return 0;
  return db_primary_oid_function_create(inst, 1);
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

// Brings the shared tables to the expected state, one after another, and stops with a logged
// message at the first failure. Steps already done are not undone, but their probes succeed on the
// next run, so it can simply be started again. The catalogue tables named in gens must exist
// already if their generators are missing, since their highest ids are read from them.
int DB_instance_shared_memory_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  if (!inst) return QO_INVALID_POINTER;
  // The format must match the call: with a table it takes a name and a code, without one just the
  // code.
  auto fail = [&](const char* fmt, const std::string* table, int rc) {
    if (table) log_print(inst, 0, fmt, table->c_str(), rc);
    else log_print(inst, 0, fmt, rc);
    db_print_dbms_error(inst, 0);
    return rc;
  };
  struct Gen {
    int32_t type;
    const char* table;
    const char* column;
    const char* message;
  } gens[] = {
      {5, "vyr_layers", "LAYER_ID", "ERROR in creating LAYERS generator.\nError: %d\n"},
      {6, "vyr_table_registry", "REGISTRATION_ID", "ERROR in creating REGISTRY generator.\nError: %d\n"},
      {8, "vyr_states", "STATE_ID", "ERROR in creating STATE generator.\nError: %d\n"},
      {7, "vyr_raster_columns", "RASTERCOLUMN_ID", "ERROR in creating RASTER COLUMN generator.\nError: %d\n"},
      {9, "vyr_versions", "VERSION_ID", "ERROR in creating VERSION generator.\nError: %d\n"},
      {10, "vyr_metadata", "RECORD_ID", "ERROR in creating METADATA generator.\nError: %d\n"},
      {11, "vyr_locators", "LOCATOR_ID", "ERROR in creating LOCATOR sequence.\nError: %d\n"},
      {12, nullptr, nullptr, "ERROR in creating CONNECTION sequence.\nError: %d\n"},
  };
  int rc = 0;
  for (const Gen& g : gens) {
    // An existing generator is left alone, so its base is not recomputed from the table. Ids drawn
    // but not yet stored in a row would otherwise be handed out a second time.
    if (db_generator_exists(inst, g.type)) continue;
    int32_t max_id = 0;
    if (g.table && (rc = db_table_get_max_id(inst, shared_state_table(inst, g.table).c_str(), g.column, &max_id)) != 0)
      return fail(g.message, nullptr, rc);
    // Connections have no table to read, so max_id stays 0 and their ids start at 1.
    if ((rc = db_object_ids_generator_create(inst, g.type, int64_t(max_id) + 1)) != 0)
      return fail(g.message, nullptr, rc);
  }

  struct Lock {
    const char* table;
    int (*create)(DB_INSTANCE*, const SYSTEM_TAB_STORAGE*);
    int (*upgrade)(DB_INSTANCE*);
  } locks[] = {{"vyr_layer_locks", db_layer_locks_table_create, db_layer_locks_table_upgrade},
               {"vyr_state_locks", db_state_locks_table_create, db_state_locks_table_upgrade},
               {"vyr_table_locks", db_table_locks_table_create, db_table_locks_table_upgrade},
               {"vyr_object_locks", db_object_locks_table_create, db_object_locks_table_upgrade}};
  for (const Lock& l : locks) {
    std::string table = shared_state_table(inst, l.table);
    // One probe for lock_time tells three cases apart: no such column means an older table to
    // upgrade, no such table means one to create, and success means nothing is to be done.
    rc = db_probe_table(inst, "lock_time", table, 0);
    if (rc == QO_COLUMN_NOEXIST) {
      if ((rc = l.upgrade(inst)) != 0) return fail("ERROR in upgrading %s.\nError: %d\n", &table, rc);
    } else if (rc == QO_TABLE_NOEXIST) {
      if ((rc = l.create(inst, st)) != 0) return fail("ERROR in creating %s.\nError: %d\n", &table, rc);
    } else if (rc != 0) {
      return fail("ERROR in testing %s's existence.\nError: %d\n", &table, rc);
    }
  }

  std::string pinfo = shared_state_table(inst, "vyr_process_information");
  int32_t count = 0;
  rc = db_probe_table(inst, "*", pinfo, 0);
  if (rc == QO_TABLE_NOEXIST) {
    if ((rc = db_process_information_table_create(inst, st)) != 0)
      return fail("ERROR in creating %s.\nError: %d\n", &pinfo, rc);
  } else if (rc != 0) {
    return fail("ERROR in testing %s's existence.\nError: %d\n", &pinfo, rc);
  } else {
    // Reached only when the table exists, so a missing column here cannot be confused with a
    // missing table.
    rc = db_probe_table(inst, "xdr_needed", pinfo, 0);
    if (rc == QO_COLUMN_NOEXIST) rc = db_process_information_table_upgrade(inst);
    if (rc != 0) return fail("ERROR in altering %s.\nError: %d\n", &pinfo, rc);
  }

  std::string stamps = shared_state_table(inst, "vyr_tables_modified");
  rc = db_probe_table(inst, "*", stamps, 0);
  if (rc == 0) rc = db_table_get_row_count(inst, stamps.c_str(), &count);
  // Six is the number of rows db_tables_modified_table_create inserts. A table with, say, five
  // rows, left by a creation that stopped half way, is dropped and built anew.
  if (rc == 0 && count != 6) {
    // An incomplete stamps table is rebuilt; its rows are only stamps.
    if ((rc = db_sql_run(inst, "drop table " + stamps + " cascade", 1, 3)) != 0)
      return fail("ERROR in creating %s.\nError: %d\n", &stamps, rc);
    // Sends the dropped table into the creation branch below, the same way as one that never
    // existed.
    rc = QO_TABLE_NOEXIST;
  }
  if (rc == QO_TABLE_NOEXIST) {
    if ((rc = db_tables_modified_table_create(inst, st)) != 0)
      return fail("ERROR in creating %s.\nError: %d\n", &stamps, rc);
  } else if (rc != 0) {
    return fail("ERROR in testing %s's existence.\nError: %d\n", &stamps, rc);
  }

  std::string lineages = shared_state_table(inst, "vyr_lineages_modified");
  rc = db_probe_table(inst, "*", lineages, 0);
  if (rc == QO_TABLE_NOEXIST) {
    if ((rc = db_lineages_modified_table_create(inst, st)) != 0)
      return fail("ERROR in creating %s.\nError: %d\n", &lineages, rc);
  } else if (rc != 0) {
    return fail("ERROR in testing %s's existence.\nError: %d\n", &lineages, rc);
  }
  return 0;
}

// Checks what DB_instance_shared_memory_create sets up, without creating or altering anything; the
// generator tests draw zero ids. It returns 0 when all is found and otherwise stops at the first
// problem, so one message does not mean that the rest is in place.
int DB_instance_shared_memory_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  static const struct {
    int32_t type;
    const char* name;
  } gens[] = {{5, "LAYERS GENERATOR"},   {6, "REGISTRY GENERATOR"}, {8, "STATE GENERATOR"},
              {7, "RASCOL GENERATOR"},   {9, "VERSION GENERATOR"},  {10, "METADATA GENERATOR"},
              {11, "LOCATOR GENERATOR"}, {12, "CONNECTION GENERATOR"}};
  for (const auto& g : gens)
    if (!db_generator_exists(inst, g.type)) {
      // The test yields no reason, so a generator that could not be tested is reported like one
      // that is missing.
      print_upgrade_needed(g.name);
      return QO_TABLE_NOEXIST;
    }
  // A missing table or column prints the request to upgrade on stderr; other errors are logged
  // with their code. The code itself is passed back unchanged.
  auto failed = [&](const std::string& table, int rc) {
    if (rc == QO_TABLE_NOEXIST || rc == QO_COLUMN_NOEXIST) print_upgrade_needed(table.c_str());
    else log_print(inst, 1, "ERROR in testing %s's existence.\nError: %d\n", table.c_str(), rc);
    db_print_dbms_error(inst, 1);
    return rc;
  };
  std::string pinfo = shared_state_table(inst, "vyr_process_information");
  int rc = db_probe_table(inst, "xdr_needed", pinfo, 0);
  // A process table without xdr_needed is accepted; only a missing table or another error fails
  // here.
  if (rc != 0 && rc != QO_COLUMN_NOEXIST) return failed(pinfo, rc);
  std::string stamps = shared_state_table(inst, "vyr_tables_modified");
  int64_t n = 0;
  rc = db_probe_table(inst, "*", stamps, 0);
  if (rc == 0) rc = db_sql_int64(inst, "select count(*) from " + stamps + " where table_name = 'vyr_xml_columns'", &n);
  if (rc != 0) return failed(stamps, rc);
  // table_name is the primary key, so the count is 0 or 1. A table without this row exists but has
  // the wrong contents, hence a release mismatch instead of a missing table.
  if (n != 1) {
    print_upgrade_needed(stamps.c_str());
    return QO_RELEASE_MISMATCH;
  }
  // Probing lock_time covers both the table and its upgrade, since a lock table that still lacks
  // the column fails as well.
  for (const char* l : {"vyr_layer_locks", "vyr_state_locks", "vyr_table_locks", "vyr_object_locks"})
    if ((rc = db_probe_table(inst, "lock_time", shared_state_table(inst, l), 0)) != 0) return failed(shared_state_table(inst, l), rc);
  // The result of this last probe is the result of the whole check.
  return db_probe_table(inst, "*", shared_state_table(inst, "vyr_lineages_modified"), 0);
}

}  // extern "C"
