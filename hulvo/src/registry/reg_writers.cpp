// Catalogue writers of registrations: names folded to the DBMS's identifier case on a
// copy, the back-end's definition export, then the shared state told what changed.
#include <cstring>
#include <initializer_list>

#include <vyr/common/codepage.h>
#include <vyr/core/errlog.h>
#include <vyr/errors.h>
#include <vyr/sm_locks.h>
#include <vyr/sm_registration.h>

#include "registry/svr_registry.h"

// Rewrites the field in place to the case the DBMS keeps, and returns 0 or the converter's error.
// The kind picks which fact decides the case. Under upper case an owner ann becomes ANN while an
// owner that opens with a double quote stays as written. A table or column name has no such
// exemption and is folded even when quoted.
int32_t registration_name_fold(const DB_SERVER_FACTS& facts, RegFoldKind kind, bool owner, VYRWCHAR* field,
                               int32_t cap, const char* locale) {
  int32_t needed = 0;
  bool quoted = field[0] == u'"';
  // A kind that no case below handles ends as a kept name, so the field is left untouched.
  int32_t name_case = DB_NAME_CASE_KEPT;
  switch (kind) {
    case REG_FOLD_REGISTRATION:
      name_case = facts.registration_name_case;
      break;
    case REG_FOLD_RASTER:
      name_case = facts.raster_name_case;
      break;
    case REG_FOLD_OWNER_ONLY:
      // In this kind the fold can go to upper case only; a field that is not an owner passes
      // through unchanged.
      if (!owner || !facts.owner_names_fold || quoted) return 0;
      return MUB_wstrToUpper(field, cap, locale, &needed);
  }
  // Owners are never lowered, quoted or not; only the other names follow a lower-case DBMS.
  if (name_case == DB_NAME_CASE_LOWER) return owner ? 0 : MUB_wstrToLower(field, cap, locale, &needed);
  if (name_case == DB_NAME_CASE_UPPER) return owner && quoted ? 0 : MUB_wstrToUpper(field, cap, locale, &needed);
  return 0;
}

// Folds each field of a catalogue record as the DBMS keeps such names; nothing on a
// case-sensitive database.
struct FoldField {
  // Points into the caller's record, so the fold writes straight into it.
  VYRWCHAR* field;
  // Capacity in VYRWCHAR units, not bytes; it must be the length of the very array that field
  // points to.
  int32_t cap;
  bool owner;
};
// Stops at the first field that fails, leaving the earlier ones already folded. The writers
// therefore run it on their own copy and drop that copy on error.
int32_t fold_fields(SVR_HANDLE* h, RegFoldKind kind, std::initializer_list<FoldField> fields) {
  if (DB_dbms_is_case_sensitive(h->instance)) return 0;
  // Fetched once, so every field of a record is folded by the same facts.
  const DB_SERVER_FACTS facts = server_facts();
  for (const FoldField& f : fields)
    if (int32_t rc = registration_name_fold(facts, kind, f.owner, f.field, f.cap, h->locale)) return rc;
  return 0;
}

// Folds in place. Just the owner entry is flagged as an owner; a new name column of the record
// that the DBMS folds has to be added to this list with its own length constant.
int32_t registry_def_fold(SVR_HANDLE* h, DB_REGINFO* r) {
  return fold_fields(h, REG_FOLD_REGISTRATION,
                     {{r->database_name, DB_REGINFO_NAME_LEN, false},
                      {r->owner, DB_REGINFO_NAME_LEN, true},
                      {r->table_name, DB_REGINFO_TABLE_LEN, false},
                      {r->rowid_column, DB_REGINFO_NAME_LEN, false},
                      {r->imv_view_name, DB_REGINFO_TABLE_LEN, false}});
}

namespace {

// Steps after the export (the caller ran the touch on success): a lost connection is
// answered at once; in direct-connect mode the instance lock serialises the writers of
// the client's threads, and a lock that cannot be had fails the write.
int32_t writer_end(SVR_HANDLE* h, int32_t rc, bool copy_on_success) {
  if (rc == QO_OPERATION_NOT_AVAILABLE) return rc;
  if (h->direct_connect) {
    int32_t lock = DB_instance_lock(h->instance);
    // A failed lock replaces only a success; an error the writer already had is kept.
    if (lock != 0 && rc == 0) rc = QO_LOCK_CONFLICT;
  }
  // Failures always take this step. On success it runs only for callers that pass true, which here
  // are the registration insert and the raster column insert.
  if (rc != 0 || copy_on_success) last_xerr_from_instance(h);
  return rc;
}

}  // namespace

// The caller's record is never changed: folding, verification, the insert and the shared entry all
// work on the copy r. Each step runs only if the one before it returned 0.
int32_t registry_def_insert(SVR_HANDLE* h, const DB_REGINFO* request) {
  DB_REGINFO r = *request;
  int32_t rc = registry_def_fold(h, &r);
  if (rc != 0) return rc;
  // Must follow the fold, so that the table is looked up under the same spelling that is then
  // stored.
  rc = DB_registration_verify_table(h->instance, &r);
  if (rc != 0) return rc;
  rc = DB_sp_registry_def_insert(h->instance, &r);
  // Leaves before the shared state is written and before the closing step.
  if (rc == QO_DB_CONNECTION_GONE) return rc;
  // The shared entry gets the folded record, the same one the back-end was given; a failure here
  // becomes the writer's result.
  if (rc == 0) rc = SM_shared_registration_set(h->sm_handle, r.registration_id, &r);
  return writer_end(h, rc, true);
}

// Same path as the insert, but without the table verification. The whole record is written to the
// shared entry, so the request must be complete and not just hold the changed fields.
int32_t registry_def_update(SVR_HANDLE* h, const DB_REGINFO* request) {
  DB_REGINFO r = *request;
  int32_t rc = registry_def_fold(h, &r);
  if (rc != 0) return rc;
  rc = DB_sp_registry_def_update(h->instance, &r);
  if (rc == QO_DB_CONNECTION_GONE) return rc;
  if (rc == 0) rc = SM_shared_registration_set(h->sm_handle, r.registration_id, &r);
  return writer_end(h, rc, false);
}

// Works from the id alone, so there is nothing to copy or fold.
int32_t registry_def_delete(SVR_HANDLE* h, int32_t id) {
  return writer_end(h, DB_sp_registry_def_delete(h->instance, id), false);
}

// The id and the error share one return value. An id of 2147483647 still passes, while 2147483648
// gives QO_INVALID_PARAM_VALUE instead of being cut to 32 bits by the cast.
int32_t registration_id_new(SVR_HANDLE* h) {
  int64_t id = SM_shared_info(h->sm_handle, 23);
  if (id > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  return static_cast<int32_t>(id);
}

int32_t registration_id_return(SVR_HANDLE* h, int32_t id) {
  return SM_return_registration_id(h->sm_handle, id);
}

int32_t registry_def_change_table_name(SVR_HANDLE* h, int32_t id, const VYRWCHAR* new_table) {
  // The new name arrives const and folding works in place, so it needs a buffer of its own.
  VYRWCHAR name[DB_REGINFO_TABLE_LEN] = {};
  svr_wcopy(name, new_table, DB_REGINFO_TABLE_LEN);
  if (!DB_dbms_is_case_sensitive(h->instance))
    if (int32_t rc = registration_name_fold(server_facts(), REG_FOLD_REGISTRATION, false, name,
                                            DB_REGINFO_TABLE_LEN, h->locale))
      return rc;
  // The back-end and the shared entry below receive the same folded text, which keeps the two
  // spellings equal.
  int32_t rc = DB_sp_registry_def_change_table_name(h->instance, id, name);
  if (rc == QO_DB_CONNECTION_GONE) return rc;
  if (rc == 0) {
    DB_REGINFO r;
    // Only the name is known here, so the current shared record is read, its table name replaced
    // and the whole written back; the other fields survive that way.
    if ((rc = SM_shared_registration_get(h->sm_handle, id, &r)) != 0) return rc;
    svr_wcopy(r.table_name, name, DB_REGINFO_TABLE_LEN);
    rc = SM_shared_registration_set(h->sm_handle, id, &r);
  }
  return writer_end(h, rc, false);
}

// ---- layers ----

int32_t layer_def_fold(SVR_HANDLE* h, QO_LAYER* l) {
  // Layers follow the registration name case, not the raster one, so a table is spelled alike in
  // both catalogues.
  return fold_fields(h, REG_FOLD_REGISTRATION,
                     {{l->database_name, QO_LAYER_NAME_LEN, false},
                      {l->owner, QO_LAYER_NAME_LEN, true},
                      {l->table_name, QO_LAYER_TABLE_LEN, false},
                      {l->spatial_column, QO_LAYER_NAME_LEN, false}});
}

int32_t layer_def_insert(SVR_HANDLE* h, const QO_LAYER* layer) {
  QO_LAYER l = *layer;
  int32_t rc = layer_def_fold(h, &l);
  if (rc != 0) return rc;
  rc = DB_sp_layers_def_insert(h->instance, &l);
  // Narrows the general missing-table answer to the layers table; the other layer writers pass the
  // code on as it is.
  if (rc == QO_TABLE_NOEXIST) rc = QO_LAYERS_TABLE_MISSING;
  if (rc == QO_DB_CONNECTION_GONE) return rc;
  if (rc == 0) {
    SM_layer_touch(h->sm_handle, l.layer_id);
    // The old fids go before the new start is set. The start is one below the first id: a minimum
    // of 500 gives 499, and a minimum of 0 or less gives 0.
    SM_layer_clear_fids(h->sm_handle, l.layer_id);
    // The back-end's layer read makes a null or 0 minimum id 1.
    SM_layer_set_fid_start(h->sm_handle, l.layer_id, (l.minimum_id > 0 ? l.minimum_id : 1) - 1);
  }
  return writer_end(h, rc, false);
}

// Only touches the layer: unlike the insert, it leaves the shared fids and their start as they
// were.
int32_t layer_def_update(SVR_HANDLE* h, const QO_LAYER* layer) {
  QO_LAYER l = *layer;
  int32_t rc = layer_def_fold(h, &l);
  if (rc != 0) return rc;
  rc = DB_sp_layers_def_update(h->instance, &l);
  if (rc == QO_DB_CONNECTION_GONE) return rc;
  if (rc == 0) SM_layer_touch(h->sm_handle, l.layer_id);
  return writer_end(h, rc, false);
}

int32_t layer_def_delete(SVR_HANDLE* h, int32_t layer_id) {
  int32_t rc = DB_sp_layers_def_delete(h->instance, layer_id);
  if (rc == QO_DB_CONNECTION_GONE) return rc;
  if (rc == 0) {
    SM_layer_touch(h->sm_handle, layer_id);
    // Clears what was kept under this id, so that it does not outlive the layer.
    SM_layer_clear_fids(h->sm_handle, layer_id);
  }
  return writer_end(h, rc, false);
}

// Folds like the registration rename, but a touch is enough here; no shared record is read and
// rewritten.
int32_t layer_def_change_table_name(SVR_HANDLE* h, int32_t layer_id, const VYRWCHAR* new_table) {
  VYRWCHAR name[QO_LAYER_TABLE_LEN] = {};
  svr_wcopy(name, new_table, QO_LAYER_TABLE_LEN);
  if (!DB_dbms_is_case_sensitive(h->instance))
    if (int32_t rc = registration_name_fold(server_facts(), REG_FOLD_REGISTRATION, false, name,
                                            QO_LAYER_TABLE_LEN, h->locale))
      return rc;
  int32_t rc = DB_sp_layers_def_change_table_name(h->instance, layer_id, name);
  if (rc == QO_DB_CONNECTION_GONE) return rc;
  if (rc == 0) SM_layer_touch(h->sm_handle, layer_id);
  return writer_end(h, rc, false);
}

// ---- states ----

namespace {

// Folds a single owner field for states and versions: upper case where the facts say owner names
// fold, with a quoted owner kept.
int32_t owner_fold(SVR_HANDLE* h, VYRWCHAR* owner, int32_t cap) {
  if (DB_dbms_is_case_sensitive(h->instance)) return 0;
  return registration_name_fold(server_facts(), REG_FOLD_OWNER_ONLY, true, owner, cap, h->locale);
}

// A state id taken before the insert where the back-end's procedure hands none out.
int32_t state_id_pretake(SVR_HANDLE* h, int64_t* id) {
  *id = 0;
  // An id left at 0 means none was taken; the callers test for that before they put it into the
  // record.
  if (!server_facts().state_id_before_insert) return 0;
  *id = SM_shared_info64(h->sm_handle, 15);
  // Ids start at 1, so anything lower means that none could be had and the insert must not go on.
  return *id < 1 ? QO_FAILURE : 0;
}

int32_t lineage_stamp(SVR_HANDLE* h, int64_t lineage, int64_t when) {
  return SM_lineage_set_last_modified(h->sm_handle, lineage, when);
}

// Both state deletions: the lineages stamped with the DBMS's time.
int32_t lineages_stamp_now(SVR_HANDLE* h, int64_t a, int64_t b) {
  int64_t now = 0;
  // The time is read once, so both lineages get the same stamp; if the read fails, neither is
  // stamped.
  int32_t rc = DB_dbms_current_time(h->instance, &now);
  if (rc == 0) rc = lineage_stamp(h, a, now);
  if (rc == 0 && b != -1 && b != a) rc = lineage_stamp(h, b, now);
  return rc;
}

// Carries the question into the lock scan and the answer out: the first two fields are what to
// match, and held must start as false.
struct ExclusiveStateLock {
  int64_t state_id;
  int32_t connection_id;
  bool held;
};
// Matches on state, kind 3 and connection together, so another connection's lock does not count.
// Once set, held is never reset by later locks.
int32_t exclusive_state_lock_seen(const SM_STATE_LOCK* lock, void* user) {
  auto* s = static_cast<ExclusiveStateLock*>(user);
  if (lock->state_id == s->state_id && lock->kind == 3 && lock->connection_id == s->connection_id) s->held = true;
  return 1;  // every lock is looked at
}

}  // namespace

int32_t state_def_insert(SVR_HANDLE* h, const DB_STATE_INFO* state, int64_t* state_id, int64_t* lineage,
                         int64_t* when) {
  DB_STATE_INFO s = *state;
  int32_t rc = owner_fold(h, s.owner, DB_STATE_OWNER_LEN);
  int64_t pretaken = 0;
  // Runs only after the owner was folded, so a failed fold uses up no id.
  if (rc == 0) rc = state_id_pretake(h, &pretaken);
  if (rc != 0) return rc;
  // Puts the pretaken id in the record before the insert, because in this mode the back-end does
  // not choose one.
  if (pretaken) s.state_id = pretaken;
  rc = DB_sp_states_def_insert(h->instance, &s, state_id, lineage, when);
  if (rc == 0) {
    // Where the back-end reports no id, the caller still learns it: with 57 taken beforehand and 0
    // returned, the answer is 57.
    if (*state_id == 0) *state_id = pretaken;
    rc = lineage_stamp(h, *lineage, *when);
  }
  return writer_end(h, rc, false);
}

// The lineage stamped is the one named in the request, with the time the back-end returned for the
// update.
int32_t state_def_update(SVR_HANDLE* h, const DB_STATE_INFO* state, int64_t* when) {
  DB_STATE_INFO s = *state;
  int32_t rc = owner_fold(h, s.owner, DB_STATE_OWNER_LEN);
  if (rc != 0) return rc;
  rc = DB_sp_states_def_update(h->instance, &s, when);
  if (rc == 0) rc = lineage_stamp(h, s.lineage_name, *when);
  return writer_end(h, rc, false);
}

// Takes the result of the closing step, so a lock conflict there also leaves the state locks in
// place. The result passes through unchanged, and failures to delete a lock are not reported.
static int32_t state_locks_drop(SVR_HANDLE* h, int32_t rc, const int64_t* ids, int32_t count) {
  if (rc == 0)
    for (int32_t i = 0; i < count; ++i) SM_state_lock_delete(h->sm_handle, ids[i], 0);
  return rc;
}

// The order matters: the states go first, then the lineages are stamped, then the closing step
// runs, and the locks are dropped last.
int32_t state_def_delete(SVR_HANDLE* h, const int64_t* ids, int32_t count, int64_t lineage_a, int64_t lineage_b) {
  int32_t rc = DB_sp_states_def_delete(h->instance, ids, count);
  if (rc == 0) rc = lineages_stamp_now(h, lineage_a, lineage_b);
  return state_locks_drop(h, writer_end(h, rc, false), ids, count);
}

// Differs from the plain deletion only in the back-end call, which also takes the low and high
// bounds.
int32_t state_def_trim_lineage(SVR_HANDLE* h, const int64_t* ids, int32_t count, int64_t lineage_a,
                               int64_t lineage_b, int64_t low, int64_t high) {
  int32_t rc = DB_sp_states_def_trim_lineage(h->instance, ids, count, low, high);
  if (rc == 0) rc = lineages_stamp_now(h, lineage_a, lineage_b);
  return state_locks_drop(h, writer_end(h, rc, false), ids, count);
}

int32_t state_def_new_edit(SVR_HANDLE* h, const DB_STATE_INFO* state, int64_t* state_id, int64_t* lineage,
                           int64_t* when) {
  DB_STATE_INFO s = *state;
  int32_t rc = owner_fold(h, s.owner, DB_STATE_OWNER_LEN);
  int64_t pretaken = 0;
  if (rc == 0) rc = state_id_pretake(h, &pretaken);
  if (rc != 0) return rc;
  if (pretaken) s.state_id = pretaken;
  rc = DB_sp_states_new_edit(h->instance, &s, state_id, lineage, when);
  if (rc == 0) {
    // The new edit state runs inside a user transaction of its own.
    h->user_trans_open = 0;
    // If the transaction cannot be started, its error is the result and neither the id fallback
    // nor the stamp is reached.
    rc = trans_user_start(h);
  }
  if (rc == 0) {
    if (*state_id == 0) *state_id = pretaken;
    // Searches for the id the caller passed, not s.state_id, which may have been overwritten with
    // the pretaken id. With a request for 40 and 41 pretaken, the lock looked for is the one on
    // 40.
    ExclusiveStateLock lock{state->state_id, h->connection_id, false};
    SM_state_locks_scan_local(h->sm_handle, exclusive_state_lock_seen, &lock);
    // Stamps only when the new state stayed in the requested lineage and this connection holds the
    // lock. A request in lineage 7 answered with lineage 9 stamps nothing, and that is still a
    // success.
    if (*lineage == state->lineage_name && lock.held) rc = lineage_stamp(h, *lineage, *when);
  }
  return writer_end(h, rc, false);
}

// Returns the back-end's result directly, without the closing step that the other writers run.
int32_t mvtables_modified_base_save_delete(SVR_HANDLE* h, const int32_t* ids, int32_t count, int64_t high,
                                           int64_t lineage) {
  return DB_sp_del_mvtables_mod_base_save(h->instance, ids, count, high, lineage);
}

// ---- versions ----

int32_t version_def_insert(SVR_HANDLE* h, const DB_VERSION_INFO* version, int32_t unique_name, VYRWCHAR* out_name,
                           int32_t in_user_transaction) {
  DB_VERSION_INFO v = *version;
  int32_t rc = owner_fold(h, v.owner, DB_VERSION_OWNER_LEN);
  // Both owners in the record are folded, since each has to match a stored owner name; the version
  // names themselves are passed on as given.
  if (rc == 0) rc = owner_fold(h, v.parent_owner, DB_VERSION_OWNER_LEN);
  if (rc != 0) return rc;
  return writer_end(h, DB_sp_versions_def_insert(h->instance, &v, unique_name, out_name, in_user_transaction), false);
}

int32_t version_def_update(SVR_HANDLE* h, const DB_VERSION_INFO* version) {
  DB_VERSION_INFO v = *version;
  int32_t rc = owner_fold(h, v.owner, DB_VERSION_OWNER_LEN);
  if (rc == 0) rc = owner_fold(h, v.parent_owner, DB_VERSION_OWNER_LEN);
  if (rc != 0) return rc;
  return writer_end(h, DB_sp_versions_def_update(h->instance, &v), false);
}

// The owner is folded on a local copy, while the version name goes to the back-end exactly as the
// caller wrote it.
int32_t version_def_delete(SVR_HANDLE* h, const VYRWCHAR* owner, const VYRWCHAR* name) {
  VYRWCHAR o[DB_VERSION_OWNER_LEN] = {};
  svr_wcopy(o, owner, DB_VERSION_OWNER_LEN);
  if (int32_t rc = owner_fold(h, o, DB_VERSION_OWNER_LEN)) return rc;
  return writer_end(h, DB_sp_versions_def_delete(h->instance, o, name), false);
}

// The target state travels as its own argument, next to the record with its folded owners.
int32_t version_def_change_state(SVR_HANDLE* h, const DB_VERSION_INFO* version, int64_t state_id,
                                 int32_t in_user_transaction) {
  DB_VERSION_INFO v = *version;
  int32_t rc = owner_fold(h, v.owner, DB_VERSION_OWNER_LEN);
  if (rc == 0) rc = owner_fold(h, v.parent_owner, DB_VERSION_OWNER_LEN);
  if (rc != 0) return rc;
  return writer_end(h, DB_sp_versions_def_change_state(h->instance, &v, state_id, in_user_transaction), false);
}

// One owner serves both names, so a rename cannot move a version to another owner; neither name is
// folded.
int32_t version_def_rename(SVR_HANDLE* h, const VYRWCHAR* owner, const VYRWCHAR* old_name, const VYRWCHAR* new_name) {
  VYRWCHAR o[DB_VERSION_OWNER_LEN] = {};
  svr_wcopy(o, owner, DB_VERSION_OWNER_LEN);
  if (int32_t rc = owner_fold(h, o, DB_VERSION_OWNER_LEN)) return rc;
  return writer_end(h, DB_sp_versions_def_rename(h->instance, o, old_name, new_name), false);
}

// ---- raster columns ----

int32_t rastercolumn_def_fold(SVR_HANDLE* h, QO_RASTERCOLUMN* c) {
  // The raster name case governs every field here, the table name included, and it may differ from
  // the case used for registrations and layers.
  return fold_fields(h, REG_FOLD_RASTER,
                     {{c->database_name, QO_RASTERCOLUMN_NAME_LEN, false},
                      {c->owner, QO_RASTERCOLUMN_NAME_LEN, true},
                      {c->table_name, QO_RASTERCOLUMN_TABLE_LEN, false},
                      {c->column_name, QO_RASTERCOLUMN_NAME_LEN, false}});
}

// The touch comes after the instance-lock step; its result is the writer's.
static int32_t rastercolumn_end(SVR_HANDLE* h, int32_t rc, bool copy_on_success) {
  rc = writer_end(h, rc, copy_on_success);
  // Passes 0 and not the id of the column written, so the touch is the same for all four raster
  // writers.
  return rc == 0 ? SM_rastercolumn_touch(h->sm_handle, 0) : rc;
}

int32_t rastercolumn_def_insert(SVR_HANDLE* h, const QO_RASTERCOLUMN* column) {
  QO_RASTERCOLUMN c = *column;
  if (int32_t rc = rastercolumn_def_fold(h, &c)) return rc;
  return rastercolumn_end(h, DB_sp_rastercolumn_def_insert(h->instance, &c), true);
}

int32_t rastercolumn_def_update(SVR_HANDLE* h, const QO_RASTERCOLUMN* column) {
  QO_RASTERCOLUMN c = *column;
  if (int32_t rc = rastercolumn_def_fold(h, &c)) return rc;
  return rastercolumn_end(h, DB_sp_rastercolumn_def_update(h->instance, &c), false);
}

int32_t rastercolumn_def_delete(SVR_HANDLE* h, int32_t rastercolumn_id) {
  return rastercolumn_end(h, DB_sp_rastercolumn_def_delete(h->instance, rastercolumn_id), false);
}

int32_t rastercolumn_def_rename(SVR_HANDLE* h, int32_t rastercolumn_id, const VYRWCHAR* new_name) {
  VYRWCHAR name[QO_RASTERCOLUMN_NAME_LEN] = {};
  svr_wcopy(name, new_name, QO_RASTERCOLUMN_NAME_LEN);
  // Folded as a non-owner name by the raster case, so a quoted new name is folded as well.
  if (!DB_dbms_is_case_sensitive(h->instance))
    if (int32_t rc = registration_name_fold(server_facts(), REG_FOLD_RASTER, false, name, QO_RASTERCOLUMN_NAME_LEN,
                                            h->locale))
      return rc;
  return rastercolumn_end(h, DB_sp_rastercolumn_def_rename(h->instance, rastercolumn_id, name), false);
}

// ---- ids ----

static int32_t id_new(SVR_HANDLE* h, int32_t item) {
  // The value is checked while still 64 bits wide; after the cast an overflow could no longer be
  // told from a valid id.
  int64_t id = SM_shared_info(h->sm_handle, item);
  if (id > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  return static_cast<int32_t>(id);
}

// The item number alone decides which kind of id is drawn, so it has to stay paired with the
// matching return function below.
int32_t layer_id_new(SVR_HANDLE* h) { return id_new(h, 22); }
int32_t rastercolumn_id_new(SVR_HANDLE* h) { return id_new(h, 24); }
int32_t layer_id_return(SVR_HANDLE* h, int32_t id) { return SM_return_layer_id(h->sm_handle, id); }
int32_t rastercolumn_id_return(SVR_HANDLE* h, int32_t id) { return SM_return_rastercolumn_id(h->sm_handle, id); }
