// Registration workers: create, alter and delete a registration, and the registration
// side of creating and deleting layers, tables, views and raster columns. Every lock a
// worker places is released or restored before it returns.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <vyr/common/codepage.h>
#include <vyr/common/layer_cache.h>
#include <vyr/core/errlog.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/sm_locks.h>
#include <vyr/sm_registration.h>

#include "registry/svr_registry.h"

// Checks a registration request against the stored record and the caller's rights, changes the
// DBMS tables it needs, and then writes the registry row, so that a refused request stops before
// the write. The workers share the connection handle for the DBMS instance, the lock manager and
// the last error, and the registration cache for entries by id. Create and alter remember in local
// flags what they have just switched on, and a later failure uses those flags to switch it off
// again. Locks follow a take, work, restore order, with a flag saying whether there is anything to
// give back.
bool current_user_owns(SVR_HANDLE* h, const VYRWCHAR* owner) {
  VYRWCHAR user[DB_REGINFO_NAME_LEN + 32] = {};
  DB_instance_get_current_user(h->instance, user);
  return owner_names_equal(h, user, owner);
}

// A null or empty name passes without asking the DBMS, so a name given without its database part
// counts as belonging to the current one.
bool in_current_database(SVR_HANDLE* h, const VYRWCHAR* database) {
  if (!database || !database[0]) return true;
  VYRWCHAR current[DB_REGINFO_NAME_LEN + 32] = {};
  DB_database_get_current(h->instance, current);
  return registration_names_equal(h, current, database);
}

namespace {

// The parts start as empty strings, because split_own and view_registration_create test the first
// character of a part to learn whether the parsed name left it out and a default is needed.
struct Names {
  VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {},
           table[DB_REGINFO_TABLE_LEN] = {};
};

// Reads the user into a buffer 32 characters longer than a registration name and then copies it
// with the name length as the bound, so callers can pass a plain DB_REGINFO_NAME_LEN array.
void reg_current_user(SVR_HANDLE* h, VYRWCHAR* user) {
  VYRWCHAR u[DB_REGINFO_NAME_LEN + 32] = {};
  DB_instance_get_current_user(h->instance, u);
  svr_wcopy(user, u, DB_REGINFO_NAME_LEN);
}

// Splits a name; an empty database becomes `db` or the current one, an empty owner
// `owner` or the current user, and a given owner must be the current user (-96).
int32_t split_own(SVR_HANDLE* h, const VYRWCHAR* name, const VYRWCHAR* db, const VYRWCHAR* owner,
                  Names* n) {
  int32_t rc = DB_table_parse_name(h->instance, name, n->database, n->owner, n->table);
  if (rc != 0) return rc;
  if (!n->database[0]) {
    if (db && db[0])
      svr_wcopy(n->database, db, DB_REGINFO_NAME_LEN);
    else
      DB_database_get_current(h->instance, n->database);
  }
  VYRWCHAR user[DB_REGINFO_NAME_LEN];
  reg_current_user(h, user);
  if (!n->owner[0]) svr_wcopy(n->owner, owner && owner[0] ? owner : user, DB_REGINFO_NAME_LEN);
  // Tested after the default is filled in, so an owner that came from the `owner` argument is
  // refused as well when it differs from the current user. A default taken from the current user
  // passes.
  if (!registration_names_equal(h, n->owner, user)) return QO_NOT_OWNER;
  return 0;
}

void reg_full_name(const DB_REGINFO& r, VYRWCHAR* out) { DB_table_make_name(r.database_name, r.owner, r.table_name, out); }

constexpr int32_t kRegFullNameLen = DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN;
constexpr int32_t kIoModeLoadOnly = 1, kIoModeNormal = 2;

// Constant-initialised: the registration made during static start-up finds it ready.
SVR_IO_MODE_FN g_io_mode = nullptr;

// Does nothing until a SvrIoModeRegistration has installed a function. No result comes back, so a
// caller cannot make its own outcome depend on the switch.
void io_mode_set(SVR_HANDLE* h, const DB_REGINFO* registration, int32_t mode) {
  if (g_io_mode) g_io_mode(h, registration, mode);
}

// Kinds of the table locks others hold on a registration.
struct LockKinds {
  int32_t own = 0;
  bool other_kind = false, kind_one = false;
};
// Reduces the locks found to two flags, so several locks of one kind count the same as one.
// registration_lock_table_exclusive turns the flags into the kind to put back later.
int32_t collect_lock(void* user, const SM_TABLE_LOCK* lock) {
  auto* k = static_cast<LockKinds*>(user);
  if (lock->kind == 1) k->kind_one = true;
  else k->other_kind = true;
  return 0;
}

// The defaults describe a lock that was not taken, so restoring one that was never acquired
// changes nothing. A `previous` of -1 means that no earlier lock was seen and none is to be put
// back.
struct RegTableLock {
  bool taken = false;
  int32_t previous = -1;
};

int32_t lock_table_exclusive(SVR_HANDLE* h, const DB_REGINFO& r, RegTableLock* lock) {
  return registration_lock_table_exclusive(h, &r, &lock->previous, &lock->taken);
}

void restore_table_lock(SVR_HANDLE* h, int32_t id, RegTableLock* lock) {
  registration_table_lock_restore(h, id, lock->previous, &lock->taken);
}

// The update lock of a layer while its row locking is switched (kind 1): another
// connection's lock on the layer answers -21.
struct LayerLock {
  int32_t layer_id = 0;
  bool taken = false;
};

// Finds the layer by the full name of its table. The answer is 0 only with a non-null layer, so
// callers may use the pointer after testing the code alone.
int32_t layer_of_table(SVR_HANDLE* h, const DB_REGINFO& r, QO_LAYER** layer) {
  VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
  DB_table_make_name(r.database_name, r.owner, r.table_name, full);
  *layer = nullptr;
  int32_t rc = DB_layer_get_info_by_table_name(h->instance, nullptr, full, nullptr, h->user_name, layer);
  // A lookup that succeeds without giving a layer is turned into a failure here; otherwise callers
  // would read layer_id or eflags through null.
  if (rc == 0 && !*layer) rc = QO_FAILURE;
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

int32_t layer_lock_take(SVR_HANDLE* h, const DB_REGINFO& r, LayerLock* lock) {
  QO_LAYER* layer = nullptr;
  int32_t rc = layer_of_table(h, r, &layer);
  if (rc == 0) rc = SM_lock_add(h->sm_handle, layer->layer_id, 1, nullptr);
  // The lock manager's general conflict code becomes the layer's own code, so the caller learns
  // that the layer is in use. Other codes pass through unchanged.
  if (rc == QO_LOCK_CONFLICT) rc = QO_LAYER_INUSE;
  if (rc != 0) {
    // The name is built a second time because layer_of_table keeps its copy local, and the failure
    // may have come before a layer was found to take a name from.
    VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
    DB_table_make_name(r.database_name, r.owner, r.table_name, full);
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                     "Warning: encountered error %d while attempting to setup table %U for ROW_LOCK.\n", rc, full);
    h->last_xerr.code = rc;
    return rc;
  }
  // The id is stored with the flag, so the release needs neither the layer pointer nor another
  // lookup.
  lock->layer_id = layer->layer_id;
  lock->taken = true;
  return 0;
}

// Clearing the flag makes a second call harmless. Alter relies on this: it releases the lock
// early, and its guard calls this again at the return.
void layer_lock_release(SVR_HANDLE* h, LayerLock* lock) {
  if (lock->taken) SM_lock_delete(h->sm_handle, lock->layer_id);
  lock->taken = false;
}

}  // namespace

// Constructing an object of this type installs the function for the whole process. If several are
// constructed, the last one stays in force.
SvrIoModeRegistration::SvrIoModeRegistration(SVR_IO_MODE_FN fn) { g_io_mode = fn; }

// Takes the kind 2 lock and reports through `previous` what to put back afterwards: 2 if a lock of
// a kind other than 1 was found, otherwise 1 if a kind 1 lock was found, otherwise -1. Both
// outputs are set before the first check, so after a failure `taken` is false and a restore does
// nothing.
int32_t registration_lock_table_exclusive(SVR_HANDLE* h, const DB_REGINFO* r, int32_t* previous, bool* taken) {
  *previous = -1;
  *taken = false;
  // A registration in use by a stream is refused before the lock manager is asked, so there is no
  // lock to give back on this path.
  if (int32_t rc = stream_registration_in_use(h, r)) return rc;
  LockKinds kinds;
  // Must run before the add below, or the new kind 2 lock could be counted as an earlier one and
  // be put back after the work.
  SM_locks_find_on_table(h->sm_handle, r->registration_id, nullptr, collect_lock, &kinds);
  int32_t rc = SM_table_lock_add(h->sm_handle, r->registration_id, 2);
  if (rc == QO_LOCK_CONFLICT) rc = QO_TABLE_LOCKED_BY_OTHER;
  if (rc != 0) {
    h->last_xerr.code = rc;
    return rc;
  }
  *taken = true;
  *previous = kinds.other_kind ? 2 : kinds.kind_one ? 1 : -1;
  return 0;
}

// Deletes the kind 2 lock and places the earlier kind again. With `previous` 1 the table ends with
// a kind 1 lock; with -1 it ends with none. `taken` is cleared at the end, so calling this again
// for the same lock has no effect.
void registration_table_lock_restore(SVR_HANDLE* h, int32_t id, int32_t previous, bool* taken) {
  if (!*taken) return;
  SM_table_lock_delete(h->sm_handle, id);
  if (previous != -1) SM_table_lock_add(h->sm_handle, id, previous);
  *taken = false;
}

namespace {

void log_dbms_error(SVR_HANDLE* h) {
  DB_XERR x{};
  DB_instance_get_xerr(&x, h->instance);
  // Writes to the log only when the DBMS reported a code of its own; an error raised above the
  // DBMS leaves dbms_code at 0 and would give an empty entry.
  if (x.dbms_code != 0)
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n", x.dbms_code, x.message, x.text);
}

// Carries alter's arguments through the untyped pointer that the shared-registration operation
// hands to next_rowid_callback. `added` chooses between the two ways of working out the next id.
struct MaxRowid {
  SVR_HANDLE* h;
  const DB_REGINFO* r;
  bool added;
  int64_t maximum;  // -1 not read
};
// Sets the next row id to hand out. After a column was added it is the larger of minimum_id and
// the highest id plus one: with 41 as the highest, minimum_id 1 gives 42 and minimum_id 100 gives
// 100. Without a new column the value only moves up: 60 stays 60 for a minimum_id of 50.
int32_t next_rowid_callback(void* user, const DB_REGINFO*, int64_t* next) {
  auto* m = static_cast<MaxRowid*>(user);
  if (m->added) {
    // The table is asked only when adding the column gave no largest id. If the answer is -1 too,
    // the sum is 0 and a minimum_id of 1 wins, so numbering starts at 1.
    if (m->maximum < 0) {
      int64_t mx = -1;
      int32_t rc = DB_registered_table_get_max_rowid(m->h->instance, m->r, &mx);
      // An error here goes back through the operation to alter, and *next keeps the value it came
      // with.
      if (rc != 0) return rc;
      m->maximum = mx;
    }
    *next = m->r->minimum_id > m->maximum + 1 ? m->r->minimum_id : m->maximum + 1;
  } else if (m->r->minimum_id > *next) {
    *next = m->r->minimum_id;
  }
  return 0;
}

// Builds a record with no object flags and no id. The caller sets the flags for its kind of object
// and must call new_id before registry_def_insert.
DB_REGINFO new_registration(const Names& n) {
  DB_REGINFO r{};
  // Four bytes are copied so that the terminating zero goes along with the three letters.
  std::memcpy(r.tag, "ReG", 4);
  svr_wcopy(r.database_name, n.database, DB_REGINFO_NAME_LEN);
  svr_wcopy(r.owner, n.owner, DB_REGINFO_NAME_LEN);
  svr_wcopy(r.table_name, n.table, DB_REGINFO_TABLE_LEN);
  r.registration_date = static_cast<int64_t>(std::time(nullptr));
  r.minimum_id = 1;
  svr_wcopy(r.config_keyword, u"DEFAULTS", DB_REGINFO_NAME_LEN);
  return r;
}

// A new id for a new registration: -221 for 0.
int32_t new_id(SVR_HANDLE* h, DB_REGINFO* r) {
  int32_t id = registration_id_new(h);
  // Negative values are error codes and are passed on. The record's id is written on success
  // alone, so a failure here leaves nothing for registration_id_return to give back.
  if (id < 0) return id;
  if (id == 0) return QO_REGISTRATION_ID_ZERO;
  r->registration_id = id;
  return 0;
}

}  // namespace

// ---- create ----

int32_t registration_create(REG_CACHE* cache, const DB_REGINFO* request) {
  SVR_HANDLE* h = cache->server;
  Names n;
  // The database and owner in the request serve as defaults; a part written in the table name
  // itself takes precedence.
  int32_t rc = split_own(h, request->table_name, request->database_name, request->owner, &n);
  if (rc != 0) return rc;
  DB_REGINFO found;
  rc = SM_registration_find(h->sm_handle, n.database, n.owner, n.table, &found);
  if (rc == 0) return QO_REGISTRATION_EXISTS;
  // "Not registered" is the one answer that lets the create go on. Another lookup error has to
  // stop it, since it does not show that the name is free.
  if (rc != QO_TABLE_NOREGISTERED) return rc;
  int32_t flags = request->object_flags;
  if ((flags & DB_REG_HAS_MV_VIEW) && !(flags & DB_REG_MULTIVERSION)) return QO_TABLE_NOT_VERSIONED;
  if (flags & DB_REG_ARCHIVING) return QO_ARCHIVING_NOT_BY_REGISTRATION;
  VYRWCHAR mv_of[DB_REGINFO_TABLE_LEN] = {};
  rc = DB_is_mv_view(h->instance, request->table_name, mv_of);
  if (rc != 0) return rc;
  // A non-empty name in mv_of means the requested table is itself a multiversion view of another
  // table, and such a view cannot be registered.
  if (mv_of[0]) return QO_MV_VIEW_NAME;
  // Both versioning and row locking depend on a row id column managed by the software; a column
  // that is merely named as the row id is not enough.
  if ((flags & (DB_REG_MULTIVERSION | DB_REG_ROW_LOCKING)) && !(flags & DB_REG_ROWID_MANAGED))
    return QO_NO_VYR_ROWID_COLUMN;

  // The request is const, so the rest works on a copy. The copy takes the split name parts,
  // because the request's table_name may still hold a qualified name.
  DB_REGINFO r = *request;
  svr_wcopy(r.database_name, n.database, DB_REGINFO_NAME_LEN);
  svr_wcopy(r.owner, n.owner, DB_REGINFO_NAME_LEN);
  svr_wcopy(r.table_name, n.table, DB_REGINFO_TABLE_LEN);
  rc = DB_registration_verify_table(h->instance, &r);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  if (!r.config_keyword[0]) svr_wcopy(r.config_keyword, u"DEFAULTS", DB_REGINFO_NAME_LEN);
  // A new registration starts without a view name, whatever the request carried.
  r.imv_view_name[0] = 0;
  if (r.registration_date == 0) r.registration_date = static_cast<int64_t>(std::time(nullptr));
  if (r.minimum_id < 1) r.minimum_id = 1;
  // The id is taken after the checks, so the refusals above have none to return. From here on a
  // failure has to give it back.
  if ((rc = new_id(h, &r)) != 0) return rc;
  rc = registration_cache_add(cache, r.registration_id, nullptr);
  if (rc != 0) {
    registration_id_return(h, r.registration_id);
    return rc;
  }

  bool versioned_now = false, rowlock_now = false;
  int64_t max_rowid = 0;
  if (flags & DB_REG_ROWID_MANAGED) {
    rc = DB_registered_table_add_rowid_column(h->instance, &r, &max_rowid);
    if (rc != 0) last_xerr_from_instance(h);
  }
  if (rc == 0 && (flags & DB_REG_MULTIVERSION)) {
    // Runs after the row id column is in place, since the check above made a managed row id a
    // condition for versioning.
    rc = DB_registered_table_multiversion(h->instance, &r, 1, 0);
    if (rc != 0) last_xerr_from_instance(h);
    versioned_now = rc == 0;
  }
  // The layer's update lock keeps other editors out while row locking is set up; it is
  // released when the create ends, whatever the outcome.
  LayerLock layer_lock;
  if (rc == 0 && (flags & DB_REG_ROW_LOCKING)) {
    if (flags & DB_REG_LAYER) {
      // A layer cannot have both. If versioning was switched on a few lines above, this error
      // leads to the undo at the end, which switches it off again.
      if (versioned_now) rc = QO_ROW_LOCKING_VERSIONED_LAYER;
      if (rc == 0) rc = layer_lock_take(h, r, &layer_lock);
    }
    if (rc == 0) {
      rc = DB_row_lock_table_create(h->instance, &r, nullptr, nullptr);
      if (rc != 0) last_xerr_from_instance(h);
      // Set only when the table was made here, so the undo does not drop a row lock table that
      // this call did not create.
      rowlock_now = rc == 0;
    }
  }
  // The registry row is written once the tables it describes exist. Until then a failure needs no
  // registry delete.
  if (rc == 0) rc = registry_def_insert(h, &r);
  if (rc == 0) {
    rc = DB_registered_column_metadata_update(h->instance, &r, nullptr);
    if (rc == 0) {
      layer_lock_release(h, &layer_lock);
      return 0;
    }
    last_xerr_from_instance(h);
    // The written registration goes first; when it cannot, nothing else is undone.
    if (registry_def_delete(h, r.registration_id) != 0) {
      layer_lock_release(h, &layer_lock);
      return rc;
    }
    // Reached when the registry row was written and then deleted again. Control goes on into the
    // same undo as for failures before the write.
    SM_shared_registration_touch(h->sm_handle, r.registration_id);
  }
  // Common end for failures. The flags pick what to undo, and `rc` keeps the first error because
  // the results of the undo calls are not stored in it.
  layer_lock_release(h, &layer_lock);
  registration_id_return(h, r.registration_id);
  if (versioned_now) DB_registered_table_multiversion(h->instance, &r, 0, 0);
  if (rowlock_now) DB_row_lock_table_drop(h->instance, &r);
  registration_cache_drop(cache, r.registration_id);
  return rc;
}

// ---- alter ----

int32_t registration_alter(REG_CACHE* cache, const DB_REGINFO* request) {
  SVR_HANDLE* h = cache->server;
  DB_REGINFO old;
  int32_t rc = registration_get_by_id(cache, request->registration_id, &old);
  if (rc != 0) return rc;
  VYRWCHAR user[DB_REGINFO_NAME_LEN];
  reg_current_user(h, user);
  bool owner = owner_names_equal(h, user, old.owner);
  if (!owner && !DB_instance_user_is_vyr_admin(h->instance, user)) return QO_NO_PERMISSIONS;
  const int32_t of = old.object_flags, nf = request->object_flags;
  // An administrator who is not the owner may alter the registration, but may not take away
  // versioning or the multiversion view; those two stay with the owner.
  if (!owner && (((of & DB_REG_MULTIVERSION) && !(nf & DB_REG_MULTIVERSION)) ||
                 ((of & DB_REG_HAS_MV_VIEW) && !(nf & DB_REG_HAS_MV_VIEW))))
    return QO_NOT_OWNER;
  // The view is accepted if the table is versioned already or becomes so in this same request.
  if ((nf & DB_REG_HAS_MV_VIEW) && !(of & DB_REG_MULTIVERSION) && !(nf & DB_REG_MULTIVERSION)) return QO_TABLE_NOT_VERSIONED;
  // An archived table without versioning cannot gain it. The opposite change, removing versioning
  // from an archived one, is refused further down.
  if (!(of & DB_REG_MULTIVERSION) && (of & DB_REG_ARCHIVING) && (nf & DB_REG_MULTIVERSION))
    return QO_ARCHIVED_VERSIONING_CHANGE;
  if (id_list_required(h, &old, 0x200)) return QO_EDIT_NEEDS_ID_LIST;
  if ((nf & DB_REG_ARCHIVING) && !(of & DB_REG_ARCHIVING)) return QO_ARCHIVING_NOT_BY_REGISTRATION;

  if (of & DB_REG_LAYER) {
    QO_LAYER* layer = nullptr;
    if ((rc = layer_of_table(h, old, &layer)) != 0) return rc;
    // An engine row id of a layer in the DBMS's own geometry type keeps its name where the
    // DBMS says so.
    if (server_facts().native_rowid_name_fixed && (layer->eflags & 0x8000000) && (of & DB_REG_ROWID_MANAGED) &&
        MUB_wstrcmp(request->rowid_column, old.rowid_column) != 0)
      return QO_ROWID_RENAME_REFUSED;
  }
  // Starting from the stored record keeps fields that the request may not change, such as the
  // owner, the table name and the registration date.
  DB_REGINFO w = old;
  // The layer bit is carried over, so a request that leaves it out does not detach the layer.
  // layer_registration_clear is the worker that removes it.
  w.object_flags = nf | (of & DB_REG_LAYER);
  // Without a row id column the name is emptied, so that an old name does not remain in the record
  // beside a cleared flag.
  if (w.object_flags & DB_REG_ROWID_COLUMN)
    svr_wcopy(w.rowid_column, request->rowid_column, DB_REGINFO_NAME_LEN);
  else
    w.rowid_column[0] = 0;
  svr_wcopy(w.description, request->description, DB_REGINFO_DESCRIPTION_LEN);
  w.minimum_id = request->minimum_id;
  // An empty keyword keeps the stored one, unlike the description, which is replaced even by an
  // empty string.
  if (request->config_keyword[0]) svr_wcopy(w.config_keyword, request->config_keyword, DB_REGINFO_NAME_LEN);
  const int32_t wf = w.object_flags;

  if ((nf & (DB_REG_MULTIVERSION | DB_REG_ROW_LOCKING)) && !(nf & DB_REG_ROWID_MANAGED))
    return QO_NO_VYR_ROWID_COLUMN;
  // Applies while the table is versioned before and after the change. The comparison ignores case,
  // so OBJECTID to objectid is not taken as a rename.
  if ((of & DB_REG_MULTIVERSION) && (nf & DB_REG_MULTIVERSION) &&
      MUB_wstrcasecmp(w.rowid_column, old.rowid_column) != 0)
    return QO_VERSIONED_ROWID_RENAME;
  if ((wf & DB_REG_MULTIVERSION) && !(of & DB_REG_MULTIVERSION) && (of & DB_REG_VIEW)) return QO_EDITS_REFUSED;
  if (((wf ^ of) & DB_REG_ROWID_MANAGED) && (of & DB_REG_VIEW)) return QO_EDITS_REFUSED;
  if ((wf & DB_REG_EDITS_TO_BASE) && !(wf & DB_REG_MULTIVERSION)) return QO_TABLE_NOT_VERSIONED;
  // Checked only when the option is newly switched on: rows still waiting in the delta tables
  // prevent the change. A request that leaves the option on is not tested again.
  if ((wf & DB_REG_EDITS_TO_BASE) && !(of & DB_REG_EDITS_TO_BASE)) {
    int32_t has = 0;
    if ((rc = DB_registered_table_has_delta_rows(h->instance, &old, &has)) != 0) return rc;
    if (has) return QO_DELTA_ROWS_EXIST;
  }
  // Every exit from here on releases the layer lock this alter took.
  struct LayerLockGuard {
    SVR_HANDLE* h;
    LayerLock lock;
    ~LayerLockGuard() { layer_lock_release(h, &lock); }
  } layer_lock{h, {}};
  if (wf & DB_REG_LAYER) {
    if ((wf & DB_REG_ROW_LOCKING) && (wf & DB_REG_MULTIVERSION)) return QO_ROW_LOCKING_VERSIONED_LAYER;
    // The layer must be free before row locking is set up. The lock is kept until after the
    // registry write, or until the guard releases it on an earlier return.
    if ((wf & DB_REG_ROW_LOCKING) && !(of & DB_REG_ROW_LOCKING)) {
      if ((rc = layer_lock_take(h, old, &layer_lock.lock)) != 0) return rc;
    } else if (!(wf & DB_REG_ROW_LOCKING) && (of & DB_REG_ROW_LOCKING)) {
      QO_LAYER* layer = nullptr;
      if ((rc = layer_of_table(h, old, &layer)) != 0) return rc;
      // Switching row locking off removes the connection's lock on the layer. Having none is a
      // normal outcome, so that code is set back to 0 below.
      rc = SM_lock_delete(h->sm_handle, layer->layer_id);
      if (rc != 0 && rc != QO_NO_LOCKS) return rc;
      rc = 0;
    }
  }

  bool rowid_added = false;
  int64_t max_rowid = -1;
  // Names are compared by the registration rules, so a difference those rules ignore does not make
  // the column be added again.
  bool names_differ = !registration_names_equal(h, w.rowid_column, old.rowid_column);
  if (nf & DB_REG_ROWID_MANAGED) {
    // A managed column is added when management is new or when it moves to another column. If the
    // old registration was managed under an equal name, nothing is done and rowid_added stays
    // false.
    if (!(of & DB_REG_ROWID_MANAGED) || names_differ) {
      // A back-end that does not report the largest id leaves -1, which the next-id
      // step then asks for: a table's existing ids are never handed out again.
      int64_t mx = -1;
      rc = DB_registered_table_add_rowid_column(h->instance, &w, &mx);
      if (rc != 0) {
        last_xerr_from_instance(h);
        return rc;
      }
      rowid_added = true;
      max_rowid = mx;
    }
  } else if ((nf & DB_REG_ROWID_COLUMN) && (!(of & DB_REG_ROWID_COLUMN) || names_differ)) {
    // Tests a column that users maintain themselves. The check runs on a copy because the call
    // gets a writable record, and only a missing column or an unsuitable type ends the alter here.
    DB_REGINFO check = *request;
    rc = DB_registration_verify_table(h->instance, &check);
    if (rc == QO_COLUMN_NOEXIST || rc == QO_INVALID_COLUMN_TYPE) return rc;
  }
  // Management of row ids ends, so the shared registration is cleared before the registry changes.
  // A failure returns while the stored record is still the old one.
  if (!(nf & DB_REG_ROWID_MANAGED) && (of & DB_REG_ROWID_MANAGED)) {
    if ((rc = SM_shared_registration_clear(h->sm_handle, old.registration_id)) != 0) return rc;
  }

  RegTableLock lock;
  bool versioned_now = false, unversion = false, rowlock_now = false, rowlock_changed = false;
  // Undoes what the flags say this call has switched on and puts the table lock back, then hands
  // back the code unchanged. It reads the flags at the time of the call, so it can be used from
  // the first lock onward; the layer lock is left to the guard.
  auto fail = [&](int32_t code) {
    if (versioned_now) DB_registered_table_multiversion(h->instance, &w, 0, 0);
    if (rowlock_now) DB_row_lock_table_drop(h->instance, &w);
    restore_table_lock(h, old.registration_id, &lock);
    return code;
  };
  if ((wf & DB_REG_MULTIVERSION) && !(of & DB_REG_MULTIVERSION)) {
    // The table is locked before its versioning tables are made. If the lock is refused, `fail`
    // finds no flag set and simply returns the code.
    if ((rc = lock_table_exclusive(h, old, &lock)) != 0) return fail(rc);
    rc = DB_registered_table_multiversion(h->instance, &w, 1, 0);
    if (rc != 0) {
      last_xerr_from_instance(h);
      return fail(rc);
    }
    versioned_now = true;
  } else if (!(wf & DB_REG_MULTIVERSION) && (of & DB_REG_MULTIVERSION)) {
    if (of & DB_REG_ARCHIVING) return fail(QO_ARCHIVED_VERSIONING_CHANGE);
    if ((rc = lock_table_exclusive(h, old, &lock)) != 0) return fail(rc);
    // The adds and deletes tables go only after the registry no longer names them.
    unversion = true;
    // The multiversion view cannot outlive versioning, so its flag and name leave the record
    // before it is written, even if the request kept the flag.
    w.object_flags &= ~DB_REG_HAS_MV_VIEW;
    w.imv_view_name[0] = 0;
  }
  if ((wf & DB_REG_ROW_LOCKING) && !(of & DB_REG_ROW_LOCKING)) {
    rc = DB_row_lock_table_create(h->instance, &w, nullptr, nullptr);
    if (rc != 0) {
      last_xerr_from_instance(h);
      return fail(rc);
    }
    rowlock_now = rowlock_changed = true;
  } else if (!(wf & DB_REG_ROW_LOCKING) && (of & DB_REG_ROW_LOCKING)) {
    // A failed drop is logged and the alter continues, so the registration still ends without row
    // locking. Creating the table is stricter, because the registration would then promise a table
    // that is missing.
    if ((rc = DB_row_lock_table_drop(h->instance, &w)) != 0) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                       "Warning: encountered error %d while attempting to drop row lock table.\n", rc);
      log_dbms_error(h);
    }
    rowlock_changed = true;
  }
  // Load-only I/O drops the spatial index and normal I/O builds it again; the switch's
  // own failure leaves the flag as asked.
  if ((wf & DB_REG_LOAD_ONLY) && !(of & DB_REG_LOAD_ONLY))
    io_mode_set(h, &w, kIoModeLoadOnly);
  else if (!(wf & DB_REG_LOAD_ONLY) && (of & DB_REG_LOAD_ONLY))
    io_mode_set(h, &w, kIoModeNormal);
  // Writes the new record in one step. Before this point `fail` can go back without touching the
  // registry, which still holds the old flags.
  if ((rc = registry_def_update(h, &w)) != 0) return fail(rc);
  if (unversion) {
    // Uses `old`, because `w` has already lost the versioning flag and the view name.
    rc = DB_registered_table_multiversion(h->instance, &old, 0, 0);
    if (rc != 0) {
      VYRWCHAR full[kRegFullNameLen] = {};
      reg_full_name(old, full);
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                       "Warning: encountered error %d while attempting to drop adds and deletes\ntables for table %U.\n",
                       rc, full);
      log_dbms_error(h);
      last_xerr_from_instance(h);
      // The registry keeps the tables named, so a later alter can drop them again.
      DB_REGINFO back = w;
      // Puts back the versioning flag, and the view flag if the table had it before. Other changes
      // of this alter stay in the record.
      back.object_flags = (back.object_flags | DB_REG_MULTIVERSION) | (of & DB_REG_HAS_MV_VIEW);
      svr_wcopy(back.imv_view_name, old.imv_view_name, DB_REGINFO_TABLE_LEN);
      registry_def_update(h, &back);
      return fail(rc);
    }
  }
  // The layer lock goes first, then the table lock. Both helpers clear their flags, so a later
  // `fail` or the guard finds nothing left to release.
  layer_lock_release(h, &layer_lock.lock);
  restore_table_lock(h, old.registration_id, &lock);

  // The next id is adjusted after a column was added or when minimum_id goes up. Raising it from 1
  // to 500 runs the step; lowering it from 500 to 1 does not, so the counter is left alone.
  if ((wf & DB_REG_ROWID_MANAGED) && (rowid_added || request->minimum_id > old.minimum_id)) {
    MaxRowid m{h, &w, rowid_added, max_rowid};
    rc = SM_shared_registration_operate(h->sm_handle, old.registration_id, next_rowid_callback, &m);
    if (rc != 0) {
      versioned_now = versioned_now && true;
      return fail(rc);
    }
    if (REG_CACHE_ENTRY* e = registration_cache_find(cache, old.registration_id)) e->rowids_allocated = 1;
  }
  VYRWCHAR full[kRegFullNameLen] = {};
  reg_full_name(w, full);
  if ((rc = registered_column_metadata_update(cache, full, nullptr)) != 0) return rc;
  // The view is rebuilt when row locking was switched on or off, since the existing view was made
  // for the earlier setting. Tables without versioning or without a view name skip this.
  if ((w.object_flags & DB_REG_MULTIVERSION) && w.imv_view_name[0] && rowlock_changed) {
    DB_registered_table_delete_imv_view(h->instance, &w);
    rc = DB_registered_table_create_imv_view(h->instance, &w);
    if (rc != 0) last_xerr_from_instance(h);
    // The connection reads the registration again, as after rewrite_mv_view.
    const int32_t touched = registration_touch(cache, old.registration_id);
    // The touch runs even if making the view failed, and its code is returned only when there is
    // no earlier error.
    if (rc == 0) rc = touched;
  }
  return rc;
}

// ---- delete ----

int32_t registration_delete(REG_CACHE* cache, const VYRWCHAR* table) {
  SVR_HANDLE* h = cache->server;
  if (!h->registry_present) return QO_TABLE_NOREGISTERED;
  Names n;
  int32_t rc = split_own(h, table, nullptr, nullptr, &n);
  if (rc != 0) return rc;
  DB_REGINFO r;
  if ((rc = SM_registration_find(h->sm_handle, n.database, n.owner, n.table, &r)) != 0) return rc;
  // Layers, versioning, row locking, XML and raster columns must be removed by their own
  // operations first, because this worker deletes the registration and leaves such tables alone.
  if (r.object_flags & (DB_REG_LAYER | DB_REG_MULTIVERSION | DB_REG_ROW_LOCKING | DB_REG_XML | DB_REG_RASTER))
    return QO_REGISTRATION_HAS_DEPENDENTS;
  if (id_list_required(h, &r, 0x200)) return QO_EDIT_NEEDS_ID_LIST;
  // The shared registration is cleared before the row is deleted. The cache entry goes last, so a
  // failure in either step leaves it in place.
  if ((rc = SM_shared_registration_clear(h->sm_handle, r.registration_id)) != 0) return rc;
  if ((rc = registry_def_delete(h, r.registration_id)) != 0) return rc;
  SM_shared_registration_touch(h->sm_handle, r.registration_id);
  registration_cache_drop(cache, r.registration_id);
  return 0;
}

// ---- registration of schema objects ----

int32_t layer_rowid_column_check(REG_CACHE* cache, const QO_LAYER* layer, int32_t* versioned) {
  SVR_HANDLE* h = cache->server;
  *versioned = 0;
  DB_REGINFO r;
  // A table that is not registered has no row id column to collide with, so the layer may be
  // created and *versioned stays 0.
  if (SM_registration_find(h->sm_handle, layer->database_name, layer->owner, layer->table_name, &r) != 0) return 0;
  if (id_list_required(h, &r, 0x200)) return QO_EDIT_NEEDS_ID_LIST;
  if (!(r.object_flags & DB_REG_ROWID_COLUMN)) return 0;
  *versioned = (r.object_flags & DB_REG_MULTIVERSION) ? 1 : 0;
  // One column cannot hold both the row id and the geometry, so equal names are refused.
  // *versioned has been set by then and is filled in even with the refusal.
  return registration_names_equal(h, r.rowid_column, layer->spatial_column) ? QO_INVALID_SPATIAL_COLUMN : 0;
}

// The view is made again after the registration's write. A back-end may write the view's
// name on the drop and again on the make, and the connection may read the registration in
// between: the touch makes it read the registration again.
static int32_t rewrite_mv_view(SVR_HANDLE* h, DB_REGINFO* r, int32_t rc) {
  // Takes the result of the registry write as `rc` and passes an error straight through, leaving
  // the view as it was. Registrations without versioning or without a view name return here as
  // well.
  if (rc != 0 || !(r->object_flags & DB_REG_MULTIVERSION) || !r->imv_view_name[0]) return rc;
  DB_registered_table_delete_imv_view(h->instance, r);
  rc = DB_registered_table_create_imv_view(h->instance, r);
  const int32_t touched = registration_touch(h->reg_cache, r->registration_id);
  // An error from making the view takes precedence over one from the touch, which has run in both
  // cases.
  return rc != 0 ? rc : touched;
}

// Handles two cases. A table not yet registered gets a new registration with just the layer flag;
// a registered one gets the flag added to its record, and its multiversion view is made again.
int32_t layer_registration_set(REG_CACHE* cache, const QO_LAYER* layer) {
  SVR_HANDLE* h = cache->server;
  DB_REGINFO r;
  int32_t rc = SM_registration_find(h->sm_handle, layer->database_name, layer->owner, layer->table_name, &r);
  if (rc == QO_TABLE_NOREGISTERED) {
    Names n;
    svr_wcopy(n.database, layer->database_name, DB_REGINFO_NAME_LEN);
    svr_wcopy(n.owner, layer->owner, DB_REGINFO_NAME_LEN);
    svr_wcopy(n.table, layer->table_name, DB_REGINFO_TABLE_LEN);
    r = new_registration(n);
    r.object_flags = DB_REG_LAYER;
    svr_wcopy(r.description, layer->description, DB_REGINFO_DESCRIPTION_LEN);
    if (layer->layer_config[0]) svr_wcopy(r.config_keyword, layer->layer_config, DB_REGINFO_NAME_LEN);
    if ((rc = new_id(h, &r)) != 0) return rc;
    rc = registry_def_insert(h, &r);
    // The insert failed, so the id is returned; it has no registry row that uses it.
    if (rc != 0) registration_id_return(h, r.registration_id);
    return rc;
  }
  if (rc != 0) return rc;
  if (r.object_flags & DB_REG_LAYER) return QO_ALREADY_REGISTERED;
  r.object_flags |= DB_REG_LAYER;
  if (layer->layer_mask & 0x80) r.object_flags |= 0x4000;
  // A description given at registration is kept; the layer's text fills only an empty one.
  if (!r.description[0]) svr_wcopy(r.description, layer->description, DB_REGINFO_DESCRIPTION_LEN);
  return rewrite_mv_view(h, &r, registry_def_update(h, &r));
}

// A missing registration or a cleared layer flag counts as done, so deleting a layer can call this
// more than once. The registration itself stays, without the flag.
int32_t layer_registration_clear(REG_CACHE* cache, const QO_LAYER* layer) {
  SVR_HANDLE* h = cache->server;
  DB_REGINFO r;
  int32_t rc = SM_registration_find(h->sm_handle, layer->database_name, layer->owner, layer->table_name, &r);
  if (rc == QO_TABLE_NOREGISTERED) return 0;
  if (rc != 0) return rc;
  if (!(r.object_flags & DB_REG_LAYER)) return 0;
  r.object_flags &= ~DB_REG_LAYER;
  return rewrite_mv_view(h, &r, registry_def_update(h, &r));
}

// Registers a plain table with no object flags. The description may be null, which leaves it
// empty.
int32_t table_registration_create(REG_CACHE* cache, const VYRWCHAR* table, const VYRWCHAR* description) {
  SVR_HANDLE* h = cache->server;
  Names n;
  int32_t rc = DB_table_parse_name(h->instance, table, n.database, n.owner, n.table);
  if (rc != 0) return rc;
  DB_REGINFO r = new_registration(n);
  if (description) svr_wcopy(r.description, description, DB_REGINFO_DESCRIPTION_LEN);
  if ((rc = new_id(h, &r)) != 0) return rc;
  rc = registry_def_insert(h, &r);
  if (rc != 0) {
    registration_id_return(h, r.registration_id);
    return rc;
  }
  // Looks in the cache first, so an entry already present for this id is not added a second time.
  if (!registration_cache_find(cache, r.registration_id) &&
      registration_cache_add(cache, r.registration_id, nullptr) != 0) {
    registration_id_return(h, r.registration_id);
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

// Deletes the registration and what belongs to it. Errors up to the deletion of the registry row
// stop the work; after that the remaining steps still run and the first error is returned. Unlike
// registration_delete, it accepts versioned and row-locked tables and removes their extra tables
// itself.
int32_t table_registration_delete(REG_CACHE* cache, const VYRWCHAR* table) {
  SVR_HANDLE* h = cache->server;
  // Without a registry, or for an unregistered table, there is nothing to remove, and the answer
  // is success so that the table's own deletion can go on.
  if (!h->registry_present) return 0;
  Names n;
  DB_REGINFO r;
  int32_t rc = DB_table_parse_name(h->instance, table, n.database, n.owner, n.table);
  if (rc == 0) rc = SM_registration_find(h->sm_handle, n.database, n.owner, n.table, &r);
  if (rc == QO_TABLE_NOREGISTERED) return 0;
  if (rc != 0) return rc;
  if ((rc = SM_shared_registration_clear(h->sm_handle, r.registration_id)) != 0) return rc;
  if ((rc = registry_def_delete(h, r.registration_id)) != 0) return rc;
  SM_shared_registration_touch(h->sm_handle, r.registration_id);
  int32_t result = registration_id_return(h, r.registration_id);
  // Keeps the earliest failure. If the locators fail with one code and the metadata with another,
  // the caller gets the code of the locators.
  auto keep_first = [&](int32_t step) {
    if (result == 0 && step != 0) result = step;
  };
  if (r.object_flags & DB_REG_MULTIVERSION) keep_first(DB_registered_table_multiversion(h->instance, &r, 0, 0));
  if (r.object_flags & DB_REG_ROW_LOCKING) {
    int32_t d = DB_row_lock_table_drop(h->instance, &r);
    // A row lock table that is already gone is the wanted end state, so that code is treated as 0.
    keep_first(d == QO_TABLE_NOEXIST ? 0 : d);
  }
  // The table's locators go first, then whatever metadata still names the table.
  int32_t* locators = nullptr;
  int32_t locator_count = 0;
  int32_t lrc = DB_registered_table_get_locator(h->instance, &r, &locators, &locator_count);
  // Stops at the first locator that cannot be deleted. If the lookup itself failed, the loop body
  // does not run, because lrc is tested before the count.
  for (int32_t i = 0; lrc == 0 && i < locator_count; ++i) {
    int32_t* named_by = nullptr;  // registrations whose metadata named the locator
    int32_t named_count = 0;
    lrc = DB_sp_vyrlocators_def_delete(h->instance, locators[i], &named_by, &named_count);
    // The call returns a new list for each locator. Its content is not used here, but it has to be
    // freed inside the loop.
    std::free(named_by);
  }
  std::free(locators);
  keep_first(lrc);
  // A table without metadata rows has none to delete: a back-end that answers that
  // with QO_NO_STATISTICS has not failed.
  const int32_t mrc = DB_sp_metadata_def_delete_by_where(h->instance, &r, nullptr);
  keep_first(mrc == QO_NO_STATISTICS ? 0 : mrc);
  registration_cache_drop(cache, r.registration_id);
  return result;
}

// Empties the side tables of a registered table: first those of versioning or archiving, then the
// row lock table. A failure in the first step leaves the row lock table untouched.
int32_t registration_tables_truncate(REG_CACHE* cache, const VYRWCHAR* table) {
  SVR_HANDLE* h = cache->server;
  if (!h->registry_present) return 0;
  Names n;
  DB_REGINFO r;
  int32_t rc = DB_table_parse_name(h->instance, table, n.database, n.owner, n.table);
  if (rc == 0) rc = SM_registration_find(h->sm_handle, n.database, n.owner, n.table, &r);
  if (rc == QO_TABLE_NOREGISTERED) return 0;
  if (rc != 0) return rc;
  if (r.object_flags & (DB_REG_MULTIVERSION | DB_REG_ARCHIVING))
    if ((rc = DB_registered_table_truncate(h->instance, &r)) != 0) return rc;
  if (r.object_flags & DB_REG_ROW_LOCKING) return DB_row_lock_table_truncate(h->instance, &r);
  return 0;
}

int32_t view_registration_create(REG_CACHE* cache, const VYRWCHAR* view, int32_t rowid_kind) {
  SVR_HANDLE* h = cache->server;
  Names n;
  int32_t rc = DB_table_parse_name(h->instance, view, n.database, n.owner, n.table);
  if (rc != 0) return rc;
  // The defaults are filled in before the lookup, so an unqualified view name is searched for and
  // stored with its database and owner. The owner is not required to be the current user, as
  // split_own would demand.
  if (!n.database[0]) DB_database_get_current(h->instance, n.database);
  if (!n.owner[0]) reg_current_user(h, n.owner);
  DB_REGINFO found;
  rc = SM_registration_find(h->sm_handle, n.database, n.owner, n.table, &found);
  if (rc == 0) return QO_REGISTRATION_EXISTS;
  if (rc != QO_TABLE_NOREGISTERED) return rc;
  DB_REGINFO r = new_registration(n);
  r.object_flags = DB_REG_VIEW;
  // The view is checked before an id is taken, so a refused view has no id to return.
  if ((rc = DB_registration_verify_table(h->instance, &r)) != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  if ((rc = new_id(h, &r)) != 0) return rc;
  // Done only where the server facts ask for it, and before the insert, which writes the record as
  // it stands at that point.
  if (server_facts().registration_sets_rowid_info)
    DB_registration_set_rowid_info(h->instance, &r, rowid_kind);
  rc = registry_def_insert(h, &r);
  if (rc != 0) registration_id_return(h, r.registration_id);
  return rc;
}

int32_t registration_update(REG_CACHE* cache, const DB_REGINFO* r) { return registry_def_update(cache->server, r); }

// ---- single version ----

int32_t svr_registration_make_single_version(REG_CACHE* cache, const VYRWCHAR* version_name, const DB_REGINFO* request) {
  SVR_HANDLE* h = cache->server;
  DB_REGINFO old;
  int32_t rc = registration_get_by_id(cache, request->registration_id, &old);
  if (rc != 0) return rc;
  VYRWCHAR user[DB_REGINFO_NAME_LEN];
  reg_current_user(h, user);
  bool owner = owner_names_equal(h, user, old.owner);
  if (!owner && !DB_instance_user_is_vyr_admin(h->instance, user)) return QO_NO_PERMISSIONS;
  if (!owner && (old.object_flags & DB_REG_MULTIVERSION) && !(request->object_flags & DB_REG_MULTIVERSION))
    return QO_NOT_OWNER;
  if (id_list_required(h, &old, 0x200)) return QO_EDIT_NEEDS_ID_LIST;

  VYRWCHAR vowner[DB_VERSION_OWNER_LEN] = {}, vname[DB_VERSION_NAME_LEN] = {};
  DB_VERSION_INFO version{};
  DB_STATE_INFO state{};
  // Each lookup needs the result of the one before it, so the chain stops at the first error, and
  // one test below handles the three.
  rc = DB_version_parse_name(h->instance, version_name, vowner, vname);
  if (rc == 0) rc = DB_version_get_by_name(h->instance, vowner, vname, &version);
  if (rc == 0) rc = DB_state_get_by_id(h->instance, version.state_id, 0, &state);
  // Only the lineage name is needed further on. Freeing the list before the error test covers both
  // outcomes; if the state was never read, the pointer is still null from the initialisation and
  // free ignores it.
  std::free(state.lineage_list);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  RegTableLock lock;
  // Taken after the version is resolved, so a wrong version name is reported without disturbing
  // locks on the table.
  if ((rc = lock_table_exclusive(h, old, &lock)) != 0) return rc;
  rc = DB_registered_table_make_single_version(h->instance, &old, version.state_id, state.lineage_name);
  if (rc != 0) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                     "Warning: encountered error %d while attempting to copying record(s) from adds table to "
                     "business table \nor deleting record(s) from table %U.\n",
                     rc, old.table_name);
    last_xerr_from_instance(h);
    log_dbms_error(h);
  }
  // The exclusive lock goes back to what the connection held before.
  restore_table_lock(h, old.registration_id, &lock);
  return rc;
}

// ---- raster columns ----

namespace {

// A raster-column name folded as the rowid check compares it, when the DBMS is not
// case-sensitive.
void raster_name_fold(SVR_HANDLE* h, VYRWCHAR* name) {
  // In a case-sensitive DBMS names that differ in case are different columns, so the name is left
  // as it is.
  if (DB_dbms_is_case_sensitive(h->instance)) return;
  int32_t needed = 0;
  if (server_facts().raster_check_name_case == DB_NAME_CASE_LOWER)
    MUB_wstrToLower(name, QO_RASTERCOLUMN_NAME_LEN, h->locale, &needed);
  else
    MUB_wstrToUpper(name, QO_RASTERCOLUMN_NAME_LEN, h->locale, &needed);
}

}  // namespace

// Refuses a raster column that has the name of the table's row id column. Both names are folded
// the same way before an exact comparison, so with upper-case folding `image` and `IMAGE` count as
// equal. *versioned is filled in before the row id flag is tested, so it is valid for tables
// without a row id column too.
int32_t rastercolumn_rowid_column_check(REG_CACHE* cache, const QO_RASTERCOLUMN* column, int32_t* versioned) {
  SVR_HANDLE* h = cache->server;
  *versioned = 0;
  VYRWCHAR raster[QO_RASTERCOLUMN_NAME_LEN] = {};
  svr_wcopy(raster, column->column_name, QO_RASTERCOLUMN_NAME_LEN);
  raster_name_fold(h, raster);
  DB_REGINFO r;
  if (SM_registration_find(h->sm_handle, column->database_name, column->owner, column->table_name, &r) != 0) return 0;
  if (id_list_required(h, &r, 0x200)) return QO_EDIT_NEEDS_ID_LIST;
  *versioned = (r.object_flags & DB_REG_MULTIVERSION) ? 1 : 0;
  if (!(r.object_flags & DB_REG_ROWID_COLUMN)) return 0;
  VYRWCHAR rowid[QO_RASTERCOLUMN_NAME_LEN] = {};
  // The row id name is copied into a buffer of raster-name length, because raster_name_fold works
  // in place with that length and the record should stay unchanged.
  svr_wcopy(rowid, r.rowid_column, QO_RASTERCOLUMN_NAME_LEN);
  raster_name_fold(h, rowid);
  return MUB_wstrcmp(rowid, raster) == 0 ? QO_ROWID_IS_RASTER_COLUMN : 0;
}

// Follows the same two cases as layer_registration_set: a new registration with just the raster
// flag, or the flag added to the existing record.
int32_t rastercolumn_registration_set(REG_CACHE* cache, const QO_RASTERCOLUMN* column) {
  SVR_HANDLE* h = cache->server;
  DB_REGINFO r;
  int32_t rc = SM_registration_find(h->sm_handle, column->database_name, column->owner, column->table_name, &r);
  if (rc == QO_TABLE_NOREGISTERED) {
    Names n;
    svr_wcopy(n.database, column->database_name, DB_REGINFO_NAME_LEN);
    svr_wcopy(n.owner, column->owner, DB_REGINFO_NAME_LEN);
    svr_wcopy(n.table, column->table_name, DB_REGINFO_TABLE_LEN);
    r = new_registration(n);
    r.object_flags = DB_REG_RASTER;
    svr_wcopy(r.description, column->description, DB_REGINFO_DESCRIPTION_LEN);
    if (column->config_keyword[0]) svr_wcopy(r.config_keyword, column->config_keyword, DB_REGINFO_NAME_LEN);
    // The description and keyword are in place by now, so after this the insert is the one step
    // that can fail and require the id to be returned.
    if ((rc = new_id(h, &r)) != 0) return rc;
    rc = registry_def_insert(h, &r);
    if (rc != 0) registration_id_return(h, r.registration_id);
    return rc;
  }
  if (rc != 0) return rc;
  // One registration carries a single raster flag, so a second raster column on the same table is
  // refused here.
  if (r.object_flags & DB_REG_RASTER) return QO_RASTER_COLUMN_REGISTERED;
  r.object_flags |= DB_REG_RASTER;
  if (!r.description[0]) svr_wcopy(r.description, column->description, DB_REGINFO_DESCRIPTION_LEN);
  return registry_def_update(h, &r);
}

// Removes the raster flag and keeps the registration, even one that was created for the raster
// column. An absent registration or flag is a success, and the registry is then not written.
int32_t rastercolumn_registration_clear(REG_CACHE* cache, const QO_RASTERCOLUMN* column) {
  SVR_HANDLE* h = cache->server;
  DB_REGINFO r;
  int32_t rc = SM_registration_find(h->sm_handle, column->database_name, column->owner, column->table_name, &r);
  if (rc == QO_TABLE_NOREGISTERED) return 0;
  if (rc != 0) return rc;
  if (!(r.object_flags & DB_REG_RASTER)) return 0;
  r.object_flags &= ~DB_REG_RASTER;
  return registry_def_update(h, &r);
}
