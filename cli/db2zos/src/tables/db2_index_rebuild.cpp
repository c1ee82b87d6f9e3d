// DB2 for z/OS rebuilds no index and reorganises no table from the engine: the rebuild
// makes the lookups each flag names and answers 0, their failures passed through.
#include <cstdint>
#include <new>
#include <vector>

#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "tables/db2_xml_column_ids.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {
namespace {

constexpr int32_t kRebuildRaster = 0x1;
constexpr int32_t kRebuildLayer = 0x2;
constexpr int32_t kRebuildXml = 0x8;

// The registration's owner where it names one, else the lookups' default (the user).
const VYRWCHAR* owner_of(const DB_REGINFO& reg) { return reg.owner[0] ? reg.owner : nullptr; }

}  // namespace
}  // namespace vyr::db2

extern "C" {

int DB_table_rebuild_index(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const DB_REGINFO* reg) {
  using namespace vyr::db2;
  if (!inst || !table) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  if ((mask & (kRebuildRaster | kRebuildXml)) && !reg) return QO_INVALID_POINTER;
  if (mask & kRebuildRaster) {
    QO_RASTERCOLUMN column{};
    if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, reg->table_name, nullptr, owner_of(*reg), &column))
      return rc;
  }
  if (mask & kRebuildLayer) {
    // Read for its checks alone: what it answers changes nothing here.
    QO_LAYER* layer = nullptr;
    (void)DB_layer_get_info_by_table_name(inst, nullptr, table, nullptr, reg ? owner_of(*reg) : nullptr, &layer);
  }
  if (mask & kRebuildXml) {
    try {
      std::vector<int32_t> ids;
      if (int rc = db_registration_xml_column_ids(inst, reg->registration_id, &ids)) return rc;
    } catch (const std::bad_alloc&) {
      return QO_OUT_OF_MEMORY;
    }
  }
  return 0;
}

}  // extern "C"
