// The row-id settings a view registered over a layer takes from the layer's table: a
// layer in SQL Server's own geometry or geography type has no feature ids of the engine,
// so the view is fetched row by row through the table's row-id column when the view
// shows it as an integer.
#include <cstdlib>
#include <string>

#include "catalog/mss_dbms.h"
#include "vyr/common/view_base_layer.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_instance.h"
#include "schema/mss_table_describe.h"
#include "vyr/backend/registration.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace {

namespace mss = vyr::sqlserver;
using Text = std::u16string;

// Whether the registration's table shows the column as an INTEGER: -1 when it has no
// such column, else 1 or 0.
int view_integer_column(DB_INSTANCE* inst, const DB_REGINFO* view, const VYRWCHAR* column, int* integer) {
  *integer = -1;
  const Text table = mss::db_make_table_name(view->database_name, vyr::core::wstr(view->owner),
                                             vyr::core::wstr(view->table_name));
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int rc = mss::db_table_describe_catalog(inst, table.c_str(), view, &n, &defs);
  for (int16_t i = 0; rc == 0 && i < n; ++i)
    if (mss::db_compare_names(inst, defs[i].name, column) == 0) {
      *integer = defs[i].type == DB_CT_INTEGER ? 1 : 0;
      break;
    }
  std::free(defs);
  return rc;
}

}  // namespace

extern "C" {

// The server gives the id of the layer the view is built on (0 for none).
int DB_registration_set_rowid_info(DB_INSTANCE* inst, DB_REGINFO* registration, int32_t base_layer_id) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  try {
    QO_LAYER* layer = nullptr;
    DB_REGINFO base{};
    bool found = false;
    auto qualified = [](const QO_LAYER& l) {
      return mss::db_make_table_name(l.database_name, vyr::core::wstr(l.owner), vyr::core::wstr(l.table_name));
    };
    int rc = vyr::common::db_view_base_layer(inst, base_layer_id, qualified, &layer, &base, &found);
    if (rc != 0 || !found) return rc;
    const bool native = layer->eflags & mss::kLayerNativeStorage;
    if (!native || !(base.object_flags & DB_REG_ROWID_COLUMN) || !base.rowid_column[0]) return 0;
    int integer = -1;
    if ((rc = view_integer_column(inst, registration, base.rowid_column, &integer)) != 0) return rc;
    registration->object_flags |= DB_REG_LAYER;
    if (integer != 1) return 0;
    vyr::core::wcopy(registration->rowid_column, DB_REGINFO_NAME_LEN, base.rowid_column);
    registration->object_flags |= DB_REG_ROWID_COLUMN;
    if (base.object_flags & DB_REG_ROWID_MANAGED) registration->object_flags |= DB_REG_ROWID_MANAGED;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
