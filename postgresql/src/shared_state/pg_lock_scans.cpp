/*
 * Reads the lock tables and the process rows one row per call, and locks or unlocks a registered
 * table by its name. The scans share one stepping routine that builds the query, keeps a cursor
 * open on the bookkeeping connection and steps it by mode: 1 opens and reads the first row, 2
 * reads the next, 3 closes. The caller holds the scan handle between calls, and each scan turns
 * the current row into its own structure. A handle must start out null and needs mode 3 if the
 * caller stops before the rows end.
 */
#include "shared_state/pg_lock_scans.h"

#include <cstring>
#include <new>
#include <string>

#include "statement/pg_cursor.h"
#include "shared_state/pg_locks.h"
#include "shared_state/pg_pinfo.h"
#include "shared_state/pg_shared_tables_store.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/common/backend.h"
#include "vyr/common/sm_lock_kinds.h"
#include "vyr/reginfo.h"
#include "vyr/errors.h"

// An open scan: the cursor stays on the bookkeeping connection between calls.
struct SmScanState {
  vyr::pg::DBCursor cur;
};

namespace vyr::pg {
namespace {

// Takes the address of the handle so that the caller's copy becomes null along with the deletion.
// A null handle is accepted, so closing twice does nothing.
void scan_free(SmScanState** scan) {
  if (!*scan) return;
  (*scan)->cur.close();
  delete *scan;
  *scan = nullptr;
}

// One parameter of a fixed filter.
struct Bound {
  // Column names are joined into the SQL text and have to be literals from this code; the value
  // travels separately as a 64-bit parameter.
  const char* column;
  int64_t value;
};

// Opens "SELECT <columns> FROM <table> [WHERE a = $1 AND b = $2 ...]" and reads the
// first row; or reads the next row; or closes.
int scan_step(DB_INSTANCE* inst, int32_t mode, const char* columns, const char* table, const Bound* where,
              int n_where, SmScanState** scan) {
  if (!inst || !scan) return QO_INVALID_POINTER;
  if (mode == 3) {
    scan_free(scan);
    return 0;
  }
  if (mode == 2) {
    if (!*scan) return QO_SCAN_NOT_OPEN;
    int rc = (*scan)->cur.fetch();
    // Any nonzero answer of the fetch ends the scan and frees the handle. The caller then has
    // nothing to close, and a further mode 2 gets QO_SCAN_NOT_OPEN.
    if (rc != 0) scan_free(scan);
    return rc;
  }
  if (mode != 1) return QO_INVALID_PARAM_VALUE;
  // Opening on a handle still in use closes the old scan first. This reads *scan, so an
  // uninitialised handle must not be passed in.
  scan_free(scan);
  *scan = new (std::nothrow) SmScanState;
  if (!*scan) return QO_OUT_OF_MEMORY;
  DBCursor& cur = (*scan)->cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  cur.setArraySize(100);
  std::string sql = std::string("SELECT ") + columns + " FROM " + db_systab_name(inst, table);
  // Room for three conditions, the most a caller here passes; a fourth column in a filter needs a
  // larger array.
  PgParamDef defs[3];
  for (int i = 0; i < n_where; ++i) {
    // Parameters count from 1 while the array counts from 0: two bounds on object_id and
    // application_id give " WHERE object_id = $1 AND application_id = $2".
    sql += (i == 0 ? " WHERE " : " AND ") + std::string(where[i].column) + " = $" + std::to_string(i + 1);
    defs[i] = {PG_CT_INT64, 8};
  }
  std::u16string w = from_utf8(sql);
  int rc;
  if (n_where == 0) {
    rc = cur.prepareAndExecute(inst, nullptr, w.c_str(), 100);
  } else {
    rc = cur.prepareWithParams(inst, nullptr, w.c_str(), n_where, defs);
    for (int i = 0; rc == 0 && i < n_where; ++i) rc = cur.setInt64(i + 1, 0, where[i].value);
    if (rc == 0) rc = cur.execute();
  }
  if (rc != 0) scan_free(scan);
  return rc;
}

// Turns a filter number into at most one bound and returns how many there are. Filter 2 with value
// 7 becomes state_id = 7; a number outside 1 to 3 gives 0, leaves *b unset and so scans the whole
// table. The number is not compared with the table being scanned, so the caller has to pick one
// whose column exists there.
int filter_of(int32_t filter, int64_t value, Bound* b) {
  static const char* const kColumns[] = {nullptr, "layer_id", "state_id", "registration_id"};
  if (filter <= 0 || filter > 3) return 0;
  *b = {kColumns[filter], value};
  return 1;
}

// Returns the first character of a flag column. The buffer starts zeroed, so a column for which
// nothing is written reads as '\0'.
char text_flag(DBCursor& cur, int col) {
  char buf[4] = {};
  int ind = 0;
  cur.getString(col, &ind, buf, sizeof buf);
  return buf[0];
}

}  // namespace

int PgSharedTablesStore::layer_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value,
                                          SM_LAYER_LOCK* row, SmScanState** scan) {
  // The row is required in every mode, even for closing, where it is not written.
  if (!row) return QO_INVALID_POINTER;
  Bound b;
  int n = filter_of(filter, value, &b);
  int rc = scan_step(inst, mode, "vyr_id,layer_id,autolock,lock_type,minx,miny,maxx,maxy", "vyr_layer_locks", &b, n,
                     scan);
  // After a failure or a close the handle is null, so the cursor must not be touched beyond this
  // point.
  if (rc != 0 || mode == 3) return rc;
  DBCursor& cur = (*scan)->cur;
  int ind = 0;
  std::memset(row, 0, sizeof *row);
  cur.getInt(1, &ind, &row->connection_id);
  cur.getInt(2, &ind, &row->layer_id);
  char autolock = text_flag(cur, 3), type = text_flag(cur, 4);
  int minx_ind = 0;
  // minx has an indicator of its own because it decides between the two cases; the other three
  // bounds are read only when it is not NULL. That fits the writing side, which stores either four
  // numbers or four NULLs.
  cur.getInt64(5, &minx_ind, &row->minx);
  bool area = minx_ind == 0;  // 1 for NULL: the whole layer
  if (area) {
    cur.getInt64(6, &ind, &row->miny);
    cur.getInt64(7, &ind, &row->maxx);
    cur.getInt64(8, &ind, &row->maxy);
  } else {
    // A whole-layer lock is given an inverted rectangle, minimum 2147483647 and maximum 0, which
    // no real area can equal as its minimum lies above its maximum.
    row->minx = row->miny = 2147483647;
    row->maxx = row->maxy = 0;
  }
  // The letters alone do not settle the kind of a layer lock; whether an area was stored is passed
  // along as well.
  row->kind = vyr::sm::layer_lock_kind({autolock, type}, area);
  return 0;
}

int PgSharedTablesStore::state_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value,
                                          SM_STATE_LOCK* row, SmScanState** scan) {
  if (!row) return QO_INVALID_POINTER;
  Bound b;
  int n = filter_of(filter, value, &b);
  int rc = scan_step(inst, mode, "vyr_id,state_id,autolock,lock_type", "vyr_state_locks", &b, n, scan);
  if (rc != 0 || mode == 3) return rc;
  DBCursor& cur = (*scan)->cur;
  int ind = 0;
  std::memset(row, 0, sizeof *row);
  cur.getInt(1, &ind, &row->connection_id);
  cur.getInt64(2, &ind, &row->state_id);
  char autolock = text_flag(cur, 3), type = text_flag(cur, 4);
  row->kind = static_cast<int16_t>(vyr::sm::state_lock_kind({autolock, type}));
  return 0;
}

int PgSharedTablesStore::table_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value,
                                          SM_TABLE_LOCK* row, SmScanState** scan) {
  if (!row) return QO_INVALID_POINTER;
  Bound b;
  int n = filter_of(filter, value, &b);
  int rc = scan_step(inst, mode, "vyr_id,registration_id,lock_type", "vyr_table_locks", &b, n, scan);
  if (rc != 0 || mode == 3) return rc;
  DBCursor& cur = (*scan)->cur;
  int ind = 0;
  std::memset(row, 0, sizeof *row);
  cur.getInt(1, &ind, &row->connection_id);
  cur.getInt(2, &ind, &row->registration_id);
  // The query has no autolock column for table locks, so a fixed 'N' takes its place in the flags.
  row->kind = static_cast<int16_t>(vyr::sm::table_lock_kind({'N', text_flag(cur, 3)}));
  return 0;
}

int PgSharedTablesStore::object_locks_scan(DB_INSTANCE* inst, int32_t mode, const SM_OBJECT_LOCK* example,
                                           SM_OBJECT_LOCK* row, SmScanState** scan) {
  if (!row) return QO_INVALID_POINTER;
  Bound b[3];
  int n = 0;
  // Fields of the example that are 0 match everything: object_id 5, object_type 0 and
  // application_id 9 give two conditions, on object_id and application_id. Its connection_id is
  // not used as a filter, and a null example scans all rows.
  if (example) {
    if (example->object_id != 0) b[n++] = {"object_id", example->object_id};
    if (example->object_type != 0) b[n++] = {"object_type", example->object_type};
    if (example->application_id != 0) b[n++] = {"application_id", example->application_id};
  }
  int rc = scan_step(inst, mode, "vyr_id,object_id,object_type,application_id,autolock,lock_type", "vyr_object_locks",
                     b, n, scan);
  if (rc != 0 || mode == 3) return rc;
  DBCursor& cur = (*scan)->cur;
  int ind = 0;
  std::memset(row, 0, sizeof *row);
  cur.getInt(1, &ind, &row->connection_id);
  cur.getInt(2, &ind, &row->object_id);
  cur.getInt(3, &ind, &row->object_type);
  cur.getInt(4, &ind, &row->application_id);
  char autolock = text_flag(cur, 5), type = text_flag(cur, 6);
  row->kind = static_cast<int16_t>(vyr::sm::object_lock_kind({autolock, type}));
  return 0;
}

int PgSharedTablesStore::lock_and_process_tables_purge(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // With commit_always false, a purge that answers nonzero is rolled back whole.
  return db_call_secondary_int(inst, "SELECT " + db_systab_name(inst, "VYR_purge_processes") + " ()", false);
}

int PgSharedTablesStore::pinfo_scan(DB_INSTANCE* inst, int32_t mode, SM_PINFO* row, SmScanState** scan) {
  if (!row) return QO_INVALID_POINTER;
  // The purge ends a transaction on the connection the scan is about to use, so it runs before the
  // cursor opens and not on later steps.
  if (mode == 1 && inst) lock_and_process_tables_purge(inst);  // result not needed: the scan shows what is left
  int rc = scan_step(inst, mode, kPinfoSelectColumns, "vyr_process_information", nullptr, 0, scan);
  if (rc != 0 || mode == 3) return rc;
  return db_pinfo_from_row((*scan)->cur, row);
}

static int lock_by_name(DB_INSTANCE* inst, const VYRWCHAR* table, bool lock) {
  if (!inst || !table) return QO_INVALID_POINTER;
  // Name lookup lies outside this layer and comes in through a hook on the instance; without one
  // the call is refused before any lock is touched.
  auto hook = inst->common.hooks.registration_by_name_hook;
  if (!hook) return QO_FUNCTION_NOT_SUPPORTED;
  DB_REGINFO reg{};
  int rc = hook(inst->common.hooks.server_context, table, &reg);
  if (rc != 0) return rc;
  vyr::sm::SharedStateStore& store = vyr::common::backend().shared_state_store();
  // Kind 2 is the exclusive table lock. It is recorded under the instance's own connection id, so
  // the unlock must come through the same instance to find it.
  if (lock) return store.table_lock_add(inst, inst->vyr_id, reg.registration_id, 2);
  // The answer of the delete is dropped on purpose of the contract: unlocking returns 0 even when
  // no such lock was held.
  store.table_lock_delete(inst, inst->vyr_id, reg.registration_id);
  return 0;
}

int db_table_lock_exclusive_by_name(DB_INSTANCE* inst, const VYRWCHAR* table) { return lock_by_name(inst, table, true); }
int db_table_unlock_by_name(DB_INSTANCE* inst, const VYRWCHAR* table) { return lock_by_name(inst, table, false); }

}  // namespace vyr::pg
