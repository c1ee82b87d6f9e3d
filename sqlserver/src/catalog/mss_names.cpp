#include "catalog/mss_names.h"

#include <string>
#include <vector>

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

namespace {

constexpr size_t kDatabasePartUnits = 32;
constexpr size_t kOwnerPartUnits = 32;
constexpr size_t kTablePartUnits = 160;

}  // namespace

int db_parse_table_name(std::u16string_view name, std::u16string_view default_owner, TableNameParts* out) {
  std::vector<std::u16string> parts(1);
  char16_t closing = 0;
  for (char16_t c : name) {
    if (closing) {
      if (c == closing) closing = 0;
    } else if (c == u'[') {
      closing = u']';
    } else if (c == u'"') {
      closing = u'"';
    } else if (c == u'.') {
      parts.emplace_back();
      continue;
    }
    parts.back() += c;
  }
  if (parts.size() > 3) return QO_INVALID_PARAM_VALUE;
  *out = TableNameParts{};
  out->table = parts.back();
  out->owner = parts.size() >= 2 ? parts[parts.size() - 2] : std::u16string(default_owner);
  if (parts.size() == 3) out->database = parts[0];
  if (out->owner.empty()) out->owner = default_owner;  // "db..table"
  if (out->database.size() > kDatabasePartUnits || out->owner.size() > kOwnerPartUnits ||
      out->table.size() > kTablePartUnits)
    return QO_NAME_TOO_LONG;
  return 0;
}

std::u16string db_make_feature_table_name(const QO_LAYER& layer) {
  return vyr::core::wstr(layer.database_name) + u"." + vyr::core::wstr(layer.owner) + u".f" +
         vyr::core::widen(std::to_string(layer.layer_id));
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

using namespace vyr::sqlserver;

extern "C" int DB_table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                                   VYRWCHAR* table) {
  if (database) database[0] = 0;
  if (owner) owner[0] = 0;
  if (table) table[0] = 0;
  if (!name || !owner || !table) return QO_INVALID_POINTER;
  VYRWCHAR user[MSS_NAME_LEN] = {};
  if (inst) {
    if (int rc = DB_instance_get_current_user(inst, user)) return rc;
  }
  TableNameParts parts;
  int rc = db_parse_table_name(vyr::core::wstr(name), vyr::core::wstr(user), &parts);
  if (rc != 0) return rc;
  vyr::core::wcopy(owner, kOwnerPartUnits + 1, parts.owner);
  vyr::core::wcopy(table, kTablePartUnits + 1, parts.table);
  if (database) vyr::core::wcopy(database, kDatabasePartUnits + 1, parts.database);
  return 0;
}
