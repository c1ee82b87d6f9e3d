// A view dropped by its name ("[owner.]view"; the connected user's without an owner),
// committed on success. Informix reports a missing view as a missing table: that is the
// answer for no such view. A name that is not an identifier is not sent.
#include <new>
#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "tables/ifx_table_create.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

extern "C" int DB_view_drop(DB_INSTANCE* inst, const VYRWCHAR* view) {
  if (!inst || !view) return QO_INVALID_POINTER;
  try {
    using namespace vyr::informix;
    DB_instance_clear_xerr(inst);
    std::u16string owner, bare;
    db_split_table_name(inst, nullptr, vyr::core::wstr(view), &owner, &bare);
    const std::u16string name = owner + u"." + bare;
    if (!db_ddl_table_name_ok(name)) return QO_INVALID_NAME;
    const int rc = db_execute_ddlsql(inst, u"DROP VIEW " + name, true, kCommitAfter);
    switch (rc) {
      case 0:
      case QO_NO_PERMISSIONS:
      case QO_ROW_NOEXIST:
        return rc;
      case QO_TABLE_NOEXIST:
      case QO_VIEW_NOEXIST:
        return QO_VIEW_NOEXIST;
      default:
        return QO_DB_IO_ERROR;
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
