#include "vyr/cli/layers/view_layer_ids.h"

#include <string>

#include "vyr/backend/table_catalog.h"
#include "vyr/cli/layers/layer_cache_fill.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

constexpr int32_t kLayerReadBlock = 500;

}  // namespace

int db_view_layer_get_ids(DB_INSTANCE* inst, std::u16string_view layers_table, int32_t kind, int32_t base_layer_id,
                          int32_t* count, int32_t** ids) {
  if (!inst || !count || !ids) return QO_INVALID_POINTER;
  *count = 0;
  *ids = nullptr;
  try {
    vyr::odbc::CliCursor c;
    const int32_t pairs[] = {DB_CT_INTEGER, 10};
    int rc = c.openAndPrepareWithParams(
        inst, nullptr, u"SELECT layer_id from " + std::u16string(layers_table) + u" WHERE base_layer_id = ?", 1, pairs,
        kind);
    if (rc == 0) rc = c.setInt(1, 0, base_layer_id);
    if (rc == 0) rc = c.executeRowset(kLayerReadBlock);
    return db_layer_read_id_array(c, rc, count, ids);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
