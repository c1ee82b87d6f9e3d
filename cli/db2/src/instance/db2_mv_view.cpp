// Whether a view is a registered table's multiversioned view (vyr/cli/registry/mv_view.h):
// the view's name parsed as DB2 parses it, its parts unquoted as the registry keeps them.
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/mv_view.h"
#include "vyr/core/wstring.h"

using namespace vyr::db2;

namespace {

int view_parts(DB_INSTANCE* inst, const VYRWCHAR* name, std::u16string* owner, std::u16string* view) {
  TableName parts;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(name), vyr::core::wstr(inst->current_user), false, &parts))
    return rc;
  *owner = db_unquote_identifier(parts.owner);
  *view = db_unquote_identifier(parts.table);
  return 0;
}

const vyr::cli::MvViewPolicy kMvView{
    view_parts, [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kTableRegistry); },
    db_instance_set_cursor_xerr};

}  // namespace

extern "C" int DB_is_mv_view(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* table) {
  return vyr::cli::db_is_mv_view(kMvView, inst, name, table);
}
