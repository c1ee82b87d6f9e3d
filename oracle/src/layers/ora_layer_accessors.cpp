/*
 * Lookups that lead from an instance, a stream or a registration record to its cache, user, layer,
 * history table or view. Registrations come solely from the server's hook, called with the
 * server's own context, while the history table's name can also be read from the archive
 * catalogue. Nothing is kept here between calls.
 */
#include "layers/ora_layer_accessors.h"

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "stream/ora_stream.h"
#include "vyr/archive_record.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"

namespace vyr::ora {

LAYER_CACHE* db_instance_layer_cache(DB_INSTANCE* inst, LAYER_CACHE** out) {
  LAYER_CACHE* cache = inst ? db_get_layer_cache_handle(inst) : nullptr;
  if (out) *out = cache;
  return cache;
}

std::u16string db_stream_get_user(DB_STREAM* stream) {
  if (!stream) return {};
  // A user name that is present but empty counts as none and falls through to the connection's.
  if (stream->identity.user && stream->identity.user[0]) return stream->identity.user;
  return db_connected_user(stream->common.instance);
}

int db_registration_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out) {
  if (!inst || !table || !out) return QO_INVALID_POINTER;
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (!hooks.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  return hooks.registration_by_name_hook(hooks.server_context, table, out);
}

int db_registration_layer(DB_INSTANCE* inst, const DB_REGINFO* r, QO_LAYER** layer) {
  *layer = nullptr;
  if (!(r->object_flags & DB_REG_LAYER)) return 0;
  VYRWCHAR name[QO_LAYER_NAME_LEN + QO_LAYER_TABLE_LEN + 2] = {};
  if (int rc = DB_table_make_name(nullptr, r->owner, r->table_name, name)) return rc;
  int rc = DB_layer_get_info_by_table_name(inst, nullptr, name, nullptr, r->owner, layer);
  // The lookup can return 0 and still leave the pointer null; turned into an error here, so 0 with
  // a null layer means only that the registration lacks the layer flag.
  if (rc == 0 && !*layer) rc = QO_LAYER_NOEXIST;
  return rc;
}

int db_registration_get_history_table_name(DB_INSTANCE* inst, const DB_REGINFO* r, std::u16string* table) {
  DB_ARCHIVE_INFO info{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  const std::u16string owned = std::u16string(r->owner) + u"." + r->table_name;
  const int rc = h.archive_find_hook ? h.archive_find_hook(h.server_context, owned.c_str(), 0, &info)
                                     : DB_archive_get_info(inst, r->registration_id, -1, &info);
  if (rc != 0) return rc;
  *table = vyr::core::wstr(info.history_table_name);
  // The output is filled before the check, so it holds the rejected name when this fails; an empty
  // name fails too.
  return table->empty() || db_ddl_name_check(*table) != 0 ? QO_INVALID_NAME : 0;
}

int db_registered_table_remake_imv_view(DB_INSTANCE* inst, DB_REGINFO* r, bool make_after_failed_drop) {
  const int dropped = DB_registered_table_delete_imv_view(inst, r);
  if (dropped != 0 && !make_after_failed_drop) return dropped;
  const int made = DB_registered_table_create_imv_view(inst, r);
  // The drop's code wins: a drop of -51 followed by a create of 0 returns -51, although the view
  // was made.
  return dropped != 0 ? dropped : made;
}

}  // namespace vyr::ora
