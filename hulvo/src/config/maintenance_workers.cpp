// Storage migration and input-mode workers. The storage work is the back-end's; these
// guard it and refresh what other connections cache.
#include <cstring>

#include <vyr/backend_api.h>
#include <vyr/common/layer_cache.h>
#include <vyr/errors.h>
#include <vyr/layer_record.h>

#include "registry/svr_registry.h"
#include "svr_config.h"

namespace {

#define LAYER_LOAD_ONLY 0x100000
#define REG_LAYER 0x4

// The owner of a client's table name (the connection's user when it names none).
int32_t table_owner(SVR_HANDLE* h, const VYRWCHAR* table, VYRWCHAR* owner) {
  VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, name[DB_REGINFO_TABLE_LEN] = {};
  int32_t rc = DB_table_parse_name(h->instance, table, database, owner, name);
  if (rc == 0 && !owner[0]) svr_wcopy(owner, h->user_name, DB_REGINFO_NAME_LEN);
  return rc;
}

}  // namespace

int32_t svr_layer_migrate_storage(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column,
                                  const VYRWCHAR* keyword) {
  if (h->read_only) return h->read_only_code;
  // Checked before anything moves: the back-end rewrites the whole table.
  VYRWCHAR owner[DB_REGINFO_NAME_LEN] = {};
  int32_t rc = table_owner(h, table, owner);
  if (rc == 0) rc = owner_or_admin_check(h, owner);
  if (rc != 0) return rc;
  rc = DB_layer_migrate_storage(h->instance, table, column, keyword);
  if (rc == QO_DB_IO_ERROR) last_xerr_from_instance(h);
  if (rc != 0) return rc;
  SM_layer_touch(h->sm_handle, -1);
  DB_REGINFO registration;
  std::memset(&registration, 0, sizeof registration);
  rc = registration_get_by_name(h->reg_cache, table, &registration);
  if (rc == 0) rc = registered_columns_refresh(h->reg_cache, &registration);
  return rc;
}

int32_t registration_io_mode_set(SVR_HANDLE* h, const DB_REGINFO* registration, int32_t mode) {
  if (registration->object_flags & REG_LAYER) {
    VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
    VYRWCHAR user[DB_REGINFO_NAME_LEN + 32] = {};
    DB_table_make_name(registration->database_name, registration->owner, registration->table_name, full);
    DB_instance_get_current_user(h->instance, user);
    QO_LAYER* cached = nullptr;
    int32_t rc = DB_layer_get_info_by_table_name(h->instance, nullptr, full, nullptr, user, &cached);
    if (rc == 0 && !cached) rc = QO_LAYER_NOEXIST;
    if (rc != 0) return rc;
    QO_LAYER layer = *cached;
    DB_REGINFO copy = *registration;
    const bool load_only = (layer.eflags & LAYER_LOAD_ONLY) != 0;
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
  SM_xml_touch(h->sm_handle, -1);
  return 0;
}
