// Storage and statistics of a registered table and its side tables made again: REORG then
// RUNSTATS of each table the flags name, the first failure the answer.
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "tables/db2_dbms_stats.h"
#include "tables/db2_xml_column_ids.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {
namespace {

using Text = std::u16string;

constexpr int32_t kRebuildRaster = 0x1;
constexpr int32_t kRebuildSideTables = 0x4;
constexpr int32_t kRebuildXml = 0x8;
constexpr int32_t kRebuildTable = 0x10;
constexpr int64_t kRowidColumn = 0x1;

int reorg(DB_INSTANCE* inst, const Text& owner, const Text& table) {
  int32_t count = 0;
  return db_table_reorg(inst, owner.c_str(), table.c_str(), &count);
}

Text registered_table(const DB_REGINFO& reg) {
  return vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name);
}

bool named(const DB_REGINFO* reg) { return reg && reg->owner[0] && reg->table_name[0]; }

}  // namespace

int db_registered_table_reorg(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t flags, int32_t* count) {
  if (count) *count = 0;
  if (!named(reg)) return QO_INVALID_PARAM_VALUE;
  const Text owner = vyr::core::wstr(reg->owner), database = vyr::core::wstr(reg->database_name);
  if (!(flags & kRebuildTable))
    if (int rc = reorg(inst, owner, registered_table(*reg))) return rc;
  if (int rc = reorg(inst, owner, db_make_adds_table_name(inst, reg->registration_id, database, owner))) return rc;
  return reorg(inst, owner, db_make_deletes_table_name(inst, reg->registration_id, database, owner));
}

int db_registered_table_reorg_raster(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  if (!named(reg)) return QO_INVALID_PARAM_VALUE;
  const Text owner = vyr::core::wstr(reg->owner);
  std::vector<Text> sides;
  if (int rc = db_table_raster_side_tables(inst, owner, vyr::core::wstr(reg->table_name),
                                           {u"RAS", u"BND", u"AUX", u"BLK"}, &sides))
    return rc;
  for (const Text& side : sides)
    if (int rc = reorg(inst, owner, side)) return rc;
  return 0;
}

int db_registered_table_reorg_xml(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t flags) {
  if (!named(reg)) return QO_INVALID_PARAM_VALUE;
  const Text owner = vyr::core::wstr(reg->owner);
  std::vector<int32_t> ids;
  if (int rc = db_registration_xml_column_ids(inst, reg->registration_id, &ids)) return rc;
  // The registered table once, however many columns it has.
  if (!ids.empty() && !(flags & kRebuildTable))
    if (int rc = reorg(inst, owner, registered_table(*reg))) return rc;
  for (int32_t id : ids) {
    if (int rc = reorg(inst, owner, db_make_xml_doc_table_name(id, u"", owner))) return rc;
    if (int rc = reorg(inst, owner, db_make_xml_idx_table_name(id, u"", owner))) return rc;
  }
  return 0;
}

namespace {

int rebuild(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const DB_REGINFO* reg) {
  const Text owner = reg ? vyr::core::wstr(reg->owner) : Text();
  // The table of the registration, else the caller's name under the current user.
  auto own_table = [&] {
    if (named(reg)) return reorg(inst, owner, registered_table(*reg));
    return reorg(inst, vyr::core::wstr(inst->current_user), vyr::core::wstr(table));
  };
  if (mask & kRebuildTable) {
    if (int rc = own_table()) return rc;
  } else if (reg && (reg->object_flags & kRowidColumn) && !(mask & kRebuildSideTables)) {
    if (int rc = own_table()) return rc;
  }
  if (mask & kRebuildRaster)
    if (int rc = db_registered_table_reorg_raster(inst, reg)) return rc;
  if ((mask & kRebuildSideTables) && reg) {
    int32_t count = 0;
    if (int rc = db_registered_table_reorg(inst, reg, mask, &count)) return rc;
  }
  if (mask & kRebuildXml)
    if (int rc = db_registered_table_reorg_xml(inst, reg, mask)) return rc;
  return 0;
}

}  // namespace
}  // namespace vyr::db2

extern "C" {

int DB_table_rebuild_index(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const DB_REGINFO* registration) {
  using namespace vyr::db2;
  if (!inst || !table) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    return rebuild(inst, table, mask, registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
