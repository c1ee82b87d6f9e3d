// Workers of the archive requests. Enable and disable hold the connection's exclusive
// table lock on the business table for their whole run; every exit releases it.
#include <cstdlib>
#include <cstring>

#include <vyr/archive_record.h>
#include <vyr/backend/registration.h>
#include <vyr/backend_api.h>
#include <vyr/core/errlog.h>
#include <vyr/errors.h>

#include "svr_archive.h"
#include "svr_registry.h"

namespace {

constexpr int32_t kProtected = 0x200;  // edits need the connection's id list

bool current_user_owns(SVR_HANDLE* h, const VYRWCHAR* owner) {
  VYRWCHAR user[DB_REGINFO_NAME_LEN + 32] = {};
  DB_instance_get_current_user(h->instance, user);
  return registration_names_equal(h, user, owner);
}

bool in_current_database(SVR_HANDLE* h, const VYRWCHAR* database) {
  if (!database || !database[0]) return true;
  VYRWCHAR current[DB_REGINFO_NAME_LEN + 32] = {};
  DB_database_get_current(h->instance, current);
  return registration_names_equal(h, current, database);
}

// The table lock of a run, released on every exit.
struct TableLock {
  SVR_HANDLE* h;
  int32_t id;
  int32_t previous = -1;
  bool taken = false;
  TableLock(SVR_HANDLE* server, int32_t registration_id) : h(server), id(registration_id) {}
  ~TableLock() { registration_table_lock_restore(h, id, previous, &taken); }
};

void keep_instance_error(SVR_HANDLE* h) { last_xerr_from_instance(h); }

}  // namespace

int32_t archive_history_registration_get(SVR_HANDLE* h, const DB_REGINFO* business, DB_REGINFO* out) {
  std::memset(out, 0, sizeof *out);
  VYRWCHAR full[DB_ARCHIVE_TABLE_LEN] = {};
  int32_t rc = DB_table_make_name(business->database_name, business->owner, business->table_name, full);
  if (rc != 0) return rc;
  DB_ARCHIVE_INFO archive{};
  if ((rc = SM_archive_find(h->sm_handle, full, nullptr, &archive)) != 0) return rc;
  return registration_get_by_name(h->reg_cache, archive.history_table_name, out);
}

int32_t archive_enable(SVR_HANDLE* h, const DB_ARCHIVE_INFO* archive) {
  DB_REGINFO reg{};
  int32_t rc = registration_get_by_name(h->reg_cache, archive->table_name, &reg);
  if (rc != 0) return rc;
  if (!current_user_owns(h, reg.owner)) return QO_NOT_OWNER;
  if (!in_current_database(h, reg.database_name)) return QO_INVALID_DATABASE;
  const bool history_table = archive->history_table_name[0] != 0;
  const int32_t f = reg.object_flags;
  if (!history_table && (f & DB_REG_MULTIVERSION)) return QO_VERSIONED_ROWID_RENAME;  // -326: needs a history table
  if (history_table && !(f & DB_REG_MULTIVERSION)) return QO_TABLE_NOT_VERSIONED;
  if (f & DB_REG_ARCHIVING) return QO_ALREADY_ARCHIVING;
  if (!(f & DB_REG_ROWID_MANAGED)) return QO_NO_VYR_ROWID_COLUMN;
  if (f & DB_REG_VIEW) return QO_EDITS_REFUSED;
  VYRWCHAR database[DB_REGINFO_NAME_LEN + 32] = {}, owner[DB_REGINFO_NAME_LEN + 32] = {},
           table[DB_REGINFO_TABLE_LEN + 32] = {};
  if (history_table) {
    if ((rc = DB_table_parse_name(h->instance, archive->history_table_name, database, owner, table)) != 0) return rc;
    if (owner[0] && !current_user_owns(h, owner)) return QO_NOT_OWNER;
    if (!in_current_database(h, database)) return QO_INVALID_DATABASE;
  }
  if (id_list_required(h, &reg, kProtected)) return QO_EDIT_NEEDS_ID_LIST;
  if (history_table) {
    int16_t count = 0;
    DB_COLUMN_DEF* columns = nullptr;
    if (DB_table_describe(h->instance, archive->history_table_name, nullptr, &count, &columns) == 0) {
      std::free(columns);
      return QO_OBJECT_EXISTS;  // an existing table is never taken over
    }
    // History tables (of multiversioned tables) are not made by this server yet.
    return QO_OPERATION_NOT_AVAILABLE;
  }
  if (f & DB_REG_XML) return QO_INVALID_COLUMN_TYPE;
  TableLock lock(h, reg.registration_id);
  if ((rc = registration_lock_table_exclusive(h, &reg, &lock.previous, &lock.taken)) != 0) return rc;
  rc = DB_archive_create_history(h->instance, &reg, table, archive->from_date, archive->to_date, archive->archive_date);
  if (rc != 0) {
    keep_instance_error(h);
    return rc;
  }
  // The back-end wrote the registration's archiving flag: every connection reads it again.
  registration_touch(h->reg_cache, reg.registration_id);
  return SM_archive_touch(h->sm_handle);
}

int32_t archive_disable(SVR_HANDLE* h, const VYRWCHAR* table, int32_t option) {
  DB_REGINFO reg{};
  int32_t rc = registration_get_by_name(h->reg_cache, table, &reg);
  if (rc != 0) return rc;
  if ((rc = owner_or_admin_check(h, reg.owner)) != 0) return rc;
  if (!in_current_database(h, reg.database_name)) return QO_INVALID_DATABASE;
  if (!(reg.object_flags & DB_REG_ARCHIVING)) return QO_NOT_ARCHIVED;
  if (id_list_required(h, &reg, kProtected)) return QO_EDIT_NEEDS_ID_LIST;
  TableLock lock(h, reg.registration_id);
  if ((rc = registration_lock_table_exclusive(h, &reg, &lock.previous, &lock.taken)) != 0) return rc;
  const bool versioned = reg.object_flags & DB_REG_MULTIVERSION;
  DB_REGINFO history{};
  if (versioned && (rc = archive_history_registration_get(h, &reg, &history)) != 0) return rc;
  if ((rc = DB_archive_delete(h->instance, reg.registration_id, &history, option)) != 0) {
    keep_instance_error(h);
    return rc;
  }
  // The flags change only once the archive is gone, so a failure leaves them true.
  if (versioned) {
    history.object_flags &= ~DB_REG_HISTORY;
    if ((rc = registry_def_update(h, &history)) != 0) return rc;
  }
  reg.object_flags &= ~DB_REG_ARCHIVING;
  if (!versioned) reg.imv_view_name[0] = 0;
  rc = registry_def_update(h, &reg);
  if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  registration_touch(h->reg_cache, reg.registration_id);
  return SM_archive_touch(h->sm_handle);
}

int32_t archive_find(SVR_HANDLE* h, const VYRWCHAR* table, bool history, DB_ARCHIVE_INFO* out) {
  std::memset(out, 0, sizeof *out);
  // The record names the tables and their columns: only for those who may read the table.
  DB_REGINFO reg{};
  int32_t rc = registration_get_by_name(h->reg_cache, table, &reg);
  if (rc != 0) return rc;
  constexpr int32_t kSelect = 2;
  if (reg.permissions != -1 && !(reg.permissions & kSelect) && owner_or_admin_check(h, reg.owner) != 0)
    return QO_NO_PERMISSIONS;
  rc = SM_archive_find(h->sm_handle, history ? nullptr : table, history ? table : nullptr, out);
  if (rc != 0) std::memset(out, 0, sizeof *out);
  return rc;
}
