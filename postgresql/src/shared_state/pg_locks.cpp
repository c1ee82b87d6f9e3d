/*
 * Places, changes and removes layer, state, table and object locks by calling server functions on
 * the bookkeeping connection. Most methods turn a lock kind into its flag letters, build an
 * argument list as text and pass it to one shared call, which runs the function, takes its integer
 * answer as the result and ends the transaction. Whether a nonzero answer still commits depends on
 * the operation: adding rolls back, while changing and deleting commit. The batch of shared schema
 * locks and the test for a marked state run their own queries instead. Locks are thus visible to
 * other connections at once, whatever becomes of the caller's transaction.
 */
#include "shared_state/pg_locks.h"

#include <string>

#include "statement/pg_cursor.h"
#include "statement/pg_session.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "shared_state/pg_shared_tables_store.h"
#include "statement/pg_trans.h"
#include "vyr/common/sm_lock_kinds.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

std::string N(int64_t v) { return std::to_string(v); }
// Puts the character between quotes without escaping, so it is meant for flag letters and would
// break the statement if given a quote.
std::string C(char c) { return std::string("'") + c + "'"; }

// commit_always decides what happens when the function answers nonzero: false undoes its work, as
// for a refused lock, true keeps it, as for deletes.
int call(DB_INSTANCE* inst, const char* fn, const std::string& args, bool commit_always) {
  if (!inst) return QO_INVALID_POINTER;
  return db_call_secondary_int(inst, "SELECT " + db_systab_name(inst, fn) + " (" + args + ")", commit_always);
}

int layer_args(int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx, int64_t miny, int64_t maxx, int64_t maxy,
               std::string* out) {
  vyr::sm::LockFlags f;
  // An unknown kind is turned away here, before any SQL is sent.
  if (int rc = vyr::sm::layer_lock_flags(kind, &f)) return rc;
  // Kinds up to 1 cover the whole layer: the bounds passed in are ignored and stored as four
  // NULLs, which layer_locks_scan recognises by a NULL minx. A higher kind with the bounds 0, 0,
  // 100, 50 ends the list with "0, 0, 100, 50".
  std::string area = kind <= 1 ? "NULL, NULL, NULL, NULL" : N(minx) + ", " + N(miny) + ", " + N(maxx) + ", " + N(maxy);
  *out = N(vyr_id) + ", " + N(layer_id) + ", " + C(f.autolock) + ", " + C(f.type) + ", " + area;
  return 0;
}

}  // namespace

// Runs a statement that yields one integer and merges two sources of failure into one result: an
// error in executing it, or the function's own nonzero answer. The statement is sent as written,
// so callers must build it from numbers, fixed letters and system names.
int db_call_secondary_int(DB_INSTANCE* inst, const std::string& sql, bool commit_always) {
  if (!inst) return QO_INVALID_POINTER;
  // Clears the extended error first, so that whatever it holds afterwards stems from this call.
  vyr_xerr_clear(&inst->common.xerr);
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  std::u16string w = from_utf8(sql);
  int rc = cur.executeImmediate(inst, nullptr, w.c_str());
  if (rc == 0) {
    int ind = 0;
    int32_t answer = 0;
    cur.getInt(1, &ind, &answer);
    rc = answer;
  }
  cur.close();
  // The first failure wins: with an answer of -49 and commit_always set, the commit runs but -49
  // is returned, and the commit's own result counts only when the answer was 0. If the statement
  // itself failed, PostgreSQL turns the commit into a rollback, so commit_always keeps nothing in
  // that case.
  if (rc == 0 || commit_always) {
    int crc = db_trans_commit_secondary(inst);
    return rc != 0 ? rc : crc;
  }
  db_trans_rollback_secondary(inst);
  return rc;
}

int PgSharedTablesStore::layer_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx,
                                        int64_t miny, int64_t maxx, int64_t maxy) {
  std::string args;
  int rc = layer_args(vyr_id, layer_id, kind, minx, miny, maxx, maxy, &args);
  // An add that the function refuses, for instance over a conflict, is rolled back so that no
  // trace of the attempt stays.
  return rc != 0 ? rc : call(inst, "VYR_layer_lock_def_insert", args, false);
}

int PgSharedTablesStore::layer_lock_modify(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind,
                                           int64_t minx, int64_t miny, int64_t maxx, int64_t maxy) {
  std::string args;
  int rc = layer_args(vyr_id, layer_id, kind, minx, miny, maxx, maxy, &args);
  return rc != 0 ? rc : call(inst, "VYR_layer_lock_def_update", args, true);
}

int PgSharedTablesStore::layer_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int automatic) {
  // The letter tells the function whether an automatic lock or an explicit one is meant; any
  // nonzero automatic counts as 'Y'.
  return call(inst, "VYR_layer_lock_def_delete", N(vyr_id) + ", " + N(layer_id) + ", " + C(automatic ? 'Y' : 'N'),
              true);
}

int PgSharedTablesStore::layer_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  // Addresses the locks by connection id alone, for clearing up after a connection as a whole.
  return call(inst, "VYR_layer_lock_def_delete_user", N(vyr_id), true);
}

int PgSharedTablesStore::state_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int32_t kind) {
  vyr::sm::LockFlags f;
  if (int rc = vyr::sm::state_lock_flags(kind, &f)) return rc;
  return call(inst, "VYR_state_lock_def_insert",
              N(vyr_id) + ", " + N(state_id) + ", " + C(f.autolock) + ", " + C(f.type), false);
}

int PgSharedTablesStore::state_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int automatic) {
  return call(inst, "VYR_state_lock_def_delete",
              N(vyr_id) + ", " + N(state_id) + ", " + C(automatic ? 'Y' : 'N') + ", 0", true);
}

int PgSharedTablesStore::state_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return call(inst, "VYR_state_lock_def_delete_user", N(vyr_id), true);
}

int PgSharedTablesStore::state_is_marked(DB_INSTANCE* inst, int64_t state_id, int32_t* marked) {
  if (!inst || !marked) return QO_INVALID_POINTER;
  *marked = 0;
  // State -1 is answered as not marked without a query.
  if (state_id == -1) return 0;
  int64_t n = 0;
  // A mark is a state lock row of type 'M', whichever connection owns it, so one such row is
  // enough.
  std::u16string sql = from_utf8("SELECT count(*) FROM " + db_systab_name(inst, "vyr_state_locks") +
                                 " WHERE lock_type = 'M' AND state_id = " + N(state_id));
  int rc = db_select_int64_secondary(inst, sql.c_str(), &n);
  if (rc != 0) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  *marked = n > 0 ? 1 : 0;
  // Even this read is followed by a commit, so the bookkeeping connection does not stay in an open
  // transaction.
  return db_trans_commit_secondary(inst);
}

int PgSharedTablesStore::table_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id, int32_t kind) {
  vyr::sm::LockFlags f;
  if (int rc = vyr::sm::table_lock_flags(kind, &f)) return rc;
  // Only the type letter is passed on, as the table lock function takes no autolock flag.
  return call(inst, "VYR_table_lock_def_insert", N(vyr_id) + ", " + N(registration_id) + ", " + C(f.type), false);
}

int PgSharedTablesStore::table_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id) {
  return call(inst, "VYR_table_lock_def_delete", N(vyr_id) + ", " + N(registration_id), true);
}

int PgSharedTablesStore::table_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return call(inst, "VYR_table_lock_def_delete_user", N(vyr_id), true);
}

// Places shared locks on many tables, all or none: the batches run in one transaction that is
// committed after the last. Ids are looked up in the registry, so an id without a registry row is
// passed over without an error, and an id repeated within a batch is locked once. A count of 0
// places nothing and just commits.
int PgSharedTablesStore::table_shared_schema_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t count,
                                                      const int32_t* ids) {
  if (!inst || count < 0 || (count > 0 && !ids)) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  std::string fn = db_systab_name(inst, "VYR_table_lock_def_insert");
  std::string registry = db_systab_name(inst, "vyr_table_registry");
  // Batches keep the IN list to at most 200 ids: a count of 450 gives batches starting at 0, 200
  // and 400, the last with 50. The list is never empty, since start is below count.
  for (int32_t start = 0; start < count; start += 200) {
    std::string list;
    for (int32_t i = start; i < count && i < start + 200; ++i) list += (list.empty() ? "" : ",") + N(ids[i]);
    // The first refusal ends the batch; its answer (-49 for a conflict) is the result
    // and everything placed so far is rolled back.
    std::string sql = "SELECT rc FROM (SELECT " + fn + " (" + N(vyr_id) + ", registration_id, 'S') AS rc FROM " +
                      registry + " WHERE registration_id IN (" + list + ")) t WHERE rc <> 0 LIMIT 1";
    std::u16string w = from_utf8(sql);
    int64_t refused = 0;
    int rc = db_select_int64_secondary(inst, w.c_str(), &refused);
    // The query returns only refusals, so finding no row is the good case here. There must be no
    // commit at this point, or a refusal in a later batch could not undo this one.
    if (rc == QO_NO_MORE_ROWS) continue;  // every lock of the batch placed
    db_trans_rollback_secondary(inst);
    return rc != 0 ? rc : int(refused);
  }
  return db_trans_commit_secondary(inst);
}

int PgSharedTablesStore::object_lock_add(DB_INSTANCE* inst, const SM_OBJECT_LOCK* l, int32_t kind) {
  if (!l) return QO_INVALID_POINTER;
  vyr::sm::LockFlags f;
  if (int rc = vyr::sm::object_lock_flags(kind, &f)) return rc;
  // The owner is the connection_id inside the structure, and the kind is the separate argument;
  // the kind field of the structure is not read.
  return call(inst, "VYR_object_lock_def_insert",
              N(l->connection_id) + ", " + N(l->object_id) + ", " + N(l->object_type) + ", " + N(l->application_id) +
                  ", " + C(f.autolock) + ", " + C(f.type),
              false);
}

int PgSharedTablesStore::object_lock_delete(DB_INSTANCE* inst, const SM_OBJECT_LOCK* l, int automatic) {
  if (!l) return QO_INVALID_POINTER;
  // The lock is found by its four ids and the automatic flag, so no kind has to be known to remove
  // it.
  return call(inst, "VYR_object_lock_def_delete",
              N(l->connection_id) + ", " + N(l->object_id) + ", " + N(l->object_type) + ", " + N(l->application_id) +
                  ", " + C(automatic ? 'Y' : 'N'),
              true);
}

int PgSharedTablesStore::object_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return call(inst, "VYR_object_lock_def_delete_user", N(vyr_id), true);
}

}  // namespace vyr::pg
