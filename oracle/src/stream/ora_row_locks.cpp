/*
 * Keeps a stream's row locks as rows of a lock table that belongs to one registration, each
 * holding a row id and a user name. The working state hangs off the stream: DB_row_lock_init takes
 * the registration and turns the stream's flags into a lock or an unlock mode, and the calls that
 * add, remove or look up locks refuse to run before that. Ids go to the database in batches,
 * either at once or through a pending list that flush writes. Closing the stream writes what is
 * still pending and frees the state.
 */
#include "stream/ora_row_locks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "stream/ora_stream.h"
#include "vyr/backend/registry.h"
#include "vyr/common/lineage_list.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/common/cursor_ids.h"

namespace vyr::ora {

namespace {

// One bit of either group is enough to put the stream in that group's mode at DB_row_lock_init,
// which refuses a mix of the two.
constexpr uint32_t kLockBits = kLockFetched | kLockInserted | kLockUpdated;
constexpr uint32_t kUnlockBits = kUnlockFetched | kUnlockUpdated;

// Decimal ids for an IN list: 3 and 17 give 3,17. Digits and commas are ASCII, so widening char by
// char is enough. No ids would give an empty text and an invalid IN (), so callers pass at least
// one.
std::u16string ids_text(const int64_t* ids, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(ids[i]);
  return std::u16string(s.begin(), s.end());
}

// Called on entry so that an error left by an earlier call is not read as the result of this one;
// a stream without an instance clears only its own record.
void clear_errors(DB_STREAM* s) {
  vyr_xerr_clear(&s->common.xerr);
  if (s->common.instance) vyr_xerr_clear(&s->common.instance->common.xerr);
}

// The DBMS error of a failed statement as the stream's: -51.
int lock_failed(DB_STREAM* s, OraCursor& c, const char* what) {
  DB_INSTANCE* inst = s->common.instance;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: OCI Define Error (%d).\n", what, c.lastError().native);
  // The caller looks for the error on the stream, so the instance's record is copied there; the
  // general code is filled in only when that record has none.
  s->common.xerr = inst->common.xerr;
  if (s->common.xerr.code == 0) s->common.xerr.code = QO_DB_IO_ERROR;
  return QO_DB_IO_ERROR;
}

// The current user may act for `user`: it is the user, the admin or the table's owner.
bool may_act_for(DB_STREAM* s, const OraRowLockState& st, const std::u16string& user) {
  // The tests compare with st.user, the connected user that DB_row_lock_init stored, so they mean
  // nothing before it has run.
  DB_INSTANCE* inst = s->common.instance;
  if (db_wstr_casecmp(inst, user.c_str(), st.user.c_str()) == 0) return true;
  if (db_wstr_casecmp(inst, st.user.c_str(), inst->admin_schema.c_str()) == 0) return true;
  return db_wstr_casecmp(inst, st.user.c_str(), st.registration.owner) == 0;
}

// Another user's lock on a row the condition (on the lock table) selects: -49 with its id.
int S_db_row_lock_conflict_where(DB_STREAM* s, OraRowLockState& st, const std::u16string& condition, int64_t* row) {
  if (!st.ready) return QO_ROW_LOCKING_NOT_ENABLED;
  OraCursor c;
  // The condition stands in its own parentheses, so an OR inside it cannot get round the test on
  // USER_NAME. An empty one becomes 1 = 1 and looks at every lock of other users.
  int rc = c.prepare(s->common.instance, s,
                     u"SELECT   ROW_ID FROM     " + st.lock_table + u" WHERE    USER_NAME != :user_name AND (" +
                         (condition.empty() ? u"1 = 1" : condition) + u") ");
  if (rc == 0) rc = c.setWString(1, 0, st.user.c_str());
  if (rc == 0) rc = c.execute();
  // execute already stands on the first row: no row means no conflict, and otherwise the id is
  // read without a fetch. Further conflicting rows are not looked at.
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return lock_failed(s, c, "S_db_row_lock_conflict_where");
  int ind = 0;
  int64_t id = 0;
  c.getInt64(1, &ind, &id);
  if (id <= 0) return 0;
  if (row) *row = id;
  return QO_LOCK_CONFLICT;
}

// The row-id query of the table: the row-id column (and `extra`) of the rows the
// condition selects; with exclude_own, only rows the user does not hold yet.
std::u16string S_db_row_lock_rowid_sql(const OraRowLockState& st, const std::u16string& extra, const std::u16string& condition,
                         bool exclude_own) {
  // The column is qualified by its table because it is also used inside the subquery on the lock
  // table, as in ROW_ID = GIS.ROADS.OID; this ties each lock to the outer row.
  const std::u16string column = st.table + u"." + st.rowid_column;
  std::u16string sql = u"SELECT " + column + (extra.empty() ? u"" : u", " + extra) + u" FROM " + st.table;
  if (exclude_own) {
    sql += u" WHERE NOT EXISTS (select ROW_ID from " + st.lock_table + u" where ROW_ID = " + column +
           u" and USER_NAME = :user_name";
    sql += condition.empty() ? u") " : u" AND (" + condition + u"))";
  }
  // The condition has to stand outside the subquery too: NOT EXISTS is also true for rows the
  // condition rejects, and without this they would be selected as well.
  if (!condition.empty()) sql += (exclude_own ? u" AND (" : u" WHERE (") + condition + u")";
  return sql;
}

// The row-id query of the stream's table, plain or in the stream's lineage.
std::u16string rowid_query(const OraRowLockState& st, const std::u16string& extra, const std::u16string& condition,
                           bool exclude_own, bool order) {
  // order matters only for a versioned table; the plain query comes back in no fixed order.
  return st.versioned ? S_db_row_lock_mv_rowid_sql(st, extra, condition, exclude_own, order)
                      : S_db_row_lock_rowid_sql(st, extra, condition, exclude_own);
}

// A versioned table's rows are those of a state: the stream takes a new state (state_id
// not negative) with its lineage; without one ever taken nothing can be read (-181).
int take_state(DB_STREAM* s, OraRowLockState& st, int64_t state_id) {
  // A plain table has one set of rows whatever the state, so the id is just noted and no lineage
  // is loaded.
  if (!st.versioned) {
    if (state_id >= 0) st.state_id = state_id;
    return 0;
  }
  // A negative id means the state taken last, and the same id again saves the lookup. After
  // set_reginfo the lineage is empty, so -1 gives QO_INVALID_STATE_ID until a real state has been
  // taken.
  if (state_id < 0 || (state_id == st.state_id && !st.lineage.empty()))
    return st.lineage.empty() ? QO_INVALID_STATE_ID : 0;
  DB_STATE_INFO info{};
  int rc = DB_state_get_by_id(s->common.instance, state_id, 1, &info);
  std::vector<int64_t> ids(size_t(rc == 0 && info.lineage_count > 0 ? info.lineage_count : 0));
  if (rc == 0 && !ids.empty()) rc = vyr::common::db_lineage_decode(info.lineage_list, info.lineage_count, ids.data());
  // The list is freed before the result is tested, so a failed lookup or decode does not leak it.
  std::free(info.lineage_list);
  if (rc != 0) return rc;
  // The state itself belongs to the list, which also keeps it from being empty: decoded ids 0 and
  // 5 with state 12 give 0,5,12. Both fields change only here, so a failure above leaves the
  // earlier state in force.
  ids.push_back(state_id);
  st.lineage = ids_text(ids.data(), ids.size());
  st.state_id = state_id;
  return 0;
}

// The ids of the table the condition selects.
int S_db_row_lock_get_rowid_where(DB_STREAM* s, OraRowLockState& st, const std::u16string& condition, std::vector<int64_t>* out) {
  OraCursor c;
  int rc = c.prepare(s->common.instance, s, rowid_query(st, u"", condition, false, true));
  if (rc == 0) rc = c.execute();
  // db_fetch_ids gets the result of execute and reads to the end of the rows; the end code
  // QO_NO_MORE_ROWS is therefore the success case, also when nothing was found.
  rc = vyr::common::db_fetch_ids(c, rc, out);
  if (rc == QO_NO_MORE_ROWS) return 0;
  return lock_failed(s, c, "S_db_row_lock_get_rowid_where");
}

// The user's locks on the rows the condition selects that it does not hold yet.
int db_row_lock_add_by_query(DB_STREAM* s, OraRowLockState& st, const std::u16string& condition) {
  if (!st.ready) return QO_ROW_LOCKING_NOT_ENABLED;
  OraCursor c;
  // Finding and locking the rows is one INSERT from a SELECT whose second column is the bound user
  // name. Rows the user already holds are left out, since inserting them again would break the
  // unique key and look like another user's lock.
  int rc = c.prepare(s->common.instance, s,
                     u"INSERT INTO " + st.lock_table + u" (ROW_ID, USER_NAME) (" +
                         rowid_query(st, u":user_name", condition, true, false) + u") ");
  if (rc == 0) rc = c.setWString(1, 0, st.user.c_str());
  if (rc == 0) rc = c.execute();
  if (rc == 0) return 0;
  // The unique key: another user took one of the rows meanwhile.
  if (c.lastError().native == 1) return QO_LOCK_CONFLICT;
  return lock_failed(s, c, "db_row_lock_add_by_query");
}

// The test on USER_NAME keeps other users' locks out of reach whatever the condition says. An
// empty condition removes all locks of the given user, and finding none to remove is a success.
int remove_where(DB_STREAM* s, OraRowLockState& st, const std::u16string& user, const std::u16string& condition) {
  if (!st.ready) return QO_ROW_LOCKING_NOT_ENABLED;
  OraCursor c;
  int rc = c.prepare(s->common.instance, s,
                     u"DELETE FROM " + st.lock_table + u" WHERE USER_NAME = :user_name " +
                         (condition.empty() ? u"" : u" AND (" + condition + u") "));
  if (rc == 0) rc = c.setWString(1, 0, user.c_str());
  if (rc == 0) rc = c.execute();
  if (rc == 0 || rc == QO_NO_MORE_ROWS) return 0;
  return lock_failed(s, c, "DB_db_row_lock_remove_by_query");
}

// One batch of ids locked: none held by another user, every one a row of the table.
int lock_batch(DB_STREAM* s, OraRowLockState& st, const int64_t* ids, size_t n, int64_t* failed) {
  // The conflict test comes first because it can name the row in failed. The insert at the end
  // still catches a user who comes in between, through the unique key, but then without an id.
  const std::u16string list = ids_text(ids, n);
  if (int rc = S_db_row_lock_conflict_where(s, st, u"ROW_ID IN (" + list + u")", failed)) return rc;
  std::vector<int64_t> found;
  if (int rc = S_db_row_lock_get_rowid_where(s, st, st.rowid_column + u" IN (" + list + u")", &found)) return rc;
  if (found.size() < n) {
    // Nothing of this batch has been inserted yet; the first missing id in the caller's order is
    // the one reported.
    for (size_t i = 0; i < n; ++i)
      if (std::find(found.begin(), found.end(), ids[i]) == found.end()) {
        if (failed) *failed = ids[i];
        break;
      }
    return QO_ROW_NOEXIST;
  }
  return db_row_lock_add_by_query(s, st, st.rowid_column + u" IN (" + list + u")");
}

// One row locked by another user fails the whole batch before anything is deleted. Ids that carry
// no lock at all pass without an error.
int unlock_batch(DB_STREAM* s, OraRowLockState& st, const int64_t* ids, size_t n, int64_t* failed) {
  const std::u16string list = ids_text(ids, n);
  if (int rc = S_db_row_lock_conflict_where(s, st, u"ROW_ID IN (" + list + u")", failed)) return rc;
  return remove_where(s, st, st.user, u"ROW_ID IN (" + list + u")");
}

int flush(DB_STREAM* s, OraRowLockState& st) {
  // This test stands before the one on ready, so that closing a stream that was never set up for
  // locking succeeds.
  if (st.pending.empty()) return 0;
  if (!st.ready) return QO_ROW_LOCKING_NOT_ENABLED;
  int64_t failed = 0;
  const std::u16string list = ids_text(st.pending.data(), st.pending.size());
  if (s->identity.operation_mode == 3) {
    const int rc = S_db_row_lock_conflict_where(s, st, u"ROW_ID IN (" + list + u")", &failed);
    // On a conflict the list is dropped, so the next flush does not run into the same rows again;
    // after other errors the ids stay pending.
    if (rc == QO_LOCK_CONFLICT) st.pending.clear();
    if (rc) return rc;
  }
  // lock_mode alone decides what the pending ids mean. The insert selects from the table itself,
  // so a pending id with no row there is passed over silently, where lock_batch would return
  // QO_ROW_NOEXIST.
  const int rc = st.lock_mode ? db_row_lock_add_by_query(s, st, st.rowid_column + u" IN (" + list + u")")
                              : remove_where(s, st, st.user, u"ROW_ID IN (" + list + u")");
  if (rc == 0) st.pending.clear();
  return rc;
}

// A full list is written at once and the rest waits: with a batch of 2 and 5 ids, two flushes run
// and the fifth id stays pending when defer is set. If a flush fails, the ids after that point are
// not taken into the list.
int S_db_row_lock_buffer_ids(DB_STREAM* s, OraRowLockState& st, const int64_t* ids, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    st.pending.push_back(ids[i]);
    if (int32_t(st.pending.size()) >= st.batch)
      if (int rc = flush(s, st)) return rc;
  }
  return st.defer ? 0 : flush(s, st);
}

// Batches in order; the first failure ends the call (a later batch never hides it).
template <typename Batch>
int by_batches(DB_STREAM* s, OraRowLockState& st, int64_t count, const int64_t* ids, int64_t* failed, Batch batch) {
  // A count of 5 with a batch of 2 runs as 2, 2 and 1. The step must be at least 1 for the loop to
  // end, which DB_row_lock_init sees to. Batches done before a failure are not undone here.
  for (int64_t at = 0; at < count; at += st.batch) {
    const size_t n = size_t(std::min<int64_t>(st.batch, count - at));
    if (int rc = batch(s, st, ids + at, n, failed)) return rc;
  }
  return 0;
}

int set_reginfo(DB_STREAM* s, OraRowLockState& st, const DB_REGINFO* reg) {
  if (!reg) return QO_INVALID_POINTER;
  if (reg->registration_id <= 0) return QO_INVALID_REGISTRATION_ID;
  // The record is copied, and only after both tests, so a refused registration leaves the earlier
  // one in place.
  st.registration = *reg;
  const int32_t need = DB_REG_ROW_LOCKING | DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
  // All three flags are needed: locks are keyed by row id, so a table with locking switched on but
  // no managed row-id column counts as not enabled.
  st.enabled = (reg->object_flags & need) == need;
  // Everything derived from the former table is reset: set_up makes the next DB_row_lock_init do
  // its work again, ready blocks the lock calls until then, and the empty lineage forces a new
  // state to be taken.
  st.set_up = 0;
  st.ready = 0;
  st.lineage.clear();
  st.state_id = -1;
  st.adds_table.clear();
  st.deletes_table.clear();
  // A table without row locking is no error; the names are emptied and the call succeeds.
  if (!st.enabled) {
    st.versioned = 0;
    st.lock_table.clear();
    st.rowid_column.clear();
    return 0;
  }
  st.table = std::u16string(reg->owner) + u"." + reg->table_name;
  st.rowid_column = reg->rowid_column;
  st.lock_table = db_make_row_lock_table_name(reg->registration_id, reg->owner);
  st.versioned = (reg->object_flags & DB_REG_MULTIVERSION) ? 1 : 0;
  // Only the query over a versioned table reads these two names, so a plain table leaves them
  // empty.
  if (st.versioned) {
    st.adds_table = db_make_adds_table_name(reg->registration_id, reg->owner);
    st.deletes_table = db_make_deletes_table_name(reg->registration_id, reg->owner);
  }
  (void)s;
  return 0;
}

// The registration's lock table as a statement names it, for the table calls.
int table_call(DB_INSTANCE* inst, const DB_REGINFO* reg, const std::u16string& sql_head, const std::u16string& tail) {
  if (!inst) return QO_INVALID_POINTER;
  // The name is built only after the registration has been tested, so the id in it is positive.
  // Oracle commits around a DDL statement, so an open transaction of the session ends with this
  // call.
  vyr_xerr_clear(&inst->common.xerr);
  if (!reg) return QO_INVALID_POINTER;
  if (reg->registration_id <= 0) return QO_INVALID_REGISTRATION_ID;
  const std::u16string name = db_make_row_lock_table_name(reg->registration_id, reg->owner);
  const int32_t ora =
      db_execute_immediate(inst, (sql_head + name + tail).c_str(), 0, kExecEndsTransaction);
  if (ora == 0) return 0;
  // Oracle's own error numbers: 955 is a name already in use, 942 a table or view that does not
  // exist, 1031 insufficient privileges. They become codes the caller can tell apart; the rest are
  // logged and returned as an I/O error.
  if (ora == 955) return QO_OBJECT_EXISTS;
  if (ora == 942) return QO_TABLE_NOEXIST;
  if (ora == 1031) return QO_NO_PERMISSIONS;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_row_lock_table_create: OCI Define Error (%d).\n", ora);
  return QO_DB_IO_ERROR;
}

}  // namespace

std::u16string S_db_row_lock_mv_rowid_sql(const OraRowLockState& st, const std::u16string& extra,
                                          const std::u16string& condition, bool exclude_own, bool order) {
  const std::u16string& lineage = st.lineage;
  const std::u16string& rowid = st.rowid_column;
  // The delete entries made in the lineage. VYR_STATE_ID here is the state of the row version that
  // was deleted, DELETED_AT the state that deleted it, which is why the filter is on DELETED_AT.
  const std::u16string deleted = u"SELECT VYR_DELETES_ROW_ID, VYR_STATE_ID FROM " + st.deletes_table +
                                 u" WHERE DELETED_AT IN (" + lineage + u")";
  const std::u16string select = u"b." + rowid + (extra.empty() ? u"" : u", " + extra);
  // An outer join with a test for null keeps the rows without a delete entry. With lineage 0,5,12,
  // base row 7 drops out once an entry for it has DELETED_AT 5.
  std::u16string base = u"SELECT " + select + u" FROM " + st.table + u" b, (" + deleted + u") d WHERE b." + rowid +
                        u" = d.VYR_DELETES_ROW_ID(+) AND d.VYR_STATE_ID IS NULL ";
  // The adds rows are matched on row id and state together. On the row id alone, deleting an older
  // version of row 7 would also hide its newer version.
  std::u16string adds = u"SELECT " + select + u" FROM " + st.adds_table + u" b, (" + deleted + u") d WHERE b." +
                        rowid + u" = d.VYR_DELETES_ROW_ID(+) AND b.VYR_STATE_ID = d.VYR_STATE_ID(+) AND b.VYR_STATE_ID IN (" +
                        lineage + u") AND d.VYR_STATE_ID IS NULL ";
  if (exclude_own) {
    // Both halves of the union need the filters, since each selects its rows on its own; this is
    // why the text is built once and appended twice.
    const std::u16string own = u"NOT EXISTS (SELECT ROW_ID FROM " + st.lock_table + u" WHERE ROW_ID = b." + rowid +
                               u" AND USER_NAME = :user_name" +
                               (condition.empty() ? u")" : u" AND (" + condition + u"))");
    base += u" AND (" + own + u")";
    adds += u" AND (" + own + u")";
  }
  if (!condition.empty()) {
    base += u" AND (" + condition + u")";
    adds += u" AND (" + condition + u")";
  }
  std::u16string sql = base + u" UNION ALL " + adds;
  // The sort covers the whole union, where the alias b is not known, so the column stands without
  // it.
  if (order) sql += u" ORDER BY " + rowid + u" ASC";
  return sql;
}

// Registration 42 of owner GIS gives GIS.L42; a null or empty owner gives just L42, which resolves
// in the current schema.
std::u16string db_make_row_lock_table_name(int32_t registration_id, const VYRWCHAR* owner) {
  const std::string n = std::to_string(registration_id);
  const std::u16string bare = u"L" + std::u16string(n.begin(), n.end());
  return owner && *owner ? std::u16string(owner) + u"." + bare : bare;
}

// Made on first use, so flags or an edit condition can be set before any registration. The stream
// owns it until db_row_locks_close; null means that memory ran out.
OraRowLockState* db_row_locks(DB_STREAM* stream) {
  if (!stream->row_locks) stream->row_locks = new (std::nothrow) OraRowLockState();
  return stream->row_locks;
}

// Keeps the condition DB_row_lock_conflict_by_query later checks. It is stored only once
// db_sql_edit_where has accepted it, so a refused text leaves the former condition in force.
int db_row_lock_set_edit_where(DB_STREAM* stream, const VYRWCHAR* where) {
  if (!stream) return QO_INVALID_POINTER;
  OraRowLockState* st = db_row_locks(stream);
  if (!st) return QO_OUT_OF_MEMORY;
  std::u16string condition;
  if (int rc = vyr::common::db_sql_edit_where(where, &condition)) return rc;
  st->edit_where = condition;
  return 0;
}

void db_row_locks_close(DB_STREAM* stream) {
  if (!stream || !stream->row_locks) return;
  // Deferred ids exist only in memory, so they are written before the state goes. A failure can
  // only be logged: the state is freed either way and the ids are lost with it.
  if (int rc = flush(stream, *stream->row_locks))
    if (stream->common.instance)
      MUB_print_vyrerr(stream->common.instance->common.log, VYR_LOG_ERROR, "DB_stream_close: VYR Error (%d).\n", rc);
  delete stream->row_locks;
  stream->row_locks = nullptr;
}

// Requested bits are added to the current ones, and a lock bit replaces its unlock counterpart or
// the reverse: kLockFetched followed by a request for kUnlockFetched leaves only the latter. A
// request of 0 changes nothing, so it cannot be used to clear flags. On refusal merged keeps the
// current value.
int db_row_lock_merge_flags(uint32_t current, uint32_t requested, uint32_t* merged, int32_t* report) {
  *merged = current;
  if (requested == 0 || requested == current) return 0;
  *report = 0;
  // Only the nine low bits are flags, so a negative number from the caller is refused here because
  // of its high bits.
  if ((requested & ~0x1FFu) || !(requested & 0x1FFu)) return QO_INVALID_PARAM_VALUE;
  if (((requested & kLockFetched) && (requested & kUnlockFetched)) ||
      ((requested & kLockUpdated) && (requested & kUnlockUpdated)))
    return QO_ROW_LOCKING_FLAGS_CONFLICT;
  uint32_t f = current;
  if (requested & kLockFetched) f &= ~kUnlockFetched;
  if (requested & kUnlockFetched) f &= ~kLockFetched;
  if (requested & kLockUpdated) f &= ~kUnlockUpdated;
  if (requested & kUnlockUpdated) f &= ~kLockUpdated;
  f |= requested;
  // The filters are tested on the merged set, so one set by an earlier call can make a later
  // request conflict.
  const bool fetch_lock = f & (kLockFetched | kUnlockFetched);
  if (fetch_lock && (f & kFilterOthers)) return QO_ROW_LOCKING_FLAGS_CONFLICT;
  if ((f & kLockFetched) && (f & kFilterOwn) && !(f & (kFilterOthers | kFilterUnlocked)))
    return QO_ROW_LOCKING_FLAGS_CONFLICT;
  if ((f & kUnlockFetched) && (f & kFilterUnlocked) && !(f & (kFilterOwn | kFilterOthers)))
    return QO_ROW_LOCKING_FLAGS_CONFLICT;
  // Reporting applies to fetched rows, so it needs a fetch bit in the merged set, from this
  // request or an earlier one.
  if (f & kReportFlag) {
    if (!fetch_lock) return QO_INVALID_PARAM_VALUE;
    *report = 1;
  }
  *merged = f;
  return 0;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

// Returns 1 or 0, not an error code; the reason goes to code. The tests run in order, so a table
// that lacks several flags reports the first one missing.
int DB_row_lock_is_enable(const DB_REGINFO* reg, int32_t* code) {
  int32_t c = 0;
  if (!reg) c = QO_INVALID_POINTER;
  else if (reg->registration_id <= 0) c = QO_INVALID_REGISTRATION_ID;
  else if (!(reg->object_flags & DB_REG_ROW_LOCKING)) c = QO_ROW_LOCKING_NOT_ENABLED;
  else if (!(reg->object_flags & DB_REG_ROWID_COLUMN)) c = QO_LOG_NO_ROWID_COLUMN;
  else if (!(reg->object_flags & DB_REG_ROWID_MANAGED)) c = QO_NO_VYR_ROWID_COLUMN;
  if (code) *code = c;
  return c == 0 ? 1 : 0;
}

int DB_stream_set_rowlocking(DB_STREAM* s, int32_t flags, int32_t* report) {
  if (!s) return QO_INVALID_POINTER;
  clear_errors(s);
  OraRowLockState* st = db_row_locks(s);
  if (!st) return QO_OUT_OF_MEMORY;
  int32_t r = 0;
  uint32_t merged = st->flags;
  const uint32_t requested = uint32_t(flags);
  if (requested == 0 || requested == st->flags) return 0;
  if (int rc = db_row_lock_merge_flags(st->flags, requested, &merged, &r)) {
    if (report) *report = 0;
    return rc;
  }
  if (report) *report = r;
  st->flags = merged;
  // The new flags take effect at the next DB_row_lock_init, which would otherwise return at once;
  // until then the modes of the last setup stay.
  st->set_up = 0;
  return 0;
}

// A stream that has no lock state yet reports 0, and asking does not create one.
int DB_stream_get_rowlocking(DB_STREAM* s, int32_t* flags) {
  const int32_t f = s && s->row_locks ? int32_t(s->row_locks->flags) : 0;
  if (flags) *flags = f;
  return f;
}

int DB_row_lock_set_reginfo(DB_STREAM* s, const DB_REGINFO* reg) {
  if (!s) return QO_INVALID_POINTER;
  clear_errors(s);
  OraRowLockState* st = db_row_locks(s);
  if (!st) return QO_OUT_OF_MEMORY;
  return set_reginfo(s, *st, reg);
}

int DB_row_lock_init(DB_STREAM* s, const DB_REGINFO* reg, int32_t buffered, int32_t operation_mode, int32_t batch,
                     int32_t flags) {
  if (!s) return QO_INVALID_POINTER;
  clear_errors(s);
  OraRowLockState* st = db_row_locks(s);
  if (!st) return QO_OUT_OF_MEMORY;
  // Once set up, later calls ignore their arguments until a new registration or changed flags
  // reset set_up.
  if (st->set_up) return 0;
  if (reg && reg->registration_id != st->registration.registration_id) {
    if (int rc = set_reginfo(s, *st, reg)) {
      st->set_up = 1;
      return rc;
    }
  }
  // Locking not being enabled for the table is no failure: the call returns 0, while ready stays 0
  // and the lock calls answer QO_ROW_LOCKING_NOT_ENABLED.
  if (!st->enabled) {
    st->set_up = 1;
    return st->registration.registration_id > 0 ? 0 : QO_INVALID_REGISTRATION_ID;
  }
  st->buffered = buffered;
  if (operation_mode >= 0) s->identity.operation_mode = operation_mode;
  if (flags != 0)
    if (int rc = DB_stream_set_rowlocking(s, flags, nullptr)) return rc;
  st->user = db_connected_user(s->common.instance);
  st->ready = 1;
  // Ids still pending from an earlier setup are dropped, since the new mode might turn a lock into
  // an unlock. To keep them, DB_row_lock_flush must run before this point.
  st->pending.clear();
  // Zero or a negative size takes the default and a large one is cut to the maximum, so the loops
  // that step by batch move forward.
  st->batch = batch <= 0 ? kRowLockBatch : std::min(batch, kRowLockMaxBatch);
  int rc = 0;
  st->lock_mode = st->unlock_mode = st->defer = 0;
  if (st->flags & (kLockBits | kUnlockBits)) {
    st->lock_mode = (st->flags & kLockBits) != 0;
    st->unlock_mode = (st->flags & kUnlockBits) != 0;
    st->defer = buffered ? 1 : 0;
    // Locking fetched rows while unlocking updated ones passes the merge of flags but is refused
    // here: there is one pending list, and flush writes it in one direction.
    if (st->lock_mode && st->unlock_mode) rc = QO_ROW_LOCKING_FLAGS_CONFLICT;
  }
  // Set last because DB_stream_set_rowlocking above clears it again.
  st->set_up = 1;
  return rc;
}

int DB_row_lock_add(DB_STREAM* s, int64_t count, const int64_t* ids, int64_t state_id, int64_t* failed_id) {
  if (!s) return QO_INVALID_POINTER;
  OraRowLockState* st = s->row_locks;
  if (!st || !st->ready) return QO_ROW_LOCKING_NOT_ENABLED;
  if (!st->lock_mode) return QO_NOT_SET_UP;
  clear_errors(s);
  if (failed_id) *failed_id = 0;
  if (count < 0 || (count > 0 && !ids)) return QO_INVALID_PARAM_VALUE;
  if (int rc = take_state(s, *st, state_id)) return rc;
  // In buffered mode a conflict shows only when a flush runs, and failed_id stays 0.
  if (st->buffered) return S_db_row_lock_buffer_ids(s, *st, ids, count);
  return by_batches(s, *st, count, ids, failed_id, lock_batch);
}

int DB_row_lock_remove_by_ids(DB_STREAM* s, int64_t count, const int64_t* ids, int64_t state_id) {
  if (!s) return QO_INVALID_POINTER;
  clear_errors(s);
  OraRowLockState* st = s->row_locks;
  if (!st || !st->ready) return QO_ROW_LOCKING_NOT_ENABLED;
  if (!st->unlock_mode) return QO_NOT_SET_UP;
  if (count < 0 || (count > 0 && !ids)) return QO_INVALID_PARAM_VALUE;
  // The delete itself does not read the table, yet a versioned table must still have a state: -1
  // with none taken before ends here.
  if (int rc = take_state(s, *st, state_id)) return rc;
  if (st->buffered) return S_db_row_lock_buffer_ids(s, *st, ids, count);
  int64_t failed = 0;
  return by_batches(s, *st, count, ids, &failed, unlock_batch);
}

int DB_row_lock_flush(DB_STREAM* s) {
  if (!s || !s->row_locks) return 0;
  return flush(s, *s->row_locks);
}

int DB_row_lock_remove_by_query(DB_STREAM* s, const VYRWCHAR* user, int64_t) {
  if (!s) return QO_INVALID_POINTER;
  clear_errors(s);
  OraRowLockState* st = s->row_locks;
  if (!st || !st->ready) return QO_ROW_LOCKING_NOT_ENABLED;
  // A null or empty name stands for the stream's own user, which the permission test accepts at
  // once.
  const std::u16string who = user && *user ? std::u16string(user) : st->user;
  // Another user's locks go only at the admin's or the table owner's request.
  if (!may_act_for(s, *st, who)) return QO_NO_PERMISSIONS;
  return remove_where(s, *st, who, u"");
}

int DB_row_lock_conflict_by_ids(DB_STREAM* s, int32_t count, const int64_t* ids, int32_t* conflicts) {
  if (conflicts) *conflicts = 0;
  if (!s) return QO_INVALID_POINTER;
  clear_errors(s);
  OraRowLockState* st = s->row_locks;
  if (!st || !st->ready) return QO_ROW_LOCKING_NOT_ENABLED;
  if (count < 0 || (count > 0 && !ids)) return QO_INVALID_PARAM_VALUE;
  // The first batch with a conflict ends the search. The flag is set along with QO_LOCK_CONFLICT,
  // so another error leaves it at 0, which then does not mean that the rows are free.
  for (int32_t at = 0; at < count; at += st->batch) {
    const size_t n = size_t(std::min(st->batch, count - at));
    int64_t row = 0;
    const int rc = S_db_row_lock_conflict_where(s, *st, u"ROW_ID IN (" + ids_text(ids + at, n) + u")", &row);
    if (rc == QO_LOCK_CONFLICT && conflicts) *conflicts = 1;
    if (rc) return rc;
  }
  return 0;
}

// Other users' locks on the rows the stream's prepared edit changes: the rows its
// condition selects (every row without one), -49 with conflicts set on the first.
int DB_row_lock_conflict_by_query(DB_STREAM* s, int32_t* conflicts) {
  if (conflicts) *conflicts = 0;
  if (!s) return QO_INVALID_POINTER;
  clear_errors(s);
  OraRowLockState* st = s->row_locks;
  if (!st || !st->ready) return QO_ROW_LOCKING_NOT_ENABLED;
  // A versioned table's rows are those of the state the stream took last.
  if (int rc = take_state(s, *st, -1)) return rc;
  int64_t row = 0;
  // The query becomes the subquery of an IN, so it selects the row id alone and asks for no order,
  // as Oracle does not accept ORDER BY there.
  const int rc = S_db_row_lock_conflict_where(
      s, *st, u"ROW_ID IN (" + rowid_query(*st, u"", st->edit_where, false, false) + u")", &row);
  if (rc == QO_LOCK_CONFLICT && conflicts) *conflicts = 1;
  return rc;
}

int DB_row_lock_get_where(DB_STREAM* s, const VYRWCHAR* where, int32_t* count, int64_t** ids, VYRWCHAR*** users) {
  // The outputs are reset before anything can fail, so the caller can free both arrays after any
  // result.
  if (count) *count = 0;
  if (ids) *ids = nullptr;
  if (users) *users = nullptr;
  if (!s || !count) return QO_INVALID_POINTER;
  clear_errors(s);
  OraRowLockState* st = s->row_locks;
  if (!st || !st->ready) return QO_ROW_LOCKING_NOT_ENABLED;
  std::u16string condition;
  // The caller's condition is one piece that cannot leave its parentheses.
  if (int rc = vyr::common::db_sql_edit_where(where, &condition)) return rc;
  OraCursor c;
  int rc = c.prepare(s->common.instance, s,
                     std::u16string(u"SELECT   ") + (users ? u"ROW_ID, USER_NAME" : u"ROW_ID") + u" FROM     " +
                         st->lock_table + u" WHERE   (" + (condition.empty() ? u"1 = 1" : condition) +
                         u") ORDER BY ROW_ID ASC");
  if (rc == 0) rc = c.execute();
  std::vector<int64_t> found;
  std::vector<std::u16string> names;
  // execute brings the first row, so the body reads before it fetches; QO_NO_MORE_ROWS is the one
  // normal end.
  for (; rc == 0; rc = c.fetch()) {
    int ind = 0;
    int64_t id = 0;
    c.getInt64(1, &ind, &id);
    found.push_back(id);
    if (users) {
      // 32 characters, the width of USER_NAME in the lock table, and the terminator.
      VYRWCHAR name[33] = {};
      c.getWString(2, &ind, name, 33);
      names.emplace_back(name);
    }
  }
  if (rc != QO_NO_MORE_ROWS) return lock_failed(s, c, "DB_row_lock_get_where");
  *count = int32_t(found.size());
  // No locks is a success with a count of 0 and null arrays.
  if (found.empty()) return 0;
  if (ids) {
    *ids = static_cast<int64_t*>(std::malloc(found.size() * sizeof(int64_t)));
    if (!*ids) return QO_OUT_OF_MEMORY;
    std::memcpy(*ids, found.data(), found.size() * sizeof(int64_t));
  }
  if (users) {
    // The pointers, then a 33-character slot for each name, in one block.
    const size_t slot = 33;
    // Three names with 8-byte pointers and 2-byte characters take 3 * (8 + 66) = 222 bytes, the
    // text starting at byte 24. The caller releases pointers and names with a single free, apart
    // from the one for ids.
    char* block = static_cast<char*>(std::malloc(names.size() * (sizeof(VYRWCHAR*) + slot * sizeof(VYRWCHAR))));
    if (!block) {
      // The ids are taken back, so a failed call leaves the caller no half result to release.
      if (ids) {
        std::free(*ids);
        *ids = nullptr;
      }
      return QO_OUT_OF_MEMORY;
    }
    auto** ptrs = reinterpret_cast<VYRWCHAR**>(block);
    auto* text = reinterpret_cast<VYRWCHAR*>(block + names.size() * sizeof(VYRWCHAR*));
    for (size_t i = 0; i < names.size(); ++i) {
      ptrs[i] = text + i * slot;
      vyr::core::wcopy(ptrs[i], slot, names[i].c_str());
    }
    *users = ptrs;
  }
  return 0;
}

int DB_row_lock_get_by_user(DB_STREAM* s, const VYRWCHAR* user, int32_t* count, int64_t** ids, VYRWCHAR*** users) {
  if (count) *count = 0;
  if (ids) *ids = nullptr;
  if (users) *users = nullptr;
  if (!s || !user || !count) return QO_INVALID_POINTER;
  if (!*user) return QO_INVALID_PARAM_VALUE;
  clear_errors(s);
  OraRowLockState* st = s->row_locks;
  if (!st || !st->ready) return QO_ROW_LOCKING_NOT_ENABLED;
  // The name is cut to the 32 characters the column holds and upper-cased before both the
  // permission test and the bind, because the SQL comparison looks at exact characters.
  VYRWCHAR name[33] = {};
  vyr::core::wcopy(name, 33, user);
  db_wstr_toupper(s->common.instance, name, 32);
  if (!may_act_for(s, *st, name)) return QO_NO_PERMISSIONS;
  OraCursor c;
  int rc = c.prepare(s->common.instance, s,
                     u"SELECT   ROW_ID FROM     " + st->lock_table +
                         u" WHERE   (USER_NAME = :user_name) ORDER BY ROW_ID ASC");
  if (rc == 0) rc = c.setWString(1, 0, name);
  if (rc == 0) rc = c.execute();
  std::vector<int64_t> found;
  rc = vyr::common::db_fetch_ids(c, rc, &found);
  if (rc != QO_NO_MORE_ROWS) return lock_failed(s, c, "DB_row_lock_get_where");
  *count = int32_t(found.size());
  if (found.empty()) return 0;
  if (ids) {
    *ids = static_cast<int64_t*>(std::malloc(found.size() * sizeof(int64_t)));
    if (!*ids) return QO_OUT_OF_MEMORY;
    std::memcpy(*ids, found.data(), found.size() * sizeof(int64_t));
  }
  if (users) {
    // Every pointer points to the one copy of the name behind them.
    const size_t len = std::char_traits<VYRWCHAR>::length(name) + 1;
    // Three locks of the user ADMIN take 3 * 8 bytes for pointers and 6 * 2 for the name, 36 in
    // all. Since the entries share one text, changing it through one pointer changes it for the
    // others.
    char* block = static_cast<char*>(std::malloc(found.size() * sizeof(VYRWCHAR*) + len * sizeof(VYRWCHAR)));
    if (!block) {
      if (ids) {
        std::free(*ids);
        *ids = nullptr;
      }
      return QO_OUT_OF_MEMORY;
    }
    auto** ptrs = reinterpret_cast<VYRWCHAR**>(block);
    auto* text = reinterpret_cast<VYRWCHAR*>(block + found.size() * sizeof(VYRWCHAR*));
    std::memcpy(text, name, len * sizeof(VYRWCHAR));
    for (size_t i = 0; i < found.size(); ++i) ptrs[i] = text;
    *users = ptrs;
  }
  return 0;
}

int DB_row_lock_table_create(DB_INSTANCE* inst, const DB_REGINFO* reg, void*, void*) {
  // A null registration only gives an empty number here; table_call refuses it before the
  // statement is run.
  const std::string n = reg ? std::to_string(reg->registration_id) : std::string();
  // The key is on ROW_ID alone, without the user, so a row can carry one lock whoever holds it.
  // db_row_lock_add_by_query relies on this to learn of a user who was faster.
  return table_call(inst, reg, u"CREATE TABLE ",
                    u" ( ROW_ID     INTEGER NOT NULL, USER_NAME  NVARCHAR2(32) NOT NULL, CONSTRAINT L" +
                        std::u16string(n.begin(), n.end()) + u"_UK1 UNIQUE (ROW_ID))");
}

int DB_row_lock_table_drop(DB_INSTANCE* inst, const DB_REGINFO* reg) { return table_call(inst, reg, u"DROP TABLE ", u""); }

// Removes the locks of all users at once and, unlike the DELETE in remove_where, cannot be rolled
// back.
int DB_row_lock_table_truncate(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  return table_call(inst, reg, u"TRUNCATE TABLE ", u"");
}

}  // extern "C"
