#include "vyr/cli/instance/kwx_item_triggers.h"

#include <new>

#include "vyr/errors.h"

namespace vyr::cli {

const std::vector<KwxItemTable>& db_kwx_item_tables() {
  static const std::vector<KwxItemTable> tables = {
      {u"KWX_ITEMS",
       u"KWX_ITEMS_TAB_TR",
       {u"{4ED4A58E-621F-4043-95ED-850FBA45FCBC}", u"{D98421EB-D582-4713-9484-43304D0810F6}",
        u"{DC64B6E4-DC0F-43BD-B4F5-F22385DCF055}", u"{5B966567-FB87-4DDE-938B-B4B37423539D}",
        u"{D86502F9-9758-45C6-9D23-6DD1A0107B47}"}},
      {u"KWX_ITEMRELATIONSHIPS",
       u"KWX_ITEMS_REL_TR",
       {u"{8DB31AF1-DF7C-4632-AA10-3CC44B0C6914}", u"{CC28387C-441F-4D7C-A802-41A160317FE0}",
        u"{79CC71C8-B7D9-4141-9014-B6373E236ABB}", u"{D022DE33-45BD-424C-88BF-5B1B6B957BD3}"}},
  };
  return tables;
}

std::u16string db_kwx_item_types(const KwxItemTable& table, std::u16string_view separator) {
  std::u16string out;
  for (std::u16string_view type : table.types) {
    if (!out.empty()) out += separator;
    out += u"'";
    out += type;
    out += u"'";
  }
  return out;
}

int db_kwx_item_triggers_make(const KwxTriggerPolicy& p, DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  static const KwxTriggerEvent kEvents[] = {{u"UPDATE", u"NEW"}, {u"INSERT", u"NEW"}, {u"DELETE", u"OLD"}};
  try {
    for (const KwxItemTable& t : db_kwx_item_tables()) {
      if (p.table_present(inst, t) != 0) continue;
      for (size_t i = 0; i < 3; ++i) {
        const std::u16string trigger = std::u16string(t.prefix) + std::u16string(p.suffixes[i]);
        if (int rc = p.replace(inst, t, trigger, kEvents[i])) return rc;
      }
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
