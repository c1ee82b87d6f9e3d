/*
 * Builds and runs one query that compares the raster ids of the rows that stay with those of the
 * rows about to go, and reports any overlap. A caller first finds out whether the table needs the
 * check and gets its raster column's record, then passes that record with either row conditions or
 * row ids. The id form turns its ids into conditions a chunk at a time and hands each chunk to the
 * condition form, so the SQL is written in one place. Nothing is changed in the database here.
 */
#include "stream/ora_shared_rasters.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "stream/ora_change_stream.h"
#include "stream/ora_raster_kind.h"
#include "stream/ora_stream.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

constexpr size_t kIdsPerList = 150;

// The raster a value names: the object's raster id attribute, behind the alias.
std::u16string value_raster_id(const QO_RASTERCOLUMN& column, const char16_t* alias) {
  if (db_raster_storage_kind(column) == kRasterStRaster) return db_raster_id_expression(column, alias);
  return std::u16string(alias) + u"." + column.column_name + u".rasterid";
}

}  // namespace

bool db_versioned_object_rasters(DB_INSTANCE* inst, const DB_REGINFO* r, QO_RASTERCOLUMN* column, int32_t* rc) {
  *rc = 0;
  if (!r || r->registration_id <= 0 || !(r->object_flags & DB_REG_RASTER) || !(r->object_flags & DB_REG_MULTIVERSION))
    return false;
  const std::u16string table = std::u16string(r->owner) + u"." + r->table_name;
  *rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), nullptr, r->owner, column);
  // A failed lookup also ends in false, so the caller must read *rc before taking false as "no
  // check needed".
  const int32_t kind = *rc == 0 ? db_raster_storage_kind(*column) : -1;
  return kind == kRasterGeoRaster || kind == kRasterStRaster;
}

int32_t db_rasters_named_by_staying_rows(DB_STREAM* s, const QO_RASTERCOLUMN& column,
                                         const std::vector<OraRasterRows>& tables, bool* shared) {
  *shared = false;
  if (!s || !s->common.instance) return QO_INVALID_POINTER;
  std::u16string staying, going;
  for (const OraRasterRows& t : tables) {
    // The rows the caller's statement takes, by ROWID (never NULL).
    const std::u16string picked = u"(SELECT ROWID FROM " + t.table + u" WHERE " + t.going + u")";
    // NOT IN over the picked ROWIDs keeps a row whose condition is NULL; negating the condition
    // itself would drop it from both sides.
    staying += (staying.empty() ? u"" : u" UNION ALL ") + (u"SELECT " + value_raster_id(column, u"k") +
                                                             u" raster_id FROM " + t.table + u" k") +
               (t.going.empty() ? u"" : u" WHERE k.ROWID NOT IN " + picked);
    // A table whose trigger removes nothing still adds its staying rows above, since they may name
    // a raster another table's trigger removes.
    if (t.removes && !t.going.empty())
      going += (going.empty() ? u"" : u" UNION ALL ") +
               (u"SELECT " + value_raster_id(column, u"g") + u" FROM " + t.table + u" g WHERE g.ROWID IN " + picked);
  }
  if (going.empty()) return 0;
  std::vector<int64_t> ids;
  // A NULL raster id on either side matches nothing under IN, so rows without a raster never count
  // as shared.
  const std::u16string sql = u"SELECT raster_id FROM (" + staying + u") WHERE raster_id IN (" + going + u")";
  if (int32_t rc = db_select_bound_ids(s, sql, nullptr, &ids, false)) return rc;
  *shared = !ids.empty();
  return 0;
}

int32_t db_rasters_named_by_staying_rows_of_ids(DB_STREAM* s, const QO_RASTERCOLUMN& column,
                                                const std::u16string& rowid,
                                                const std::vector<OraRasterIdRows>& tables, bool* shared) {
  *shared = false;
  // Merging the tables' ids first puts an id found in two tables into one chunk.
  std::set<int64_t> all;
  for (const OraRasterIdRows& t : tables) all.insert(t.ids.begin(), t.ids.end());
  const std::vector<int64_t> ids(all.begin(), all.end());
  // With 320 different ids the chunks hold 150, 150 and 20. The loop must stop at the first hit,
  // because the next call would reset *shared.
  for (size_t first = 0; first < ids.size() && !*shared; first += kIdsPerList) {
    const std::set<int64_t> chunk(ids.begin() + first, ids.begin() + std::min(ids.size(), first + kIdsPerList));
    std::vector<OraRasterRows> rows;
    for (const OraRasterIdRows& t : tables) {
      std::u16string list;
      for (int64_t id : t.ids)
        if (chunk.count(id)) list += (list.empty() ? u"" : u",") + vyr::core::widen(std::to_string(id));
      // A table with no id in this chunk is still passed, with an empty condition, so all its rows
      // are asked as staying ones.
      rows.push_back({t.table, list.empty() ? list : rowid + u" IN (" + list + u")", t.removes});
    }
    if (int32_t rc = db_rasters_named_by_staying_rows(s, column, rows, shared)) return rc;
  }
  return 0;
}

}  // namespace vyr::ora
