// Storage migration and input-mode workers. The storage work is the back-end's; these
// guard it and refresh what other connections cache.
#include <cstdlib>
#include <cstring>

#include <vyr/backend_api.h>
#include <vyr/column_def.h>
#include <vyr/core/errlog.h>
#include <vyr/core/wstring.h>
#include <vyr/sm_locks.h>
#include <vyr/common/layer_cache.h>
#include <vyr/errors.h>
#include <vyr/layer_record.h>

#include "config/svr_config.h"
#include "locks/svr_locks.h"
#include "registry/svr_registry.h"
#include "xml/svr_xml.h"

namespace {

// This bit in a layer's eflags records load-only input. registration_io_mode_set tests it to
// decide whether a mode switch has work to do, then sets or clears it to match.
#define LAYER_LOAD_ONLY 0x100000
#define REG_LAYER 0x4

// The owner of a client's table name (the connection's user when it names none).
int32_t table_owner(SVR_HANDLE* h, const VYRWCHAR* table, VYRWCHAR* owner) {
  // The database and table parts are parsed only because the call yields them; the caller gets the
  // owner alone. The caller's owner buffer must hold DB_REGINFO_NAME_LEN characters, the bound
  // given to the copy below.
  VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, name[DB_REGINFO_TABLE_LEN] = {};
  int32_t rc = DB_table_parse_name(h->instance, table, database, owner, name);
  // An unqualified name leaves the owner empty, so the permission check that follows compares
  // against the connected user.
  if (rc == 0 && !owner[0]) svr_wcopy(owner, h->user_name, DB_REGINFO_NAME_LEN);
  return rc;
}

}  // namespace

// Permission is settled first, then the back-end moves the data, then the caches are brought up to
// date: the layer through SM_layer_touch, the registration's columns through h->reg_cache. Both
// refresh steps run only after a successful move.
int32_t svr_layer_migrate_storage(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column,
                                  const VYRWCHAR* keyword) {
  if (h->read_only) return h->read_only_code;
  // Checked before anything moves: the back-end rewrites the whole table.
  VYRWCHAR owner[DB_REGINFO_NAME_LEN] = {};
  int32_t rc = table_owner(h, table, owner);
  if (rc == 0) rc = owner_or_admin_check(h, owner);
  if (rc != 0) return rc;
  rc = DB_layer_migrate_storage(h->instance, table, column, keyword);
  // Only an I/O error has the instance's extended error copied to last_xerr; other codes go back
  // as they are.
  if (rc == QO_DB_IO_ERROR) last_xerr_from_instance(h);
  if (rc != 0) return rc;
  SM_layer_touch(h->sm_handle, -1);
  DB_REGINFO registration;
  std::memset(&registration, 0, sizeof registration);
  // The data has already moved by this point, so a non-zero result from the lookup or the refresh
  // reports a cache step and not a failed migration.
  rc = registration_get_by_name(h->reg_cache, table, &registration);
  if (rc == 0) rc = registered_columns_refresh(h->reg_cache, &registration);
  return rc;
}

// Two parts follow the mode: the table's layer, if it has one, and then its XML columns. An error
// in the layer part returns before the XML columns are reached.
int32_t registration_io_mode_set(SVR_HANDLE* h, const DB_REGINFO* registration, int32_t mode) {
  if (registration->object_flags & REG_LAYER) {
    VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
    VYRWCHAR user[DB_REGINFO_NAME_LEN + 32] = {};
    DB_table_make_name(registration->database_name, registration->owner, registration->table_name, full);
    DB_instance_get_current_user(h->instance, user);
    QO_LAYER* cached = nullptr;
    int32_t rc = DB_layer_get_info_by_table_name(h->instance, nullptr, full, nullptr, user, &cached);
    // A successful lookup may still deliver no layer, and the pointer is dereferenced just below,
    // so that case becomes an error here.
    if (rc == 0 && !cached) rc = QO_LAYER_NOEXIST;
    if (rc != 0) return rc;
    // The flags are edited in a local copy, not through the looked-up pointer; layer_def_update
    // then writes the copy out.
    QO_LAYER layer = *cached;
    DB_REGINFO copy = *registration;
    const bool load_only = (layer.eflags & LAYER_LOAD_ONLY) != 0;
    // The back-end is called only for a real change. With mode 1 and bit 0x100000 already set,
    // neither branch runs, but the layer definition is still written below.
    if (mode == 1 && !load_only) {
      if ((rc = DB_layer_set_load_only_mode(h->instance, &layer, &copy, 0)) != 0) return rc;
      layer.eflags |= LAYER_LOAD_ONLY;
    } else if (mode == 2 && load_only) {
      if ((rc = DB_layer_set_normal_io_mode(h->instance, &layer, &copy, 0)) != 0) return rc;
      layer.eflags &= ~LAYER_LOAD_ONLY;
    }
    // The write touches the layer for the other connections.
    if ((rc = layer_def_update(h, &layer)) != 0) return rc;
  }
  // This runs for registrations without a layer too, since XML columns do not depend on REG_LAYER.
  int32_t rc = xml_columns_set_io_mode(h, registration, mode);
  SM_xml_touch(h->sm_handle, -1);
  return rc;
}

namespace {
// Constructing this object during static start-up hands over the function; nothing else in this
// file calls it.
const SvrIoModeRegistration io_mode_registration(registration_io_mode_set);
}  // namespace

namespace {

#define LAYER_BINARY_KINDS 0x11000000
#define REG_NEEDS_ID_LIST 0x200
#define LOCK_UPDATE 1
#define TABLE_LOCK_EXCLUSIVE 2

// A table of the owner's own or the administrator's: the conversions and migrations
// rewrite it, so they are refused to anyone else before anything is touched.
int32_t write_check(SVR_HANDLE* h, const VYRWCHAR* table) {
  // The read-only test comes first, so a read-only connection is refused without parsing the name.
  if (h->read_only) return h->read_only_code;
  VYRWCHAR owner[DB_REGINFO_NAME_LEN] = {};
  int32_t rc = table_owner(h, table, owner);
  return rc != 0 ? rc : owner_or_admin_check(h, owner);
}

// Passes a migration's result through unchanged, picking up the instance's extended error on the
// way when the code is an I/O error.
int32_t migrated(SVR_HANDLE* h, int32_t rc) {
  if (rc == QO_DB_IO_ERROR) last_xerr_from_instance(h);
  return rc;
}

}  // namespace

// The conversion needs the layer free of this connection's open streams and locked for update.
// Once the lock is held, every path runs down to the unlock at the end, so do not add a return in
// between.
int32_t svr_layer_convert_binary(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t target) {
  if (int32_t rc = write_check(h, table)) return rc;
  QO_LAYER* cached = nullptr;
  int32_t rc = DB_layer_get_info_by_table_name(h->instance, nullptr, table, column && column[0] ? column : nullptr,
                                               h->user_name, &cached);
  if (rc == 0 && !cached) rc = QO_LAYER_NOEXIST;
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  QO_LAYER layer = *cached;
  // The stream check precedes the lock, so a layer in use is refused with no lock to give back.
  rc = stream_layer_in_use(h, layer.layer_id);
  if (rc == 0) rc = SM_lock_add(h->sm_handle, layer.layer_id, LOCK_UPDATE, nullptr);
  if (rc != 0) {
    h->last_xerr.code = rc;
    // The rollback is skipped inside a user transaction, because it would discard the user's own
    // uncommitted work.
    if (!h->user_trans_open) DB_trans_updt_rollback(h->instance);
    return rc;
  }
  VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
  // The registration is looked up under the name built from the layer record, not under the
  // client's spelling, which may lack an owner.
  DB_table_make_name(layer.database_name, layer.owner, layer.table_name, full);
  DB_REGINFO registration;
  std::memset(&registration, 0, sizeof registration);
  rc = registration_get_by_name(h->reg_cache, full, &registration);
  if (rc == 0) {
    int32_t storage = 0, attributes = 0, features = 0;
    rc = DB_convert_binary_layer(h->instance, &layer, target, &storage, &registration, &attributes, &features);
    if (rc != 0) {
      last_xerr_from_instance(h);
    } else {
      if (attributes) registration_touch(h->reg_cache, registration.registration_id);
      if (features) {
        // Both kind bits are cleared before the new one goes in. For example, eflags 0x01100000
        // with storage 0x10000000 becomes 0x10100000: the old kind is gone and the load-only bit
        // survives.
        layer.eflags = (layer.eflags & ~LAYER_BINARY_KINDS) | storage;
        rc = layer_def_update(h, &layer);
      }
    }
  }
  SM_lock_delete(h->sm_handle, layer.layer_id);
  return rc;
}

int32_t svr_table_convert_binary(SVR_HANDLE* h, const VYRWCHAR* table, int32_t target) {
  if (int32_t rc = write_check(h, table)) return rc;
  DB_REGINFO registration;
  std::memset(&registration, 0, sizeof registration);
  if (int32_t rc = registration_get_by_name(h->reg_cache, table, &registration)) return rc;
  // Checked before locking, so this refusal leaves no table lock behind.
  if (id_list_required(h, &registration, REG_NEEDS_ID_LIST)) return QO_EDIT_NEEDS_ID_LIST;
  int32_t rc = svr_table_lock_add(h, table, TABLE_LOCK_EXCLUSIVE);
  if (rc == QO_LOCK_CONFLICT) rc = QO_TABLE_LOCKED_BY_OTHER;
  if (rc != 0) {
    h->last_xerr.code = rc;
    return rc;
  }
  // The back-end works on a copy, so the registration_id used for the touch below stays the one
  // that was looked up.
  DB_REGINFO copy = registration;
  rc = DB_convert_binary_table(h->instance, nullptr, target, &copy);
  if (rc != 0) last_xerr_from_instance(h);
  // The converted columns' registry rows changed: every connection reads them again.
  else registration_touch(h->reg_cache, registration.registration_id);
  // Reached after success and failure alike, so the exclusive lock does not outlive the call.
  svr_table_lock_delete(h, table);
  return rc;
}

int32_t svr_table_migrate_binary_storage(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column,
                                         const VYRWCHAR* keyword) {
  if (int32_t rc = write_check(h, table)) return rc;
  const int32_t rc = migrated(h, DB_table_migrate_attribute_binary_storage(h->instance, table, column, keyword));
  if (rc != 0) return rc;
  // The move marked and unmarked the registration, and may have cached it in between:
  // every connection reads it again.
  DB_REGINFO registration;
  std::memset(&registration, 0, sizeof registration);
  // A failed lookup only skips the touch. The result stays 0 because the migration itself has
  // succeeded.
  if (registration_get_by_name(h->reg_cache, table, &registration) == 0)
    registration_touch(h->reg_cache, registration.registration_id);
  return 0;
}

int32_t svr_rastercolumn_migrate_storage(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column,
                                         const VYRWCHAR* keyword) {
  if (int32_t rc = write_check(h, table)) return rc;
  int32_t rc = migrated(h, DB_rastercolumn_migrate_storage(h->instance, table, column, keyword));
  // Touched only after success, with -1 in place of a particular raster column's id.
  if (rc == 0) SM_rastercolumn_touch(h->sm_handle, -1);
  return rc;
}

int32_t svr_stream_set_invalidshape_mode(SVR_HANDLE* h, SVR_STREAM* stream, int32_t mode) {
  MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "in set_invalidshape_mode \n");
  stream->invalidshape_mode = mode;
  return DB_stream_set_invalidshape_mode(stream->db_stream, mode);
}
