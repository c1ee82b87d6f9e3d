#include "tables/db2_history_table_name.h"

#include "connection/db2_instance.h"
#include "vyr/archive_record.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"

namespace vyr::db2 {

using Text = std::u16string;

int db_registration_get_history_table_name(DB_INSTANCE* inst, const DB_REGINFO* reg, Text* name) {
  if (!inst || !reg || !name) return QO_INVALID_POINTER;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.archive_find_hook) return QO_OPERATION_NOT_AVAILABLE;
  const Text table = vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
  DB_ARCHIVE_INFO info{};
  if (int rc = h.archive_find_hook(h.server_context, table.c_str(), 0, &info)) return rc;
  size_t n = 0;
  while (n < DB_ARCHIVE_TABLE_LEN && info.history_table_name[n]) ++n;
  name->assign(info.history_table_name, n);
  return name->empty() ? QO_TABLE_NOEXIST : 0;
}

}  // namespace vyr::db2
