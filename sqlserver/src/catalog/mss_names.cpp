#include "catalog/mss_names.h"

#include <string>
#include <vector>

#include "catalog/mss_object_names.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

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

std::u16string db_make_feature_table_name(const QO_LAYER& layer) {
  return db_make_feature_table_name_for_layer(&layer, true);
}

bool db_is_keyset_table(const DB_INSTANCE* inst, std::u16string_view table_part) {
  constexpr std::u16string_view prefix = u"##keyset_";
  if (table_part.size() < prefix.size()) return false;
  const std::u16string head(table_part.substr(0, prefix.size()));
  if (inst && inst->case_rule == 1) return head == prefix;
  return vyr::core::wequal_nocase(head, std::u16string(prefix));
}

std::u16string db_name_fold_case(const DB_INSTANCE* inst, std::u16string_view name) {
  std::u16string out(name);
  if (inst && inst->case_rule == 1) return out;
  for (char16_t& c : out) c = vyr::core::ascii_upper(c);
  return out;
}

}  // namespace vyr::sqlserver
