// History copies of an archived table's rasters: the raster, band, auxiliary and block
// rows the archived rows name go into the history table's raster tables, in the
// caller's transaction. GeoRaster and ST_Raster values carry their data with the rows.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "raster_store/ora_raster_column.h"
#include "statement/ora_cursor.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

struct HistoryColumns {
  QO_RASTERCOLUMN business{}, history{};
};

int read_columns(DB_INSTANCE* inst, const DB_REGINFO& b, const DB_REGINFO& h, HistoryColumns* out) {
  for (const auto& [reg, rec] : {std::pair{&b, &out->business}, std::pair{&h, &out->history}}) {
    VYRWCHAR table[DB_REGINFO_TABLE_LEN + DB_REGINFO_NAME_LEN + 2] = {};
    if (int rc = DB_table_make_name(nullptr, reg->owner, reg->table_name, table)) return rc;
    if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table, nullptr, nullptr, rec)) return rc;
  }
  return 0;
}

bool block_kind(const QO_RASTERCOLUMN& c) {
  const int32_t k = db_raster_storage_kind(c);
  return k != kRasterGeoRaster && k != kRasterStRaster;
}

Text name(const QO_RASTERCOLUMN& c, RasterTable t) { return db_make_raster_object_name(t, c.rastercolumn_id, c.owner); }

struct Named {
  std::u16string name;
  int64_t value;
};

// One copy, once, without commit: each distinct marker of the text (outside quotes), in
// the order the text has them, bound to the value of its name; a marker without one is
// refused.
int run(DB_INSTANCE* inst, const Text& sql, const std::vector<Named>& values) {
  std::vector<Text> markers;
  bool quoted = false;
  for (size_t i = 0; i < sql.size(); ++i) {
    if (sql[i] == u'\'') quoted = !quoted;
    if (quoted || sql[i] != u':') continue;
    size_t j = i + 1;
    while (j < sql.size() && (sql[j] == u'_' || (sql[j] >= u'a' && sql[j] <= u'z') ||
                              (sql[j] >= u'A' && sql[j] <= u'Z') || (sql[j] >= u'0' && sql[j] <= u'9')))
      ++j;
    const Text m = sql.substr(i + 1, j - i - 1);
    if (!m.empty() && std::find(markers.begin(), markers.end(), m) == markers.end()) markers.push_back(m);
    i = j - 1;
  }
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  for (size_t i = 0; rc == 0 && i < markers.size(); ++i) {
    const Named* v = nullptr;
    for (const Named& n : values)
      if (markers[i] == n.name) v = &n;
    rc = v ? c.setInt64(int(i) + 1, 0, v->value) : QO_INVALID_PARAM_VALUE;
  }
  if (rc == 0) rc = c.execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace

int dbRasterColumn::createHistory(const DB_REGINFO& business, const DB_REGINFO& history, const Text& source,
                                  int64_t source_state_id, int64_t source_lineage) {
  HistoryColumns cols;
  if (int rc = read_columns(inst_, business, history, &cols)) return rc;
  if (!block_kind(cols.business) || !block_kind(cols.history)) return 0;
  const QO_RASTERCOLUMN &b = cols.business, &h = cols.history;
  // LONG RAW cannot be copied by INSERT ... SELECT; the history's tables hold BLOBs.
  const bool long_raw = db_raster_storage_kind(b) == kRasterLongRaw;
  const Text aux_list = long_raw ? u"rasterband_id, type, to_lob(object)" : u"*";
  const Text blk_list = long_raw ? u"rasterband_id, rrd_factor, row_nbr, col_nbr, to_lob(block_data)" : u"*";
  const Text col = b.column_name;
  const Text rasters = u"raster_id IN (SELECT " + col + u" FROM " + source + u")";
  const Text bands = u"rasterband_id IN (SELECT rasterband_id FROM " + name(b, RasterTable::band) + u" WHERE " + rasters + u")";
  const Text steps[] = {
      u"INSERT INTO " + name(h, RasterTable::raster) + u" SELECT * FROM " + name(b, RasterTable::raster) + u" WHERE " + rasters,
      u"INSERT INTO " + name(h, RasterTable::band) + u" SELECT * FROM " + name(b, RasterTable::band) + u" WHERE " + rasters,
      u"INSERT INTO " + name(h, RasterTable::aux) + u" SELECT " + aux_list + u" FROM " + name(b, RasterTable::aux) + u" WHERE " + bands,
      u"INSERT INTO " + name(h, RasterTable::blocks) + u" SELECT " + blk_list + u" FROM " + name(b, RasterTable::blocks) + u" WHERE " + bands,
  };
  for (const Text& s : steps)
    if (int rc = run(inst_, s, {{u"source_state_id", source_state_id}, {u"source_lineage_name", source_lineage}}))
      return db_raster_export_result(inst_, "dbRasterColumn::createHistory", rc);
  return 0;
}

int dbRasterColumn::updateHistory(const DB_REGINFO& business, const DB_REGINFO& history, const Text& query,
                                  const std::vector<std::pair<std::string, int64_t>>& values) {
  HistoryColumns cols;
  if (int rc = read_columns(inst_, business, history, &cols)) return rc;
  // ST_Raster and GeoRaster columns have none of these tables.
  if (!block_kind(cols.business) || !block_kind(cols.history)) return 0;
  const QO_RASTERCOLUMN &b = cols.business, &h = cols.history;
  const bool long_raw = db_raster_storage_kind(b) == kRasterLongRaw;
  const Text aux_list = long_raw ? u"rasterband_id, type, to_lob(object)" : u"*";
  const Text blk_list = long_raw ? u"rasterband_id, rrd_factor, row_nbr, col_nbr, to_lob(block_data)" : u"*";
  const Text named = u"raster_id IN (SELECT " + Text(b.column_name) + u" " + query + u")";
  const Text new_rasters = named + u" AND raster_id NOT IN (SELECT raster_id FROM " + name(h, RasterTable::raster) + u")";
  const Text new_bands = u"rasterband_id IN (SELECT rasterband_id FROM " + name(b, RasterTable::band) + u" WHERE " + named +
                         u" AND raster_id NOT IN (SELECT raster_id FROM " + name(h, RasterTable::band) + u"))";
  // The band rows last: the two copies before them tell copied rasters by the history's bands.
  const Text steps[] = {
      u"INSERT INTO " + name(h, RasterTable::raster) + u" SELECT * FROM " + name(b, RasterTable::raster) + u" WHERE " + new_rasters,
      u"INSERT INTO " + name(h, RasterTable::aux) + u" SELECT " + aux_list + u" FROM " + name(b, RasterTable::aux) + u" WHERE " + new_bands,
      u"INSERT INTO " + name(h, RasterTable::blocks) + u" SELECT " + blk_list + u" FROM " + name(b, RasterTable::blocks) + u" WHERE " + new_bands,
      u"INSERT INTO " + name(h, RasterTable::band) + u" SELECT * FROM " + name(b, RasterTable::band) + u" WHERE " + named +
          u" AND raster_id NOT IN (SELECT raster_id FROM " + name(h, RasterTable::band) + u")",
  };
  // Each lineage's values by their own names: the two lineages differ.
  std::vector<Named> named_values;
  for (const auto& [n, v] : values) {
    const std::string bare = !n.empty() && n[0] == ':' ? n.substr(1) : n;
    named_values.push_back({Text(bare.begin(), bare.end()), v});
  }
  for (const Text& s : steps)
    if (int rc = run(inst_, s, named_values)) return db_raster_export_result(inst_, "dbRasterColumn::updateHistory", rc);
  return 0;
}

}  // namespace vyr::ora
