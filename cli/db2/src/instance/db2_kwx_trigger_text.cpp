// On DB2 the trigger counts the change itself in KWX_TABLES_LAST_MODIFIED: the routine
// text of the installation's resources, filled in.
#include "instance/db2_kwx_trigger_text.h"

#include "instance/db2_routines.h"
#include "vyr/common/sql_resources.h"
#include "vyr/errors.h"

namespace vyr::db2 {

int db_kwx_trigger_text(const vyr::cli::KwxItemTable& t, const std::u16string& trigger,
                        const vyr::cli::KwxTriggerEvent& e, std::u16string* text) {
  *text = db_routine_text("kwx_items_trigger");
  if (text->empty()) return QO_INVALID_PARAM_VALUE;
  vyr::common::sql_resource_fill(text, u"trigger", trigger);
  vyr::common::sql_resource_fill(text, u"event", std::u16string(e.event));
  vyr::common::sql_resource_fill(text, u"referencing", std::u16string(e.referencing));
  vyr::common::sql_resource_fill(text, u"table", std::u16string(t.table));
  vyr::common::sql_resource_fill(text, u"types", vyr::cli::db_kwx_item_types(t, u", "));
  return 0;
}

}  // namespace vyr::db2
