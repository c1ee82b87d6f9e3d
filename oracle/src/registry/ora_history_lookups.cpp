// The history look-ups of archiving registrations.
#include "registry/ora_history_lookups.h"

#include "catalog/ora_ddl_names.h"
#include "connection/ora_instance.h"
#include "shared_state/ora_sm_store.h"
#include "vyr/archive_record.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

int db_registration_get_history_table_name(DB_INSTANCE* inst, const DB_REGINFO* r, std::u16string* table) {
  DB_ARCHIVE_INFO info{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  const std::u16string owned = std::u16string(r->owner) + u"." + r->table_name;
  const int rc = h.archive_find_hook ? h.archive_find_hook(h.server_context, owned.c_str(), 0, &info)
                                     : DB_archive_get_info(inst, r->registration_id, -1, &info);
  if (rc != 0) return rc;
  *table = vyr::core::wstr(info.history_table_name);
  return table->empty() || db_ddl_name_check(*table) != 0 ? QO_INVALID_NAME : 0;
}

int DBS_registration_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out) {
  const std::u16string name = table ? table : u"";
  const size_t dot = name.find(u'.');
  if (dot == std::u16string::npos) return QO_TABLE_NOREGISTERED;
  const std::u16string owner = name.substr(0, dot), bare = name.substr(dot + 1);
  return db_shared_state_store().registration_get_by_parts(inst, u"", owner.c_str(), bare.c_str(), out);
}

int db_registration_by_name(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  return h.registration_by_name_hook ? h.registration_by_name_hook(h.server_context, table, out)
                                     : DBS_registration_get_by_name(inst, table, out);
}

std::u16string db_make_rowid_sequence_name(const VYRWCHAR* owner, int32_t registration_id) {
  return OraSharedStateStore::rowid_sequence_make_name(owner, uint32_t(registration_id));
}

}  // namespace vyr::ora
