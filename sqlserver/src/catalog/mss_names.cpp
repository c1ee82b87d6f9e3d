#include "catalog/mss_names.h"

#include "vyr/core/wstring.h"

namespace vyr::sqlserver {

std::u16string db_admin_owner(const DB_INSTANCE* inst) {
  return inst->admin_schema[0] ? vyr::core::wstr(inst->admin_schema) : std::u16string(u"vyr");
}

std::u16string db_make_vyr_object_name(const DB_INSTANCE* inst, std::u16string_view name) {
  return db_admin_owner(inst) + u"." + std::u16string(name);
}

std::u16string db_make_systab_name(const DB_INSTANCE* inst, std::u16string_view name) {
  return vyr::core::wstr(inst->admin_database) + u"." + db_make_vyr_object_name(inst, name);
}

}  // namespace vyr::sqlserver
