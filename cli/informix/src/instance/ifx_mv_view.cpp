// Whether a view is a registered table's multiversioned view (vyr/cli/registry/mv_view.h):
// the view's name parsed as Informix parses it, an unquoted part folded to the case the
// catalogue keeps and a quoted one taken as written.
#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/mv_view.h"
#include "vyr/common/backend.h"
#include "vyr/core/wstring.h"

namespace {

std::u16string stored(const DB_INSTANCE* inst, const std::u16string& part) {
  if (part.size() >= 2 && part.front() == u'"' && part.back() == u'"') {
    std::u16string inner;
    for (size_t i = 1; i + 1 < part.size(); ++i) {
      inner += part[i];
      if (part[i] == u'"' && i + 2 < part.size() && part[i + 1] == u'"') ++i;
    }
    return inner;
  }
  std::u16string folded = part;
  for (char16_t& c : folded) c = inst->identifiers_upper ? vyr::core::ascii_upper(c) : vyr::core::ascii_lower(c);
  return folded;
}

int view_parts(DB_INSTANCE* inst, const VYRWCHAR* name, std::u16string* owner, std::u16string* view) {
  vyr::common::ObjectName parts;
  if (int rc = vyr::informix::db_parse_table_name(inst, name, inst->current_user, &parts)) return rc;
  *owner = stored(inst, parts.owner);
  *view = stored(inst, parts.table);
  return 0;
}

const vyr::cli::MvViewPolicy kMvView{
    view_parts, [](DB_INSTANCE* inst) { return vyr::informix::db_make_system_table_name(inst, u"table_registry"); },
    vyr::informix::db_cli_set_instance_xerr};

}  // namespace

extern "C" int DB_is_mv_view(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* table) {
  return vyr::cli::db_is_mv_view(kMvView, inst, name, table);
}
