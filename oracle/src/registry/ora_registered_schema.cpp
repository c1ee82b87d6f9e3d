// The checks and look-ups the schema changes of registered tables share.
#include "registry/ora_registered_schema.h"

#include "catalog/ora_ddl_names.h"
#include "connection/ora_instance.h"
#include "shared_state/ora_sm_store.h"
#include "vyr/archive_record.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

bool schema_same(std::u16string_view a, std::u16string_view b) {
  const auto bare = [](std::u16string_view s) {
    if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"') s = s.substr(1, s.size() - 2);
    return s;
  };
  a = bare(a);
  b = bare(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
    if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

int db_registered_owner_check(DB_INSTANCE* inst, const DB_REGINFO* r, bool admin_too) {
  if (schema_same(inst->current_user, r->owner)) return 0;
  if (admin_too && !inst->admin_schema.empty() && schema_same(inst->current_user, inst->admin_schema)) return 0;
  return QO_NO_PERMISSIONS;
}

int db_registered_history(DB_INSTANCE* inst, const DB_REGINFO* r, std::u16string* table, DB_REGINFO* history) {
  DB_ARCHIVE_INFO info{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  const std::u16string owned = std::u16string(r->owner) + u"." + r->table_name;
  int rc = h.archive_find_hook ? h.archive_find_hook(h.server_context, owned.c_str(), 0, &info)
                               : DB_archive_get_info(inst, r->registration_id, -1, &info);
  if (rc != 0) return rc;
  *table = vyr::core::wstr(info.history_table_name);
  if (table->empty() || db_ddl_name_check(*table) != 0) return QO_INVALID_NAME;
  *history = DB_REGINFO{};
  if (h.registration_by_name_hook) return h.registration_by_name_hook(h.server_context, table->c_str(), history);
  const size_t dot = table->find(u'.');
  if (dot == std::u16string::npos) return QO_TABLE_NOREGISTERED;
  const std::u16string owner = table->substr(0, dot), bare = table->substr(dot + 1);
  return db_shared_state_store().registration_get_by_parts(inst, u"", owner.c_str(), bare.c_str(), history);
}

const VYRWCHAR* db_registered_keyword(const VYRWCHAR* k, const DB_REGINFO* r) {
  for (const VYRWCHAR* p = k; p && *p; ++p)
    if (*p != u' ' && *p != u'\t' && *p != u'\n') return k;
  return r->config_keyword;
}

}  // namespace vyr::ora
