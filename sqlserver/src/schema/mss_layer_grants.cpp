// The admin user's read access to a layer's business table.
#include <new>

#include "catalog/mss_admin_names.h"
#include "catalog/mss_procedures.h"
#include "schema/mss_table_ddl.h"
#include "vyr/backend/layers.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

using namespace vyr::sqlserver;

extern "C" {

int DB_layer_grant_vyr_privileges(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t grant) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    if (!layer->table_name[0] || !layer->owner[0]) return QO_INVALID_NAME;
    // The stored names go into the statement as identifiers, never as its text.
    std::u16string object;
    if (layer->database_name[0]) object = db_bracketed_part(vyr::core::wstr(layer->database_name)) + u".";
    object += db_bracketed_part(vyr::core::wstr(layer->owner)) + u"." +
              db_bracketed_part(vyr::core::wstr(layer->table_name));
    return db_grant_revoke(inst, u"SELECT", object, db_admin_owner(inst), grant == 1, false);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
