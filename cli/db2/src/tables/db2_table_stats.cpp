// DB2's optimizer statistics of a table together with the side tables the engine keeps
// for it: its raster column's band, block, auxiliary and raster tables, its XML columns'
// document and index tables, and a versioned table's adds and deletes tables. Asking for
// everything (246) passes over the side tables a table does not have.
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "tables/db2_dbms_stats.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/common/xml_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

constexpr int32_t kStatsAdds = 0x2, kStatsDeletes = 0x4, kStatsTable = 0x20, kStatsRaster = 0x40, kStatsXml = 0x80;
constexpr int32_t kStatsAll = 246;

// DB2's words for a table that is not there: SQL2306N from the command, SQL0204N.
constexpr int32_t kNoSuchTable = -2306, kUndefinedName = -204;

int analyze(DB_INSTANCE* inst, const Text& owner, const Text& table) {
  return db_table_analyze(inst, owner.c_str(), table.c_str());
}

// A side table's RUNSTATS: one that is not there is -37, the other failures as they came.
int analyze_side(DB_INSTANCE* inst, const Text& owner, const Text& table) {
  vyr_xerr_clear(&inst->common.xerr);
  const int rc = analyze(inst, owner, table);
  const int32_t said = inst->common.xerr.dbms_code;
  return rc != 0 && (said == kNoSuchTable || said == kUndefinedName) ? QO_TABLE_NOEXIST : rc;
}

// The raster column's side tables, band, block, auxiliary and raster in turn; a table
// without a raster column has none.
int raster_tables(DB_INSTANCE* inst, const Text& owner, const Text& table) {
  std::vector<Text> sides;
  const int rc = db_table_raster_side_tables(inst, owner, table, {u"BND", u"BLK", u"AUX", u"RAS"}, &sides);
  if (rc == QO_NO_RASTER_COLUMN) return 0;
  if (rc != 0) return rc;
  for (const Text& side : sides)
    if (int failed = analyze_side(inst, owner, side)) return failed;
  return 0;
}

// Each XML column's document table, then its index table; -343 for a table without XML
// columns unless everything was asked for.
int xml_tables(DB_INSTANCE* inst, const Text& owner, const Text& table, bool all) {
  const Text qualified = owner + u"." + table;
  const VYRWCHAR* columns[] = {u"*"};
  const VYRWCHAR* tables[] = {qualified.c_str()};
  int32_t count = 0;
  XMLCOLUMN_CACHE_ENTRY** entries = nullptr;
  if (int rc = db_xml_cache_get_columns(inst, nullptr, 1, columns, 1, tables, &count, &entries)) return rc;
  int rc = count == 0 && !all ? QO_NOT_XML_COLUMN : 0;
  for (int32_t i = 0; rc == 0 && i < count; ++i) {
    const XMLCOLUMN_CACHE_ENTRY& e = *entries[i];
    const Text column_owner = e.owner[0] ? vyr::core::wstr(e.owner) : owner;
    rc = analyze_side(inst, owner, db_make_xml_doc_table_name(e.column_id, u"", column_owner));
    if (rc == QO_TABLE_NOEXIST && all) rc = 0;
    if (rc == 0) rc = analyze_side(inst, owner, db_make_xml_idx_table_name(e.column_id, u"", column_owner));
    if (rc == QO_TABLE_NOEXIST) rc = 0;
  }
  std::free(entries);
  return rc;
}

}  // namespace

int db_table_raster_side_tables(DB_INSTANCE* inst, const Text& owner, const Text& table,
                                std::initializer_list<const char16_t*> kinds, std::vector<Text>* out) {
  QO_RASTERCOLUMN column{};
  if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), nullptr, owner.c_str(), &column))
    return rc;
  const Text id = vyr::core::widen(std::to_string(column.rastercolumn_id));
  const Text column_owner = column.owner[0] ? vyr::core::wstr(column.owner) : owner;
  out->clear();
  for (const char16_t* kind : kinds) out->push_back(column_owner + u".VYR_" + kind + u"_" + id);
  return 0;
}

int db_table_update_stats(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* owner, int32_t flags) {
  if (!inst || !table || !owner) return QO_INVALID_POINTER;
  const bool all = flags == kStatsAll;
  const Text o = vyr::core::wstr(owner), t = vyr::core::wstr(table);
  if (flags & kStatsTable)
    if (int rc = analyze(inst, o, t)) return rc;
  if (flags & kStatsRaster)
    if (int rc = raster_tables(inst, o, t)) return rc;
  if (flags & kStatsXml)
    if (int rc = xml_tables(inst, o, t, all)) return rc;
  DB_REGINFO reg{};
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  const Text qualified = o + u"." + t;
  int found = hooks.registration_by_name_hook
                  ? hooks.registration_by_name_hook(hooks.server_context, qualified.c_str(), &reg)
                  : QO_TABLE_NOREGISTERED;
  if (found != 0 && found != QO_TABLE_NOREGISTERED) return found;
  if (found == 0 && (reg.object_flags & DB_REG_MULTIVERSION)) {
    const struct {
      int32_t flag;
      Text name;
    } sides[] = {{kStatsAdds, db_make_adds_table_name(inst, reg.registration_id, u"", u"")},
                 {kStatsDeletes, db_make_deletes_table_name(inst, reg.registration_id, u"", u"")}};
    for (const auto& side : sides) {
      if (!(flags & side.flag)) continue;
      const int rc = analyze_side(inst, o, side.name);
      if (rc != 0 && !(rc == QO_TABLE_NOEXIST && all)) return rc;
    }
    return 0;
  }
  if (!all && (flags & (kStatsAdds | kStatsDeletes))) return QO_TABLE_NOT_VERSIONED;
  return 0;
}

}  // namespace vyr::db2

extern "C" {

// The table's statistics and its side tables' as `flags` asks, the owner defaulting to
// the connected user.
int DB_table_update_dbms_stats(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR*, const VYRWCHAR*,
                               int32_t flags) {
  using namespace vyr::db2;
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    TableName name;
    if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), vyr::core::wstr(inst->current_user), false, &name))
      return rc;
    return db_table_update_stats(inst, name.table.c_str(), name.owner.c_str(), flags);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
