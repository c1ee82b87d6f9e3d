// The row-id settings a view registered over a layer takes from the layer's table. A
// layer in SDO_GEOMETRY or ST_Geometry keeps no feature ids of the engine, so the view is
// fetched row by row: through the table's row-id column when the view shows it as an
// integer, else through the row-id column the view of an SDO_GEOMETRY layer adds.
#include <cstdlib>
#include <string>

#include "layers/ora_layer_storage.h"
#include "vyr/common/view_base_layer.h"
#include "layers/ora_sdo_metadata.h"
#include "vyr/backend/describe.h"
#include "vyr/common/layer_cache.h"
#include "vyr/backend/registration.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

constexpr char16_t kSdoRowidColumn[] = u"QO_SDO_ROWID";
// Native XMLTYPE columns: the view reads the base table's documents as they are stored.
constexpr int32_t kRegNativeXml = 0x400000;

// Whether the view shows `column` as a 32-bit integer. A column the view lacks fails its
// describe, which answers no.
bool view_integer_column(DB_INSTANCE* inst, const DB_REGINFO* view, const VYRWCHAR* column) {
  const Text name = vyr::core::wstr(view->owner) + u"." + vyr::core::wstr(view->table_name);
  const VYRWCHAR* columns[] = {column};
  DB_COLUMN_DEF* defs = nullptr;
  const bool integer = DB_table_get_column_defs(inst, nullptr, name.c_str(), nullptr, 1, columns, &defs, nullptr) == 0 &&
                       defs && defs[0].type == DB_CT_INTEGER;
  std::free(defs);
  return integer;
}

}  // namespace
}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

// The server gives the id of the layer the view is built on (0 for none).
int DB_registration_set_rowid_info(DB_INSTANCE* inst, DB_REGINFO* registration, int32_t base_layer_id) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  try {
    QO_LAYER* layer = nullptr;
    DB_REGINFO base{};
    bool found = false;
    auto owner_dot_table = [](const QO_LAYER& l) {
      return vyr::core::wstr(l.owner) + u"." + vyr::core::wstr(l.table_name);
    };
    if (int rc = vyr::common::db_view_base_layer(inst, base_layer_id, owner_dot_table, &layer, &base, &found))
      return rc;
    if (!found) return 0;
    const bool sdo = (layer->eflags & kStorageSdoGeometry) != 0;
    const bool st = (layer->eflags & kStorageStGeometry) != 0;
    if ((sdo || st) && (base.object_flags & DB_REG_ROWID_COLUMN) && base.rowid_column[0]) {
      registration->object_flags |= kRegHasSdoMetadata | DB_REG_LAYER;
      const VYRWCHAR* rowid = base.rowid_column;
      if (!view_integer_column(inst, registration, base.rowid_column) && sdo) rowid = kSdoRowidColumn;
      vyr::core::wcopy(registration->rowid_column, DB_REGINFO_NAME_LEN, rowid);
      registration->object_flags |= DB_REG_ROWID_COLUMN;
      if (base.object_flags & DB_REG_ROWID_MANAGED) registration->object_flags |= DB_REG_ROWID_MANAGED;
    }
    registration->object_flags |= base.object_flags & (kRegNativeXml | DB_REG_XML);
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
