/*
 * Creates and serves the id generators that hand out ranges of ids per registration, each kept in
 * a table with one main row per id type and a pair of server functions. Callers name an id type,
 * which picks the route: registration types go to the registration's own table, object types to
 * the object-ids generator declared elsewhere. For registration types the id type is first turned
 * into its row type, so that creating, taking, returning and clearing all meet the same rows. The
 * SQL runs mostly on the bookkeeping connection, apart from the caller's own transaction, and most
 * steps commit at once. A generator must be created before ranges can be taken from it.
 */
#include "shared_state/pg_id_generators.h"

#include <cstdint>
#include <string>

#include "statement/pg_cursor.h"
#include "catalog/pg_dbtune.h"
#include "catalog/pg_function_install.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "shared_state/pg_shared_tables.h"
#include "shared_state/pg_shared_tables_store.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/common/id_generators.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

using vyr::common::IdGenerator;
using vyr::common::id_generator_of;
using vyr::common::id_generator_row_type;

// Both tests ask the shared mapping id_generator_of, so routing in this code cannot drift from the
// numbering used there. A type for which both answer false is refused with QO_FAILURE by the
// functions that take one.
bool registration_type(int32_t id_type) { return id_generator_of(id_type) == IdGenerator::kRegistration; }
bool object_type(int32_t id_type) { return id_generator_of(id_type) == IdGenerator::kObjectIds; }

// SQL names belonging to one registration. table, get_ids and return_ids come from the name
// builders and go into statements as they are; bare has no owner part and serves as the prefix of
// constraint and index names, which PostgreSQL does not accept with a schema in front.
struct Names {
  std::string table, get_ids, return_ids, bare;
};

// Each builder runs only if the one before succeeded, and all reuse the one buffer, so every name
// is copied out before the next call. For registration 12, bare becomes "i12", giving the
// constraint i12_pk and the index i12_main. Callers must not use the names when the result is
// nonzero.
int names_of(int64_t registration_id, const VYRWCHAR* owner, Names* n) {
  VYRWCHAR buf[PG_OBJECT_NAME_LEN];
  int rc = db_make_id_generator_table_name(registration_id, owner, buf);
  if (rc == 0) n->table = vyr::core::narrow(buf);
  if (rc == 0 && (rc = db_make_get_ids_procedure_name(owner, registration_id, buf)) == 0) n->get_ids = vyr::core::narrow(buf);
  if (rc == 0 && (rc = db_make_return_ids_procedure_name(owner, registration_id, buf)) == 0)
    n->return_ids = vyr::core::narrow(buf);
  n->bare = "i" + std::to_string(registration_id);
  return rc;
}

// One statement on the bookkeeping connection, committed; rolled back on failure.
int run_secondary(DB_INSTANCE* inst, const std::string& sql) {
  std::u16string w = from_utf8(sql);
  int rc = db_execute_direct_secondary(inst, w.c_str(), 0, 0);
  if (rc != 0) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  // Committing per statement means a sequence of calls is not atomic: when the third fails, the
  // first two stay. The creating statements are therefore written so that they can be repeated
  // over a half-finished generator.
  return db_trans_commit_secondary(inst);
}

// Puts the table name in place of every {{TABLE}} mark, which is 9 characters long. The search
// resumes behind the inserted name, at p + table.size(), so the inserted text is not scanned again
// and the loop ends even if a name contained the mark.
std::string fill_table(const char* body, const std::string& table) {
  std::string s = body;
  for (size_t p = s.find("{{TABLE}}"); p != std::string::npos; p = s.find("{{TABLE}}", p + table.size()))
    s.replace(p, 9, table);
  return s;
}

// The functions run with the owner's rights and are the owner's alone: a caller that
// could give back ids it never took would have them handed out twice.
int create_functions(DB_INSTANCE* inst, const Names& n) {
  const char* get_body = db_sql_resource("generator_get_ids");
  const char* ret_body = db_sql_resource("generator_return_ids");
  // Both bodies are checked before anything is written, so a missing resource leaves the existing
  // functions as they were.
  if (!get_body || !ret_body) return QO_OPERATION_NOT_AVAILABLE;
  // With SECURITY DEFINER the body runs under the owner's rights, so the search path is fixed
  // instead of taken from the caller's session. pg_temp is named last because PostgreSQL otherwise
  // looks there first for tables, and a caller's temporary table could stand in for a catalog one.
  const std::string tail = "$vyr$ LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp";
  int rc = run_secondary(inst, "CREATE OR REPLACE FUNCTION " + n.get_ids +
                                   " (IN i_id_type INTEGER, IN i_num_requested_ids INTEGER, OUT sql_code INTEGER, "
                                   "OUT o_base_id INTEGER, OUT o_num_obtained_ids INTEGER) AS $vyr$" +
                                   fill_table(get_body, n.table) + tail);
  if (rc == 0)
    rc = run_secondary(inst, "CREATE OR REPLACE FUNCTION " + n.return_ids +
                                 " (IN i_id_type INTEGER, IN i_base_id INTEGER, IN i_num_ids INTEGER) RETURNS INTEGER "
                                 "AS $vyr$" +
                                 fill_table(ret_body, n.table) + tail);
  // PostgreSQL grants EXECUTE on a new function to PUBLIC by default, hence the explicit revoke.
  // The signature lists the two IN parameters alone, since OUT parameters are not part of a
  // function's identity.
  if (rc == 0) rc = run_secondary(inst, "REVOKE EXECUTE ON FUNCTION " + n.get_ids + " (integer,integer) FROM PUBLIC");
  if (rc == 0)
    rc = run_secondary(inst, "REVOKE EXECUTE ON FUNCTION " + n.return_ids + " (integer,integer,integer) FROM PUBLIC");
  return rc;
}

// The B_STORAGE clause of a DBTUNE keyword, checked to be a plain storage clause.
int keyword_storage(DB_INSTANCE* inst, const VYRWCHAR* keyword, std::string* out) {
  DB_DBTUNE_KEYWORD* k = nullptr;
  int rc = db_dbtune_get_keyword(inst, 0, keyword, &k);
  if (rc != 0) return rc;
  // A keyword that has no rows of its own counts as not found, so a mistyped keyword is reported
  // and does not quietly give another storage.
  if (!k || !k->own_rows) return QO_DBTUNE_KEYWORD_NOTFOUND;
  std::string text;
  text = vyr::core::narrow(db_dbtune_param_get_string(k, 0));  // B_STORAGE
  size_t b = text.find_first_not_of(" \t\r\n");
  // A blank clause is no error: *out stays empty and the table is created without a storage
  // clause.
  if (b == std::string::npos) return 0;
  // The text is joined to CREATE TABLE unquoted, so it has to pass this check before it is handed
  // on. Afterwards it is trimmed: in " ab " the first kept position is 1 and the last 2, giving a
  // length of 2 - 1 + 1 = 2.
  if (!db_storage_clause_is_safe(text)) return QO_INVALID_PARAM_VALUE;
  *out = text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
  return 0;
}

}  // namespace

// Replaces the function bodies only; the table with its main rows and fragments is left alone, so
// numbering goes on where it stood.
int db_generator_functions_refresh(DB_INSTANCE* inst, int64_t registration_id, const VYRWCHAR* owner) {
  if (!inst) return QO_INVALID_POINTER;
  Names n;
  int rc = names_of(registration_id, owner, &n);
  if (rc == 0) rc = create_functions(inst, n);
  if (rc != 0) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  return db_trans_commit_secondary(inst);
}

// Can be called again for the same registration, be it for another type or after a failure part
// way: an existing table is accepted, the index is made if missing, the functions are replaced and
// the main row is inserted only if absent. An existing main row keeps its position, and start_id
// is then ignored.
int db_generator_table_create(DB_INSTANCE* inst, int32_t id_type, int64_t registration_id, const VYRWCHAR* owner,
                              int64_t start_id, const VYRWCHAR* keyword) {
  if (!inst || !registration_type(id_type)) return QO_FAILURE;
  id_type = id_generator_row_type(id_type);
  Names n;
  int rc = names_of(registration_id, owner, &n);
  if (rc != 0) return rc;
  std::string storage;
  if (keyword && keyword[0] && (rc = keyword_storage(inst, keyword, &storage)) != 0) return rc;
  // A row with num_ids -1 is the main row of its type; other rows are fragments given back. The
  // primary key alone would admit two main rows with different base_id values, which is why a
  // partial unique index follows.
  rc = run_secondary(inst, "CREATE TABLE " + n.table +
                               " (id_type INTEGER NOT NULL, base_id INTEGER NOT NULL, num_ids INTEGER NOT NULL, "
                               "last_id INTEGER, CONSTRAINT " + n.bare +
                               "_pk PRIMARY KEY (id_type, num_ids, base_id))" + (storage.empty() ? "" : " " + storage));
  // The table is shared by all types of the registration, so finding it there is normal for the
  // second type. The storage clause then has no effect, as it counts only when the table is really
  // created.
  if (rc == QO_OBJECT_EXISTS) rc = 0;
  // One main row per type: two would hand out the same ids twice.
  if (rc == 0)
    rc = run_secondary(inst, "CREATE UNIQUE INDEX IF NOT EXISTS " + n.bare + "_main ON " + n.table +
                                 " (id_type) WHERE num_ids = -1");
  if (rc == 0) rc = create_functions(inst, n);
  if (rc == 0) {
    std::string start = std::to_string(start_id), type = std::to_string(id_type);
    // The main row starts with base_id and last_id both at start_id; a start of 1 for type 2
    // writes (2, 1, -1, 1).
    rc = run_secondary(inst, "INSERT INTO " + n.table + " (id_type, base_id, num_ids, last_id) SELECT " + type + ", " +
                                 start + ", -1, " + start + " WHERE NOT EXISTS (SELECT 1 FROM " + n.table +
                                 " WHERE id_type = " + type + " AND num_ids = -1)");
  }
  return rc;
}

int db_generator_get_range(DB_INSTANCE* inst, int32_t id_type, const VYRWCHAR* function, int32_t count, int64_t* base,
                           int32_t* obtained) {
  // Both results are zeroed first, so a failing call leaves no stale range that could be taken for
  // a new one.
  if (base) *base = 0;
  if (obtained) *obtained = 0;
  if (!inst) return QO_INVALID_POINTER;
  // The object-ids route needs no function name and reports no count of its own, so on success the
  // full count is passed on as obtained.
  if (object_type(id_type)) {
    int rc = db_generator_get_range(inst, id_type, count, base);
    if (rc == 0 && obtained) *obtained = count;
    return rc;
  }
  if (!registration_type(id_type) || !function) return QO_FAILURE;
  id_type = id_generator_row_type(id_type);
  vyr_xerr_clear(&inst->common.xerr);
  std::string fn;
  fn = vyr::core::narrow(function);
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  std::u16string sql = from_utf8("SELECT sql_code, o_base_id, o_num_obtained_ids FROM " + fn + " (" +
                                 std::to_string(id_type) + ", " + std::to_string(count) + ")");
  // A failing call keeps its own code: only a missing table (-37) or function (-471)
  // may send the caller off to create the generator again.
  int rc = cur.executeImmediate(inst, nullptr, sql.c_str());
  if (rc != 0) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  int ind_code = 0, ind_base = 0, ind_num = 0;
  int32_t code = 0, b = 0, got = 0;
  cur.getInt(1, &ind_code, &code);
  cur.getInt(2, &ind_base, &b);
  cur.getInt(3, &ind_num, &got);
  // The cursor is closed before the transaction on its connection is ended, on the refusing path
  // as on the successful one.
  cur.close();
  // The function can run without an SQL error and still refuse through sql_code. That code goes
  // back unchanged, while a NULL code has no meaning and becomes QO_DB_IO_ERROR. Either way the
  // rollback undoes what the function wrote.
  if (ind_code != 0 || code != 0) {
    db_trans_rollback_secondary(inst);
    return ind_code != 0 ? QO_DB_IO_ERROR : code;
  }
  if (base) *base = b;
  if (obtained) *obtained = got;
  // The commit makes the range the caller's for good: a later rollback of the caller's own work
  // does not put the ids back.
  return db_trans_commit_secondary(inst);
}

int db_generator_get_range_int(DB_INSTANCE* inst, int32_t id_type, const VYRWCHAR* function, int32_t count,
                               int32_t* base, int32_t* obtained) {
  if (base) *base = 0;
  int64_t wide = 0;
  int rc = db_generator_get_range(inst, id_type, function, count, &wide, obtained);
  if (rc != 0) return rc;
  // The object-ids route can answer with a 64-bit base, so the range is tested before narrowing;
  // 2147483648, one above INT32_MAX, is refused.
  if (wide < INT32_MIN || wide > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  if (base) *base = static_cast<int32_t>(wide);
  return 0;
}

int db_generator_release_create(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  std::string fn = db_systab_name(inst, "VYR_generator_release");
  int rc = db_sql_run(inst, "CREATE OR REPLACE FUNCTION " + fn + " () RETURNS integer AS 'SELECT 1;' IMMUTABLE "
                            "LANGUAGE SQL", 1, 1);
  if (rc == 0) rc = db_grant_revoke(inst, "EXECUTE", "FUNCTION " + fn + " ()", "PUBLIC", 1);
  return rc;
}

int db_generator_release_check(DB_INSTANCE* inst, int32_t probe, int32_t* needs_refresh) {
  if (!inst || !needs_refresh) return QO_INVALID_POINTER;
  // The bookkeeping connection sits in a transaction begun at its last commit; functions
  // written since then are only seen from a transaction begun after them.
  int rc = db_trans_commit_secondary(inst);
  if (rc != 0) return rc;
  int64_t release = 0;
  std::u16string sql = from_utf8(" SELECT " + db_systab_name(inst, "VYR_generator_release") + " ()");
  rc = db_select_int64_secondary(inst, sql.c_str(), &release);
  // The transaction is ended on both paths. After a failed SELECT, PostgreSQL would refuse further
  // statements until a rollback, and the probe below would fail for that reason alone.
  if (rc == 0) db_trans_commit_secondary(inst);
  else db_trans_rollback_secondary(inst);
  *needs_refresh = (rc != 0 || release <= 0) ? 1 : 0;
  int64_t base = 0;
  int32_t obtained = 0;
  std::u16string oid_fn = from_utf8(db_systab_name(inst, "VYR_get_primary_oid"));
  // Asks for one id of the probe type -1, for which a correct object-ids function answers base 1.
  // The flag may already be set by the release test above; this second test can set it but does
  // not clear it.
  rc = db_generator_get_range(inst, -1, oid_fn.c_str(), 1, &base, &obtained);
  if (rc == QO_FUNCTION_MISSING) {
    if (probe) *needs_refresh = 1;
    return 0;
  }
  if (rc != 0) return rc;
  if (base == 1) return 0;
  if (probe) {
    *needs_refresh = 1;
    return 0;
  }
  return db_primary_oid_function_create(inst, 0);
}

int db_generator_return_range(DB_INSTANCE* inst, int32_t id_type, const VYRWCHAR* function, int32_t count,
                              int64_t base) {
  if (!inst) return QO_INVALID_POINTER;
  if (!registration_type(id_type) || !function) return QO_FAILURE;
  // Must be the same translation as when the range was taken, or the fragment would be filed under
  // a type that does not draw from it.
  id_type = id_generator_row_type(id_type);
  std::string fn;
  fn = vyr::core::narrow(function);
  return run_secondary(inst, "SELECT " + fn + " (" + std::to_string(id_type) + ", " + std::to_string(int32_t(base)) +
                                 ", " + std::to_string(count) + ")");
}

int PgSharedTablesStore::registration_ids_set_base(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR* owner,
                                                   int32_t registration_id, int32_t id_type, int64_t base) {
  if (!inst) return QO_INVALID_POINTER;
  if (!registration_type(id_type)) return QO_FAILURE;
  id_type = id_generator_row_type(id_type);
  Names n;
  int rc = names_of(registration_id, owner, &n);
  if (rc != 0) return rc;
  std::string type = std::to_string(id_type);
  // One transaction: nobody may take ids between dropping the fragments and the new base.
  for (const std::string& sql :
       {"LOCK TABLE " + n.table + " IN ACCESS EXCLUSIVE MODE",
        "DELETE FROM " + n.table + " WHERE id_type = " + type + " AND num_ids <> -1",
        "UPDATE " + n.table + " SET base_id = " + std::to_string(base) + ", last_id = " + std::to_string(base) +
            " WHERE id_type = " + type + " AND num_ids = -1"}) {
    std::u16string w = from_utf8(sql);
    if ((rc = db_execute_direct_secondary(inst, w.c_str(), 0, 0)) != 0) {
      db_trans_rollback_secondary(inst);
      return rc;
    }
  }
  return db_trans_commit_secondary(inst);
}

int PgSharedTablesStore::registration_ids_reset(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                                int32_t registration_id, int32_t id_type, int64_t base) {
  return registration_ids_set_base(inst, database, owner, registration_id, id_type, base);
}

int db_generator_init(DB_INSTANCE* inst, int32_t id_type, int64_t registration_id, const VYRWCHAR* owner,
                      int64_t start_id) {
  if (!inst) return QO_INVALID_POINTER;
  if (id_type == vyr::common::kIdRegistration) return 0;
  if (registration_type(id_type)) return db_generator_table_create(inst, id_type, registration_id, owner, start_id);
  // The probe type belongs to the object-ids route by its number but has no row to create, so it
  // is excluded here and ends in QO_FAILURE.
  if (object_type(id_type) && id_type != vyr::common::kIdProbe)
    return db_object_ids_generator_create(inst, id_type, start_id);
  return QO_FAILURE;
}

int db_generator_clear_ids(DB_INSTANCE* inst, int32_t id_type, int64_t registration_id, const VYRWCHAR* owner) {
  if (!inst) return QO_INVALID_POINTER;
  if (!registration_type(id_type)) return QO_FAILURE;
  id_type = id_generator_row_type(id_type);
  Names n;
  int rc = names_of(registration_id, owner, &n);
  if (rc != 0) return rc;
  rc = run_secondary(inst, "DELETE FROM " + n.table + " WHERE id_type = " + std::to_string(id_type));
  int64_t left = 0;
  if (rc == 0) {
    // Counts the rows of every type, not just the cleared one. With types 2 and 3 in the table,
    // clearing 2 leaves the rows of 3, so table and functions stay; clearing 3 then brings the
    // count to 0 and drops them.
    std::u16string w = from_utf8("SELECT COUNT(*) FROM " + n.table);
    rc = db_select_int64_secondary(inst, w.c_str(), &left);
    db_trans_commit_secondary(inst);
  }
  // With the table missing, left is still 0, so the drops below run and remove functions that may
  // have outlived it. IF EXISTS lets each drop pass when its object is already gone.
  if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  if (left > 0) return 0;
  for (const std::string& sql : {"DROP TABLE IF EXISTS " + n.table, "DROP FUNCTION IF EXISTS " + n.get_ids +
                                                                        " (INTEGER,INTEGER)",
                                 "DROP FUNCTION IF EXISTS " + n.return_ids + " (INTEGER,INTEGER,INTEGER)"})
    if ((rc = run_secondary(inst, sql)) != 0) return rc;
  return 0;
}

}  // namespace vyr::pg
